// Painting the editor's canvas, in milliseconds, at a display density in percent (100, 200):
// with the panel art cached (every repaint during a roll or a palette switch), mid-way through
// the wordmark morph, and drawing the cached layers again (a section switch, a resize). The
// whole window with its controls on top, caches warm, for comparison.
#include "BenchCanvas.h"
#include "BenchPresetLibrary.h"
#include "EditorSizing.h"
#include "PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
enum class Paint
{
    warm,
    morph,
    rebuild,
    window
};

void paintEditor (benchmark::State& state, Paint what)
{
    const auto density = (float) state.range (0) / 100.0f;
    BenchPresetLibrary library (0);
    const qv::EditorSizing::ScopedDisplayArea display ({ 0, 0, 8000, 5000 });
    library.processor.setStateProperty ("uiScale", 1.0);
    QuorvelAudioProcessorEditor editor (library.processor);

    if (what == Paint::morph)
        editor.brandMorph.position = 0.5f;

    qvbench::Canvas canvas (editor.getWidth(), editor.getHeight(), density);
    editor.paintContent (canvas.g); // the caches, warm

    for (auto _ : state)
    {
        if (what == Paint::rebuild)
            editor.backdropCacheKey = {};

        if (what == Paint::window)
            editor.paintEntireComponent (canvas.g, true);
        else
            editor.paintContent (canvas.g);

        benchmark::DoNotOptimize (canvas.image.getPixelAt (10, 10));
    }
}

void editorCanvasWarm (benchmark::State& state)
{
    paintEditor (state, Paint::warm);
}

void editorCanvasMorph (benchmark::State& state)
{
    paintEditor (state, Paint::morph);
}

void editorCanvasRebuild (benchmark::State& state)
{
    paintEditor (state, Paint::rebuild);
}

void editorWindowWarm (benchmark::State& state)
{
    paintEditor (state, Paint::window);
}
} // namespace

BENCHMARK (editorCanvasWarm)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (editorCanvasMorph)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (editorCanvasRebuild)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (editorWindowWarm)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
