/*
 * Paints three passive panels. HelpBubble draws word-wrapped text on a shadowed rounded bubble.
 * OverlayPanel is opaque: it draws a cropped, darkened backdrop image or a plain fill, then a
 * title and subtitle. DrawerSlideFrame composites a drawer snapshot under a base snapshot.
 * HelpBubble and DrawerSlideFrame take no mouse clicks, and each paint clamps the sizes it derives
 * at zero.
 */
#include "Panels.h"

#include "Phosphor.h"
#include "QuorColours.h"
#include "QuorLookAndFeel.h"

HelpBubble::HelpBubble()
{
    setInterceptsMouseClicks (false, false);
}

HelpBubble::~HelpBubble() = default;

juce::AttributedString HelpBubble::attributed() const
{
    juce::AttributedString s;
    // Light grey text at 11.5 with 2.5 line spacing, wrapped by word.
    s.append (text, QuorLookAndFeel::panelFont (11.5f, false, 0.01f), juce::Colour (0xffeaeaea));
    s.setJustification (juce::Justification::left);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setLineSpacing (2.5f);
    return s;
}

void HelpBubble::paint (juce::Graphics& g)
{
    const auto w = juce::jmax (0.0f, (float) getWidth() - 1.0f);
    const auto h = juce::jmax (0.0f, (float) getHeight() - 1.0f);
    const juce::Rectangle<float> bubble (0.5f, 0.5f, w, h);

    g.setColour (juce::Colour (0x66000000));
    // A shadow copy 2 px lower goes first, then the body, then a faint ink edge.
    g.fillRoundedRectangle (bubble.translated (0.0f, 2.0f), 6.0f);
    g.setColour (juce::Colour (0xf41e1e1e));
    g.fillRoundedRectangle (bubble, 6.0f);
    g.setColour (Phosphor::ink.withAlpha ((juce::uint8) 0x8c));
    g.drawRoundedRectangle (bubble, 6.0f, 1.0f);

    juce::TextLayout layout;
    // The text wraps at textWidth rather than at the component width, and is drawn into the bounds
    // inset by inset on every side.
    layout.createLayout (attributed(), textWidth);
    layout.draw (g, { inset, inset, juce::jmax (0.0f, (float) getWidth() - 2.0f * inset),
                      juce::jmax (0.0f, (float) getHeight() - 2.0f * inset) });
}

//==============================================================================
OverlayPanel::OverlayPanel()
{
    setOpaque (true);
}

OverlayPanel::~OverlayPanel() = default;

void OverlayPanel::paint (juce::Graphics& g)
{
    g.fillAll (QuorColours::chassis);

    const juce::Rectangle<float> inner (10.0f, 10.0f, juce::jmax (0.0f, (float) getWidth() - 20.0f),
                                        juce::jmax (0.0f, (float) getHeight() - 20.0f));

    if (backdrop.isValid())
    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path rounded;
        rounded.addRoundedRectangle (inner, 6.0f);
        g.reduceClipRegion (rounded);
        g.setOpacity (1.0f);

        // Cover the inner area, centred, cropping whichever side overflows.
        const auto iw = backdrop.getWidth(), ih = backdrop.getHeight();
        // Scaling to cover: the larger ratio fills both axes. Example: inner 780×380 and backdrop
        // 1000×400 give s = 0.95 and 950×380, placed at x = 400 − 475 = −75, y = 10.
        const auto s = juce::jmax (inner.getWidth() / (float) iw, inner.getHeight() / (float) ih);
        const auto dw = juce::roundToInt ((float) iw * s), dh = juce::roundToInt ((float) ih * s);
        const auto x = juce::roundToInt (10.0f + inner.getWidth() / 2.0f) - dw / 2;
        const auto y = juce::roundToInt (10.0f + inner.getHeight() / 2.0f) - dh / 2;
        // The rounded clip set above crops whatever overflows the inner area.
        backdropReductions.draw (g, backdrop, juce::Rectangle<int> (x, y, dw, dh).toFloat());

        // A dark veil darkens the image before the outline and titles go on top.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x5c));
        g.fillRoundedRectangle (inner, 6.0f);
    }
    else
    {
        g.setColour (QuorColours::panelBottom.withAlpha ((juce::uint8) 0xb2));
        g.fillRoundedRectangle (inner, 6.0f);
    }

    g.setColour (QuorColours::panelShade.withAlpha ((juce::uint8) 0x8c));
    g.drawRoundedRectangle ({ 10.5f, 10.5f, juce::jmax (0.0f, inner.getWidth() - 1.0f), juce::jmax (0.0f, inner.getHeight() - 1.0f) },
                            6.0f, 1.0f);

    g.setColour (QuorColours::inkSoft);
    g.setFont (QuorLookAndFeel::panelFont (10.5f, true, 0.22f));
    // The title and subtitle sit at fixed offsets from the top left, independent of the component
    // size.
    g.drawText (title, 40, 40, 500, 20, juce::Justification::centredLeft, false);

    g.setColour (QuorColours::inkOnDarkDim);
    g.setFont (QuorLookAndFeel::panelFont (9.0f, false, 0.14f));
    g.drawText (subtitle, 40, 58, 640, 14, juce::Justification::centredLeft, false);
}

//==============================================================================
DrawerSlideFrame::DrawerSlideFrame()
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

DrawerSlideFrame::~DrawerSlideFrame() = default;

void DrawerSlideFrame::paint (juce::Graphics& g)
{
    // Black first, so anything neither snapshot covers during a slide shows black.
    g.fillAll (juce::Colours::black);
    const auto h = (float) getHeight();

    // Nothing can be stretched into a zero height.
    if (h <= 0.0f)
        return;

    // The drawer's right edge sits at baseWidth + slide, so at slide 0 it ends where the base
    // ends. The base snapshot is drawn next, on top of it.
    if (drawerSnapshot.isValid() && drawerWidth > 0.0f)
        g.drawImage (drawerSnapshot, { baseWidth - drawerWidth + slide, 0.0f, drawerWidth, h }, juce::RectanglePlacement::stretchToFit);

    if (baseSnapshot.isValid() && baseWidth > 0.0f)
        g.drawImage (baseSnapshot, { 0.0f, 0.0f, baseWidth, h }, juce::RectanglePlacement::stretchToFit);
}
