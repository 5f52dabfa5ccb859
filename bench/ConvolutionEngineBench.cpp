#include "PluginProcessor.h"
#include "BenchBlocks.h"
#include "BinaryData.h"
#include "ResponseLoudness.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <thread>

// The convolution engine alone, as the stage runs it: 48 kHz stereo noise in host blocks, the
// workers waited for as in an offline render (so nothing is late and every block is computed).
// Counters: audio_ms/s the calling thread's CPU per second of audio, other_ms/s the workers',
// rtf seconds of audio per second of CPU of all threads.
// ir: 0 "Block Inside" (the default patch's), 1 "St Nicolaes Church".
namespace
{
using namespace qvbench;

double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

void convolutionEngine (benchmark::State& state)
{
    const auto kind = state.range (0) == 0 ? qv::ConvolutionEngine::Kind::partitioned : qv::ConvolutionEngine::Kind::juce;
    const auto church = state.range (1) == 1;
    const auto blockSize = (int) state.range (2);
    if (kind == qv::ConvolutionEngine::Kind::partitioned && ! qv::ConvolutionEngine::partitionedAvailable)
    {
        state.SkipWithError ("no partitioned engine in this build");
        return;
    }

    QuorvelAudioProcessor processor;
    auto& engine = processor.convolver.convolution;
    engine.setKind (kind);
    if (church)
        processor.loadImpulseRef ("factory:St Nicolaes Church");
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> warm (2, blockSize);
    const auto wanted = church ? 300000 : 60000;
    const auto start = std::chrono::steady_clock::now();
    while ((engine.getCurrentIRSize() < wanted || engine.isLoading()
            || std::chrono::steady_clock::now() - start < std::chrono::milliseconds (1500))
           && std::chrono::steady_clock::now() - start < std::chrono::seconds (20))
    {
        warm.clear();
        processor.processBlock (warm, midi);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    engine.setNonRealtime (true);

    const auto input = makeNoise (0.25f);
    juce::AudioBuffer<float> work (2, length);
    const double seconds = 10.0;
    for (auto _ : state)
    {
        double audio = 0.0, all = 0.0;
        for (int pass = 0; pass < (int) seconds; ++pass)
        {
            work.makeCopyOf (input, true);
            const auto process0 = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID), thread0 = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
            for (int s = 0; s < length; s += blockSize)
            {
                juce::dsp::AudioBlock<float> block (work.getArrayOfWritePointers(), 2, (size_t) s, (size_t) std::min (blockSize, length - s));
                engine.process (juce::dsp::ProcessContextReplacing<float> (block));
            }
            audio += cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - thread0;
            all += cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - process0;
        }
        state.SetIterationTime (all);
        state.counters["audio_ms/s"] = 1000.0 * audio / seconds;
        state.counters["other_ms/s"] = 1000.0 * (all - audio) / seconds;
        state.counters["rtf"] = seconds / all;
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }
}
} // namespace

BENCHMARK (convolutionEngine)
    ->ArgNames ({ "juce", "ir", "block" })
    ->ArgsProduct ({ { 0 }, { 0, 1 }, { 64, 512 } })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

// What measuring a response's loudness adds to building it, on the loader thread: the 8 s church
// at 48 and at 96 kHz.
static void responseLoudness (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("St_Nicolaes_Church_wav", size);
    const auto source = qv::readImpulseSource (std::make_unique<juce::MemoryInputStream> (data, (size_t) size, false), 0,
                                               juce::dsp::Convolution::Stereo::yes, juce::dsp::Convolution::Trim::yes,
                                               juce::dsp::Convolution::Normalise::yes);
    const auto response = qv::responseAtRate (source, rate);
    for (auto _ : state)
        benchmark::DoNotOptimize (qv::measureResponseLoudness (response, rate).power[0]);
}
BENCHMARK (responseLoudness)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);
