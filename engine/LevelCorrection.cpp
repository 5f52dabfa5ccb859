/*
 * Measures the level correction after a patch change by comparing the weighted loudness and the
 * peak of the output against the dry input. prepare sets the weighting sections and the 10 ms
 * frame length. start arms a measurement and clears its sums and filter state. process feeds each
 * block sample by sample into the frame in progress and calls finishFrame at each full frame.
 * finishFrame drops silent frames, spends settleSamples on loud frames, then sums them until
 * samplesToCount. measuring is cleared by stop, by process when Auto Level is off or the budget is
 * spent, and by finishFrame when the measurement ends.
 */
#include "LevelCorrection.h"

#include "AutoLevel.h"

#include <cmath>
#include <limits>

namespace qv
{
void LevelCorrection::prepare (double sampleRate)
{
    const auto coefficients = makeLoudnessCoefficients (sampleRate);
    // Even sections take the high-pass and odd ones the shelf, so each signal runs high-pass then
    // shelf.
    for (size_t i = 0; i < weighting.size(); ++i)
    {
        // JUCE keeps b0, b1, b2, a1, a2, already divided by a0.
        const auto* c = ((i % 2 == 0) ? coefficients.highPass : coefficients.shelf)->getRawCoefficients();
        weighting[i] = { c[0], c[1], c[2], c[3], c[4] };
    }
    // 10 ms: 480 samples at 48 kHz, 441 at 44.1 kHz.
    frameLength = juce::jmax (1, juce::roundToInt (0.01 * sampleRate));
}

void LevelCorrection::start (double sampleRate) noexcept
{
    measuring = true;
    // At 48 kHz: 16800 samples of settling, a budget of 720000 and 72000 to count.
    settleSamples = (int) (0.35 * sampleRate);
    countedSamples = 0;
    budgetSamples = (int) (15.0 * sampleRate);
    samplesToCount = (int) (1.5 * sampleRate);
    sumInSquares = sumOutSquares = 0.0;
    measuredPeak = 0.0f;

    frameFill = 0;
    frameRawIn = frameIn = frameOut = 0.0;
    framePeak = 0.0f;
    // Cleared filter state keeps the previous measurement's tail out of the first frames.
    for (auto& f : weighting)
        f.s1 = f.s2 = 0.0f;
}

int LevelCorrection::samplesUntilItCanEnd() const noexcept
{
    if (! measuring)
        return std::numeric_limits<int>::max();

    // Settling takes whole frames until it has reached 0; then frames count until the total.
    const auto framesFor = [this] (int samples) { return samples > 0 ? (samples + frameLength - 1) / frameLength : 0; };
    // Example: frameLength 480, settleSamples 16800 and nothing counted give 35 + 150 = 185
    // frames; jmax keeps at least the frame in progress.
    const auto frames = juce::jmax (1, framesFor (settleSamples) + framesFor (samplesToCount - countedSamples));
    // With frameFill 100: 380 samples to finish this frame plus 184 whole frames, 88700 in all.
    const auto samples = (juce::int64) (frameLength - frameFill) + (juce::int64) (frames - 1) * frameLength;
    return (int) juce::jmin (samples, (juce::int64) std::numeric_limits<int>::max());
}

bool LevelCorrection::process (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& output,
                               int numSamples, bool autoLevelOn, float& correctionDb) noexcept
{
    // Nothing is spent when there is nothing to measure; the mid needs both dry channels.
    if (! measuring || numSamples <= 0 || output.getNumChannels() <= 0 || dry.getNumChannels() < 2)
        return false;

    // Silent blocks spend the budget too, so a measurement that never hears enough loud frames
    // still ends after 15 s.
    budgetSamples -= numSamples;
    if (! autoLevelOn || budgetSamples <= 0)
    {
        measuring = false;
        return false;
    }

    const auto* dryLeft = dry.getReadPointer (0);
    const auto* dryRight = dry.getReadPointer (1);
    const auto* outLeft = output.getReadPointer (0);
    // A one-channel output is read as both sides.
    const auto* outRight = output.getReadPointer (output.getNumChannels() > 1 ? 1 : 0);

    for (int i = 0; i < numSamples; ++i)
    {
        // The output has passed the ceiling and the dry input was cleaned: both are finite.
        const auto inMid = 0.5f * (dryLeft[i] + dryRight[i]);
        const auto outMid = 0.5f * (outLeft[i] + outRight[i]);
        const auto in = weighting[1].process (weighting[0].process (inMid));
        const auto out = weighting[3].process (weighting[2].process (outMid));

        frameRawIn += (double) inMid * inMid;
        frameIn += (double) in * in;
        frameOut += (double) out * out;
        // The peak is taken from the unweighted output channels, for the -0.5 dBFS limit.
        framePeak = juce::jmax (framePeak, std::abs (outLeft[i]), std::abs (outRight[i]));

        // Returns as soon as a frame ends the measurement; the rest of the block goes unread, and
        // later blocks return early since measuring is false.
        if (++frameFill == frameLength && finishFrame (correctionDb))
            return true;
    }
    return false;
}

bool LevelCorrection::finishFrame (float& correctionDb) noexcept
{
    const auto rawIn = frameRawIn, in = frameIn, out = frameOut;
    const auto peak = framePeak;
    const auto length = frameFill;
    // The frame is cleared before any early return, so the next frame starts empty whether or not
    // this one counted.
    frameFill = 0;
    frameRawIn = frameIn = frameOut = 0.0;
    framePeak = 0.0f;

    // A frame of silence tells nothing about the patch.
    if (std::sqrt (rawIn / length) < 0.0018)
        return false;

    // Only loud frames settle; the last one may overshoot below 0, which ends settling.
    if (settleSamples > 0)
    {
        settleSamples -= length;
        return false;
    }

    sumInSquares += in;
    sumOutSquares += out;
    measuredPeak = juce::jmax (measuredPeak, peak);
    countedSamples += length;

    if (countedSamples < samplesToCount)
        return false;

    // The measurement ends here even when the next check gives no correction.
    measuring = false;

    const auto inRms = std::sqrt (sumInSquares / countedSamples);
    // A weighted input next to nothing (say, all of it under the high-pass) gives no ratio to
    // trust, and correctionDb stays as played.
    if (inRms < 0.000001)
        return false;

    const auto outRms = std::sqrt (sumOutSquares / countedSamples);
    auto toDb = [] (double ratio) { return ratio > 0.0 ? juce::jmax (-90.0, 20.0 * std::log10 (ratio)) : -90.0; };

    const auto ratioDb = toDb (outRms / inRms);
    const auto peakDb = toDb ((double) measuredPeak);
    // The output was heard with the correction played, so the new one moves from it; a non-finite
    // one counts as 0.
    const auto played = std::isfinite (correctionDb) ? (double) correctionDb : 0.0;
    // Example: played 0, ratio -3 dB, peak -2 dBFS: min(-1 + 3, -0.5 + 2) = 1.5 dB, then limited
    // to -18 to +6.
    correctionDb = (float) juce::jlimit ((double) lowestDb, (double) highestDb, played + juce::jmin (-1.0 - ratioDb, -0.5 - peakDb));
    return true;
}
} // namespace qv
