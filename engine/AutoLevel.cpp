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
    resetFilters();
}

void AutoLevel::resetFilters() noexcept
{
    for (auto& f : loudnessFilters)
        f.reset();
}

void AutoLevel::reset() noexcept
{
    resetFilters();
    autoLevelGain = 1.0f;
}

void AutoLevel::process (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    if (numSamples <= 0 || numChannels <= 0 || dry.getNumChannels() < 2 || weighted.getNumSamples() <= 0)
        return;

    const float* sources[] { dry.getReadPointer (0), dry.getReadPointer (1),
                             buffer.getReadPointer (0), buffer.getReadPointer (numChannels > 1 ? 1 : 0) };
    double inSquares = 0.0, outSquares = 0.0;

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
        const auto* outLeft = weighted.getReadPointer (2);
        const auto* outRight = weighted.getReadPointer (3);

        for (int i = 0; i < length; ++i)
        {
            const auto inMid = 0.5f * (inLeft[i] + inRight[i]);
            const auto outMid = 0.5f * (outLeft[i] + outRight[i]);
            inSquares += (double) inMid * inMid;
            outSquares += (double) outMid * outMid;
        }
    }

    const auto inRms = std::sqrt (inSquares / numSamples);
    const auto outRms = std::sqrt (outSquares / numSamples);

    auto target = autoLevelGain;

    // A quiet input says nothing about the patch's loudness: the gain holds. It is still applied,
    // so a tail that was turned down stays down rather than jumping back to full level.
    if (outRms >= 0.000001 && inRms >= 0.0018)
        target = juce::jlimit (0.031622777f, 7.9432823f, // -30 dB ... +18 dB
                               (float) (inRms * 0.89125093813 / outRms));

    const auto start = autoLevelGain;
    const auto change = target - start;

    if (change == 0.0f)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), start, numSamples);
    }
    else
    {
        // A linear ramp that lands on the target at the block's last sample.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = buffer.getWritePointer (ch);
            for (int i = 0; i < numSamples; ++i)
                samples[i] *= start + change * (float) (i + 1) / (float) numSamples;
        }
    }

    autoLevelGain = target;
}
} // namespace qv
