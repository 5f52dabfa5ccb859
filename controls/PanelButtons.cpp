/*
 * Paints two custom buttons. MenuButton draws the look-and-feel's button background and then three
 * horizontal bars on top. SolidButton draws a filled rounded rectangle with a faint wider surround
 * and dark bold centred text. Both take their colours from Phosphor::ink each time they paint.
 */
#include "PanelButtons.h"

#include "Phosphor.h"
#include "QuorColours.h"
#include "QuorLookAndFeel.h"

MenuButton::MenuButton (const juce::String& name)
    : juce::Button (name)
{
}

MenuButton::~MenuButton() = default;

void MenuButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), over, down);

    const auto bounds = getLocalBounds().toFloat();
    const auto c = bounds.getCentre();
    // Bar length is 46% of the width, capped at 13 px; the bars sit 3.6 px apart about the centre.
    const auto length = juce::jmin (0.46f * bounds.getWidth(), 13.0f);

    g.setColour (over || down ? Phosphor::ink : QuorColours::inkOnDark);

    for (auto dy : { -3.6f, 0.0f, 3.6f })
        g.fillRoundedRectangle (juce::Rectangle<float> (length, 1.4f).withCentre ({ c.x, c.y + dy }), 0.7f);
}

//==============================================================================
SolidButton::SolidButton (const juce::String& name)
    : juce::Button (name)
{
}

SolidButton::~SolidButton() = default;

juce::Colour SolidButton::fillColour (bool over, bool down)
{
    // The base is the accent with less saturation and brightness; down darkens it, over brightens
    // it, and down takes precedence.
    const auto base = Phosphor::ink.withMultipliedSaturation (0.78f).withMultipliedBrightness (0.86f);
    return down ? base.darker (0.25f) : over ? base.brighter (0.18f) : base;
}

void SolidButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    // The inset is 1 px, or half the size for buttons under 2 px wide or high, so the area never
    // turns negative.
    const auto area = getLocalBounds().toFloat().reduced (juce::jmin (1.0f, (float) getWidth() / 2.0f),
                                                          juce::jmin (1.0f, (float) getHeight() / 2.0f));
    const auto fill = fillColour (over, down);

    // The faint layer is 2 px larger with a wider corner, so it shows as a soft rim around the
    // fill.
    g.setColour (fill.withAlpha ((juce::uint8) 0x38));
    g.fillRoundedRectangle (area.expanded (2.0f), 7.0f);
    g.setColour (fill);
    g.fillRoundedRectangle (area, 5.0f);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xe0));
    g.setFont (QuorLookAndFeel::panelFont (13.0f, false, 0.0f).boldened());
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}
