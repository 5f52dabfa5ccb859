/*
 * Paints the stock JUCE widgets (buttons, popup menus, combo boxes, labels, horizontal sliders,
 * rotary knobs and the corner resizer) in the dark chrome palette with the phosphor accent.
 * applyColours snapshots the phosphor globals into palette and sets the stock colour ids from
 * them. The menu painters re-apply that snapshot for the length of each paint, so a menu keeps the
 * palette this look-and-feel last took. Every font comes from panelFont. Slider and knob layout
 * come from trackGeometry and knobGeometry. A combo box's text label is a ComboText, which offers
 * its full text as a tooltip when comboTextIsCut finds it too wide.
 */
#include "QuorLookAndFeel.h"

#include "InterfaceFonts.h"

namespace
{
juce::Colour black (juce::uint8 alpha)
{
    return juce::Colours::black.withAlpha (alpha);
}

juce::Colour white (juce::uint8 alpha)
{
    return juce::Colours::white.withAlpha (alpha);
}

// Reads the global at call time, so inside a Phosphor::ScopedApply it gives that palette's ink.
juce::Colour accent (juce::uint8 alpha)
{
    return Phosphor::ink.withAlpha (alpha);
}

// Angle 0 points straight up and grows clockwise on screen: at pi/2 the point is radius to the
// right of the centre.
juce::Point<float> polar (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

// A combo box's text: its whole text is its tooltip while the box shows it cut short (a tooltip
// set on the box goes first).
class ComboText final : public juce::Label
{
public:
    // The box owns this label through createComboBoxTextBox, so the reference lasts as long as the
    // label does.
    explicit ComboText (juce::ComboBox& owner) : box (owner) {}

    juce::String getTooltip() override
    {
        // A tooltip set on the label itself wins over the cut-text one.
        if (auto set = juce::Label::getTooltip(); set.isNotEmpty())
            return set;

        // An empty result means no tooltip while the whole text fits.
        return QuorLookAndFeel::comboTextIsCut (*this) ? getText() : juce::String();
    }

    // The box hands its old text box's tooltip to a new one (a new look-and-feel, a new parent):
    // the cut text offered as one is not set for good.
    void setTooltip (const juce::String& tip) override
    {
        // The box's current text, which getTooltip offered for a cut text, is stored as empty, so
        // the next label measures afresh. Any other text, and an empty one, is stored as given.
        juce::Label::setTooltip (tip.isNotEmpty() && tip == box.getText() ? juce::String() : tip);
    }

private:
    juce::ComboBox& box;
};

juce::Rectangle<int> textAreaOf (juce::Label& label)
{
    // Local bounds less the look-and-feel's label border. Both comboTextIsCut and drawLabel
    // measure against this same area, so the tooltip and the ellipsis agree on when the text is
    // cut.
    return label.getLookAndFeel().getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
}
} // namespace

QuorLookAndFeel::QuorLookAndFeel()
{
    // The palette snapshot and the stock colours are in place before any component uses this
    // look-and-feel.
    applyColours();

    // The stock parts that LookAndFeel_V4 draws with JUCE's default font resolve it through the
    // default look-and-feel, which fallbackFaces has made one that names the interface face.
    const auto& face = qv::InterfaceFonts::sansFace();

    // Leaves JUCE's default name untouched when the interface face already is it.
    if (face != juce::Font::getDefaultSansSerifFontName())
        setDefaultSansSerifTypefaceName (face);
}

juce::Typeface::Ptr QuorLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Fonts that InterfaceFonts does not resolve (a null result) fall back to the stock lookup.
    if (auto face = qv::InterfaceFonts::typefaceFor (font))
        return face;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

juce::Font QuorLookAndFeel::panelFont (float height, bool bold, float tracking)
{
    juce::Font font (qv::InterfaceFonts::sansFace(), height, bold ? juce::Font::bold : juce::Font::plain);
    // The extra kerning factor scales with the height: 0.06 at 11.5 px adds about 0.7 px after
    // each character.
    font.setExtraKerningFactor (tracking);
    return font;
}

void QuorLookAndFeel::applyColours()
{
    // Re-reads the globals on every call, so after Phosphor::setAlert a new call moves both the
    // stored palette and the colours below to the new variant.
    palette = Phosphor::current();
    const auto transparent = juce::Colours::transparentBlack;

    setColour (juce::Label::textColourId, QuorColours::ink);
    setColour (juce::ComboBox::backgroundColourId, transparent);
    setColour (juce::ComboBox::outlineColourId, transparent);
    setColour (juce::ComboBox::textColourId, QuorColours::inkOnDark);
    setColour (juce::ComboBox::arrowColourId, Phosphor::ink);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff141414));
    setColour (juce::PopupMenu::textColourId, QuorColours::inkOnDark);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent (0x2e));
    setColour (juce::PopupMenu::highlightedTextColourId, Phosphor::ink);
    setColour (juce::Slider::backgroundColourId, transparent);
    setColour (juce::Slider::trackColourId, Phosphor::ink);
    setColour (juce::Slider::thumbColourId, QuorColours::chromeHi);
    setColour (juce::TextButton::buttonColourId, transparent);
    setColour (juce::TextButton::textColourOffId, QuorColours::inkOnDarkDim);
    setColour (juce::TextButton::textColourOnId, Phosphor::ink);
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xf2101010));
    setColour (juce::TooltipWindow::textColourId, QuorColours::inkOnDark);
    setColour (juce::TooltipWindow::outlineColourId, accent (0x4c));
}

//==============================================================================
void QuorLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool highlighted, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto toggled = button.getToggleState();
    // Inset half a pixel so the 1 px outline falls on whole pixels; jmax keeps a 0 or 1 px button
    // from giving a negative size.
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));

    // The body goes darkest while pressed (0x94) and lightest under the mouse (0x57), with 0x75 at
    // rest.
    g.setColour (black (down ? 0x94 : highlighted ? 0x57 : 0x75));
    g.fillRoundedRectangle (r, 3.0f);

    if (toggled)
    {
        // A toggled button gets an accent wash over the dark body, slightly fainter while pressed.
        g.setColour (accent (down ? 0x1a : 0x26));
        g.fillRoundedRectangle (r, 3.0f);
    }

    g.setColour (black (0x94));
    // A dark top edge and a faint light bottom edge make the button look sunk into the panel.
    g.drawLine (3.5f, 1.0f, w - 3.5f, 1.0f, 1.0f);

    g.setColour (white (highlighted || toggled ? 0x26 : 0x0f));
    g.drawLine (3.5f, h - 1.0f, w - 3.5f, h - 1.0f, 1.0f);

    // The accent outline shows only when hovered or toggled, stronger and thicker when toggled.
    if (highlighted || toggled)
    {
        g.setColour (accent (toggled ? 0xb2 : 0x4c));
        g.drawRoundedRectangle (r, 3.0f, toggled ? 1.2f : 1.0f);
    }
}

juce::Font QuorLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return panelFont (11.5f, true, 0.06f);
}

//==============================================================================
void QuorLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Lays this look-and-feel's palette over the globals for this paint and restores them at the
    // end. accent() below then gives the menu's own ink even after a global switch.
    const Phosphor::ScopedApply ownPalette (palette);
    const auto w = (float) width, h = (float) height;

    // An opaque background colour makes JUCE's menu window opaque, and its paint starts from
    // white: the corners outside the rounded fill would show it.
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));

    // The rounded fill is nearly opaque; the fillAll beneath covers its corners.
    g.setColour (juce::Colour (0xf2101010));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

    g.setColour (accent (0x4c));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 4.0f, 1.0f);
}

juce::Colour QuorLookAndFeel::popupItemTextColour (bool isActive, bool isHighlighted, bool isTicked)
{
    // A ticked item is in ink even when inactive. An untouched active item is plain, and an
    // inactive one is dim at half alpha.
    if (isTicked)
        return Phosphor::ink;

    if (isActive)
        return isHighlighted ? Phosphor::ink : QuorColours::inkOnDark;

    return QuorColours::inkOnDarkDim.withAlpha ((juce::uint8) 0x80);
}

void QuorLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                         bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                         const juce::String& text, const juce::String& shortcutKeyText,
                                         const juce::Drawable*, const juce::Colour*)
{
    // The scoped palette also covers popupItemTextColour, which reads Phosphor::ink.
    const Phosphor::ScopedApply ownPalette (palette);
    const auto x = (float) area.getX(), y = (float) area.getY();
    const auto w = (float) area.getWidth(), h = (float) area.getHeight();

    if (isSeparator)
    {
        g.setColour (accent (0x2e));
        // A hairline 8 px in from each side at the row's mid height.
        g.drawLine (x + 8.0f, y + h / 2.0f, x + 8.0f + juce::jmax (0.0f, w - 16.0f), y + h / 2.0f, 1.0f);
        return;
    }

    // Only an active item shows the hover fill; an inactive one keeps its dim text and no
    // background.
    if (isActive && isHighlighted)
    {
        g.setColour (accent (0x29));
        g.fillRoundedRectangle (x + 3.0f, y + 1.0f, juce::jmax (0.0f, w - 6.0f), juce::jmax (0.0f, h - 2.0f), 3.0f);
    }

    // An item's shortcut text is a quiet tag at its right (a preset's "FACTORY", say); the text
    // gives it room.
    auto textWidth = juce::jmax (0.0f, w - 28.0f);
    // Example: w = 200 gives a text width of 172. A tag measuring 40 px takes 42, capped at half
    // of 172, and ends 14 px from the right. The item text is left 172 - 42 - 10 = 120.
    if (shortcutKeyText.isNotEmpty())
    {
        const auto tagFont = panelFont (9.0f, false, 0.2f);
        const auto tagWidth = juce::jmin (textWidth / 2.0f, tagFont.getStringWidthFloat (shortcutKeyText) + 2.0f);
        g.setColour (QuorColours::inkOnDarkDim.withAlpha ((juce::uint8) (isActive ? 0x8c : 0x47)));
        g.setFont (tagFont);
        g.drawText (qv::InterfaceFonts::fitted (shortcutKeyText, tagFont, tagWidth),
                    juce::Rectangle<float> (x + w - 14.0f - tagWidth, y, tagWidth, h), juce::Justification::centredRight, false);
        textWidth = juce::jmax (0.0f, textWidth - tagWidth - 10.0f);
    }

    g.setColour (popupItemTextColour (isActive, isHighlighted, isTicked));
    const auto font = getPopupMenuFont();
    g.setFont (font);
    g.drawText (qv::InterfaceFonts::fitted (text, font, textWidth), juce::Rectangle<float> (x + 14.0f, y, textWidth, h),
                juce::Justification::centredLeft, false);

    // Integer halving keeps the centre on a whole pixel: a 25 px row centres at 12.
    const auto cy = (float) (area.getY() + area.getHeight() / 2);

    if (isTicked)
    {
        g.setColour (Phosphor::ink);
        // A 4 px dot centred 7 px in, inside the 14 px left gutter before the text.
        g.fillEllipse (x + 7.0f - 2.0f, cy - 2.0f, 4.0f, 4.0f);
    }

    if (hasSubMenu)
    {
        // A right-pointing chevron centred 12 px from the right edge.
        const auto cx = x + w - 12.0f;
        juce::Path chevron;
        chevron.startNewSubPath (cx - 2.0f, cy - 3.5f);
        chevron.lineTo (cx + 2.0f, cy);
        chevron.lineTo (cx - 2.0f, cy + 3.5f);

        g.setColour (accent (0x8c));
        g.strokePath (chevron, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

juce::Font QuorLookAndFeel::getPopupMenuFont()
{
    return panelFont (13.5f, false, 0.0f);
}

void QuorLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                 int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // Separators take a fixed 60 x 9, whatever their text.
        idealWidth = 60;
        idealHeight = 9;
        return;
    }

    const auto font = getPopupMenuFont();
    // Text width rounded up plus 40; drawing uses 28 of that for its side insets. With no standard
    // height a 13.5 px font gives roundToInt (25.65) = 26.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 40;
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (font.getHeight() * 1.9f);
}

int QuorLookAndFeel::popupItemRoom (const juce::PopupMenu::Options& options)
{
    // A menu of its own, a sub-menu say, is kept to a width a list can be read at.
    constexpr int roomWithoutTarget = 480;
    const auto* target = options.getTargetComponent();

    // Without a target there is no window to measure against, so a fixed width is used.
    if (target == nullptr)
        return roomWithoutTarget;

    // The menu opens at the left of its target area and is scaled as its target is.
    const auto* window = target->getTopLevelComponent();
    // The floor of 0.01 keeps a zero scale from dividing by zero.
    const auto scale = juce::jmax (0.01f, juce::Component::getApproximateScaleFactorForComponent (target));
    // The room runs from the target area's left edge to its window's right edge, in unscaled
    // units. Example: right 1200, target x 800, scale 2 gives 200, then 194 after the borders.
    const auto room = (float) (window->getScreenBounds().getRight() - options.getTargetScreenArea().getX()) / scale;

    // The menu's window adds its border on both sides of the items.
    constexpr int menuBorders = 2 * 2 + 2;
    // Never below 1, even when the target lies at or past the window's right edge.
    return juce::jmax (1, (int) room - menuBorders);
}

void QuorLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator,
                                                            int standardMenuItemHeight, int& idealWidth,
                                                            int& idealHeight, const juce::PopupMenu::Options& options)
{
    getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);

    // A long item's width is capped at the room; drawPopupMenuItem then fits its text to what is
    // left.
    idealWidth = juce::jmin (idealWidth, popupItemRoom (options));
}

//==============================================================================
void QuorLookAndFeel::drawCornerResizer (juce::Graphics& g, int width, int height, bool isMouseOver, bool isMouseDragging)
{
    // The grip is cornerGripSize kept within 1 and the smaller side: 16 on a 40 x 30 component, 8
    // on a 10 x 8 one.
    const auto size = juce::jlimit (1, juce::jmax (1, juce::jmin (width, height)), cornerGripSize);
    juce::Graphics::ScopedSaveState saved (g);
    // Moving the origin makes the stock resizer draw its grip in the bottom-right square only.
    g.setOrigin (width - size, height - size);
    LookAndFeel_V4::drawCornerResizer (g, size, size, isMouseOver, isMouseDragging);
}

void QuorLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                    juce::ComboBox& box)
{
    const auto w = (float) width, h = (float) height;
    // Hot while hovered or while its popup is open, so the box stays lit while its menu is shown.
    const auto hot = box.isMouseOver (false) || box.isPopupActive();

    g.setColour (black (hot ? 0x61 : 0x80));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

    g.setColour (black (0x99));
    g.drawLine (3.0f, 0.5f, w - 3.0f, 0.5f, 1.0f);

    g.setColour (white (hot ? 0x29 : 0x12));
    g.drawLine (3.0f, h - 0.5f, w - 3.0f, h - 0.5f, 1.0f);

    if (hot)
    {
        g.setColour (accent (0x47));
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 3.0f, 1.0f);
    }

    // A downward chevron centred 13 px from the right edge, brighter when hot.
    const auto cx = w - 13.0f, cy = h / 2.0f;
    juce::Path arrow;
    arrow.startNewSubPath (cx - 3.5f, cy - 1.5f);
    arrow.lineTo (cx, cy + 2.5f);
    arrow.lineTo (cx + 3.5f, cy - 1.5f);

    g.setColour (accent (hot ? 0xf2 : 0x73));
    g.strokePath (arrow, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font QuorLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return panelFont (13.0f, false, 0.03f);
}

juce::Label* QuorLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    // Handed to the box, which owns it; it also sees the box for the tooltip filter in setTooltip.
    return new ComboText (box);
}

juce::Font QuorLookAndFeel::getLabelFont (juce::Label&)
{
    return panelFont (12.0f, false, 0.0f);
}

bool QuorLookAndFeel::comboTextIsCut (juce::Label& textBox)
{
    // Uses the label's own look-and-feel font and the trimmed text, as drawLabel does, so a
    // tooltip appears exactly when the text is drawn shortened.
    const auto font = textBox.getLookAndFeel().getLabelFont (textBox);
    return font.getStringWidthFloat (textBox.getText().trim()) > (float) textAreaOf (textBox).getWidth();
}

void QuorLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // A combo box's text stays on one line at its own width: cut with an ellipsis rather than
    // squeezed or wrapped.
    if (dynamic_cast<juce::ComboBox*> (label.getParentComponent()) == nullptr || label.isBeingEdited())
    {
        // Labels outside a combo box, and a combo's label while it is being edited, keep the stock
        // drawing.
        juce::LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // A disabled combo text draws at half alpha, text and outline alike.
    const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
    const auto font = getLabelFont (label);
    const auto area = textAreaOf (label);

    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    g.setFont (font);
    // One line with a minimum horizontal scale of 1.0, so the text is never squeezed; fitted has
    // already shortened it to the area's width.
    g.drawFittedText (qv::InterfaceFonts::fitted (label.getText().trim(), font, (float) area.getWidth()), area,
                      label.getJustificationType(), 1, 1.0f);

    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    // The outline is drawn in the label's outline colour, which may be transparent.
    g.drawRect (label.getLocalBounds());
}

//==============================================================================
QuorLookAndFeel::TrackGeometry QuorLookAndFeel::trackGeometry (int x, int y, int width, int height, float sliderPos,
                                                               const juce::Slider& slider)
{
    TrackGeometry t;
    t.centreY = (float) y + (float) height / 2.0f;
    // The track is inset 2 px from each end of the slider's area.
    t.x0 = (float) x + 2.0f;
    t.x1 = (float) (x + width) - 2.0f;

    const auto start = slider.getMinimum(), end = slider.getMaximum();
    // Bipolar only when the range reaches more than 0.0001 past zero on both sides. Example:
    // -12..12 on a track from 2 to 102 puts zeroX at 52.
    t.bipolar = start < -0.0001 && end > 0.0001;
    t.zeroX = t.bipolar ? t.x0 + (t.x1 - t.x0) * (float) ((0.0 - start) / (end - start)) : t.x0;
    // The thumb is clamped onto the track. A NaN position or a track narrower than 4 px puts it at
    // x0.
    t.thumbX = t.x1 >= t.x0 && std::isfinite (sliderPos) ? juce::jlimit (t.x0, t.x1, sliderPos) : t.x0;
    return t;
}

void QuorLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float minSliderPos, float maxSliderPos,
                                        juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Vertical styles keep the stock drawing; only horizontal ones get the phosphor track.
    if (style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                style, slider);
        return;
    }

    const auto t = trackGeometry (x, y, width, height, sliderPos, slider);
    const auto tw = t.x1 - t.x0, cy = t.centreY, p = t.thumbX;
    const auto enabled = slider.isEnabled();

    // The dark groove is skipped when the track has no width.
    if (tw > 0.0f)
    {
        g.setColour (black (0x8c));
        g.fillRoundedRectangle (t.x0, cy - 2.0f, tw, 4.0f, 2.0f);
    }

    g.setColour (accent (enabled ? 0xd9 : 0x4c));
    // The accent fill runs between the zero point and the thumb in either direction; a unipolar
    // slider fills from the left end.
    g.fillRoundedRectangle (juce::jmin (p, t.zeroX), cy - 2.0f, std::abs (p - t.zeroX), 4.0f, 2.0f);

    if (t.bipolar)
    {
        g.setColour (white (0x33));
        // A 10 px tick marks zero on a bipolar track.
        g.drawLine (t.zeroX, cy - 5.0f, t.zeroX, cy + 5.0f, 1.0f);
    }

    g.setColour (black (0x73));
    // The shadow ellipse sits 1 px below the thumb drawn over it.
    g.fillEllipse (p - 5.0f, cy - 4.0f, 10.0f, 10.0f);

    g.setColour (enabled ? QuorColours::chromeHi : QuorColours::chromeLo.withAlpha ((juce::uint8) 0x80));
    g.fillEllipse (p - 5.0f, cy - 5.0f, 10.0f, 10.0f);

    // isMouseOverOrDragging counts a touch only while it drags.
    if (enabled && slider.isMouseOverOrDragging())
    {
        g.setColour (Phosphor::ink);
        g.drawEllipse (p - 6.5f, cy - 6.5f, 13.0f, 13.0f, 1.4f);
    }
}

//==============================================================================
float QuorLookAndFeel::KnobGeometry::tickAngle (int index) const
{
    // A count of 1 or less puts every tick at the start angle; otherwise the ticks include both
    // ends. Example: 5 ticks from -2.4 to 2.4 step by 1.2.
    if (tickCount <= 1)
        return startAngle;

    return startAngle + (endAngle - startAngle) * (float) index / (float) (tickCount - 1);
}

QuorLookAndFeel::KnobGeometry QuorLookAndFeel::knobGeometry (int x, int y, int width, int height, float sliderPos,
                                                             float rotaryStartAngle, float rotaryEndAngle,
                                                             const juce::Slider& slider)
{
    KnobGeometry k;
    k.startAngle = rotaryStartAngle;
    k.endAngle = rotaryEndAngle;

    const auto& properties = slider.getProperties();
    k.position = sliderPos;

    // A "qvDisplayPos" property replaces the drawn position (0..1) without changing the slider's
    // value.
    if (const auto* shown = properties.getVarPointer ("qvDisplayPos"))
    {
        // A value that is not a number leaves the knob at its own position.
        const auto p = (float) static_cast<double> (*shown);

        if (std::isfinite (p))
            k.position = juce::jlimit (0.0f, 1.0f, p);
    }

    // Only a non-zero "detents" property changes tickCount; zero or absent keeps its declared
    // value.
    if (const auto* detents = properties.getVarPointer ("detents"))
        if (const auto n = static_cast<int> (*detents); n != 0)
            k.tickCount = n;

    // Example: position 0.5 between -2.4 and 2.4 points the pointer at 0, straight up.
    k.pointerAngle = rotaryStartAngle + k.position * (rotaryEndAngle - rotaryStartAngle);

    // The knob is a square on the smaller side with a 14% margin, centred. In 100 x 80 that gives
    // s = 80, margin 11.2, d = 57.6, offset 10 + 11.2 from x.
    const auto s = (float) juce::jmin (width, height);
    const auto margin = 0.14f * s;
    const auto d = juce::jmax (0.0f, s - 2.0f * margin);
    k.size = s;
    k.knob = { (float) x + ((float) width - s) / 2.0f + margin, (float) y + ((float) height - s) / 2.0f + margin, d, d };
    k.radius = d / 2.0f;
    k.centre = k.knob.getCentre();
    return k;
}

void QuorLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto k = knobGeometry (x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
    const auto r = k.radius, d = k.knob.getWidth();
    const auto c = k.centre;
    const auto kx = k.knob.getX(), ky = k.knob.getY();

    // Ticks are drawn before the size check, so they show even when the knob itself has no room.
    if (k.tickCount > 0)
    {
        g.setColour (QuorColours::ink.withAlpha ((juce::uint8) 0x8c));

        for (int i = 0; i < k.tickCount; ++i)
        {
            const auto a = k.tickAngle (i);
            const auto from = polar (c, k.tickInnerRadius(), a);
            const auto to = polar (c, k.tickInnerRadius() + k.tickLength (i), a);
            g.drawLine ({ from, to }, k.isLongTick (i) ? 1.6f : 1.0f);
        }
    }

    // With no diameter left, only the ticks are drawn.
    if (d <= 0.0f)
        return;

    // Drop shadow, a little larger than the knob and below it.
    g.setColour (black (0x52));
    // The shadow is 6% of r larger than the knob, centred across it and shifted down by 6% of r.
    g.fillEllipse (kx - 0.03f * r, ky + 0.06f * r, d + 0.06f * r, d + 0.06f * r);

    // Body: chrome lit from the upper left.
    juce::ColourGradient body (QuorColours::chromeHi, c.x - 0.55f * r, c.y - 0.6f * r,
                               QuorColours::chromeDeep, c.x + 0.6f * r, c.y + 0.7f * r, true);
    body.addColour (0.42, QuorColours::chromeMid);
    body.addColour (0.72, QuorColours::chromeLo);
    g.setGradientFill (body);
    g.fillEllipse (k.knob);

    // Knurling: fixed, lit on the side facing the light; only the pointer turns.
    for (int i = 0; i < 44; ++i)
    {
        const auto a = juce::MathConstants<float>::twoPi * (float) i / 44.0f;
        // The brightness runs 0..1 once around the ring, shading each line between deep and high
        // chrome.
        const auto light = 0.5f + 0.5f * std::cos (a + 2.35f);
        g.setColour (QuorColours::chromeDeep.interpolatedWith (QuorColours::chromeHi, light).withAlpha ((juce::uint8) 0x8c));
        g.drawLine ({ polar (c, 0.855f * r, a), polar (c, 0.985f * r, a) }, 1.2f);
    }

    // Cap.
    const auto dc = juce::jmax (0.0f, d - 0.52f * r);
    const juce::Rectangle<float> cap (kx + 0.26f * r, ky + 0.26f * r, dc, dc);

    if (dc > 0.0f)
    {
        juce::ColourGradient capFill (QuorColours::chromeHi.withAlpha ((juce::uint8) 0xf2), cap.getX() + 0.2f * dc, cap.getY(),
                                      QuorColours::chromeLo, cap.getX() + 0.85f * dc, cap.getY() + dc, true);
        capFill.addColour (0.55, QuorColours::chromeMid);
        g.setGradientFill (capFill);
        g.fillEllipse (cap);
    }

    g.setColour (QuorColours::chromeDeep.withAlpha ((juce::uint8) 0x8c));
    g.drawEllipse (cap, 1.0f);
    g.drawEllipse (k.knob, 1.2f);

    // Pointer, with its shadow 1.5 px below.
    const auto pw = 0.115f * r;
    juce::Path pointer;
    // Built pointing straight up from the centre, from 0.94 r out to 0.28 r. The rotation turns it
    // by pointerAngle with the same zero and direction as polar.
    pointer.addRoundedRectangle (-pw / 2.0f, -0.94f * r, pw, 0.66f * r, 0.4f * pw);
    const auto turn = juce::AffineTransform::rotation (k.pointerAngle);

    g.setColour (black (0x59));
    // The shadow copy is drawn first, 1.5 px lower, so the pointer covers all but its lower edge.
    g.fillPath (pointer, turn.translated (c.x, c.y + 1.5f));
    g.setColour (QuorColours::brandRed);
    g.fillPath (pointer, turn.translated (c.x, c.y));

    // A fixed highlight, tilted anticlockwise.
    juce::Path highlight;
    highlight.addEllipse (c.x - 0.62f * r, c.y - 0.78f * r, 0.72f * r, 0.42f * r);
    g.setColour (white (0x33));
    // The highlight is rotated by a fixed -0.5 rad about the centre, never by the knob's angle, so
    // it stays put as the pointer turns.
    g.fillPath (highlight, juce::AffineTransform::rotation (-0.5f, c.x, c.y));
}
