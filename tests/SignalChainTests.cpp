/*
 * Drives the whole processor through a ProcessorHarness: a test sets parameters by id, runs
 * generated sine, noise or silence buffers, and checks the output's gain, level, peak or
 * finiteness. The helpers in the anonymous namespace share that pattern: apply and describe turn a
 * Settings map into parameter calls and failure text, sineGainDb reads a steady gain from the end
 * of a run, and sameLevels compares two outputs window by window. Many tests build a fresh harness
 * for each case or frequency, so no filter, gain ramp or resonator state carries from one
 * measurement into the next.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <limits>
#include <map>

using namespace qvtest;

namespace
{
using Settings = std::map<juce::String, float>;

// Settings is a std::map, so the parameters are set in the sorted order of their ids, not in the
// order a case's initializer lists them.
void apply (ProcessorHarness& h, const Settings& settings)
{
    for (const auto& [id, value] : settings)
        h.set (id, value);
}

// Builds "id=value " pairs for failure messages; an empty map, such as the default patch in
// several case tables, gives an empty string.
juce::String describe (const Settings& settings)
{
    juce::String s;
    for (const auto& [id, value] : settings)
        s << id << "=" << value << " ";
    return s;
}

// Gain in dB of a steady sine through the chain, from the last 0.1 s of `seconds`.
double sineGainDb (ProcessorHarness& h, double hz, float amplitude, double seconds = 0.3)
{
    // At 48 kHz the default 0.3 s gives 14400 samples, and the measurement below covers samples
    // 9600 to 14400.
    const auto length = (int) (seconds * h.sampleRate);
    const auto out = h.run (sine (hz, amplitude, h.sampleRate, length));
    const auto from = length - (int) (0.1 * h.sampleRate);
    // Dividing by the sine's RMS, amplitude / sqrt(2), makes 0 dB mean unity gain; measuring only
    // the last 0.1 s keeps the start-up transient and the output fade-in out of the figure.
    return decibels (rms (out, 0, from, length) / (amplitude / std::sqrt (2.0)));
}

// 10 ms windows of two signals have the same level within toleranceDb.
::testing::AssertionResult sameLevels (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                                      int windowLength, double toleranceDb)
{
    // Walks a's channels and length only, so b must have at least as many of each; a trailing
    // partial window is skipped, e.g. 48000 samples in windows of 480 give exactly 100 windows.
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
    {
        for (int start = 0; start + windowLength <= a.getNumSamples(); start += windowLength)
        {
            const auto ra = rms (a, ch, start, start + windowLength), rb = rms (b, ch, start, start + windowLength);
            // Two silent windows count as equal; if only one is silent the ratio is 0 or infinite,
            // its dB value is infinite, and the check below fails.
            if (ra == 0.0 && rb == 0.0)
                continue;
            if (std::abs (decibels (ra / rb)) > toleranceDb)
                return ::testing::AssertionFailure() << "channel " << ch << ", window at " << start << ": "
                                                     << decibels (ra) << " dB against " << decibels (rb) << " dB";
        }
    }
    return ::testing::AssertionSuccess();
}

// Q 1 on the filter's first stage.
constexpr float unityQ = 0.5f / 9.5f;
} // namespace

//==============================================================================
TEST (SignalChain, SilenceInGivesSilenceOutAlsoAfterRingingAndReset)
{
    // The first case is the default patch; the others push resonance, drive, filter type and
    // resonance, and the key, spread and output settings to their ends.
    const Settings cases[] {
        {},
        { { "res", 1.0f }, { "drive", 1.0f }, { "mix", 1.0f }, { "flton", 1.0f }, { "flttype", 1.0f }, { "fltres", 1.0f } },
        { { "cutoff", 8.0f }, { "res", 1.0f }, { "mix", 0.5f }, { "flton", 1.0f }, { "flttype", 5.0f }, { "output", 12.0f } },
        { { "keyon", 1.0f }, { "cutoff", 12000.0f }, { "spread", 1.0f }, { "flton", 1.0f }, { "flttype", 3.0f } },
    };

    for (const auto& settings : cases)
    {
        ProcessorHarness h;
        h.quietLaterStages();
        apply (h, settings);

        // The check is for exact zero, so any offset or residue from the processing fails it, not
        // only audible output.
        EXPECT_EQ (peak (h.run (silence (9600))), 0.0f) << describe (settings);

        // Noise excites the resonator and filter; the assertion makes sure the patch makes sound
        // at all, otherwise silence after the reset would prove nothing.
        const auto ringing = h.run (noise (0.5f, 9600, 4));
        ASSERT_GT (peak (ringing), 0.0f);
        // Everything reset() leaves behind must be silent: the exact-zero check below fails on any
        // state it does not clear.
        h.processor.reset();
        EXPECT_EQ (peak (h.run (silence (9600))), 0.0f) << "after reset: " << describe (settings);
    }
}

TEST (SignalChain, MixZeroPassesTheDrySignalAtUnity)
{
    ProcessorHarness h;
    h.quietLaterStages();
    h.set ("mix", 0.0f);
    // Full resonance with mix 0 shows that the resonator leaks nothing into the dry path.
    h.set ("res", 1.0f);

    for (auto hz : { 100.0, 1000.0, 5000.0 })
        EXPECT_NEAR (sineGainDb (h, hz, 0.25f), 0.0, 0.01) << hz << " Hz";
}

TEST (SignalChain, OutputGainIsExactInDecibels)
{
    // Each level gets a fresh harness, so the fade-in and gain smoothing always start from the
    // same point.
    auto gainAt = [] (float outputDb)
    {
        ProcessorHarness h;
        h.quietLaterStages();
        h.set ("mix", 0.0f);
        h.set ("output", outputDb);
        return sineGainDb (h, 1000.0, 0.05f);
    };

    const auto unity = gainAt (0.0f);
    EXPECT_NEAR (unity, 0.0, 0.01);

    // Subtracting the measured unity gain removes anything common to all levels, which leaves the
    // tight 0.001 dB tolerance for the output stage alone.
    for (auto db : { -24.0f, -12.0f, -3.0f, 6.0f, 12.0f })
        EXPECT_NEAR (gainAt (db) - unity, db, 0.001) << db << " dB";
}

// With auto level off, both auto gain and correction are ignored; with it on, the trim is their
// sum, e.g. -12 + 3 = -9 dB and 6 - 1.5 = 4.5 dB.
TEST (SignalChain, LevelTrimFollowsAutoGainAndCorrectionOnlyWithAutoLevelOn)
{
    // An input this quiet (RMS under 0.0018) is left alone by the automatic level stage.
    const struct
    {
        float autoLevel, autoGain, correction;
        double expectedDb;
    } cases[] {
        { 0.0f, -12.0f, 3.0f, 0.0 },
        { 1.0f, 0.0f, 0.0f, 0.0 },
        { 1.0f, -12.0f, 0.0f, -12.0 },
        { 1.0f, -12.0f, 3.0f, -9.0 },
        { 1.0f, 6.0f, -1.5f, 4.5 },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.set ("iron", 0.0f);
        h.set ("envon", 0.0f);
        h.set ("mix", 0.0f);
        h.set ("autolevel", c.autoLevel);
        h.set ("autogain", c.autoGain);
        // The correction is written straight into the processor's member, not through a parameter.
        h.processor.levelCorrectionDb = c.correction;
        // A 0.002 amplitude sine has an RMS of about 0.0014, under the 0.0018 below which the
        // automatic stage leaves the level alone, so only the trim moves it.
        EXPECT_NEAR (sineGainDb (h, 1000.0, 0.002f), c.expectedDb, 0.01)
            << "auto level " << c.autoLevel << ", auto gain " << c.autoGain << ", correction " << c.correction;
    }
}

TEST (SignalChain, TheFirstBlockFadesTheOutputIn)
{
    ProcessorHarness h;
    h.quietLaterStages();
    h.set ("mix", 0.0f);

    const auto in = sine (1000.0, 0.25f, h.sampleRate, 4800);
    const auto out = h.run (in);

    // The output gain ramps up from 0 over 0.01 s after preparation.
    EXPECT_LT (decibels (rms (out, 0, 0, 48) / rms (in, 0, 0, 48)), -12.0);
    // From sample 960, 20 ms at 48 kHz, the ramp has long ended and the gain must be unity.
    EXPECT_NEAR (decibels (rms (out, 0, 960, 4800) / rms (in, 0, 960, 4800)), 0.0, 0.01);
}

//==============================================================================
TEST (SignalChain, FilterTypesPassAndStopWhereTheyShould)
{
    // Each case lists frequencies that must pass near 0 dB and others that must fall below
    // stopBelowDb, all around a 1 kHz filter frequency.
    const struct
    {
        int type;
        const char* name;
        std::vector<double> passHz, stopHz;
        double stopBelowDb;
    } cases[] {
        { 0, "LP 12", { 100.0 }, { 10000.0 }, -35.0 },
        { 1, "LP 24", { 100.0 }, { 10000.0 }, -70.0 },
        { 2, "HP 12", { 10000.0 }, { 100.0 }, -35.0 },
        { 3, "HP 24", { 10000.0 }, { 100.0 }, -70.0 },
        { 4, "BAND", { 1000.0 }, { 100.0, 10000.0 }, -15.0 },
        { 5, "NOTCH", { 100.0, 10000.0 }, { 1000.0 }, -40.0 },
    };

    for (const auto& c : cases)
    {
        // A fresh harness for each frequency, so the ringing of one measurement never spills into
        // the next.
        auto measure = [&] (double hz)
        {
            ProcessorHarness h;
            h.quietLaterStages();
            h.set ("mix", 0.0f);
            h.set ("flton", 1.0f);
            h.set ("flttype", (float) c.type);
            h.set ("fltfreq", 1000.0f);
            h.set ("fltres", unityQ);
            h.set ("fltmix", 1.0f);
            return sineGainDb (h, hz, 0.25f);
        };

        for (auto hz : c.passHz)
            EXPECT_NEAR (measure (hz), 0.0, 0.5) << c.name << " should pass " << hz << " Hz";
        for (auto hz : c.stopHz)
            EXPECT_LT (measure (hz), c.stopBelowDb) << c.name << " should stop " << hz << " Hz";
    }
}

TEST (SignalChain, FilterMixNearZeroIsIdenticalToFilterOff)
{
    // The filter mix of 0.0004 is almost dry, but the test demands bit-identical output, so any
    // trace of the wet filter fails it.
    auto render = [] (bool filterOn)
    {
        ProcessorHarness h;
        h.quietLaterStages();
        h.set ("mix", 0.5f);
        h.set ("flton", filterOn ? 1.0f : 0.0f);
        h.set ("flttype", 1.0f);
        h.set ("fltmix", 0.0004f);
        // Both renders use seed 8, so their inputs are identical.
        return h.run (noise (0.25f, 24000, 8));
    };

    const auto off = render (false), nearlyDry = render (true);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < off.getNumSamples(); ++i)
            ASSERT_EQ (off.getSample (ch, i), nearlyDry.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

TEST (SignalChain, SwitchingTheFilterOffAndOnAgainClearsItsRinging)
{
    auto tailAfter = [] (bool switchOffBetween)
    {
        ProcessorHarness h;
        h.quietLaterStages();
        h.set ("mix", 0.0f);
        h.set ("flton", 1.0f);
        h.set ("flttype", 0.0f);
        h.set ("fltfreq", 200.0f);
        h.set ("fltres", 1.0f);
        // A low-pass at 200 Hz with full resonance, excited by noise, rings on after the input
        // stops.
        h.run (noise (0.25f, 9600, 2));

        if (switchOffBetween)
        {
            // Switched off, the filter fades out over 0.01 s, then stands still.
            h.set ("flton", 0.0f);
            h.run (silence (4800));
            h.set ("flton", 1.0f);
        }
        // The peak of the 4800 silent samples after the excitation, or after the off-and-on
        // switch.
        return peak (h.run (silence (4800)));
    };

    // This control proves the ringing exists, so the exact zero in the next check shows that
    // switching off and on cleared it.
    EXPECT_GT (tailAfter (false), 1.0e-4f) << "the filter should ring on by itself";
    EXPECT_EQ (tailAfter (true), 0.0f);
}

//==============================================================================
TEST (SignalChain, KeyModePullsTheResonanceOntoTheSemitoneGrid)
{
    // A tuning of 56 Hz rings at 224 Hz; the nearest semitone is A3, 220 Hz.
    auto gainDb = [] (bool keyMode, double hz)
    {
        ProcessorHarness h;
        h.quietLaterStages();
        h.set ("keyon", keyMode ? 1.0f : 0.0f);
        h.set ("cutoff", 56.0f);
        h.set ("res", 1.0f);
        h.set ("damp", 0.0f);
        h.set ("spread", 0.0f);
        h.set ("mix", 1.0f);
        // 1.8 s lets the strongly resonant ring settle before the last 0.1 s is measured, with a
        // small 0.02 amplitude input.
        return sineGainDb (h, hz, 0.02f, 1.8);
    };

    const auto free224 = gainDb (false, 224.0), free220 = gainDb (false, 220.0);
    const auto keyed224 = gainDb (true, 224.0), keyed220 = gainDb (true, 220.0);

    // Peaks only 4 Hz apart must differ by more than 10 dB, so the resonance must be narrow.
    EXPECT_GT (free224 - free220, 10.0) << "without Key Mode the peak sits at 224 Hz";
    EXPECT_GT (keyed220 - keyed224, 10.0) << "with Key Mode it moves to 220 Hz";
    // Snapping moves the peak without lowering it: keyed at 220 Hz matches free at 224 Hz within 1
    // dB.
    EXPECT_NEAR (keyed220, free224, 1.0) << "the peak itself keeps its height";
}

//==============================================================================
TEST (SignalChain, BlocksOfAnyLengthSoundLikePreparedBlocks)
{
    const Settings settings { { "res", 0.9f }, { "mix", 0.7f }, { "flton", 1.0f }, { "flttype", 4.0f }, { "cutoff", 150.0f } };
    const auto input = noise (0.2f, 48000, 6);

    // The reference runs in blocks of exactly the prepared size, 512.
    ProcessorHarness reference (48000.0, 512);
    reference.quietLaterStages();
    apply (reference, settings);
    const auto expected = reference.run (input, 512);

    // Host blocks larger than, oddly above, smaller than and far smaller than the prepared 512
    // must all sound the same.
    for (auto hostBlock : { 4096, 1000, 513, 64, 1 })
    {
        ProcessorHarness h (48000.0, 512);
        h.quietLaterStages();
        apply (h, settings);
        const auto out = h.run (input, hostBlock);
        EXPECT_TRUE (allFinite (out)) << hostBlock;
        // Compared by level in 10 ms windows within 0.01 dB, not sample for sample.
        EXPECT_TRUE (sameLevels (out, expected, 480, 0.01)) << "host blocks of " << hostBlock;
    }
}

TEST (SignalChain, EmptyBuffersAreLeftAlone)
{
    ProcessorHarness h;
    juce::MidiBuffer midi;
    // One buffer has channels but no samples, the other samples but no channels.
    juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 512);
    h.processor.processBlock (noSamples, midi);
    h.processor.processBlock (noChannels, midi);
    // A normal run after the empty calls shows they left the processor's state intact.
    EXPECT_TRUE (allFinite (h.run (noise (0.5f, 1024, 1))));
}

TEST (SignalChain, AOneChannelBufferIsProcessedAsStereoIntoChannelZero)
{
    // A one-channel noise buffer; twin copies it into both channels of a stereo buffer.
    const auto stereoIn = noise (0.2f, 9600, 3, 1);
    juce::AudioBuffer<float> twin (2, stereoIn.getNumSamples());
    twin.copyFrom (0, 0, stereoIn, 0, 0, stereoIn.getNumSamples());
    twin.copyFrom (1, 0, stereoIn, 0, 0, stereoIn.getNumSamples());

    ProcessorHarness mono, stereo;
    for (auto* h : { &mono, &stereo })
    {
        h->quietLaterStages();
        h->set ("spread", 1.0f);
        h->set ("res", 0.9f);
    }

    const auto monoOut = mono.run (stereoIn);
    const auto stereoOut = stereo.run (twin);
    juce::AudioBuffer<float> left (1, monoOut.getNumSamples());
    left.copyFrom (0, 0, stereoOut, 0, 0, monoOut.getNumSamples());
    // sameLevels walks monoOut's single channel, so only the stereo run's left channel is
    // compared.
    EXPECT_TRUE (sameLevels (monoOut, left, 480, 0.001));
}

//==============================================================================
TEST (SignalChain, ExtremeSettingsOnFullScaleNoiseStayFinite)
{
    // Each case pushes several parameters to the ends of their ranges at once, with full-scale
    // noise as input.
    const Settings cases[] {
        { { "cutoff", 8.0f }, { "res", 1.0f }, { "damp", 0.0f }, { "drive", 0.0f }, { "mix", 1.0f }, { "output", 12.0f },
          { "autolevel", 1.0f }, { "autogain", 30.0f }, { "flton", 1.0f }, { "flttype", 1.0f }, { "fltfreq", 20.0f }, { "fltres", 1.0f } },
        { { "cutoff", 12000.0f }, { "res", 1.0f }, { "drive", 1.0f }, { "spread", 1.0f }, { "keyon", 1.0f },
          { "flton", 1.0f }, { "flttype", 3.0f }, { "fltfreq", 20000.0f }, { "fltres", 1.0f } },
        { { "cutoff", 300.0f }, { "res", 1.0f }, { "damp", 1.0f }, { "mix", 0.5f }, { "flton", 1.0f }, { "flttype", 4.0f },
          { "fltfreq", 20000.0f }, { "fltres", 1.0f }, { "output", -24.0f } },
    };

    // The same extremes at three sample rates, since coefficients depend on the rate.
    for (auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& settings : cases)
        {
            ProcessorHarness h (rate, 256);
            apply (h, settings);
            const auto out = h.run (noise (1.0f, (int) (0.5 * rate), 12));
            EXPECT_TRUE (allFinite (out)) << rate << " Hz: " << describe (settings);
        }
    }
}

TEST (SignalChain, TheSoundReturnsAfterNonFiniteInput)
{
    const Settings settings { { "res", 1.0f }, { "mix", 1.0f }, { "flton", 1.0f }, { "flttype", 0.0f } };

    auto input = noise (0.2f, 48000, 5);
    const auto clean = input;
    // A NaN, a positive and a negative infinity, placed at different samples and channels.
    input.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 3000, std::numeric_limits<float>::infinity());
    input.setSample (0, 5000, -std::numeric_limits<float>::infinity());

    ProcessorHarness a, b;
    for (auto* h : { &a, &b })
    {
        h->quietLaterStages();
        apply (*h, settings);
    }

    const auto out = a.run (input);
    const auto reference = b.run (clean);
    ASSERT_TRUE (allFinite (out));

    // The last 0.2 s at 48 kHz, long after the bad samples, must sound within 1 dB of the clean
    // run.
    const auto from = 38400, to = 48000;
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (decibels (rms (out, ch, from, to) / rms (reference, ch, from, to)), 0.0, 1.0) << "channel " << ch;
}

// A finite but absurd input sample (1e30 reached a render) held the output at the ceiling for
// about 6 s while the resonator rang down from it, and the automatic level stage and the reverb
// took it in too. It leaves the sound as a non-finite one does, in any of them.
TEST (SignalChain, AnAbsurdSampleFadesAsFastAsANonFiniteOne)
{
    // The default patch, a fully resonant wet patch with auto level, and a patch with the impulse
    // response on and fully wet.
    const Settings patches[] {
        {},
        { { "res", 1.0f }, { "mix", 1.0f }, { "autolevel", 1.0f } },
        { { "iron", 1.0f }, { "irmix", 1.0f } },
    };
    const auto input = sine (220.0, 0.25f, 48000.0, 96000);
    for (const auto& settings : patches)
    {
        SCOPED_TRACE (describe (settings));
        const auto outputWith = [&] (float bad)
        {
            auto in = input;
            // Opposite signs on the two channels at sample 24000, 0.5 s into the 2 s sine.
            in.setSample (0, 24000, bad);
            in.setSample (1, 24000, -bad);
            ProcessorHarness h;
            apply (h, settings);
            return h.run (in);
        };
        // The NaN run is the reference: the test requires a huge finite sample to recover no
        // slower than a non-finite one.
        const auto reference = outputWith (std::numeric_limits<float>::quiet_NaN());
        // Up to the largest finite float.
        for (auto bad : { 1.0e30f, 1.0e19f, std::numeric_limits<float>::max() })
        {
            SCOPED_TRACE (bad);
            const auto out = outputWith (bad);
            ASSERT_TRUE (allFinite (out));
            // From 50 ms after it on, the same level as after a NaN.
            for (int ch = 0; ch < 2; ++ch)
                for (int start = 26400; start + 4800 <= 96000; start += 4800)
                    EXPECT_NEAR (decibels (rms (out, ch, start, start + 4800) / rms (reference, ch, start, start + 4800)), 0.0, 0.1)
                        << "channel " << ch << " at " << start;
        }
    }
}

TEST (SignalChain, ProcessingBeforePrepareToPlayRunsTheChain)
{
    // Never prepared: processBlock is called straight away.
    QuorvelAudioProcessor processor;
    juce::MidiBuffer midi;

    for (auto length : { 512, 4096, 1, 100 })
    {
        // The seed is the block length, so each block gets different noise.
        auto buffer = noise (0.5f, length, length);
        processor.processBlock (buffer, midi);
        EXPECT_TRUE (allFinite (buffer)) << length;
    }

    // The resonator rings on after the input stops, as it would prepared at 48 kHz.
    auto tail = silence (512);
    processor.processBlock (tail, midi);
    EXPECT_GT (peak (tail), 0.0f);
}

TEST (SignalChain, BrokenOrMissingHostPositionsAreHarmless)
{
    ProcessorHarness h;
    h.quietLaterStages();
    const auto input = noise (0.25f, 2048, 1);

    // NaN, infinite, zero, negative, very slow and very fast tempos, reusing one harness so each
    // case runs on the state the previous one left.
    for (auto bpm : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.0, -60.0, 5.0, 999.0 })
    {
        h.playHead.bpm = bpm;
        h.playHead.playing = true;
        EXPECT_TRUE (allFinite (h.run (input))) << bpm;
    }

    h.playHead.ppq = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE (allFinite (h.run (input)));
    // The tempo is cleared while the position remains, then the position goes, then the play-head
    // itself.
    h.playHead.bpm.reset();
    EXPECT_TRUE (allFinite (h.run (input)));
    h.playHead.hasPosition = false;
    EXPECT_TRUE (allFinite (h.run (input)));
    h.processor.setPlayHead (nullptr);
    EXPECT_TRUE (allFinite (h.run (input)));
}

//==============================================================================
TEST (SignalChain, PublishesEachDestinationsNormalisedValue)
{
    ProcessorHarness h;
    // Three parameters away from their defaults make the comparison more than a check of default
    // values.
    h.set ("cutoff", 1234.0f);
    h.set ("fltfreq", 50.0f);
    h.set ("output", -6.0f);
    h.run (silence (512));

    // Destination 0 is published as 0; every other destination must match its parameter's
    // normalised value within 1e-6.
    EXPECT_EQ (h.processor.modulatedValues[0].load(), 0.0f);
    for (int d = 1; d < qv::numDestinations; ++d)
    {
        auto* param = h.processor.apvts.getParameter (qv::destinationIds[(size_t) d]);
        EXPECT_NEAR (h.processor.modulatedValues[(size_t) d].load(), param->getValue(), 1e-6f) << qv::destinationIds[(size_t) d];
    }
}

TEST (SignalChain, LoudnessWeightingIsAHighPassAtEightyHertzAndAFourDecibelShelf)
{
    for (auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto c = qv::makeLoudnessCoefficients (rate);
        auto highPassDb = [&] (double hz) { return decibels (c.highPass->getMagnitudeForFrequency (hz, rate)); };
        auto shelfDb = [&] (double hz) { return decibels (c.shelf->getMagnitudeForFrequency (hz, rate)); };

        // -3.01 dB is the half-power point, here required at 80 Hz.
        EXPECT_NEAR (highPassDb (80.0), -3.01, 0.05) << rate;
        // 20 Hz is two octaves below 80 Hz and must be more than 23 dB down.
        EXPECT_LT (highPassDb (20.0), -23.0) << rate;
        EXPECT_NEAR (highPassDb (1000.0), 0.0, 0.05) << rate;

        EXPECT_NEAR (shelfDb (50.0), 0.0, 0.05) << rate;
        // 2 dB is half the 4 dB shelf height reached at 15 kHz.
        EXPECT_NEAR (shelfDb (1800.0), 2.0, 0.1) << rate;
        EXPECT_NEAR (shelfDb (15000.0), 4.0, 0.1) << rate;
    }
}

TEST (SignalChain, KeySnapPutsTheRingOnTheNearestSemitone)
{
    const struct
    {
        // 400 Hz snaps down to 392 Hz, nearer than the next semitone near 415 Hz, and 56 Hz snaps
        // to 55 Hz; 8.175799 Hz is MIDI note 0 in A440 tuning.
        float cutoff, expected;
    } cases[] { { 400.0f, 392.00f }, { 110.0f, 110.0f }, { 12000.0f, 11839.82f }, { 56.0f, 55.0f }, { 8.0f, 8.175799f } };

    for (const auto& c : cases)
        EXPECT_NEAR (qv::snapToSemitone (c.cutoff), c.expected, 0.01f) << c.cutoff;

    // Rings at or below 1 Hz all count as 1 Hz.
    EXPECT_EQ (qv::snapToSemitone (0.25f), qv::snapToSemitone (0.0f));
    // Negative rings are clamped like zero, so they give the same snapped value.
    EXPECT_EQ (qv::snapToSemitone (-3.0f), qv::snapToSemitone (0.0f));
}

//==============================================================================
namespace
{
// Sets the transport state, runs silent samples, and returns curve 0's play-head after them.
float playheadAfter (ProcessorHarness& h, int samples, bool playing)
{
    h.playHead.playing = playing;
    h.run (silence (samples));
    return h.processor.curvePlayheads[0].load();
}
} // namespace

TEST (SignalChain, TheTransportStartingFiresTheCurveTriggersOnce)
{
    // Curve 1 runs freely at 1 Hz and restarts on the trigger: 480 samples move it by 0.01.
    ProcessorHarness h (48000.0, 480);
    h.set ("c1rate", 1.0f);
    h.set ("c1div", 0.0f);
    h.set ("c1trig", 0.0f);

    // 30 blocks of 480 samples are 0.3 s, which at 1 Hz moves the play-head to 0.30.
    EXPECT_NEAR (playheadAfter (h, 480 * 30, false), 0.30f, 1e-4f);
    // The transport's start restarts the curve, and the block then moves it one step, to 0.01.
    EXPECT_NEAR (playheadAfter (h, 480, true), 0.01f, 1e-4f) << "starting the transport restarts the curve";
    EXPECT_NEAR (playheadAfter (h, 480, true), 0.02f, 1e-4f) << "a second playing block must not fire again";
    EXPECT_NEAR (playheadAfter (h, 480, false), 0.03f, 1e-4f);
    EXPECT_NEAR (playheadAfter (h, 480, true), 0.01f, 1e-4f) << "stop and start fires again";

    // A long block that starts the transport is cut into pieces, and still fires once.
    playheadAfter (h, 480 * 10, false);
    // 4096 / 48000 is about 0.0853: the restart comes at the start of the long block, and all its
    // pieces then advance the curve.
    EXPECT_NEAR (playheadAfter (h, 4096, true), 4096.0f / 48000.0f, 1e-4f);
}

TEST (SignalChain, TheHostTempoCountsAs120WhenMissingOrBrokenAndAtLeast20)
{
    // Curve 1 synced to the first division: its play-head moves with the tempo.
    auto stepAt = [] (std::function<void (TestPlayHead&)> setUp)
    {
        // Blocks of 480 samples, so each call to playheadAfter is exactly one block.
        ProcessorHarness h (48000.0, 480);
        h.set ("c1div", 1.0f);
        setUp (h.playHead);
        // The step is taken between two later blocks, so whatever the first block does at start-up
        // does not enter the measurement.
        const auto before = playheadAfter (h, 480, false);
        return playheadAfter (h, 480, false) - before;
    };

    const auto at120 = stepAt ([] (TestPlayHead& p) { p.bpm = 120.0; });
    const auto at20 = stepAt ([] (TestPlayHead& p) { p.bpm = 20.0; });
    ASSERT_GT (at120, 0.0f);
    // The step scales with tempo: 20 BPM moves one sixth as far as 120.
    EXPECT_NEAR (at20 / at120, 20.0f / 120.0f, 1e-3f);

    // 5 BPM is raised to the floor of 20.
    EXPECT_NEAR (stepAt ([] (TestPlayHead& p) { p.bpm = 5.0; }), at20, 1e-6f);
    // A missing tempo, missing position, NaN, zero or negative tempo all step as 120 BPM does.
    EXPECT_NEAR (stepAt ([] (TestPlayHead& p) { p.bpm.reset(); }), at120, 1e-6f);
    EXPECT_NEAR (stepAt ([] (TestPlayHead& p) { p.hasPosition = false; }), at120, 1e-6f);
    EXPECT_NEAR (stepAt ([] (TestPlayHead& p) { p.bpm = std::numeric_limits<double>::quiet_NaN(); }), at120, 1e-6f);
    EXPECT_NEAR (stepAt ([] (TestPlayHead& p) { p.bpm = 0.0; }), at120, 1e-6f);
    EXPECT_NEAR (stepAt ([] (TestPlayHead& p) { p.bpm = -90.0; }), at120, 1e-6f);
}

TEST (SignalChain, AnOfflinePatchBeforePrepareToPlayWaitsForNoResponse)
{
    // Offline, a new patch's first block waits for the response it brings to be built. Before the
    // processor is prepared nothing builds it: the block must play on.
    QuorvelAudioProcessor processor;
    // Non-realtime is the offline mode in which a new patch's first block waits, as the comment
    // above describes.
    processor.setNonRealtime (true);
    processor.seedDice (3);
    processor.randomisePatch();
    // The block runs on its own thread, so a wait that never ends can be timed out instead of
    // hanging the test.
    auto played = std::async (std::launch::async, [&processor]
                              {
                                  juce::MidiBuffer midi;
                                  auto buffer = noise (0.5f, 512, 1);
                                  processor.processBlock (buffer, midi);
                              });
    if (played.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the block still waits after 10 s";
        // A future from std::async blocks in its destructor until the task ends, so returning
        // normally would hang; std::_Exit ends the process at once without running destructors.
        std::_Exit (1); // the block's thread cannot be joined
    }
}
