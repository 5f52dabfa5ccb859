#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "LinearSmoother.h"

namespace qv
{
// The convolution stage's pre-delay: a two-channel delay line read at two taps, the pre-delay
// being faded out and the one being faded in. A tap at delay D returns the input D samples back
// (0 is the sample just written), fractional delays by linear interpolation, as JUCE's linear
// DelayLine reads; the ring is a power of two long and is read block-wise, so a steady pre-delay
// costs little more than a copy.
class PreDelay
{
public:
    // Room for delays up to maxDelaySamples with blocks of up to maxBlockSize (allocates); cleared.
    void prepare (int maxDelaySamples, int maxBlockSize);
    void reset() noexcept;

    int getMaximumDelay() const noexcept { return maximumDelay; }

    // For each sample: it is written into the line, then replaced by a + f (b - a), with a the tap
    // at oldDelay, b the tap at newDelay and f the fade advanced by one sample.
    void process (float* const* channels, int numChannels, int numSamples,
                  float oldDelay, float newDelay, LinearSmoother& fade) noexcept;

private:
    struct Tap
    {
        int whole = 0;
        float fraction = 0.0f;
    };
    Tap tapFor (float delay) const noexcept;

    float read (const float* line, int position, Tap tap) const noexcept
    {
        const auto newer = line[(position - tap.whole) & mask];
        const auto older = line[(position - tap.whole - 1) & mask];
        return newer + tap.fraction * (older - newer);
    }

    juce::AudioBuffer<float> ring;
    int mask = 0, writePosition = 0, maximumDelay = 0;
};
} // namespace qv
