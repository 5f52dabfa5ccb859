#include "ImageReduction.h"

#include <benchmark/benchmark.h>

// Reducing the panel art for a new window size, in milliseconds: the largest picture of the panel
// (1536 x 1024 RGB) and the partner logo (3010 x 552 ARGB) at a scale in percent, each time to a
// size it was not reduced to before, as during a drag of the resize corner. Directly with the area
// filter, and through the kept halvings.
namespace
{
juce::Image picture (juce::Image::PixelFormat format, int w, int h)
{
    juce::Image image (format, w, h, true);
    juce::Graphics g (image);
    for (int x = 0; x < w; x += 7)
    {
        g.setColour (juce::Colour::fromHSV ((float) x / (float) w, 0.5f, 1.0f, 1.0f));
        g.fillRect (x, 0, 2, h);
    }
    return image;
}

void reduce (benchmark::State& state, juce::Image::PixelFormat format, int w, int h, bool kept)
{
    const auto image = picture (format, w, h);
    const auto scale = (double) state.range (0) / 100.0;
    qv::ImageReductions reductions;
    int step = 0;

    for (auto _ : state)
    {
        // A pixel narrower each time, as while the corner is dragged.
        const auto width = juce::roundToInt (w * scale) - (step++ % 50);
        const auto height = juce::roundToInt (h * scale * width / (w * scale));
        const auto reduced = kept ? reductions.reduced (image, width, height) : qv::areaReduced (image, width, height);
        benchmark::DoNotOptimize (reduced.getWidth());
    }
}

void reduceBackgroundDirectly (benchmark::State& state)
{
    reduce (state, juce::Image::RGB, 1536, 1024, false);
}

void reduceBackgroundFromHalvings (benchmark::State& state)
{
    reduce (state, juce::Image::RGB, 1536, 1024, true);
}

void reduceLogoDirectly (benchmark::State& state)
{
    reduce (state, juce::Image::ARGB, 3010, 552, false);
}

void reduceLogoFromHalvings (benchmark::State& state)
{
    reduce (state, juce::Image::ARGB, 3010, 552, true);
}
} // namespace

BENCHMARK (reduceBackgroundDirectly)->Arg (45)->Arg (75)->Unit (benchmark::kMillisecond);
BENCHMARK (reduceBackgroundFromHalvings)->Arg (45)->Arg (75)->Unit (benchmark::kMillisecond);
BENCHMARK (reduceLogoDirectly)->Arg (2)->Arg (4)->Unit (benchmark::kMillisecond);
BENCHMARK (reduceLogoFromHalvings)->Arg (2)->Arg (4)->Unit (benchmark::kMillisecond);
