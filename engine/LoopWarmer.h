#pragma once

#include "Resonator.h"

namespace qv
{
// A new patch's loops start from rest, where the patch held would ring with what it heard before:
// they take hundreds of milliseconds to fill, and on drums a ring from rest sounds otherwise in the
// quiet between hits. A second resonator, on the new values, hears the input again from
// historySeconds before the change, `speed` times faster than the audio plays, up to the sample
// the new loops are at; then it plays beside them on the same input, their output crossfades to
// its over fadeSeconds, and it takes their place. No stretch costs more than `speed` times what
// the loops themselves cost on it, and nothing is allocated after prepare.
class LoopWarmer
{
public:
    static constexpr double historySeconds = 0.5, fadeSeconds = 0.03;
    static constexpr int speed = 64;

    // Room for twice historySeconds of input, so the oldest a start needs is still there while it
    // catches up; the resonator built for the rate (allocates).
    void prepare (double sampleRate, int maximumBlockSize);
    // Forgets the input heard and stops.
    void reset() noexcept;

    // New loops started from rest with these values at the sample after the input kept last; they
    // hear up to `samples` of the input before again. Loops that the drive bends are left as they
    // start: their ring from rest is what Auto Level's model and catch expect.
    void start (const ResonatorParams& values, int samples) noexcept;
    void stop() noexcept { running = false; }
    bool isRunning() const noexcept { return running; }
    // Caught up: its ring is fading into the output.
    bool isHeard() const noexcept { return running && behind == 0; }

    // After `loops` has played a stretch (inLeft and inRight the input, before any fade of the
    // chain's; left and right their output; values the values of each sample): catches up, or
    // crossfades their output to its own and at the fade's end takes their place. The input is kept.
    void process (Resonator& loops, const float* inLeft, const float* inRight, float* left, float* right,
                  const ResonatorParams* values, int numSamples) noexcept;

private:
    Resonator warm;
    juce::AudioBuffer<float> history;
    int writeAt = 0, filled = 0;

    bool running = false;
    ResonatorParams startValues;
    int readAt = 0, behind = 0; // the input kept that the warm loops have still to hear
    float fade = 0.0f, fadeStep = 1.0f;

    void keep (const float* left, const float* right, int numSamples) noexcept;
    void catchUp (int budget) noexcept;
};
} // namespace qv
