#include "AnimationKit.h"

#include "QuorColours.h"

void drawSoftGlow (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float alpha)
{
    // exp (-3.6) and the factor that lifts the shifted Gaussian back to 1 at the centre.
    constexpr float rimValue = 0.027323725f;
    constexpr float rescale = 1.0280913f;

    juce::ColourGradient glow (qv::withAlphaClamped (colour, alpha), centre,
                               colour.withAlpha ((juce::uint8) 0), { centre.x, centre.y - radius }, true);

    for (int k = 1; k < 64; ++k)
    {
        const auto t = (float) k / 64.0f;
        const auto fall = juce::jmax (0.0f, (std::exp (-3.6f * t * t) - rimValue) * rescale);
        glow.addColour ((double) t, qv::withAlphaClamped (colour, alpha * fall));
    }

    g.setGradientFill (glow);
    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
}
