/*
 * Checks the static ceiling curve and the FinalCeiling stage. The curve tests pin its level and
 * knee constants, then require that it returns samples up to the knee unchanged, is odd and
 * non-decreasing, stays below ceilingLevel for every finite input and maps non-finite input to
 * zero. The FinalCeiling tests prepare a stage for a rate and process buffers in place. They check
 * that a loud tone gets one constant gain, that the gain drops at the peak sample itself and
 * recovers to unity afterwards, that non-finite samples become zero, and that the peak process
 * returns stays below ceilingLevel.
 */
#include "Ceiling.h"
#include "FinalCeiling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// -1 dB as a linear amplitude, 10^(-1/20), about 0.891, computed in double and narrowed so
// EXPECT_FLOAT_EQ compares at float precision.
const float minusOneDb = (float) std::pow (10.0, -1.0 / 20.0);
constexpr float knee = 0.8162509f;
} // namespace

TEST (Ceiling, SitsAtMinusOneDecibelWithItsKneeSevenAndAHalfHundredthsBelow)
{
    EXPECT_FLOAT_EQ (qv::ceilingLevel, minusOneDb);
    EXPECT_NEAR (qv::ceilingKnee, knee, 1.0e-7f);
}

TEST (Ceiling, LeavesEverythingUpToTheKneeAlone)
{
    // Exact equality: below the knee the curve must return each value bit for bit, for both signs.
    for (auto x : { 0.0f, 1.0e-30f, 0.001f, 0.25f, 0.5f, 0.8f, qv::ceilingKnee })
    {
        EXPECT_EQ (qv::ceiling (x), x) << x;
        EXPECT_EQ (qv::ceiling (-x), -x) << -x;
    }
}

TEST (Ceiling, IsOddMonotonicAndNeverReachesTheCeiling)
{
    const struct
    {
        float from, to;
        int steps;
    } sweeps[] {
        { 0.0f, 2.0f, 20000 },      // through the knee
        { 2.0f, 1.0e6f, 1000 },     // where tanh has rounded to 1
    };

    // ASSERT_GE rather than GT, since where the curve has saturated, neighbouring inputs may give
    // the same float.
    for (const auto& sweep : sweeps)
    {
        auto previous = qv::ceiling (sweep.from);
        for (int i = 1; i <= sweep.steps; ++i)
        {
            // The first sweep steps by 2 / 20000 = 0.0001, fine enough to cross the knee; the
            // second steps by about 1000.
            const auto x = sweep.from + (sweep.to - sweep.from) * (float) i / (float) sweep.steps;
            const auto y = qv::ceiling (x);
            ASSERT_GE (y, previous) << "falls at " << x;
            ASSERT_LT (y, qv::ceilingLevel) << "reaches the ceiling at " << x;
            ASSERT_EQ (qv::ceiling (-x), -y) << "not odd at " << x;
            previous = y;
        }
    }

    // The largest finite float must still land under the ceiling.
    EXPECT_LT (qv::ceiling (std::numeric_limits<float>::max()), qv::ceilingLevel);
    EXPECT_GT (qv::ceiling (1.0f), 0.85f) << "a full-scale sample lands close under the ceiling";
}

TEST (Ceiling, TurnsNonFiniteSamplesIntoSilence)
{
    for (auto x : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity() })
        EXPECT_EQ (qv::ceiling (x), 0.0f) << x;
}

//==============================================================================
TEST (FinalCeiling, HoldsALoudToneUnderTheCeilingAtOneGainAndLetsItGoAfter)
{
    // A 15 kHz tone at 1.13 (a clipped one's overshoot after down-sampling), then at 0.5: held
    // under the ceiling by one gain from its first peak on, not bent; then back to unity within the
    // hold and a few release times.
    constexpr double rate = 44100.0;
    qv::FinalCeiling ceiling;
    ceiling.prepare (rate);
    juce::AudioBuffer<float> tone (2, 88200);
    // The first 22050 samples, half a second at 44.1 kHz, are at 1.13; the rest are at 0.5.
    for (int i = 0; i < tone.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            tone.setSample (ch, i, (i < 22050 ? 1.13f : 0.5f) * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 15000.0 * i / rate));
    auto out = tone;
    ceiling.process (out, out.getNumSamples());

    EXPECT_LT (out.getMagnitude (0, out.getNumSamples()), qv::ceilingLevel);
    EXPECT_GT (out.getMagnitude (0, 22050), 0.89f) << "held just under the ceiling";
    // The ratio at sample 100 falls after the first peak; the loop requires every later loud
    // sample to carry that same ratio, so the tone is scaled, not bent.
    const auto gain = out.getSample (0, 100) / tone.getSample (0, 100);
    for (int i = 100; i < 22050; ++i)
        ASSERT_NEAR (out.getSample (0, i), gain * tone.getSample (0, i), 1.0e-6f) << "sample " << i;

    // Measured hold plus six release times after the tone drops to 0.5.
    const auto recovered = 22050 + (int) ((qv::FinalCeiling::holdSeconds + 6.0 * qv::FinalCeiling::releaseSeconds) * rate);
    EXPECT_NEAR (out.getSample (0, recovered) / tone.getSample (0, recovered), 1.0f, 0.01f);
    EXPECT_EQ (out.getSample (1, 88199), tone.getSample (1, 88199)) << "unity once the peaks are under the limit";
}

TEST (FinalCeiling, TakesTheGainDownAtTheVeryPeakAndLetsNothingNonFinitePass)
{
    qv::FinalCeiling ceiling;
    ceiling.prepare (48000.0);
    juce::AudioBuffer<float> block (2, 7);
    const float in[] { 0.5f, 4.0f, -0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), 0.1f };
    for (int i = 0; i < 7; ++i)
        for (int ch = 0; ch < 2; ++ch)
            block.setSample (ch, i, in[i]);

    const auto peak = ceiling.process (block, 7);
    EXPECT_EQ (block.getSample (0, 0), 0.5f) << "untouched before the peak";
    // Sample 1 at 4.0 comes out at limit, so the gain is limit / 4 from the peak's own sample;
    // sample 2 keeps it: -0.5 * limit / 4.
    EXPECT_NEAR (block.getSample (0, 1), qv::FinalCeiling::limit, 1.0e-6f) << "the peak's own sample is held";
    EXPECT_NEAR (block.getSample (0, 2), -0.5f * qv::FinalCeiling::limit / 4.0f, 1.0e-6f);
    // NaN, +inf and -inf all come out as 0 on channel 1.
    for (int i : { 3, 4, 5 })
        EXPECT_EQ (block.getSample (1, i), 0.0f) << "sample " << i;
    EXPECT_LT (peak, qv::ceilingLevel);
}

TEST (FinalCeiling, AnAbsurdSampleTakesTheGainDownNoLongerThanALoudOne)
{
    // 1e30 is finite, and says no more than a sample 24 dB over the ceiling: the gain is back at
    // unity within the hold and three release times either way.
    for (const auto absurd : { 1.0e30f, -1.0e19f, 14.0f })
    {
        qv::FinalCeiling ceiling;
        ceiling.prepare (48000.0);
        juce::AudioBuffer<float> block (2, 48000);
        block.clear();
        // One spike in an otherwise silent second; the next 0.5 sample must then pass unchanged
        // whether the spike was 1e30, -1e19 or 14.
        block.setSample (0, 10, absurd);
        EXPECT_LT (ceiling.process (block, block.getNumSamples()), qv::ceilingLevel);

        juce::AudioBuffer<float> after (2, 1);
        after.setSample (0, 0, 0.5f);
        after.setSample (1, 0, 0.5f);
        ceiling.process (after, 1);
        EXPECT_EQ (after.getSample (0, 0), 0.5f) << absurd;
    }
}
