#include "AutoLevel.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

// The automatic level stage alone: the output is a copy of the dry input at a known gain, so the
// stage's gain can be read sample by sample.

using namespace qvtest;

namespace
{
struct Run
{
    std::vector<float> gain; // the stage's gain at each sample
};

// Feeds `dry` block by block with the output = dry x patchGain(block), and returns the stage's gain.
Run runStage (qv::AutoLevel& stage, const juce::AudioBuffer<float>& dry, int blockSize,
              const std::function<float (int)>& patchGain)
{
    Run run;
    for (int start = 0, block = 0; start < dry.getNumSamples(); start += blockSize, ++block)
    {
        const auto n = juce::jmin (blockSize, dry.getNumSamples() - start);
        juce::AudioBuffer<float> dryBlock (2, n), out (2, n);
        for (int ch = 0; ch < 2; ++ch)
        {
            dryBlock.copyFrom (ch, 0, dry, ch, start, n);
            out.copyFrom (ch, 0, dry, ch, start, n);
            out.applyGain (ch, 0, n, patchGain (block));
        }
        const auto before = out;
        stage.process (dryBlock, out, n);

        for (int i = 0; i < n; ++i)
            run.gain.push_back (before.getSample (0, i) != 0.0f ? out.getSample (0, i) / before.getSample (0, i)
                                                               : (run.gain.empty() ? 1.0f : run.gain.back()));
    }
    return run;
}

// A fresh stage, prepared for blocks of 512, fed in blocks of blockSize with the output =
// dry x patchGain(sample): its gain at every sample.
std::vector<float> gainsPerSample (const juce::AudioBuffer<float>& dry, int blockSize,
                                   const std::function<float (int)>& patchGain)
{
    qv::AutoLevel stage;
    stage.prepare (48000.0, 512);
    std::vector<float> gains;
    for (int start = 0; start < dry.getNumSamples(); start += blockSize)
    {
        const auto n = juce::jmin (blockSize, dry.getNumSamples() - start);
        juce::AudioBuffer<float> dryBlock (2, n), out (2, n);
        for (int ch = 0; ch < 2; ++ch)
        {
            dryBlock.copyFrom (ch, 0, dry, ch, start, n);
            for (int i = 0; i < n; ++i)
                out.setSample (ch, i, dry.getSample (ch, start + i) * patchGain (start + i));
        }
        stage.process (dryBlock, out, n);
        for (int i = 0; i < n; ++i)
            gains.push_back (out.getSample (0, i) / (dry.getSample (0, start + i) * patchGain (start + i)));
    }
    return gains;
}

float db (float gain) { return (float) decibels (gain); }
} // namespace

TEST (AutoLevel, BringsThePatchOneDecibelUnderTheInputWithinItsRange)
{
    const struct
    {
        float patchDb, expectedDb;
    } cases[] {
        { 6.0f, -7.0f },
        { -12.0f, 11.0f },
        { -40.0f, 18.0f },  // raised by 18 dB only
        { 35.0f, -30.0f },  // lowered by 30 dB only
    };

    const auto dry = pinkNoise (0.05f, 48000, 3);
    for (const auto& c : cases)
    {
        qv::AutoLevel stage;
        stage.prepare (48000.0, 512);
        const auto run = runStage (stage, dry, 512, [&] (int)
                                   { return std::pow (10.0f, c.patchDb / 20.0f); });
        EXPECT_NEAR (db (run.gain.back()), c.expectedDb, 0.05) << "a patch at " << c.patchDb << " dB";
    }
}

TEST (AutoLevel, RampsWithoutAStepAtBlockEdges)
{
    qv::AutoLevel stage;
    stage.prepare (48000.0, 512);
    const auto dry = pinkNoise (0.05f, 48000, 5);

    // The patch jumps by 20 dB every tenth block.
    constexpr int blockSize = 256;
    const auto run = runStage (stage, dry, blockSize, [] (int block)
                               { return (block / 10) % 2 == 0 ? 1.0f : 10.0f; });

    auto largestJump = 0.0f, largestEdgeJump = 0.0f;
    for (size_t i = 1; i < run.gain.size(); ++i)
    {
        const auto jump = std::abs (run.gain[i] - run.gain[i - 1]);
        largestJump = juce::jmax (largestJump, jump);
        if (i % blockSize == 0)
            largestEdgeJump = juce::jmax (largestEdgeJump, jump);
    }

    // At most a full swing, from the starting gain of 1 down to the lower target, spread over one
    // ramp of the stage's own length.
    const auto swing = 1.0f - 0.089125f;
    const auto hop = (float) stage.getHopLength();
    EXPECT_NEAR (hop, 0.2f * 48000.0f, 1.0f);
    EXPECT_LE (largestJump, swing / hop * 1.01f);
    EXPECT_LE (largestEdgeJump, swing / hop * 1.01f) << "the ramp carries on over the block's edge";
}

TEST (AutoLevel, AQuietInputKeepsTheHeldGainOnTheTail)
{
    qv::AutoLevel stage;
    stage.prepare (48000.0, 512);

    // A +6 dB patch is turned down by 7 dB; then the input stops while the patch rings on.
    auto dry = pinkNoise (0.05f, 48000, 7);
    runStage (stage, dry, 512, [] (int)
              { return 2.0f; });
    ASSERT_NEAR (db (stage.autoLevelGain), -7.0f, 0.05f);
    const auto held = stage.autoLevelGain;

    // The last window that heard the input (it is two ramps long, and its own ramp follows it)
    // is over three ramps after the input stopped; from there on the gain holds.
    const auto holdsFrom = 3 * stage.getHopLength() / 512 + 1;

    juce::AudioBuffer<float> silentIn (2, 512), tail (2, 512);
    silentIn.clear();
    for (int block = 0; block < holdsFrom + 20; ++block)
    {
        const auto ring = pinkNoise (0.05f * std::pow (0.97f, (float) block), 512, 100 + block);
        for (int ch = 0; ch < 2; ++ch)
            tail.copyFrom (ch, 0, ring, ch, 0, 512);
        const auto gainBefore = stage.autoLevelGain;
        stage.process (silentIn, tail, 512);

        EXPECT_LE (stage.autoLevelGain, held * 1.000001f) << "block " << block << ": the tail is not turned up";
        if (block < holdsFrom)
            continue;

        EXPECT_EQ (stage.autoLevelGain, gainBefore) << "block " << block << ": the held gain is not updated";
        for (int i = 0; i < 512; i += 37)
            ASSERT_NEAR (tail.getSample (0, i), ring.getSample (0, i) * gainBefore, 1.0e-6f)
                << "block " << block << " of the tail is not held at the gain reached";
    }
}

TEST (AutoLevel, NonFiniteOutputDoesNotPoisonTheGain)
{
    qv::AutoLevel stage;
    stage.prepare (48000.0, 512);
    const auto dry = pinkNoise (0.05f, 512, 9);

    juce::AudioBuffer<float> out;
    out.makeCopyOf (dry);
    out.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    out.setSample (1, 200, std::numeric_limits<float>::infinity());
    stage.process (dry, out, 512);
    EXPECT_TRUE (std::isfinite (stage.autoLevelGain));

    const auto run = runStage (stage, pinkNoise (0.05f, 48000, 10), 512, [] (int)
                               { return 2.0f; });
    EXPECT_NEAR (db (run.gain.back()), -7.0f, 0.05f) << "the stage recovers";
}

TEST (AutoLevel, TheGainIsTheSameWhateverTheBlocks)
{
    // A patch whose level steps every 0.15 s, fed in blocks of different lengths.
    const auto dry = pinkNoise (0.05f, 3 * 48000, 11);
    const auto patchGain = [] (int sample)
    { return std::pow (10.0f, (float) ((sample / 7200) % 4) * 0.25f); };

    std::vector<float> reference;
    for (auto blockSize : { 512, 1, 64, 4096, 777 })
    {
        const auto gains = gainsPerSample (dry, blockSize, patchGain);

        if (reference.empty())
            reference = gains;
        for (size_t i = 0; i < gains.size(); i += 101)
            ASSERT_NEAR (gains[i], reference[i], 1.0e-6f * reference[i]) << "blocks of " << blockSize << ", sample " << i;
    }
}

TEST (AutoLevel, AnOutputThatJumpsFarAboveItsInputIsNotRaisedByTheGainOfItsQuietStretch)
{
    // A patch 40 dB under its input (a notch on the tone) is raised by 18 dB; then it plays at the
    // input's level. Kept, +18 dB would drive it into the ceiling until the windows caught up: the
    // gain is back at 1 within 15 ms of the jump, the same whatever the blocks, and then finds the
    // new patch's level. A jump of 15 dB keeps the windows' pace.
    constexpr int jumpAt = 48000 + 123;
    const auto dry = pinkNoise (0.05f, 2 * 48000, 5);

    for (const auto jumpDb : { 40.0f, 15.0f })
    {
        std::vector<float> reference;
        for (auto blockSize : { 512, 64, 1000 })
        {
            const auto patchGain = [jumpDb] (int sample)
            { return std::pow (10.0f, (sample < jumpAt ? -40.0f : jumpDb - 40.0f) / 20.0f); };
            const auto gains = gainsPerSample (dry, blockSize, patchGain);

            ASSERT_NEAR (db (gains[(size_t) jumpAt - 1]), 18.0f, 0.1f);
            if (jumpDb > 20.0f)
            {
                EXPECT_LE (gains[(size_t) jumpAt + 720], 1.0001f) << "blocks of " << blockSize;
                EXPECT_NEAR (db (gains.back()), -1.0f, 0.5f) << "blocks of " << blockSize;
            }
            else
            {
                EXPECT_GT (db (gains[(size_t) jumpAt + 720]), 15.0f) << "blocks of " << blockSize;
            }

            if (reference.empty())
                reference = gains;
            for (size_t i = 0; i < gains.size(); i += 7)
                ASSERT_NEAR (gains[i], reference[i], 1.0e-5f * reference[i]) << "blocks of " << blockSize << ", sample " << i;
        }
    }
}

TEST (AutoLevel, SwitchedOffItsGainReturnsToOneOverSixtyMillisecondsAndOnStartsFromThere)
{
    qv::AutoLevel stage;
    stage.prepare (48000.0, 512);
    const auto dry = pinkNoise (0.05f, 48000, 8);
    runStage (stage, dry, 512, [] (int)
              { return 4.0f; }); // 12 dB loud: the gain settles near -13 dB
    const auto held = stage.autoLevelGain;
    ASSERT_NEAR (db (held), -13.0f, 0.1f);

    // Off: every block passes through bypass; a constant signal shows the gain.
    juce::AudioBuffer<float> ones (2, 4096);
    std::vector<float> gains;
    for (int block = 0; block < 2; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, 4096);
        stage.bypass (ones, 4096);
        for (int i = 0; i < 4096; ++i)
            gains.push_back (ones.getSample (1, i));
    }

    const auto ramp = (int) (0.06 * 48000.0);
    EXPECT_NEAR (gains[0], held + (1.0f - held) / (float) ramp, 1.0e-6f) << "no step at the switch";
    EXPECT_NEAR (gains[(size_t) ramp / 2 - 1], 0.5f * (held + 1.0f), 1.0e-4f) << "a straight ramp";
    EXPECT_EQ (gains[(size_t) ramp - 1], 1.0f) << "at 1 after 0.06 s";
    EXPECT_EQ (gains.back(), 1.0f);
    EXPECT_EQ (stage.autoLevelGain, 1.0f);

    // On again at a new level: the gain carries on from 1 until the first window has measured it.
    const auto run = runStage (stage, dry, 512, [] (int)
                               { return 0.25f; });
    EXPECT_NEAR (run.gain.front(), 1.0f, 1.0e-6f);
    EXPECT_NEAR (run.gain[(size_t) stage.getHopLength() - 1], 1.0f, 1.0e-6f);
    EXPECT_NEAR (db (run.gain.back()), 11.0f, 0.1f);
}

TEST (AutoLevel, AModelledChangeMovesTheGainAtOnceWhateverTheBlocks)
{
    // A chain 20 dB quieter than its input (the gain held at +18 dB, short of the 19 dB it wants)
    // fades 20 dB louder over 10 ms at a change the processor models: the gain falls with it, to
    // the level the windows would have given, and plays on from there at every block size alike.
    constexpr double rate = 48000.0;
    const auto changeAt = (int) (2.0 * rate) + 123, length = (int) (3.0 * rate);
    const auto dry = drumsAndBass (length, rate);
    constexpr int fade = 480;
    const auto patchGain = [&] (int i)
    { return 0.1f + 0.9f * (float) juce::jlimit (0, fade, i - changeAt) / (float) fade; };
    qv::AutoLevel::Model quiet, loud;
    quiet.bands.fill (0.01f);
    loud.bands.fill (1.0f);

    const auto gainsInBlocks = [&] (int blockSize)
    {
        qv::AutoLevel stage;
        stage.prepare (rate, 512);
        stage.noteModel (quiet);
        std::vector<float> gains;
        for (int start = 0; start < length; start += blockSize)
        {
            const auto n = juce::jmin (blockSize, length - start);
            if (start <= changeAt && changeAt < start + n)
                stage.noteChange (changeAt - start, fade, false, loud);
            juce::AudioBuffer<float> dryBlock (2, n), out (2, n);
            for (int ch = 0; ch < 2; ++ch)
            {
                dryBlock.copyFrom (ch, 0, dry, ch, start, n);
                for (int i = 0; i < n; ++i)
                    out.setSample (ch, i, patchGain (start + i) * dry.getSample (ch, start + i));
            }
            stage.process (dryBlock, out, n);
            for (int i = 0; i < n; ++i)
                if (dry.getSample (0, start + i) != 0.0f)
                    gains.push_back (out.getSample (0, i) / (dry.getSample (0, start + i) * patchGain (start + i)));
                else
                    gains.push_back (gains.empty() ? 1.0f : gains.back());
        }
        return gains;
    };

    const auto gains = gainsInBlocks (512);
    EXPECT_NEAR (db (gains[(size_t) changeAt - 1]), 18.0f, 0.01f);
    // Through the fade the output (gain and chain together) stays within 1 dB over the louder of
    // its levels before (-2 dB) and after (-1 dB), give or take the glide, and after it the gain is
    // the windows' own -1 dB.
    for (auto i = (size_t) changeAt; i < gains.size(); ++i)
        ASSERT_LE (db (gains[i] * patchGain ((int) i)), 0.5f) << (i - (size_t) changeAt) << " samples after";
    for (auto i = (size_t) (changeAt + fade + 240); i < (size_t) changeAt + 9600; ++i)
        ASSERT_NEAR (db (gains[i]), -1.0f, 1.0f) << (i - (size_t) changeAt) << " samples after";
    EXPECT_EQ (gains, gainsInBlocks (37));
}

TEST (AutoLevel, TheModelIsTakenAtATonesOwnFrequencyAndAcrossTheBandsOtherwise)
{
    // A band's split lets some of a tone through to its neighbours, so the chain is modelled at the
    // tone itself, to a fraction of a hertz (a comb's peaks can be that narrow); a noise, a drum loop
    // or a tone with harmonics spreads over each band. How alike the channels are is taken too: a
    // loop detuned between them blurs the mid of a wide input more than of a mono one, and how
    // loud the input is, which decides how much a saturator takes.
    constexpr double rate = 48000.0;
    const auto length = (int) rate;
    auto sawtooth = juce::AudioBuffer<float> (2, length);
    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < 2; ++ch)
            sawtooth.setSample (ch, i, 0.2f * (2.0f * std::fmod ((float) i * 220.0f / (float) rate, 1.0f) - 1.0f));

    const struct
    {
        const char* what;
        juce::AudioBuffer<float> input;
        float tone; // 0: none
        float coherence;
    } cases[] {
        { "a tone at 220 Hz", sine (220.0, 0.25f, rate, length), 220.0f, 1.0f },
        { "a tone at 3 kHz", sine (3000.0, 0.1f, rate, length), 3000.0f, 1.0f },
        { "a noise, each channel its own", noise (0.2f, length, 3), 0.0f, 0.0f },
        { "a drum loop, each channel its own", drumsAndBass (length, rate), 0.0f, 0.0f },
        { "a sawtooth at 220 Hz", sawtooth, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        qv::AutoLevel stage;
        stage.prepare (rate, 512);
        runStage (stage, c.input, 512, [] (int) { return 0.5f; });
        // Every input moves the model from where it starts: its level at least is heard.
        EXPECT_TRUE (stage.takeNewModelPoints()) << c.what;
        EXPECT_NEAR (stage.modelCoherence(), c.coherence, 0.15f) << c.what;
        // Each channel's RMS over the last window, unweighted, as the saturator sees it.
        auto power = 0.0;
        const auto window = (int) (0.4 * rate);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = length - window; i < length; ++i)
                power += (double) c.input.getSample (ch, i) * c.input.getSample (ch, i);
        EXPECT_NEAR (decibels (stage.modelInputRms() / std::sqrt (power / (2.0 * window))), 0.0, 0.5) << c.what;
        auto shares = 0.0f;
        for (const auto share : stage.modelInputShares())
            shares += share;
        EXPECT_NEAR (shares, 1.0f, 1.0e-4f) << c.what;
        for (int band = 0; band < qv::AutoLevel::numBands; ++band)
            for (const auto point : { 0, qv::AutoLevel::pointsPerBand - 1 })
            {
                const auto hz = stage.modelFrequency (band, point);
                if (c.tone > 0.0f)
                    EXPECT_NEAR (hz, c.tone, 0.02f * c.tone / 220.0f) << c.what << ", band " << band;
                else
                    EXPECT_EQ (hz, qv::AutoLevel::bandFrequency (band, point)) << c.what << ", band " << band;
            }
    }
}
