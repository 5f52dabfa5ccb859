#include "Ceiling.h"
#include "SoftKnee.h"
#include "OutputStageFixtures.h"

#include <gtest/gtest.h>

// The output stages inside the processor: the clip stage and the ceilings, the latency the host is
// told, the envelope gate, the automatic level stage and the meters.

using namespace qvtest;

namespace
{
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
    // Held at the ceiling (0.891) at 8x; down-sampled, the flattened wave overshoots a little.
    EXPECT_LT (peak (once), 0.97f);
}

TEST (ClipStage, GivesJuceOversamplersOutputBitForBit)
{
    // The stage runs its own copy of JUCE's half-band filters (for speed): loud noise that clips,
    // then a tail fading to nothing (where tiny filter states are snapped to zero), must come out
    // exactly as JUCE's oversampler with the same stages and the same shaper in the middle gives it.
    auto input = noise (2.0f, 6000, 21);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 3000; i < 6000; ++i)
            input.setSample (ch, i, input.getSample (ch, i) * std::pow (0.99f, (float) (i - 3000)));

    const struct
    {
        int block;
        bool softClip;
        int channels;
    } cases[] { { 64, true, 2 }, { 512, false, 2 }, { 37, true, 2 }, { 1, false, 2 }, { 256, true, 1 } };

    for (const auto& c : cases)
    {
        qv::ClipStage stage;
        stage.prepare (c.block);
        juce::dsp::Oversampling<float> reference (2);
        reference.clearOversamplingStages();
        for (const auto& d : qv::ClipStage::stageDesigns)
            reference.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, d.transitionUp, d.stopbandUp,
                                            d.transitionDown, d.stopbandDown);
        reference.initProcessing ((size_t) c.block);
        std::array<qv::ClipShaper, 2> shapers;

        juce::AudioBuffer<float> ours (c.channels, input.getNumSamples()), theirs (c.channels, input.getNumSamples());
        for (int ch = 0; ch < c.channels; ++ch)
        {
            ours.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());
            theirs.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());
        }

        for (int start = 0; start < input.getNumSamples(); start += c.block)
        {
            const auto n = juce::jmin (c.block, input.getNumSamples() - start);
            juce::AudioBuffer<float> piece (ours.getArrayOfWritePointers(), c.channels, start, n);
            stage.process (piece, n, c.softClip);

            juce::dsp::AudioBlock<float> block (theirs.getArrayOfWritePointers(), (size_t) c.channels, (size_t) start, (size_t) n);
            auto up = reference.processSamplesUp (block);
            for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
                for (size_t i = 0; i < up.getNumSamples(); ++i)
                {
                    auto& x = up.getChannelPointer (ch)[i];
                    x = shapers[ch].process (x, c.softClip);
                }
            reference.processSamplesDown (block);
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = start; i < start + n; ++i)
                    if (std::abs (theirs.getSample (ch, i)) < 1.0e-15f)
                        theirs.setSample (ch, i, 0.0f);
        }

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (ours.getSample (ch, i), theirs.getSample (ch, i))
                    << "block " << c.block << ", channel " << ch << ", sample " << i;
    }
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
struct AliasReading
{
    double worstDb = -300.0; // the loudest component that is no harmonic, against the fundamental
    double worstHz = 0.0;
};

// The spectrum of channel 0 over its last 2^15 samples (Blackman-Harris window, whose sidelobes lie
// 92 dB down): each local maximum that is neither the fundamental nor one of its harmonics below
// the Nyquist frequency, with the power of its main lobe, against the fundamental's.
AliasReading aliasesOf (const juce::AudioBuffer<float>& out, double hz, double rate)
{
    constexpr int order = 15, size = 1 << order, lobe = 4;
    std::vector<float> data ((size_t) size * 2, 0.0f);
    std::copy_n (out.getReadPointer (0, out.getNumSamples() - size), size, data.begin());
    juce::dsp::WindowingFunction<float> (size, juce::dsp::WindowingFunction<float>::blackmanHarris, false).multiplyWithWindowingTable (data.data(), size);
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data(), true);

    const auto binHz = rate / size;
    auto power = [&data] (int k)
    { return (double) data[(size_t) k] * data[(size_t) k]; };
    auto lobePower = [&] (int centre)
    {
        double sum = 0.0;
        for (int k = juce::jmax (0, centre - lobe); k <= juce::jmin (size / 2, centre + lobe); ++k)
            sum += power (k);
        return sum;
    };
    auto nearHarmonic = [&] (int k)
    {
        for (auto h = hz; h < rate / 2.0; h += hz)
            if (std::abs (k - h / binHz) <= 2 * lobe)
                return true;
        return false;
    };

    const auto fundamental = lobePower (juce::roundToInt (hz / binHz));
    AliasReading reading;
    for (int k = 3 * lobe; k < size / 2 - 1; ++k)
    {
        if (power (k) < power (k - 1) || power (k) < power (k + 1) || nearHarmonic (k))
            continue;
        const auto db = 10.0 * std::log10 (lobePower (k) / fundamental);
        if (db > reading.worstDb)
            reading = { db, k * binHz };
    }
    return reading;
}
} // namespace

TEST (ClipStage, ADrivenSineMakesNoAliasAboveMinusSixtyDecibels)
{
    // Sines at 5 and 15 kHz at 44.1 kHz, the resonator mixed out, driven 6 and 12 dB over full
    // scale at the input or by the output gain, Soft Clip on and off, Auto Level on and off: what
    // the clip and the ceilings fold back lies 60 dB under the tone. (Their harmonics at 44.1 kHz
    // land between the tone's own, at 19.1, 9.1 and 0.9 kHz for 5 kHz, at 0.9 and 13.2 kHz for 15.)
    constexpr double rate = 44100.0;
    auto worst = AliasReading {};
    juce::String worstCase;
    for (const auto hz : { 5000.0, 15000.0 })
        for (const auto driveDb : { 6.0f, 12.0f })
            for (const auto byOutput : { false, true })
                for (const auto softClip : { 1.0f, 0.0f })
                    for (const auto autoLevel : { 0.0f, 1.0f })
                    {
                        ProcessorHarness h (rate, 512);
                        neutralChain (h);
                        h.set ("clip", softClip);
                        h.set ("autolevel", autoLevel);
                        h.set ("output", byOutput ? driveDb : 0.0f);
                        const auto amplitude = byOutput ? 1.0f : std::pow (10.0f, driveDb / 20.0f);
                        const auto out = h.run (sine (hz, amplitude, rate, (int) (1.2 * rate)));

                        const auto what = juce::String (hz) + " Hz, +" + juce::String (driveDb) + " dB "
                                          + (byOutput ? "by the output" : "at the input") + ", soft clip " + juce::String (softClip)
                                          + ", auto level " + juce::String (autoLevel);
                        const auto aliases = aliasesOf (out, hz, rate);
                        EXPECT_LT (aliases.worstDb, -60.0) << what << ": " << aliases.worstHz << " Hz";
                        EXPECT_LT (peak (out), qv::ceilingLevel) << what;
                        if (aliases.worstDb > worst.worstDb)
                        {
                            worst = aliases;
                            worstCase = what;
                        }
                    }
    std::cout << "[          ] loudest alias: " << worst.worstDb << " dBc at " << worst.worstHz << " Hz (" << worstCase << ")\n";
}
