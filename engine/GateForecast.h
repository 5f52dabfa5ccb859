#pragma once

#include "EnvelopeGate.h"

namespace qv
{
// How much a gate of new settings takes from the signal the gate heard last, for Auto Level's
// model of a new patch (the gate the stage heard had the old patch's settings). The gate's input
// is kept for historySeconds as it plays, in groups of a few samples (about 12 kHz's worth a
// second): the highest the gate's peak follower rose over each, as the gate follows both channels
// at the full rate, and the mid's power. A forecast runs the followed peaks twice through a gate
// of the new settings at that rate, at the level the new patch plays them, and returns what the
// second run passes of the mid's power against what it was given: the first settles the gate's
// state, as a gate that ran all along would have it.
class GateForecast
{
public:
    static constexpr double historySeconds = 0.4, groupRate = 12000.0;

    // Ready for 48 kHz: a processor may play before it is prepared.
    GateForecast() { prepare (48000.0); }

    // Room for the history at the rate (allocates); what was kept is forgotten.
    void prepare (double sampleRate);
    void reset() noexcept;
    void keep (const float* left, const float* right, int numSamples) noexcept;

    // The power gain (at least -60 dB), or 0 while less than the whole history has been heard, or
    // it was silent.
    float powerGain (const EnvelopeGate::Settings& settings, float level) noexcept;

private:
    EnvelopeGate gate;
    std::vector<float> peaks, powers;
    juce::AudioBuffer<float> scratch;
    int groupLength = 4, inGroup = 0;
    float groupPeak = 0.0f, groupPower = 0.0f;
    float follower = 0.0f, rise = 0.0f, fall = 0.0f;
    int writeAt = 0, filled = 0;
};
} // namespace qv
