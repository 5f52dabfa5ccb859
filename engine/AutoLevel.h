#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace qv
{
// The loudness weighting of the automatic level stage at a rate: an 80 Hz high-pass (Q 0.7071)
// and a +4 dB high shelf at 1800 Hz (Q 0.7071).
struct LoudnessCoefficients
{
    juce::dsp::IIR::Coefficients<float>::Ptr highPass, shelf;
};
LoudnessCoefficients makeLoudnessCoefficients (double sampleRate);

// The automatic level stage: it weighs the loudness of the dry input and of the output and moves
// the output's gain so that it plays 1 dB under the input (-30 ... +18 dB). The loudness is taken
// over windows of a fixed length (0.4 s, tapered, a new one every 0.2 s) that run on across host
// blocks, and the gain ramps to each window's result over the next 0.2 s: the same gain at every
// block size, and no latency. Switched off, the gain returns to 1 over 0.06 s, as the level trim
// does; switched on again, it starts from the gain passing then and the windows start afresh.
class AutoLevel
{
public:
    static constexpr double windowSeconds = 0.4;
    static constexpr double switchOffSeconds = 0.06;

    // Sets the weighting and the windows for the rate, makes room for blocks of up to maxBlockSize
    // samples and clears the filters (allocates).
    void prepare (double sampleRate, int maxBlockSize);
    void resetFilters() noexcept;
    // Filters cleared, the gain back to 1 and the windows started afresh.
    void reset() noexcept;

    // dry holds the untouched input (two channels); buffer is the output, changed in place.
    void process (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    // The stage switched off: the gain it held ramps back to 1, then the audio passes untouched and
    // nothing else moves.
    void bypass (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    // A new patch: the gain the stage found for the old one glides back to 1 over restartSeconds
    // and the windows start afresh, so the new patch starts at the level its own trim gives it.
    // Kept for the old patch, a gain of up to +18 dB would meet a patch that needs none.
    void restart() noexcept;
    static constexpr double restartSeconds = 0.01;

    // A patch far quieter than its input that suddenly is not (a notch moved off the tone, a filter
    // switched) would play at the gain that raised its quiet stretch, up to +18 dB, until the
    // windows caught up. Short followers of the weighted input and output catch an output that has
    // risen against its input by more than riseLimit (in power) over the window the gain came
    // from: while the gain raises, the stage then restarts as for a new patch.
    static constexpr double followSeconds = 0.005;
    static constexpr double riseLimit = 100.0; // 20 dB

    // Samples from one window's result to the next, and the length of each ramp.
    int getHopLength() const noexcept { return hopLength; }

    // Four chains of high-pass and shelf: dry left, dry right, output left, output right. They run
    // side by side, sample by sample, with the same arithmetic as JUCE's IIR::Filter (transposed
    // direct form II, its states snapped to zero after each stretch), so the result is the same to
    // the bit; four independent chains keep the processor busy where one filter waits on itself.
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };
    Biquad highPass, shelf;
    std::array<std::array<float, 4>, 4> loudnessState {}; // per chain: high-pass s1, s2, shelf s1, s2
    // The gain at the last sample processed.
    float autoLevelGain = 1.0f;

private:
    void weigh (int length) noexcept;

    // The four weighted signals of a stretch of the block: the filters run block-wise over it.
    juce::AudioBuffer<float> weighted;

    // Each window is two hops long: a raised cosine that rises over one hop and falls over the
    // next, so consecutive windows, one hop apart, add up to a weight of 1 at every sample. The
    // rising half of the taper is kept; the falling half is 1 minus it. Each hop sums its squares
    // plain and under the rising half: the window ending with a hop is the previous hop's rising
    // sum and this hop's plain sum less its rising sum.
    std::vector<float> taper;
    int hopLength = 9600;
    double risingWeight = 4800.0, fallingWeight = 4800.0;

    struct HopSums
    {
        double inRising = 0.0, inPlain = 0.0, outRising = 0.0, outPlain = 0.0;
    };
    HopSums hop;
    double previousInRising = 0.0, previousOutRising = 0.0;
    bool hasPreviousHop = false;
    int position = 0; // within the hop

    // The short followers (weighted power of the input's and the output's mid) and the output's
    // power against the input's over the window that set the gain; 0 until a window has.
    double followCoefficient = 0.004;
    double shortIn = 0.0, shortOut = 0.0;
    double windowTransfer = 0.0;

    // The gain ramps over each hop, from the result of the window before to the latest, or over
    // restartLength after a restart; it reaches the target after rampLength samples of the hop.
    float rampStart = 1.0f, rampTarget = 1.0f;
    int rampLength = 9600, restartLength = 480;

    // Switched off: the gain ramps from where it was back to 1 over switchOffLength samples.
    bool bypassed = false;
    int switchOffLength = 2880, switchOffDone = 2880;
    float switchOffFrom = 1.0f;

    void startWindows() noexcept;
    void finishHop() noexcept;
};
} // namespace qv
