#include "BenchPresetLibrary.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

// The DICE in an open window, in milliseconds: from the click to the window showing the rolled
// patch (the posted roll with its level match, then the window's sync), and the two halves on
// their own. The message loop is pumped in 1 ms slices, so the whole figure carries up to a
// millisecond of waiting.
namespace
{
struct OpenWindow
{
    OpenWindow()
    {
        processor.prepareToPlay (48000.0, 512);
        processor.seedDice (1);
        editor = std::make_unique<QuorvelAudioProcessorEditor> (processor);
    }

    ~OpenWindow()
    {
        editor.reset();
        settle();
    }

    // Runs the message loop until the posted roll has recorded its patch.
    void waitForRoll (const juce::ValueTree& lastEntry)
    {
        while (processor.patchHistory.empty() || processor.patchHistory.back() == lastEntry)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

    juce::ValueTree lastEntry() const
    {
        return processor.patchHistory.empty() ? juce::ValueTree() : processor.patchHistory.back();
    }

    BenchPresetLibrary library { 0 };
    QuorvelAudioProcessor& processor = library.processor;
    std::unique_ptr<QuorvelAudioProcessorEditor> editor;
};

void diceClickToRefreshedWindow (benchmark::State& state)
{
    OpenWindow window;

    for (auto _ : state)
    {
        const auto last = window.lastEntry();
        window.editor->diceButton.onClick();
        window.waitForRoll (last);
    }
}

// The click alone: kick, freeze, pulse, the panel picture for the ripple, the lights.
void diceClickOnly (benchmark::State& state)
{
    OpenWindow window;

    for (auto _ : state)
    {
        window.editor->diceButton.onClick();

        state.PauseTiming();
        window.waitForRoll (window.lastEntry());
        state.ResumeTiming();
    }
}

// The window's side after a roll or a history step.
void syncAfterPatchChange (benchmark::State& state)
{
    OpenWindow window;
    window.processor.randomisePatch();

    for (auto _ : state)
        window.editor->syncAfterPatchChange ("RANDOM");
}
} // namespace

BENCHMARK (diceClickToRefreshedWindow)->Unit (benchmark::kMillisecond);
BENCHMARK (diceClickOnly)->Unit (benchmark::kMillisecond);
BENCHMARK (syncAfterPatchChange)->Unit (benchmark::kMillisecond);
