// Frames of the animated buttons, in milliseconds: the dice (54 x 54) and the matrix tab
// (34 x 716) run at 60 frames a second for the editor's whole life. The argument is the scale in
// percent: 100, and 200 for a high-density display.
#include "AnimationKit.h"
#include "BenchCanvas.h"
#include "Clock.h"
#include "DiceButton.h"
#include "HistoryButton.h"
#include "QuorLookAndFeel.h"
#include "VerticalTabButton.h"

#include <BinaryData.h>
#include <benchmark/benchmark.h>

namespace
{
using qvbench::Canvas;

juce::Image markImage()
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("KIRUtrs_png", size);
    return juce::ImageCache::getFromMemory (data, size);
}

// markAmount: 0 the die alone, 0.5 the crossfade (die and mark), 1 the mark alone.
void diceFrame (benchmark::State& state, float markAmount)
{
    const auto scale = (float) state.range (0) / 100.0f;
    DiceButton dice;
    dice.stopTimer();
    dice.setSize (54, 54);
    dice.setMark (markImage());
    dice.markAmount = markAmount;
    Canvas canvas (54, 54, scale);

    for (auto _ : state)
    {
        // What a tick changes, without the timer (the button is not on screen here).
        dice.angle += 0.005f;
        dice.hue = qv::wrapPhase (dice.hue + 0.001f);
        dice.pulsePhase = qv::wrapPhase (dice.pulsePhase + 0.005f);
        canvas.g.fillAll (juce::Colours::black);
        dice.paintButton (canvas.g, false, false);
    }
}
} // namespace

static void dicePaintDie (benchmark::State& state) { diceFrame (state, 0.0f); }
static void dicePaintCrossfade (benchmark::State& state) { diceFrame (state, 0.5f); }
static void dicePaintMark (benchmark::State& state) { diceFrame (state, 1.0f); }
BENCHMARK (dicePaintDie)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (dicePaintCrossfade)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (dicePaintMark)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

// One frame of the tab: its timer tick 16 ms on, then its paint. range(1): 1 on (rain), 0 off.
static void tabFrame (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    QuorLookAndFeel lnf;
    qv::Clock::Manual clock;
    VerticalTabButton tab ("MATRIX");
    tab.stopTimer();
    tab.lastTick = clock.now();
    tab.random.setSeed (1);
    tab.setSize (34, 716);
    tab.setToggleState (state.range (1) != 0, juce::dontSendNotification);
    Canvas canvas (34, 716, scale);
    tab.paintButton (canvas.g, false, false);

    for (auto _ : state)
    {
        clock.advance (16.0);
        tab.timerCallback();
        canvas.g.fillAll (juce::Colours::black);
        tab.paintButton (canvas.g, false, false);
    }
}
BENCHMARK (tabFrame)->Args ({ 100, 1 })->Args ({ 200, 1 })->Args ({ 100, 0 })->Args ({ 200, 0 })->Unit (benchmark::kMillisecond);

// The undo arrow, enabled (glow and arrow).
static void historyPaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 100.0f;
    HistoryButton undo (false);
    undo.stopTimer();
    undo.setSize (54, 54);
    undo.enabledAmount = 1.0f;
    Canvas canvas (54, 54, scale);

    for (auto _ : state)
    {
        undo.pulsePhase = qv::wrapPhase (undo.pulsePhase + 0.005f);
        canvas.g.fillAll (juce::Colours::black);
        undo.paintButton (canvas.g, false, false);
    }
}
BENCHMARK (historyPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
