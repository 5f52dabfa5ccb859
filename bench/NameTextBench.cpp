// Text in the interface face, as the window draws it every frame, with the per-glyph fallback
// faces behind it and without (arg 1: with, 0: the bare face), in milliseconds; and the cutting of
// a long name to its box, which the box does on each paint of a name that does not fit.
#include "BenchCanvas.h"
#include "InterfaceFonts.h"
#include "QuorLookAndFeel.h"

#include <benchmark/benchmark.h>

namespace
{
using qvbench::Canvas;

// The interface face at a readout's size, with its fallbacks or bare.
juce::Font readoutFont (bool withFallbacks)
{
    const auto font = QuorLookAndFeel::panelFont (9.5f, false, 0.0f);
    return juce::Font (withFallbacks ? qv::InterfaceFonts::typefaceFor (font) : juce::Font::getDefaultTypefaceForFont (font))
        .withHeight (9.5f);
}
} // namespace

// The sixteen value readouts of a refresh, Latin text.
static void readoutTextPaint (benchmark::State& state)
{
    QuorLookAndFeel lnf;
    Canvas canvas (600, 200, 1.0f);
    const auto font = readoutFont (state.range (0) != 0);
    const juce::String texts[] { "400.0 Hz", "50 %", "0 %", "35 %", "8.00 kHz", "-40.0 dB", "5.00 ms", "200 ms",
                                 "100 %", "300 ms", "0.0 dB", "+0.0 dB", "READY", "1.00 S", "UNIPOLAR", "RESTART" };

    for (auto _ : state)
    {
        canvas.g.setFont (font);
        int y = 0;
        for (const auto& text : texts)
            canvas.g.drawText (text, 0, (y++ % 16) * 12, 100, 11, juce::Justification::centred, false);
    }
}
BENCHMARK (readoutTextPaint)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// A name with symbols and CJK in the preset box's font (fallback only: the bare face draws boxes).
static void mixedNamePaint (benchmark::State& state)
{
    QuorLookAndFeel lnf;
    Canvas canvas (200, 26, 2.0f);
    const auto font = QuorLookAndFeel::panelFont (12.0f, false, 0.0f);
    const juce::String name (juce::CharPointer_UTF8 ("Snow \xe2\x98\x83 \xe9\x9b\xaa\xe5\xb1\xb1 / Pads"));

    for (auto _ : state)
    {
        canvas.g.setFont (font);
        canvas.g.drawText (name, 6, 0, 180, 26, juce::Justification::centredLeft, false);
    }
}
BENCHMARK (mixedNamePaint)->Unit (benchmark::kMillisecond);

// A 128-character name cut to the preset box's width.
static void longNameFitted (benchmark::State& state)
{
    QuorLookAndFeel lnf;
    const auto font = QuorLookAndFeel::panelFont (12.0f, false, 0.0f);
    const juce::String name ("Long evolving shimmer pad with bright resonant comb and dark cathedral tail for slow "
                             "ambient swells in minor keys at night times");

    for (auto _ : state)
        benchmark::DoNotOptimize (qv::InterfaceFonts::fitted (name, font, 156.0f));
}
BENCHMARK (longNameFitted)->Unit (benchmark::kMillisecond);
