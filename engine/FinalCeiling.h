#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "PeakHold.h"

namespace qv
{
// The final ceiling: the host never receives a sample at or above -1 dBFS, nor one that is not
// finite. What reaches it has been bent already, at 8x, by the clip stage; down-sampling gives the
// bent wave back its overshoot (up to +3 dB on a clipped 15 kHz sine), and Auto Level's gain may
// raise it further. Bent again sample by sample at the base rate, the harmonics of that bend would
// fold back into the band; here a gain holds it under the ceiling instead. A peak takes the gain
// down at once, for that very sample; the gain holds for holdSeconds (longer than the pattern in
// which a steady tone's samples meet its peaks, so a tone held down is held at one gain) and then
// recovers towards 1 with releaseSeconds.
class FinalCeiling
{
public:
    static constexpr double holdSeconds = 0.025, releaseSeconds = 0.1;
    // The gain holds the peaks at this level, just under the ceiling. A peak above `loudest` (24 dB
    // over) counts as that.
    static constexpr float limit = 0.8912f, loudest = 16.0f * limit;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    // The first two channels of the block, in place; returns the largest magnitude that leaves.
    float process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // The gain at the last sample.
    float getGain() const noexcept { return envelope.level > limit ? limit / envelope.level : 1.0f; }

private:
    PeakHold envelope; // the peak the gain answers for
    int holdLength = 1200;
    float fall = 0.9998f;
};
} // namespace qv
