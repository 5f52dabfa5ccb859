/*
 * Checks qv::PreDelay against juce::dsp::DelayLine with linear interpolation. The reference pushes
 * each sample, reads the old and new taps and mixes them with its own LinearSmoother. Meanwhile
 * qv::PreDelay processes the same blocks in place with a twin smoother, and every sample must
 * match bit for bit at block lengths 1, 7 and 512. A second test checks that reset drops what was
 * written before it.
 */
#include "PreDelay.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

// The pre-delay reads as JUCE's linear delay line does, sample for sample, in blocks of any length.

namespace
{
using JuceLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

// One stretch of the two-tap crossfade: the fade runs from `fadeFrom` to 1 over `fadeSamples`.
struct Stretch
{
    float oldDelay, newDelay;
    bool startFade;
};
} // namespace

TEST (PreDelay, ReadsBothTapsAsJuceLinearDelayLineDoes)
{
    constexpr double rate = 48000.0;
    // Just above the 24000-sample tap the stretches reach, so the longest delay fits in both
    // lines.
    constexpr int maxDelay = 24004;

    const Stretch stretches[] {
        { 0.0f, 0.0f, false },
        { 0.0f, 480.0f, true },     // a move from 0 to 10 ms, faded
        { 0.0f, 480.0f, false },    // the fade over, the taps stay apart
        { 480.0f, 12.75f, true },   // to a fractional delay
        { 12.75f, 12.75f, false },
        { 12.75f, 24000.0f, true }, // to the longest
        { 24000.0f, 30000.0f, true }, // beyond it: held at the longest
    };

    for (auto blockSize : { 1, 7, 512 })
    {
        qv::PreDelay ours;
        ours.prepare (maxDelay, 512);
        JuceLine reference (maxDelay);
        reference.prepare ({ rate, 512, 2 });
        reference.setMaximumDelayInSamples (maxDelay);
        reference.reset();

        // The two smoothers are set up alike so they step together; each starts at 1, so outside a
        // fade the mix a + f * (b - a) is the new tap alone.
        qv::LinearSmoother ourFade, referenceFade;
        for (auto* fade : { &ourFade, &referenceFade })
        {
            fade->reset (rate, 0.05);
            fade->setCurrentAndTarget (1.0f);
        }

        const auto input = qvtest::noise (0.5f, 40000, 3);
        int position = 0;

        for (const auto& stretch : stretches)
        {
            // Both fades restart from 0 on the same sample, so the mix begins on the old tap and
            // glides to the new.
            if (stretch.startFade)
                for (auto* fade : { &ourFade, &referenceFade })
                {
                    fade->setCurrentAndTarget (0.0f);
                    fade->setTarget (1.0f);
                }

            // A stretch lasts 4000 samples rounded up to whole blocks (4096 for blocks of 512).
            // The read position wraps at 36000, so a copy never runs past the 40000 noise samples:
            // a start below 36000 plus 512 stays under.
            for (int done = 0; done < 4000; done += blockSize, position = (position + blockSize) % 36000)
            {
                juce::AudioBuffer<float> block (2, blockSize);
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, 0, input, ch, position, blockSize);

                juce::AudioBuffer<float> expected (2, blockSize);
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto f = referenceFade.next();
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        // Push before pop, so a 0-sample tap reads the sample just pushed. The
                        // first read leaves the read position alone and the second advances it, so
                        // each channel moves once per sample although two taps are read.
                        reference.pushSample (ch, block.getSample (ch, i));
                        const auto a = reference.popSample (ch, stretch.oldDelay, false);
                        const auto b = reference.popSample (ch, stretch.newDelay, true);
                        expected.setSample (ch, i, a + f * (b - a));
                    }
                }

                // Runs in place on the same input with its own smoother; ASSERT_EQ allows no
                // rounding difference.
                ours.process (block.getArrayOfWritePointers(), 2, blockSize, stretch.oldDelay, stretch.newDelay, ourFade);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_EQ (block.getSample (ch, i), expected.getSample (ch, i))
                            << "blocks of " << blockSize << ", taps " << stretch.oldDelay << " and " << stretch.newDelay
                            << ", channel " << ch << ", sample " << done + i;
            }
        }
    }
}

TEST (PreDelay, ResetForgetsTheHistory)
{
    qv::PreDelay line;
    line.prepare (1000, 64);
    qv::LinearSmoother fade;
    fade.setCurrentAndTarget (1.0f);

    auto audio = qvtest::noise (0.5f, 64, 1);
    // Both taps sit at 100 samples, so the fade's value changes nothing. Without the reset, these
    // 64 noise samples would come out within the 512 silent samples below.
    line.process (audio.getArrayOfWritePointers(), 2, 64, 100.0f, 100.0f, fade);
    line.reset();

    auto later = qvtest::silence (512);
    for (int start = 0; start < 512; start += 64)
    {
        // This buffer refers into `later` without copying, so the processed output lands there for
        // the peak check.
        juce::AudioBuffer<float> block (later.getArrayOfWritePointers(), 2, start, 64);
        line.process (block.getArrayOfWritePointers(), 2, 64, 100.0f, 100.0f, fade);
    }
    EXPECT_EQ (qvtest::peak (later), 0.0f);
}
