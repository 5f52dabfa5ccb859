#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Test signals shared by the tests and the measuring tools, so that a measurement made with a tool
// matches the tests' own.
namespace qvmeasure
{
// Pink noise (-3 dB per octave, Kellet's filter over white noise) scaled to an RMS of `level` on
// each channel; each channel is the next stretch of the same generator.
inline juce::AudioBuffer<float> pinkNoise (float level, int length, int seed, int channels = 2)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, length);
    for (int ch = 0; ch < channels; ++ch)
    {
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, sum = 0;
        auto* samples = b.getWritePointer (ch);
        for (int i = 0; i < length; ++i)
        {
            const auto white = random.nextDouble() * 2.0 - 1.0;
            b0 = 0.99886 * b0 + white * 0.0555179;
            b1 = 0.99332 * b1 + white * 0.0750759;
            b2 = 0.96900 * b2 + white * 0.1538520;
            b3 = 0.86650 * b3 + white * 0.3104856;
            b4 = 0.55000 * b4 + white * 0.5329522;
            b5 = -0.7616 * b5 - white * 0.0168980;
            const auto pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
            b6 = white * 0.115926;
            samples[i] = (float) pink;
            sum += pink * pink;
        }
        if (sum > 0.0)
            juce::FloatVectorOperations::multiply (samples, (float) (level / std::sqrt (sum / length)), length);
    }
    return b;
}
} // namespace qvmeasure
