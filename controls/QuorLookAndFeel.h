#pragma once

#include <JuceHeader.h>

#include "InterfaceFonts.h"
#include "Phosphor.h"
#include "QuorColours.h"

// The look of JUCE's stock controls: chrome rotary knobs, thin horizontal sliders, dark text
// buttons, combo boxes and popup menus, accented in Phosphor::ink. Everything else is drawn by
// LookAndFeel_V4 in the colour IDs that applyColours sets.
//
// Two slider properties steer the knob: "qvDisplayPos" (double 0..1) draws it at that position
// instead of its value (the editor sets it while knobs glide after a dice roll), and "detents"
// (int) sets the number of tick marks (absent or 0: 11; negative: none).
//
// After Phosphor::setAlert, call applyColours() so the colour IDs that hold the accent follow,
// then sendLookAndFeelChange() on components that exist already.
//
// Names can be of any length: a combo box shows a text that does not fit cut with an ellipsis and
// offers the whole of it as its tooltip, and a menu item is never wider than the room from its
// box to the right edge of the box's window, its text cut the same way.
class QuorLookAndFeel : public juce::LookAndFeel_V4
{
    // First, so the interface face resolves with its fallbacks before anything is measured.
    qv::InterfaceFonts::ScopedFallbackFaces fallbackFaces;

public:
    QuorLookAndFeel();
    ~QuorLookAndFeel() override = default;

    // The one font routine of the interface: height in logical pixels, bold or plain, and
    // tracking as JUCE's extra kerning factor (a proportion of the height). Built on each call.
    static juce::Font panelFont (float height, bool bold, float tracking);

    // Copies the palettes, as they are at the moment of the call, into the 18 colour IDs.
    void applyColours();

    // The palette applyColours last took: menus, painted in windows of their own, draw with it,
    // so each window's menus keep that window's accent.
    Phosphor::Palette palette = Phosphor::Palette::normal();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight,
                                               const juce::PopupMenu::Options& options) override;

    // The window's resize grip: JUCE's lines, in a square of cornerGripSize pixels at the corner's
    // bottom right. The editor shrinks it with the window, so that it never lies over the partner
    // credit, which comes closer to the corner in pixels as the window gets smaller.
    int cornerGripSize = 18;
    void drawCornerResizer (juce::Graphics&, int width, int height, bool isMouseOver, bool isMouseDragging) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    //==============================================================================
    // Where the chrome knob puts things, from drawRotarySlider's arguments and the slider's
    // properties. Angles are radians clockwise from 12 o'clock, as JUCE's rotary sliders use.
    struct KnobGeometry
    {
        float position = 0.0f;      // drawn position 0..1 ("qvDisplayPos" when present)
        float pointerAngle = 0.0f;
        int tickCount = 11;         // ticks are drawn only when above 0
        float startAngle = 0.0f, endAngle = 0.0f;
        float size = 0.0f;          // the smaller side of the slider's area
        juce::Rectangle<float> knob;
        juce::Point<float> centre;
        float radius = 0.0f;

        float tickAngle (int index) const;
        bool isLongTick (int index) const { return index == 0 || index == tickCount - 1; }
        float tickInnerRadius() const { return radius + 0.055f * size; }
        float tickLength (int index) const { return (isLongTick (index) ? 0.065f : 0.045f) * size; }
    };

    static KnobGeometry knobGeometry (int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                                      float rotaryEndAngle, const juce::Slider& slider);

    // The thin horizontal track of a linear slider: its ends, the thumb position and the point the
    // value bar grows from (the value 0 on a range that spans it, else the left end).
    struct TrackGeometry
    {
        float x0 = 0.0f, x1 = 0.0f, centreY = 0.0f;
        float thumbX = 0.0f, zeroX = 0.0f;
        bool bipolar = false;
    };

    static TrackGeometry trackGeometry (int x, int y, int width, int height, float sliderPos,
                                        const juce::Slider& slider);

    // The text colour of a popup menu item.
    static juce::Colour popupItemTextColour (bool isActive, bool isHighlighted, bool isTicked);

    // Whether a combo box's text is wider than its label shows, so that it is drawn cut short.
    static bool comboTextIsCut (juce::Label& textBox);

    // The widest a menu item may be, in the units of the menu's target (the menu is scaled as its
    // target is): from the left of the target area to the right edge of the target's window.
    // 480 for a menu without a target (a sub-menu).
    static int popupItemRoom (const juce::PopupMenu::Options& options);
};
