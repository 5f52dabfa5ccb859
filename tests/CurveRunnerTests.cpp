/*
 * Tests the processor's per-curve runners: phase steps from tempo or free rate, song-position
 * lock, one-shot, loop and ping-pong motion, trigger modes, output shaping, and how curves move
 * between slots, the state tree and the audio copy. Most tests use watch to route one curve to the
 * cutoff at full amount. They then read the cutoff offset as the curve's output and curvePlayheads
 * as its phase. Runs go through CurveRunnerAccess, which takes the played parameter values first,
 * so values given to set apply on the next run.
 */
#include "CurveRunnerAccess.h"
#include "ProcessorHarness.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include <gtest/gtest.h>

using qvtest::makeCurve;
using Access = CurveRunnerAccess;

namespace
{
// These values are the choice indices the loop, trig and div parameters take; only the divisions
// used here are named.
enum Loop { loopMode = 0, oneShot = 1, pingPong = 2 };
enum Trigger { restart = 0, freeRun = 1, randomStart = 2 };
enum Div { freeRate = 0, oneBar = 4, half = 6, quarter = 9, eighthTriplet = 13, thirtySecond = 16 };

// A straight line from 0 to 1, so its output equals the phase it is read at.
const auto ramp = makeCurve (qv::Curve::linear, { { 0, 0, 0 }, { 1, 1, 0 } });
} // namespace

class CurveRunner : public ::testing::Test
{
protected:
    // Row 1 routes the curve to the cutoff at amount 1, so the cutoff's offset is the curve's output.
    void watch (int curveNumber)
    {
        // Curve sources are numbered from 1, while playhead and the Access helpers take indexes
        // from 0.
        set (qv::modParamId (1, "src"), (float) curveNumber);
        set (qv::modParamId (1, "dst"), (float) qv::ModDest::Cutoff);
        set (qv::modParamId (1, "amt"), 1.0f);
    }

    void set (const juce::String& id, float value) { qvtest::setParam (processor, id, value); }
    void setCurveParam (int curveNumber, const char* suffix, float value) { set (qv::curveParamId (curveNumber, suffix), value); }

    float output() const { return Access::offset (processor, qv::ModDest::Cutoff); }
    float playhead (int index) const { return processor.curvePlayheads[(size_t) index].load(); }
    void run (int numSamples, double bpm = 120.0, double ppq = 0.0, bool playing = false)
    {
        Access::run (processor, numSamples, bpm, ppq, playing);
    }

    QuorvelAudioProcessor processor;
};

TEST_F (CurveRunner, FreshProcessorHoldsTheDefaults)
{
    // Indexes -1 and numCurves lie just outside the range and must also read as the default.
    for (int i = -1; i <= qv::numCurves; ++i)
        EXPECT_TRUE (qvtest::identical (processor.readCurve (i), qv::Curve())) << "slot " << i;

    for (int i = 0; i < qv::numCurves; ++i)
    {
        EXPECT_EQ (Access::sampleRate (processor, i), 48000.0);
        EXPECT_EQ (Access::phase (processor, i), 0.0);
        EXPECT_TRUE (Access::forward (processor, i));
        EXPECT_EQ (playhead (i), 0.0f);
        // No curve property is in the state until a curve is set.
        EXPECT_TRUE (processor.apvts.state.getProperty ("curve" + juce::String (i + 1)).isVoid());
    }
}

TEST_F (CurveRunner, PrepareAndResetRewind)
{
    setCurveParam (1, "loop", pingPong);
    // At 1 kHz, curve 1's one-second cycle moves 0.3 per 300-sample block.
    Access::prepare (processor, 1000.0);
    for (int b = 0; b < 4; ++b)
        run (300); // 1 s cycle: 0.3, 0.6, 0.9, then turns at 1
    ASSERT_FALSE (Access::forward (processor, 0));

    Access::reset (processor);
    EXPECT_EQ (Access::phase (processor, 0), 0.0);
    EXPECT_TRUE (Access::forward (processor, 0));
    EXPECT_EQ (Access::sampleRate (processor, 0), 1000.0) << "reset keeps the rate";

    run (300);
    // Preparing at a new rate also rewinds and sets the rate on the last runner too.
    Access::prepare (processor, 44100.0);
    EXPECT_EQ (Access::phase (processor, 0), 0.0);
    EXPECT_EQ (Access::sampleRate (processor, 4), 44100.0);
}

TEST_F (CurveRunner, TempoSyncedIncrements)
{
    const struct
    {
        int div;
        double bpm, sampleRate;
        int blockSize;
        double increment;
    } cases[] {
        { quarter, 120.0, 48000.0, 480, 0.02 },             // 0.5 s cycle
        { oneBar, 60.0, 44100.0, 441, 0.0025 },             // 4 s cycle
        { eighthTriplet, 90.0, 48000.0, 64, 0.006 },        // 2/9 s cycle
        { thirtySecond, 200.0, 96000.0, 1, 1.0 / 3600.0 },  // 37.5 ms cycle
        { quarter, 120.0, 48000.0, 0, 1.0 / 24000.0 },      // an empty block counts as one sample
    };

    // The step per block is block length over cycle length. A quarter at 120 BPM lasts 0.5 s, so
    // 480 samples at 48 kHz (0.01 s) step 0.02, and ten blocks reach 0.2. prepare rewinds before
    // each case.
    for (const auto& c : cases)
    {
        Access::prepare (processor, c.sampleRate);
        setCurveParam (1, "div", (float) c.div);
        setCurveParam (1, "trig", freeRun); // no song lock
        for (int b = 0; b < 10; ++b)
            run (c.blockSize, c.bpm, 0.0, true);

        // Every case stays under one cycle after ten blocks, so no wrap hides the sum.
        EXPECT_NEAR (playhead (0), 10.0 * c.increment, 1e-6) << "div " << c.div << " at " << c.bpm << " BPM";
    }
}

TEST_F (CurveRunner, FreeRateLoopsRoundTheCycle)
{
    // Curve 2's rate is 2 s: 300 samples at 1 kHz are 0.15 of a cycle.
    Access::prepare (processor, 1000.0);
    // After seven blocks the phase reaches 1.05 and wraps to 0.05, keeping the overshoot rather
    // than restarting at 0.
    const double expected[] { 0.15, 0.3, 0.45, 0.6, 0.75, 0.9, 0.05, 0.2 };
    for (auto e : expected)
    {
        run (300, 120.0, 0.0, true);
        EXPECT_NEAR (playhead (1), e, 1e-6);
    }
}

TEST_F (CurveRunner, SongPositionLock)
{
    processor.setCurve (0, ramp);
    watch (1);

    // Unlocked curves go on from phase 0.6.
    const struct
    {
        const char* what;
        int div, loop, trig;
        bool playing;
        double ppq, startPhase;
    } cases[] {
        { "1/4 at ppq 10.25", quarter, loopMode, restart, true, 10.25, 0.25 },
        { "1/2 at ppq 3", half, loopMode, restart, true, 3.0, 0.5 },
        { "pre-roll", quarter, loopMode, restart, true, -0.25, 0.75 },
        { "ping pong locked too", oneBar, pingPong, restart, true, 5.0, 0.25 },
        { "one shot runs freely", quarter, oneShot, restart, true, 10.25, 0.6 },
        { "free run trigger", quarter, loopMode, freeRun, true, 10.25, 0.6 },
        { "random trigger", quarter, loopMode, randomStart, true, 10.25, 0.6 },
        { "stopped", quarter, loopMode, restart, false, 10.25, 0.6 },
        { "free rate", freeRate, loopMode, restart, true, 10.25, 0.6 },
    };

    for (const auto& c : cases)
    {
        setCurveParam (1, "div", (float) c.div);
        setCurveParam (1, "loop", (float) c.loop);
        setCurveParam (1, "trig", (float) c.trig);
        // Phase 0.6 is where an unlocked runner goes on from; a locked one must jump to the song
        // position.
        Access::setPhase (processor, 0, 0.6);
        // Ping pong starts going backward, so the forward check below shows that the lock also
        // sets the direction.
        Access::setForward (processor, 0, c.loop != pingPong);

        // At 120 BPM, 48 samples move a one-beat cycle by 0.002, inside the 0.01 window. The
        // locked phase is beats over cycle beats, wrapped: ppq 10.25 over one beat gives 0.25, ppq
        // 3 over two beats gives 0.5, -0.25 wraps to 0.75, and ppq 5 over a four-beat bar gives
        // 0.25.
        run (48, 120.0, c.ppq, c.playing);

        EXPECT_NEAR (output(), c.startPhase, 1e-5) << c.what << ": the value is read at the block's start";
        EXPECT_GT (playhead (0), c.startPhase) << c.what;
        EXPECT_LT (playhead (0), c.startPhase + 0.01) << c.what;
        EXPECT_TRUE (Access::forward (processor, 0)) << c.what;
    }
}

TEST_F (CurveRunner, OneShotStopsAtTheEndUntilTriggered)
{
    // Curve 2 runs at its two-second free rate, 0.15 per 300-sample block at 1 kHz, so seven
    // blocks reach 1.05, which is held at 1.
    processor.setCurve (1, makeCurve (qv::Curve::linear, { { 0, 0.2f, 0 }, { 1, 0.7f, 0 } }));
    watch (2);
    setCurveParam (2, "loop", oneShot);
    setCurveParam (2, "trig", freeRun);
    Access::prepare (processor, 1000.0);

    for (int b = 0; b < 10; ++b)
        run (300); // 0.15 per block, past the end after 7 blocks
    EXPECT_EQ (playhead (1), 1.0f);
    // At the end, the output is the last point's y.
    EXPECT_FLOAT_EQ (output(), 0.7f);

    Access::fireTriggers (processor); // FREE RUN leaves it at the end
    run (300);
    EXPECT_EQ (playhead (1), 1.0f);

    setCurveParam (2, "trig", restart);
    Access::fireTriggers (processor);
    // The output is read at the block's start, so it shows the first point's 0.2 while the
    // play-head has already moved 0.15.
    run (300);
    EXPECT_FLOAT_EQ (output(), 0.2f);
    EXPECT_NEAR (playhead (1), 0.15, 1e-6);
}

TEST_F (CurveRunner, PingPongTurnsExactlyAtTheEnds)
{
    setCurveParam (1, "loop", pingPong);
    Access::prepare (processor, 1000.0); // curve 1: 1 s cycle, 0.3 per block of 300

    // A step past an end stops exactly on that end and turns, rather than folding the overshoot
    // back. So 0.9 plus 0.3 gives 1.0, not 0.8, and 0.1 minus 0.3 gives 0.0.
    const struct { double phase; bool forward; } expected[] {
        { 0.3, true }, { 0.6, true }, { 0.9, true }, { 1.0, false }, { 0.7, false },
        { 0.4, false }, { 0.1, false }, { 0.0, true }, { 0.3, true },
    };
    for (const auto& e : expected)
    {
        run (300);
        // The ends are compared exactly, because the runner must land on them.
        if (e.phase == 0.0 || e.phase == 1.0)
            EXPECT_EQ (Access::phase (processor, 0), e.phase);
        else
            EXPECT_NEAR (Access::phase (processor, 0), e.phase, 1e-6);
        EXPECT_EQ (Access::forward (processor, 0), e.forward) << "at phase " << e.phase;
    }
}

TEST_F (CurveRunner, TriggerModes)
{
    for (int trig : { restart, freeRun, randomStart })
    {
        setCurveParam (3, "trig", (float) trig);
        // Starting at 0.6 going backward shows which of phase and direction each mode resets.
        Access::setPhase (processor, 2, 0.6);
        Access::setForward (processor, 2, false);

        // No block runs after the triggers, so the phase seen comes from the trigger alone.
        Access::fireTriggers (processor);

        const auto phase = Access::phase (processor, 2);
        switch (trig)
        {
            case restart:
                EXPECT_EQ (phase, 0.0);
                EXPECT_TRUE (Access::forward (processor, 2));
                break;
            case freeRun:
                EXPECT_EQ (phase, 0.6);
                EXPECT_FALSE (Access::forward (processor, 2));
                break;
            default:
                EXPECT_GE (phase, 0.0);
                EXPECT_LT (phase, 1.0);
                EXPECT_TRUE (Access::forward (processor, 2));
                break;
        }
    }
}

// The RANDOM trigger runs on the audio thread: it draws from the processor's own generator, never
// from JUCE's shared one (not thread-safe, and drawn from on the message thread), and a seeded
// processor draws the same start phases every time.
TEST (CurveRandomTrigger, DrawsFromTheProcessorsOwnSeededGenerator)
{
    // The phases each of five transport starts gives the five curves.
    auto startPhases = [] (std::optional<juce::int64> seed)
    {
        // Each call builds a fresh processor, so runs with the same seed start from the same
        // state.
        qvtest::ProcessorHarness host;
        if (seed)
            host.processor.seedDice (*seed);
        host.processor.prepareToPlay (host.sampleRate, host.blockSize); // seeds the audio thread's generator
        for (int n = 1; n <= qv::numCurves; ++n)
            host.set (qv::curveParamId (n, "trig"), (float) randomStart);

        std::vector<double> phases;
        for (int start = 0; start < 5; ++start)
        {
            // A stopped block followed by a playing one makes a transport start, which fires the
            // RANDOM triggers.
            host.playHead.playing = false;
            host.run (qvtest::silence (64));
            host.playHead.playing = true;
            host.run (qvtest::silence (1));
            for (int i = 0; i < qv::numCurves; ++i)
                phases.push_back (Access::phase (host.processor, i));
        }
        return phases;
    };

    auto shared = juce::Random::getSystemRandom(); // a copy: the shared generator's next draws
    const auto seeded = startPhases (7);
    EXPECT_EQ (juce::Random::getSystemRandom().nextInt64(), shared.nextInt64()) << "the shared generator was not drawn from";

    EXPECT_EQ (startPhases (7), seeded) << "the same seed, the same start phases";
    EXPECT_NE (startPhases (8), seeded);
    // Two unseeded processors must differ, so each one seeds itself apart from the other.
    EXPECT_NE (startPhases ({}), startPhases ({})) << "unseeded processors start apart";

    // Still uniform over a cycle.
    const auto many = [&]
    {
        std::vector<double> all;
        for (juce::int64 seed = 1; seed <= 8; ++seed)
            for (auto phase : startPhases (seed))
                all.push_back (phase);
        return all;
    }();
    // The phases from eight seeds must reach below 0.05 and above 0.95, and average within 0.06 of
    // 0.5.
    const auto [lowest, highest] = std::minmax_element (many.begin(), many.end());
    EXPECT_GE (*lowest, 0.0);
    EXPECT_LT (*highest, 1.0);
    EXPECT_LT (*lowest, 0.05);
    EXPECT_GT (*highest, 0.95);
    EXPECT_NEAR (std::accumulate (many.begin(), many.end(), 0.0) / (double) many.size(), 0.5, 0.06);
}

TEST_F (CurveRunner, OutputFollowsPolarityDepthAndBypass)
{
    const struct
    {
        float y, polar, depth, off, expected;
    } cases[] {
        { 0.8f, 0, 1.0f, 0, 0.8f },
        { 0.8f, 0, 0.5f, 0, 0.4f },
        { 0.8f, 1, 0.5f, 0, 0.3f },
        { 0.2f, 1, 1.0f, 0, -0.6f },
        { 0.8f, 1, 0.0f, 0, 0.0f },
        { 0.8f, 0, 1.0f, 1, 0.0f },
    };

    // Depth scales the output, and bipolar maps y from 0..1 to -1..1 first. So y 0.8 at depth 0.5
    // gives (2·0.8 − 1)·0.5 = 0.3, and y 0.2 at full depth gives -0.6. Off gives 0.
    watch (1);
    for (const auto& c : cases)
    {
        // A flat curve has the same y at every phase, so the output does not depend on where the
        // play-head is.
        processor.setCurve (0, makeCurve (qv::Curve::smooth, { { 0, c.y, 0 }, { 1, c.y, 0 } }));
        setCurveParam (1, "polar", c.polar);
        setCurveParam (1, "depth", c.depth);
        setCurveParam (1, "off", c.off);

        const auto before = playhead (0);
        // 4800 samples is a tenth of a second at the default 48 kHz.
        run (4800);
        EXPECT_NEAR (output(), c.expected, 1e-6f) << "y " << c.y << " polar " << c.polar << " depth " << c.depth << " off " << c.off;
        EXPECT_NE (playhead (0), before) << "the play-head moves, bypassed or not";
    }
}

TEST_F (CurveRunner, BusySlotKeepsThePreviousCopy)
{
    const auto first = makeCurve (qv::Curve::step, { { 0, 0.8f, 0 }, { 1, 0.8f, 0 } });
    const auto second = makeCurve (qv::Curve::step, { { 0, 0.3f, 0 }, { 1, 0.3f, 0 } });
    watch (1);
    processor.setCurve (0, first);
    run (64);
    ASSERT_TRUE (qvtest::identical (Access::audioCurve (processor, 0), first));

    // A writer stuck between its two counter steps: every read attempt fails.
    auto& sequence = Access::slotSequence (processor, 0);
    // One increment makes the counter show a write under way, so every read of the slot fails.
    sequence.fetch_add (1);
    Access::slotCurve (processor, 0) = second;
    run (64);
    EXPECT_TRUE (qvtest::identical (Access::audioCurve (processor, 0), first));
    EXPECT_FLOAT_EQ (output(), 0.8f);
    EXPECT_TRUE (qvtest::identical (processor.readCurve (0), qv::Curve())) << "the display falls back to the default";

    // The second increment ends the write, and the next block copies second into the audio curve.
    sequence.fetch_add (1);
    run (64);
    EXPECT_TRUE (qvtest::identical (Access::audioCurve (processor, 0), second));
    EXPECT_FLOAT_EQ (output(), 0.3f);
}

TEST_F (CurveRunner, SetCurveStoresTheSlotAndTheState)
{
    const auto c = makeCurve (qv::Curve::step, { { 0, 0.25f, 0.5f }, { 0.5f, 1, 0 }, { 1, 0, -0.5f } });
    // Index 3 is stored under the 1-based name curve4.
    processor.setCurve (3, c);
    EXPECT_TRUE (qvtest::identical (processor.readCurve (3), c));
    EXPECT_EQ (processor.apvts.state.getProperty ("curve4").toString(), c.toString());

    // The whole state XML is compared, so any write from an out-of-range call would show.
    const auto before = processor.apvts.state.createXml()->toString();
    processor.setCurve (-1, c);
    processor.setCurve (5, c);
    EXPECT_EQ (processor.apvts.state.createXml()->toString(), before) << "indexes outside 0 ... 4 are ignored";
}

TEST_F (CurveRunner, SetCurveKeepsCountsInsideTheArray)
{
    auto many = makeCurve (qv::Curve::linear, {});
    for (int i = 0; i < qv::Curve::maxPoints; ++i)
        many.points[(size_t) i] = { (float) i / 31.0f, 0.5f, 0.0f };
    // A count of 2^20 is far past the array; the stored count and the saved text both stop at
    // maxPoints.
    many.numPoints = 1 << 20;
    processor.setCurve (0, many);
    EXPECT_EQ (processor.readCurve (0).numPoints, qv::Curve::maxPoints);
    EXPECT_EQ (qv::Curve::fromString (processor.apvts.state.getProperty ("curve1")).numPoints, qv::Curve::maxPoints);

    auto none = many;
    // A negative count is stored as 0 points and saved as the mode followed by an empty point
    // list.
    none.numPoints = -7;
    processor.setCurve (1, none);
    EXPECT_EQ (processor.readCurve (1).numPoints, 0);
    EXPECT_EQ (processor.apvts.state.getProperty ("curve2").toString(), "0|");

    watch (2);
    run (64);
    EXPECT_FLOAT_EQ (output(), 0.5f) << "a curve short of points still plays its first two entries";
}

TEST_F (CurveRunner, LoadCurvesFromState)
{
    const auto valid = makeCurve (qv::Curve::linear, { { 0, 0, 0 }, { 0.5f, 1, 0.25f }, { 1, 0, 0 } });
    // Slots 2 and 4 hold a valid curve first, so the load must reset them rather than leave them
    // as they were.
    processor.setCurve (2, valid);
    processor.setCurve (4, valid);

    auto& state = processor.apvts.state;
    // Property names are 1-based, so curve1 fills slot 0. Garbage, empty or missing properties
    // give the default curve, and curve4 was never set.
    state.setProperty ("curve1", valid.toString(), nullptr);
    state.setProperty ("curve2", "garbage", nullptr);
    state.setProperty ("curve3", "", nullptr);
    state.removeProperty ("curve5", nullptr);

    processor.loadCurvesFromState();

    EXPECT_TRUE (qvtest::identical (processor.readCurve (0), valid));
    for (int i : { 1, 2, 3, 4 })
        EXPECT_TRUE (qvtest::identical (processor.readCurve (i), qv::Curve())) << "slot " << i;
    EXPECT_EQ (state.getProperty ("curve2").toString(), "garbage") << "the state is not written back";
    EXPECT_FALSE (state.hasProperty ("curve4"));
}
