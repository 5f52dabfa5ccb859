// Message-thread work of the preset store: a rescan when the browser opens, and a save.
#include "BenchPresetLibrary.h"

#include <benchmark/benchmark.h>

namespace
{
void presetRefresh (benchmark::State& state)
{
    BenchPresetLibrary library ((int) state.range (0));
    for (auto _ : state)
    {
        library.manager->refresh();
        benchmark::DoNotOptimize (library.manager->infos.data());
    }
    state.counters["presets"] = (double) library.manager->names.size();
}
BENCHMARK (presetRefresh)->Arg (100)->Arg (500)->Unit (benchmark::kMillisecond);

void presetSave (benchmark::State& state)
{
    BenchPresetLibrary library (100);
    for (auto _ : state)
        benchmark::DoNotOptimize (library.manager->save ("Folder 3/Saved"));
}
BENCHMARK (presetSave)->Unit (benchmark::kMillisecond);
} // namespace
