#include "AutoLevel.h"

#include <cmath>
#include <limits>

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

    hopLength = juce::jmax (1, juce::roundToInt (windowSeconds * sampleRate / 2.0));
    switchOffLength = juce::jmax (1, (int) std::floor (switchOffSeconds * sampleRate));
    restartLength = juce::jlimit (1, hopLength, (int) std::floor (restartSeconds * sampleRate));
    followCoefficient = 1.0 - std::exp (-1.0 / (followSeconds * sampleRate));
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
    for (auto& s : loudnessState)
        s.fill (0.0f);
    shortIn = shortOut = 0.0;
}

void AutoLevel::weigh (int length) noexcept
{
    float* signal[4] { weighted.getWritePointer (0), weighted.getWritePointer (1),
                       weighted.getWritePointer (2), weighted.getWritePointer (3) };
    const auto hp = highPass, sh = shelf;

    float h1[4], h2[4], s1[4], s2[4];
    for (size_t c = 0; c < 4; ++c)
    {
        h1[c] = loudnessState[c][0];
        h2[c] = loudnessState[c][1];
        s1[c] = loudnessState[c][2];
        s2[c] = loudnessState[c][3];
    }

#if defined(__GNUC__) || defined(__clang__)
    // The four chains as the four lanes of one vector: each lane takes exactly the operations of
    // the scalar loop (no fused multiply-add is formed from separate vector operations).
    typedef float Lanes __attribute__ ((vector_size (16)));
    auto load = [] (const float* v) { return Lanes { v[0], v[1], v[2], v[3] }; };
    auto splat = [] (float v) { return Lanes { v, v, v, v }; };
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
        loudnessState[c] = { h1[c], h2[c], s1[c], s2[c] };
    }
}

void AutoLevel::reset() noexcept
{
    resetFilters();
    autoLevelGain = 1.0f;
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
    auto gainAt = [this, step] (int done) { return done == switchOffLength ? 1.0f : switchOffFrom + step * (float) done; };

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
}

void AutoLevel::restart() noexcept
{
    if (bypassed)
        return; // the gain is 1 already, or on its way there

    startWindows();
    rampTarget = 1.0f;
    rampLength = restartLength;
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

    previousInRising = hop.inRising;
    previousOutRising = hop.outRising;
    hasPreviousHop = true;
    hop = {};

    // A quiet input says nothing about the patch's loudness: the gain holds. It is still applied,
    // so a tail that was turned down stays down rather than jumping back to full level.
    auto target = autoLevelGain;
    const auto inRms = std::sqrt (juce::jmax (0.0, in) / weights);
    const auto outRms = std::sqrt (juce::jmax (0.0, out) / weights);
    if (outRms >= 0.000001 && inRms >= 0.0018)
    {
        target = juce::jlimit (0.031622777f, 7.9432823f, // -30 dB ... +18 dB
                               (float) (inRms * 0.89125093813 / outRms));
        windowTransfer = (outRms * outRms) / (inRms * inRms);
    }

    rampStart = autoLevelGain;
    rampTarget = target;
    rampLength = hopLength;
}

void AutoLevel::process (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    if (numSamples <= 0 || numChannels <= 0 || dry.getNumChannels() < 2 || weighted.getNumSamples() <= 0 || taper.empty())
        return;

    // Back on: the gain carries on from where the switch left it, until the first new window.
    if (bypassed)
    {
        bypassed = false;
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
        weigh (length);

        // Spans that end at the latest at the hop's end.
        for (int done = 0; done < length;)
        {
            auto span = juce::jmin (length - done, hopLength - position);
            const auto* inLeft = weighted.getReadPointer (0, done);
            const auto* inRight = weighted.getReadPointer (1, done);
            const auto* outLeft = weighted.getReadPointer (2, done);
            const auto* outRight = weighted.getReadPointer (3, done);
            const auto* rising = taper.data() + position;

            // Watched only while the gain raises the output and a window has set it; a rise ends
            // the span at its sample.
            const auto watching = windowTransfer > 0.0 && juce::jmax (rampStart, rampTarget) > 1.0f;
            const auto riseAbove = riseLimit * windowTransfer;
            constexpr auto quietestIn = 0.0018 * 0.0018;
            auto sums = hop;
            auto followIn = shortIn, followOut = shortOut;
            auto rose = false;
            for (int i = 0; i < span; ++i)
            {
                const auto inMid = 0.5f * (inLeft[i] + inRight[i]);
                const auto outMid = 0.5f * (outLeft[i] + outRight[i]);
                const auto inSquare = (double) (inMid * inMid), outSquare = (double) (outMid * outMid);
                sums.inPlain += inSquare;
                sums.inRising += rising[i] * inSquare;
                sums.outPlain += outSquare;
                sums.outRising += rising[i] * outSquare;
                followIn += followCoefficient * (inSquare - followIn);
                followOut += followCoefficient * (outSquare - followOut);
                if (watching && followIn >= quietestIn && followOut > riseAbove * followIn)
                {
                    span = i + 1;
                    rose = true;
                    break;
                }
            }
            hop = sums;
            shortIn = followIn;
            shortOut = followOut;

            // The ramp runs from the hop's start and lands on its target at its last sample (the
            // hop's last sample, unless a restart made it shorter).
            const auto step = (rampTarget - rampStart) / (float) rampLength;
            auto gainAt = [this, step] (int at) { return at >= rampLength ? rampTarget : rampStart + step * (float) at; };
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto* samples = buffer.getWritePointer (ch, start + done);
                if (rampStart == rampTarget || position >= rampLength)
                {
                    juce::FloatVectorOperations::multiply (samples, rampTarget, span);
                    continue;
                }

                for (int i = 0; i < span; ++i)
                    samples[i] *= gainAt (position + i + 1);
            }

            position += span;
            done += span;
            autoLevelGain = gainAt (position);

            if (rose)
                restart();
            else if (position == hopLength)
            {
                position = 0;
                finishHop();
            }
        }
    }
}
} // namespace qv
