// Opening the editor: construction (every control, the attachments, the images, the preset
// library's scan) plus the first paint of the whole window, in milliseconds. The argument is the
// window scale in percent (75, the default, and 200). "Cold" drops the decoded images first, as
// when no window of the plug-in has been open for a while; the pictures then decode on threads
// of their own, so the time is wall-clock time.
#include "BenchPresetLibrary.h"
#include "EditorSizing.h"
#include "PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
void openEditor (benchmark::State& state, bool cold)
{
    const auto scale = (double) state.range (0) / 100.0;
    BenchPresetLibrary library (0);
    const qv::EditorSizing::ScopedDisplayArea display ({ 0, 0, 8000, 5000 });
    library.processor.setStateProperty ("uiScale", scale);

    for (auto _ : state)
    {
        if (cold)
        {
            state.PauseTiming();
            juce::ImageCache::releaseUnusedImages();
            state.ResumeTiming();
        }

        auto editor = std::make_unique<QuorvelAudioProcessorEditor> (library.processor);
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}

void editorOpen (benchmark::State& state)
{
    openEditor (state, false);
}

void editorOpenCold (benchmark::State& state)
{
    openEditor (state, true);
}
} // namespace

BENCHMARK (editorOpen)->Arg (75)->Arg (200)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (editorOpenCold)->Arg (75)->Arg (200)->Unit (benchmark::kMillisecond)->UseRealTime();
