#pragma once

#include <JuceHeader.h>

namespace qv
{
// The level-correction measurement that follows a patch change: after 0.35 s of settling it
// compares 1.5 s of the input's and the output's unweighted loudness (blocks of a silent input
// count for neither) and works out how far the trim must move so that the patch plays 1 dB under
// the input without its peak passing -0.5 dBFS. It gives up after 15 s, or when Auto Level is off.
class LevelCorrection
{
public:
    // A new measurement from the beginning, also while one runs.
    void start (double sampleRate) noexcept;
    void stop() noexcept { measuring = false; }
    bool isMeasuring() const noexcept { return measuring; }

    // One block: dry holds the untouched input (two channels), output the final output. Returns
    // true when the measurement has just ended with a new correction in correctionDb.
    bool process (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& output, int numSamples,
                  bool autoLevelOn, float& correctionDb) noexcept;

    bool measuring = false;
    int settleSamples = 0, countedSamples = 0, budgetSamples = 0;
    double sumInSquares = 0.0, sumOutSquares = 0.0;
    float measuredPeak = 0.0f;

private:
    int samplesToCount = 0;
};
} // namespace qv
