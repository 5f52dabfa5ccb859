#include "Resonator.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
using namespace qvtest;

struct Stereo
{
    std::vector<float> left, right;
};

// Runs a mono signal into both channels.
Stereo run (qv::Resonator& resonator, const std::vector<float>& input, const qv::ResonatorParams& p)
{
    Stereo out { std::vector<float> (input.size()), std::vector<float> (input.size()) };
    for (size_t i = 0; i < input.size(); ++i)
    {
        auto l = input[i], r = input[i];
        resonator.process (l, r, p);
        out.left[i] = l;
        out.right[i] = r;
    }
    return out;
}

std::vector<float> impulse (size_t length)
{
    std::vector<float> x (length, 0.0f);
    x[0] = 1.0f;
    return x;
}

double energy (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return sum;
}

// Centre and area of the tap found within +-4 samples of where it is expected.
struct Tap
{
    double position = 0.0, area = 0.0;
};

Tap tapNear (const std::vector<float>& y, double expected)
{
    Tap tap;
    double moment = 0.0;
    for (auto i = (size_t) std::floor (expected) - 4; i <= (size_t) std::ceil (expected) + 4; ++i)
    {
        tap.area += y[i];
        moment += (double) i * y[i];
    }
    tap.position = moment / tap.area;
    return tap;
}

qv::ResonatorParams params (float freq, float res, float damp = 0.0f, float drive = 0.0f, float spread = 0.0f)
{
    return { freq, res, damp, drive, spread };
}

bool bitIdentical (const Stereo& a, const Stereo& b)
{
    return a.left == b.left && a.right == b.right;
}

bool allFinite (const Stereo& s) { return qvtest::allFinite (s.left) && qvtest::allFinite (s.right); }
float peak (const Stereo& s) { return std::max (qvtest::peak (s.left), qvtest::peak (s.right)); }

constexpr double rate = 48000.0;
} // namespace

//==============================================================================
TEST (Resonator, ImpulseAtResonanceZeroGivesThreeTapsAtTheLineLengths)
{
    // Drive adds its make-up gain even when nothing saturates.
    const struct
    {
        float drive;
        double expectedSum;
    } cases[] { { 0.0f, 1.0 }, { 0.5f, 1.8 }, { 1.0f, 2.6 } };

    for (const auto& c : cases)
    {
        qv::Resonator resonator;
        resonator.prepare (rate, 512);
        const auto out = run (resonator, impulse (400), params (100.0f, 0.0f, 0.3f, c.drive, 0.0f));

        // 100 Hz tunes the loops to 0.25 / 100 s: 120 samples, then the two longer ratios. The
        // input's 3 Hz high-pass takes the impulse's area away again over some 100 ms: under the
        // taps that is under 2 %.
        double total = 0.0;
        std::vector<bool> underATap (out.left.size(), false);
        for (auto ratio : qv::Resonator::ratios)
        {
            const auto expected = 120.0 * ratio;
            const auto tap = tapNear (out.left, expected);
            EXPECT_NEAR (tap.position, expected, 0.01) << "drive " << c.drive;
            EXPECT_NEAR (tap.area, c.expectedSum / 3.0, 0.02 * c.expectedSum / 3.0) << "drive " << c.drive;
            total += tap.area;
            for (auto i = (size_t) std::floor (expected) - 4; i <= (size_t) std::ceil (expected) + 4; ++i)
                underATap[i] = true;
        }
        EXPECT_NEAR (total, c.expectedSum, 0.02 * c.expectedSum);

        for (size_t i = 0; i < out.left.size(); ++i)
        {
            if (! underATap[i])
            {
                ASSERT_LT (std::abs (out.left[i]), 0.001 * c.expectedSum) << "sample " << i << ": nothing but the high-pass's tail may sound outside the three taps";
            }
        }
        EXPECT_EQ (out.left, out.right) << "no spread, no difference between the channels";
    }
}

TEST (Resonator, SpreadShortensTheLeftLinesAndLengthensTheRight)
{
    qv::Resonator resonator;
    resonator.prepare (rate, 512);
    const auto out = run (resonator, impulse (400), params (100.0f, 0.0f, 0.0f, 0.0f, 1.0f));

    for (auto ratio : qv::Resonator::ratios)
    {
        const auto left = tapNear (out.left, 120.0 * ratio * 0.94);
        const auto right = tapNear (out.right, 120.0 * ratio * 1.06);
        EXPECT_NEAR (left.position, 120.0 * ratio * 0.94, 0.01);
        EXPECT_NEAR (right.position, 120.0 * ratio * 1.06, 0.01);
        EXPECT_LT (left.position, right.position);
    }
}

TEST (Resonator, ASineAtAResonanceRisesFarAboveOneBetweenResonancesAndRingsLonger)
{
    // Tuning 100 Hz: the shortest loop rings at 400 Hz; 560 Hz lies between the resonances of all three.
    const auto p = params (100.0f, 1.0f);
    const size_t length = (size_t) (1.5 * rate), tail = (size_t) (3.0 * rate);

    struct Measured
    {
        double steady, tail, ringSeconds;
    };

    auto measure = [&] (double hz)
    {
        qv::Resonator resonator;
        resonator.prepare (rate, 512);
        const auto out = run (resonator, sineSamples (hz, 1.0f, rate, length, tail), p);
        const auto inputRms = std::sqrt (0.5);
        Measured m;
        m.steady = rms (out.left, length - (size_t) (0.25 * rate), length) / inputRms;
        m.tail = rms (out.left, length + (size_t) (0.05 * rate), length + (size_t) (0.25 * rate)) / inputRms;

        // Time after the sine stops until 10 ms windows stay below -60 dB of the input.
        const auto window = (size_t) (0.01 * rate);
        auto end = length;
        for (auto start = length; start + window <= out.left.size(); start += window)
            if (rms (out.left, start, start + window) > 0.001 * inputRms)
                end = start + window;
        m.ringSeconds = (double) (end - length) / rate;
        return m;
    };

    const auto onPeak = measure (400.0);
    const auto between = measure (560.0);

    EXPECT_GT (decibels (onPeak.steady / between.steady), 20.0)
        << "on " << decibels (onPeak.steady) << " dB, between " << decibels (between.steady) << " dB";

    // Both loops decay at the same rate once the input stops; the resonant one starts from far higher.
    EXPECT_GT (decibels (onPeak.tail / between.tail), 20.0)
        << "on " << decibels (onPeak.tail) << " dB, between " << decibels (between.tail) << " dB";
    EXPECT_GT (onPeak.ringSeconds, between.ringSeconds + 0.1)
        << "on " << onPeak.ringSeconds << " s, between " << between.ringSeconds << " s";
}

TEST (Resonator, MoreDampingLeavesClearlyLessTail)
{
    auto tailEnergy = [] (float damp)
    {
        qv::Resonator resonator;
        resonator.prepare (rate, 512);
        const auto out = run (resonator, impulse ((size_t) rate), params (100.0f, 0.95f, damp));
        return energy (out.left, (size_t) (0.1 * rate), out.left.size());
    };

    const auto none = tailEnergy (0.0f), some = tailEnergy (0.3f), full = tailEnergy (1.0f);
    EXPECT_LT (decibels (std::sqrt (some / none)), -3.0);
    EXPECT_LT (decibels (std::sqrt (full / none)), -6.0);
}

//==============================================================================
TEST (Resonator, FullScaleNoiseAtTheExtremesStaysFiniteAndBounded)
{
    const struct
    {
        double sampleRate;
        qv::ResonatorParams p;
        double seconds;
        float bound;
    } cases[] {
        // Saturated loops hold each line under 1.1; the interpolator and the make-up of 2.6 allow under 3.6.
        { 48000.0, params (100.0f, 1.0f, 0.0f, 1.0f, 1.0f), 10.0, 3.6f },
        { 48000.0, params (8.0f, 1.0f, 1.0f, 1.0f, 0.0f), 2.0, 3.6f },
        { 48000.0, params (12000.0f, 1.0f, 0.0f, 0.0f, 1.0f), 2.0, 100.0f },
        { 48000.0, params (400.0f, 1.0f, 0.0f, 0.0f, 0.35f), 2.0, 100.0f },
        // At 32 kHz the 20 kHz damping cut-off lies above Nyquist and must be held below it.
        { 32000.0, params (400.0f, 1.0f, 0.0f, 0.0f, 0.35f), 2.0, 100.0f },
        { 32000.0, params (3000.0f, 1.0f, 0.0f, 1.0f, 1.0f), 2.0, 3.6f },
    };

    for (const auto& c : cases)
    {
        qv::Resonator resonator;
        resonator.prepare (c.sampleRate, 512);
        const auto out = run (resonator, noiseSamples (1.0f, (size_t) (c.seconds * c.sampleRate), 7), c.p);
        EXPECT_TRUE (allFinite (out)) << c.sampleRate << " Hz, tuning " << c.p.freq;
        EXPECT_LT (peak (out), c.bound) << c.sampleRate << " Hz, tuning " << c.p.freq;
    }
}

TEST (Resonator, TuningsAtOrBelowEightHertzAllSoundAsEightHertz)
{
    const auto input = noiseSamples (1.0f, 20000, 3);
    qv::Resonator reference;
    const auto atEight = run (reference, input, params (8.0f, 0.9f, 0.2f, 0.3f, 0.5f));

    for (auto freq : { 7.99f, 4.0f, 0.0f, -50.0f })
    {
        qv::Resonator resonator;
        EXPECT_TRUE (bitIdentical (run (resonator, input, params (freq, 0.9f, 0.2f, 0.3f, 0.5f)), atEight)) << freq;
    }

    // Just above 8 Hz the lines are a hair shorter: no step at the limit.
    qv::Resonator resonator;
    const auto justAbove = run (resonator, impulse (4000), params (8.001f, 0.0f));
    EXPECT_NEAR (tapNear (justAbove.left, 1500.0).position, 1500.0 * 8.0 / 8.001, 0.01);
}

TEST (Resonator, LinesNeverGetShorterThanTwoSamples)
{
    // At 48 kHz every line of a 12 kHz tuning would be under 2 samples long.
    for (auto freq : { 12000.0f, 50000.0f, 1.0e9f })
    {
        qv::Resonator resonator;
        const auto out = run (resonator, impulse (16), params (freq, 0.0f));
        // Less the input high-pass's slow tail, a few ten-thousandths of the impulse per sample.
        EXPECT_NEAR (out.left[2], 1.0f, 0.001f) << freq;
        for (auto i : { 0, 1, 3, 4 })
            EXPECT_NEAR (out.left[(size_t) i], 0.0f, 0.001f) << freq << ", sample " << i;
    }
}

// The pitch the displays show is where the first line really rings: four times the tuning until the
// loop is two samples long, the Nyquist frequency, and no higher however far the tuning goes.
TEST (Resonator, TheShownPitchIsWhereTheFirstLineRings)
{
    struct Case
    {
        double rate;
        float freq, pitch;
    };
    // Tunings whose first tap stands apart from the other lines' (or where all three are at two).
    const Case cases[] {
        { 48000.0, 400.0f, 1600.0f },
        { 96000.0, 1000.0f, 4000.0f },
        { 48000.0, 12000.0f, 24000.0f },
        { 44100.0, 12000.0f, 22050.0f },
        { 48000.0, 1.0e9f, 24000.0f },
    };

    for (const auto& c : cases)
    {
        qv::Resonator resonator;
        resonator.prepare (c.rate, 512);
        const auto pitch = resonator.pitchOf (c.freq);
        EXPECT_FLOAT_EQ (pitch, c.pitch) << c.rate << " Hz, tuning " << c.freq;
        EXPECT_EQ (qv::Resonator::pitchAt (c.freq, c.rate), pitch);

        // The first tap of an impulse, at resonance 0, lies one loop of that pitch in.
        const auto out = run (resonator, impulse (64), params (c.freq, 0.0f));
        const auto expected = c.rate / pitch;
        double area = 0.0, moment = 0.0;
        for (auto i = (size_t) std::max (0.0, std::floor (expected) - 1.0); i <= (size_t) std::ceil (expected) + 1; ++i)
        {
            area += out.left[i];
            moment += (double) i * out.left[i];
        }
        EXPECT_NEAR (moment / area, expected, 0.01) << c.rate << " Hz, tuning " << c.freq;
    }
}

TEST (Resonator, DampingCutOffStopsAtTwentyHertz)
{
    // Damp beyond 1 asks for cut-offs under 20 Hz: all of them sound the same.
    const auto input = noiseSamples (1.0f, 20000, 5);
    qv::Resonator a, b;
    EXPECT_TRUE (bitIdentical (run (a, input, params (200.0f, 0.9f, 2.0f)), run (b, input, params (200.0f, 0.9f, 4.0f))));
}

//==============================================================================
TEST (Resonator, NeverPreparedRunsAsPreparedAtFortyEightKilohertz)
{
    const auto input = noiseSamples (1.0f, 30000, 11);
    const auto p = params (220.0f, 0.95f, 0.4f, 0.6f, 0.8f);

    qv::Resonator fresh, prepared;
    prepared.prepare (48000.0, 512);
    EXPECT_EQ (fresh.getSampleRate(), 48000.0);
    EXPECT_TRUE (bitIdentical (run (fresh, input, p), run (prepared, input, p)));
    EXPECT_EQ (qv::Resonator().magnitudeAt (880.0f, p), prepared.magnitudeAt (880.0f, p));
}

TEST (Resonator, ResetAndPrepareSilenceTheLoops)
{
    const auto p = params (150.0f, 1.0f, 0.1f, 0.5f, 0.5f);
    const std::vector<float> silence (5000, 0.0f);

    qv::Resonator resonator;
    resonator.prepare (44100.0, 256);

    run (resonator, noiseSamples (1.0f, 5000, 1), p);
    resonator.reset();
    EXPECT_EQ (peak (run (resonator, silence, p)), 0.0f);

    run (resonator, noiseSamples (1.0f, 5000, 2), p);
    resonator.prepare (96000.0, 256);
    EXPECT_EQ (resonator.getSampleRate(), 96000.0);
    EXPECT_EQ (peak (run (resonator, silence, p)), 0.0f);
}

//==============================================================================
TEST (Resonator, MagnitudeIsOneEverywhereAtResonanceZero)
{
    qv::Resonator resonator;
    for (auto rateHz : { 44100.0, 96000.0 })
    {
        resonator.prepare (rateHz, 512);
        for (auto freq : { 8.0f, 400.0f, 12000.0f })
            for (float hz = 20.0f; hz < 20000.0f; hz *= 1.07f)
                EXPECT_NEAR (resonator.magnitudeAt (hz, params (freq, 0.0f, 0.5f, 0.5f, 0.5f)), 1.0f, 1e-6f);
    }
}

TEST (Resonator, MagnitudeIgnoresDampDriveAndSpread)
{
    qv::Resonator resonator;
    for (float hz = 20.0f; hz < 20000.0f; hz *= 1.13f)
    {
        const auto plain = resonator.magnitudeAt (hz, params (300.0f, 0.8f));
        EXPECT_EQ (resonator.magnitudeAt (hz, params (300.0f, 0.8f, 1.0f, 1.0f, 1.0f)), plain) << hz;
        EXPECT_EQ (resonator.magnitudeAt (hz, params (300.0f, 0.8f, 0.3f, 0.0f, 0.7f)), plain) << hz;
    }
}

TEST (Resonator, MagnitudePeaksAtFourTimesTheTuning)
{
    qv::Resonator resonator;
    const auto p = params (100.0f, 1.0f);
    EXPECT_GT (decibels (resonator.magnitudeAt (400.0f, p) / resonator.magnitudeAt (560.0f, p)), 20.0);
    EXPECT_GT (resonator.magnitudeAt (400.0f, p), resonator.magnitudeAt (396.0f, p));
    EXPECT_GT (resonator.magnitudeAt (400.0f, p), resonator.magnitudeAt (404.0f, p));
}

//==============================================================================
namespace
{
// Amplitude gain in dB of each channel for a steady sine, from the last 0.5 s of 4 s (the loops
// at resonance 1 have died down to far below 0.01 dB of error by then).
std::array<double, 2> sineGainDb (const qv::ResonatorParams& p, double hz)
{
    qv::Resonator resonator;
    resonator.prepare (rate, 512);
    const int length = (int) (4.0 * rate), from = length - (int) (0.5 * rate);
    double s[2] {}, c[2] {};

    for (int i = 0; i < length; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * hz * i / rate;
        auto left = (float) std::sin (phase), right = left;
        resonator.process (left, right, p);
        if (i >= from)
        {
            s[0] += left * std::sin (phase);
            c[0] += left * std::cos (phase);
            s[1] += right * std::sin (phase);
            c[1] += right * std::cos (phase);
        }
    }

    std::array<double, 2> gain;
    for (size_t ch = 0; ch < 2; ++ch)
        gain[ch] = decibels (2.0 / (length - from) * std::sqrt (s[ch] * s[ch] + c[ch] * c[ch]));
    return gain;
}
} // namespace

TEST (Resonator, PassesNoMoreDirectCurrentThanItIsGivenAtAnyResonance)
{
    // An offset of the kind an audio interface leaves (-40 dBFS), held for 4 s.
    for (auto tuning : { 400.0f, 100.0f })
    {
        for (auto res : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            qv::Resonator resonator;
            resonator.prepare (rate, 512);
            const auto out = run (resonator, std::vector<float> ((size_t) (4.0 * rate), 0.01f), params (tuning, res, 0.0f, 0.0f, 0.35f));

            double mean = 0.0;
            const auto from = out.left.size() - (size_t) (0.5 * rate);
            for (auto i = from; i < out.left.size(); ++i)
                mean += 0.5 * (out.left[i] + out.right[i]);
            mean /= (double) (out.left.size() - from);

            EXPECT_LE (std::abs (mean), 0.01) << "tuning " << tuning << ", resonance " << res << ": DC gain "
                                              << decibels (std::abs (mean) / 0.01) << " dB";
        }
    }
}

TEST (Resonator, ResponseFromTwentyHertzUpIsWhatItWas)
{
    // Measured before the loops lost their build-up below 20 Hz (default damping, drive and spread).
    const struct
    {
        float tuning, res;
        double hz, leftDb, rightDb;
    } cases[] {
        { 400.0f, 0.0f, 20.0, -0.002, -0.002 }, { 400.0f, 0.0f, 100.0, -0.043, -0.046 }, { 400.0f, 0.0f, 1000.0, -4.920, -5.436 },
        { 400.0f, 0.5f, 20.0, 5.798, 5.790 },   { 400.0f, 0.5f, 100.0, 4.106, 3.987 },   { 400.0f, 0.5f, 1000.0, -4.797, -8.209 },
        { 400.0f, 1.0f, 20.0, 20.210, 19.856 }, { 400.0f, 1.0f, 100.0, 6.421, 6.065 },   { 400.0f, 1.0f, 1000.0, 26.691, -0.173 },
        { 100.0f, 0.0f, 20.0, -0.027, -0.030 }, { 100.0f, 0.0f, 100.0, -0.694, -0.757 }, { 100.0f, 0.0f, 1000.0, -7.599, -5.239 },
        { 100.0f, 0.5f, 20.0, 4.652, 4.562 },   { 100.0f, 0.5f, 100.0, -2.346, -2.554 }, { 100.0f, 0.5f, 1000.0, -4.911, -3.600 },
        { 100.0f, 1.0f, 20.0, 8.353, 7.993 },   { 100.0f, 1.0f, 100.0, -4.351, -4.592 }, { 100.0f, 1.0f, 1000.0, 15.800, -3.960 },
    };

    for (const auto& c : cases)
    {
        const auto gain = sineGainDb (params (c.tuning, c.res, 0.0f, 0.0f, 0.35f), c.hz);
        EXPECT_NEAR (gain[0], c.leftDb, 0.1) << "left, tuning " << c.tuning << ", resonance " << c.res << ", " << c.hz << " Hz";
        EXPECT_NEAR (gain[1], c.rightDb, 0.1) << "right, tuning " << c.tuning << ", resonance " << c.res << ", " << c.hz << " Hz";
    }
}

namespace
{
// The model's mean power gain, in dB, over sixteenths of an octave from 5 Hz to the Nyquist
// frequency, each weighed by the input's power across it (`density`, per Hz).
template <typename Density>
double modelledPowerDb (const qv::Resonator& resonator, const qv::ResonatorParams& p, float dry, float wet, float coherence,
                        double rate, Density density)
{
    auto modelled = 0.0, weights = 0.0;
    for (auto hz = 5.0; hz < 0.5 * rate; hz *= std::exp2 (1.0 / 16.0))
    {
        const auto width = hz * (std::exp2 (1.0 / 32.0) - std::exp2 (-1.0 / 32.0));
        const auto weight = width * density (hz);
        modelled += weight * resonator.midPowerGain ((float) hz, (float) width, p, dry, wet, coherence);
        weights += weight;
    }
    return 10.0 * std::log10 (modelled / weights);
}
} // namespace

TEST (Resonator, ItsModelledMidPowerIsWhatItPlays)
{
    // The power the resonator adds to the mid, blended with its input as the mix blends them, as the
    // model tells it against what it plays: damped or not, detuned between the channels or not,
    // with loops far apart in frequency or so close that no set of points could follow their peaks,
    // on a mono input and on one whose channels are unrelated, white and low.
    constexpr double rate = 48000.0;
    constexpr size_t length = 480000, settled = 24000;
    const struct
    {
        const char* what;
        qv::ResonatorParams p;
        float mix;
    } cases[] {
        { "a plain ring", params (400.0f, 0.5f, 0.0f, 0.0f, 0.35f), 1.0f },
        { "a bright comb", params (2400.0f, 0.9f, 0.0f, 0.0f, 0.45f), 1.0f },
        { "a long, wide room", params (22.0f, 0.82f, 0.3f, 0.0f, 0.85f), 0.55f },
        { "a dark, damped body", params (160.0f, 0.78f, 0.72f, 0.0f, 0.55f), 0.7f },
        { "dense loops, not detuned", params (60.0f, 0.9f, 0.2f, 0.0f, 0.0f), 0.6f },
    };

    for (const auto low : { false, true })
        for (const auto mono : { true, false })
        {
            auto left = noiseSamples (0.2f, length, 11), right = mono ? left : noiseSamples (0.2f, length, 12);
            // The low input: white noise through a one-pole low-pass at 200 Hz.
            const auto pole = std::exp (-2.0 * juce::MathConstants<double>::pi * 200.0 / rate);
            if (low)
                for (auto* x : { &left, &right })
                {
                    auto state = 0.0;
                    for (auto& s : *x)
                        s = (float) (state = (1.0 - pole) * s + pole * state);
                }
            const auto lowGain = [&] (double hz)
            {
                const auto z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / rate);
                return low ? std::norm ((1.0 - pole) / (1.0 - pole * z)) : 1.0;
            };

            for (const auto& c : cases)
            {
                qv::Resonator resonator;
                resonator.prepare (rate, 512);
                const auto dry = std::cos (c.mix * juce::MathConstants<float>::pi / 2.0f);
                const auto wet = std::sin (c.mix * juce::MathConstants<float>::pi / 2.0f);
                double in = 0.0, out = 0.0;
                for (size_t i = 0; i < length; ++i)
                {
                    auto l = left[i], r = right[i];
                    resonator.process (l, r, c.p);
                    if (i < settled)
                        continue;
                    const auto inMid = 0.5 * (left[i] + right[i]);
                    const auto outMid = 0.5 * (dry * (left[i] + right[i]) + wet * (l + r));
                    in += inMid * inMid;
                    out += outMid * outMid;
                }

                EXPECT_NEAR (modelledPowerDb (resonator, c.p, dry, wet, mono ? 1.0f : 0.0f, rate, lowGain), 10.0 * std::log10 (out / in), 0.75)
                    << c.what << (mono ? ", mono" : ", wide") << (low ? ", low" : ", white");
            }
        }
}

TEST (Resonator, ADrivenResonatorsModelledPowerIsWhatItPlays)
{
    // The saturator takes the more from the loops the louder they ring: the model counts the
    // drive's make-up whole and the loss as a lower resonance for the input's loudness. Counted
    // straight, the loud noise here played up to 3.7 dB under the model (and a patch with a
    // resonance of 0.9 and a drive of 0.13, 6 dB under it on drums).
    constexpr double rate = 48000.0;
    constexpr size_t length = 240000, settled = 24000;
    const struct
    {
        const char* what;
        qv::ResonatorParams p;
    } cases[] {
        { "a little drive on a ringing comb", params (550.0f, 0.92f, 0.1f, 0.15f, 0.25f) },
        { "much drive on a ringing comb", params (520.0f, 0.92f, 0.2f, 0.7f, 0.4f) },
        { "some drive on a bright one", params (1000.0f, 0.86f, 0.18f, 0.3f, 0.44f) },
        { "some drive on a plain ring", params (400.0f, 0.5f, 0.0f, 0.3f, 0.35f) },
    };
    // White noise holds twice the power in each octave band as in the one below; the top band
    // runs to the Nyquist frequency.
    std::array<float, 8> centres, shares;
    auto total = 0.0f;
    for (size_t b = 0; b < shares.size(); ++b)
    {
        centres[b] = 88.388f * std::exp2 ((float) b - 0.5f);
        shares[b] = b + 1 < shares.size() ? 44.194f * std::exp2 ((float) b) : (float) rate * 0.5f - 5657.0f;
        total += shares[b];
    }
    for (auto& share : shares)
        share /= total;

    for (const auto level : { 0.05f, 0.2f })
    {
        const auto input = noiseSamples (level * std::sqrt (3.0f), length, 21); // uniform: RMS a / sqrt 3
        for (const auto& c : cases)
        {
            qv::Resonator resonator;
            resonator.prepare (rate, 512);
            double in = 0.0, out = 0.0;
            for (size_t i = 0; i < length; ++i)
            {
                auto l = input[i], r = input[i];
                resonator.process (l, r, c.p);
                if (i < settled)
                    continue;
                in += (double) input[i] * input[i];
                out += 0.25 * (double) (l + r) * (l + r);
            }

            auto played = c.p;
            played.res = resonator.drivenResonance (c.p, level, centres.data(), shares.data(), 8);
            const auto modelled = modelledPowerDb (resonator, played, 0.0f, qv::Resonator::makeUpGain (c.p.drive), 1.0f, rate,
                                                   [] (double) { return 1.0; });
            EXPECT_NEAR (modelled, 10.0 * std::log10 (out / in), 1.0) << c.what << " at an RMS of " << level;
        }
    }
}

TEST (Resonator, ItsModelledPowerDoesNotHangOnWhereThePointsFall)
{
    // A long loop's peaks are narrower than a sixteenth of an octave: the model's mean over a
    // stretch of points must tell the same loudness wherever the points fall against them.
    constexpr double rate = 44100.0;
    const struct
    {
        qv::ResonatorParams p;
        float mix;
    } cases[] {
        { params (90.0f, 0.88f, 0.18f, 0.0f, 0.25f), 0.75f },
        { params (60.0f, 0.9f, 0.2f, 0.0f, 0.0f), 0.6f },
        { params (45.0f, 0.97f, 0.05f, 0.0f, 0.1f), 1.0f },
        { params (400.0f, 0.95f, 0.0f, 0.0f, 0.35f), 1.0f },
    };
    for (const auto& c : cases)
    {
        qv::Resonator resonator;
        resonator.prepare (rate, 512);
        const auto dry = std::cos (c.mix * juce::MathConstants<float>::pi / 2.0f);
        const auto wet = std::sin (c.mix * juce::MathConstants<float>::pi / 2.0f);
        auto lowest = 1.0e9, highest = -1.0e9;
        // Sixteenths of an octave over four octaves, the grid moved an eighth of a step at a time.
        for (int shift = 0; shift < 8; ++shift)
        {
            auto modelled = 0.0;
            for (int point = 0; point < 64; ++point)
            {
                const auto hz = 62.5 * std::exp2 ((point + shift / 8.0) / 16.0);
                modelled += resonator.midPowerGain ((float) hz, (float) (hz * (std::exp2 (1.0 / 32.0) - std::exp2 (-1.0 / 32.0))),
                                                    c.p, dry, wet, 1.0f);
            }
            const auto db = 10.0 * std::log10 (modelled / 64.0);
            lowest = juce::jmin (lowest, db);
            highest = juce::jmax (highest, db);
        }
        EXPECT_LT (highest - lowest, 0.5) << "tuned to " << c.p.freq << " Hz, resonance " << c.p.res;
    }
}
