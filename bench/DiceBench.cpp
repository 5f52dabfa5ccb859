#include "BenchBlocks.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

// Message-thread work of the dice, in milliseconds: a whole roll (level match included) on a
// processor prepared at 48 kHz, and one step back and forth through the history. The window waits
// for both, so they must stay short.
namespace
{
void diceRoll (benchmark::State& state)
{
    QuorvelAudioProcessor processor;
    processor.prepareToPlay (qvbench::sampleRate, 512);
    processor.seedDice (1);

    for (auto _ : state)
    {
        processor.randomisePatch();
        benchmark::DoNotOptimize (processor.historyIndex);
    }
}

void historyStep (benchmark::State& state)
{
    QuorvelAudioProcessor processor;
    processor.prepareToPlay (qvbench::sampleRate, 512);
    processor.seedDice (1);
    processor.randomisePatch();

    for (auto _ : state)
    {
        processor.undoPatch();
        processor.redoPatch();
    }

    state.SetItemsProcessed (2 * state.iterations());
}
} // namespace

BENCHMARK (diceRoll)->Unit (benchmark::kMillisecond);
BENCHMARK (historyStep)->Unit (benchmark::kMillisecond);
