#include "AutoLevel.h"

#include <complex>

#include <cmath>
#include <limits>
#include <numeric>

namespace qv
{
LoudnessCoefficients makeLoudnessCoefficients (double sampleRate)
{
    constexpr auto q = 0.7071;
    const auto pi = juce::MathConstants<double>::pi;

    const auto n = std::tan (pi * 80.0 / sampleRate);
    const auto c1 = 1.0 / (1.0 + n / q + n * n);

    const auto a = std::sqrt (std::pow (10.0, 4.0 / 20.0));
    const auto w = 2.0 * pi * 1800.0 / sampleRate;
    const auto cosW = std::cos (w);
    const auto beta = std::sin (w) * std::sqrt (a) / q;

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    return {
        new Coefficients ((float) c1, (float) (-2.0 * c1), (float) c1,
                          1.0f, (float) (2.0 * c1 * (n * n - 1.0)), (float) (c1 * (1.0 - n / q + n * n))),
        // Six-term constructor: normalised by the first denominator term.
        new Coefficients ((float) (a * ((a + 1.0) + (a - 1.0) * cosW + beta)),
                          (float) (-2.0 * a * ((a - 1.0) + (a + 1.0) * cosW)),
                          (float) (a * ((a + 1.0) + (a - 1.0) * cosW - beta)),
                          (float) ((a + 1.0) - (a - 1.0) * cosW + beta),
                          (float) (2.0 * ((a - 1.0) - (a + 1.0) * cosW)),
                          (float) ((a + 1.0) - (a - 1.0) * cosW - beta))
    };
}

void AutoLevel::prepare (double sampleRate, int maxBlockSize)
{
    const auto coefficients = makeLoudnessCoefficients (sampleRate);
    const auto toBiquad = [] (const juce::dsp::IIR::Coefficients<float>& from)
    {
        // Normalised as JUCE keeps them: b0, b1, b2, a1, a2.
        const auto* raw = from.getRawCoefficients();
        return Biquad { raw[0], raw[1], raw[2], raw[3], raw[4] };
    };
    highPass = toBiquad (*coefficients.highPass);
    shelf = toBiquad (*coefficients.shelf);
    weighted.setSize (4, juce::jmax (1, maxBlockSize));
    weightedStages.setSize (4, juce::jmax (1, maxBlockSize));

    // Second-order Butterworth low- and high-passes by the bilinear transform; a split above 0.45
    // of the rate is held there.
    for (size_t k = 0; k < splits.size(); ++k)
    {
        const auto frequency = juce::jmin (88.388 * std::pow (2.0, (double) k), 0.45 * sampleRate);
        const auto c = std::tan (juce::MathConstants<double>::pi * frequency / sampleRate);
        const auto norm = 1.0 / (1.0 + std::sqrt (2.0) * c + c * c);
        splits[k] = { (float) (2.0 * (c * c - 1.0) * norm), (float) ((1.0 - std::sqrt (2.0) * c + c * c) * norm),
                      (float) (c * c * norm), (float) norm };
    }

    // Each band's response at the points: the high-passes of the splits before it, then its own
    // low-pass (the last band has none).
    for (int band = 0; band < numBands; ++band)
    {
        auto sum = 0.0;
        for (int q = 0; q < numPoints; ++q)
        {
            const auto w = 2.0 * juce::MathConstants<double>::pi * bandFrequency (q / pointsPerBand, q % pointsPerBand) / sampleRate;
            const auto z1 = std::polar (1.0, -w), z2 = z1 * z1;
            auto response = std::complex<double> (1.0);
            for (int k = 0; k <= juce::jmin (band, numBands - 2); ++k)
            {
                const auto& sp = splits[(size_t) k];
                const auto denominator = 1.0 + (double) sp.a1 * z1 + (double) sp.a2 * z2;
                response *= k < band ? (double) sp.high * (1.0 - 2.0 * z1 + z2) / denominator
                                     : (double) sp.low * (1.0 + 2.0 * z1 + z2) / denominator;
            }
            leakage[(size_t) band][(size_t) q] = (float) std::norm (response);
            sum += std::norm (response);
        }
        for (auto& weight : leakage[(size_t) band])
            weight = sum > 0.0 ? (float) (weight / sum) : 0.0f;
    }

    rate = sampleRate;
    hopLength = juce::jmax (1, juce::roundToInt (windowSeconds * sampleRate / 2.0));
    switchOffLength = juce::jmax (1, (int) std::floor (switchOffSeconds * sampleRate));
    followCoefficient = 1.0 - std::exp (-1.0 / (followSeconds * sampleRate));
    const auto glideCoefficient = [sampleRate] (double seconds)
    { return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate))); };
    followGain = glideCoefficient (followGainSeconds);
    fallGain = glideCoefficient (fallGainSeconds);
    fadeGain = glideCoefficient (fadeGainSeconds);
    glideLength = juce::jmax (1, juce::roundToInt (followGainSeconds * sampleRate));
    priorLength = juce::jmax (1, juce::roundToInt (priorSeconds * sampleRate));
    catchLength = juce::jmax (1, juce::roundToInt (catchSeconds * sampleRate));
    peakHoldLength = juce::jmax (1, juce::roundToInt (peakHoldSeconds * sampleRate));
    peakFall = (float) std::exp (-1.0 / (peakHoldSeconds * sampleRate));
    if (bypassed)
        autoLevelGain = 1.0f; // where the ramp under way was going
    switchOffDone = switchOffLength;
    taper.resize ((size_t) hopLength);
    risingWeight = 0.0;
    for (int i = 0; i < hopLength; ++i)
    {
        const auto s = std::sin (juce::MathConstants<double>::pi * (i + 0.5) / (2.0 * hopLength));
        taper[(size_t) i] = (float) (s * s);
        risingWeight += taper[(size_t) i];
    }
    fallingWeight = hopLength - risingWeight;

    resetFilters();
    startWindows();
}

void AutoLevel::resetFilters() noexcept
{
    for (auto* states : { &loudnessState, &stageLoudnessState })
        for (auto& s : *states)
            s.fill (0.0f);
    shortIn = shortOut = smoothIn = smoothOut = 0.0;
    inPeak = outPeak = {};
    inMids = outMids = {};
    for (auto* states : { &lowS1, &lowS2, &highS1, &highS2 })
        states->fill (0.0f);
}

float AutoLevel::bandFrequency (int band, int point) noexcept
{
    // Spread evenly in octaves over the band; the lowest and highest bands are taken an octave wide.
    const auto octave = ((float) point + 0.5f) / (float) pointsPerBand - 1.0f;
    return 88.388f * std::exp2 ((float) band + octave);
}

float AutoLevel::modelFrequency (int band, int point) const noexcept
{
    if (tone <= 0.0f)
        return bandFrequency (band, point);
    // The tone's own frequency, as its slope's power tells it to a fraction of a hertz: a comb's
    // peaks can be narrower than a semitone.
    juce::ignoreUnused (band, point);
    return tone;
}

void AutoLevel::bandsFromPoints (const Points& gains, Bands& bands) const noexcept
{
    for (size_t b = 0; b < bands.size(); ++b)
    {
        auto sum = 0.0f;
        for (size_t q = 0; q < gains.size(); ++q)
            sum += leakage[b][q] * gains[q];
        bands[b] = sum;
    }
}

float AutoLevel::pointWidth (int band, int point) noexcept
{
    constexpr float share = 0.04332f; // 2^(1/32) - 2^(-1/32): a sixteenth of an octave
    return share * bandFrequency (band, point);
}

int AutoLevel::pointAt (float hz) noexcept
{
    // bandFrequency's spacing, from half an octave under 88 Hz, turned round.
    const auto q = (float) pointsPerBand * (std::log2 (juce::jmax (1.0f, hz) / 88.388f) + 1.0f) - 0.5f;
    return juce::jlimit (0, numPoints - 1, (int) std::lround (q));
}

float AutoLevel::modelWidth (int band, int point) const noexcept
{
    return tone > 0.0f ? 0.0f : pointWidth (band, point);
}

bool AutoLevel::takeNewModelPoints() noexcept
{
    // Only between changes: a change is weighed with its model and the one before at the same points.
    if (! pointsMoved || pendingAt >= 0 || bypassed)
        return false;
    pointsMoved = false;
    tone = newTone;
    coherence = newCoherence;
    inputRms = newInputRms;
    inputShares = newInputShares;
    toneQuadrature = tone > 0.0f ? 2.0f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * tone / rate) : 1.0f;
    return true;
}

void AutoLevel::hearTone (int crossings, int slopeCrossings, double inPower, double slopePower, int length) noexcept
{
    // Two crossings a cycle; a sine's slope has (2 sin (pi f / rate))^2 of its power.
    const auto heard = (float) (crossings * rate / (2.0 * length)), slope = (float) (slopeCrossings * rate / (2.0 * length));
    const auto ratio = inPower > 0.0 ? std::sqrt (slopePower / inPower) / 2.0 : 2.0;
    const auto powered = ratio < 1.0 ? (float) (std::asin (ratio) * rate / juce::MathConstants<double>::pi) : 0.0f;
    const auto near = [] (float a, float b) { return a > 0.0f && b > 0.0f && std::abs (std::log2 (a / b)) < 1.0f / 24.0f; };
    auto found = steadyInput && heard > 20.0f && heard < 0.45f * (float) rate && near (slope, heard) && near (powered, heard);
    const auto moved = found != (newTone > 0.0f) || (found && std::abs (std::log2 (powered / newTone)) > 1.0f / 1200.0f);
    if (! moved)
        return;
    newTone = found ? powered : 0.0f;
    pointsMoved = true;
}

void AutoLevel::hearCoherence (double midPower, double sidePower) noexcept
{
    // Channels of equal power p, alike by c, give a mid of p (1 + c) / 2 and a side of p (1 - c) / 2.
    const auto total = midPower + sidePower;
    if (! (total > 0.0))
        return;
    const auto heard = (float) juce::jlimit (0.0, 1.0, (midPower - sidePower) / total);
    if (std::abs (heard - newCoherence) <= 0.1f)
        return;
    newCoherence = heard;
    pointsMoved = true;
}

void AutoLevel::hearInputLevel (double rawPower, const std::array<double, numBands>& bands) noexcept
{
    auto total = 0.0;
    for (auto b : bands)
        total += b;
    if (! (total > 0.0 && rawPower > 0.0))
        return;
    // Within a dB and a few percent of each band's share, the model stands.
    const auto rms = (float) std::sqrt (rawPower);
    auto moved = newInputRms <= 0.0f || std::abs (std::log10 (rms / newInputRms)) > 0.05f;
    Bands shares;
    for (size_t b = 0; b < shares.size(); ++b)
    {
        shares[b] = (float) (bands[b] / total);
        moved = moved || std::abs (shares[b] - newInputShares[b]) > 0.05f;
    }
    if (! moved)
        return;
    newInputRms = rms;
    newInputShares = shares;
    pointsMoved = true;
}

void AutoLevel::splitIntoBands (float x, std::array<float, numBands>& power) noexcept
{
    // Transposed direct form II; the low-pass's numerator is (1, 2, 1), the high-pass's (1, -2, 1).
    for (size_t k = 0; k < splits.size(); ++k)
    {
        const auto& s = splits[k];
        const auto low = s.low * x + lowS1[k];
        lowS1[k] = 2.0f * s.low * x - s.a1 * low + lowS2[k];
        lowS2[k] = s.low * x - s.a2 * low;
        const auto high = s.high * x + highS1[k];
        highS1[k] = -2.0f * s.high * x - s.a1 * high + highS2[k];
        highS2[k] = s.high * x - s.a2 * high;
        power[k] = low * low;
        x = high;
    }
    power[(size_t) numBands - 1] = x * x;
}

void AutoLevel::weigh (juce::AudioBuffer<float>& signals, std::array<std::array<float, 4>, 4>& loudnessStates,
                       int length) noexcept
{
    float* signal[4] { signals.getWritePointer (0), signals.getWritePointer (1),
                       signals.getWritePointer (2), signals.getWritePointer (3) };
    const auto hp = highPass, sh = shelf;

    float h1[4], h2[4], s1[4], s2[4];
    for (size_t c = 0; c < 4; ++c)
    {
        h1[c] = loudnessStates[c][0];
        h2[c] = loudnessStates[c][1];
        s1[c] = loudnessStates[c][2];
        s2[c] = loudnessStates[c][3];
    }

#if defined(__GNUC__) || defined(__clang__)
    // The four chains as the four lanes of one vector: each lane takes exactly the operations of
    // the scalar loop (no fused multiply-add is formed from separate vector operations).
    typedef float Lanes __attribute__ ((vector_size (16)));
    auto load = [] (const float* v)
    { return Lanes { v[0], v[1], v[2], v[3] }; };
    auto splat = [] (float v)
    { return Lanes { v, v, v, v }; };
    const auto hb0 = splat (hp.b0), hb1 = splat (hp.b1), hb2 = splat (hp.b2), ha1 = splat (hp.a1), ha2 = splat (hp.a2);
    const auto sb0 = splat (sh.b0), sb1 = splat (sh.b1), sb2 = splat (sh.b2), sa1 = splat (sh.a1), sa2 = splat (sh.a2);
    auto vh1 = load (h1), vh2 = load (h2), vs1 = load (s1), vs2 = load (s2);
    for (int i = 0; i < length; ++i)
    {
        const Lanes x { signal[0][i], signal[1][i], signal[2][i], signal[3][i] };
        const auto y = (x * hb0) + vh1;
        vh1 = (x * hb1) - (y * ha1) + vh2;
        vh2 = (x * hb2) - (y * ha2);
        const auto z = (y * sb0) + vs1;
        vs1 = (y * sb1) - (z * sa1) + vs2;
        vs2 = (y * sb2) - (z * sa2);
        for (int c = 0; c < 4; ++c)
            signal[c][i] = z[c];
    }
    for (int c = 0; c < 4; ++c)
    {
        h1[c] = vh1[c];
        h2[c] = vh2[c];
        s1[c] = vs1[c];
        s2[c] = vs2[c];
    }
#else
    for (int i = 0; i < length; ++i)
    {
        float x[4], y[4], z[4];
        for (int c = 0; c < 4; ++c)
            x[c] = signal[c][i];
        for (int c = 0; c < 4; ++c)
        {
            y[c] = (x[c] * hp.b0) + h1[c];
            h1[c] = (x[c] * hp.b1) - (y[c] * hp.a1) + h2[c];
            h2[c] = (x[c] * hp.b2) - (y[c] * hp.a2);
            z[c] = (y[c] * sh.b0) + s1[c];
            s1[c] = (y[c] * sh.b1) - (z[c] * sh.a1) + s2[c];
            s2[c] = (y[c] * sh.b2) - (z[c] * sh.a2);
        }
        for (int c = 0; c < 4; ++c)
            signal[c][i] = z[c];
    }
#endif

    for (size_t c = 0; c < 4; ++c)
    {
        for (auto* s : { &h1[c], &h2[c], &s1[c], &s2[c] })
            juce::dsp::util::snapToZero (*s);
        loudnessStates[c] = { h1[c], h2[c], s1[c], s2[c] };
    }
}

void AutoLevel::reset() noexcept
{
    resetFilters();
    autoLevelGain = wanted = 1.0f;
    switchOffDone = switchOffLength;
    startWindows();
}

void AutoLevel::bypass (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (! bypassed)
    {
        bypassed = true;
        switchOffFrom = autoLevelGain;
        switchOffDone = 0;
    }

    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto length = juce::jmin (numSamples, switchOffLength - switchOffDone);
    if (length <= 0 || numChannels <= 0)
        return;

    // The ramp lands exactly on 1 at its last sample.
    const auto step = (1.0f - switchOffFrom) / (float) switchOffLength;
    auto gainAt = [this, step] (int done)
    { return done == switchOffLength ? 1.0f : switchOffFrom + step * (float) done; };

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < length; ++i)
            samples[i] *= gainAt (switchOffDone + i + 1);
    }

    switchOffDone += length;
    autoLevelGain = gainAt (switchOffDone);
}

void AutoLevel::startWindows() noexcept
{
    // The first window sees only its falling half, so the first result is there after one hop.
    hop = {};
    hasPreviousHop = false;
    position = 0;
    rampStart = rampTarget = autoLevelGain;
    rampLength = hopLength;
    windowTransfer = 0.0;
    bandsPlain.fill (0.0);
    bandsRising.fill (0.0);
    stagesPlain.fill (0.0);
    stagesRising.fill (0.0);
    hopHighest = previousHighest = 0.0;
    hopLowest = previousLowest = std::numeric_limits<double>::max();
    fresh.active = false;
    pendingAt = -1;
    pendingRingIn = 0;
    hopCrossings = hopSlopeCrossings = 0;
    hopSlopePower = hopSidePower = hopRawPower = 0.0;
    if (newTone > 0.0f)
    {
        newTone = 0.0f;
        pointsMoved = true;
    }
}

void AutoLevel::noteChange (int at, int settling, bool measure, const Model& newModel) noexcept
{
    if (bypassed)
    {
        takeModel (newModel); // the gain is 1 already, or on its way there
        return;
    }

    // Two changes in one stretch: weighed afresh from the first, until both have settled.
    at = juce::jmax (0, at);
    const auto settledAt = at + juce::jmax (0, settling);
    if (pendingAt >= 0)
    {
        pendingSettling = juce::jmax (pendingAt + pendingSettling, settledAt) - juce::jmin (pendingAt, at);
        pendingAt = juce::jmin (pendingAt, at);
        pendingMeasure = pendingMeasure || measure;
    }
    else
    {
        pendingAt = at;
        pendingSettling = settledAt - at;
        pendingMeasure = measure;
    }
    pendingModel = newModel;
    pendingModelled = true;
}

void AutoLevel::noteModel (const Model& newModel) noexcept
{
    if (pendingAt >= 0 && ! bypassed)
    {
        pendingModel = newModel;
        pendingModelled = true;
        return;
    }
    takeModel (newModel);
}

void AutoLevel::takeModel (const Model& m) noexcept
{
    model = heardModel = m;
    hasModel = true;
}

void AutoLevel::hearModel (const Model& m, int samples) noexcept
{
    if (! hasModel || pendingAt >= 0 || bypassed)
        return;
    // The windows' mean, roughly: each hop counts as much as the one before.
    const auto share = (float) (1.0 - std::exp (-(double) juce::jmax (0, samples) / (double) hopLength));
    for (size_t b = 0; b < heardModel.bands.size(); ++b)
        heardModel.bands[b] += share * (m.bands[b] - heardModel.bands[b]);
}

double AutoLevel::loudnessOf (const Model& m, const std::array<double, numBands>& bands, bool measuredResponse,
                              bool forecastGate) const noexcept
{
    // The response's mix of its input and its wet, and the gate, as measured and forecast where
    // the windows have not heard them, else as their mids have played.
    const auto measured = measuredResponse && m.responseKnown && m.wet > 0.0f;
    auto sum = 0.0;
    for (size_t b = 0; b < (size_t) numBands; ++b)
        sum += bands[b] * (measured ? m.responded[b] : m.bands[b]);

    const auto& w = windowStages;
    if (! measured && m.wet > 0.0f && w[responseDry] > 0.0)
    {
        const auto x = (double) m.wet;
        sum *= ((1.0 - x) * (1.0 - x) * w[responseDry] + 2.0 * x * (1.0 - x) * w[responseCross] + x * x * w[responseWet])
               / w[responseDry];
    }
    if (m.gate && forecastGate && m.gateGain > 0.0f)
        sum *= m.gateGain;
    else if (m.gate && w[gateIn] > 0.0)
        sum *= w[gateOut] / w[gateIn];
    return sum;
}

float AutoLevel::beyondRangeDb (const Model& m) const noexcept
{
    if (bypassed || ! hasModel)
        return 0.0f;
    const auto ratio = newPatchRatio (m);
    if (ratio <= 0.0)
        return 0.0f;
    const auto gain = (double) wanted / std::sqrt (ratio);
    const auto db = 20.0 * std::log10 (juce::jlimit (1.0e-6, 1.0e6, gain));
    const auto over = db - 20.0 * std::log10 ((double) maxGain), under = db - 20.0 * std::log10 ((double) minGain);
    return (float) (over > 0.0 ? over : under < 0.0 ? under : 0.0);
}

float AutoLevel::levelBeforeGate (const Model& m) const noexcept
{
    if (! hasModel)
        return 1.0f;
    auto next = m, heard = heardModel;
    next.gate = heard.gate = false;
    const auto before = loudnessOf (heard, windowBands, false, false), after = loudnessOf (next, windowBands, responseUnheard, false);
    return before > 0.0 && after > 0.0 && std::isfinite (after / before) ? (float) std::sqrt (after / before) : 1.0f;
}

void AutoLevel::restart (int settling, bool newResponse) noexcept
{
    if (bypassed)
        return;
    responseUnheard = newResponse;
    gateUnheard = true;
    hopsSinceRestart = 0;
    pendingAt = 0;
    pendingSettling = juce::jmax (0, settling);
    pendingMeasure = true;
    pendingPatch = true;
    pendingModelled = false;
}

void AutoLevel::beginFresh (int settling) noexcept
{
    // What the windows have heard of the chain's output is taken as the new chain would have
    // played it, by the modelled loudness of the chain after the change against before it, for
    // the last window's input: the gain moves at once, and the windows carry on as if the chain
    // had always been so. A new patch is taken from its model alone.
    if (pendingModelled)
    {
        if (hasModel && ! (pendingPatch && modelForNewPatch()))
        {
            const auto before = loudnessOf (heardModel), after = loudnessOf (pendingModel);
            if (before > 0.0 && after > 0.0 && std::isfinite (after / before))
            {
                const auto ratio = juce::jlimit (1.0e-6, 1.0e6, after / before);
                // Each stretch of the windows by its own input: a hop that held a drum's hit
                // changes otherwise through a low-pass than one that held the bass alone.
                // A response's tail carries one hop's sound into the next, and there the window's
                // ratio stands for each of them.
                const auto perHop = ! (heardModel.wet > 0.0f || pendingModel.wet > 0.0f);
                const auto ratioOver = [&] (const std::array<double, numBands>& bands)
                {
                    if (! perHop)
                        return ratio;
                    const auto b = loudnessOf (heardModel, bands), a = loudnessOf (pendingModel, bands);
                    return b > 0.0 && a > 0.0 && std::isfinite (a / b) ? juce::jlimit (1.0e-6, 1.0e6, a / b) : ratio;
                };
                hop.outPlain *= ratioOver (bandsPlain);
                hop.outRising *= ratioOver (bandsRising);
                previousOutRising *= ratioOver (previousBandsRising);
                scaleWindows (ratio);
            }
        }
        takeModel (pendingModel);
    }
    pendingModelled = false;
    pendingAt = -1;

    fresh.active = true;
    fresh.measure = steadyInput;
    // A new patch crossfades from the old one, which the catch would take for a rise unless it
    // let the output pass its aim a little.
    fresh.catches = pendingMeasure || steadyInput;
    fresh.catchLevel = pendingPatch ? 0.944f : catchLevel;
    pendingPatch = false;
    fresh.age = 0;
    fresh.settled = settling;
    // Only what is weighed afresh waits for it; on a varied input the windows lead, scaled.
    fresh.ringIn = fresh.measure ? pendingRingIn : 0;
    pendingRingIn = 0;
    fresh.catchEnd = settling + fresh.ringIn + catchLength;
    fresh.applied = fresh.start = autoLevelGain;
    fresh.caught = false;

    // The prior counts for priorLength samples at the input's power of the last window, as the
    // ramp of weights since the change would count them.
    fresh.priorIn = 0.5 * (double) priorLength * (double) priorLength * juce::jmax (windowInPower, smoothIn, 1.0e-12);
    setPrior (rampAt (position));
    fresh.wanted = std::exp (fresh.logPrior);
}

bool AutoLevel::modelForNewPatch() noexcept
{
    // A new patch shares nothing with the one before: what the old played beside its model (its
    // curves' swing, its response's tail, its gate) says nothing of the new. Each stretch of the
    // windows is taken as the new patch's model plays its own input.
    const auto ratio = newPatchRatio (pendingModel);
    if (ratio <= 0.0)
        return false;
    hop.outPlain = loudnessOf (pendingModel, bandsPlain);
    hop.outRising = loudnessOf (pendingModel, bandsRising);
    previousOutRising = loudnessOf (pendingModel, previousBandsRising);
    scaleWindows (ratio);
    return true;
}

double AutoLevel::newPatchRatio (const Model& m) const noexcept
{
    const auto heardIn = std::accumulate (windowBands.begin(), windowBands.end(), 0.0);
    const auto ratio = loudnessOf (m) / (windowTransfer * heardIn);
    return std::isfinite (ratio) && ratio > 0.0 ? ratio : 0.0;
}

void AutoLevel::scaleWindows (double ratio) noexcept
{
    ratio = juce::jlimit (1.0e-6, 1.0e6, ratio);
    windowTransfer *= ratio;
    const auto scale = (float) (1.0 / std::sqrt (ratio));
    rampStart *= scale;
    rampTarget *= scale;
    wanted *= scale;
}

void AutoLevel::setPrior (float gain) noexcept
{
    fresh.logPrior = std::log (juce::jlimit (1.0e-6f, 1.0e6f, gain));
    fresh.in = fresh.out = 0.0;
    fresh.weightAge = 0;
}

void AutoLevel::finishHop() noexcept
{
    auto in = hop.inPlain - hop.inRising, out = hop.outPlain - hop.outRising;
    auto weights = fallingWeight;
    if (hasPreviousHop)
    {
        in += previousInRising;
        out += previousOutRising;
        weights += risingWeight;
    }

    std::array<double, numBands> bands {};
    for (size_t b = 0; b < bands.size(); ++b)
    {
        bands[b] = bandsPlain[b] - bandsRising[b] + (hasPreviousHop ? previousBandsRising[b] : 0.0);
        previousBandsRising[b] = bandsRising[b];
        bandsPlain[b] = bandsRising[b] = 0.0;
    }
    StageSums stages {};
    for (size_t k = 0; k < stages.size(); ++k)
    {
        stages[k] = stagesPlain[k] - stagesRising[k] + (hasPreviousHop ? previousStagesRising[k] : 0.0);
        previousStagesRising[k] = stagesRising[k];
        stagesPlain[k] = stagesRising[k] = 0.0;
    }
    const auto crossings = hopCrossings + (hasPreviousHop ? previousCrossings : 0);
    const auto slopeCrossings = hopSlopeCrossings + (hasPreviousHop ? previousSlopeCrossings : 0);
    const auto inPower = hop.inPlain + (hasPreviousHop ? previousInPower : 0.0);
    const auto slopePower = hopSlopePower + (hasPreviousHop ? previousSlopePower : 0.0);
    const auto sidePower = hopSidePower + (hasPreviousHop ? previousSidePower : 0.0);
    previousSidePower = hopSidePower;
    hopSidePower = 0.0;
    const auto rawPower = (hopRawPower + (hasPreviousHop ? previousRawPower : 0.0)) / (2.0 * (hasPreviousHop ? 2 * hopLength : hopLength));
    previousRawPower = hopRawPower;
    hopRawPower = 0.0;
    previousCrossings = hopCrossings;
    previousSlopeCrossings = hopSlopeCrossings;
    previousInPower = hop.inPlain;
    previousSlopePower = hopSlopePower;
    hopCrossings = hopSlopeCrossings = 0;
    hopSlopePower = 0.0;
    const auto highest = juce::jmax (hopHighest, previousHighest), lowest = juce::jmin (hopLowest, previousLowest);
    previousHighest = hopHighest;
    previousLowest = hopLowest;
    hopHighest = 0.0;
    hopLowest = std::numeric_limits<double>::max();

    // The window ending with the third hop after a restart lies wholly after it.
    if ((responseUnheard || gateUnheard) && ++hopsSinceRestart >= 3)
        responseUnheard = gateUnheard = false;

    previousInRising = hop.inRising;
    previousOutRising = hop.outRising;
    const auto clean = hasPreviousHop; // the window lies wholly after the windows started
    hasPreviousHop = true;
    hop = {};

    // Measuring afresh, the stage hands over to the windows once one lies wholly after the
    // chain's own fades.
    if (fresh.active && fresh.measure)
    {
        if (fresh.age - fresh.settled - fresh.ringIn < 2 * hopLength)
            return;
        wanted = fresh.wanted;
        fresh.active = false;
    }

    // A quiet input says nothing about the patch's loudness: the gain holds. It is still applied,
    // so a tail that was turned down stays down rather than jumping back to full level.
    auto target = autoLevelGain;
    const auto inRms = std::sqrt (juce::jmax (0.0, in) / weights);
    const auto outRms = std::sqrt (juce::jmax (0.0, out) / weights);
    if (outRms >= 0.000001 && inRms * inRms >= quietestIn)
    {
        wanted = juce::jlimit (1.0e-3f, 1.0e3f, (float) (inRms * 0.89125093813 / outRms));
        target = wanted;
        windowTransfer = (outRms * outRms) / (inRms * inRms);
        windowInPower = inRms * inRms;
        windowBands = bands;
        windowStages = stages;
        // Within 6 dB over the window (a tone, or a steady noise).
        steadyInput = clean && highest < 4.0 * lowest;
        hearTone (crossings, slopeCrossings, inPower, slopePower, clean ? 2 * hopLength : hopLength);
        hearCoherence (inPower, sidePower);
        hearInputLevel (rawPower, bands);
    }

    rampStart = autoLevelGain;
    rampTarget = target;
    rampLength = hopLength;
}

void AutoLevel::process (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& buffer, int numSamples,
                         const Stages& stages) noexcept
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    if (numSamples <= 0 || numChannels <= 0 || dry.getNumChannels() < 2 || weighted.getNumSamples() <= 0 || taper.empty())
        return;

    // Back on: the gain carries on from where the switch left it, until the first new window.
    if (bypassed)
    {
        bypassed = false;
        wanted = autoLevelGain;
        startWindows();
    }

    const float* sources[] { dry.getReadPointer (0), dry.getReadPointer (1),
                             buffer.getReadPointer (0), buffer.getReadPointer (numChannels > 1 ? 1 : 0) };

    for (int start = 0; start < numSamples; start += weighted.getNumSamples())
    {
        const auto length = juce::jmin (numSamples - start, weighted.getNumSamples());

        for (int chain = 0; chain < 4; ++chain)
        {
            // A NaN or infinity must not reach the filters' state, where it would stay.
            const auto* source = sources[chain] + start;
            auto* signal = weighted.getWritePointer (chain);
            for (int i = 0; i < length; ++i)
                signal[i] = std::abs (source[i]) <= std::numeric_limits<float>::max() ? source[i] : 0.0f;
        }
        weigh (weighted, loudnessState, length);

        // The stages' mids, weighted alike.
        const auto hearsResponse = stages.responseDry != nullptr && stages.responseWet != nullptr;
        const auto hearsGate = stages.gateIn != nullptr && stages.gateOut != nullptr;
        if (hearsResponse || hearsGate)
        {
            const float* stageSources[] { hearsResponse ? stages.responseDry : nullptr, hearsResponse ? stages.responseWet : nullptr,
                                          hearsGate ? stages.gateIn : nullptr, hearsGate ? stages.gateOut : nullptr };
            for (int chain = 0; chain < 4; ++chain)
            {
                auto* signal = weightedStages.getWritePointer (chain);
                if (stageSources[chain] == nullptr)
                {
                    juce::FloatVectorOperations::clear (signal, length);
                    continue;
                }
                const auto* source = stageSources[chain] + start;
                for (int i = 0; i < length; ++i)
                    signal[i] = std::abs (source[i]) <= std::numeric_limits<float>::max() ? source[i] : 0.0f;
            }
            weigh (weightedStages, stageLoudnessState, length);
        }

        // Spans that end at the latest at the hop's end, or where a change was noted.
        for (int done = 0; done < length;)
        {
            const auto at = start + done;
            if (pendingAt >= 0 && pendingAt <= at)
                beginFresh (pendingSettling - (at - pendingAt));

            auto span = juce::jmin (length - done, hopLength - position);
            if (pendingAt > at)
                span = juce::jmin (span, pendingAt - at);
            if (fresh.active && ! fresh.measure)
                span = juce::jmin (span, juce::jmax (1, freshEnd() - fresh.age));

            const Stretch stretch { weighted.getReadPointer (0, done), weighted.getReadPointer (1, done),
                                    weighted.getReadPointer (2, done), weighted.getReadPointer (3, done), taper.data() + position,
                                    sources[0] + at, sources[1] + at, buffer.getReadPointer (0, at),
                                    buffer.getReadPointer (numChannels > 1 ? 1 : 0, at) };
            if (hearsResponse || hearsGate)
                listenToStages (hearsResponse, hearsGate, done, span, taper.data() + position);
            auto rose = false;
            if (fresh.active)
                weighFresh (stretch, buffer, numChannels, at, span);
            else
                rose = weighInWindows (stretch, buffer, numChannels, at, span);

            position += span;
            done += span;

            if (rose)
            {
                // Weighed afresh from a gain of 1.
                pendingMeasure = true;
                pendingModelled = false;
                rampStart = rampTarget = wanted = 1.0f;
                beginFresh (0);
            }
            else if (position == hopLength)
            {
                position = 0;
                finishHop();
            }
        }
    }
    // A change noted past the end (a position beyond the stretch) is taken at the next one's start.
    if (pendingAt >= 0)
        pendingAt = 0;
}

void AutoLevel::listenToStages (bool response, bool gate, int from, int length, const float* rising) noexcept
{
    const auto add = [&] (StageSum sum, int a, int b)
    {
        const auto* x = weightedStages.getReadPointer (a, from);
        const auto* y = weightedStages.getReadPointer (b, from);
        auto plain = 0.0, risen = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const auto p = (double) (x[i] * y[i]);
            plain += p;
            risen += rising[i] * p;
        }
        stagesPlain[(size_t) sum] += plain;
        stagesRising[(size_t) sum] += risen;
    };
    if (response)
    {
        add (responseDry, 0, 0);
        add (responseWet, 1, 1);
        add (responseCross, 0, 1);
    }
    if (gate)
    {
        add (gateIn, 2, 2);
        add (gateOut, 3, 3);
    }
}

void AutoLevel::takePeaks (float inLeft, float inRight, float outLeft, float outRight) noexcept
{
    // Nothing that is not finite counts as a peak.
    const auto finite = [] (float x) { return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f; };
    const auto in = finite (0.5f * (inLeft + inRight)), out = finite (0.5f * (outLeft + outRight));
    auto inLevel = std::abs (in), outLevel = std::abs (out);
    hopRawPower += (double) (finite (inLeft) * finite (inLeft)) + (double) (finite (inRight) * finite (inRight));
    if (tone > 0.0f)
    {
        // A tone's samples show its envelope only at its peaks, half a cycle apart, and a rise
        // between them would pass the catch. A sine's central difference is its quadrature, scaled
        // by 2 sin (w): with it every sample gives the envelope at the sample before.
        const auto envelope = [this] (float now, const std::array<float, 2>& before)
        {
            const auto quadrature = (now - before[1]) / toneQuadrature;
            return std::sqrt (before[0] * before[0] + quadrature * quadrature);
        };
        inLevel = envelope (in, inMids);
        // The output may hold more than the tone (a resonator ringing in at its own pitches),
        // whose envelope this would miss: its own samples count too.
        outLevel = juce::jmax (outLevel, envelope (out, outMids));
    }
    inMids = { in, inMids[0] };
    outMids = { out, outMids[0] };
    inPeak.take (inLevel, peakHoldLength, peakFall);
    outPeak.take (outLevel, peakHoldLength, peakFall);
}

AutoLevel::Listening AutoLevel::startListening() const noexcept
{
    return { hop, shortIn, shortOut, smoothIn, smoothOut, hopHighest, hopLowest, hopCrossings, hopSlopeCrossings, hopSlopePower, hopSidePower, lastIn, lastSlope };
}

void AutoLevel::stopListening (const Listening& l) noexcept
{
    hop = l.sums;
    shortIn = l.followIn;
    shortOut = l.followOut;
    smoothIn = l.smoothedIn;
    smoothOut = l.smoothedOut;
    hopHighest = l.highest;
    hopLowest = l.lowest;
    hopCrossings = l.crossings;
    hopSlopeCrossings = l.slopeCrossings;
    hopSlopePower = l.slopePower;
    hopSidePower = l.sidePower;
    lastIn = l.lastIn;
    lastSlope = l.lastSlope;
}

void AutoLevel::listen (Listening& l, float inMid, float inSide, float outMid, float rising) noexcept
{
    l.sidePower += (double) (inSide * inSide);
    const auto inSquare = (double) (inMid * inMid), outSquare = (double) (outMid * outMid);
    l.sums.inPlain += inSquare;
    l.sums.inRising += rising * inSquare;
    l.sums.outPlain += outSquare;
    l.sums.outRising += rising * outSquare;
    const auto k = followCoefficient;
    l.followIn += k * (inSquare - l.followIn);
    l.followOut += k * (outSquare - l.followOut);
    l.smoothedIn += k * (l.followIn - l.smoothedIn);
    l.smoothedOut += k * (l.followOut - l.smoothedOut);
    l.highest = juce::jmax (l.highest, l.smoothedIn);
    l.lowest = juce::jmin (l.lowest, l.smoothedIn);
    const auto slope = inMid - l.lastIn;
    l.crossings += (inMid < 0.0f) != (l.lastIn < 0.0f) ? 1 : 0;
    l.slopeCrossings += (slope < 0.0f) != (l.lastSlope < 0.0f) ? 1 : 0;
    l.slopePower += (double) (slope * slope);
    l.lastIn = inMid;
    l.lastSlope = slope;

    std::array<float, numBands> bands;
    splitIntoBands (inMid, bands);
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        bandsPlain[b] += bands[b];
        bandsRising[b] += rising * bands[b];
    }
}

bool AutoLevel::weighInWindows (const Stretch& s, juce::AudioBuffer<float>& buffer, int numChannels, int at, int& span) noexcept
{
    // Watched only while the gain raises the output and a window has set it; a rise ends the span
    // at its sample.
    const auto watching = windowTransfer > 0.0 && juce::jmax (rampStart, rampTarget) > 1.0f;
    const auto riseAbove = riseLimit * windowTransfer;
    auto l = startListening();
    auto rose = false;
    for (int i = 0; i < span; ++i)
    {
        listen (l, 0.5f * (s.inLeft[i] + s.inRight[i]), 0.5f * (s.inLeft[i] - s.inRight[i]), 0.5f * (s.outLeft[i] + s.outRight[i]), s.rising[i]);
        takePeaks (s.dryLeft[i], s.dryRight[i], s.rawLeft[i], s.rawRight[i]);
        if (watching && l.smoothedIn >= quietestIn && l.smoothedOut > riseAbove * l.smoothedIn)
        {
            span = i + 1;
            rose = true;
            break;
        }
    }
    stopListening (l);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch, at);
        if (rampStart == rampTarget || position >= rampLength)
        {
            juce::FloatVectorOperations::multiply (samples, juce::jlimit (minGain, maxGain, rampTarget), span);
            continue;
        }

        for (int i = 0; i < span; ++i)
            samples[i] *= juce::jlimit (minGain, maxGain, rampAt (position + i + 1));
    }
    autoLevelGain = juce::jlimit (minGain, maxGain, rampAt (position + span));
    return rose;
}

void AutoLevel::weighFresh (const Stretch& s, juce::AudioBuffer<float>& buffer, int numChannels, int at, int span) noexcept
{
    auto l = startListening();
    auto f = fresh;
    auto* left = buffer.getWritePointer (0, at);
    auto* right = buffer.getWritePointer (numChannels > 1 ? 1 : 0, at);

    for (int i = 0; i < span; ++i)
    {
        const auto inMid = 0.5f * (s.inLeft[i] + s.inRight[i]);
        const auto outMid = 0.5f * (s.outLeft[i] + s.outRight[i]);
        listen (l, inMid, 0.5f * (s.inLeft[i] - s.inRight[i]), outMid, s.rising[i]);

        // What played while the chain glided says little of where it ended: heard from the end of
        // its fades on, from the prior, or from where the catch held the gain.
        if (++f.age == f.settled)
        {
            f.in = f.out = 0.0;
            f.weightAge = 0;
            if (f.caught)
                f.logPrior = std::log (f.applied);
        }

        // Measuring, from the prior; otherwise along the windows' ramp.
        auto logTarget = f.measure ? f.logPrior : std::log (juce::jmax (1.0e-6f, rampAt (position + i + 1)));
        // A chain that has rung in is weighed on, what it played while it filled counting for ever
        // less: weighed again from where the catch held the gain, the few milliseconds after would
        // outweigh the prior, and the gain would follow wherever the curves stood then.

        if (f.measure)
        {
            ++f.weightAge;
            f.in += f.weightAge * (double) (inMid * inMid);
            f.out += f.weightAge * (double) (outMid * outMid);
            if (f.in > 0.0 && f.out > 0.0)
            {
                const auto heard = (float) (f.in / (f.in + f.priorIn));
                const auto measured = 0.5f * (float) std::log (f.in / f.out) + std::log (0.89125093813f);
                logTarget += heard * (measured - f.logPrior);
            }
        }
        f.wanted = std::exp (logTarget);
        auto target = juce::jlimit (minGain, maxGain, f.wanted);
        // The chain's fades blend its old sound into its new one, their levels in proportion: the
        // gain that holds the level through them is the harmonic blend of the gains before and
        // after.
        if (f.age < f.settled)
        {
            const auto a = (float) f.age / (float) f.settled;
            target = 1.0f / ((1.0f - a) / f.start + a / target);
        }

        // The catch holds the output's samples as they leave, unweighted, against the input's.
        takePeaks (s.dryLeft[i], s.dryRight[i], left[i], right[i]);
        const auto catching = f.catches && f.age < f.catchEnd && inPeak.level * inPeak.level >= quietestIn && outPeak.level > 0.0f;
        // Past a new patch's crossfade, the catch holds the output to the level aimed at, and
        // under it while a resonator rings in.
        const auto level = f.age < f.settled ? f.catchLevel : f.age < f.settled + f.ringIn ? ringInCatchLevel : catchLevel;
        const auto caught = level * inPeak.level / juce::jmax (outPeak.level, 1.0e-20f);
        auto catches = false;
        if (catching && caught < target)
        {
            target = caught;
            f.caught = catches = true;
        }

        // A glide, for a step would click: through the fades, whose blend is smooth already, a
        // short one; otherwise shorter down than up.
        // A catch falls as fast as through the fades: the output's peaks are rising past it.
        const auto glide = f.age < f.settled || (catches && target < f.applied) ? fadeGain
                           : target < f.applied                                 ? fallGain
                                                                                : followGain;
        f.applied += glide * (target - f.applied);
        left[i] *= f.applied;
        if (numChannels > 1)
            right[i] *= f.applied;
    }
    stopListening (l);
    fresh = f;
    if (! f.measure && f.age >= freshEnd())
        fresh.active = false;
    autoLevelGain = f.applied;
}
} // namespace qv
