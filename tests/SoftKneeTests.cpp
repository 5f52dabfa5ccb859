#include "SoftKnee.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (SoftKnee, LeavesEverythingUpToTheThresholdUntouched)
{
    for (auto x : { 0.0f, 1.0e-6f, 0.25f, 0.5f, 0.8499f, 0.85f })
    {
        EXPECT_EQ (qv::softKnee (x), x);
        EXPECT_EQ (qv::softKnee (-x), -x);
    }
}

TEST (SoftKnee, BendsSmoothlyTowardsFullScaleAndNeverPassesIt)
{
    // Slope 1 just above the threshold: no corner.
    EXPECT_NEAR (qv::softKnee (0.8501f), 0.8501f, 1.0e-6f);

    auto previous = qv::softKnee (0.85f);
    for (auto x = 0.86f; x < 4.0f; x += 0.01f)
    {
        const auto y = qv::softKnee (x);
        // Rising until float precision rounds it to full scale.
        if (x < 1.5f)
            EXPECT_GT (y, previous) << x;
        else
            EXPECT_GE (y, previous) << x;
        EXPECT_LT (y, x) << x;
        EXPECT_LE (y, 1.0f) << x;
        EXPECT_EQ (qv::softKnee (-x), -y) << x;
        previous = y;
    }

    // 0.15 above the threshold the bend has taken tanh (1) of the remaining headroom.
    EXPECT_NEAR (qv::softKnee (1.0f), 0.85f + 0.15f * std::tanh (1.0f), 1.0e-6f);
    EXPECT_NEAR (qv::softKnee (100.0f), 1.0f, 1.0e-6f);
}
