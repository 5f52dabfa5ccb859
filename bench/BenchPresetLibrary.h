#pragma once

// A library of user presets under a home folder of its own, for the preset benchmarks.
#include "PluginProcessor.h"
#include "PresetManager.h"

#include <cstdlib>

// `count` user presets in ten folders, with categories, tags, authors and ratings when asked
// for; HOME points at a scratch folder while it lives.
class BenchPresetLibrary
{
public:
    explicit BenchPresetLibrary (int count, bool withMetadata = false)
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
            auto& state = processor.apvts.state;
            state.setProperty ("notes", "Preset number " + juce::String (i), nullptr);
            if (withMetadata)
            {
                state.setProperty ("category", "Category " + juce::String (i % 7), nullptr);
                state.setProperty ("tags", "Tag " + juce::String (i % 13) + ",Tag " + juce::String (i % 5), nullptr);
                state.setProperty ("author", "Author " + juce::String (i % 11), nullptr);
                state.setProperty ("rating", juce::String (i % 6), nullptr);
            }
            manager->save ("Folder " + juce::String (i % 10) + "/Preset " + juce::String (i));
        }
    }

    ~BenchPresetLibrary()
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

    JUCE_DECLARE_NON_COPYABLE (BenchPresetLibrary)
};
