/*
 * Turns knob values and switch meters into the strings the editor draws, with no shared state.
 * valueReadout routes a parameter ID to one of the formatters, and the switch readouts pair a text
 * with an accent flag. Each formatter that picks a form by magnitude tests the value as it will be
 * rounded. A value just under a boundary therefore moves to the next form instead of printing the
 * boundary itself.
 */
#include "Readouts.h"

#include <cmath>

namespace qv
{
namespace
{
// v as String (v, decimals) shows it.
double shownAs (double v, int decimals)
{
    const auto unit = std::pow (10.0, decimals);
    return std::round (v * unit) / unit;
}
} // namespace

juce::String noteNameForCutoff (float hz)
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    // Not a number or beyond any float counts as the floor, so the note stays an index.
    const auto f = std::isfinite (hz) && hz > 1.0f ? (double) hz : 1.0;
    // The MIDI note number, rounded: 440 Hz gives 69 and 261.6 Hz gives 60.
    const auto n = juce::roundToInt (12.0 * std::log2 (f / 440.0) + 69.0);

    // Floor division: the octave changes at C, also below note 0.
    const auto pitchClass = ((n % 12) + 12) % 12;
    // For n = 60, pitchClass 0 and octave 4 give "C4"; for n = -1, pitchClass 11 and octave -2
    // give "B-2".
    const auto octave = (n - pitchClass) / 12 - 1;
    return juce::String (names[pitchClass]) + juce::String (octave);
}

juce::String formatTime (double ms)
{
    // 9.996 ms would print "10.00", so it falls through to the next form and reads "10.0 ms".
    if (ms < 10.0 && shownAs (ms, 2) < 10.0)
        return juce::String (ms, 2) + " ms";

    if (ms < 100.0 && shownAs (ms, 1) < 100.0)
        return juce::String (ms, 1) + " ms";

    if (ms < 1000.0 && juce::roundToInt (ms) < 1000)
        return juce::String (juce::roundToInt (ms)) + " ms";

    return juce::String (ms / 1000.0, 2) + " s";
}

juce::String formatFrequency (double hz)
{
    if (hz < 1000.0 && shownAs (hz, 1) < 1000.0)
        return juce::String (hz, 1) + " Hz";

    return juce::String (hz / 1000.0, 2) + " kHz";
}

juce::String formatPercent (double v)
{
    return juce::String (juce::roundToInt (v * 100.0)) + " %";
}

juce::String formatOneDecimal (double v, const juce::String& unit)
{
    // -0.04 rounds to -0.0; zeroing it here makes it read "0.0".
    if (shownAs (v, 1) == 0.0)
        v = 0.0;

    return juce::String (v, 1) + " " + unit;
}

juce::String formatWidth (double v)
{
    // Halved before scaling, so 1.0 reads "50 %" and 2.0 reads "100 %".
    return juce::String (juce::roundToInt (v * 0.5 * 100.0)) + " %";
}

juce::String keyReadout (float pitchHz)
{
    return noteNameForCutoff (pitchHz) + "   " + juce::String ((double) pitchHz, 1) + " Hz";
}

juce::String valueReadout (const juce::String& paramID, double value, bool keyOn, float pitchHz)
{
    if (paramID == "cutoff")
        return keyOn ? keyReadout (pitchHz) : formatFrequency (value);

    if (paramID == "fltfreq")
        return formatFrequency (value);

    if (paramID == "output" || paramID == "envthr")
        return formatOneDecimal (value, "dB");

    if (paramID == "enva" || paramID == "envd" || paramID == "envr")
        return formatTime (value);

    if (paramID == "irpre")
        return formatOneDecimal (value, "ms");

    if (paramID == "irwidth")
        return formatWidth (value);

    // Built once, on the first call that reaches it.
    static const juce::StringArray percentIds { "res", "damp", "drive", "spread", "mix",
                                                "fltres", "fltmix", "envs", "envdepth", "irmix" };
    if (percentIds.contains (paramID))
        return formatPercent (value);

    return {};
}

SwitchReadout clipReadout (bool on, float reductionDb)
{
    if (! on)
        return { "OFF", false };

    if (reductionDb < -0.05f)
        return { formatOneDecimal (reductionDb, "dB"), true };

    return { "READY", false };
}

SwitchReadout autoLevelReadout (bool on, float totalDb)
{
    if (! on)
        return { "OFF", false };

    // The sign follows the number shown: -0.04 dB reads "+0.0 dB".
    const auto text = formatOneDecimal (totalDb, "dB");
    // 0.03 dB reads "+0.0 dB" and stays dimmed, while 0.06 dB reads "+0.1 dB" and lights.
    return { shownAs (totalDb, 1) >= 0.0 ? "+" + text : text, std::abs (totalDb) > 0.05f };
}
} // namespace qv
