#pragma once

#include <JuceHeader.h>

#include <array>

namespace qv
{
// The loudness weighting of the automatic level stage at a rate: an 80 Hz high-pass (Q 0.7071)
// and a +4 dB high shelf at 1800 Hz (Q 0.7071).
struct LoudnessCoefficients
{
    juce::dsp::IIR::Coefficients<float>::Ptr highPass, shelf;
};
LoudnessCoefficients makeLoudnessCoefficients (double sampleRate);

// The automatic level stage: it weighs the loudness of the dry input and of the output block by
// block, and ramps the output's gain so that it plays 1 dB under the input (-30 ... +18 dB).
class AutoLevel
{
public:
    // Sets the weighting for the rate, makes room for blocks of up to maxBlockSize samples and
    // clears the filters (allocates).
    void prepare (double sampleRate, int maxBlockSize);
    void resetFilters() noexcept;
    // Filters cleared and the gain back to 1.
    void reset() noexcept;

    // dry holds the block's untouched input (two channels); buffer is the output, changed in place.
    void process (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // Four chains of high-pass and shelf: dry left, dry right, output left, output right.
    std::array<juce::dsp::IIR::Filter<float>, 8> loudnessFilters;
    // The gain reached at the end of the last block processed.
    float autoLevelGain = 1.0f;

private:
    // The four weighted signals of a stretch of the block: the filters run block-wise over it.
    juce::AudioBuffer<float> weighted;
};
} // namespace qv
