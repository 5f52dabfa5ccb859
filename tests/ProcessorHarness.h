#pragma once

#include "PluginProcessor.h"

#include <cmath>
#include <optional>

// The processor as a host drives it, and the signals and measurements the chain tests use.
namespace qvtest
{
// A host play head with a settable tempo, position and transport; hasPosition false answers nothing.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        if (bpm.has_value())
            info.setBpm (*bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }

    bool hasPosition = true;
    std::optional<double> bpm = 120.0;
    double ppq = 0.0;
    bool playing = false;
};

class ProcessorHarness
{
public:
    explicit ProcessorHarness (double rate = 48000.0, int preparedBlockSize = 512)
        : sampleRate (rate), blockSize (preparedBlockSize)
    {
        processor.setPlayHead (&playHead);
        // As a host's wrapper does, so getSampleRate() answers too.
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    // A parameter in its real units (choices and switches by index).
    void set (const juce::String& id, float value)
    {
        auto* param = processor.apvts.getParameter (id);
        jassert (param != nullptr);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // The stages after the filter as transparent as they go: no impulse response, gate or
    // automatic level. Signals should stay below the ceiling's knee (about -1.8 dBFS).
    void quietLaterStages()
    {
        set ("iron", 0.0f);
        set ("envon", 0.0f);
        set ("autolevel", 0.0f);
    }

    // The input in host blocks of the given length (the prepared length when 0); returns the output.
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int hostBlockSize = 0)
    {
        auto audio = input;
        const auto step = hostBlockSize > 0 ? hostBlockSize : blockSize;
        juce::MidiBuffer midi;

        for (int start = 0; start < audio.getNumSamples(); start += step)
        {
            const auto length = juce::jmin (step, audio.getNumSamples() - start);
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
            processor.processBlock (block, midi);
        }
        return audio;
    }

    QuorvelAudioProcessor processor;
    TestPlayHead playHead;
    double sampleRate;
    int blockSize;
};

//==============================================================================
inline juce::AudioBuffer<float> sine (double hz, float amplitude, double sampleRate, int length, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int i = 0; i < length; ++i)
    {
        const auto v = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate);
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, v);
    }
    return b;
}

inline juce::AudioBuffer<float> noise (float amplitude, int length, int seed, int channels = 2)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            b.setSample (ch, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));
    return b;
}

// Pink noise (-3 dB per octave, Kellet's filter over white noise) scaled to an RMS of `level` on each channel.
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

inline juce::AudioBuffer<float> silence (int length, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, length);
    b.clear();
    return b;
}

inline double rms (const juce::AudioBuffer<float>& b, int channel, int start, int end)
{
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return std::sqrt (sum / juce::jmax (1, end - start));
}

inline float peak (const juce::AudioBuffer<float>& b)
{
    float m = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            m = juce::jmax (m, std::abs (b.getSample (ch, i)));
    return m;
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
} // namespace qvtest
