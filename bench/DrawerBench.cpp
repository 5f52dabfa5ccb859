// The matrix drawer's slide, in milliseconds, at window scales 75 % and 200 % (argument, in
// percent): "start" is what a click on MATRIX costs before the slide moves (the window's fit, the
// rows' restyling and the two pictures); "frame" is one 16 ms step of the slide plus the paint of
// the full-window frame, which must stay well inside its 16 ms.
#include "BenchPresetLibrary.h"
#include "Clock.h"
#include "EditorSizing.h"
#include "PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
struct DrawerBench
{
    explicit DrawerBench (benchmark::State& state) : library (0)
    {
        library.processor.setStateProperty ("uiScale", (double) state.range (0) / 100.0);
        editor = std::make_unique<QuorvelAudioProcessorEditor> (library.processor);
    }

    // Back to closed, off the clock.
    void close()
    {
        editor->setDrawerOpen (false);
        while (editor->drawerMoving)
        {
            clock.advance (16.0);
            editor->drawerStep();
        }
    }

    BenchPresetLibrary library;
    const qv::EditorSizing::ScopedDisplayArea display { { 0, 0, 8000, 5000 } };
    qv::Clock::Manual clock;
    std::unique_ptr<QuorvelAudioProcessorEditor> editor;
};

void drawerSlideStart (benchmark::State& state)
{
    DrawerBench bench (state);

    for (auto _ : state)
    {
        bench.editor->setDrawerOpen (true);
        benchmark::DoNotOptimize (bench.editor->drawerFrame.baseSnapshot.getWidth());

        state.PauseTiming();
        bench.close();
        state.ResumeTiming();
    }
}

void drawerSlideFrame (benchmark::State& state)
{
    DrawerBench bench (state);
    auto& editor = *bench.editor;
    editor.setDrawerOpen (true);
    // The window's back buffer, as large as the open window.
    juce::Image window (juce::Image::RGB, juce::roundToInt (1460.0f * editor.uiScale), editor.getHeight(), true);

    for (auto _ : state)
    {
        // Kept short of the end, so every frame is one of a moving slide and the pictures are
        // taken only once.
        if (editor.drawerProgress > 0.9f)
            editor.drawerProgress = 0.1f;

        bench.clock.advance (16.0);
        editor.drawerStep();

        juce::Graphics g (window);
        editor.drawerFrame.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (window.getPixelAt (1, 1));
    }

    bench.close();
}
} // namespace

BENCHMARK (drawerSlideStart)->Arg (75)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (drawerSlideFrame)->Arg (75)->Arg (200)->Unit (benchmark::kMillisecond);
