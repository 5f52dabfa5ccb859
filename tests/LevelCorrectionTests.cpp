#include "OutputStageFixtures.h"

#include <gtest/gtest.h>

// The level-correction measurement that a patch change starts on the audio thread.

using namespace qvtest;

namespace
{
// A patch 22 dB down: Auto Level can raise it by 18 dB only, so it plays 4 dB under its input and
// the measurement must ask for 3 dB more.
void quietPatch (ProcessorHarness& h)
{
    neutralChain (h);
    h.set ("autolevel", 1.0f);
    h.set ("output", -24.0f);
    h.set ("autogain", 2.0f);
}

constexpr float inputLevel = 0.02f;
} // namespace

TEST (LevelCorrection, ANewPatchStartsWithTheCorrectionItsModelAsksForAndTheMeasurementMovesIt)
{
    // Auto Level has heard the patch: the new one, as quiet, is given the 3 dB beyond Auto Level's
    // range at once, where it used to play 4 dB under its input until the measurement ended 1.85 s
    // later. The measurement then moves the correction by what it hears.
    for (auto blockSize : { 64, 512 })
    {
        ProcessorHarness h (48000.0, blockSize);
        quietPatch (h);
        h.run (pinkNoise (inputLevel, 24000, 80));

        h.processor.levelCorrectionDb = 5.0f; // the flag's start clears it
        h.processor.patchChanged = true;
        const auto in = pinkNoise (inputLevel, (int) (2.0 * 48000), 81);
        auto out = in;
        juce::AudioBuffer<float> first (out.getArrayOfWritePointers(), 2, 0, blockSize);
        juce::MidiBuffer midi;
        h.processor.processBlock (first, midi);
        const auto predicted = h.processor.levelCorrectionDb.load();
        EXPECT_NEAR (predicted, 3.0f, 0.5f) << "blocks of " << blockSize;
        for (int start = blockSize; start < out.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> piece (out.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, out.getNumSamples() - start));
            h.processor.processBlock (piece, midi);
        }

        // The level the test hears over the stretch the measurement counts.
        const auto from = (int) (0.35 * 48000), to = from + (int) (1.5 * 48000);
        double inSum = 0.0, outSum = 0.0;
        for (int i = from; i < to; ++i)
        {
            const auto inMid = 0.5 * (in.getSample (0, i) + in.getSample (1, i));
            const auto outMid = 0.5 * (out.getSample (0, i) + out.getSample (1, i));
            inSum += inMid * inMid;
            outSum += outMid * outMid;
        }
        const auto heardDb = decibels (std::sqrt (outSum / inSum));

        EXPECT_FALSE (h.processor.patchChanged.load());
        EXPECT_NEAR (heardDb, -1.0, 0.5) << "blocks of " << blockSize;
        EXPECT_NEAR (h.processor.levelCorrectionDb.load(), predicted - 1.0 - heardDb, 0.05) << "blocks of " << blockSize;
    }
}

TEST (LevelCorrection, IsAbandonedAfterFifteenSecondsOfSilenceOrWhenAutoLevelGoesOff)
{
    const struct
    {
        const char* what;
        double silentSeconds;
        bool autoLevelOffForABlock;
        bool expectCorrection;
    } cases[] {
        { "12 s of silence, then enough input", 12.0, false, true },
        { "15 s of silence", 15.0, false, false },
        { "Auto Level off for one block", 0.0, true, false },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness h;
        quietPatch (h);
        h.processor.patchChanged = true;

        h.run (silence ((int) (c.silentSeconds * 48000) + 512));
        if (c.autoLevelOffForABlock)
        {
            h.set ("autolevel", 0.0f);
            h.run (pinkNoise (inputLevel, 512, 90));
            h.set ("autolevel", 1.0f);
        }
        h.run (pinkNoise (inputLevel, (int) (2.5 * 48000), 91));

        if (c.expectCorrection)
            EXPECT_NEAR (h.processor.levelCorrectionDb.load(), 3.0f, 0.15f) << c.what;
        else
            EXPECT_EQ (h.processor.levelCorrectionDb.load(), 0.0f) << c.what;
    }
}

// The measurement counts its 0.35 s of settling and 1.5 s of signal at the rate the host set.
TEST (LevelCorrection, CountsSecondsAtTheHostsRate)
{
    for (auto rate : { 44100.0, 96000.0 })
    {
        ProcessorHarness h (rate, 256);
        quietPatch (h);
        h.processor.patchChanged = true;

        h.run (pinkNoise (inputLevel, (int) (1.82 * rate), 92));
        EXPECT_EQ (h.processor.levelCorrectionDb.load(), 0.0f) << rate << " Hz: still measuring";
        h.run (pinkNoise (inputLevel, (int) (0.06 * rate), 93));
        EXPECT_NEAR (h.processor.levelCorrectionDb.load(), 3.0f, 0.15f) << rate << " Hz: done after 1.85 s";
    }
}
