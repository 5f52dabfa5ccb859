// One paint of each resonator display at the size it has in the window, in milliseconds. The
// response screen repaints every 16 ms and the field every 33 ms; the argument is the scale in
// percent (100, 200 for a high-density display; 75, the editor's default window scale, with the
// display at its place in the window, which then falls between device pixels).
#include "BenchCanvas.h"
#include "ResonatorField.h"
#include "ResponseDisplay.h"

#include <benchmark/benchmark.h>

namespace
{
using qvbench::Canvas;

qv::ResonatorParams peakedParams()
{
    qv::ResonatorParams p;
    p.freq = 300.0f;
    p.res = 0.85f;
    return p;
}

// The response screen as the refresh leaves it: a resonator, a level, a peak.
struct Response
{
    qv::Resonator resonator;
    ResponseDisplay display;

    Response()
    {
        display.setSize (516, 150);
        display.shownParams = display.targetParams = peakedParams();
        display.resonator = &resonator;
        display.level = 0.6f;
    }
};

// The field with its stars, clouds and backdrop built, a resonator and a loud level.
struct Field
{
    qv::Resonator resonator;
    ResonatorField field;

    Field()
    {
        field.stopTimer();
        field.setSize (528, 178);
        field.params = peakedParams();
        field.resonator = &resonator;
        field.cutoffNorm = 0.42f;
        field.resNorm = 0.85f;
        field.levelIn = 0.9f;

        for (int i = 0; i < 30; ++i)
            field.timerCallback();
    }
};
} // namespace

// A canvas for a display of the given size; at 75 % the display sits where the window puts it.
struct DisplayCanvas : Canvas
{
    DisplayCanvas (int width, int height, int percent, juce::Point<int> placeInWindow)
        : Canvas (width + (percent == 75 ? placeInWindow.x : 0), height + (percent == 75 ? placeInWindow.y : 0),
                  (float) percent / 100.0f)
    {
        if (percent == 75)
            g.setOrigin (placeInWindow);
    }
};

const juce::Point<int> responsePlace (30, 134), fieldPlace (24, 402);

// The common paint: the cached curve stroked again (the level moved).
static void responseDisplayPaint (benchmark::State& state)
{
    Response r;
    DisplayCanvas canvas (516, 150, (int) state.range (0), responsePlace);
    r.display.paint (canvas.g);

    for (auto _ : state)
        r.display.paint (canvas.g);
}
BENCHMARK (responseDisplayPaint)->Arg (100)->Arg (200)->Arg (75)->Unit (benchmark::kMillisecond);

// A paint while the shown set glides: the curve is evaluated again, once per plot column.
static void responseDisplayPaintGliding (benchmark::State& state)
{
    Response r;
    DisplayCanvas canvas (516, 150, (int) state.range (0), responsePlace);
    r.display.paint (canvas.g);

    for (auto _ : state)
    {
        r.display.pathDirty = true;
        r.display.paint (canvas.g);
    }
}
BENCHMARK (responseDisplayPaintGliding)->Arg (100)->Arg (200)->Arg (75)->Unit (benchmark::kMillisecond);

// One frame of the field: backdrop blit, clouds, 96 response points, stars, cursor, dither.
static void resonatorFieldPaint (benchmark::State& state)
{
    Field f;
    DisplayCanvas canvas (528, 178, (int) state.range (0), fieldPlace);
    f.field.paint (canvas.g);

    for (auto _ : state)
    {
        f.field.timerCallback();
        f.field.paint (canvas.g);
    }
}
BENCHMARK (resonatorFieldPaint)->Arg (100)->Arg (200)->Arg (75)->Unit (benchmark::kMillisecond);

// The first frame after a resize: backdrop with its dust, stars and clouds made anew.
static void resonatorFieldFirstPaint (benchmark::State& state)
{
    Field f;
    DisplayCanvas canvas (528, 178, (int) state.range (0), fieldPlace);

    for (auto _ : state)
    {
        f.field.resized();
        f.field.paint (canvas.g);
    }
}
BENCHMARK (resonatorFieldFirstPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
