#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <vector>

// One offline level match at 48 kHz, in milliseconds per call: it runs on the message thread
// in every dice roll and every restored state. Patches: 0 the cheapest (two passes, no filter);
// 1 resonant and band-passed (three passes); 2 driven, a tanh in every loop (three passes);
// 3 filtered, searching all five passes to the clamp; 4 the worst case: driven, filtered and
// clipped, all five passes.
namespace
{
struct PatchSetting
{
    const char* id;
    float value;
};

const std::vector<std::vector<PatchSetting>> patches {
    { { "mix", 0.0f } },
    { { "res", 1.0f }, { "cutoff", 403.0f }, { "keyon", 1.0f }, { "flton", 1.0f }, { "flttype", 4.0f },
      { "fltfreq", 1568.0f }, { "fltres", 1.0f }, { "fltmix", 1.0f } },
    { { "drive", 1.0f }, { "res", 0.9f }, { "clip", 1.0f }, { "output", 6.0f } },
    { { "res", 0.97f }, { "spread", 1.0f }, { "cutoff", 12000.0f }, { "flton", 1.0f }, { "flttype", 1.0f } },
    { { "drive", 1.0f }, { "res", 1.0f }, { "output", 12.0f }, { "clip", 1.0f }, { "flton", 1.0f }, { "flttype", 1.0f } },
};

void levelMatch (benchmark::State& state)
{
    QuorvelAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    for (const auto& s : patches[(size_t) state.range (0)])
    {
        auto* param = processor.apvts.getParameter (s.id);
        param->setValueNotifyingHost (param->convertTo0to1 (s.value));
    }

    for (auto _ : state)
        processor.matchOutputLevel();

    benchmark::DoNotOptimize (processor.apvts.getRawParameterValue ("autogain")->load());
}
} // namespace

BENCHMARK (levelMatch)->ArgName ("patch")->DenseRange (0, 4)->Unit (benchmark::kMillisecond);
