#pragma once

#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

// What the processing benchmarks share: one second of noise at 48 kHz stereo, processed in blocks
// of a given length with only the processing timed, and the counter "realtime" (seconds of audio
// per second of CPU).
namespace qvbench
{
constexpr double sampleRate = 48000.0;
constexpr int length = (int) sampleRate;

inline juce::AudioBuffer<float> makeNoise (float amplitude)
{
    juce::Random random (1);
    juce::AudioBuffer<float> input (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            input.setSample (ch, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));
    return input;
}

// Runs `process` over one second of noise in blocks, timing only the processing.
template <typename Process>
void runBlocks (benchmark::State& state, int blockSize, float amplitude, Process&& process)
{
    const auto input = makeNoise (amplitude);
    juce::AudioBuffer<float> work (2, length);

    for (auto _ : state)
    {
        state.PauseTiming();
        work.makeCopyOf (input, true);
        state.ResumeTiming();

        for (int start = 0; start < length; start += blockSize)
        {
            juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, length - start));
            process (block);
        }
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }

    state.counters["realtime"] = benchmark::Counter ((double) length / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

inline void setParameter (QuorvelAudioProcessor& processor, const char* id, float value)
{
    auto* param = processor.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}
} // namespace qvbench
