// Message-thread work of the preset store: a rescan when the browser opens, and a save.
#include "PluginProcessor.h"
#include "PresetManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// A library of `count` user presets in ten folders, under a home folder of its own.
class BenchLibrary
{
public:
    explicit BenchLibrary (int count)
    {
        if (const auto* previous = std::getenv ("HOME"))
            oldHome = previous;
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quorvel-bench-" + juce::Uuid().toString());
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");

        manager = std::make_unique<PresetManager> (processor.apvts);
        for (int i = 0; i < count; ++i)
        {
            processor.apvts.state.setProperty ("notes", "Preset number " + juce::String (i), nullptr);
            manager->save ("Folder " + juce::String (i % 10) + "/Preset " + juce::String (i));
        }
    }

    ~BenchLibrary()
    {
        manager.reset();
        home.deleteRecursively();
        if (oldHome.isNotEmpty())
            ::setenv ("HOME", oldHome.toRawUTF8(), 1);
    }

    QuorvelAudioProcessor processor;
    std::unique_ptr<PresetManager> manager;

private:
    juce::File home;
    juce::String oldHome;
};

void presetRefresh (benchmark::State& state)
{
    BenchLibrary library ((int) state.range (0));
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
    BenchLibrary library (100);
    for (auto _ : state)
        benchmark::DoNotOptimize (library.manager->save ("Folder 3/Saved"));
}
BENCHMARK (presetSave)->Unit (benchmark::kMillisecond);
} // namespace
