#pragma once

#include <JuceHeader.h>

// The texts under the knobs and beside SOFT CLIP and AUTO LEVEL, as plain functions of the values
// they show, so tests call them without a window.
namespace qv
{
// "C#3": the equal-tempered note nearest to hz (A4 = 440 Hz) and its octave; below 1 Hz counts as
// 1 Hz. Octaves below 0 read "-1", "-2", ... (MIDI note -1 is "B-2").
juce::String noteNameForCutoff (float hz);

// A time in milliseconds: "1.50 s", "250 ms", "20.0 ms", "5.00 ms". The form follows the value as
// it is shown, so 999.7 ms reads "1.00 s", not "1000 ms".
juce::String formatTime (double ms);

// A frequency: "999.9 Hz", "1.00 kHz"; 999.97 Hz reads "1.00 kHz", not "1000.0 Hz".
juce::String formatFrequency (double hz);

// 0..1 as a whole percentage: "42 %".
juce::String formatPercent (double v);

// One decimal and a unit: "-24.0 dB", "250.0 ms". A value that rounds to zero never shows "-0.0".
juce::String formatOneDecimal (double v, const juce::String& unit);

// IR WIDTH, 0..2 shown as 0..100 %.
juce::String formatWidth (double v);

// The CUTOFF readout with KEY on: the pitch the resonator sounds (four times the snapped cutoff,
// up to the Nyquist frequency; qv::Resonator::pitchOf), as a note and in Hz, "A4   440.0 Hz".
juce::String keyReadout (float pitchHz);

// The readout of a knob of the resonator and master panels by its parameter, from the slider's
// value in real units; with keyOn the CUTOFF readout is the KEY one of pitchHz. Nothing for a
// parameter without a rule (the curve knobs show their parameter's own text).
juce::String valueReadout (const juce::String& paramID, double value, bool keyOn, float pitchHz);

// A readout beside a switch: its text and whether it is drawn in the accent (else dimmed).
struct SwitchReadout
{
    juce::String text;
    bool accent = false;

    bool operator== (const SwitchReadout& other) const { return text == other.text && accent == other.accent; }
};

// SOFT CLIP: "OFF"; "READY" while the clipper takes off no more than 0.05 dB; else "-1.3 dB".
SwitchReadout clipReadout (bool on, float reductionDb);

// AUTO LEVEL: "OFF", or the total gain with its sign, "+0.0 dB", "-1.2 dB"; lit beyond 0.05 dB.
SwitchReadout autoLevelReadout (bool on, float totalDb);
} // namespace qv
