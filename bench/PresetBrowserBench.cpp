// The preset browser over 500 user presets: opening it (rescan, filter and sort, sources, first
// paint) and one keystroke in its search field (refilter, resort, repaint), in milliseconds.
// The argument is the scale in percent: 100, and 200 for a high-density display.
#include "BenchPresetLibrary.h"
#include "PresetBrowser.h"
#include "QuorLookAndFeel.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int browserWidth = 900, browserHeight = 804; // in a window of scale 1

// The browser as the editor holds it, with its look-and-feel.
struct BenchBrowser
{
    explicit BenchBrowser (BenchPresetLibrary& library) : browser (*library.manager)
    {
        browser.setLookAndFeel (&lnf);
        browser.setBounds (40, 36, browserWidth, browserHeight);
        browser.setVisible (true);
    }

    ~BenchBrowser() { browser.setLookAndFeel (nullptr); }

    void paint (float scale)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) browserWidth * scale),
                           juce::roundToInt ((float) browserHeight * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        browser.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }

    QuorLookAndFeel lnf;
    PresetBrowser browser;
};

void browserOpen (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    BenchPresetLibrary library (500, true);
    BenchBrowser bench (library);

    for (auto _ : state)
    {
        // What BROWSE does, then the first frame, drawn at full opacity to count every pixel.
        library.manager->refresh();
        bench.browser.rebuild();
        bench.browser.openFrom ({ 100.0f, 20.0f });
        bench.browser.stopTimer();
        bench.browser.pose = 1.0f;
        bench.browser.applyPose();
        bench.paint (scale);
    }

    state.counters["rows"] = (double) bench.browser.rows.size();
    state.counters["sources"] = (double) bench.browser.sources.size();
}
BENCHMARK (browserOpen)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

// The browser's own share of an opening: the same without the manager's rescan.
void browserRebuildAndPaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    BenchPresetLibrary library (500, true);
    BenchBrowser bench (library);

    for (auto _ : state)
    {
        bench.browser.rebuild();
        bench.paint (scale);
    }
}
BENCHMARK (browserRebuildAndPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

void browserSearchKeystroke (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    BenchPresetLibrary library (500, true);
    BenchBrowser bench (library);
    bench.browser.table.selectRow (3);

    // "p" and "pr" in turn, each step one character typed or erased: every user preset matches
    // both, so each step sorts and shows over 500 rows.
    const juce::String texts[] { "p", "pr" };
    int step = 0;

    for (auto _ : state)
    {
        bench.browser.searchBox.setText (texts[step++ % 2], false);
        bench.browser.rebuild();
        bench.paint (scale);
    }

    state.counters["rows"] = (double) bench.browser.rows.size();
}
BENCHMARK (browserSearchKeystroke)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
} // namespace
