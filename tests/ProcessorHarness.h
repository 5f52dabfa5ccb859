#pragma once

#include "ParameterKit.h"
#include "PluginProcessor.h"
#include "Signals.h"

#include <cmath>
#include <optional>

// The processor as a host drives it (the signals and measurements are in Signals.h).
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
    // Offline, as a render is: the convolution waits for its worker threads, so the output does
    // not depend on how busy the machine is. Tests of the audio thread's own rules run in real time.
    enum class Timing
    {
        offline,
        realtime
    };

    explicit ProcessorHarness (double rate = 48000.0, int preparedBlockSize = 512, Timing timing = Timing::offline)
        : sampleRate (rate), blockSize (preparedBlockSize)
    {
        processor.setNonRealtime (timing == Timing::offline);
        processor.setPlayHead (&playHead);
        // As a host's wrapper does, so getSampleRate() answers too.
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    // A parameter in its real units (choices and switches by index).
    void set (const juce::String& id, float value) { setParam (processor, id, value); }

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

} // namespace qvtest
