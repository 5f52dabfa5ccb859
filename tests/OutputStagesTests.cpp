#include "Ceiling.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// The output stages inside the processor: convolution, clip stage and ceilings, envelope gate,
// automatic level, meters, the latency the host is told and the level-correction measurement.

using namespace qvtest;

namespace
{
// The chain up to the output stages at unity: the resonator mixed out, no gate, no automatic level.
void neutralChain (ProcessorHarness& h)
{
    h.set ("mix", 0.0f);
    h.set ("output", 0.0f);
    h.set ("envon", 0.0f);
    h.set ("autolevel", 0.0f);
    h.set ("iron", 0.0f);
}

// A scratch folder, removed with everything in it when the test ends.
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("quorvel-output-test", "", false);
};

// A stereo unit impulse as a 32-bit float WAV at the test's rate: through the engine (which
// normalises responses) the wet signal is the input at a fixed gain.
juce::File writeUnitImpulse (const ScratchFolder& scratch, double rate)
{
    auto file = scratch.folder.getChildFile ("unit.wav");
    juce::AudioBuffer<float> impulse (2, 64);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples());
    return file;
}

// Loads a response and feeds silence until the engine holds one of the wanted size (it builds
// responses on its own thread); then resets, so the test starts from a clean state.
::testing::AssertionResult loadAndSettle (ProcessorHarness& h, const juce::String& ref, int wantedSize)
{
    h.processor.loadImpulseRef (ref);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (h.processor.convolver.convolution.getCurrentIRSize() != wantedSize)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return ::testing::AssertionFailure() << ref << " never reached the engine; it holds "
                                                 << h.processor.convolver.convolution.getCurrentIRSize() << " samples";
        h.run (silence (h.blockSize));
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    h.processor.reset();
    return ::testing::AssertionSuccess();
}

int loudestSample (const juce::AudioBuffer<float>& b, int channel)
{
    int where = 0;
    for (int i = 1; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > std::abs (b.getSample (channel, where)))
            where = i;
    return where;
}

juce::AudioBuffer<float> impulseAt (int position, float amplitude, int length)
{
    auto b = silence (length);
    for (int ch = 0; ch < 2; ++ch)
        b.setSample (ch, position, amplitude);
    return b;
}

// How many samples a steady sine comes out later than it went in, from its phase.
double sineDelay (const juce::AudioBuffer<float>& out, double hz, double rate, int from, int to)
{
    const auto w = juce::MathConstants<double>::twoPi * hz / rate;
    double inPhase = 0.0, quadrature = 0.0;
    for (int i = from; i < to; ++i)
    {
        inPhase += out.getSample (0, i) * std::sin (w * i);
        quadrature += out.getSample (0, i) * std::cos (w * i);
    }
    return -std::atan2 (quadrature, inPhase) / w;
}

struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
    int latencyChanges = 0;
};
} // namespace

//==============================================================================
TEST (ClipStage, ALoudSineNeverPassesMinusOneDecibelAtAnyBlockSize)
{
    const auto ceiling = (float) std::pow (10.0, -1.0 / 20.0);
    const auto amplitude = (float) std::pow (10.0, 12.0 / 20.0);

    const struct
    {
        double rate;
        int prepared, hostBlock;
    } cases[] { { 48000.0, 32, 32 }, { 48000.0, 64, 64 }, { 48000.0, 480, 480 }, { 48000.0, 512, 512 },
                { 48000.0, 512, 4096 }, { 44100.0, 1024, 1000 }, { 96000.0, 256, 256 } };

    for (auto softClip : { 1.0f, 0.0f })
    {
        for (const auto& c : cases)
        {
            // The default patch otherwise: Auto Level on, which raises a clipped output again.
            ProcessorHarness h (c.rate, c.prepared);
            h.set ("mix", 0.0f);
            h.set ("clip", softClip);
            const auto out = h.run (sine (997.0, amplitude, c.rate, (int) (0.5 * c.rate)), c.hostBlock);

            EXPECT_LT (peak (out), ceiling) << "soft clip " << softClip << ", " << c.rate << " Hz, blocks of " << c.hostBlock;
            EXPECT_GT (peak (out), 0.85f) << "the ceiling holds the level just under itself";
        }
    }
}

TEST (ClipStage, SoftClipStartsBendingAtEightyFiveHundredths)
{
    auto render = [] (float clip, float amplitude)
    {
        ProcessorHarness h;
        neutralChain (h);
        h.set ("clip", clip);
        return h.run (sine (200.0, amplitude, h.sampleRate, 24000));
    };

    auto largestDifference = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        auto d = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                d = juce::jmax (d, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        return d;
    };

    // Under both knees nothing changes at all.
    const auto quiet = sine (200.0, 0.8f, 48000.0, 24000);
    const auto quietOut = render (1.0f, 0.8f);
    EXPECT_NEAR (decibels (rms (quietOut, 0, 12000, 24000) / rms (quiet, 0, 12000, 24000)), 0.0, 0.01);

    // Between the ceiling's knee (0.816) and Soft Clip's (0.85) only the ceiling acts.
    EXPECT_EQ (largestDifference (render (1.0f, 0.84f), render (0.0f, 0.84f)), 0.0f);

    // Above it the knee bends the wave before the ceiling does.
    EXPECT_GT (largestDifference (render (1.0f, 1.5f), render (0.0f, 1.5f)), 1.0e-4f);
}

TEST (ClipStage, ABlockLongerThanPreparedIsClippedInPieces)
{
    const auto loud = sine (997.0, 3.0f, 48000.0, 1000);

    qv::ClipStage whole, pieces;
    whole.prepare (64);
    pieces.prepare (64);

    auto once = loud;
    whole.process (once, 1000, true);

    auto inSteps = loud;
    for (int start = 0; start < 1000; start += 64)
    {
        juce::AudioBuffer<float> block (inSteps.getArrayOfWritePointers(), 2, start, juce::jmin (64, 1000 - start));
        pieces.process (block, block.getNumSamples(), true);
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (once.getSample (ch, i), inSteps.getSample (ch, i)) << "channel " << ch << ", sample " << i;
    EXPECT_LT (peak (once), 0.95f);
}

TEST (ClipStage, TheLatencyReportedToTheHostIsTheDelayOfTheChain)
{
    for (auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        QuorvelAudioProcessor processor;
        LatencyListener listener;
        processor.addListener (&listener);
        EXPECT_EQ (processor.getLatencySamples(), 0) << "before preparation";

        processor.prepareToPlay (rate, 512);
        const auto latency = processor.getLatencySamples();
        EXPECT_GT (latency, 0);
        EXPECT_EQ (listener.latencyChanges, 1);

        processor.prepareToPlay (rate, 256);
        EXPECT_EQ (listener.latencyChanges, 1) << "the same latency is not reported again";
        processor.removeListener (&listener);

        ProcessorHarness h (rate, 512);
        neutralChain (h);
        const auto out = h.run (sine (100.0, 0.25f, rate, (int) (0.5 * rate)));
        EXPECT_NEAR (sineDelay (out, 100.0, rate, (int) (0.25 * rate), (int) (0.5 * rate)), latency, 0.75) << rate;
    }
}

//==============================================================================
TEST (ConvolutionStage, PreDelayPutsTheWetSignalWhereItShouldBe)
{
    ScratchFolder scratch;
    const auto unit = "file:" + writeUnitImpulse (scratch, 48000.0).getFullPathName();

    auto wetPeakAt = [&] (float preDelayMs)
    {
        ProcessorHarness h;
        neutralChain (h);
        h.set ("iron", 1.0f);
        h.set ("irmix", 1.0f);
        h.set ("irpre", preDelayMs);
        EXPECT_TRUE (loadAndSettle (h, unit, 1));

        h.run (silence (9728)); // the wet mix and the pre-delay fade in from the reset
        return loudestSample (h.run (impulseAt (1000, 0.5f, 24576)), 0);
    };

    const auto reference = wetPeakAt (0.0f);
    for (auto ms : { 2.5f, 10.0f, 250.0f })
        EXPECT_EQ (wetPeakAt (ms) - reference, juce::roundToInt (ms * 48.0f)) << ms << " ms";
}

TEST (ConvolutionStage, WidthZeroMakesTheWetSignalMonoAndTwoDoublesItsSide)
{
    ScratchFolder scratch;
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
            const auto side = out.getSample (0, i) - out.getSample (1, i);
            sum += (double) side * side;
            largestDifference = juce::jmax (largestDifference, std::abs (side));
        }
        return std::sqrt (sum / (out.getNumSamples() - 9600));
    };

    float difference = 1.0f;
    sideRms (0.0f, difference);
    EXPECT_LT (difference, 1.0e-6f) << "width 0: both channels carry the same wet signal";

    const auto unity = sideRms (1.0f, difference);
    EXPECT_GT (unity, 0.01);
    EXPECT_NEAR (decibels (sideRms (2.0f, difference) / unity), 6.02, 0.05) << "width 2 doubles the side";
}

TEST (ConvolutionStage, SwitchingOffFadesTheWetPartOutWithinFiftyMilliseconds)
{
    ScratchFolder scratch;
    const auto unit = "file:" + writeUnitImpulse (scratch, 48000.0).getFullPathName();
    const auto input = noise (0.25f, 28672, 22);

    // A long pre-delay keeps the wet signal far from the dry one.
    auto render = [&] (bool switchOff)
    {
        ProcessorHarness h;
        neutralChain (h);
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
    h.processor.convolver.irLoaded = false;
    h.set ("iron", 1.0f);
    h.set ("irmix", 1.0f);

    const auto in = sine (1000.0, 0.25f, h.sampleRate, 24000);
    const auto out = h.run (in);
    EXPECT_NEAR (decibels (rms (out, 0, 12000, 24000) / rms (in, 0, 12000, 24000)), 0.0, 0.01);
}

TEST (ConvolutionStage, NonFiniteSamplesDoNotPoisonItsHistory)
{
    ScratchFolder scratch;
    const auto unit = "file:" + writeUnitImpulse (scratch, 48000.0).getFullPathName();

    std::atomic<float> on { 1.0f }, mix { 0.5f }, preDelay { 5.0f }, width { 1.0f };
    auto render = [&] (float badSample)
    {
        QuorvelAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        auto& stage = processor.convolver;
        stage.ironValue = &on;
        stage.irmixValue = &mix;
        stage.irpreValue = &preDelay;
        stage.irwidthValue = &width;

        processor.loadImpulseRef (unit);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (stage.convolution.getCurrentIRSize() != 1 && std::chrono::steady_clock::now() < deadline)
        {
            auto block = silence (512);
            stage.process (block, 512);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        EXPECT_EQ (stage.convolution.getCurrentIRSize(), 1);
        stage.reset();

        auto audio = noise (0.25f, 8192, 30);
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

//==============================================================================
TEST (EnvelopeGateInChain, DepthZeroIsIdenticalToOff)
{
    auto render = [] (bool on)
    {
        ProcessorHarness h;
        h.set ("iron", 0.0f);
        h.set ("envon", on ? 1.0f : 0.0f);
        h.set ("envdepth", 0.0f);
        h.set ("envthr", -20.0f);
        h.set ("envs", 0.3f);
        const auto out = h.run (noise (0.3f, 24000, 40));
        EXPECT_EQ (h.processor.envelopeLevel.load(), 1.0f);
        return out;
    };

    const auto off = render (false), depthZero = render (true);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < off.getNumSamples(); ++i)
            ASSERT_EQ (off.getSample (ch, i), depthZero.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

TEST (EnvelopeGateInChain, GatesBurstsAndPublishesItsLevel)
{
    ProcessorHarness h;
    neutralChain (h);
    h.set ("envon", 1.0f);
    h.set ("envthr", -20.0f);
    h.set ("enva", 1.0f);
    h.set ("envd", 10.0f);
    h.set ("envs", 1.0f);
    h.set ("envr", 20.0f);
    h.set ("envdepth", 1.0f);

    const auto loud = h.run (sine (500.0, 0.5f, h.sampleRate, 9216));
    EXPECT_EQ (h.processor.envelopeLevel.load(), 1.0f);
    EXPECT_NEAR (decibels (rms (loud, 0, 4800, 9216) / (0.5 / std::sqrt (2.0))), 0.0, 0.05);

    const auto quiet = h.run (sine (500.0, 0.02f, h.sampleRate, 9216)); // 34 dB down, under the threshold
    EXPECT_EQ (h.processor.envelopeLevel.load(), 0.0f);
    EXPECT_EQ (peak (juce::AudioBuffer<float> (const_cast<float* const*> (quiet.getArrayOfReadPointers()), 2, 4800, 4416)), 0.0f);
}

//==============================================================================
TEST (AutoLevelInChain, ConvergesOneDecibelUnderTheInputWithinItsRange)
{
    const struct
    {
        float outputDb, autoGainDb, inputRms;
        double expectedDb;
    } cases[] {
        { 6.0f, 0.0f, 0.05f, -1.0 },     // a +6 dB patch
        { -24.0f, -16.0f, 0.05f, -22.0 }, // a patch 40 dB down is raised by 18 dB only
        { 0.0f, 30.0f, 0.004f, 0.0 },    // a patch 30 dB up is lowered by 30 dB only
    };

    for (const auto& c : cases)
    {
        ProcessorHarness h;
        neutralChain (h);
        h.set ("autolevel", 1.0f);
        h.set ("output", c.outputDb);
        h.set ("autogain", c.autoGainDb);

        const auto in = pinkNoise (c.inputRms, 96000, 50);
        const auto out = h.run (in);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (decibels (rms (out, ch, 48000, 96000) / rms (in, ch, 48000, 96000)), c.expectedDb, 0.15)
                << "output " << c.outputDb << " dB, auto gain " << c.autoGainDb << " dB, channel " << ch;
    }
}

TEST (AutoLevelInChain, ARingingTailIsNotTurnedBackUp)
{
    // A +6 dB patch through a slowly decaying resonator: once the input stops the tail rings on
    // at the gain the stage had reached, never louder than just before.
    ProcessorHarness h;
    neutralChain (h);
    h.set ("autolevel", 1.0f);
    h.set ("output", 6.0f);
    h.set ("mix", 1.0f);
    h.set ("res", 1.0f);
    h.set ("damp", 0.0f);

    auto in = pinkNoise (0.05f, 48128, 60);
    in.setSize (2, 48128 + 24064, true, true); // then silence
    const auto out = h.run (in);

    const auto before = rms (out, 0, 48128 - 2048, 48128);
    ASSERT_GT (before, 0.0);
    for (int start = 48128; start < out.getNumSamples(); start += 512)
        ASSERT_LT (rms (out, 0, start, start + 512), before * 1.5) << "the tail jumps up " << start - 48128 << " samples after the input stopped";
}

//==============================================================================
TEST (Meters, FollowTheOutputAndShowTheClipReduction)
{
    ProcessorHarness h;
    neutralChain (h);

    // A sine peaking at -24 dBFS: half way up the meter's scale; it rises 40 % of the way per block.
    const auto amplitude = (float) std::pow (10.0, -24.0 / 20.0);
    h.run (sine (1000.0, amplitude, h.sampleRate, 512));
    EXPECT_NEAR (h.processor.outputLevel.load(), 0.4f * 0.5f, 0.005f);
    h.run (sine (1000.0, amplitude, h.sampleRate, 512));
    EXPECT_NEAR (h.processor.outputLevel.load(), 0.2f + 0.4f * 0.3f, 0.005f);
    EXPECT_EQ (h.processor.clipReductionDb.load(), 0.0f);

    // And falls 8.5 % of the way per block (the first block of silence still carries the
    // oversampler's last few samples of the sine).
    h.run (silence (512));
    const auto level = h.processor.outputLevel.load();
    h.run (silence (512));
    EXPECT_NEAR (h.processor.outputLevel.load(), level * (1.0f - 0.085f), 1.0e-5f);

    // A sine 12 dB over full scale comes out 13 dB down from where the filter left it.
    h.run (sine (1000.0, 4.0f, h.sampleRate, 4096));
    EXPECT_NEAR (h.processor.clipReductionDb.load(), decibels (0.8912509 / 4.0), 0.2);
}

TEST (OutputStages, NonFiniteInputNeverReachesTheHostWithEveryStageOn)
{
    ProcessorHarness h;
    h.set ("iron", 1.0f);
    h.set ("envon", 1.0f);
    h.set ("envthr", -50.0f);
    h.set ("autolevel", 1.0f);

    auto input = noise (0.5f, 48000, 70);
    for (int i = 5000; i < 5600; ++i)
        input.setSample (i % 2, i, i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity());

    const auto out = h.run (input);
    EXPECT_TRUE (allFinite (out));
    EXPECT_LT (peak (out), qv::ceilingLevel);
    EXPECT_GT (rms (out, 0, 40000, 48000), 0.01) << "the sound comes back";
}

//==============================================================================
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

TEST (LevelCorrection, MeasuresThePatchAfterAChangeAtAnyBlockSize)
{
    for (auto blockSize : { 64, 512 })
    {
        ProcessorHarness h (48000.0, blockSize);
        quietPatch (h);
        h.run (pinkNoise (inputLevel, 24000, 80));

        h.processor.levelCorrectionDb = 3.0f; // the flag's start clears it
        h.processor.patchChanged = true;
        const auto in = pinkNoise (inputLevel, (int) (2.0 * 48000), 81);
        const auto out = h.run (in);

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
        EXPECT_NEAR (heardDb, -4.0, 0.15) << "blocks of " << blockSize;
        EXPECT_NEAR (h.processor.levelCorrectionDb.load(), -1.0 - heardDb, 0.05) << "blocks of " << blockSize;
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
