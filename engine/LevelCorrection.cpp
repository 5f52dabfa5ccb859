#include "LevelCorrection.h"

#include <cmath>

namespace qv
{
void LevelCorrection::start (double sampleRate) noexcept
{
    measuring = true;
    settleSamples = (int) (0.35 * sampleRate);
    countedSamples = 0;
    budgetSamples = (int) (15.0 * sampleRate);
    samplesToCount = (int) (1.5 * sampleRate);
    sumInSquares = sumOutSquares = 0.0;
    measuredPeak = 0.0f;
}

bool LevelCorrection::process (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& output,
                               int numSamples, bool autoLevelOn, float& correctionDb) noexcept
{
    if (! measuring || numSamples <= 0 || output.getNumChannels() <= 0 || dry.getNumChannels() < 2)
        return false;

    budgetSamples -= numSamples;
    if (! autoLevelOn || budgetSamples <= 0)
    {
        measuring = false;
        return false;
    }

    const auto* dryLeft = dry.getReadPointer (0);
    const auto* dryRight = dry.getReadPointer (1);
    const auto* outLeft = output.getReadPointer (0);
    const auto* outRight = output.getReadPointer (output.getNumChannels() > 1 ? 1 : 0);

    double inSquares = 0.0, outSquares = 0.0;
    auto peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto inMid = 0.5f * (dryLeft[i] + dryRight[i]);
        const auto outMid = 0.5f * (outLeft[i] + outRight[i]);
        inSquares += (double) inMid * inMid;
        outSquares += (double) outMid * outMid;
        peak = juce::jmax (peak, std::abs (outLeft[i]), std::abs (outRight[i]));
    }

    // A block of silence tells nothing about the patch.
    if (std::sqrt (inSquares / numSamples) < 0.0018)
        return false;

    if (settleSamples > 0)
    {
        settleSamples -= numSamples;
        return false;
    }

    sumInSquares += inSquares;
    sumOutSquares += outSquares;
    measuredPeak = juce::jmax (measuredPeak, peak);
    countedSamples += numSamples;

    if (countedSamples < samplesToCount)
        return false;

    measuring = false;

    const auto inRms = std::sqrt (sumInSquares / countedSamples);
    if (inRms < 0.000001)
        return false;

    const auto outRms = std::sqrt (sumOutSquares / countedSamples);
    auto toDb = [] (double ratio) { return ratio > 0.0 ? juce::jmax (-90.0, 20.0 * std::log10 (ratio)) : -90.0; };

    const auto ratioDb = toDb (outRms / inRms);
    const auto peakDb = toDb ((double) measuredPeak);
    correctionDb = (float) juce::jlimit (-18.0, 6.0, juce::jmin (-1.0 - ratioDb, -0.5 - peakDb));
    return true;
}
} // namespace qv
