// Message-thread painting of the look-and-feel and the phosphor screens, in milliseconds.
// The argument is the scale in percent: 100, 200 for a high-density display, 75 for the
// editor's default window scale on a standard display.
#include "BenchCanvas.h"
#include "QuorLookAndFeel.h"

#include <benchmark/benchmark.h>

namespace
{
using qvbench::Canvas;

constexpr float startAngle = 1.2f * juce::MathConstants<float>::pi;
constexpr float endAngle = 2.8f * juce::MathConstants<float>::pi;

// The response display's screen.
const juce::Rectangle<float> screen (24.0f, 24.0f, 516.0f, 150.0f);
} // namespace

// One chrome knob of the resonator row (56 px), its value moving on each paint.
static void chromeKnobPaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    QuorLookAndFeel lnf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lnf);
    slider.setSize (56, 56);
    Canvas canvas (56, 56, scale);
    float pos = 0.0f;

    for (auto _ : state)
    {
        lnf.drawRotarySlider (canvas.g, 0, 0, 56, 56, pos, startAngle, endAngle, slider);
        pos = pos >= 1.0f ? 0.0f : pos + 0.01f;
    }

    slider.setLookAndFeel (nullptr);
}
BENCHMARK (chromeKnobPaint)->Arg (100)->Arg (200)->Arg (75)->Unit (benchmark::kMillisecond);

// A bloom whose glow image is cached: one image draw, around the screen.
static void screenBloomCached (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    Canvas canvas (564, 198, scale);
    Phosphor::BloomCache::clear();
    Phosphor::drawScreenBloom (canvas.g, screen, 0.8f);

    for (auto _ : state)
        Phosphor::drawScreenBloom (canvas.g, screen, 0.8f);

    if (Phosphor::BloomCache::builds() == 0)
        state.SkipWithError ("the bloom was never made");
}
BENCHMARK (screenBloomCached)->Arg (100)->Arg (200)->Arg (75)->Unit (benchmark::kMillisecond);

// The same, as a display draws it: over its own bounds, whose clip leaves only the screen itself.
static void screenBloomCachedInDisplay (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    Canvas canvas ((int) screen.getWidth(), (int) screen.getHeight(), scale);
    const auto bounds = screen.withZeroOrigin();
    Phosphor::BloomCache::clear();
    Phosphor::drawScreenBloom (canvas.g, bounds, 0.8f);

    for (auto _ : state)
        Phosphor::drawScreenBloom (canvas.g, bounds, 0.8f);
}
BENCHMARK (screenBloomCachedInDisplay)->Arg (100)->Arg (200)->Arg (75)->Unit (benchmark::kMillisecond);

// A bloom made anew on every paint (a cache miss: a new size or accent colour).
static void screenBloomUncached (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    Canvas canvas (564, 198, scale);

    for (auto _ : state)
    {
        Phosphor::BloomCache::clear();
        Phosphor::drawScreenBloom (canvas.g, screen, 0.8f);
    }
}
BENCHMARK (screenBloomUncached)->Arg (100)->Arg (200)->Arg (75)->Unit (benchmark::kMillisecond);

// The dither over the same screen.
static void dissolveBanding (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    Canvas canvas (564, 198, scale);
    Phosphor::ditherTile();

    for (auto _ : state)
        Phosphor::dissolveBanding (canvas.g, screen, 0.5f);
}
BENCHMARK (dissolveBanding)->Arg (100)->Arg (200)->Arg (75)->Unit (benchmark::kMillisecond);
