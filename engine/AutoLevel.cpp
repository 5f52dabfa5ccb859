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
    for (size_t i = 0; i < loudnessFilters.size(); ++i)
        loudnessFilters[i].coefficients = (i % 2 == 0) ? coefficients.highPass : coefficients.shelf;
    weighted.setSize (4, juce::jmax (1, maxBlockSize));

    hopLength = juce::jmax (1, juce::roundToInt (windowSeconds * sampleRate / 2.0));
    taper.resize ((size_t) hopLength);
    for (int i = 0; i < hopLength; ++i)
    {
        const auto s = std::sin (juce::MathConstants<double>::pi * (i + 0.5) / (2.0 * hopLength));
        taper[(size_t) i] = (float) (s * s);
    }

    resetFilters();
    startWindows();
}

void AutoLevel::resetFilters() noexcept
{
    for (auto& f : loudnessFilters)
        f.reset();
}

void AutoLevel::reset() noexcept
{
    resetFilters();
    autoLevelGain = rampStart = rampTarget = 1.0f;
    startWindows();
}

void AutoLevel::startWindows() noexcept
{
    // Window 1 begins now; window 0 began a hop ago and sees only its falling half, so the first
    // result is there after one hop.
    windows = {};
    position = hopLength;
    rampStart = rampTarget = autoLevelGain;
    rampPosition = hopLength;
}

void AutoLevel::finishWindow (Window& window) noexcept
{
    auto target = autoLevelGain;

    // A quiet input says nothing about the patch's loudness: the gain holds. It is still applied,
    // so a tail that was turned down stays down rather than jumping back to full level.
    if (window.weights > 0.0)
    {
        const auto inRms = std::sqrt (window.inSquares / window.weights);
        const auto outRms = std::sqrt (window.outSquares / window.weights);
        if (outRms >= 0.000001 && inRms >= 0.0018)
            target = juce::jlimit (0.031622777f, 7.9432823f, // -30 dB ... +18 dB
                                   (float) (inRms * 0.89125093813 / outRms));
    }

    window = {};
    rampStart = autoLevelGain;
    rampTarget = target;
    rampPosition = 0;
}

void AutoLevel::process (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    if (numSamples <= 0 || numChannels <= 0 || dry.getNumChannels() < 2 || weighted.getNumSamples() <= 0 || taper.empty())
        return;

    const float* sources[] { dry.getReadPointer (0), dry.getReadPointer (1),
                             buffer.getReadPointer (0), buffer.getReadPointer (numChannels > 1 ? 1 : 0) };
    auto* outLeft = buffer.getWritePointer (0);
    auto* outRight = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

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

            // Block-wise, each filter does per sample exactly what processSample does.
            auto block = juce::dsp::AudioBlock<float> (weighted).getSingleChannelBlock ((size_t) chain).getSubBlock (0, (size_t) length);
            juce::dsp::ProcessContextReplacing<float> context (block);
            loudnessFilters[(size_t) chain * 2].process (context);
            loudnessFilters[(size_t) chain * 2 + 1].process (context);
        }

        const auto* inLeft = weighted.getReadPointer (0);
        const auto* inRight = weighted.getReadPointer (1);
        const auto* weightedLeft = weighted.getReadPointer (2);
        const auto* weightedRight = weighted.getReadPointer (3);

        for (int i = 0; i < length; ++i)
        {
            const auto inMid = 0.5f * (inLeft[i] + inRight[i]);
            const auto outMid = 0.5f * (weightedLeft[i] + weightedRight[i]);
            const auto inSquare = (double) inMid * inMid, outSquare = (double) outMid * outMid;

            const auto rising = position < hopLength;
            const auto weight = (double) (rising ? taper[(size_t) position] : 1.0f - taper[(size_t) (position - hopLength)]);
            windows[0].inSquares += weight * inSquare;
            windows[0].outSquares += weight * outSquare;
            windows[0].weights += weight;
            windows[1].inSquares += (1.0 - weight) * inSquare;
            windows[1].outSquares += (1.0 - weight) * outSquare;
            windows[1].weights += 1.0 - weight;

            // The ramp lands on each target at the last sample of its hop.
            if (rampPosition < hopLength)
            {
                ++rampPosition;
                autoLevelGain = rampPosition == hopLength ? rampTarget
                                                          : rampStart + (rampTarget - rampStart) * (float) rampPosition / (float) hopLength;
            }

            const auto index = start + i;
            outLeft[index] *= autoLevelGain;
            if (outRight != nullptr)
                outRight[index] *= autoLevelGain;

            if (++position == hopLength)
                finishWindow (windows[1]);
            else if (position == 2 * hopLength)
            {
                position = 0;
                finishWindow (windows[0]);
            }
        }
    }
}
} // namespace qv
