#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace qv
{
// The level-correction measurement that follows a patch change: after 0.35 s of settling it
// compares 1.5 s of the input's and the output's loudness, weighted as the automatic level weighs
// it (80 Hz high-pass, +4 dB shelf at 1800 Hz), and works out how far the trim must move so that
// the patch plays 1 dB under the input without its peak passing -0.5 dBFS. It takes the audio in
// frames of 10 ms that run on across host blocks; a frame of a silent input counts for neither. It
// gives up after 15 s, or when Auto Level is off.
class LevelCorrection
{
public:
    // Ready for 48 kHz.
    LevelCorrection() { prepare (48000.0); }

    // The weighting and the frame length for the rate (allocates); a running measurement goes on.
    void prepare (double sampleRate);

    // A new measurement from the beginning, also while one runs.
    void start (double sampleRate) noexcept;
    void stop() noexcept { measuring = false; }
    bool isMeasuring() const noexcept { return measuring; }
    // The samples to the end of the first frame at which the measurement could end, were every
    // frame until then loud enough to count; a large number while none runs.
    int samplesUntilItCanEnd() const noexcept;

    // The range of a correction, dB.
    static constexpr float lowestDb = -18.0f, highestDb = 6.0f;

    // One block: dry holds the untouched input (two channels), output the final output, played
    // with the correction correctionDb holds (one taken from the chain's model at the change, or 0).
    // Returns true when the measurement has just ended with a new correction in correctionDb: the
    // one played, moved by what the measurement heard.
    bool process (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& output, int numSamples,
                  bool autoLevelOn, float& correctionDb) noexcept;

    bool measuring = false;
    int settleSamples = 0, countedSamples = 0, budgetSamples = 0;
    double sumInSquares = 0.0, sumOutSquares = 0.0; // weighted
    float measuredPeak = 0.0f;

private:
    int samplesToCount = 0;
    int frameLength = 480;

    // The frame in progress.
    int frameFill = 0;
    double frameRawIn = 0.0, frameIn = 0.0, frameOut = 0.0;
    float framePeak = 0.0f;

    // A second-order section in transposed direct form II, coefficients normalised by a0.
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;

        float process (float x) noexcept
        {
            const auto y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    // High-pass then shelf, for the input's mid signal and for the output's.
    std::array<Section, 4> weighting;

    bool finishFrame (float& correctionDb) noexcept;
};
} // namespace qv
