// The curve section's message-thread work, in microseconds: selecting a curve (visibility and one
// curve copy), an edit in the big view (one setCurve and one view copy), a change of the
// interpolation box, and reading and writing a 32-point shape file, which runs inside the menu
// and dialog answers. All of it should stay far below one 16 ms refresh tick.
#include "BenchPresetLibrary.h"
#include "CurveComponent.h"
#include "CurveFiles.h"
#include "CurveLibrary.h"
#include "EditorSizing.h"
#include "PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
qv::Curve fullCurve()
{
    qv::Curve c;
    c.numPoints = qv::Curve::maxPoints;
    for (int i = 0; i < c.numPoints; ++i)
        c.points[(size_t) i] = { (float) i / (float) (c.numPoints - 1), 0.5f + 0.4f * std::sin ((float) i), 0.1f * (float) (i % 5) };
    return c;
}

struct OpenEditor
{
    OpenEditor() : display ({ 0, 0, 8000, 5000 }), editor (library.processor) {}

    BenchPresetLibrary library { 0 };
    qv::EditorSizing::ScopedDisplayArea display;
    QuorvelAudioProcessorEditor editor;
};

void curveSelect (benchmark::State& state)
{
    OpenEditor open;
    int k = 0;
    for (auto _ : state)
        open.editor.selectCurve (k = (k + 1) % 5);
}

void curveBigViewEdit (benchmark::State& state)
{
    OpenEditor open;
    open.editor.openCurveEditor (2);
    const auto curve = fullCurve();
    for (auto _ : state)
        open.editor.bigCurveEdited (curve);
}

void curveInterpolationChange (benchmark::State& state)
{
    OpenEditor open;
    open.editor.openCurveEditor (2);
    open.editor.bigCurve->setCurve (fullCurve());
    int id = 1;
    for (auto _ : state)
    {
        open.editor.interpBox.setSelectedId (id = id % 3 + 1, juce::dontSendNotification);
        open.editor.interpChanged();
    }
}

void curveShapeFileRead (benchmark::State& state)
{
    BenchPresetLibrary library (0);
    const auto folder = qv::CurveLibrary::directory();
    qv::CurveFiles::writeShape (folder, "Full", fullCurve());
    const auto file = folder.getChildFile ("Full.quorcurve");
    for (auto _ : state)
        benchmark::DoNotOptimize (qv::CurveFiles::readShape (file, folder).loaded());
}

void curveShapeFileWrite (benchmark::State& state)
{
    BenchPresetLibrary library (0);
    const auto folder = qv::CurveLibrary::directory();
    const auto curve = fullCurve();
    for (auto _ : state)
        benchmark::DoNotOptimize (qv::CurveFiles::writeShape (folder, "Full", curve));
}
} // namespace

BENCHMARK (curveSelect)->Unit (benchmark::kMicrosecond);
BENCHMARK (curveBigViewEdit)->Unit (benchmark::kMicrosecond);
BENCHMARK (curveInterpolationChange)->Unit (benchmark::kMicrosecond);
BENCHMARK (curveShapeFileRead)->Unit (benchmark::kMicrosecond);
BENCHMARK (curveShapeFileWrite)->Unit (benchmark::kMicrosecond);
