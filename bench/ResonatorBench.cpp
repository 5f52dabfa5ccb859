#include "BenchBlocks.h"
#include "Resonator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The resonator over one second of stereo audio at 48 kHz. The counter "realtime" is the
// real-time factor: seconds of audio per second of CPU.
namespace
{
enum class Setting
{
    steady,  // parameters at rest: the common case
    driven,  // saturators in every loop
    moving   // every parameter ramping, as while the smoothers run
};

// A value per sample: at rest, or every parameter ramping over the second.
std::vector<qv::ResonatorParams> paramsFor (Setting setting, size_t length)
{
    std::vector<qv::ResonatorParams> params (length, { 220.0f, 0.9f, 0.3f, setting == Setting::driven ? 0.6f : 0.0f, 0.5f });
    if (setting == Setting::moving)
        for (size_t i = 0; i < length; ++i)
        {
            const auto t = (float) i / (float) length;
            params[i] = { 100.0f + 300.0f * t, 0.5f + 0.4f * t, 0.8f * t, 0.5f * t, t };
        }
    return params;
}

void resonatorStereo (benchmark::State& state, Setting setting)
{
    const auto input = qvbench::makeNoise (1.0f);
    const auto length = (size_t) input.getNumSamples();
    const auto* left = input.getReadPointer (0);
    const auto* right = input.getReadPointer (1);
    const auto params = paramsFor (setting, length);

    qv::Resonator resonator;
    resonator.prepare (qvbench::sampleRate, 512);

    for (auto _ : state)
    {
        for (size_t i = 0; i < length; ++i)
        {
            auto l = left[i], r = right[i];
            resonator.process (l, r, params[i]);
            benchmark::DoNotOptimize (l);
            benchmark::DoNotOptimize (r);
        }
    }

    state.counters["realtime"] = benchmark::Counter ((double) length / qvbench::sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

// The same in stretches of 32 samples with a value per sample, as the processor runs it.
void resonatorStereoStretches (benchmark::State& state, Setting setting)
{
    constexpr int stretch = 32;
    const auto input = qvbench::makeNoise (1.0f);
    const auto length = (size_t) input.getNumSamples();
    const auto params = paramsFor (setting, length);

    qv::Resonator resonator;
    resonator.prepare (qvbench::sampleRate, 512);

    auto work = input;
    for (auto _ : state)
    {
        work.makeCopyOf (input, true);
        auto* l = work.getWritePointer (0);
        auto* r = work.getWritePointer (1);
        for (size_t i = 0; i < length; i += stretch)
            resonator.process (l + i, r + i, params.data() + i, (int) std::min<size_t> (stretch, length - i));
        benchmark::DoNotOptimize (l);
        benchmark::DoNotOptimize (r);
    }

    state.counters["realtime"] = benchmark::Counter ((double) length / qvbench::sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK_CAPTURE (resonatorStereo, steady, Setting::steady)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (resonatorStereo, driven, Setting::driven)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (resonatorStereo, moving, Setting::moving)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (resonatorStereoStretches, steady, Setting::steady)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (resonatorStereoStretches, moving, Setting::moving)->Unit (benchmark::kMillisecond);

// What Auto Level's model of the chain asks of the resonator at a change: its power on the mid at
// 128 points, a sixteenth of an octave apart from 44 Hz, for a wide room (dense loops, detuned).
static void resonatorModelledPower (benchmark::State& state)
{
    qv::Resonator resonator;
    resonator.prepare (qvbench::sampleRate, 512);
    const qv::ResonatorParams p { 22.0f, 0.82f, 0.3f, 0.0f, 0.85f };
    for (auto _ : state)
    {
        auto sum = 0.0f;
        for (int point = 0; point < 128; ++point)
        {
            const auto hz = 44.2f * std::exp2 ((float) point / 16.0f);
            sum += resonator.midPowerGain (hz, 0.0433f * hz, p, 0.63f, 0.77f, 0.5f);
        }
        benchmark::DoNotOptimize (sum);
    }
}
BENCHMARK (resonatorModelledPower)->Unit (benchmark::kMicrosecond);
