#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

// The processor's whole block at 48 kHz stereo, in host blocks of the given length, with the filter
// switched on and the output stages after it (OutputStagesBench.cpp times those alone). The counter
// "realtime" is the real-time factor: seconds of audio per second of CPU.
namespace
{
constexpr double sampleRate = 48000.0;

void setParameter (QuorvelAudioProcessor& processor, const char* id, float value)
{
    auto* param = processor.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void chain (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto length = (int) sampleRate;

    QuorvelAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    setParameter (processor, "flton", 1.0f);
    setParameter (processor, "flttype", 1.0f);
    setParameter (processor, "fltfreq", 2000.0f);

    juce::Random random (1);
    juce::AudioBuffer<float> input (2, length), work (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            input.setSample (ch, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        state.PauseTiming();
        work.makeCopyOf (input, true);
        state.ResumeTiming();

        for (int start = 0; start < length; start += blockSize)
        {
            juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, length - start));
            processor.processBlock (block, midi);
        }
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }

    state.counters["realtime"] = benchmark::Counter ((double) length / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK (chain)->ArgName ("block")->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
