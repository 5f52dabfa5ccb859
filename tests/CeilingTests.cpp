#include "Ceiling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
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

    for (const auto& sweep : sweeps)
    {
        auto previous = qv::ceiling (sweep.from);
        for (int i = 1; i <= sweep.steps; ++i)
        {
            const auto x = sweep.from + (sweep.to - sweep.from) * (float) i / (float) sweep.steps;
            const auto y = qv::ceiling (x);
            ASSERT_GE (y, previous) << "falls at " << x;
            ASSERT_LT (y, qv::ceilingLevel) << "reaches the ceiling at " << x;
            ASSERT_EQ (qv::ceiling (-x), -y) << "not odd at " << x;
            previous = y;
        }
    }

    EXPECT_LT (qv::ceiling (std::numeric_limits<float>::max()), qv::ceilingLevel);
    EXPECT_GT (qv::ceiling (1.0f), 0.85f) << "a full-scale sample lands close under the ceiling";
}

TEST (Ceiling, TurnsNonFiniteSamplesIntoSilence)
{
    for (auto x : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity() })
        EXPECT_EQ (qv::ceiling (x), 0.0f) << x;
}
