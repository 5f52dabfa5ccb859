// The refresh timer driven by hand on the manual clock: readouts, the switch readouts and their
// colours, section enablement, curve dimming, the alert blend, the display fit in a window, and
// that a tick which finds nothing new repaints nothing.
#include "EditorTestKit.h"
#include "WidgetTestKit.h"

#include "Clock.h"
#include "CurveComponent.h"
#include "ModRing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using qvtest::haveDisplay;
using qvtest::OnScreen;
using qvtest::RepaintCounter;

// Adds a manual clock and helpers to EditorFixture so that each test drives the editor's timer by
// hand. It decides exactly how many ticks run and how much time passes between them, and nothing
// moves unless a tick is called.
class EditorRefresh : public EditorFixture
{
protected:
    // Each tick moves the manual clock 16 ms before it calls timerCallback, so anything timed by
    // the clock sees about 60 frames a second. For example, tick (120) covers 1920 ms and tick
    // (400) covers 6.4 s.
    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            clock.advance (16.0);
            editor->timerCallback();
        }
    }

    // Takes the value in the parameter's own units and converts it to 0..1 through that
    // parameter's range. For example, "enva" 20.0 lands as 20 ms whatever the range's skew.
    // Writing with setValueNotifyingHost reaches the editor the way a host's automation would.
    void setReal (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    // Stores a normalised cutoff in the processor's modulatedValues slot for Cutoff, as the engine
    // publishes a modulated value. The cutoff parameter is untouched, so the knob stays where it
    // is while the readout may follow this value.
    void publishCutoff (float hz)
    {
        processor.modulatedValues[(size_t) qv::ModDest::Cutoff].store (parameter ("cutoff").convertTo0to1 (hz));
    }

    // The knob's value label is where the timer writes its formatted text, so an empty string
    // means the timer has not formatted that knob yet.
    juce::String readout (const juce::String& id) { return knob (id)->valueLabel.getText(); }

    // Starts at 1000 ms rather than zero. It moves only through advance or set, so every timed
    // step in a test is exact.
    qv::Clock::Manual clock { 1000.0 };
};

// A component keeps its alpha in eight bits.
constexpr float alphaStep = 0.5f / 255.0f;

// Matches only a repaint of exactly this rectangle. A larger repaint that happens to cover it does
// not count, so the tests can tell a label's own repaint from a wider one.
bool contains (const RepaintCounter& counter, juce::Rectangle<int> area)
{
    return std::find (counter.areas.begin(), counter.areas.end(), area) != counter.areas.end();
}
} // namespace

//==============================================================================
TEST_F (EditorRefresh, TextsWaitForTheSecondTickThenFollowTheKnobs)
{
    open();
    tick();
    // The texts are refreshed on every second tick only, so the first tick leaves each label empty
    // and the second fills it.
    EXPECT_EQ (readout ("cutoff"), juce::String()) << "the first tick formats nothing";

    tick();
    EXPECT_NE (readout ("cutoff"), juce::String());

    // Each setting lines up with the text at the same index in expected. For example, "irwidth"
    // 1.0 reads "50 %" and "res" 0.5 reads "50 %".
    const std::pair<const char*, float> settings[] {
        { "enva", 20.0f }, { "envd", 250.0f }, { "envr", 1500.0f }, { "irpre", 250.0f }, { "irwidth", 1.0f },
        { "output", -24.0f }, { "res", 0.5f }, { "fltfreq", 440.0f },
    };
    const char* expected[] { "20.0 ms", "250 ms", "1.50 s", "250.0 ms", "50 %", "-24.0 dB", "50 %", "440.0 Hz" };

    for (const auto& [id, value] : settings)
        setReal (id, value);

    // The third tick is odd, so the new values are not shown yet. The fourth tick formats all of
    // them at once.
    tick();
    EXPECT_NE (readout ("enva"), "20.0 ms") << "an odd tick leaves the texts alone";
    tick();

    for (size_t i = 0; i < std::size (settings); ++i)
        EXPECT_EQ (readout (settings[i].first), juce::String (expected[i])) << settings[i].first;
}

TEST_F (EditorRefresh, KeyModeShowsTheModulatedSnappedPitchElseTheKnob)
{
    open();
    setReal ("cutoff", 1000.0f);
    tick (2);
    EXPECT_EQ (readout ("cutoff"), "1.00 kHz");

    setReal ("keyon", 1.0f);
    // With KEY on, the readout shows four times the published tuning, snapped to the nearest note:
    // 110 Hz × 4 = 440 Hz, which reads A4.
    publishCutoff (110.0f);
    tick (2);
    EXPECT_EQ (readout ("cutoff"), "A4   440.0 Hz");

    // A curve moves the cutoff: the readout follows it, the knob stays where it is.
    publishCutoff (400.0f);
    // 400 Hz × 4 = 1600 Hz. The nearer note is G6 (1567.98 Hz) rather than G#6, so the snapped
    // pitch reads 1568.0 Hz.
    tick (2);
    EXPECT_EQ (readout ("cutoff"), "G6   1568.0 Hz");

    setReal ("keyon", 0.0f);
    // With KEY off again, the readout goes back to the knob's own 1000 Hz, even though the
    // published modulated cutoff still holds 400 Hz.
    tick (2);
    EXPECT_EQ (readout ("cutoff"), "1.00 kHz");
}

// A curve routed to CUTOFF at 100 % drives the tuning to the top of its range, where the loops
// are as short as they go: the readouts show the Nyquist frequency they ring at (24 kHz at the
// resonator's 48 kHz), not four times the tuning (48 kHz).
TEST_F (EditorRefresh, PitchReadoutsStopAtTheNyquistFrequencyAsTheLoopsDo)
{
    open();
    setReal ("keyon", 1.0f);

    struct Case
    {
        float modulatedCutoff;
        const char* key;
        const char* display;
    };
    // 12000 Hz and 11230 Hz both lie above a quarter of 24 kHz, so both read the same clamped
    // pitch. 1000 Hz × 4 = 4000 Hz snaps to B7 at 3951.1 Hz, and the response display shows the
    // same snapped value.
    const Case cases[] {
        { 12000.0f, "F#10   24000.0 Hz", "24.00 kHz" },
        { 11230.0f, "F#10   24000.0 Hz", "24.00 kHz" },
        { 1000.0f, "B7   3951.1 Hz", "3.95 kHz" },
    };

    for (const auto& c : cases)
    {
        publishCutoff (c.modulatedCutoff);
        // 120 ticks are 1920 ms of clock time, enough for the response display's glide to reach
        // the new pitch before its text is read.
        tick (120); // the display glides to the new pitch
        EXPECT_EQ (readout ("cutoff"), c.key) << c.modulatedCutoff;
        EXPECT_EQ (editor->responseDisplay.readoutText(), c.display) << c.modulatedCutoff;
    }
}

TEST_F (EditorRefresh, SelectedCurveShowsItsParameterTextsUpperCased)
{
    open();
    setReal ("c1rate", 0.5f);
    tick (2);
    // Curve texts come from the parameter itself, upper-cased: 0.5 s reads "500 MS" and 2.0 s
    // reads "2.00 S".
    EXPECT_EQ (readout ("c1rate"), "500 MS");

    setReal ("c1rate", 2.0f);
    tick (2);
    EXPECT_EQ (readout ("c1rate"), "2.00 S");

    // Only the selected curve's labels are kept up to date.
    setReal ("c2rate", 2.0f);
    tick (2);
    // Curve 2 is not the selected curve, so its label is never formatted and stays empty.
    EXPECT_EQ (readout ("c2rate"), juce::String());
}

// A factory preset sets every parameter through its normalised default, which lands curve 1's rate
// on 0.99999994 s: it reads as the 1 s of a fresh window does.
TEST_F (EditorRefresh, RateReadsTheSameAfterAFactoryPresetAsAtStartUp)
{
    auto& e = open();
    tick (2);
    ASSERT_EQ (readout ("c1rate"), "1.00 S");

    e.presetManager.loadFactory (0);
    tick (2);
    // The stored rate lies just under 1.0, yet it must still round to the same "1.00 S" that a
    // fresh window shows.
    EXPECT_LT (processor.apvts.getRawParameterValue ("c1rate")->load(), 1.0f) << "the stored value lies a step under 1 s";
    EXPECT_EQ (readout ("c1rate"), "1.00 S");
}

TEST_F (EditorRefresh, SwitchReadoutsTakeTheirTextAndColourFromTheEngine)
{
    auto& e = open();
    const auto colourOf = [] (const juce::Label& l) { return l.findColour (juce::Label::textColourId); };

    setReal ("clip", 0.0f);
    setReal ("autolevel", 0.0f);
    tick (2);
    EXPECT_EQ (e.clipReadout.getText(), "OFF");
    EXPECT_EQ (colourOf (e.clipReadout), QuorColours::inkOnDarkDim);
    EXPECT_EQ (e.autoLevelReadout.getText(), "OFF");

    setReal ("clip", 1.0f);
    setReal ("autolevel", 1.0f);
    setReal ("autogain", 0.0f);
    // -0.05 dB of clip reduction still counts as READY in the dim ink, while -0.06 dB below shows
    // as "-0.1 dB" in the accent.
    processor.clipReductionDb.store (-0.05f);
    processor.levelCorrectionDb.store (0.0f);
    tick (2);
    EXPECT_EQ (e.clipReadout.getText(), "READY");
    EXPECT_EQ (colourOf (e.clipReadout), QuorColours::inkOnDarkDim);
    EXPECT_EQ (e.autoLevelReadout.getText(), "+0.0 dB");
    EXPECT_EQ (colourOf (e.autoLevelReadout), QuorColours::inkOnDarkDim);

    processor.clipReductionDb.store (-0.06f);
    setReal ("autogain", -1.0f);
    // The auto-level readout shows the sum of the autogain parameter and the engine's correction:
    // -1.0 + -0.2 reads "-1.2 dB".
    processor.levelCorrectionDb.store (-0.2f);
    tick (2);
    EXPECT_EQ (e.clipReadout.getText(), "-0.1 dB");
    EXPECT_EQ (colourOf (e.clipReadout), e.ownPalette.ink);
    EXPECT_EQ (e.autoLevelReadout.getText(), "-1.2 dB");
    EXPECT_EQ (colourOf (e.autoLevelReadout), e.ownPalette.ink);

    // The accent follows the window's palette.
    const qvtest::ScopedPaletteRestore restore;
    const auto before = e.ownPalette.ink;
    // Clicking the logo switches the window's palette. After two ticks both readouts must take the
    // new ink, so the accent colour is read from the palette on each refresh rather than fixed at
    // set-up.
    e.logoClicked();
    tick (2);
    EXPECT_NE (e.ownPalette.ink, before);
    EXPECT_EQ (colourOf (e.clipReadout), e.ownPalette.ink);
    EXPECT_EQ (colourOf (e.autoLevelReadout), e.ownPalette.ink);
}

TEST_F (EditorRefresh, SectionsSwitchedOffWithoutAClickAreDimmedWithinTwoTicks)
{
    auto& e = open();
    tick (2);

    struct Section
    {
        juce::Button& button;
        juce::Component& extra;
        std::vector<Editor::Knob*> knobs;
        float ringAlphaOff;
    };
    // Each section lists its switch, its extra control, its knobs and the ring alpha used while it
    // is off. Filter rings dim to 0.55, but envelope rings stay at full alpha.
    const Section sections[] {
        { e.filterButton, e.filterTypeBox, { e.fltFreqKnob, e.fltResKnob, e.fltMixKnob }, 0.55f },
        { e.envButton, e.retrigButton,
          { e.envThreshKnob, e.envAttackKnob, e.envDecayKnob, e.envSustainKnob, e.envReleaseKnob, e.envDepthKnob }, 1.0f },
    };

    for (const auto& s : sections)
    {
        // The sequence on, off, on checks both directions, and checks that turning a section back
        // on restores its enablement and alpha.
        for (const auto on : { true, false, true })
        {
            // As a host's automation or a preset moves the switch: no click.
            s.button.setToggleState (on, juce::dontSendNotification);
            tick (2);

            const auto alpha = on ? 1.0f : 0.45f;
            EXPECT_EQ (s.extra.isEnabled(), on) << s.button.getName();
            EXPECT_NEAR (s.extra.getAlpha(), alpha, alphaStep) << s.button.getName();

            for (auto* k : s.knobs)
            {
                EXPECT_EQ (k->slider.isEnabled(), on) << k->paramID;
                EXPECT_NEAR (k->slider.getAlpha(), alpha, alphaStep) << k->paramID;
                EXPECT_NEAR (k->valueLabel.getAlpha(), alpha, alphaStep) << k->paramID;
                ASSERT_NE (k->ring, nullptr);
                EXPECT_NEAR (k->ring->getAlpha(), on ? 1.0f : s.ringAlphaOff, alphaStep) << k->paramID;
            }
        }
    }

    // sectionMask holds one bit per section: 1 for the filter, 2 for the envelope and 4 for IR,
    // which counts only while its button is on.
    EXPECT_EQ (e.sectionMask, 1 + 2 + (e.irOnButton.getToggleState() ? 4 : 0));
}

TEST_F (EditorRefresh, MutedCurvesFadeAndRateWaitsForAFreeDivision)
{
    auto& e = open();
    setReal ("c1off", 1.0f);
    setReal ("c2div", 3.0f);
    tick (2);

    // A muted curve's view fades to 0.42, while the other curve's view stays at full alpha.
    EXPECT_NEAR (e.curves[0].view->getAlpha(), 0.42f, alphaStep);
    EXPECT_FLOAT_EQ (e.curves[1].view->getAlpha(), 1.0f);

    // A non-zero division (c2div = 3) syncs curve 2's rate, so its slider is disabled and dimmed.
    // Its label stays enabled, so it can still show the synced text.
    auto& synced = *e.curves[1].rate;
    EXPECT_FALSE (synced.slider.isEnabled());
    EXPECT_NEAR (synced.slider.getAlpha(), 0.45f, alphaStep);
    EXPECT_NEAR (synced.valueLabel.getAlpha(), 0.45f, alphaStep);
    EXPECT_TRUE (synced.valueLabel.isEnabled());
    EXPECT_TRUE (e.curves[0].rate->slider.isEnabled());

    setReal ("c1off", 0.0f);
    // Setting the division back to 0 frees the rate: the slider is enabled again and the label is
    // at full alpha.
    setReal ("c2div", 0.0f);
    tick (2);
    EXPECT_FLOAT_EQ (e.curves[0].view->getAlpha(), 1.0f);
    EXPECT_TRUE (synced.slider.isEnabled());
    EXPECT_FLOAT_EQ (synced.valueLabel.getAlpha(), 1.0f);
}

TEST_F (EditorRefresh, AlertBlendEndsOnItsTargetAfter1100MsRepaintingTheCornerEveryTick)
{
    auto& e = open();
    tick (4);
    auto& repaints = RepaintCounter::attach (e.content);
    // This is the area of the corner that the blend redraws, in the canvas's coordinates.
    const juce::Rectangle<int> corner { 20, 8, 176, 36 };

    e.brandMorph.startPosition = 0.0f;
    e.brandMorph.targetPosition = 1.0f;
    // The blend starts at the current clock time, so the next tick sees 16 ms of progress.
    e.brandMorph.startMs = clock.now();

    float previous = 0.0f;
    // The loop covers every tick strictly before 1100 ms, 68 ticks up to 1088 ms. At each one, the
    // position must rise, stay below 1 and repaint the corner.
    for (int i = 1; i * 16 < 1100; ++i)
    {
        repaints.reset();
        tick();
        EXPECT_GT (e.brandMorph.position, previous);
        EXPECT_LT (e.brandMorph.position, 1.0f);
        EXPECT_TRUE (contains (repaints, corner)) << "tick " << i;
        previous = e.brandMorph.position;

        if (i * 16 == 544)
        {
            // At 544 ms, about half of the 1100 ms, the position should be close to halfway.
            EXPECT_NEAR (e.brandMorph.position, 0.5f, 0.02f);
        }
    }

    repaints.reset();
    // The clock is set 16 ms short of the end, so the advance inside tick () lands exactly on
    // startMs + 1100. The blend must then finish on 1.0 and take that as its new start.
    clock.set (e.brandMorph.startMs + 1100.0 - 16.0);
    tick();
    EXPECT_EQ (e.brandMorph.position, 1.0f);
    EXPECT_EQ (e.brandMorph.startPosition, 1.0f);
    EXPECT_TRUE (contains (repaints, corner));

    repaints.reset();
    tick();
    // Once the blend has ended, later ticks must stop redrawing the corner.
    EXPECT_FALSE (contains (repaints, corner)) << "an ended blend repaints nothing";
}

TEST_F (EditorRefresh, AnIdleTickRepaintsNothingAndAChangeRepaintsOnlyWhatShowsIt)
{
    auto& e = open();
    // Linking curve 1 to Cutoff gives the cutoff ring something to draw, unlike FilterFreq, which
    // stays unlinked.
    processor.assignModulation (0, qv::ModDest::Cutoff, 0.5f);
    setReal ("envon", 1.0f);
    setReal ("clip", 1.0f);
    processor.envelopeLevel.store (0.6f);
    // 400 ticks (6.4 s) let every glide settle, so the ten ticks below find nothing to change.
    tick (400); // the response display and the meter glide to rest

    auto& onCanvas = RepaintCounter::attach (e.content);
    auto& onWindow = RepaintCounter::attach (e);
    auto& onDrawer = RepaintCounter::attach (e.matrixOverlay);

    tick (10);
    EXPECT_EQ (onCanvas.count(), 0);
    EXPECT_EQ (onWindow.count(), 0);
    EXPECT_EQ (onDrawer.count(), 0);

    // A linked destination moves: its ring repaints; an unlinked one that moves draws nothing.
    processor.modulatedValues[(size_t) qv::ModDest::Cutoff].store (
        processor.modulatedValues[(size_t) qv::ModDest::Cutoff].load() + 0.05f);
    // FilterFreq has no link, so a change here must not repaint its ring.
    processor.modulatedValues[(size_t) qv::ModDest::FilterFreq].store (0.77f);
    tick();
    EXPECT_TRUE (contains (onCanvas, e.cutoffKnob->ring->getBounds()));
    EXPECT_FALSE (contains (onCanvas, e.fltFreqKnob->ring->getBounds()));

    onCanvas.reset();
    processor.envelopeLevel.store (0.2f);
    tick();
    EXPECT_TRUE (contains (onCanvas, e.envMeter.getBounds()));
    // The meter falls 22 % of the gap per tick: 0.6 toward 0.2 gives 0.6 - 0.4 × 0.22 = 0.512.
    EXPECT_NEAR (e.envMeter.level, 0.6f - 0.4f * 0.22f, 1.0e-4f);
    EXPECT_TRUE (e.envMeter.active);

    // A readout that changes repaints its own label, on the next even tick.
    tick (20);
    onCanvas.reset();
    processor.clipReductionDb.store (-3.0f);
    // Two ticks make sure one of them is even, which is where readout texts are refreshed.
    tick (2);
    EXPECT_TRUE (contains (onCanvas, e.clipReadout.getBounds()));
    // whole counts repaints of the entire canvas. Only the readout's own rectangle may be redrawn.
    EXPECT_EQ (onCanvas.whole, 0);
    for (const auto& area : onCanvas.areas)
        EXPECT_EQ (area, e.clipReadout.getBounds()) << "only the readout that changed";
}

//==============================================================================
TEST_F (EditorRefresh, TheWindowShrinksToANewDisplayButNeverGrows)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display";

    // The saved scale starts at 1.0, so the check further down can show that fitting leaves this
    // saved value untouched.
    processor.setStateProperty ("uiScale", 1.0);
    auto& e = open ({ 0, 0, 1920, 1200 });
    OnScreen onScreen (e);
    ASSERT_TRUE (e.isShowing());

    tick (15);
    EXPECT_FLOAT_EQ (e.uiScale, 1.0f) << "a window that fits keeps its scale";

    // The old scoped display area is reset before the new one is made, so the two never exist at
    // once.
    const auto moveTo = [this] (juce::Rectangle<int> area)
    {
        display.reset();
        display = std::make_unique<qv::EditorSizing::ScopedDisplayArea> (area);
    };

    // Nothing while the drawer moves.
    moveTo ({ 0, 0, 1280, 800 });
    // While drawerMoving is set, the timer must not refit, even with a smaller display present.
    e.drawerMoving = true;
    tick (15);
    EXPECT_FLOAT_EQ (e.uiScale, 1.0f);
    e.drawerMoving = false;

    tick (15);
    // The height limits on a 1280 × 800 display: (800 - 144) / 876 ≈ 0.749. The bounds allow for
    // rounding of the applied size.
    const auto fit = 656.0f / 876.0f;
    EXPECT_LE (e.uiScale, fit + 0.002f);
    EXPECT_GT (e.uiScale, fit - 0.01f);
    EXPECT_LE ((float) e.getHeight(), 800.0f - 144.0f + 1.0f);
    // The fit changes only the live scale. The saved uiScale property stays at 1.0.
    EXPECT_EQ ((double) processor.getStateProperty ("uiScale"), 1.0) << "the fitted scale is not saved";

    const auto shrunk = e.uiScale;
    moveTo ({ 0, 0, 3840, 2160 });
    // Ninety ticks give the schedule many chances to refit. Since a scale may only shrink, the
    // larger display leaves it unchanged.
    tick (15 * 6);
    EXPECT_FLOAT_EQ (e.uiScale, shrunk) << "a larger display leaves the window as it is";
}
