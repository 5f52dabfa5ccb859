#pragma once

#include <juce_core/juce_core.h>

namespace qv
{
// A peak follower: a new peak is taken at once and held for `holdLength` samples, then falls by
// `fall` a sample, never below what comes in.
struct PeakHold
{
    float level = 0.0f;
    int hold = 0;

    void take (float magnitude, int holdLength, float fall) noexcept
    {
        if (magnitude >= level)
        {
            level = magnitude;
            hold = holdLength;
        }
        else if (hold > 0)
        {
            --hold;
        }
        else
        {
            level = juce::jmax (magnitude, level * fall);
        }
    }
};
} // namespace qv
