/*
 * Tests a smoother that steps linearly from its current value toward a target over a ramp length
 * set by reset, which is the sample rate times the seconds given. The last step of a ramp lands
 * exactly on the target. A target approximately equal to the present one leaves the running ramp
 * alone, and a real change starts a full ramp from wherever the value is. With no reset the ramp
 * length is zero and the value jumps.
 */
#include "LinearSmoother.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (LinearSmoother, RampsInEqualStepsAndLandsExactlyOnTheTarget)
{
    qv::LinearSmoother s;
    // 1000 Hz times 0.01 s gives 10 samples, so a target of 0.7 moves 0.07 a sample.
    s.reset (1000.0, 0.01); // 10 samples
    ASSERT_EQ (s.getRampLength(), 10);

    s.setTarget (0.7f);
    float previous = 0.0f;
    for (int i = 1; i < 10; ++i)
    {
        const auto v = s.next();
        EXPECT_NEAR (v - previous, 0.07f, 1e-6f) << "step " << i;
        previous = v;
    }
    // Exact equality: the tenth step lands on the target itself, not on nine summed steps plus
    // one.
    EXPECT_EQ (s.next(), 0.7f) << "the last step lands on the target exactly";
    EXPECT_FALSE (s.isRamping());
    EXPECT_EQ (s.next(), 0.7f);
}

TEST (LinearSmoother, ATargetApproximatelyEqualToThePresentOneChangesNothing)
{
    qv::LinearSmoother s;
    s.reset (1000.0, 0.01);
    s.setTarget (440.0f);
    for (int i = 0; i < 4; ++i)
        s.next();

    // The float round trip of an unmoved parameter lands a hair away; the ramp must go on.
    s.setTarget (std::nextafter (440.0f, 1000.0f));
    EXPECT_EQ (s.getTarget(), 440.0f);
    int steps = 0;
    while (s.isRamping())
    {
        s.next();
        ++steps;
    }
    EXPECT_EQ (steps, 6);

    // A real change starts a full new ramp from where the value is.
    s.setTarget (441.0f);
    EXPECT_TRUE (s.isRamping());
    // A full ramp of 10 from 440 to 441 steps 0.1 a sample.
    EXPECT_NEAR (s.next(), 440.1f, 1e-4f);
}

TEST (LinearSmoother, ARetargetMidRampStartsFromTheCurrentValue)
{
    qv::LinearSmoother s;
    s.reset (100.0, 0.1); // 10 samples
    s.setTarget (1.0f);
    for (int i = 0; i < 5; ++i)
        s.next();
    EXPECT_NEAR (s.getCurrent(), 0.5f, 1e-6f);

    s.setTarget (0.0f);
    // From 0.5 down to 0 over 10 samples is 0.05 a step; eight more steps, then the tenth is
    // exactly 0.
    EXPECT_NEAR (s.next(), 0.45f, 1e-6f);
    for (int i = 0; i < 8; ++i)
        s.next();
    EXPECT_EQ (s.next(), 0.0f);
}

TEST (LinearSmoother, RampLengthZeroJumps)
{
    qv::LinearSmoother s;
    // Never reset: the ramp length is zero.
    s.setTarget (3.0f);
    EXPECT_FALSE (s.isRamping());
    EXPECT_EQ (s.next(), 3.0f);
}

TEST (LinearSmoother, ResetSetsTheRampLengthAndEndsAnyRamp)
{
    const struct
    {
        double rate, seconds;
        int expected;
    } cases[] { { 44100.0, 0.06, 2646 }, { 48000.0, 0.01, 480 }, { 96000.0, 0.05, 4800 }, { 44100.0, 0.03, 1323 } };

    for (const auto& c : cases)
    {
        qv::LinearSmoother s;
        s.reset (c.rate, c.seconds);
        EXPECT_EQ (s.getRampLength(), c.expected) << c.rate << " Hz, " << c.seconds << " s";

        s.setTarget (2.0f);
        s.next();
        // A reset one step into a ramp puts the value on the target at once.
        s.reset (c.rate, c.seconds);
        EXPECT_FALSE (s.isRamping());
        EXPECT_EQ (s.getCurrent(), 2.0f);
    }
}

TEST (LinearSmoother, ApproximateEqualityIsRelativeAndExactForNonFinite)
{
    // At 1e6 one float step is 0.0625, well within a relative tolerance, while 1 against 1.0001 is
    // not; infinities match only exactly, and NaN matches nothing.
    EXPECT_TRUE (qv::LinearSmoother::approximatelyEqual (1.0e6f, std::nextafter (1.0e6f, 2.0e6f)));
    EXPECT_FALSE (qv::LinearSmoother::approximatelyEqual (1.0f, 1.0001f));
    EXPECT_TRUE (qv::LinearSmoother::approximatelyEqual (0.0f, -0.0f));
    EXPECT_TRUE (qv::LinearSmoother::approximatelyEqual (INFINITY, INFINITY));
    EXPECT_FALSE (qv::LinearSmoother::approximatelyEqual (NAN, NAN));
}
