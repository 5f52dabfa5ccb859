/*
 * Tests the convolution stage inside the processor, using a unit impulse written as a WAV to a
 * scratch folder, so the wet signal is a scaled copy of the input and what is measured comes from
 * the stage's own controls. Each test builds a fresh harness, sets the neutral chain and the
 * stage's parameters, then calls loadAndSettle, which waits until the engine holds a response of
 * size 1 and resets the processor. Because the wet mix and pre-delay fade in after that reset,
 * measurements start about 9600 samples in. The non-finite test drives the stage directly through
 * its own atomics rather than through parameters.
 */
#include "HangGuard.h"
#include "OutputStageFixtures.h"
#include "TempFolder.h"
#include "WavFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// The convolution stage inside the processor, with a unit impulse as its response: pre-delay,
// width, the fade when it is switched off, and what it leaves alone.

using namespace qvtest;

namespace
{
// A scratch folder, removed with everything in it when the test ends.
struct StageScratch
{
    // Each test owns its scratch object, so the folder and its WAV are deleted when the test
    // returns.
    ~StageScratch() { folder.deleteRecursively(); }

    juce::File folder = qvtest::makeTempFolder ("quorvel-output-test");
};

// A stereo unit impulse as a 32-bit float WAV at the test's rate: through the engine (which
// normalises responses) the wet signal is the input at a fixed gain.
juce::File writeUnitImpulse (const StageScratch& scratch, double rate)
{
    auto file = scratch.folder.getChildFile ("unit.wav");
    // Only sample 0 is non-zero; callers wait for a size of 1, so the 63 silent samples after it
    // are expected to be trimmed away.
    juce::AudioBuffer<float> impulse (2, 64);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);

    qvtest::writeWav (file, impulse, rate, 32);
    return file;
}

// Loads a response and feeds silence until the engine holds one of the wanted size (it builds
// responses on its own thread); then resets, so the test starts from a clean state.
::testing::AssertionResult loadAndSettle (ProcessorHarness& h, const juce::String& ref, int wantedSize)
{
    h.processor.loadImpulseRef (ref);
    // Each poll step runs a block of silence so the processor takes up a finished response, then
    // sleeps 2 ms to give the loader thread time.
    const auto arrived = qvtest::waitUntil ([&] { return h.processor.convolver.convolution.getCurrentIRSize() == wantedSize; },
                                            [&]
                                            {
                                                h.run (silence (h.blockSize));
                                                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                                            });
    if (! arrived)
        return ::testing::AssertionFailure() << ref << " never reached the engine; it holds "
                                             << h.processor.convolver.convolution.getCurrentIRSize() << " samples";
    // Clears what the settling silence left in the state; the fades then restart, which is why the
    // tests wait about 9600 samples before measuring.
    h.processor.reset();
    return ::testing::AssertionSuccess();
}

// Returns the first index with the largest absolute value on that channel; an empty or silent
// buffer gives 0.
int loudestSample (const juce::AudioBuffer<float>& b, int channel)
{
    int where = 0;
    for (int i = 1; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > std::abs (b.getSample (channel, where)))
            where = i;
    return where;
}

// The same amplitude is set on both channels; position must be less than length.
juce::AudioBuffer<float> impulseAt (int position, float amplitude, int length)
{
    auto b = silence (length);
    for (int ch = 0; ch < 2; ++ch)
        b.setSample (ch, position, amplitude);
    return b;
}
} // namespace

TEST (ConvolutionStage, PreDelayPutsTheWetSignalWhereItShouldBe)
{
    StageScratch scratch;
    const auto unit = "file:" + writeUnitImpulse (scratch, 48000.0).getFullPathName();

    auto wetPeakAt = [&] (float preDelayMs)
    {
        ProcessorHarness h;
        neutralChain (h);
        h.set ("iron", 1.0f);
        h.set ("irmix", 1.0f);
        h.set ("irpre", preDelayMs);
        EXPECT_TRUE (loadAndSettle (h, unit, 1));

        // 9728 samples is about 0.2 s at 48 kHz.
        h.run (silence (9728)); // the wet mix and the pre-delay fade in from the reset
        // The impulse sits at 1000, so with 250 ms (12000 samples) of pre-delay the peak is at
        // 13000, still inside the 24576 samples.
        return loudestSample (h.run (impulseAt (1000, 0.5f, 24576)), 0);
    };

    const auto reference = wetPeakAt (0.0f);
    for (auto ms : { 2.5f, 10.0f, 250.0f })
        EXPECT_EQ (wetPeakAt (ms) - reference, juce::roundToInt (ms * 48.0f)) << ms << " ms";
}

TEST (ConvolutionStage, WidthZeroMakesTheWetSignalMonoAndTwoDoublesItsSide)
{
    StageScratch scratch;
    const auto unit = "file:" + writeUnitImpulse (scratch, 48000.0).getFullPathName();
    const auto input = noise (0.25f, 24576, 21); // independent channels

    auto sideRms = [&] (float width, float& largestDifference)
    {
        ProcessorHarness h;
        neutralChain (h);
        h.set ("iron", 1.0f);
        h.set ("irmix", 1.0f);
        h.set ("irwidth", width);
        EXPECT_TRUE (loadAndSettle (h, unit, 1));

        const auto out = h.run (input);
        double sum = 0.0;
        largestDifference = 0.0f;
        for (int i = 9600; i < out.getNumSamples(); ++i) // after the fades from the reset
        {
            // Side is L minus R: with width 0 it must vanish, and with width 2 its RMS doubles,
            // which is 20·log10(2) ≈ 6.02 dB.
            const auto side = out.getSample (0, i) - out.getSample (1, i);
            sum += (double) side * side;
            largestDifference = juce::jmax (largestDifference, std::abs (side));
        }
        // Averaged over the 14976 samples from 9600 to the end.
        return std::sqrt (sum / (out.getNumSamples() - 9600));
    };

    // Starts at 1 so that a value the lambda never wrote fails the check.
    float difference = 1.0f;
    sideRms (0.0f, difference);
    EXPECT_LT (difference, 1.0e-6f) << "width 0: both channels carry the same wet signal";

    const auto unity = sideRms (1.0f, difference);
    // Keeps the later ratio from dividing by a near-zero side.
    EXPECT_GT (unity, 0.01);
    EXPECT_NEAR (decibels (sideRms (2.0f, difference) / unity), 6.02, 0.05) << "width 2 doubles the side";
}

TEST (ConvolutionStage, SwitchingOffFadesTheWetPartOutWithinFiftyMilliseconds)
{
    StageScratch scratch;
    const auto unit = "file:" + writeUnitImpulse (scratch, 48000.0).getFullPathName();
    const auto input = noise (0.25f, 28672, 22);

    // A long pre-delay keeps the wet signal far from the dry one.
    auto render = [&] (bool switchOff)
    {
        ProcessorHarness h;
        neutralChain (h);
        // The reference render has the stage off throughout, so subtracting it leaves only the wet
        // part of the switched render.
        h.set ("iron", switchOff ? 1.0f : 0.0f);
        h.set ("irmix", 1.0f);
        h.set ("irpre", 100.0f);
        EXPECT_TRUE (loadAndSettle (h, unit, 1));

        juce::AudioBuffer<float> firstHalf (2, 14336), secondHalf (2, 14336);
        for (int ch = 0; ch < 2; ++ch)
        {
            firstHalf.copyFrom (ch, 0, input, ch, 0, 14336);
            secondHalf.copyFrom (ch, 0, input, ch, 14336, 14336);
        }
        auto out = h.run (firstHalf);
        h.set ("iron", 0.0f);
        const auto after = h.run (secondHalf);
        // Keeps the first half and grows the buffer so the second half can be appended.
        out.setSize (2, 28672, true);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, 14336, after, ch, 0, 14336);
        return out;
    };

    const auto switched = render (true), dryAllAlong = render (false);
    juce::AudioBuffer<float> wet (2, 28672);
    for (int ch = 0; ch < 2; ++ch)
    {
        wet.copyFrom (ch, 0, switched, ch, 0, 28672);
        wet.addFrom (ch, 0, dryAllAlong, ch, 0, 28672, -1.0f);
    }

    // 2400 samples is 50 ms at 48 kHz; the 480-sample window is the first 10 ms of the fade.
    const auto switchAt = 14336, ramp = 2400;
    EXPECT_GT (rms (wet, 0, switchAt - 2400, switchAt), 0.1) << "on: the output is the wet signal";
    EXPECT_GT (rms (wet, 0, switchAt, switchAt + 480), 0.05) << "the wet part fades, it does not stop";
    EXPECT_LT (rms (wet, 0, switchAt + ramp + 200, 28672), 1.0e-6) << "after 0.05 s the wet part is gone";
}

TEST (ConvolutionStage, NothingHappensUntilAResponseIsAskedFor)
{
    // JUCE's engine without a response is not transparent away from 44.1 kHz; the stage must not run.
    ProcessorHarness h;
    neutralChain (h);
    // No response has been requested, so the 1 kHz sine must pass within 0.01 dB, measured over
    // its second half.
    h.processor.convolver.irLoaded = false;
    h.set ("iron", 1.0f);
    h.set ("irmix", 1.0f);

    const auto in = sine (1000.0, 0.25f, h.sampleRate, 24000);
    const auto out = h.run (in);
    EXPECT_NEAR (decibels (rms (out, 0, 12000, 24000) / rms (in, 0, 12000, 24000)), 0.0, 0.01);
}

TEST (ConvolutionStage, NonFiniteSamplesDoNotPoisonItsHistory)
{
    StageScratch scratch;
    const auto unit = "file:" + writeUnitImpulse (scratch, 48000.0).getFullPathName();

    // These atomics outlive every render and stand in for the parameters; a mix of 0.5 keeps both
    // dry and wet paths in the output.
    std::atomic<float> on { 1.0f }, mix { 0.5f }, preDelay { 5.0f }, width { 1.0f };
    auto render = [&] (float badSample)
    {
        QuorvelAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        auto& stage = processor.convolver;
        stage.ironValue = { &on, 0.0f };
        stage.irmixValue = { &mix, 1.0f };
        stage.irpreValue = { &preDelay, 0.0f };
        stage.irwidthValue = { &width, 1.0f };

        processor.loadImpulseRef (unit);
        // There is no harness here, so each poll step feeds the stage silence directly.
        qvtest::waitUntil ([&] { return stage.convolution.getCurrentIRSize() == 1; },
                           [&]
                           {
                               auto block = silence (512);
                               stage.process (block, 512);
                               std::this_thread::sleep_for (std::chrono::milliseconds (2));
                           });
        EXPECT_EQ (stage.convolution.getCurrentIRSize(), 1);
        stage.reset();

        auto audio = noise (0.25f, 8192, 30);
        // The output must match the render in which these samples are 0, so the stage's history
        // has to act as if they were zero. With 5 ms of pre-delay (240 samples), the right
        // channel's sample at 1900 would come back at 2140, inside the compared span from 2048.
        audio.setSample (0, 700, badSample);
        audio.setSample (1, 1900, badSample);
        for (int start = 0; start < 8192; start += 512)
        {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, 512);
            stage.process (block, 512);
        }
        return audio;
    };

    const auto clean = render (0.0f);
    for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        const auto out = render (bad);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 2048; i < 8192; ++i)
                ASSERT_EQ (out.getSample (ch, i), clean.getSample (ch, i)) << bad << ": channel " << ch << ", sample " << i;
    }
}
