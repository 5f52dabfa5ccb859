/*
 * Finds the hidden trim for a patch offline. fillTestSignal makes a fixed noise signal, and the
 * LevelMatchRender constructor runs it once through the resonator and the dry and wet blend into
 * mixed. measure replays the later stages from mixed at a given trim: gain, filter and knee.
 * findLevelMatchTrim calls measure pass by pass, moving the trim by the error the last measurement
 * showed, and keeps the best trim heard.
 */
#include "LevelMatch.h"

#include "SoftKnee.h"

#include <cmath>

// The offline level match: renders pink noise through the patch and sets the hidden trim so that
// every patch plays at about the same loudness before it is heard.

namespace
{
constexpr double targetLevelDb = -1.0;   // against the test signal
constexpr double peakLimitDb = -1.5;     // dBFS
constexpr double landingDb = 0.25;
// Passes stop early once a measurement lands within landingDb of its target.
constexpr int maxPasses = 5;

// Silence and levels under -90 dB report -90, so the trim arithmetic never sees minus infinity.
double decibelsOrFloor (double ratio) noexcept
{
    return ratio > 0.0 ? juce::jmax (-90.0, 20.0 * std::log10 (ratio)) : -90.0;
}
} // namespace

//==============================================================================
float qv::envelopeAllowanceDb (bool envelopeOn, float sustain, float depth) noexcept
{
    if (! envelopeOn)
        return 0.0f;

    // Example: sustain 0.5, depth 1 give a gain of 0.5, -6.02 dB, so 0.65 x 6.02 = 3.91 dB; the
    // 0.02 floor caps the counted cut near 34 dB.
    const auto s = juce::jlimit (0.0f, 1.0f, sustain);
    const auto d = juce::jlimit (0.0f, 1.0f, depth);
    const auto sustainGain = juce::jmax (0.02f, 1.0f - d * (1.0f - s));
    return juce::jlimit (0.0f, 9.0f, -0.65f * 20.0f * std::log10 (sustainGain));
}

void qv::LevelMatchRender::fillTestSignal (float* destination, int length)
{
    // A fixed seed makes every render hear the same noise, so the same patch always gets the same
    // trim.
    juce::Random random (0x5EED1E);
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    double sum = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto white = 2.0f * random.nextFloat() - 1.0f;
        // Three one-pole low-passes with different decays, summed with a share of the white noise,
        // give a spectrum that falls with frequency.
        b0 = 0.99765f * b0 + 0.0990460f * white;
        b1 = 0.96300f * b1 + 0.2965164f * white;
        b2 = 0.57000f * b2 + 1.0526913f * white;
        destination[i] = b0 + b1 + b2 + 0.1848f * white;
        sum += (double) destination[i] * destination[i];
    }

    const auto rms = std::sqrt (sum / juce::jmax (1, length));
    // The floor avoids dividing by zero when length is 0.
    const auto scale = (float) (testRms / juce::jmax (1.0e-9, rms));
    juce::FloatVectorOperations::multiply (destination, scale, length);
}

qv::LevelMatchRender::LevelMatchRender (const LevelMatchPatch& p, double rate)
    : patch (p),
      sampleRate (rate),
      windowLength ((int) (0.4 * rate)),
      mixed (2, juce::jmax (1, (int) rate))
{
    const auto length = mixed.getNumSamples();
    auto* left = mixed.getWritePointer (0);
    auto* right = mixed.getWritePointer (1);
    // Only the left channel holds the test signal; the loop below feeds it to the resonator as
    // mono and writes both sides.
    fillTestSignal (left, length);

    Resonator resonator;
    resonator.prepare (sampleRate, 512);

    // Equal-power blend: mix 0.5 gives theta = pi / 4 and both gains near 0.707, whose squares sum
    // to 1.
    const auto theta = patch.mix * juce::MathConstants<float>::pi / 2.0f;
    const auto dryGain = std::cos (theta), wetGain = std::sin (theta);

    // In place: the input sample is read before the blend overwrites it.
    for (int i = 0; i < length; ++i)
    {
        const auto x = left[i];
        auto wetLeft = x, wetRight = x;
        resonator.process (wetLeft, wetRight, patch.resonator);
        left[i] = dryGain * x + wetGain * wetLeft;
        right[i] = dryGain * x + wetGain * wetRight;
    }
}

qv::LevelMatchRender::Measurement qv::LevelMatchRender::measure (double trimDb) const noexcept
{
    const auto gain = std::pow (10.0f, patch.outputDb / 20.0f) * std::pow (10.0f, (float) trimDb / 20.0f);
    // A filter mix this small is treated as off, which also skips the warm-up run.
    const auto filtering = patch.filterOn && patch.filterMix > 0.0005f;

    StateVariableFilter filter;
    // A fresh filter each call starts every measurement from the same state, so measure depends
    // only on the trim.
    filter.prepare (sampleRate);

    const auto length = mixed.getNumSamples();
    // Example: one second at 48 kHz makes windowStart 48000 - 19200 = 28800.
    const auto windowStart = juce::jmax (0, length - windowLength);
    const auto* inLeft = mixed.getReadPointer (0);
    const auto* inRight = mixed.getReadPointer (1);

    auto stage = [&] (int i, float& left, float& right) noexcept
    {
        left = inLeft[i] * gain;
        right = inRight[i] * gain;

        if (filtering)
        {
            auto filteredLeft = left, filteredRight = right;
            filter.process (filteredLeft, filteredRight, patch.filterType, patch.filterFreq, patch.filterRes);
            // filterMix crossfades linearly from the unfiltered to the filtered sample.
            left += patch.filterMix * (filteredLeft - left);
            right += patch.filterMix * (filteredRight - right);
        }
    };

    // Before the window only the filter has state to carry forward; without it there is nothing to run.
    if (filtering)
    {
        // The output of the warm-up run is discarded; only the filter's state matters here.
        for (int i = 0; i < windowStart; ++i)
        {
            float left, right;
            stage (i, left, right);
        }
    }

    double sum = 0.0;
    float peak = 0.0f;

    for (int i = windowStart; i < length; ++i)
    {
        float left, right;
        stage (i, left, right);

        if (patch.softClip)
        {
            left = softKnee (left);
            right = softKnee (right);
        }

        // The mid is summed in double, matching the level the test signal was scaled to.
        const auto mid = 0.5 * ((double) left + (double) right);
        sum += mid * mid;
        peak = juce::jmax (peak, std::abs (left), std::abs (right));
    }

    const auto rms = std::sqrt (sum / juce::jmax (1, length - windowStart));
    // A level of 0 dB means the mid plays as loud as the test signal.
    return { decibelsOrFloor (rms / testRms), decibelsOrFloor (peak) };
}

double qv::findLevelMatchTrim (const LevelMatchPatch& patch, double sampleRate)
{
    const LevelMatchRender render (patch, sampleRate);

    double trim = 0.0, bestTrim = 0.0, bestError = 1.0e9;

    for (int pass = 0; pass < maxPasses; ++pass)
    {
        // Example: level -4 dB, peak -10 dBFS, no allowance give min(-1.5 + 10, -1 + 4) = 3 dB, so
        // the next pass measures at a trim of 3.
        const auto m = render.measure (trim);

        // The trim change that brings the loudness to its target without the peak passing its limit.
        const auto error = juce::jmin (peakLimitDb - m.peakDb,
                                       targetLevelDb - m.levelDb + patch.envelopeAllowanceDb);
        const auto size = std::abs (error);

        // The trim is recorded before the landing check, so a pass that lands is kept before the
        // loop breaks.
        if (size < bestError)
            bestTrim = trim;
        if (size < landingDb)
            break;

        bestError = juce::jmin (bestError, size);
        // Each step moves at most 9 dB, and the search may range to +24 dB.
        trim = juce::jlimit (-24.0, 24.0, trim + juce::jlimit (-9.0, 9.0, error));
    }

    // A search that wandered above +6 dB is still capped to the trim's range.
    return juce::jlimit (-24.0, 6.0, bestTrim);
}
