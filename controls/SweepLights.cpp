#include "SweepLights.h"

#include "AnimationKit.h"
#include "Phosphor.h"

SweepLights::SweepLights()
{
    setInterceptsMouseClicks (false, false);
}

SweepLights::~SweepLights()
{
    stopTimer();
}

juce::Rectangle<int> SweepLights::lightArea (juce::Point<float> centre) const
{
    const auto left = (int) std::floor (centre.x - glowRadius), top = (int) std::floor (centre.y - glowRadius);
    const auto right = (int) std::ceil (centre.x + glowRadius), bottom = (int) std::ceil (centre.y + glowRadius);
    return juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom).getIntersection (getLocalBounds());
}

void SweepLights::timerCallback()
{
    // The owner resets the levels whenever it sets the centres; should the two ever differ, the
    // missing lights start dark rather than being read past the end.
    if (levels.size() != centres.size())
        levels.resize (centres.size(), 0.0f);

    const auto active = sweepActive ? sweepActive() : false;
    bool anyLit = false;

    // The callbacks belong to the owner: the bounds are checked on every step in case one of
    // them lays the lights out anew.
    for (size_t i = 0; i < centres.size() && i < levels.size(); ++i)
    {
        const auto centre = centres[i];

        if (onSwept)
            onSwept ((int) i, active && sweptAt ? sweptAt (centre) : 1.0f);

        const auto target = active && glowAt ? glowAt (centre) : 0.0f;
        const auto level = levels[i];
        const auto eased = level + (target - level) * (target > level ? 0.45f : 0.12f);

        // A light fading out takes ever smaller steps; once a step is too small to store it
        // would hang at about 0.03 for good (and the timer with it), so it is put out instead.
        const auto fadedOut = target <= 0.01f && target < level && std::abs (eased - level) <= 0.004f;
        const auto next = fadedOut ? target : eased;

        if (std::abs (eased - level) > 0.004f || fadedOut)
        {
            levels[i] = next;
            const auto area = lightArea (centre);

            if (! area.isEmpty())
                repaint (area);
        }

        anyLit = anyLit || next > 0.01f;
    }

    if (! active && ! anyLit)
        stopTimer();
}

void SweepLights::paint (juce::Graphics& g)
{
    const auto count = juce::jmin (centres.size(), levels.size());

    for (size_t i = 0; i < count; ++i)
    {
        const auto level = levels[i];
        const auto alpha = 0.16f * level;

        if (level >= 0.01f && alpha > 0.0005f)
            drawSoftGlow (g, centres[i], glowRadius, Phosphor::ink, juce::jmin (alpha, 1.0f));
    }
}
