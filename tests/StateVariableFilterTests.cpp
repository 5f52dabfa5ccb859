/*
 * Tests qv::StateVariableFilter, whose process call filters one left and one right sample in place
 * using the chosen type, cutoff and resonance. A helper feeds 4000 frames of seeded noise and
 * returns the outputs interleaved, so that two runs can be compared exactly. The tests check that
 * the cutoff is clamped, that reset clears the stored state, and that one channel never leaks into
 * the other.
 */
#include "StateVariableFilter.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<float> filterNoise (double sampleRate, qv::StateVariableFilter::Type type, float cutoff, float resonance)
{
    qv::StateVariableFilter filter;
    filter.prepare (sampleRate);

    // The fixed seed gives identical input on every call, so EXPECT_EQ on the whole vectors shows
    // whether two settings filter identically.
    juce::Random random (9);
    std::vector<float> out;
    for (int i = 0; i < 4000; ++i)
    {
        auto l = random.nextFloat() * 2.0f - 1.0f, r = random.nextFloat() * 2.0f - 1.0f;
        filter.process (l, r, type, cutoff, resonance);
        out.push_back (l);
        out.push_back (r);
    }
    return out;
}
} // namespace

TEST (StateVariableFilter, CutOffIsHeldBetweenFifteenHertzAndJustBelowNyquist)
{
    using F = qv::StateVariableFilter;
    for (auto type : { F::lowPass12, F::highPass24, F::bandPass })
    {
        // Identical output for 12 Hz, 0 Hz and 15 Hz shows that cutoffs below 15 Hz are raised to
        // 15 Hz.
        EXPECT_EQ (filterNoise (48000.0, type, 12.0f, 0.3f), filterNoise (48000.0, type, 15.0f, 0.3f));
        EXPECT_EQ (filterNoise (48000.0, type, 0.0f, 0.3f), filterNoise (48000.0, type, 15.0f, 0.3f));

        // 0.48 x 32 kHz = 15360 Hz; at 44.1 kHz the limit is 21168 Hz, so 20 kHz is used as it is.
        EXPECT_EQ (filterNoise (32000.0, type, 20000.0f, 0.3f), filterNoise (32000.0, type, 15360.0f, 0.3f));
        EXPECT_NE (filterNoise (44100.0, type, 20000.0f, 0.3f), filterNoise (44100.0, type, 21168.0f, 0.3f));
    }
}

TEST (StateVariableFilter, ResetClearsTheRinging)
{
    qv::StateVariableFilter filter;
    filter.prepare (48000.0);

    for (int i = 0; i < 1000; ++i)
    {
        // An impulse every 50 samples keeps the resonant low-pass ringing when reset is called.
        auto l = (i % 50 == 0) ? 1.0f : 0.0f, r = l;
        filter.process (l, r, qv::StateVariableFilter::lowPass24, 500.0f, 1.0f);
    }

    filter.reset();
    for (int i = 0; i < 100; ++i)
    {
        float l = 0.0f, r = 0.0f;
        filter.process (l, r, qv::StateVariableFilter::lowPass24, 500.0f, 1.0f);
        // After reset, silent input must give exact zeros; any leftover filter state would show as
        // a nonzero sample.
        ASSERT_EQ (l, 0.0f);
        ASSERT_EQ (r, 0.0f);
    }
}

TEST (StateVariableFilter, ChannelsAreIndependent)
{
    qv::StateVariableFilter filter;
    filter.prepare (48000.0);
    for (int i = 0; i < 500; ++i)
    {
        // Only the left channel gets an impulse, so a nonzero right sample would mean the channels
        // share state.
        auto l = (i == 0) ? 1.0f : 0.0f, r = 0.0f;
        filter.process (l, r, qv::StateVariableFilter::highPass24, 2000.0f, 0.5f);
        ASSERT_EQ (r, 0.0f);
    }
}
