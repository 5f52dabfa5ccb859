// Message-thread painting of the curve views and the modulation rings, in milliseconds. The
// argument is the scale in percent (100, or 200 for a high-density display).
//
// The editor feeds six curve views a play-head every 16 ms; each move repaints two narrow strips,
// so the strip repaint is the cost that recurs. The full paint happens on edits and curve changes.
#include "BenchCanvas.h"
#include "CurveComponent.h"
#include "ModRing.h"

#include <benchmark/benchmark.h>

namespace
{
using qvbench::Canvas;

// 32 points with bends both ways, the most a curve holds.
qv::Curve busyCurve()
{
    qv::Curve c;
    c.numPoints = qv::Curve::maxPoints;

    for (int i = 0; i < c.numPoints; ++i)
    {
        const auto x = (float) i / (float) (c.numPoints - 1);
        c.points[(size_t) i] = { x, 0.5f + 0.4f * std::sin (x * 11.0f), (i % 3 == 0) ? 0.6f : (i % 3 == 1) ? -0.5f : 0.0f };
    }

    return c;
}

// The editor's large view (900 x 716) or the curve section's view (556 x 196).
struct View
{
    CurveComponent view;

    View (int w, int h)
    {
        view.setSize (w, h);
        view.setCurve (busyCurve());
        view.setPlayhead (0.4f);
        view.hoverPoint = 7;
    }
};

void fullPaint (benchmark::State& state, int w, int h)
{
    const auto scale = (float) state.range (0) / 100.0f;
    View v (w, h);
    Canvas canvas (w, h, scale);
    v.view.paint (canvas.g); // the bloom images are made once, as in the window

    for (auto _ : state)
        v.view.paint (canvas.g);
}

// What a play-head move costs: the paint clipped to one strip around the new column, as the
// window repaints it. The play-head walks across the view.
void stripRepaint (benchmark::State& state, int w, int h)
{
    const auto scale = (float) state.range (0) / 100.0f;
    View v (w, h);
    Canvas canvas (w, h, scale);
    v.view.paint (canvas.g);
    float position = 0.0f;

    for (auto _ : state)
    {
        position = position >= 1.0f ? 0.0f : position + 0.013f;
        v.view.playhead = position;
        const auto strip = v.view.playheadStrip (position);

        juce::Graphics::ScopedSaveState saved (canvas.g);
        canvas.g.reduceClipRegion (strip);
        v.view.paint (canvas.g);
    }
}
} // namespace

static void curveLargeFullPaint (benchmark::State& state) { fullPaint (state, 900, 716); }
BENCHMARK (curveLargeFullPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

static void curveLargeStripRepaint (benchmark::State& state) { stripRepaint (state, 900, 716); }
BENCHMARK (curveLargeStripRepaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

static void curveSectionStripRepaint (benchmark::State& state) { stripRepaint (state, 556, 196); }
BENCHMARK (curveSectionStripRepaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

// One ring around a resonator knob (56 px), live and busy, under the mouse: the editor repaints
// every visible ring on each 16 ms tick.
static void modRingPaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    ModRing ring;
    ring.isAssigned = [] { return true; };
    ring.getBasePosition = [] { return 0.4f; };
    ring.getAmount = [] { return 0.35f; };
    float mod = 0.4f;
    ring.getModulatedValue = [&mod] { return mod; };
    ring.getActivity = [] { return 0.7f; };
    ring.hover = true;
    ring.radius = 28.0f;
    ring.setSize (116, 116);
    Canvas canvas (116, 116, scale);

    for (auto _ : state)
    {
        mod = mod >= 0.75f ? 0.4f : mod + 0.01f;
        ring.paint (canvas.g);
    }
}
BENCHMARK (modRingPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
