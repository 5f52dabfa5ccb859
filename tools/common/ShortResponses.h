#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace qvmeasure
{
// Impulse responses that start at full strength, as a user trims a cabinet, an EQ or a plain
// impulse so that its peak is sample 0: the cases a resampler that cuts off what falls before a
// response's first sample gets wrong. Stereo, 10 ms long at `rate`.
enum class ShortResponse
{
    impulse, // one sample
    burst // 5 ms of white noise decaying by 8.7 dB a millisecond after its peak at sample 0
};

inline juce::AudioBuffer<float> shortResponse (ShortResponse kind, double rate)
{
    juce::AudioBuffer<float> b (2, (int) std::lround (0.01 * rate));
    b.clear();
    if (kind == ShortResponse::impulse)
    {
        for (int ch = 0; ch < 2; ++ch)
            b.setSample (ch, 0, 0.9f);
        return b;
    }

    juce::Random random (48);
    const auto length = (int) std::lround (0.005 * rate);
    for (int ch = 0; ch < 2; ++ch)
    {
        b.setSample (ch, 0, 0.9f);
        for (int n = 1; n < length; ++n)
            b.setSample (ch, n, (float) (0.6 * std::exp (-n / (0.001 * rate)) * (random.nextDouble() * 2.0 - 1.0)));
    }
    return b;
}
} // namespace qvmeasure
