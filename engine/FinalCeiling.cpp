#include "FinalCeiling.h"

#include "Ceiling.h"

#include <cmath>
#include <limits>

namespace qv
{
static_assert (FinalCeiling::limit < 0.89125f && 0.89125f < ceilingLevel, "the gain holds the peaks under the ceiling");

void FinalCeiling::prepare (double sampleRate) noexcept
{
    holdLength = juce::jmax (1, juce::roundToInt (holdSeconds * sampleRate));
    fall = (float) std::exp (-1.0 / (releaseSeconds * sampleRate));
    reset();
}

void FinalCeiling::reset() noexcept
{
    envelope = {};
}

float FinalCeiling::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    if (numChannels <= 0 || numSamples <= 0)
        return 0.0f;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (numChannels > 1 ? 1 : 0);
    constexpr auto largest = std::numeric_limits<float>::max();
    auto peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        // Nothing that is not finite passes, nor counts as a peak.
        auto l = std::abs (left[i]) <= largest ? left[i] : 0.0f;
        auto r = std::abs (right[i]) <= largest ? right[i] : 0.0f;
        // A sample far louder than anything the stages before can make (before the first
        // preparation nothing holds the input) counts as loudest, so the gain comes back as fast.
        const auto m = juce::jmin (juce::jmax (std::abs (l), std::abs (r)), loudest);

        envelope.take (m, holdLength, fall);
        if (envelope.level > limit)
        {
            const auto gain = limit / envelope.level;
            l *= gain;
            r *= gain;
        }

        // The gain has done it; this only guards against rounding, and the absurd.
        constexpr auto under = 0.89125f;
        left[i] = juce::jlimit (-under, under, l);
        right[i] = juce::jlimit (-under, under, r);
        peak = juce::jmax (peak, std::abs (left[i]), std::abs (right[i]));
    }
    return peak;
}
} // namespace qv
