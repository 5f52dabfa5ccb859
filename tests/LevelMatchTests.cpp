/*
 * Tests for the output-level match. Each test sets a patch on a ProcessorHarness, calls
 * matchOutputLevel, and reads the trim it wrote to the "autogain" parameter in dB. The trim is
 * then checked against two renders of the fixed test signal: the real chain with the trim added to
 * the output gain, and LevelMatchRender's own offline measurement. The trim lands on the loudness
 * target unless the peak limit or the trim's +6 / -24 dB range stops it first. Each helper builds
 * its own harness, so no state carries from one check to the next.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <map>

using namespace qvtest;

namespace
{
using Settings = std::map<juce::String, float>;

// 0 dB here would mean as loud as the test signal, so -1 asks for one decibel under it.
constexpr double targetDb = -1.0;     // loudness against the test signal
constexpr double peakLimitDb = -1.5;  // dBFS
// Serves as the closeness allowed to a target, and also as the margin by which a level must miss
// the target in the peak and clamp cases.
constexpr double toleranceDb = 0.25;

// Only the ids in the map are set, in the map's sorted order of ids.
void apply (ProcessorHarness& h, const Settings& settings)
{
    for (const auto& [id, value] : settings)
        h.set (id, value);
}

// Reads the parameter's live atomic value, which matchOutputLevel has just written.
float autoGainOf (const QuorvelAudioProcessor& p)
{
    return p.apvts.getRawParameterValue ("autogain")->load();
}

// A new harness per call, so the trim depends only on the patch and the rate. Two calls with the
// same arguments can be compared with exact equality.
float matchedTrim (const Settings& patch, double rate = 48000.0)
{
    ProcessorHarness h (rate);
    apply (h, patch);
    h.processor.matchOutputLevel();
    return autoGainOf (h.processor);
}

// Both channels hold the same mono signal, so the mid signal equals either channel.
juce::AudioBuffer<float> testSignal (int length)
{
    juce::AudioBuffer<float> b (2, length);
    qv::LevelMatchRender::fillTestSignal (b.getWritePointer (0), length);
    b.copyFrom (1, 0, b, 0, 0, length);
    return b;
}

// levelDb is relative to the test signal's RMS. peakDb is in dBFS.
struct Level
{
    double levelDb, peakDb;
};

// The test signal through the real chain at 48 kHz, later stages quiet, the trim applied as
// extra output gain (the chain multiplies output gain and trim alike). Measured as the match
// measures: the mid signal's RMS over the last 0.4 s against the test signal's, and the peak.
Level renderThroughChain (const Settings& patch, float trimDb)
{
    ProcessorHarness h;
    apply (h, patch);
    h.quietLaterStages();

    // The trim adds to the patch's own output gain, or to 0 when the patch sets none. For the
    // driven patch that is 6 + trim, which must stay within -24 ... 12 or the set value would be
    // limited.
    const auto outputDb = (patch.count ("output") != 0 ? patch.at ("output") : 0.0f) + trimDb;
    EXPECT_TRUE (outputDb >= -24.0f && outputDb <= 12.0f) << "trim does not fit the output range";
    h.set ("output", outputDb);

    // One second of signal, measured from sample 28800 (48000 - 19200) to the end.
    const auto length = 48000, from = length - (int) (0.4 * 48000);
    const auto out = h.run (testSignal (length));

    double sum = 0.0;
    float maxSample = 0.0f;
    for (int i = from; i < length; ++i)
    {
        const auto mid = 0.5 * (out.getSample (0, i) + out.getSample (1, i));
        sum += mid * mid;
        // The peak takes the larger of the two channels, while the RMS is taken on the mid signal.
        maxSample = juce::jmax (maxSample, std::abs (out.getSample (0, i)), std::abs (out.getSample (1, i)));
    }
    // Dividing by testRms makes 0 dB mean the same RMS as the input.
    return { decibels (std::sqrt (sum / (length - from)) / qv::LevelMatchRender::testRms), decibels (maxSample) };
}

// The patch rendered again through the match's own offline path at the trim it found.
Level renderOffline (const Settings& patch, float trimDb)
{
    ProcessorHarness h;
    apply (h, patch);
    // levelMatchPatch takes the processor's parameters as a patch, and measure renders it offline
    // at the given trim.
    const auto m = qv::LevelMatchRender (h.processor.levelMatchPatch(), 48000.0).measure (trimDb);
    return { m.levelDb, m.peakDb };
}

const Settings identity { { "mix", 0.0f } };
const Settings resonant { { "res", 0.9f }, { "cutoff", 200.0f } };
const Settings highPassed { { "mix", 0.0f }, { "flton", 1.0f }, { "flttype", 3.0f }, { "fltfreq", 2000.0f }, { "fltmix", 1.0f } };
const Settings driven { { "drive", 1.0f }, { "res", 0.9f }, { "clip", 1.0f }, { "output", 6.0f } };

// Envelope sustain 0.5 at depth 0.8: the gate holds 0.6 of the level while it sustains.
const Settings halfSustain { { "mix", 0.0f }, { "envon", 1.0f }, { "envs", 0.5f }, { "envdepth", 0.8f } };
// decibels (0.6) is about -4.44, so the target rises by about 2.89 dB to about +1.89.
const double halfSustainTargetDb = targetDb + 0.65 * -decibels (0.6);
} // namespace

//==============================================================================
TEST (LevelMatch, RepeatedCallsGiveTheSameTrim)
{
    ProcessorHarness h;
    apply (h, resonant);
    h.processor.matchOutputLevel();
    const auto first = autoGainOf (h.processor);

    // A second call on the same processor must give exactly the same trim.
    h.processor.matchOutputLevel();
    EXPECT_EQ (autoGainOf (h.processor), first);

    // Another patch between, then back: nothing carries over from one call to the next.
    h.set ("mix", 0.0f);
    h.processor.matchOutputLevel();
    EXPECT_NE (autoGainOf (h.processor), first);
    h.set ("mix", 1.0f);
    h.processor.matchOutputLevel();
    EXPECT_EQ (autoGainOf (h.processor), first);

    // A separate processor must give the same trim, bit for bit.
    EXPECT_EQ (matchedTrim (resonant), first) << "a second instance";
}

TEST (LevelMatch, UnpreparedProcessorMatchesAsAtFortyEightKilohertz)
{
    // Parameters are set directly because this processor is never prepared. Its match must then
    // equal a 48 kHz match and differ from a 44.1 kHz one.
    QuorvelAudioProcessor unprepared;
    for (const auto& [id, value] : resonant)
        qvtest::setParam (unprepared, id, value);
    unprepared.matchOutputLevel();

    EXPECT_EQ (autoGainOf (unprepared), matchedTrim (resonant, 48000.0));
    EXPECT_NE (autoGainOf (unprepared), matchedTrim (resonant, 44100.0)) << "the host's rate is used once prepared";
}

TEST (LevelMatch, IdentityPatchLandsOneDecibelUnderItsInput)
{
    // A trim of about -1 dB puts the identity patch on the target, so the chain alone passes the
    // test signal at about unity.
    const auto trim = matchedTrim (identity);
    EXPECT_NEAR (trim, -1.0, toleranceDb);
    EXPECT_NEAR (renderThroughChain (identity, trim).levelDb, targetDb, toleranceDb);
}

TEST (LevelMatch, EachPatchLandsOnItsTargetThePeakLimitOrAClamp)
{
    // Which limit decides the trim: the loudness target, the peak limit, or one end of the trim's
    // range.
    enum class Outcome
    {
        loudness,
        peak,
        upperClamp,
        lowerClamp
    };

    const struct
    {
        const char* name;
        Settings patch;
        Outcome outcome;
        // Defaults to targetDb. The envelope cases raise it by their allowance.
        double target = targetDb;
    } cases[] {
        { "resonant", resonant, Outcome::loudness },
        { "high-pass filtered", highPassed, Outcome::loudness },
        { "driven", driven, Outcome::loudness },
        { "envelope sustaining at 0.6", halfSustain, Outcome::loudness, halfSustainTargetDb },
        // The gate's full cut would allow 9 dB more, but the peak gets there first.
        { "envelope sustaining at 0", { { "mix", 0.0f }, { "envon", 1.0f }, { "envs", 0.0f }, { "envdepth", 1.0f } },
          Outcome::peak, targetDb + 9.0 },
        { "quiet output", { { "mix", 0.0f }, { "output", -24.0f } }, Outcome::upperClamp },
        { "loud bright resonance", { { "res", 0.97f }, { "spread", 1.0f }, { "cutoff", 12000.0f }, { "output", 12.0f } },
          Outcome::lowerClamp },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto trim = matchedTrim (c.patch);
        const auto heard = renderOffline (c.patch, trim);

        // Each outcome also checks that the limits that did not decide were not reached.
        switch (c.outcome)
        {
            case Outcome::loudness:
                EXPECT_NEAR (heard.levelDb, c.target, toleranceDb);
                EXPECT_LT (heard.peakDb, peakLimitDb + toleranceDb);
                break;
            case Outcome::peak:
                EXPECT_NEAR (heard.peakDb, peakLimitDb, toleranceDb);
                EXPECT_LT (heard.levelDb, c.target - toleranceDb);
                break;
            // The trim is at its +6 dB top, yet the level still falls short of the target and the
            // peak stays under the limit.
            case Outcome::upperClamp:
                EXPECT_NEAR (trim, 6.0f, 1.0e-4f);
                EXPECT_LT (heard.levelDb, c.target - toleranceDb) << "would go higher";
                EXPECT_LT (heard.peakDb, peakLimitDb - toleranceDb);
                break;
            // The trim is at its -24 dB floor, yet the level is still above the target.
            case Outcome::lowerClamp:
                EXPECT_NEAR (trim, -24.0f, 1.0e-4f);
                EXPECT_GT (heard.levelDb, c.target + toleranceDb) << "would go lower";
                break;
        }
    }
}

TEST (LevelMatch, OfflineRenderHearsWhatTheChainPlays)
{
    // The two renders must agree within 0.1 dB at the trim the match found.
    for (const auto* patch : { &identity, &resonant, &highPassed, &driven })
    {
        const auto trim = matchedTrim (*patch);
        const auto offline = renderOffline (*patch, trim);
        const auto chain = renderThroughChain (*patch, trim);
        EXPECT_NEAR (chain.levelDb, offline.levelDb, 0.1) << "trim " << trim;
    }
}

TEST (LevelMatch, UnclampedPatchesPlayWithinHalfADecibelOfEachOther)
{
    // The three patches are rendered through the real chain at their own matched trims.
    const auto resonantLevel = renderThroughChain (resonant, matchedTrim (resonant)).levelDb;
    const auto highPassedLevel = renderThroughChain (highPassed, matchedTrim (highPassed)).levelDb;
    const auto drivenLevel = renderThroughChain (driven, matchedTrim (driven)).levelDb;

    EXPECT_NEAR (resonantLevel, highPassedLevel, 0.5);
    EXPECT_NEAR (resonantLevel, drivenLevel, 0.5);
    EXPECT_NEAR (highPassedLevel, drivenLevel, 0.5);

    // Unmatched, the same patches lie more than 10 dB apart.
    EXPECT_GT (std::abs (renderThroughChain (resonant, 0.0f).levelDb - renderThroughChain (highPassed, 0.0f).levelDb), 10.0);
}

TEST (LevelMatch, EnvelopeAllowance)
{
    // With the envelope off, sustain and depth do not matter.
    EXPECT_EQ (qv::envelopeAllowanceDb (false, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ (qv::envelopeAllowanceDb (true, 1.0f, 1.0f), 0.0f) << "full sustain takes nothing away";
    EXPECT_EQ (qv::envelopeAllowanceDb (true, 0.0f, 0.0f), 0.0f) << "depth 0 takes nothing away";

    // Sustain 0 at full depth counts as a gain of 0.02 (-34 dB): the allowance is at its most.
    EXPECT_FLOAT_EQ (qv::envelopeAllowanceDb (true, 0.0f, 1.0f), 9.0f);
    // Sustain -1 and depth 2 are limited to 0 and 1, which gives the same 9 dB as the line above.
    EXPECT_FLOAT_EQ (qv::envelopeAllowanceDb (true, -1.0f, 2.0f), 9.0f) << "inputs limited to 0 ... 1";

    // Sustain 0.5 at depth 0.8 should give about 2.89 dB, the rise built into halfSustainTargetDb.
    EXPECT_NEAR (qv::envelopeAllowanceDb (true, 0.5f, 0.8f), halfSustainTargetDb - targetDb, 1.0e-4);

    // The allowance raises the trim by itself when nothing else limits it.
    EXPECT_NEAR (matchedTrim (halfSustain) - matchedTrim (identity), halfSustainTargetDb - targetDb, toleranceDb);
}

TEST (LevelMatch, KeyModeMatchesTheSnappedCutoff)
{
    // A ringing resonance against a narrow band-pass: where it sits in the band moves its level.
    const Settings base { { "res", 1.0f }, { "spread", 0.0f }, { "flton", 1.0f }, { "flttype", 4.0f },
                          { "fltfreq", 1568.0f }, { "fltres", 1.0f }, { "fltmix", 1.0f } };

    // The same band-passed patch, varied only by cutoff and Key Mode.
    auto with = [&] (float cutoff, float keyOn)
    {
        auto patch = base;
        patch["cutoff"] = cutoff;
        patch["keyon"] = keyOn;
        return matchedTrim (patch);
    };

    // Key Mode at 403 Hz must match an unkeyed patch at the snapped cutoff within 0.01 dB, and
    // must differ from an unkeyed 403 Hz by more than half a decibel.
    const auto keyed = with (403.0f, 1.0f);
    EXPECT_NEAR (keyed, with (qv::snapToSemitone (403.0f), 0.0f), 0.01);
    EXPECT_GT (std::abs (keyed - with (403.0f, 0.0f)), 0.5) << "Key Mode must move the tuning";
}

TEST (LevelMatch, ReadsTheLiveParameterValuesNotTheStoredTree)
{
    ProcessorHarness h;
    apply (h, identity);
    h.set ("output", 12.0f);

    // The tree's stored property follows the parameter only later, on the message thread's timer.
    const auto stored = h.processor.apvts.state.getChildWithProperty ("id", "output");
    ASSERT_TRUE (stored.isValid());
    // The tree still holds 0 although the parameter was set to 12.
    EXPECT_FLOAT_EQ ((float) stored["value"], 0.0f) << "precondition: the tree lags";

    h.processor.matchOutputLevel();
    // If the live value of 12 dB is used, the trim comes out 12 dB below the identity patch's
    // trim.
    EXPECT_NEAR (autoGainOf (h.processor), matchedTrim (identity) - 12.0f, 0.05);
}

TEST (LevelMatch, SilentRenderKeepsTheTrimAtZero)
{
    qv::LevelMatchPatch silent;
    silent.mix = 0.0f;
    // 10 to the power -100 is below the smallest float, so the output gain underflows to 0.
    silent.outputDb = -2000.0f; // a gain of exactly 0

    const auto m = qv::LevelMatchRender (silent, 48000.0).measure (0.0);
    // Silence measures at the -90 dB floor, and the search then leaves the trim at 0 instead of
    // driving it to a clamp.
    EXPECT_EQ (m.levelDb, -90.0);
    EXPECT_EQ (m.peakDb, -90.0);
    EXPECT_EQ (qv::findLevelMatchTrim (silent, 48000.0), 0.0);
}

TEST (LevelMatch, TestSignalIsFixedPinkNoiseAtMinusEighteenDecibels)
{
    // Two calls give bitwise equal buffers, so the noise is generated the same way every time.
    const auto a = testSignal (48000), b = testSignal (48000);
    EXPECT_EQ (0, std::memcmp (a.getReadPointer (0), b.getReadPointer (0), sizeof (float) * 48000));
    EXPECT_NEAR (rms (a, 0, 0, 48000), qv::LevelMatchRender::testRms, 1.0e-5);

    // Pink: the same power in every octave (white noise would give 9 dB more three octaves up).
    auto bandPowerDb = [&a] (float low, float high)
    {
        // Each band edge is a cascade of two second-order filters. The first 4800 samples (0.1 s)
        // are skipped while the filters settle.
        juce::dsp::IIR::Filter<float> hp, lp, hp2, lp2;
        hp.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (48000.0, low);
        hp2.coefficients = hp.coefficients;
        lp.coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (48000.0, high);
        lp2.coefficients = lp.coefficients;
        double sum = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            const auto y = lp2.processSample (lp.processSample (hp2.processSample (hp.processSample (a.getSample (0, i)))));
            if (i >= 4800)
                sum += (double) y * y;
        }
        return 10.0 * std::log10 (sum);
    };
    // 2-4 kHz lies three octaves above 250-500 Hz, and the two bands must hold the same power
    // within 1.5 dB.
    EXPECT_NEAR (bandPowerDb (2000.0f, 4000.0f) - bandPowerDb (250.0f, 500.0f), 0.0, 1.5);
}

TEST (LevelMatch, LeavesTheAudioPathAlone)
{
    // Matching in the middle of a stream changes nothing that is heard while Auto Level is off.
    auto stream = [] (bool matchBetween)
    {
        // The same seeded 0.2 s noise is played twice, with the match called between the two runs
        // or not. Only the second run's output is compared, bit for bit.
        ProcessorHarness h;
        apply (h, resonant);
        h.quietLaterStages();
        const auto input = noise (0.2f, 9600, 3);
        h.run (input);
        if (matchBetween)
            h.processor.matchOutputLevel();
        return h.run (input);
    };

    const auto plain = stream (false), matched = stream (true);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (0, std::memcmp (plain.getReadPointer (ch), matched.getReadPointer (ch), sizeof (float) * 9600));
}
