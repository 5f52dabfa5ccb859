#include "LoopWarmer.h"
#include "Signals.h"

#include <gtest/gtest.h>

using namespace qvtest;

namespace
{
constexpr double loopRate = 48000.0;
constexpr int loopStretch = 64; // as the processor runs the loops

// New loops started `changeAt` samples into the drums, from rest, warmed or not, against loops that
// heard the drums all along: the power of their difference over [from, end) against the held
// loops' power, in dB.
double differenceDb (const qv::ResonatorParams& values, bool warmed, int changeAt, int from, bool* warming = nullptr)
{
    const auto input = drumsAndBass ((int) (1.5 * loopRate), loopRate);
    qv::Resonator held, fresh;
    held.prepare (loopRate, 512);
    fresh.prepare (loopRate, 512);
    qv::LoopWarmer warmer;
    warmer.prepare (loopRate, 512);

    std::vector<qv::ResonatorParams> params ((size_t) loopStretch, values);
    double difference = 0.0, power = 0.0;
    for (int start = 0; start < input.getNumSamples(); start += loopStretch)
    {
        const auto n = juce::jmin (loopStretch, input.getNumSamples() - start);
        const auto* inLeft = input.getReadPointer (0, start);
        const auto* inRight = input.getReadPointer (1, start);
        float heldLeft[loopStretch], heldRight[loopStretch], left[loopStretch], right[loopStretch];
        std::copy_n (inLeft, n, heldLeft);
        std::copy_n (inRight, n, heldRight);
        std::copy_n (inLeft, n, left);
        std::copy_n (inRight, n, right);
        held.process (heldLeft, heldRight, params.data(), n);

        if (start == changeAt)
        {
            fresh.reset();
            if (warmed)
                warmer.start (values, (int) (qv::LoopWarmer::historySeconds * loopRate));
            if (warming != nullptr)
                *warming = warmer.isRunning();
        }
        fresh.process (left, right, params.data(), n);
        warmer.process (fresh, inLeft, inRight, left, right, params.data(), n);

        for (int i = 0; i < n; ++i)
            if (start + i >= from)
            {
                difference += juce::square (left[i] - heldLeft[i]) + juce::square (right[i] - heldRight[i]);
                power += juce::square (heldLeft[i]) + juce::square (heldRight[i]);
            }
    }
    return 10.0 * std::log10 (difference / power);
}
} // namespace

TEST (LoopWarmer, NewLoopsPlayAsTheLoopsThatHeardTheInputBefore)
{
    // A low, long ring (Tuned Body's) and a high, damped one: over the 0.45 s from 50 ms after the
    // change, loops started from rest play 22 and 33 dB from the loops held (the difference's power
    // against theirs); warmed, 79 and 92 dB.
    constexpr int changeAt = 48000, from = changeAt + 2400;
    for (const auto& values : { qv::ResonatorParams { 90.0f, 0.88f, 0.18f, 0.0f, 0.75f }, qv::ResonatorParams { 2400.0f, 0.9f, 0.6f, 0.0f, 0.3f } })
    {
        const auto fromRest = differenceDb (values, false, changeAt, from);
        const auto warmed = differenceDb (values, true, changeAt, from);
        EXPECT_GT (fromRest, -40.0) << values.freq << " Hz";
        EXPECT_LT (warmed, -60.0) << values.freq << " Hz";
    }

    // Loops the drive bends are left to ring in from rest.
    auto warming = true;
    differenceDb ({ 90.0f, 0.88f, 0.18f, 0.5f, 0.75f }, true, changeAt, from, &warming);
    EXPECT_FALSE (warming);
}
