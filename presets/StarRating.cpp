/*
 * Lays five stars left to right, each in a square cell whose side is the smaller of a fifth of the
 * width and the height, and maps a horizontal position to one of them. Mouse moves set hover and a
 * click sets rating, both through starAt; a click also calls onChange. Painting fills the stars up
 * to hover, or up to rating when nothing is hovered.
 */
#include "StarRating.h"

#include "Phosphor.h"
#include "QuorColours.h"

namespace
{
juce::Colour accent()
{
    return Phosphor::ink.withMultipliedSaturation (0.78f).withMultipliedBrightness (0.86f);
}
} // namespace

int StarRating::starAt (float x) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The floor of 1 keeps the division below finite for a zero-sized component. Example: width
    // 100 and height 30 give cells of 20, so x = 45 gives 2.25, index 2, star 3. A negative x or a
    // NaN gives star 1, and x past the last cell gives star 5.
    const auto starWidth = juce::jmax (1.0f, juce::jmin (w / 5.0f, h));
    const auto index = std::isfinite (x) ? (int) juce::jlimit (-1.0f, 5.0f, x / starWidth) : 0;
    return juce::jlimit (0, 4, index) + 1;
}

void StarRating::mouseMove (const juce::MouseEvent& e)
{
    // Disabled, the stars rate nothing: they neither light up nor take a click.
    if (! isEnabled())
        return;

    hover = starAt (e.position.x);
    repaint();
}

void StarRating::mouseExit (const juce::MouseEvent&)
{
    hover = 0;
    repaint();
}

void StarRating::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    const auto star = starAt (e.position.x);
    // Clicking the star equal to the current rating clears it to 0; any other star replaces it.
    rating = star == rating ? 0 : star;

    if (onChange)
        onChange (rating);

    repaint();
}

void StarRating::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto s = juce::jmin (w / 5.0f, h);
    // A hover left over from before the component was disabled is not shown.
    const auto hovered = hover > 0 && isEnabled();
    const auto shown = hovered ? hover : rating;
    const auto fill = accent().withAlpha ((juce::uint8) (hovered ? 0xf2 : 0xcc));

    for (int i = 0; i < 5; ++i)
    {
        juce::Path star;
        // The outer radius of 0.42 of the cell keeps each star, 0.84 cells across, inside its own
        // cell.
        star.addStar ({ s * ((float) i + 0.5f), h / 2.0f }, 5, 0.2f * s, 0.42f * s, -0.3f);

        if (i < shown)
        {
            g.setColour (fill);
            g.fillPath (star);
        }
        else
        {
            g.setColour (QuorColours::inkOnDarkDim.withAlpha ((juce::uint8) 0x47));
            g.strokePath (star, juce::PathStrokeType (1.0f));
        }
    }
}
