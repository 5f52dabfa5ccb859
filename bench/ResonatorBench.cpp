#include "BenchBlocks.h"
#include "Resonator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

void resonatorStereo (benchmark::State& state, Setting setting)
{
    const auto length = (size_t) qvbench::sampleRate;

    juce::Random random (1);
    std::vector<float> left (length), right (length);
    for (size_t i = 0; i < length; ++i)
    {
        left[i] = random.nextFloat() * 2.0f - 1.0f;
        right[i] = random.nextFloat() * 2.0f - 1.0f;
    }

    qv::Resonator resonator;
    resonator.prepare (qvbench::sampleRate, 512);

    qv::ResonatorParams p { 220.0f, 0.9f, 0.3f, setting == Setting::driven ? 0.6f : 0.0f, 0.5f };

    for (auto _ : state)
    {
        for (size_t i = 0; i < length; ++i)
        {
            if (setting == Setting::moving)
            {
                const auto t = (float) i / (float) length;
                p = { 100.0f + 300.0f * t, 0.5f + 0.4f * t, 0.8f * t, 0.5f * t, t };
            }

            auto l = left[i], r = right[i];
            resonator.process (l, r, p);
            benchmark::DoNotOptimize (l);
            benchmark::DoNotOptimize (r);
        }
    }

    state.counters["realtime"] = benchmark::Counter ((double) length / qvbench::sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

// The same in stretches of 32 samples with a value per sample, as the processor runs it.
void resonatorStereoStretches (benchmark::State& state, Setting setting)
{
    const auto length = (size_t) qvbench::sampleRate;
    constexpr int stretch = 32;

    juce::Random random (1);
    std::vector<float> left (length), right (length);
    for (size_t i = 0; i < length; ++i)
    {
        left[i] = random.nextFloat() * 2.0f - 1.0f;
        right[i] = random.nextFloat() * 2.0f - 1.0f;
    }

    qv::Resonator resonator;
    resonator.prepare (qvbench::sampleRate, 512);

    std::vector<qv::ResonatorParams> params (length, { 220.0f, 0.9f, 0.3f, setting == Setting::driven ? 0.6f : 0.0f, 0.5f });
    if (setting == Setting::moving)
        for (size_t i = 0; i < length; ++i)
        {
            const auto t = (float) i / (float) length;
            params[i] = { 100.0f + 300.0f * t, 0.5f + 0.4f * t, 0.8f * t, 0.5f * t, t };
        }

    std::vector<float> l (length), r (length);
    for (auto _ : state)
    {
        std::copy (left.begin(), left.end(), l.begin());
        std::copy (right.begin(), right.end(), r.begin());
        for (size_t i = 0; i < length; i += stretch)
            resonator.process (l.data() + i, r.data() + i, params.data() + i, (int) std::min<size_t> (stretch, length - i));
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }

    state.counters["realtime"] = benchmark::Counter ((double) length / qvbench::sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK_CAPTURE (resonatorStereo, steady, Setting::steady)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (resonatorStereo, driven, Setting::driven)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (resonatorStereo, moving, Setting::moving)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (resonatorStereoStretches, steady, Setting::steady)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (resonatorStereoStretches, moving, Setting::moving)->Unit (benchmark::kMillisecond);
