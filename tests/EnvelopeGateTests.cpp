#include "EnvelopeGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The envelope gate alone: its gain is read from a constant input, so the output is the gain.

namespace
{
qv::EnvelopeGate::Settings gateSettings (float thresholdDb, float attackMs, float sustain = 1.0f)
{
    qv::EnvelopeGate::Settings s;
    s.thresholdDb = thresholdDb;
    s.attackMs = attackMs;
    s.decayMs = 50.0f;
    s.sustain = sustain;
    s.releaseMs = 1.0f;
    s.depth = 1.0f;
    return s;
}

// The gate's gain over `length` samples of a constant level on both channels.
std::vector<float> gains (qv::EnvelopeGate& gate, float level, int length, const qv::EnvelopeGate::Settings& s)
{
    juce::AudioBuffer<float> block (2, length);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), level, length);
    gate.process (block, length, true, s);

    std::vector<float> result ((size_t) length);
    for (int i = 0; i < length; ++i)
        result[(size_t) i] = block.getSample (0, i) / level;
    return result;
}

float decibelsToGain (float db) { return std::pow (10.0f, db / 20.0f); }

// Switched on, the gate starts open; silence lets it release until it is closed and at rest.
void closeOnSilence (qv::EnvelopeGate& gate, const qv::EnvelopeGate::Settings& s)
{
    gains (gate, 0.0f, 2000, s);
    ASSERT_EQ (gate.envStage, qv::EnvelopeGate::idle);
}
} // namespace

TEST (EnvelopeGate, AttackReachesFullLevelInItsTimeAtTheRate)
{
    const struct
    {
        double rate;
        float attackMs;
        int samplesToFull; // the sample (0-based) at which the gain first reaches 1
    } cases[] {
        { 44100.0, 0.1f, 4 },   // 4.41 samples: steps of 1/4.41, full at the fifth
        { 44100.0, 0.01f, 4 },  // below 0.1 ms counts as 0.1 ms
        { 48000.0, 1.0f, 47 },  // 48 steps of 1/48
        { 96000.0, 2.5f, 239 },
        { 8000.0, 0.1f, 0 },    // under a sample: full at once
    };

    for (const auto& c : cases)
    {
        qv::EnvelopeGate gate;
        gate.prepare (c.rate);
        closeOnSilence (gate, gateSettings (-60.0f, c.attackMs));
        // Far above the threshold, the gate opens on the first sample.
        const auto g = gains (gate, 0.5f, 2000, gateSettings (-60.0f, c.attackMs));

        int firstFull = -1;
        for (size_t i = 0; i < g.size() && firstFull < 0; ++i)
            if (g[i] == 1.0f)
                firstFull = (int) i;

        EXPECT_NEAR (firstFull, c.samplesToFull, 1) << c.rate << " Hz, " << c.attackMs << " ms";
        if (c.samplesToFull > 2)
        {
            EXPECT_LT (g[0], 2.0f / (float) c.samplesToFull) << "the attack starts from 0";
            EXPECT_NEAR (g[(size_t) c.samplesToFull / 2], 0.5f, 1.5f / (float) c.samplesToFull) << "the attack is linear";
        }
    }
}

TEST (EnvelopeGate, OpensAtTheThresholdAndClosesThreeDecibelsUnderIt)
{
    const struct
    {
        float thresholdDb, openLevelDb, holdLevelDb, closeLevelDb;
    } cases[] { { -40.0f, -39.9f, -42.8f, -43.2f }, { -12.0f, -11.9f, -14.8f, -15.2f }, { 0.0f, 0.05f, -2.8f, -3.2f } };

    for (const auto& c : cases)
    {
        qv::EnvelopeGate gate;
        gate.prepare (48000.0);
        const auto s = gateSettings (c.thresholdDb, 0.1f);
        const auto length = 9600; // the follower settles on a constant level well within this

        EXPECT_EQ (gains (gate, decibelsToGain (c.thresholdDb - 0.1f), length, s).back(), 0.0f)
            << c.thresholdDb << " dB: just under the threshold stays closed";
        EXPECT_EQ (gains (gate, decibelsToGain (c.openLevelDb), length, s).back(), 1.0f)
            << c.thresholdDb << " dB: reaching the threshold opens";
        EXPECT_EQ (gains (gate, decibelsToGain (c.holdLevelDb), length, s).back(), 1.0f)
            << c.thresholdDb << " dB: less than 3 dB under it stays open";
        EXPECT_EQ (gains (gate, decibelsToGain (c.closeLevelDb), length, s).back(), 0.0f)
            << c.thresholdDb << " dB: more than 3 dB under it closes and releases";
    }
}

TEST (EnvelopeGate, DecaysToSustainAndTurnsTheOutputDownByDepth)
{
    qv::EnvelopeGate gate;
    gate.prepare (48000.0);
    auto s = gateSettings (-60.0f, 0.1f, 0.25f);
    s.depth = 0.5f;
    closeOnSilence (gate, s);

    // Attack (5 samples), decay of 50 ms for a full swing: 0.75 of it takes 1800 samples.
    const auto g = gains (gate, 0.5f, 4800, s);
    EXPECT_NEAR (g[4], 1.0f, 1.0e-6f);
    EXPECT_GT (g[1000], 1.0f - 0.5f * 0.75f);
    EXPECT_NEAR (g[2000], 1.0f - 0.5f * (1.0f - 0.25f), 1.0e-6f);
    EXPECT_NEAR (gate.envLevel, 0.25f, 1.0e-6f);
    EXPECT_EQ (gate.envStage, qv::EnvelopeGate::sustain);
}

TEST (EnvelopeGate, SwitchingOnStartsFromTheGainPassingAndOffFadesTheCutOut)
{
    qv::EnvelopeGate gate;
    gate.prepare (48000.0);
    auto s = gateSettings (-20.0f, 0.1f);
    s.releaseMs = 100.0f; // 4800 samples for a full swing

    // Switched on under the threshold: it passes everything at first, then releases on its own time.
    auto g = gains (gate, decibelsToGain (-30.0f), 9600, s);
    EXPECT_NEAR (g[0], 1.0f, 0.001f) << "the first sample passes as it did with the gate off";
    EXPECT_NEAR (g[2400], 0.5f, 0.01f) << "half way through the release";
    EXPECT_EQ (g[6000], 0.0f);
    EXPECT_FALSE (gate.envGateOpen);

    // Switched off while it cuts everything: the cut fades out over 0.05 s, then nothing moves.
    juce::AudioBuffer<float> block (2, 4800);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.5f, 4800);
    EXPECT_EQ (gate.process (block, 4800, false, s), 1.0f) << "a gate switched off shows full level";
    EXPECT_NEAR (block.getSample (0, 0) / 0.5f, 1.0f / 2400.0f, 1.0e-6f);
    EXPECT_NEAR (block.getSample (0, 1199) / 0.5f, 0.5f, 1.0e-6f);
    EXPECT_EQ (block.getSample (1, 2399), 0.5f);
    EXPECT_EQ (block.getSample (1, 4799), 0.5f);
    EXPECT_EQ (gate.envStage, qv::EnvelopeGate::idle) << "switching off leaves the state as it is";

    // Switched on again over a loud input: open at once, no attack from 0.
    g = gains (gate, 0.5f, 100, s);
    EXPECT_NEAR (g[0], 1.0f, 0.001f);
    EXPECT_EQ (g[99], 1.0f);
    EXPECT_TRUE (gate.envGateOpen);
}

TEST (EnvelopeGate, DepthAndSustainGlideToNewValues)
{
    qv::EnvelopeGate gate;
    gate.prepare (48000.0);
    auto s = gateSettings (-60.0f, 0.1f, 0.5f);
    s.decayMs = 1.0f;
    gains (gate, 0.5f, 4800, s); // in sustain: gain 0.5

    // Sustain 0.5 to 0.1 and depth 1 to 0.5: the gain moves from 0.5 to 0.55 over 0.02 s, never in a step.
    s.sustain = 0.1f;
    s.depth = 0.5f;
    const auto g = gains (gate, 0.5f, 1920, s);
    auto largestStep = std::abs (g[0] - 0.5f);
    for (size_t i = 1; i < g.size(); ++i)
        largestStep = juce::jmax (largestStep, std::abs (g[i] - g[i - 1]));
    EXPECT_LT (largestStep, 0.001f);
    EXPECT_NEAR (g.back(), 1.0f - 0.5f * 0.9f, 1.0e-5f);
}

TEST (EnvelopeGate, NonFiniteInputLeavesTheFollowerFinite)
{
    qv::EnvelopeGate gate;
    gate.prepare (48000.0);
    const auto s = gateSettings (-30.0f, 1.0f);

    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    block.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    block.setSample (1, 20, std::numeric_limits<float>::infinity());
    gate.process (block, 256, true, s);
    EXPECT_TRUE (std::isfinite (gate.envFollower));
    EXPECT_TRUE (std::isfinite (gate.envLevel));

    EXPECT_EQ (gains (gate, 0.5f, 4800, s).back(), 1.0f) << "the gate still opens afterwards";
}

TEST (EnvelopeGate, ANewPatchStartsFromTheStateItsOwnSettingsGive)
{
    // Whatever the gate did for the patch before (off, open at full level, closed), a new patch's
    // gate stands where its settings put it on the signal now: open at its sustain over the
    // threshold, closed under it, no cut when it is off. The gain passing gets there within
    // 1 ms, in steps no larger than a 1 ms ramp's.
    constexpr double rate = 48000.0;
    constexpr int bridge = 48;
    auto deep = gateSettings (-30.0f, 0.1f, 0.25f);
    deep.depth = 0.9f;
    deep.decayMs = 400.0f;
    deep.releaseMs = 400.0f;
    const auto open = 1.0f - 0.9f * (1.0f - 0.25f), closed = 1.0f - 0.9f;
    const auto loud = decibelsToGain (-20.0f), quiet = decibelsToGain (-40.0f);

    const struct
    {
        const char* what;
        bool wasOn;
        float level; // the signal, before and after the change
        bool on; // the new patch's gate
        float expected; // its gain once there
    } cases[] {
        { "off, then a deep gate over its threshold", false, loud, true, open },
        { "off, then a deep gate under its threshold", false, quiet, true, closed },
        { "a gate held open, then a deep one over its threshold", true, loud, true, open },
        { "a deep gate closed, then none", true, quiet, false, 1.0f },
    };

    for (const auto& c : cases)
    {
        qv::EnvelopeGate gate;
        gate.prepare (rate);
        auto before = gateSettings (-60.0f, 0.1f);
        before.depth = c.wasOn && c.level == quiet ? 0.9f : 1.0f;
        if (c.wasOn && c.level == quiet)
            before.thresholdDb = -30.0f;

        juce::AudioBuffer<float> block (2, 9600);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), c.level, 9600);
        gate.process (block, 9600, c.wasOn, before);
        const auto passing = block.getSample (0, 9599) / c.level;

        gate.startPatch();
        std::vector<float> g;
        if (c.on)
        {
            g = gains (gate, c.level, 4800, deep);
        }
        else
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), c.level, 4800);
            gate.process (block, 4800, false, deep);
            for (int i = 0; i < 4800; ++i)
                g.push_back (block.getSample (0, i) / c.level);
        }

        auto largestStep = std::abs (g[0] - passing);
        for (size_t i = 1; i < g.size(); ++i)
            largestStep = juce::jmax (largestStep, std::abs (g[i] - g[i - 1]));
        EXPECT_LE (largestStep, std::abs (c.expected - passing) / (float) bridge + 1.0e-5f) << c.what;
        EXPECT_NEAR (g[bridge], c.expected, 1.0e-5f) << c.what;
        EXPECT_NEAR (g.back(), c.expected, 1.0e-5f) << c.what;
    }
}
