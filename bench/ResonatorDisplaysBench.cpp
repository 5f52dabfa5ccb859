// One paint of each resonator display at the size it has in the window, in milliseconds. The
// response screen repaints every 16 ms and the field every 33 ms; the argument is the scale in
// percent (100, 200 for a high-density display).
#include "BenchCanvas.h"
#include "ResonatorField.h"
#include "ResponseDisplay.h"

#include <benchmark/benchmark.h>

namespace
{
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

// The common paint: the cached curve stroked again (the level moved).
static void responseDisplayPaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    Response r;
    Canvas canvas (516, 150, scale);
    r.display.paint (canvas.g);

    for (auto _ : state)
        r.display.paint (canvas.g);
}
BENCHMARK (responseDisplayPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

// A paint while the shown set glides: the curve is evaluated again, once per plot column.
static void responseDisplayPaintGliding (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    Response r;
    Canvas canvas (516, 150, scale);
    r.display.paint (canvas.g);

    for (auto _ : state)
    {
        r.display.pathDirty = true;
        r.display.paint (canvas.g);
    }
}
BENCHMARK (responseDisplayPaintGliding)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

// One frame of the field: backdrop blit, clouds, 96 response points, stars, cursor, dither.
static void resonatorFieldPaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    Field f;
    Canvas canvas (528, 178, scale);
    f.field.paint (canvas.g);

    for (auto _ : state)
    {
        f.field.timerCallback();
        f.field.paint (canvas.g);
    }
}
BENCHMARK (resonatorFieldPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

// The first frame after a resize: backdrop with its dust, stars and clouds made anew.
static void resonatorFieldFirstPaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    Field f;
    Canvas canvas (528, 178, scale);

    for (auto _ : state)
    {
        f.field.resized();
        f.field.paint (canvas.g);
    }
}
BENCHMARK (resonatorFieldFirstPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
