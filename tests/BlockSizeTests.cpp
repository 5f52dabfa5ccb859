#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

// The same patch and input sound the same whatever blocks the host cuts them into: the automatic
// level, the curves and the matrix keep their own time, carried across host blocks.

using namespace qvtest;

namespace
{
using Settings = std::map<juce::String, float>;

// How a host cuts the stream: a fixed length, or lengths from 1 to 1024 drawn afresh each block.
struct Blocks
{
    const char* name;
    int length; // 0: irregular
};

const Blocks blockTable[] { { "32", 32 }, { "64", 64 }, { "512", 512 }, { "4096", 4096 }, { "1 ... 1024", 0 } };

// Renders input with a processor prepared as a host would for these blocks, after setUp.
juce::AudioBuffer<float> renderAfter (const std::function<void (ProcessorHarness&)>& setUp, const juce::AudioBuffer<float>& input,
                                 const Blocks& blocks, double rate = 48000.0)
{
    ProcessorHarness h (rate, blocks.length > 0 ? blocks.length : 1024);
    setUp (h);

    auto audio = input;
    juce::Random lengths (77);
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples();)
    {
        const auto wanted = blocks.length > 0 ? blocks.length : 1 + lengths.nextInt (1024);
        const auto length = juce::jmin (wanted, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        h.processor.processBlock (block, midi);
        start += length;
    }
    return audio;
}

juce::AudioBuffer<float> render (const Settings& settings, const juce::AudioBuffer<float>& input, const Blocks& blocks,
                                 double rate = 48000.0)
{
    return renderAfter ([&settings] (ProcessorHarness& h)
                   {
                       for (const auto& [id, value] : settings)
                           h.set (id, value);
                   },
                   input, blocks, rate);
}

// The difference of two renders against the first, in dB, from sample `from` on.
double nullDepthDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from)
{
    double signal = 0.0, difference = 0.0;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
    {
        for (int i = from; i < a.getNumSamples(); ++i)
        {
            const auto x = (double) a.getSample (ch, i), d = x - b.getSample (ch, i);
            signal += x * x;
            difference += d * d;
        }
    }
    if (difference == 0.0)
        return -400.0;
    return 10.0 * std::log10 (difference / signal);
}

// Total harmonic distortion and noise of a steady sine in channel ch over [from, to): what is left
// after the best-fitting sine at hz (and a constant) is taken away, against that sine, in dB.
double thdPlusNoiseDb (const juce::AudioBuffer<float>& b, int ch, double hz, int from, int to)
{
    const auto w = juce::MathConstants<double>::twoPi * hz / 48000.0;
    double m[3][4] {};
    for (int i = from; i < to; ++i)
    {
        const double basis[3] { std::sin (w * i), std::cos (w * i), 1.0 };
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
                m[r][c] += basis[r] * basis[c];
            m[r][3] += basis[r] * b.getSample (ch, i);
        }
    }

    // Gaussian elimination of the 3 x 3 normal equations.
    for (int p = 0; p < 3; ++p)
        for (int r = p + 1; r < 3; ++r)
        {
            const auto f = m[r][p] / m[p][p];
            for (int c = p; c < 4; ++c)
                m[r][c] -= f * m[p][c];
        }
    double x[3] {};
    for (int r = 2; r >= 0; --r)
    {
        auto s = m[r][3];
        for (int c = r + 1; c < 3; ++c)
            s -= m[r][c] * x[c];
        x[r] = s / m[r][r];
    }

    double residual = 0.0;
    for (int i = from; i < to; ++i)
    {
        const auto e = b.getSample (ch, i) - (x[0] * std::sin (w * i) + x[1] * std::cos (w * i) + x[2]);
        residual += e * e;
    }
    const auto fundamental = std::sqrt ((x[0] * x[0] + x[1] * x[1]) / 2.0);
    return decibels (std::sqrt (residual / (to - from)) / fundamental);
}

// The fundamental of a periodic signal from its rising crossings of its own mean, in Hz.
double fundamentalHz (const juce::AudioBuffer<float>& b, int ch, int from, int to, double rate)
{
    double mean = 0.0;
    for (int i = from; i < to; ++i)
        mean += b.getSample (ch, i);
    mean /= (to - from);

    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = from + 1; i < to; ++i)
    {
        const auto a = b.getSample (ch, i - 1) - mean, c = b.getSample (ch, i) - mean;
        if (a < 0.0 && c >= 0.0)
        {
            const auto at = (i - 1) + a / (a - c);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}
} // namespace

//==============================================================================
TEST (BlockSize, EveryBlockingOfAPatchNullsAgainstEveryOther)
{
    const struct
    {
        const char* name;
        Settings settings;
    } patches[] {
        { "default patch", {} },
        // Auto Level stays on; curve 1 cycles 33 times a second and moves the output by up to 18 dB.
        { "Auto Level and a fast curve on the output",
          { { "c1rate", 0.03f }, { "mod1src", 1.0f }, { "mod1dst", (float) qv::ModDest::Output }, { "mod1amt", -0.5f } } },
        // Curve 2 sweeps a resonant 24 dB low-pass over two octaves every 1.5 s.
        { "filter sweep",
          { { "flton", 1.0f }, { "flttype", 1.0f }, { "fltfreq", 1000.0f }, { "fltres", 0.6f }, { "c2rate", 1.5f },
            { "c2polar", 1.0f }, { "mod1src", 2.0f }, { "mod1dst", (float) qv::ModDest::FilterFreq }, { "mod1amt", 0.3f },
            { "mix", 0.7f } } },
    };

    const auto input = drumsAndBass ((int) (3.5 * 48000.0));
    const auto afterFirstSecond = 48000;

    for (const auto& patch : patches)
    {
        std::vector<juce::AudioBuffer<float>> renders;
        for (const auto& blocks : blockTable)
            renders.push_back (render (patch.settings, input, blocks));

        ASSERT_GT (rms (renders[2], 0, afterFirstSecond, input.getNumSamples()), 0.01) << patch.name << " is silent";

        auto worst = -400.0;
        for (size_t a = 0; a < renders.size(); ++a)
        {
            for (size_t b = a + 1; b < renders.size(); ++b)
            {
                const auto depth = nullDepthDb (renders[a], renders[b], afterFirstSecond);
                worst = juce::jmax (worst, depth);
                EXPECT_LT (depth, -60.0) << patch.name << ": blocks of " << blockTable[a].name << " against "
                                         << blockTable[b].name;
            }
        }
        if (worst <= -400.0)
            std::cout << "[          ] " << patch.name << ": every pair is identical sample for sample\n";
        else
            std::cout << "[          ] " << patch.name << ": every pair nulls to " << worst << " dB or deeper\n";
    }
}

TEST (BlockSize, RolledPatchesRenderTheSameAtEveryBlockSize)
{
    // A roll asks for a level correction: the audio thread measures the patch for 1.85 s and then
    // moves the trim, at the same sample whatever the blocks. Two of these rolls play an impulse
    // response, whose arithmetic rounds a little differently with the blocks, hence the tolerance.
    const Blocks blockings[] { { "37", 37 }, { "64", 64 }, { "512", 512 }, { "4096", 4096 }, { "1 ... 1024", 0 } };
    const auto input = pinkNoise (0.05f, (int) (2.5 * 48000.0), 12);

    for (const auto seed : { 4, 10, 33 })
    {
        std::vector<juce::AudioBuffer<float>> renders;
        for (const auto& blocks : blockings)
        {
            renders.push_back (renderAfter (
                [seed] (ProcessorHarness& h)
                {
                    h.processor.seedDice (seed);
                    h.processor.randomisePatch();
                },
                input, blocks));
        }

        auto worst = -400.0;
        for (size_t a = 0; a < renders.size(); ++a)
        {
            for (size_t b = a + 1; b < renders.size(); ++b)
            {
                const auto depth = nullDepthDb (renders[a], renders[b], 0);
                worst = juce::jmax (worst, depth);
                EXPECT_LT (depth, -100.0) << "roll " << seed << ": blocks of " << blockings[a].name << " against "
                                          << blockings[b].name;
            }
        }
        if (worst <= -400.0)
            std::cout << "[          ] roll " << seed << ": every pair is identical sample for sample\n";
        else
            std::cout << "[          ] roll " << seed << ": every pair nulls to " << worst << " dB or deeper\n";
    }
}

TEST (BlockSize, AutoLevelLeavesASineUndistortedAtSmallAndLargeBlocks)
{
    // A 110 Hz sine at -12 dBFS through the default patch, Auto Level on; measured after it settled.
    const auto input = sine (110.0, std::pow (10.0f, -12.0f / 20.0f), 48000.0, 3 * 48000);

    for (auto length : { 64, 512 })
    {
        const Blocks blocks { "", length };
        const auto out = render ({}, input, blocks);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto thdn = thdPlusNoiseDb (out, ch, 110.0, 2 * 48000, 3 * 48000);
            EXPECT_LT (thdn, -60.0) << "blocks of " << length << ", channel " << ch;
            std::cout << "[          ] THD+N at blocks of " << length << ", channel " << ch << ": " << thdn << " dB\n";
        }
    }
}

TEST (BlockSize, AFiftyHertzCurveOnTheOutputPlaysAtFiftyHertz)
{
    // A steady input whose level only the curve moves: the output gain follows curve 1 at 50 Hz.
    const Settings settings { { "mix", 0.0f }, { "autolevel", 0.0f }, { "c1rate", 0.02f }, { "mod1src", 1.0f },
                              { "mod1dst", (float) qv::ModDest::Output }, { "mod1amt", -0.5f } };
    // The control period follows the rate (29 samples at 44.1 kHz, 64 at 96 kHz); the curve's
    // own time does not.
    const struct
    {
        double rate;
        int blockLength;
    } cases[] { { 48000.0, 64 }, { 48000.0, 512 }, { 48000.0, 4096 }, { 44100.0, 512 }, { 96000.0, 4096 } };

    for (const auto& c : cases)
    {
        const auto length = (int) (2.5 * c.rate);
        juce::AudioBuffer<float> input (2, length);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (input.getWritePointer (ch), 0.25f, length);

        const auto out = render (settings, input, { "", c.blockLength }, c.rate);
        const auto hz = fundamentalHz (out, 0, (int) c.rate, length, c.rate);
        EXPECT_NEAR (hz, 50.0, 0.5) << "blocks of " << c.blockLength << " at " << c.rate << " Hz";
    }
}
