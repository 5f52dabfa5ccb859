// The dice, the history arrows and the vertical tab: their schedules stepped on the manual
// clock, their hit squares, the dice mark's crop, the history fade and its end of repainting,
// and the tab's glyph rain (cells by height, the label's clear band, the glyph set).
#include "AnimationKit.h"
#include "Clock.h"
#include "DiceButton.h"
#include "HistoryButton.h"
#include "SnapshotKit.h"
#include "VerticalTabButton.h"
#include "WidgetTestKit.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Steps a widget's timer to a time (seconds after the start), 100 ms at most per tick.
template <typename Widget>
void stepTo (Widget& w, qv::Clock::Manual& clock, double startMs, double seconds, double tickMs = 100.0)
{
    // The target is absolute: with startMs 1000 and 6.85 s, it is 7850 ms, so repeated calls with
    // the same start carry on from wherever the clock already stands.
    const auto targetMs = startMs + seconds * 1000.0;

    // The small margin ends the loop even when rounding leaves the clock a hair short of the
    // target, so no near-zero extra tick is sent.
    while (clock.now() < targetMs - 1.0e-6)
    {
        // The last step is cut to land exactly on the target, so going from 1000 to 1250 ms in 100
        // ms ticks gives 1100, 1200 and then 1250.
        clock.set (juce::jmin (targetMs, clock.now() + tickMs));
        // The clock is moved before the callback, so each tick measures the time since the
        // widget's lastTick.
        w.timerCallback();
    }
}

// Builds a cleared image of the format with only the listed pixels inked, at alpha `value`, so a
// value of 1 makes barely visible ink.
juce::Image imageWith (juce::Image::PixelFormat format, int w, int h, std::initializer_list<juce::Point<int>> inked,
                       juce::uint8 value = 0xff)
{
    // Passing true clears every pixel to zero, so any pixel not listed carries no ink.
    juce::Image image (format, w, h, true);

    // A single-channel image gets the value in every component; other formats get one fixed colour
    // whose alpha is the value.
    for (auto p : inked)
        image.setPixelAt (p.x, p.y, format == juce::Image::SingleChannel ? juce::Colour (value, value, value, value)
                                                                          : juce::Colour ((juce::uint8) 0x20, (juce::uint8) 0x40, (juce::uint8) 0x60, value));
    return image;
}
} // namespace

//==============================================================================
TEST (DiceButton, MarkCrossfadeOverItsSixteenSecondCycle)
{
    // Without a display the dice never counts as showing, so its timer would not advance anything.
    if (! qvtest::haveDisplay())
        GTEST_SKIP() << "the dice animates only while showing; no display";

    // The manual clock starts at 1000 ms, and each stepTo call below measures from that start.
    qv::Clock::Manual clock (1000.0);
    DiceButton dice;
    // Stopping the real timer leaves the test's own timerCallback calls as the only ticks.
    dice.stopTimer();
    dice.setSize (54, 54);
    // Matching lastTick to the clock makes the first tick measure from the start and not from
    // construction.
    dice.lastTick = clock.now();
    // OnScreen keeps the dice showing for the whole test, which the animation needs in order to
    // move.
    qvtest::OnScreen shown (dice);

    // die 0 to 5.8 s, fade to the mark by 7.9 s, mark to 13.9 s, back to the die by 16 s, again.
    const struct { double t; float amount; } table[] = {
        { 0.1, 0.0f }, { 5.8, 0.0f }, { 6.85, 0.5f }, { 7.9, 1.0f }, { 10.0, 1.0f }, { 13.9, 1.0f },
        { 14.95, 0.5f }, { 15.9, 0.0f }, { 16.0, 0.0f }, { 21.8, 0.0f }, { 22.85, 0.5f }, { 23.9, 1.0f },
    };

    // The rows are in time order, so each stepTo picks up where the previous row stopped.
    for (const auto& row : table)
    {
        stepTo (dice, clock, 1000.0, row.t);
        // At 6.85 s, midway between 5.8 and 7.9, the fade is expected at 0.5.
        EXPECT_NEAR (dice.markAmount, row.amount, 2.0e-3) << "at " << row.t << " s";
        // The cycle wraps every 16 s: at 21.8 s the expected cycleTime is 5.8.
        EXPECT_NEAR (dice.cycleTime, std::fmod (row.t, 16.0), 1.0e-3) << "at " << row.t << " s";
    }

    // 23.9 s of rotation, hue and breath.
    EXPECT_NEAR (dice.angle, 23.9 * 0.314159274, 1.0e-3);
    // The hue turns once every 17 s: 23.9 / 17 = 1.406, so 0.406 is expected.
    EXPECT_NEAR (dice.hue, std::fmod (23.9 / 17.0, 1.0), 1.0e-4);
    // The breath repeats every 3.4 s: 23.9 / 3.4 = 7.029, so 0.029 is expected.
    EXPECT_NEAR (dice.pulsePhase, std::fmod (23.9 / 3.4, 1.0), 1.0e-4);
}

// markAmountAt is called directly and needs neither a display nor a clock.
TEST (DiceButton, MarkScheduleIsContinuousAtItsJoints)
{
    // Values 0.1 ms on either side of each joint must agree within 1e-3, so the schedule has no
    // jump where its pieces meet.
    for (auto joint : { 5.8f, 7.9f, 13.9f })
        EXPECT_NEAR (DiceButton::markAmountAt (joint - 1.0e-4f), DiceButton::markAmountAt (joint + 1.0e-4f), 1.0e-3f) << joint;

    EXPECT_FLOAT_EQ (DiceButton::markAmountAt (5.8f), 0.0f);
    EXPECT_FLOAT_EQ (DiceButton::markAmountAt (7.9f), 1.0f);
    EXPECT_FLOAT_EQ (DiceButton::markAmountAt (13.9f), 1.0f);
    // At 16 s the schedule is back at the die.
    EXPECT_NEAR (DiceButton::markAmountAt (16.0f), 0.0f, 1.0e-6f);
    // The very end of one cycle meets the start of the next, so the wrap at 16 s shows no jump.
    EXPECT_NEAR (DiceButton::markAmountAt (15.9999f), DiceButton::markAmountAt (0.0f), 1.0e-3f);
}

// The flash decay, the clamping of long gaps between ticks, and the pause while hidden, all on one
// dice.
TEST (DiceButton, FlashDecaysAndPausesAreClampedAndHiddenDiceRest)
{
    if (! qvtest::haveDisplay())
        GTEST_SKIP() << "the dice animates only while showing; no display";

    qv::Clock::Manual clock (1000.0);
    DiceButton dice;
    dice.stopTimer();
    dice.setSize (54, 54);
    dice.lastTick = clock.now();
    qvtest::OnScreen shown (dice);

    // A flash at full strength, as left by a roll.
    dice.flash = 1.0f;
    // With 16 ms ticks the decay is linear at 2.7 per second: 1 - 0.54 = 0.46 after 0.2 s.
    stepTo (dice, clock, 1000.0, 0.2, 16.0);
    EXPECT_NEAR (dice.flash, 1.0f - 2.7f * 0.2f, 1.0e-3f);
    // By 0.4 s the linear decay would be 1 - 1.08, below zero, so the value must be clamped to
    // exactly 0.
    stepTo (dice, clock, 1000.0, 0.4, 16.0);
    EXPECT_EQ (dice.flash, 0.0f) << "a roll's flash is gone after about 0.37 s";

    // A late tick moves the animation by 0.1 s at most.
    const auto before = dice.cycleTime;
    // A 5 s gap arrives in one tick, as it would after a stall.
    clock.advance (5000.0);
    dice.timerCallback();
    // Only 0.1 s of that gap reaches the cycle.
    EXPECT_NEAR (dice.cycleTime - before, 0.1f, 1.0e-5f);

    // Hidden: nothing moves; the first tick after showing again is clamped as well.
    dice.setVisible (false);
    // 16 ms pass while the dice is hidden.
    clock.advance (16.0);
    dice.timerCallback();
    // The hidden tick left cycleTime where it was.
    EXPECT_NEAR (dice.cycleTime - before, 0.1f, 1.0e-5f);
    dice.setVisible (true);
    // After being shown again, a 3 s gap is clamped like any other late tick: 0.1 s more, 0.2 s in
    // all.
    clock.advance (3000.0);
    dice.timerCallback();
    EXPECT_NEAR (dice.cycleTime - before, 0.2f, 1.0e-5f);
}

// The buttons' timers ask whether they show on every tick through a helper that asks the window
// manager less often; it must answer as isShowing does in every state a tick can meet.
TEST (AnimationKit, ShowingOnScreenAgreesWithIsShowing)
{
    // A three-level hierarchy: the window holds the panel, which holds the button.
    juce::Component window, panel, button;
    window.setSize (100, 100);
    panel.setBounds (0, 0, 60, 60);
    button.setBounds (10, 10, 20, 20);
    window.addAndMakeVisible (panel);
    panel.addAndMakeVisible (button);

    // Before the window is on the desktop the button cannot be showing, even though all three are
    // visible.
    EXPECT_FALSE (qv::isShowingOnScreen (button)) << "no window yet";

    if (! qvtest::haveDisplay())
        GTEST_SKIP() << "needs a window; no display";

    // OnScreen puts the window on the desktop for the rest of the test.
    qvtest::OnScreen shown (window);

    // Each row hides one level; the last row makes all three visible again, so the helper must
    // also recover after the window itself was hidden.
    const struct { bool windowVisible, panelVisible, buttonVisible; } table[] = {
        { true, true, true }, { true, true, false }, { true, false, true }, { false, true, true }, { true, true, true },
    };

    for (const auto& row : table)
    {
        window.setVisible (row.windowVisible);
        panel.setVisible (row.panelVisible);
        button.setVisible (row.buttonVisible);

        // The helper is compared both with JUCE's isShowing and with the plain conjunction of the
        // three flags.
        EXPECT_EQ (qv::isShowingOnScreen (button), button.isShowing())
            << row.windowVisible << row.panelVisible << row.buttonVisible;
        EXPECT_EQ (qv::isShowingOnScreen (button), row.windowVisible && row.panelVisible && row.buttonVisible);
    }

    // Once the window leaves the desktop, visibility flags alone must not make the button count as
    // showing.
    window.removeFromDesktop();
    EXPECT_FALSE (qv::isShowingOnScreen (button)) << "the window closed";
}

TEST (DiceButton, WithoutAMarkOnlyTheDieIsDrawn)
{
    // Two dice that differ only in whether a mark image was set.
    DiceButton plain, marked;
    // A 40 x 40 mark with three opaque pixels spread across it, so its crop is large.
    marked.setMark (imageWith (juce::Image::ARGB, 40, 40, { { 10, 10 }, { 30, 30 }, { 20, 5 } }));

    // The same angle and phase and no timer make both pictures depend only on the mark and
    // markAmount.
    for (auto* d : { &plain, &marked })
    {
        d->stopTimer();
        d->setSize (54, 54);
        d->angle = 0.4f;
        d->pulsePhase = 0.25f;
    }

    // Sets the crossfade amount and paints the button at scale 1 into a 54 x 54 image.
    auto picture = [] (DiceButton& d, float amount)
    {
        d.markAmount = amount;
        return qv::snapshot::renderPainting (54, 54, 1.0f, [&d] (juce::Graphics& g) { d.paintButton (g, false, false); });
    };

    const auto die = picture (plain, 0.0f);
    const auto noMark = picture (plain, 1.0f);
    const auto mark = picture (marked, 1.0f);

    // Counts the pixels in which each picture differs from the plain die.
    int differentNoMark = 0, differentMark = 0;

    for (int y = 0; y < 54; ++y)
        for (int x = 0; x < 54; ++x)
        {
            differentNoMark += die.getPixelAt (x, y) != noMark.getPixelAt (x, y) ? 1 : 0;
            differentMark += die.getPixelAt (x, y) != mark.getPixelAt (x, y) ? 1 : 0;
        }

    EXPECT_EQ (differentNoMark, 0) << "without a mark image the crossfade must not show";
    EXPECT_GT (differentMark, 20) << "with one, the mark replaces the die";
}

TEST (DiceButton, SetMarkCropsToItsInk)
{
    // Each case pairs an image with the crop rectangle setMark is expected to produce.
    const struct
    {
        const char* name;
        juce::Image image;
        juce::Rectangle<int> area;
    } cases[] = {
        { "one opaque pixel", imageWith (juce::Image::ARGB, 20, 10, { { 7, 3 } }), { 7, 3, 1, 1 } },
        { "faint pixels at two corners", imageWith (juce::Image::ARGB, 20, 10, { { 0, 0 }, { 19, 9 } }, 1), { 0, 0, 20, 10 } },
        { "ink in the middle", imageWith (juce::Image::ARGB, 20, 10, { { 4, 6 }, { 12, 2 } }), { 4, 2, 9, 5 } },
        { "fully transparent", imageWith (juce::Image::ARGB, 20, 10, {}), { 0, 0, 20, 10 } },
        { "no alpha channel", imageWith (juce::Image::RGB, 20, 10, {}), { 0, 0, 20, 10 } },
        { "single channel", imageWith (juce::Image::SingleChannel, 20, 10, { { 2, 5 }, { 4, 6 } }), { 2, 5, 3, 2 } },
        { "single channel, all zero", imageWith (juce::Image::SingleChannel, 20, 10, {}), { 0, 0, 20, 10 } },
        { "null image", juce::Image(), {} },
    };

    // A fresh dice per case, so no crop is left over from an earlier case.
    for (const auto& c : cases)
    {
        DiceButton dice;
        dice.setMark (c.image);
        // For "ink in the middle" the ink spans x 4 to 12 and y 2 to 6, a 9 x 5 area at (4, 2);
        // images with no ink keep their full bounds, and a null image gives an empty rectangle.
        EXPECT_EQ (dice.markArea, c.area) << c.name;
        // The stored mark is valid exactly when the given image was.
        EXPECT_EQ (dice.mark.isValid(), c.image.isValid()) << c.name;

        // Every kind of mark draws without trouble, at both scales, mid-crossfade.
        dice.setSize (54, 54);
        // Halfway through the crossfade, both the die and the mark are drawn.
        dice.markAmount = 0.5f;
        // These renders only have to finish; nothing about their pixels is checked.
        for (auto scale : { 1.0f, 2.0f })
            qv::snapshot::renderPainting (54, 54, scale, [&dice] (juce::Graphics& g) { dice.paintButton (g, false, false); });
    }
}

TEST (AnimatedButtons, TakeClicksOnlyInTheCentredThirtyPixelSquare)
{
    // The square starts at (size - 30) / 2: for 54 that is 12, so 12 to 41 hit; for 31 it is 0.5,
    // so pixel 0 misses and 30 hits; for 80 x 40 x runs 25 to 54 and y 5 to 34.
    const struct { int w, h; juce::Point<int> p; bool hit; } cases[] = {
        { 54, 54, { 12, 12 }, true }, { 54, 54, { 11, 12 }, false }, { 54, 54, { 12, 11 }, false },
        { 54, 54, { 41, 41 }, true }, { 54, 54, { 42, 41 }, false }, { 54, 54, { 41, 42 }, false },
        { 54, 54, { 27, 27 }, true }, { 54, 54, { 0, 0 }, false },
        { 31, 31, { 0, 15 }, false }, { 31, 31, { 1, 15 }, true }, { 31, 31, { 30, 15 }, true },  // left edge at 0.5
        { 80, 40, { 25, 5 }, true }, { 80, 40, { 24, 5 }, false }, { 80, 40, { 54, 34 }, true }, { 80, 40, { 55, 34 }, false },
        { 20, 20, { 0, 0 }, true }, { 20, 20, { 19, 19 }, true },  // smaller than the square: all of it
    };

    // One dice and one undo button are resized for every case and must agree on each point.
    DiceButton dice;
    HistoryButton undo (false);

    for (const auto& c : cases)
    {
        dice.setSize (c.w, c.h);
        undo.setSize (c.w, c.h);
        EXPECT_EQ (dice.hitTest (c.p.x, c.p.y), c.hit) << c.w << "x" << c.h << " at " << c.p.toString();
        EXPECT_EQ (undo.hitTest (c.p.x, c.p.y), c.hit) << c.w << "x" << c.h << " at " << c.p.toString();
    }
}

//==============================================================================
TEST (HistoryButton, NamesAndTooltips)
{
    // false makes the undo button and true the redo button.
    HistoryButton back (false), forward (true);
    EXPECT_EQ (back.getName(), "UNDO");
    EXPECT_EQ (back.getTooltip(), "Back through rolled patches");
    EXPECT_EQ (forward.getName(), "REDO");
    EXPECT_EQ (forward.getTooltip(), "Forward through rolled patches");
    // The timer runs from construction at 33 ms per tick, without any call to start it.
    EXPECT_TRUE (forward.isTimerRunning());
    EXPECT_EQ (forward.getTimerInterval(), 33);
}

TEST (HistoryButton, FadesOutWhenDisabledAndThenStopsRepainting)
{
    if (! qvtest::haveDisplay())
        GTEST_SKIP() << "the arrows animate only while showing; no display";

    // The same manual-clock setup as for the dice, with the redo button's own timer stopped.
    qv::Clock::Manual clock (1000.0);
    HistoryButton redo (true);
    redo.stopTimer();
    redo.setSize (54, 54);
    redo.lastTick = clock.now();
    qvtest::OnScreen shown (redo);
    // The counter records each repaint of the button, so the fade can be timed by its repaints.
    auto& repaints = qvtest::RepaintCounter::attach (redo);

    // Enabled, it fades in with a 0.35 s time constant and keeps breathing.
    stepTo (redo, clock, 1000.0, 0.35, 33.0);
    // After one time constant the fade-in reaches 1 - e^-1, about 0.632; the 0.05 tolerance
    // absorbs the 33 ms steps.
    EXPECT_NEAR (redo.enabledAmount, 1.0f - std::exp (-1.0f), 0.05f);
    stepTo (redo, clock, 1000.0, 3.0, 33.0);
    EXPECT_GT (redo.enabledAmount, 0.99f);

    repaints.reset();
    redo.setEnabled (false);
    EXPECT_EQ (repaints.count(), 1) << "an enablement change repaints";

    // Disabled: about two seconds of fading, repainting on every tick, then silence.
    const auto fadeStart = clock.now();
    double lastRepaintMs = fadeStart;
    int ticks = 0;

    // Ticks go on until one of them does not repaint, for 200 ticks (6.6 s) at most.
    for (; ticks < 200; ++ticks)
    {
        const auto before = repaints.count();
        clock.advance (33.0);
        redo.timerCallback();

        if (repaints.count() > before)
            lastRepaintMs = clock.now();
        else
            break;
    }

    // The fade lasts from the disable to the last tick that repainted.
    const auto fadeSeconds = (lastRepaintMs - fadeStart) / 1000.0;
    EXPECT_GT (fadeSeconds, 1.5);
    EXPECT_LT (fadeSeconds, 2.4);
    // When the repainting stops, the fade has reached 0.0045 or less.
    EXPECT_LE (redo.enabledAmount, 0.0045f);

    repaints.reset();
    // The breath phase is recorded so that any later movement shows up.
    const auto phase = redo.pulsePhase;
    // Ten more seconds of ticks, starting from the current clock time.
    stepTo (redo, clock, clock.now(), 10.0, 33.0);
    EXPECT_EQ (repaints.count(), 0) << "a faded, disabled arrow must not keep repainting";
    EXPECT_EQ (redo.pulsePhase, phase);

    // Enabled again, it wakes up at once.
    redo.setEnabled (true);
    // The counter is cleared after setEnabled, so only the next tick's repaint is counted.
    repaints.reset();
    clock.advance (33.0);
    redo.timerCallback();
    EXPECT_EQ (repaints.count(), 1);
}

TEST (HistoryButton, DisabledArrowIsDrawnFaint)
{
    HistoryButton redo (true);
    redo.stopTimer();
    redo.setSize (54, 54);
    // enabledAmount is held at 0 with no timer, so between the two pictures only the enabled flag
    // changes.
    redo.enabledAmount = 0.0f;

    // The top of the arc, away from the head (which overlaps the arc's end).
    auto brightestRedOfTheArc = [&redo]
    {
        // Painting over black makes the red channel show the arrow's alpha scaled by its red.
        const auto image = qv::snapshot::renderPainting (54, 54, 1.0f, [&redo] (juce::Graphics& g) { redo.paintButton (g, false, false); },
                                                         juce::Colours::black);
        // The 9 x 4 area at (23, 18), read in channel 0, covers the top of the arc.
        return qvtest::maxChannel (image, { 23, 18, 9, 4 }, 0);
    };

    redo.setEnabled (false);
    EXPECT_NEAR (brightestRedOfTheArc(), 0x33, 3) << "the arrow at alpha 0x33 over black";

    redo.setEnabled (true);
    EXPECT_NEAR (brightestRedOfTheArc(), 0xc7, 3) << "the arrow at alpha 0xc7 over black";
}

//==============================================================================
namespace
{
// A tab on the test's manual clock, painted into an image on black.
struct Tab
{
    // The clock is shared with the test, so one advance moves every tab made from it.
    qv::Clock::Manual& clock;
    // The look and feel is declared before the tab, so it is built first and destroyed last.
    QuorLookAndFeel lnf;
    VerticalTabButton tab { "MATRIX" };

    Tab (qv::Clock::Manual& c, int height, bool on = true, juce::int64 seed = 3)
        : clock (c)
    {
        // With the timer stopped, frames come only from frame() or direct timerCallback calls.
        tab.stopTimer();
        tab.setLookAndFeel (&lnf);
        // A fixed seed makes the rain repeat, so two tabs built with the same seed start alike.
        tab.random.setSeed (seed);
        tab.lastTick = clock.now();
        tab.setSize (34, height);
        // The toggle state is set without notifying listeners; an off tab has no rain.
        tab.setToggleState (on, juce::dontSendNotification);
    }

    // The tab drops its look and feel before the members are destroyed.
    ~Tab() { tab.setLookAndFeel (nullptr); }

    juce::Image paint()
    {
        return qv::snapshot::renderPainting (tab.getWidth(), tab.getHeight(), 1.0f,
                                             [this] (juce::Graphics& g) { tab.paintButton (g, false, false); },
                                             juce::Colours::black);
    }

    void frame()
    {
        // One frame is 16 ms of clock time followed by one tick.
        clock.advance (16.0);
        tab.timerCallback();
    }
};
} // namespace

TEST (VerticalTabButton, OneCellPerThirteenPixelRowPlusOne)
{
    // Cells are height / 13 rounded down, plus one: 12 gives 1, 13 gives 2, 130 gives 11, and 716
    // gives 55 + 1 = 56.
    const struct { int height; size_t cells; } cases[] = {
        { 5, 1 }, { 12, 1 }, { 13, 2 }, { 25, 2 }, { 26, 3 }, { 130, 11 }, { 131, 11 }, { 716, 56 },
    };

    qv::Clock::Manual clock;

    for (const auto& c : cases)
    {
        Tab t (clock, c.height);
        // The grid is built when the tab paints, so it is counted only after a paint.
        t.paint();
        EXPECT_EQ (t.tab.cells.size(), c.cells) << "height " << c.height;
        // There are always 5 drops, whatever the height.
        EXPECT_EQ (t.tab.drops.size(), 5u);
    }

    // A new height rebuilds the grid at the next paint; an off tab has no rain at all.
    Tab t (clock, 130);
    t.paint();
    // 260 / 13 = 20, so the next paint gives 21 cells.
    t.tab.setSize (34, 260);
    t.paint();
    EXPECT_EQ (t.tab.cells.size(), 21u);

    Tab off (clock, 130, false);
    off.paint();
    EXPECT_TRUE (off.tab.cells.empty());
}

TEST (VerticalTabButton, NoGlyphInTheLabelBand)
{
    // The same tab twice from the same seed; in the second every trail is too faint to draw.
    // Frame by frame, the two pictures may differ only outside the label's band and margin.
    qv::Clock::Manual clock;
    // Both tabs use the default seed 3 on one clock, so they rain identically until one is
    // darkened.
    Tab rain (clock, 300), dark (clock, 300);
    rain.paint();
    dark.paint();
    for (auto& d : dark.tab.drops)
        d.brightness = 0.0f;

    const auto band = rain.tab.labelBand();
    // The clear band is the label band widened by 4 pixels each way and rounded outward to whole
    // rows of pixels.
    const auto clearTop = (int) std::floor (band.getStart() - 4.0f), clearBottom = (int) std::ceil (band.getEnd() + 4.0f);
    // At least one full 13-pixel row must lie above and below the band, or the test could pass
    // with no rain drawn.
    ASSERT_GT (clearTop, 13);
    ASSERT_LT (clearBottom, 300 - 13);
    int framesWithGlyphsOutside = 0;

    // 240 frames of 16 ms, about 3.8 s of rain.
    for (int frame = 0; frame < 240; ++frame)
    {
        clock.advance (16.0);
        rain.tab.timerCallback();
        dark.tab.timerCallback();
        // The dark tab is darkened again after every tick, since a tick may set a brightness on
        // its drops.
        for (auto& d : dark.tab.drops)
            d.brightness = 0.0f;

        // Any pixel that differs between the two pictures is a glyph drawn by the rain.
        const auto a = rain.paint(), b = dark.paint();
        bool differsOutside = false;

        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 34; ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                {
                    ASSERT_TRUE (y < clearTop || y >= clearBottom) << "a glyph at (" << x << ", " << y << ") in frame " << frame;
                    differsOutside = true;
                }

        framesWithGlyphsOutside += differsOutside ? 1 : 0;

        // The cells agree: no row touching the band is ever lit.
        for (size_t row = 0; row < rain.tab.cells.size(); ++row)
        {
            // Row r covers pixels 13r to 13r + 13; a row that overlaps the widened band at all
            // must stay unlit.
            const auto top = 13.0f * (float) row;
            if (top < band.getEnd() + 4.0f && top + 13.0f > band.getStart() - 4.0f)
            {
                EXPECT_FALSE (rain.tab.cells[row].lit) << "row " << row;
            }
        }
    }

    // At least 200 of the 240 frames must show a glyph outside the band.
    EXPECT_GT (framesWithGlyphsOutside, 200) << "the rain itself must show";
}

TEST (VerticalTabButton, GlyphsComeFromTheSet)
{
    const auto& set = VerticalTabButton::glyphSet();
    // 70 glyphs: 53 from the non-ASCII run at indices 0 to 52, then the 17 ASCII characters
    // checked below.
    ASSERT_EQ (set.length(), 70);
    EXPECT_EQ (set[0], (juce::juce_wchar) 0xff66);
    // Indices 7 and 8 show the run skipping codes between them.
    EXPECT_EQ (set[7], (juce::juce_wchar) 0xff6d);
    EXPECT_EQ (set[8], (juce::juce_wchar) 0xff71);
    EXPECT_EQ (set[52], (juce::juce_wchar) 0xff9d);
    EXPECT_EQ (set.substring (53), "0123456789:=*+-<>");

    VerticalTabButton tab ("MATRIX");
    // With seed 11, 5000 draws are enough to meet every glyph.
    tab.random.setSeed (11);
    std::set<juce::juce_wchar> seen;

    for (int i = 0; i < 5000; ++i)
    {
        const auto c = tab.randomGlyph();
        ASSERT_TRUE (set.containsChar (c)) << (int) c;
        seen.insert (c);
    }

    EXPECT_EQ (seen.size(), 70u) << "every glyph of the set turns up";

    // And the rain only ever shows glyphs of the set.
    qv::Clock::Manual clock;
    Tab t (clock, 200);
    // The first paint builds the cells that the frames then animate.
    t.paint();
    for (int frame = 0; frame < 300; ++frame)
    {
        t.frame();
        t.paint();
    }
    // After 300 frames, every glyph still on the grid comes from the set.
    for (const auto& cell : t.tab.cells)
        EXPECT_TRUE (set.containsChar (cell.glyph));
}

TEST (VerticalTabButton, LitCellsKeepTheirGlyphsAndDropsRestartAboveTheTop)
{
    qv::Clock::Manual clock;
    Tab t (clock, 200);
    t.paint();

    // With every cell lit, no glyph is expected to change over the 30 frames below.
    for (auto& c : t.tab.cells)
        c.lit = true;

    std::vector<juce::juce_wchar> before;
    for (const auto& c : t.tab.cells)
        before.push_back (c.glyph);

    for (int i = 0; i < 30; ++i)
        t.frame();

    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (t.tab.cells[i].glyph, before[i]) << "cell " << i << " changed under its trail";

    // Once unlit, cells pick new glyphs again; after 60 frames more than 3 must differ.
    for (auto& c : t.tab.cells)
        c.lit = false;

    for (int i = 0; i < 60; ++i)
        t.frame();

    int changed = 0;
    for (size_t i = 0; i < before.size(); ++i)
        changed += t.tab.cells[i].glyph != before[i] ? 1 : 0;
    EXPECT_GT (changed, 3);

    // Run long enough for every drop to fall through and start again.
    bool restarted = false;
    // 600 frames (9.6 s) let every drop fall through the 200-pixel tab, and every new drop must
    // stay within the ranges below.
    for (int i = 0; i < 600; ++i)
    {
        t.frame();
        for (const auto& d : t.tab.drops)
        {
            EXPECT_TRUE (d.length >= 8 && d.length <= 16);
            EXPECT_TRUE (d.speed >= 7.0f && d.speed <= 11.5f);
            EXPECT_TRUE (d.brightness >= 0.68f && d.brightness <= 1.0f);
            EXPECT_GE (d.y, -28.0f);
            // A negative y shows a drop that has restarted above the top.
            restarted = restarted || d.y < 0.0f;
        }
    }
    EXPECT_TRUE (restarted);
}

TEST (VerticalTabButton, OffOnlyTheHoverAnimatesAndOnlyWhileItMoves)
{
    qv::Clock::Manual clock;
    // An off tab, made visible without being put on screen.
    Tab t (clock, 200, false);
    t.tab.setVisible (true);
    auto& repaints = qvtest::RepaintCounter::attach (t.tab);

    for (int i = 0; i < 20; ++i)
        t.frame();
    EXPECT_EQ (repaints.count(), 0) << "an idle tab that is off stays still";
    // An idle off tab keeps its breath phase at 0.5.
    EXPECT_EQ (t.tab.pulsePhase, 0.5f);

    // Pressed: the hover eases to 1 (0.12 s time constant), snaps, and the repaints end.
    t.tab.setState (juce::Button::buttonDown);
    repaints.reset();
    t.frame();
    // The first 16 ms step moves the hover by dt / 0.12, about 0.133, toward 1.
    EXPECT_NEAR (t.tab.hover, 0.016f / 0.12f, 1.0e-4f);

    int frames = 1;
    // Frames continue until the hover snaps to 1, for 200 frames at most.
    while (t.tab.hover < 1.0f && frames < 200)
    {
        t.frame();
        ++frames;
    }
    EXPECT_EQ (t.tab.hover, 1.0f);
    EXPECT_LT (frames, 60);
    // Each frame of the easing repainted exactly once.
    EXPECT_EQ (repaints.count(), frames);

    repaints.reset();
    for (int i = 0; i < 20; ++i)
        t.frame();
    EXPECT_EQ (repaints.count(), 0);

    // On: it breathes and repaints every frame.
    t.tab.setToggleState (true, juce::dontSendNotification);
    repaints.reset();
    for (int i = 0; i < 10; ++i)
        t.frame();
    EXPECT_EQ (repaints.count(), 10);
    // Each frame moves the phase by 0.016 / 3.4, so 10 frames give 0.5 + 0.047.
    EXPECT_NEAR (t.tab.pulsePhase, 0.5f + 10.0f * 0.016f / 3.4f, 1.0e-4f);
}
