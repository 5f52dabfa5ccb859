#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "Resonator.h"
#include "StateVariableFilter.h"

namespace qv
{
// A patch as the offline level match hears it: the parameters read once, in real units.
struct LevelMatchPatch
{
    ResonatorParams resonator;          // Key Mode already applied to freq
    float mix = 1.0f;                   // resonator mix, 0 to 1
    float outputDb = 0.0f;
    bool filterOn = false;
    StateVariableFilter::Type filterType = StateVariableFilter::lowPass12;
    float filterFreq = 8000.0f, filterRes = 0.2f, filterMix = 0.0f;
    bool softClip = false;
    float envelopeAllowanceDb = 0.0f;   // loudness the envelope gate takes away that the trim gives back
};

// The part of the sustain cut that the trim makes up for: 65 % of the gate's sustain gain in dB
// (at most 34 dB of cut counted), 0 ... 9 dB; 0 with the envelope off.
float envelopeAllowanceDb (bool envelopeOn, float sustain, float depth) noexcept;

// The offline render: one second of fixed pink noise through the patch's resonator and mix,
// made once, since the trim only acts after them. Each measure() applies a trim, the filter and
// the knee and measures the last 0.4 s, exactly as a fresh render at that trim would.
class LevelMatchRender
{
public:
    static constexpr float testRms = 0.1259f; // -18 dBFS

    // The test signal: pink noise from a fixed seed, scaled to an RMS of testRms.
    static void fillTestSignal (float* destination, int length);

    // Allocates the render buffer (two channels of one second): never on the audio thread.
    LevelMatchRender (const LevelMatchPatch& patch, double sampleRate);

    struct Measurement
    {
        double levelDb; // RMS of the mid signal against testRms, at least -90
        double peakDb;  // largest |sample| of either channel in dBFS, at least -90
    };

    Measurement measure (double trimDb) const noexcept;

    int getNumSamples() const noexcept { return mixed.getNumSamples(); }
    int getWindowLength() const noexcept { return windowLength; }

private:
    LevelMatchPatch patch;
    double sampleRate;
    int windowLength;
    juce::AudioBuffer<float> mixed; // resonator blended with the test signal, before the gain
};

// The trim in dB, -24 ... +6, that sets the patch 1 dB under the test signal (plus the envelope
// allowance) without its peak passing -1.5 dBFS: at most five passes, stopping at the first
// within 0.25 dB.
double findLevelMatchTrim (const LevelMatchPatch& patch, double sampleRate);
} // namespace qv
