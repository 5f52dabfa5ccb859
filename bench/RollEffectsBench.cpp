// Message-thread work of the roll effects and the brand artwork, in milliseconds. Three pulses
// may run at once at 60 frames a second, so one pulse pass must stay well under 2 ms at scale 1;
// the ink sampling runs twice when the editor opens.
#include "BenchCanvas.h"
#include "BinaryData.h"
#include "BrandArtwork.h"
#include "RollPulse.h"

#include <benchmark/benchmark.h>

namespace
{
using qvbench::Canvas;

void setUp (RollPulse& pulse, float progress)
{
    pulse.area = qv::roll::pulseArea;
    pulse.origin = { 490.0f, 52.0f };
    pulse.colour = juce::Colour::fromHSV (0.38f, 0.62f, 1.0f, 1.0f);
    pulse.progress = progress;
    pulse.cycles = 0.4f;
    pulse.packetFraction = 0.3f;
    pulse.drag = 2.2f;
    pulse.anisotropy = 0.05f;
    pulse.axis = 0.6f;
}

juce::Image builtIn (const char* name)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (name, size);
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace

// One ring of the pulse (its 191-stop gradient drawn through the squashed ring) over the content at
// the editor's base size; the argument is the pulse's progress in percent.
static void rollPulsePass (benchmark::State& state)
{
    const auto p = (float) state.range (0) / 100.0f;
    RollPulse pulse;
    setUp (pulse, p);
    Canvas canvas (980, 876, 1.0f);
    const auto L = qv::roll::pulseDiagonal;
    const auto radius = qv::roll::frontRadius (p, L, pulse.drag);
    const auto width = juce::jmin (qv::roll::packetWidth (L, pulse.packetFraction, p), radius);

    for (auto _ : state)
        pulse.packetPass (canvas.g, pulse.origin, radius, width, 0.1f);
}
BENCHMARK (rollPulsePass)->Arg (10)->Arg (20)->Arg (25)->Arg (30)->Arg (40)->Arg (60)->Unit (benchmark::kMillisecond);

// A whole pulse paint at scale 1: its pass, the two reflected passes while they show and the
// banding dither over the area.
static void rollPulsePaint (benchmark::State& state)
{
    RollPulse pulse;
    setUp (pulse, (float) state.range (0) / 100.0f);
    Canvas canvas (980, 876, 1.0f);

    for (auto _ : state)
        pulse.paint (canvas.g);
}
BENCHMARK (rollPulsePaint)->Arg (10)->Arg (30)->Arg (60)->Unit (benchmark::kMillisecond);

// The ink sample of the maker's wordmark, cropped as the editor crops it.
static void sampleInkWordmark (benchmark::State& state)
{
    const auto logo = qv::wordmarkContent (builtIn ("KIRUfullblk01_png"));

    for (auto _ : state)
        benchmark::DoNotOptimize (qv::BrandMorph::sampleInk (logo));
}
BENCHMARK (sampleInkWordmark)->Unit (benchmark::kMillisecond);

// Cropping the wordmark's 1000 x 1000 source to its ink.
static void wordmarkContentCrop (benchmark::State& state)
{
    const auto source = builtIn ("KIRUfullblk01_png");

    for (auto _ : state)
        benchmark::DoNotOptimize (qv::wordmarkContent (source));
}
BENCHMARK (wordmarkContentCrop)->Unit (benchmark::kMillisecond);
