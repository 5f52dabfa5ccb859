// DICE, UNDO and REDO in the editor: the click, the posted roll, the history buttons, the frozen
// knobs and their glide as the wave passes, and the wave callbacks of the newest pulse.
#include "../HangGuard.h"
#include "Clock.h"
#include "CurveComponent.h"
#include "EditorTestKit.h"
#include "GLPlatform.h"
#include "RollWave.h"
#include "SnapshotKit.h"
#include "WidgetTestKit.h"

#include <cmath>
#include <functional>
#include <map>

namespace
{
namespace wave = qv::rollwave;
using Knob = QuorvelAudioProcessorEditor::Knob;

// Runs the message loop until done; the limit is a guard against a hang, not a time.
bool pumpUntil (const std::function<bool()>& done)
{
    return qvtest::waitUntil (done, [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); });
}

// Where the knob's pointer is drawn, 0..1 of its travel, as the look-and-feel works it out.
float drawnPosition (Knob& knob)
{
    auto& s = knob.slider;
    const auto value = (float) s.valueToProportionOfLength (s.getValue());
    const auto params = s.getRotaryParameters();
    return QuorLookAndFeel::knobGeometry (0, 0, s.getWidth(), s.getHeight(), value, params.startAngleRadians,
                                          params.endAngleRadians, s).position;
}

bool carriesDisplayPosition (const Knob& knob)
{
    return knob.slider.getProperties().contains ("qvDisplayPos");
}

// Whether an OpenGL surface can be see-through, as the test sets it, for the scope.
struct ScopedTransparency
{
    explicit ScopedTransparency (bool granted) { qv::gl::setTransparencyGrantedForTests (granted); }
    ~ScopedTransparency() { qv::gl::setTransparencyGrantedForTests (false); }
};

// Counts its paints: a picture of the canvas paints it once.
struct PaintProbe : juce::Component
{
    int paints = 0;
    void paint (juce::Graphics&) override { ++paints; }
};
} // namespace

class EditorDiceTest : public EditorFixture
{
protected:
    // The click, then the message loop until the posted roll has run. The sweep lights are held
    // while the loop runs: on a manual clock the new pulse would tick without time passing, and
    // the lights would find no wave running and land every knob at once. A test steps the
    // lights and the pulses itself.
    void rollAndHold (Editor& e)
    {
        const auto entriesBefore = processor.patchHistory.size();
        const auto lastBefore = entriesBefore > 0 ? processor.patchHistory.back() : juce::ValueTree();

        e.diceButton.onClick();
        holdAnimations (e);

        ASSERT_TRUE (pumpUntil ([&]
        {
            return ! processor.patchHistory.empty() && processor.patchHistory.back() != lastBefore;
        })) << "the posted roll never ran";
    }

    static void holdAnimations (Editor& e)
    {
        e.sweepLights.stopTimer();
    }

    // The message loop until done, while the manual clock moves on 2 ms per turn: the wave then
    // runs by the loop's turns, and cannot end unseen however slowly a loaded machine turns it.
    static bool pumpWhileTimePasses (qv::Clock::Manual& clock, const std::function<bool()>& done)
    {
        return pumpUntil ([&] { clock.advance (2.0); return done(); });
    }

    // One frame of the roll's animation on the manual clock: the running pulses, then the lights.
    static void frame (Editor& e, qv::Clock::Manual& clock, double ms = 16.0)
    {
        clock.advance (ms);

        for (auto& pulse : e.rollPulses)
            if (pulse.isTimerRunning())
                pulse.timerCallback();

        e.sweepLights.timerCallback();
    }

    static RollPulse& newest (Editor& e)
    {
        return e.rollPulses[(size_t) ((e.nextRollPulse + 2) % 3)];
    }
};

//==============================================================================
TEST_F (EditorDiceTest, TheClickPostsTheRollAndTheWindowFollowsItOnceItRuns)
{
    auto& e = open();
    ASSERT_TRUE (processor.patchHistory.empty());
    EXPECT_FALSE (e.undoButton.isEnabled());
    EXPECT_FALSE (e.redoButton.isEnabled());

    e.diceButton.onClick();

    EXPECT_TRUE (processor.patchHistory.empty()) << "the click only posts the roll";
    EXPECT_FLOAT_EQ (e.diceButton.flash, 1.0f);
    EXPECT_EQ (e.nextRollPulse, 1);
    EXPECT_TRUE (e.rollPulses[0].isTimerRunning());
    EXPECT_EQ (e.rollPulses[0].origin, juce::Point<float> (256.0f, 57.0f)) << "the DICE button's centre";
    EXPECT_EQ (e.rollPulses[0].area, qv::roll::pulseArea);
    EXPECT_TRUE (e.sweepLights.isTimerRunning());
    EXPECT_EQ (e.rippleOverlay.isActive(), qv::gl::surfaceCanBeTransparent())
        << "without a wave to add to, the ripple starts afresh where it can be see-through";

    ASSERT_TRUE (pumpUntil ([this] { return processor.patchHistory.size() == 2; }));

    EXPECT_EQ (processor.historyIndex, 1);
    EXPECT_TRUE (e.undoButton.isEnabled());
    EXPECT_FALSE (e.redoButton.isEnabled());
    EXPECT_EQ (e.presetBox.getText(), "RANDOM");
    EXPECT_EQ (e.presetBox.getSelectedId(), 0);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (e.curves[(size_t) i].view->curve.toString(), processor.readCurve (i).toString()) << "curve " << i + 1;
}

TEST_F (EditorDiceTest, UndoAndRedoStepThroughTheRolledPatches)
{
    auto& e = open();
    auto& cutoff = parameter ("cutoff");
    const auto before = cutoff.getValue();
    const auto curveBefore = processor.readCurve (0).toString();

    rollAndHold (e);
    const auto rolled = cutoff.getValue();
    const auto curveRolled = processor.readCurve (0).toString();
    ASSERT_NE (rolled, before);

    struct Step
    {
        const char* what;
        std::function<void()> click;
        int index;
        float cutoff;
        juce::String curve;
        bool undo, redo;
        juce::String box;
    };

    // Back at the patch before the roll, the box names the preset it was: "Init" in a fresh instance.
    const Step steps[] = {
        { "undo",                    [&e] { e.undoButton.onClick(); }, 0, before, curveBefore, false, true,  "Init" },
        { "undo at the oldest",      [&e] { e.undoButton.onClick(); }, 0, before, curveBefore, false, true,  "elsewhere" },
        { "redo",                    [&e] { e.redoButton.onClick(); }, 1, rolled, curveRolled, true,  false, "RANDOM" },
        { "redo at the newest",      [&e] { e.redoButton.onClick(); }, 1, rolled, curveRolled, true,  false, "elsewhere" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // Something else in the box: a step that changes nothing leaves the window as it is.
        e.presetBox.setText ("elsewhere", juce::dontSendNotification);
        step.click();

        EXPECT_EQ (processor.historyIndex, step.index);
        EXPECT_NEAR (cutoff.getValue(), step.cutoff, 1.0e-6f);
        EXPECT_EQ (e.curves[0].view->curve.toString(), step.curve);
        EXPECT_EQ (e.undoButton.isEnabled(), step.undo);
        EXPECT_EQ (e.redoButton.isEnabled(), step.redo);
        EXPECT_EQ (e.presetBox.getText(), step.box);
    }
}

TEST_F (EditorDiceTest, AWindowClosedBeforeItsRollRunsRollsNothing)
{
    auto& e = open();
    const auto cutoff = parameter ("cutoff").getValue();

    e.diceButton.onClick();
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_TRUE (processor.patchHistory.empty());
    EXPECT_EQ (processor.historyIndex, -1);
    EXPECT_FLOAT_EQ (parameter ("cutoff").getValue(), cutoff);
}

// The click freezes every knob on screen where it stands; the roll then changes values under
// them, and they keep their frozen positions until the wave comes.
TEST_F (EditorDiceTest, TheClickFreezesEveryKnobWhereItStands)
{
    qv::Clock::Manual clock (1000.0);
    auto& e = open();
    parameter ("cutoff").setValueNotifyingHost (0.3f);
    parameter ("mix").setValueNotifyingHost (0.8f);

    // A knob still gliding from an earlier roll is frozen at its value, not at its glide.
    e.resKnob->slider.getProperties().set ("qvDisplayPos", 0.05);

    e.diceButton.onClick();
    holdAnimations (e);

    ASSERT_EQ (e.rollStartPositions.size(), e.sweepKnobs.size());
    ASSERT_FALSE (e.sweepKnobs.empty());

    std::map<Knob*, float> frozen;
    for (size_t i = 0; i < e.sweepKnobs.size(); ++i)
    {
        auto* k = e.sweepKnobs[i];
        const auto position = wave::knobPosition (k->slider);
        EXPECT_FLOAT_EQ (e.rollStartPositions[i], position) << k->paramID;
        ASSERT_TRUE (carriesDisplayPosition (*k)) << k->paramID;
        EXPECT_FLOAT_EQ ((float) (double) k->slider.getProperties()["qvDisplayPos"], position) << k->paramID;
        EXPECT_FLOAT_EQ (drawnPosition (*k), position) << k->paramID << ": at rest the freeze shows no change";
        frozen[k] = position;
    }

    EXPECT_NEAR (frozen[e.cutoffKnob], 0.3f, 1.0e-6f);
    EXPECT_NEAR (frozen[e.resKnob], wave::knobPosition (e.resKnob->slider), 1.0e-6f);

    for (auto& k : e.knobs)
    {
        if (frozen.count (k.get()) == 0)
        {
            EXPECT_FALSE (carriesDisplayPosition (*k)) << k->paramID << " is not on screen";
        }
    }

    const auto entries = processor.patchHistory.size();
    ASSERT_TRUE (pumpWhileTimePasses (clock, [&] { return processor.patchHistory.size() > entries; }));

    int moved = 0;
    for (auto [k, position] : frozen)
    {
        EXPECT_FLOAT_EQ (drawnPosition (*k), position) << k->paramID << " waits for the wave";
        moved += std::abs (wave::knobPosition (k->slider) - position) > 1.0e-3f ? 1 : 0;
    }
    EXPECT_GT (moved, 10) << "the roll changed the values under the frozen knobs";
}

// Stepped frame by frame: each knob stays put until the front reaches it, then eases towards its
// new value without overshooting, and lands on it once the front is past. A layout in the middle
// of the glide (a resize) moves no knob.
TEST_F (EditorDiceTest, KnobsGlideAsTheFrontPassesAndALayoutMovesNone)
{
    qv::Clock::Manual clock (1000.0);
    auto& e = open();
    rollAndHold (e);

    const auto count = e.sweepKnobs.size();
    std::vector<float> from (e.rollStartPositions), to, last (from), largestStep (count, 0.0f);
    for (auto* k : e.sweepKnobs)
        to.push_back (wave::knobPosition (k->slider));

    std::vector<bool> landed (count, false);
    const auto& pulse = newest (e);
    int ticks = 0;

    const auto check = [&] (const char* when)
    {
        for (size_t i = 0; i < count; ++i)
        {
            auto* k = e.sweepKnobs[i];
            const auto drawn = drawnPosition (*k);
            const auto arrival = wave::arrival (pulse, e.sweepLights.centres[i]);

            if (arrival <= 0.0f && ! landed[i])
            {
                EXPECT_FLOAT_EQ (drawn, from[i]) << k->paramID << " moved before the front came, " << when;
            }

            // Between the start and the value, never past it.
            EXPECT_LE (drawn, juce::jmax (from[i], to[i]) + 1.0e-5f) << k->paramID << ", " << when;
            EXPECT_GE (drawn, juce::jmin (from[i], to[i]) - 1.0e-5f) << k->paramID << ", " << when;

            largestStep[i] = juce::jmax (largestStep[i], std::abs (drawn - last[i]));
            last[i] = drawn;

            if (! carriesDisplayPosition (*k))
            {
                landed[i] = true;
                EXPECT_FLOAT_EQ (drawn, to[i]) << k->paramID << " landed off its value, " << when;
            }
        }
    };

    while (ticks < 200)
    {
        frame (e, clock);
        ++ticks;
        check ("gliding");
    }

    // A resize in the middle of the glide: every knob stays where it was drawn.
    const auto drawnBefore = last;
    e.setSize (e.getWidth() + 98, e.getHeight() + 88);
    ASSERT_EQ (e.sweepKnobs.size(), count);

    for (size_t i = 0; i < count; ++i)
    {
        EXPECT_FLOAT_EQ (e.rollStartPositions[i], from[i]) << e.sweepKnobs[i]->paramID << " lost its glide's start";
        EXPECT_FLOAT_EQ (drawnPosition (*e.sweepKnobs[i]), drawnBefore[i]) << e.sweepKnobs[i]->paramID << " jumped at the layout";
    }

    // The next frame goes on from there (the step bound below covers it).
    frame (e, clock);
    check ("after the resize");

    while (pulse.progress > 0.0f && ticks < 1000)
    {
        frame (e, clock);
        ++ticks;
        check ("gliding");
    }
    ASSERT_LT (ticks, 1000) << "the pulse never ended";

    frame (e, clock);

    for (size_t i = 0; i < count; ++i)
    {
        auto* k = e.sweepKnobs[i];
        EXPECT_FALSE (carriesDisplayPosition (*k)) << k->paramID << " never landed";
        EXPECT_FLOAT_EQ (drawnPosition (*k), to[i]) << k->paramID;
        // One 16 ms frame never moves a knob by more than an eighth of its glide. The wave's speed
        // is drawn at random for each roll: its fastest draws move a knob about a tenth in a frame,
        // so a bound of a tenth failed now and then; a knob landing at once would move it all.
        EXPECT_LE (largestStep[i], 0.125f * std::abs (to[i] - from[i]) + 1.0e-5f) << k->paramID << " jumped";
    }
}

// Switching the curve chip during a glide, then a layout: the knobs that leave the sweep list no
// longer hear from the lights, so they let go of their frozen position at once and draw their
// values; the knobs that join start where they stand.
TEST_F (EditorDiceTest, KnobsThatLeaveTheSweepListDuringAGlideDrawTheirValuesAgain)
{
    qv::Clock::Manual clock (1000.0);
    auto& e = open();

    const auto knobsOf = [&e] (size_t curve)
    {
        auto& c = e.curves[curve];
        return std::vector<Knob*> { c.rate, c.div, c.depth, c.loop, c.polar, c.trig };
    };
    const auto leaving = knobsOf (0), joining = knobsOf (1);

    // Curve 1 selected: only its knobs are on screen.
    for (size_t c = 1; c < 5; ++c)
        for (auto* k : knobsOf (c))
            k->slider.setVisible (false);
    e.resized();

    rollAndHold (e);
    frame (e, clock);

    for (auto* k : leaving)
        ASSERT_TRUE (carriesDisplayPosition (*k)) << k->paramID << " is frozen in the glide";

    // The chip switch shows curve 2's knobs and hides curve 1's (and rebuilds the lists itself),
    // then a layout.
    e.selectCurve (1);
    for (auto* k : joining)
        ASSERT_TRUE (k->slider.isVisible());

    e.setSize (e.getWidth() + 98, e.getHeight() + 88);

    for (auto* k : leaving)
    {
        SCOPED_TRACE (k->paramID.toStdString());
        EXPECT_EQ (std::find (e.sweepKnobs.begin(), e.sweepKnobs.end(), k), e.sweepKnobs.end());
        EXPECT_FALSE (carriesDisplayPosition (*k));

        // The drawn angle follows the value, now and after it changes.
        EXPECT_FLOAT_EQ (drawnPosition (*k), wave::knobPosition (k->slider));
        k->slider.setValue (k->slider.proportionOfLengthToValue (0.25), juce::dontSendNotification);
        EXPECT_FLOAT_EQ (drawnPosition (*k), wave::knobPosition (k->slider));
    }

    for (auto* k : joining)
    {
        const auto at = std::find (e.sweepKnobs.begin(), e.sweepKnobs.end(), k);
        ASSERT_NE (at, e.sweepKnobs.end()) << k->paramID;
        const auto i = (size_t) std::distance (e.sweepKnobs.begin(), at);
        const auto stands = wave::knobPosition (k->slider);
        EXPECT_FLOAT_EQ (e.rollStartPositions[i], stands) << k->paramID;

        frame (e, clock);
        EXPECT_FLOAT_EQ (drawnPosition (*k), stands) << k->paramID << " jumped on joining";
    }
}

//==============================================================================
TEST_F (EditorDiceTest, TheWaveCallbacksFollowTheNewestPulse)
{
    auto& e = open();
    const juce::Point<float> knob { 84.0f, 338.0f };

    // Before any roll every pulse is idle.
    EXPECT_FALSE (e.sweepLights.sweepActive());
    EXPECT_FALSE (e.rippleOverlay.pulseActive());
    EXPECT_EQ (e.sweepLights.sweptAt (knob), 1.0f);
    EXPECT_EQ (e.sweepLights.glowAt (knob), 0.0f);
    EXPECT_EQ (e.rippleOverlay.slopeAt (300.0f), 0.0f);
    EXPECT_EQ (e.rippleOverlay.shiftAt (300.0f), 0.0f);

    e.diceButton.onClick();
    e.diceButton.onClick();
    holdAnimations (e);
    ASSERT_EQ (e.nextRollPulse, 2);

    // An older pulse that runs does not count; the newest one does.
    e.rollPulses[0].progress = 0.5f;
    e.rollPulses[1].progress = 0.0f;
    EXPECT_FALSE (e.sweepLights.sweepActive());
    EXPECT_EQ (e.sweepLights.sweptAt (knob), 1.0f);

    auto& newest = e.rollPulses[1];
    newest.progress = 0.2f;
    EXPECT_TRUE (e.sweepLights.sweepActive());
    EXPECT_TRUE (e.rippleOverlay.pulseActive());

    for (auto d : { 50.0f, 200.0f, 300.0f, 400.0f })
    {
        const auto pt = newest.origin + juce::Point<float> (0.6f, 0.8f) * d;
        EXPECT_EQ (e.sweepLights.sweptAt (pt), wave::arrival (newest, pt)) << d;
        EXPECT_EQ (e.sweepLights.glowAt (pt), wave::glow (newest, pt)) << d;
        EXPECT_EQ (e.rippleOverlay.slopeAt (d), wave::slope (newest, d)) << d;
        EXPECT_EQ (e.rippleOverlay.shiftAt (d), newest.displacementAt (d)) << d;
        EXPECT_TRUE (e.rippleOverlay.ringTransform (d, newest.origin) == wave::ringTransform (newest, d, newest.origin));
    }

    // Let the queue run the two rolls before the window goes.
    ASSERT_TRUE (pumpUntil ([this] { return processor.patchHistory.size() == 3; }));
}

// While the OpenGL ripple covers the panel the pulses' repaint requests are ignored; once it has
// stopped, they repaint the part of the canvas they cover.
TEST_F (EditorDiceTest, PulseRepaintsWaitWhileTheRippleCoversThePanel)
{
    const ScopedTransparency seeThrough (true);
    auto& e = open();
    e.diceButton.onClick();
    holdAnimations (e);
    ASSERT_TRUE (e.rippleOverlay.isActive());

    auto& repaints = qvtest::RepaintCounter::attach (e.content);
    e.rollPulses[0].onRepaint ({ 0, 0, 980, 876 });
    EXPECT_EQ (repaints.count(), 0);

    e.rippleOverlay.stop();
    repaints.reset();
    e.rollPulses[0].onRepaint ({ -20, -10, 60, 40 });
    ASSERT_EQ (repaints.areas.size(), 1u);
    EXPECT_EQ (repaints.areas[0], juce::Rectangle<int> (0, 0, 40, 30));

    repaints.reset();
    e.rollPulses[0].onRepaint ({ 2000, 2000, 10, 10 });
    EXPECT_EQ (repaints.count(), 0) << "nothing of the canvas to repaint";

    ASSERT_TRUE (pumpUntil ([this] { return processor.patchHistory.size() == 2; }));
}

// Where the OpenGL surface cannot be see-through (a Linux window) the ripple could only cover the
// panel in black: the click makes no picture of the panel for it, and the pulse repaints the
// canvas from its first frame. Where it can, the click takes the picture and the ripple covers
// the panel.
TEST_F (EditorDiceTest, TheClickPicturesThePanelOnlyForASeeThroughRipple)
{
    for (const auto seeThrough : { false, true })
    {
        const ScopedTransparency transparency (seeThrough);
        auto& e = open();
        PaintProbe probe;
        e.content.addAndMakeVisible (probe);
        probe.setBounds (400, 300, 20, 20);
        const auto entriesBefore = processor.patchHistory.size();

        e.diceButton.onClick();
        holdAnimations (e);

        EXPECT_EQ (probe.paints, seeThrough ? 1 : 0) << "see-through " << seeThrough;
        EXPECT_EQ (e.rippleOverlay.isActive(), seeThrough);
        EXPECT_TRUE (e.rollPulses[0].isTimerRunning());

        auto& repaints = qvtest::RepaintCounter::attach (e.content);
        e.rollPulses[0].onRepaint ({ 0, 0, 60, 40 });
        EXPECT_EQ (repaints.count(), seeThrough ? 0 : 1) << "see-through " << seeThrough;

        e.rippleOverlay.stop();
        ASSERT_TRUE (pumpUntil ([&] { return processor.patchHistory.size() > entriesBefore; }));
        e.content.removeChildComponent (&probe);
    }
}

// A second roll while the lights still sweep after the first: the new pulse ticks before the
// lights do, so they never see a moment without a wave and never land the knobs early.
TEST_F (EditorDiceTest, ARollDuringASweepTicksItsPulseBeforeTheLights)
{
    qv::Clock::Manual clock (1000.0);
    auto& e = open();
    e.diceButton.onClick();
    ASSERT_TRUE (pumpWhileTimePasses (clock, [this] { return processor.patchHistory.size() == 2; }));
    const auto sweeping = clock.now() + 40.0;
    pumpWhileTimePasses (clock, [&] { return clock.now() >= sweeping; });
    ASSERT_TRUE (e.sweepLights.isTimerRunning());

    std::vector<char> order;
    auto& next = e.rollPulses[(size_t) e.nextRollPulse];
    next.onRepaint = [&order, &e] (juce::Rectangle<int> area)
    {
        order.push_back ('p');
        e.rollPulseRepaint (area);
    };
    e.sweepLights.onSwept = [&order, &e] (int i, float arrival)
    {
        if (i == 0)
            order.push_back ('s');
        e.knobGlide (i, arrival);
    };

    e.diceButton.onClick();
    ASSERT_TRUE (pumpWhileTimePasses (clock, [&order] { return order.size() >= 4; }));
    EXPECT_EQ (order.front(), 'p');
    ASSERT_TRUE (pumpWhileTimePasses (clock, [this] { return processor.patchHistory.size() == 3; }));
}

//==============================================================================
namespace
{
// Frames side by side on one sheet: the same region of each, scaled to fit a cell, with its time
// beneath it.
juce::Image contactSheet (const std::vector<std::pair<juce::Image, juce::String>>& frames, int columns,
                          juce::Rectangle<int> region, float cellScale)
{
    const auto w = juce::roundToInt ((float) region.getWidth() * cellScale);
    const auto h = juce::roundToInt ((float) region.getHeight() * cellScale);
    constexpr int caption = 22, gap = 8;
    const auto rows = ((int) frames.size() + columns - 1) / columns;
    juce::Image sheet (juce::Image::RGB, columns * (w + gap) + gap, rows * (h + caption + gap) + gap, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff101010));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    for (size_t i = 0; i < frames.size(); ++i)
    {
        const auto x = gap + (int) (i % (size_t) columns) * (w + gap);
        const auto y = gap + (int) (i / (size_t) columns) * (h + caption + gap);
        g.drawImage (frames[i].first, x, y, w, h, region.getX(), region.getY(), region.getWidth(), region.getHeight());
        g.setColour (juce::Colours::white);
        g.setFont (QuorLookAndFeel::panelFont (13.0f, true, 0.05f));
        g.drawText (frames[i].second, x, y + h, w, caption, juce::Justification::centred);
    }

    return sheet;
}
} // namespace

// Pictures of a roll on the manual clock: every 100 ms over the first second, then every 600 ms
// over the whole wave. The OpenGL ripple stops at its first tick here (the window is not on a
// screen), so the software pulse carries the roll, as it does wherever OpenGL fails.
TEST_F (EditorDiceTest, FramesOfARoll)
{
    qv::Clock::Manual clock (1000.0);
    auto& e = open();
    rollAndHold (e);
    e.rippleOverlay.timerCallback();
    ASSERT_FALSE (e.rippleOverlay.isActive());

    const auto start = clock.now();
    const auto shot = [&e] (float scale)
    {
        auto image = qv::snapshot::render (e.content, scale);
        // The pulses are the canvas's own painting; drawn over the children here.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        for (auto& pulse : e.rollPulses)
            pulse.paint (g);
        return image;
    };

    // 60 frames a second: six to every 100 ms.
    const auto advance = [&] (double ms)
    {
        for (auto end = clock.now() + ms - 1.0e-6; clock.now() < end;)
            frame (e, clock, 100.0 / 6.0);
    };
    const auto label = [&] { return "t = " + juce::String (juce::roundToInt (clock.now() - start)) + " ms"; };

    std::vector<std::pair<juce::Image, juce::String>> firstSecond, wholeWave;
    for (int i = 0; i <= 10; ++i)
    {
        if (i > 0)
            advance (100.0);
        firstSecond.emplace_back (shot (1.0f), label());
    }

    // Then every 200 ms to the wave's end: every third frame of the whole canvas, and the curve
    // knobs close up while the front crosses them.
    juce::Image alertFrame;
    std::vector<std::pair<juce::Image, juce::String>> closeUp;
    wholeWave.emplace_back (firstSecond.back());

    for (int step = 1; newest (e).progress > 0.0f; ++step)
    {
        advance (200.0);
        const auto elapsed = clock.now() - start;

        if (step % 3 == 0 || newest (e).progress <= 0.0f)
            wholeWave.emplace_back (shot (1.0f), label());
        else if (elapsed >= 1990.0 && elapsed <= 4610.0)
            closeUp.emplace_back (shot (1.0f), label());

        if (elapsed >= 1990.0 && elapsed <= 4610.0 && step % 3 == 0)
            closeUp.emplace_back (wholeWave.back());

        if (alertFrame.isNull() && elapsed >= 2800.0)
        {
            qv::snapshot::ScopedPalette alert (true, e.lnf);
            e.sendLookAndFeelChange();
            alertFrame = shot (2.0f);
        }
    }
    e.sendLookAndFeelChange();

    // In its first second the front gets some 220 units from the dice: the sheet shows the top
    // left of the canvas at full size. The whole wave is shown on the whole canvas.
    const auto whole = juce::Rectangle<int> (0, 0, 980, 876);
    EXPECT_TRUE (qv::snapshot::saveArtefact (contactSheet (firstSecond, 3, { 0, 0, 600, 420 }, 1.0f),
                                             "roll-first-second-green-x1").existsAsFile());
    EXPECT_TRUE (qv::snapshot::saveArtefact (contactSheet (wholeWave, 4, whole, 0.5f), "roll-whole-wave-green-x1").existsAsFile());
    EXPECT_TRUE (qv::snapshot::saveArtefact (contactSheet (closeUp, 5, { 580, 640, 340, 150 }, 1.0f),
                                             "roll-curve-knobs-glide-green-x1").existsAsFile());
    EXPECT_TRUE (qv::snapshot::saveArtefact (alertFrame, "roll-frame-alert-x2").existsAsFile());

    for (auto* k : e.sweepKnobs)
        EXPECT_FALSE (carriesDisplayPosition (*k)) << k->paramID;
}
