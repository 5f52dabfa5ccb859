#include "BenchBlocks.h"
#include "LoopWarmer.h"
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

// What a new patch's loops cost to warm at 48 kHz: the second resonator hears the half second
// before the change again, 64 samples for each sample played, then crossfades over 30 ms. The time
// is the whole warming; the counter "stretches" is how many 64-sample stretches it spans, so each
// carries time / stretches of it.
static void loopWarming (benchmark::State& state)
{
    constexpr int stretch = 64;
    const auto input = qvbench::makeNoise (0.25f);
    const qv::ResonatorParams p { 90.0f, 0.88f, 0.18f, 0.0f, 0.75f };
    std::vector<qv::ResonatorParams> params ((size_t) stretch, p);
    qv::Resonator loops;
    loops.prepare (qvbench::sampleRate, 512);
    qv::LoopWarmer warmer;
    warmer.prepare (qvbench::sampleRate, 512);

    float left[stretch], right[stretch];
    const auto play = [&] (int at)
    {
        const auto* inLeft = input.getReadPointer (0, at % (input.getNumSamples() - stretch));
        const auto* inRight = input.getReadPointer (1, at % (input.getNumSamples() - stretch));
        std::copy_n (inLeft, stretch, left);
        std::copy_n (inRight, stretch, right);
        loops.process (left, right, params.data(), stretch);
        warmer.process (loops, inLeft, inRight, left, right, params.data(), stretch);
    };
    int at = 0;
    for (; at < input.getNumSamples() / 2; at += stretch)
        play (at);

    int stretches = 0;
    for (auto _ : state)
    {
        warmer.start (p, (int) (qv::LoopWarmer::historySeconds * qvbench::sampleRate));
        for (stretches = 0; warmer.isRunning(); ++stretches, at += stretch)
            play (at);
        benchmark::DoNotOptimize (left);
    }
    state.counters["stretches"] = stretches;
}
BENCHMARK (loopWarming)->Unit (benchmark::kMillisecond);
