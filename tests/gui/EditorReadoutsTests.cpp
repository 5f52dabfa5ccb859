// The refresh timer's pure parts: every readout text, the note names, the switch readouts, the
// display fit and its schedule, and what the timer remembers to repaint only what changed.
#include "DisplayFit.h"
#include "Readouts.h"
#include "RefreshFeeds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct ReadoutCase
{
    const char* paramID;
    double value;
    const char* expected;
    bool keyOn = false;
    float pitch = 0.0f;
};
} // namespace

TEST (EditorReadouts, EveryKnobReadsInItsOwnUnit)
{
    const ReadoutCase cases[] {
        { "cutoff", 999.9, "999.9 Hz" },
        { "cutoff", 1000.0, "1.00 kHz" },
        { "cutoff", 12000.0, "12.00 kHz" },
        { "cutoff", 20.0, "20.0 Hz" },
        // Where one decimal would round up to 1000 the readout changes unit instead.
        { "cutoff", 999.97, "1.00 kHz" },
        { "fltfreq", 440.0, "440.0 Hz" },
        { "fltfreq", 18500.0, "18.50 kHz" },
        // KEY shows the pitch the resonator sounds, whatever the knob says.
        { "cutoff", 5000.0, "A4   440.0 Hz", true, 440.0f },
        { "cutoff", 400.0, "G6   1568.0 Hz", true, 1567.98f },
        { "res", 0.5, "50 %" },
        { "damp", 0.0, "0 %" },
        { "drive", 1.0, "100 %" },
        { "spread", 0.36, "36 %" },
        { "mix", 0.004, "0 %" },
        { "fltres", 0.25, "25 %" },
        { "fltmix", 0.75, "75 %" },
        { "envs", 0.6, "60 %" },
        { "envdepth", 1.0, "100 %" },
        { "irmix", 0.3, "30 %" },
        { "output", -24.0, "-24.0 dB" },
        { "output", 6.0, "6.0 dB" },
        // A value that rounds to nothing has no sign.
        { "output", -0.04, "0.0 dB" },
        { "envthr", -12.3, "-12.3 dB" },
        { "enva", 5.0, "5.00 ms" },
        { "enva", 20.0, "20.0 ms" },
        { "envd", 250.0, "250 ms" },
        { "envr", 1500.0, "1.50 s" },
        { "enva", 0.1, "0.10 ms" },
        // The boundaries are taken on the number shown.
        { "enva", 9.996, "10.0 ms" },
        { "envd", 99.96, "100 ms" },
        { "envr", 999.7, "1.00 s" },
        { "irpre", 250.0, "250.0 ms" },
        { "irpre", 0.0, "0.0 ms" },
        { "irwidth", 2.0, "100 %" },
        { "irwidth", 1.0, "50 %" },
        { "irwidth", 0.0, "0 %" },
        // The curve knobs show their parameter's own text, not a rule of the editor.
        { "c1rate", 0.5, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (qv::valueReadout (c.paramID, c.value, c.keyOn, c.pitch), juce::String (c.expected))
            << c.paramID << " at " << c.value;
}

TEST (EditorReadouts, NoteNamesFollowEqualTemperamentAroundA440)
{
    const std::pair<float, const char*> cases[] {
        { 440.0f, "A4" },    { 261.63f, "C4" },   { 466.16f, "A#4" },  { 1567.98f, "G6" },
        { 27.5f, "A0" },     { 4186.0f, "C8" },   { 16.35f, "C0" },    { 8.18f, "C-1" },
        // Between two notes the nearer wins: a quarter tone above A4 less a little.
        { 452.0f, "A4" },    { 454.0f, "A#4" },
        // Below note 0 the octave keeps counting down at C: MIDI note -1 is B-2, not B-1.
        { 7.72f, "B-2" },
        // Down to 1 Hz; below it, and what is not a number, counts as 1 Hz.
        { 1.0f, "C-4" },     { 0.0f, "C-4" },     { -50.0f, "C-4" },
        { std::numeric_limits<float>::quiet_NaN(), "C-4" },
        { std::numeric_limits<float>::infinity(), "C-4" },
    };

    for (const auto& [hz, name] : cases)
        EXPECT_EQ (qv::noteNameForCutoff (hz), juce::String (name)) << hz << " Hz";
}

TEST (EditorReadouts, TimeFormatChangesUnitAndPrecisionWithTheValue)
{
    const std::pair<double, const char*> cases[] {
        { 0.0, "0.00 ms" },  { 9.99, "9.99 ms" }, { 10.0, "10.0 ms" }, { 99.9, "99.9 ms" },
        { 100.0, "100 ms" }, { 999.4, "999 ms" }, { 1000.0, "1.00 s" }, { 12340.0, "12.34 s" },
    };

    for (const auto& [ms, text] : cases)
        EXPECT_EQ (qv::formatTime (ms), juce::String (text)) << ms;
}

TEST (EditorReadouts, SwitchReadoutsDimWhenIdleAndLightWhenWorking)
{
    struct Case
    {
        bool clip;
        bool on;
        float db;
        const char* text;
        bool accent;
    };

    const Case cases[] {
        { true, false, -6.0f, "OFF", false },
        { true, true, -0.05f, "READY", false },
        { true, true, 0.0f, "READY", false },
        { true, true, -0.06f, "-0.1 dB", true },
        { true, true, -1.3f, "-1.3 dB", true },
        { false, false, 3.0f, "OFF", false },
        { false, true, 0.0f, "+0.0 dB", false },
        { false, true, 0.05f, "+0.1 dB", false },
        { false, true, 0.06f, "+0.1 dB", true },
        { false, true, -1.2f, "-1.2 dB", true },
        { false, true, 4.5f, "+4.5 dB", true },
        // A total that shows as zero reads "+0.0", never "-0.0".
        { false, true, -0.04f, "+0.0 dB", false },
    };

    for (const auto& c : cases)
    {
        const auto readout = c.clip ? qv::clipReadout (c.on, c.db) : qv::autoLevelReadout (c.on, c.db);
        EXPECT_EQ (readout.text, juce::String (c.text)) << (c.clip ? "clip " : "auto level ") << c.db;
        EXPECT_EQ (readout.accent, c.accent) << (c.clip ? "clip " : "auto level ") << c.db;
    }
}

//==============================================================================
TEST (EditorDisplayFit, TheScaleFitsTheDisplayLessItsMarginsAndTheRoomLeft)
{
    struct Case
    {
        juce::Rectangle<int> area, window;
        float drawer;
        float expected;
        juce::BorderSize<int> around {}; // what the window adds around the editor
    };

    const Case cases[] {
        // The height limits: (1080 - 144) / 876.
        { { 0, 0, 1920, 1080 }, { 100, 100, 10, 10 }, 0.0f, 936.0f / 876.0f },
        // The drawer widens the canvas to 1460: (1280 - 64) / 1460 still loses to the height.
        { { 0, 0, 1280, 800 }, { 40, 40, 10, 10 }, 1.0f, 656.0f / 876.0f },
        { { 0, 0, 1280, 1400 }, { 40, 40, 10, 10 }, 1.0f, 1216.0f / 1460.0f },
        // The room to the right of the window, less its border there: (1920 - 1000 - 20) / 980.
        { { 0, 0, 1920, 1080 }, { 1000, 100, 10, 10 }, 0.0f, 900.0f / 980.0f, { 60, 4, 20, 20 } },
        // A window the corner sized until its border touched the bottom fits as it is:
        // (1200 - 4 - 348) / 876 = 848 / 876, its own height.
        { { 0, 0, 1920, 1200 }, { 504, 348, 949, 848 }, 0.0f, 848.0f / 876.0f, { 60, 4, 4, 4 } },
        // A host's window, nothing around it: (1200 - 352) / 876.
        { { 0, 0, 1920, 1200 }, { 504, 352, 949, 848 }, 0.0f, 848.0f / 876.0f },
        // Less than 320 x 280 of room, or a window that starts outside the area: the display alone.
        { { 0, 0, 1920, 1080 }, { 1700, 100, 10, 10 }, 0.0f, 936.0f / 876.0f },
        { { 0, 0, 1920, 1080 }, { 100, 850, 10, 10 }, 0.0f, 936.0f / 876.0f },
        { { 100, 100, 1920, 1080 }, { 50, 400, 10, 10 }, 0.0f, 936.0f / 876.0f },
        // A display too small for any margin still gives a positive scale.
        { { 0, 0, 50, 50 }, { 0, 0, 10, 10 }, 0.0f, 1.0f / 980.0f },
        // Never above 2.
        { { 0, 0, 8000, 5000 }, { 0, 0, 10, 10 }, 0.0f, 2.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (qv::displayFit (c.area, c.window, c.drawer, c.around), c.expected, 1.0e-5f)
            << c.area.toString() << " window at " << c.window.getPosition().toString();
}

TEST (EditorDisplayFit, AfterAChangeTheFitIsTriedOnTheFirstSecondAndFourthCheck)
{
    juce::Rectangle<int> last;
    int stable = 0;
    qv::DisplayFitSchedule schedule { last, stable };

    const juce::Rectangle<int> a { 0, 0, 1920, 1080 }, b { 1920, 0, 1280, 800 };
    const std::pair<juce::Rectangle<int>, bool> checks[] {
        { a, true }, { a, true }, { a, false }, { a, true }, { a, false }, { a, false },
        { b, true }, { b, true }, { a, true }, { a, true }, { a, false }, { a, true }, { a, false },
    };

    int i = 0;
    for (const auto& [area, fits] : checks)
        EXPECT_EQ (schedule.shouldFit (area), fits) << "check " << i++;
}

TEST (EditorDisplayFit, OnlyEverShrinks)
{
    EXPECT_EQ (qv::shrunkScale (1.0f, 0.9f), std::optional<float> (0.9f));
    EXPECT_FALSE (qv::shrunkScale (1.0f, 0.9995f).has_value());
    EXPECT_FALSE (qv::shrunkScale (0.8f, 1.2f).has_value());
    EXPECT_FALSE (qv::shrunkScale (0.8f, 0.8f).has_value());
}

//==============================================================================
TEST (EditorRefreshMemory, TheMeterRisesFastFallsSlowAndRepaintsOnlyForAVisibleStep)
{
    EXPECT_FLOAT_EQ (qv::envMeterStep (0.0f, 1.0f), 0.55f);
    EXPECT_FLOAT_EQ (qv::envMeterStep (1.0f, 0.0f), 0.78f);
    EXPECT_FLOAT_EQ (qv::envMeterStep (0.5f, 0.5f), 0.5f);

    qv::RefreshMemory memory;
    EXPECT_TRUE (memory.meterNeedsRepaint (0.5f, true));     // the first look
    EXPECT_FALSE (memory.meterNeedsRepaint (0.5f, true));
    EXPECT_FALSE (memory.meterNeedsRepaint (0.5015f, true));  // under a pixel
    EXPECT_TRUE (memory.meterNeedsRepaint (0.51f, true));
    EXPECT_TRUE (memory.meterNeedsRepaint (0.51f, false));    // switched off
    EXPECT_FALSE (memory.meterNeedsRepaint (0.9f, false));    // no bar to move
    EXPECT_TRUE (memory.meterNeedsRepaint (0.9f, true));
}

TEST (EditorRefreshMemory, ARingRepaintsOnlyWhenWhatItDrawsChanges)
{
    qv::RingLook idle;
    qv::RingLook ghost = idle;
    ghost.modulated = 0.7f;  // an unassigned ring draws nothing, whatever the values
    EXPECT_FALSE (ghost.differsVisiblyFrom (idle));

    qv::RingLook linked;
    linked.assigned = true;
    linked.base = 0.4f;
    linked.amount = 0.5f;
    linked.modulated = 0.6f;
    EXPECT_TRUE (linked.differsVisiblyFrom (idle));

    const auto changed = [&linked] (auto edit)
    {
        auto other = linked;
        edit (other);
        return other.differsVisiblyFrom (linked);
    };

    EXPECT_FALSE (changed ([] (qv::RingLook&) {}));
    EXPECT_FALSE (changed ([] (qv::RingLook& r) { r.modulated += 0.001f; }));
    EXPECT_TRUE (changed ([] (qv::RingLook& r) { r.modulated += 0.01f; }));
    EXPECT_TRUE (changed ([] (qv::RingLook& r) { r.base -= 0.01f; }));
    EXPECT_TRUE (changed ([] (qv::RingLook& r) { r.amount = -0.5f; }));
    EXPECT_FALSE (changed ([] (qv::RingLook& r) { r.activity += 0.002f; }));
    EXPECT_TRUE (changed ([] (qv::RingLook& r) { r.activity += 0.02f; }));
    EXPECT_TRUE (changed ([] (qv::RingLook& r) { r.bypassed = true; }));
    EXPECT_TRUE (changed ([] (qv::RingLook& r) { r.bipolar = true; }));
    EXPECT_TRUE (changed ([] (qv::RingLook& r) { r.assigned = false; }));
}
