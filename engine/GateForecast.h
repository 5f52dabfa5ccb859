#pragma once

#include "EnvelopeGate.h"

namespace qv
{
// How much a gate of new settings takes from the signal the gate heard last, for Auto Level's
// model of a new patch (the gate the stage heard had the old patch's settings). The gate's input
// (its mid) is kept for historySeconds as it plays, in groups of a few samples (their peak and
// their power, about 12 kHz's worth a second); a forecast runs the peaks twice through a gate of
// the new settings at that rate, at the level the new patch plays them, and returns what the
// second run passes of the power against what it was given: the first settles the gate's state,
// as a gate that ran all along would have it.
class GateForecast
{
public:
    static constexpr double historySeconds = 0.4, groupRate = 12000.0;

    // Ready for 48 kHz: a processor may play before it is prepared.
    GateForecast() { prepare (48000.0); }

    // Room for the history at the rate (allocates); what was kept is forgotten.
    void prepare (double sampleRate);
    void reset() noexcept;
    void keep (const float* mid, int numSamples) noexcept;

    // The power gain (at least -60 dB), or 0 while less than the whole history has been heard, or
    // it was silent.
    float powerGain (const EnvelopeGate::Settings& settings, float level) noexcept;

private:
    EnvelopeGate gate;
    std::vector<float> peaks, powers;
    juce::AudioBuffer<float> scratch;
    int groupLength = 4, inGroup = 0;
    float groupPeak = 0.0f, groupPower = 0.0f;
    int writeAt = 0, filled = 0;
};
} // namespace qv
