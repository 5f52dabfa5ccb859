#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "PinkNoise.h"

#include <cmath>
#include <cstddef>
#include <vector>

// The test signals and the measurements on them, for every test: one channel as a vector, or
// a buffer with the same signal (sine) or the next stretch of the same generator (noise) in each
// channel.
namespace qvtest
{
// A sine from phase 0, followed by silentTail zeros.
inline std::vector<float> sineSamples (double hz, float amplitude, double sampleRate, size_t length, size_t silentTail = 0)
{
    std::vector<float> x (length + silentTail, 0.0f);
    for (size_t i = 0; i < length; ++i)
        x[i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / sampleRate);
    return x;
}

// Uniform white noise in -amplitude ... amplitude, drawn from `random`.
inline std::vector<float> noiseSamples (float amplitude, size_t length, juce::Random& random)
{
    std::vector<float> x (length);
    for (auto& s : x)
        s = amplitude * (random.nextFloat() * 2.0f - 1.0f);
    return x;
}

inline std::vector<float> noiseSamples (float amplitude, size_t length, int seed)
{
    juce::Random random (seed);
    return noiseSamples (amplitude, length, random);
}

inline juce::AudioBuffer<float> sine (double hz, float amplitude, double sampleRate, int length, int channels = 2)
{
    const auto one = sineSamples (hz, amplitude, sampleRate, (size_t) length);
    juce::AudioBuffer<float> b (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        b.copyFrom (ch, 0, one.data(), length);
    return b;
}

inline juce::AudioBuffer<float> noise (float amplitude, int length, int seed, int channels = 2)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        b.copyFrom (ch, 0, noiseSamples (amplitude, (size_t) length, random).data(), length);
    return b;
}

// Pink noise, as the measuring tools make it.
using qvmeasure::pinkNoise;

// Drum-like bursts of pink noise at changing levels, one every 0.3 s, over a quiet low sine: loud
// and quiet stretches for the gate and the automatic level to follow.
inline juce::AudioBuffer<float> drumsAndBass (int length, double sampleRate = 48000.0)
{
    auto out = sine (55.0, 0.05f, sampleRate, length);
    const auto hits = pinkNoise (0.3f, length, 5);
    const auto period = (int) (0.3 * sampleRate);
    for (int i = 0; i < length; ++i)
    {
        const auto hit = i / period;
        const auto t = (float) (i % period) / (float) sampleRate;
        const auto envelope = (0.3f + 0.7f * (float) ((hit * 7) % 5) / 4.0f) * std::exp (-t * 18.0f);
        for (int ch = 0; ch < 2; ++ch)
            out.setSample (ch, i, out.getSample (ch, i) + envelope * hits.getSample (ch, i));
    }
    return out;
}

inline juce::AudioBuffer<float> silence (int length, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, length);
    b.clear();
    return b;
}

//==============================================================================
// RMS of samples [start, end).
inline double rms (const float* x, size_t start, size_t end)
{
    double sum = 0.0;
    for (auto i = start; i < end; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) juce::jmax ((size_t) 1, end - start));
}

inline double rms (const std::vector<float>& x, size_t start, size_t end) { return rms (x.data(), start, end); }

inline double rms (const juce::AudioBuffer<float>& b, int channel, int start, int end)
{
    return rms (b.getReadPointer (channel), (size_t) start, (size_t) juce::jmax (start, end));
}

inline float peak (const std::vector<float>& x)
{
    float m = 0.0f;
    for (auto v : x)
        m = juce::jmax (m, std::abs (v));
    return m;
}

inline float peak (const juce::AudioBuffer<float>& b)
{
    float m = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            m = juce::jmax (m, std::abs (b.getSample (ch, i)));
    return m;
}

// Whether two buffers of the same size hold the same samples, to the bit.
inline bool sameToTheBit (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;
    return true;
}

inline bool allFinite (const std::vector<float>& x)
{
    for (auto v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

inline double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

// The level in dB of `length` samples from `from`, all channels together (-200 dB for silence).
inline double levelDb (const juce::AudioBuffer<float>& b, int from, int length)
{
    auto sum = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = from; i < from + length; ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return 10.0 * std::log10 (juce::jmax (sum / (length * b.getNumChannels()), 1.0e-20));
}
} // namespace qvtest
