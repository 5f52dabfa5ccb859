/*
 * Builds the plug-in's parameter layout and the text its float parameters show and read. Each
 * float parameter carries a ValueFormat; formatValue and parseValue switch on it, and
 * FloatParameter hands both to JUCE as its string functions. Numbers are written and read through
 * streams in the classic locale, so the decimal mark is always '.'. Where a unit or precision
 * changes (Hz or kHz, ms or s), the choice follows the rounded text rather than the raw value.
 * createParameterLayout adds the fixed parameters, then one group per curve and per matrix row,
 * with IDs from curveParamId and modParamId.
 */
#include "Parameters.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace qv
{
juce::String fixedDecimals (float v, int decimals)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out.setf (std::ios::fixed, std::ios::floatfield);
    out.precision (decimals);
    // Fixed notation with exactly `decimals` digits: 1234.5678f with 2 gives "1234.57".
    out << (double) v;
    return out.str();
}

namespace
{
juce::String fixed (float v, int decimals) { return fixedDecimals (v, decimals); }

// At most six significant digits, trailing zeros and point dropped.
juce::String general (float v)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out.precision (6);
    // Without the fixed flag, precision counts significant digits: 440.0 gives "440" and 123.4567f
    // gives "123.457".
    out << (double) v;
    return out.str();
}

// Nearest integer, halves to the even neighbour.
juce::String rounded (float v)
{
    // nearbyint follows the current rounding mode, which by default sends 2.5 to 2 and 3.5 to 4.
    const auto r = std::nearbyint ((double) v);
    return juce::String ((juce::int64) r);
}

// Whether v with the given decimals shows a number below the limit. A form is chosen by the number
// as it is shown, so a value that rounds up to a threshold reads as the threshold itself does.
bool showsBelow (float v, int decimals, double limit)
{
    // 99.96 with one decimal shows "100.0", which reads back as 100.0, so it is not below 100.
    return fixed (v, decimals).getDoubleValue() < limit;
}

// Reads the leading number of a text in the C locale; the rest is its unit.
bool splitNumber (const juce::String& text, double& number, juce::String& unit)
{
    const auto trimmed = text.trim().toStdString();
    std::istringstream in (trimmed);
    in.imbue (std::locale::classic());
    in >> number;
    // A failed or non-finite read returns false, and parseValue then gives 0.
    if (in.fail() || ! std::isfinite (number))
        return false;

    std::string rest;
    // Reading up to '\0' takes whatever follows the number, for example " kHz" from "2.5 kHz".
    std::getline (in, rest, '\0');
    unit = juce::String (rest).trim().toLowerCase();
    return true;
}
} // namespace

// 0.5 gives "50 %".
juce::String percentText (float v, int) { return rounded (v * 100.0f) + " %"; }
// -0.04 shows "-0.0", which reads back as -0.0, which is not below 0, so it becomes "0.0 dB".
// -0.06 shows "-0.1" and stays negative.
juce::String decibelText (float v, int)
{
    // A value just below zero shows the same 0.0 as zero does: never "-0.0".
    if (v < 0.0f && ! showsBelow (v, 1, 0.0))
        v = 0.0f;

    return fixed (v, 1) + " dB";
}
juce::String preDelayText (float v, int) { return fixed (v, 1) + " ms"; }

juce::String cutoffText (float v, int)
{
    if (v < 100.0f)
    {
        if (showsBelow (v, 1, 100.0))
            return fixed (v, 1) + " Hz";

        v = 100.0f; // 99.96 Hz shows 100.0: it reads as 100 Hz does
    }

    if (v < 1000.0f)
    {
        // From 100 up, general form: 440 gives "440 Hz". 999.9999f shows "1000" at six digits and
        // so falls through to "1.00 kHz".
        const auto shown = general (v);
        if (shown.getDoubleValue() < 1000.0)
            return shown + " Hz";
    }

    return fixed (v / 1000.0f, 2) + " kHz";
}

juce::String filterFreqText (float v, int)
{
    // The test uses the rounded value, so 999.6 shows "1.00 kHz" rather than "1000 Hz".
    if (v < 1000.0f && std::nearbyint ((double) v) < 1000.0)
        return rounded (v) + " Hz";
    return fixed (v / 1000.0f, 2) + " kHz";
}

juce::String envTimeText (float v, int)
{
    // Each step passes to the next coarser form when the rounded text reaches the limit: 9.996
    // shows "10.00", so it falls through to "10.0 ms".
    if (v < 10.0f && showsBelow (v, 2, 10.0))
        return fixed (v, 2) + " ms";
    if (v < 100.0f && showsBelow (v, 1, 100.0))
        return fixed (v, 1) + " ms";
    if (v < 1000.0f && std::nearbyint ((double) v) < 1000.0)
        return rounded (v) + " ms";
    return fixed (v / 1000.0f, 2) + " s";
}

juce::String rateText (float v, int)
{
    // A stored 0.99999994 s reads "1.00 s", as 1 s does.
    if (v < 1.0f && std::nearbyint ((double) (v * 1000.0f)) < 1000.0)
        return rounded (v * 1000.0f) + " ms";
    return fixed (v, 2) + " s";
}

// 0.5 gives "0 %", 0 gives "-100 %" and 1 gives "100 %".
juce::String padText (float v, int) { return rounded ((v - 0.5f) * 200.0f) + " %"; }

juce::String formatValue (ValueFormat format, float v)
{
    switch (format)
    {
        case ValueFormat::percent:    return percentText (v);
        case ValueFormat::decibel:    return decibelText (v);
        case ValueFormat::preDelay:   return preDelayText (v);
        case ValueFormat::cutoff:     return cutoffText (v);
        case ValueFormat::filterFreq: return filterFreqText (v);
        case ValueFormat::envTime:    return envTimeText (v);
        case ValueFormat::rate:       return rateText (v);
        case ValueFormat::pad:        return padText (v);
    }
    // Reached only by a value outside the enum; the text is then empty.
    return {};
}

float parseValue (ValueFormat format, const juce::String& text)
{
    double n = 0.0;
    juce::String unit;
    // Text with no leading number gives 0 in the parameter's real units.
    if (! splitNumber (text, n, unit))
        return 0.0f;

    switch (format)
    {
        case ValueFormat::percent:
            // "50 %" gives 0.5; a bare "50" is taken as 50 in real units.
            return (float) (unit.startsWith ("%") ? n / 100.0 : n);
        case ValueFormat::pad:
            // The inverse of padText: "-100 %" gives 0.5 - 0.5 = 0.
            return (float) (unit.startsWith ("%") ? 0.5 + n / 200.0 : n);
        case ValueFormat::decibel:
            return (float) n;
        case ValueFormat::cutoff:
        case ValueFormat::filterFreq:
            // "2.5k" and "2.5 kHz" both give 2500; "2500 Hz" or a bare number stays in hertz.
            return (float) (unit.startsWith ("khz") || unit == "k" ? n * 1000.0 : n);
        case ValueFormat::preDelay:
        case ValueFormat::envTime:
            // Own unit is milliseconds; "s" alone means seconds.
            return (float) (unit.startsWith ("s") ? n * 1000.0 : n);
        case ValueFormat::rate:
            // Own unit is seconds per cycle.
            return (float) (unit.startsWith ("ms") ? n / 1000.0 : n);
    }
    return (float) n;
}

float skewForCentre (float start, float end, float centre) noexcept
{
    // With JUCE's skew, the halfway position maps to start + (end - start) * 0.5^(1/skew), so this
    // places `centre` at mid-travel. For cutoff, (300 - 8) / (12000 - 8) is about 0.0244, giving a
    // skew of about 0.187. The centre must lie strictly between start and end for the logarithm to
    // be finite.
    return std::log (0.5f) / std::log ((centre - start) / (end - start));
}

// For example, curve 3's rate is "c3rate" and row 10's amount is "mod10amt".
juce::String curveParamId (int curveNumber, const char* suffix) { return "c" + juce::String (curveNumber) + suffix; }
juce::String modParamId (int rowNumber, const char* suffix) { return "mod" + juce::String (rowNumber) + suffix; }

LiveValue liveValueOf (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    auto* param = tree.getParameter (id);
    // The fallback is the default in real units. An unknown ID gets JUCE's null raw value, so the
    // LiveValue reads 0.
    return { tree.getRawParameterValue (id), param != nullptr ? param->convertFrom0to1 (param->getDefaultValue()) : 0.0f };
}

FloatParameter::FloatParameter (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range,
                                float defaultValue, ValueFormat f, bool automatable)
    : juce::AudioParameterFloat (juce::ParameterID { id, 1 }, name, range, defaultValue,
                                 juce::AudioParameterFloatAttributes()
                                     .withStringFromValueFunction ([f] (float v, int) { return formatValue (f, v); })
                                     .withValueFromStringFunction ([f] (const juce::String& t) { return parseValue (f, t); })
                                     .withAutomatable (automatable)),
      format (f)
{
}

juce::String FloatParameter::getText (float normalised, int) const
{
    // getValue is private to JUCE's float parameter but public on the base.
    if (normalised == static_cast<const juce::AudioProcessorParameter&> (*this).getValue())
        return getCurrentValueAsText();
    // Only for the value the parameter holds does JUCE's current-value text apply; any other
    // normalised position is converted to real units and formatted here.
    return formatValue (format, convertFrom0to1 (normalised));
}

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

std::unique_ptr<FloatParameter> floatParam (const juce::String& id, const juce::String& name, float start, float end,
                                            float skew, float def, ValueFormat format, bool automatable = true)
{
    // An interval of 0 leaves the range continuous.
    return std::make_unique<FloatParameter> (id, name, juce::NormalisableRange<float> (start, end, 0.0f, skew), def,
                                             format, automatable);
}

std::unique_ptr<FloatParameter> unitParam (const juce::String& id, const juce::String& name, float def)
{
    return floatParam (id, name, 0.0f, 1.0f, 1.0f, def, ValueFormat::percent);
}

std::unique_ptr<FloatParameter> envTimeParam (const juce::String& id, const juce::String& name,
                                                         float start, float end, float centre, float def)
{
    // For the attack range 0.1 to 2000 centred on 20 ms, the skew is about 0.150.
    return floatParam (id, name, start, end, skewForCentre (start, end, centre), def, ValueFormat::envTime);
}

std::unique_ptr<FloatParameter> padParam (const juce::String& id, const juce::String& name)
{
    return floatParam (id, name, 0.0f, 1.0f, 1.0f, 0.5f, ValueFormat::pad);
}

std::unique_ptr<juce::AudioParameterBool> boolParam (const juce::String& id, const juce::String& name, bool def)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, def);
}

std::unique_ptr<juce::AudioParameterChoice> choiceParam (const juce::String& id, const juce::String& name,
                                                         const juce::StringArray& items)
{
    // Each choice defaults to its first item, index 0.
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, items, 0);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;

    // Auto Gain is the one float made non-automatable here.
    layout.add (floatParam (ids::cutoff, "Cutoff", 8.0f, 12000.0f, skewForCentre (8.0f, 12000.0f, 300.0f), 400.0f, ValueFormat::cutoff),
                unitParam (ids::res, "Resonance", 0.5f),
                unitParam (ids::damp, "Damp", 0.0f),
                unitParam (ids::drive, "Drive", 0.0f),
                unitParam (ids::spread, "Spread", 0.35f),
                unitParam (ids::mix, "Mix", 1.0f),
                boolParam (ids::clip, "Soft Clip", true),
                boolParam (ids::autolevel, "Auto Level", true),
                floatParam (ids::autogain, "Auto Gain", -30.0f, 30.0f, 1.0f, 0.0f, ValueFormat::decibel, false),
                boolParam (ids::keyon, "Key Mode", false),
                boolParam (ids::flton, "Filter On", false),
                choiceParam (ids::flttype, "Filter Type", { "LP 12", "LP 24", "HP 12", "HP 24", "BAND", "NOTCH" }),
                floatParam (ids::fltfreq, "Filter Freq", 20.0f, 20000.0f, skewForCentre (20.0f, 20000.0f, 1000.0f), 8000.0f, ValueFormat::filterFreq),
                unitParam (ids::fltres, "Filter Res", 0.2f),
                unitParam (ids::fltmix, "Filter Mix", 1.0f),
                floatParam (ids::output, "Output", -24.0f, 12.0f, 1.0f, 0.0f, ValueFormat::decibel));

    layout.add (boolParam (ids::iron, "IR On", false),
                unitParam (ids::irmix, "IR Mix", 1.0f),
                floatParam (ids::irpre, "IR Pre-Delay", 0.0f, 250.0f, 1.0f, 0.0f, ValueFormat::preDelay),
                floatParam (ids::irwidth, "IR Width", 0.0f, 2.0f, 1.0f, 1.0f, ValueFormat::percent),
                boolParam (ids::envon, "Env On", false),
                floatParam (ids::envthr, "Env Threshold", -60.0f, 0.0f, 1.0f, -40.0f, ValueFormat::decibel),
                envTimeParam (ids::enva, "Env Attack", 0.1f, 2000.0f, 20.0f, 5.0f),
                envTimeParam (ids::envd, "Env Decay", 1.0f, 5000.0f, 250.0f, 200.0f),
                unitParam (ids::envs, "Env Sustain", 1.0f),
                envTimeParam (ids::envr, "Env Release", 1.0f, 10000.0f, 400.0f, 300.0f),
                unitParam (ids::envdepth, "Env Depth", 1.0f),
                boolParam (ids::envretrig, "Env Retrigger", true));

    static constexpr float rateDefaults[numCurves] { 1.0f, 2.0f, 0.5f, 4.0f, 0.25f };
    // Curves are numbered from 1, so curve n takes rateDefaults[n - 1].
    for (int n = 1; n <= numCurves; ++n)
    {
        const auto name = "Curve " + juce::String (n) + " ";
        layout.add (floatParam (curveParamId (n, ids::curve::rate), name + "Rate", 0.02f, 30.0f, skewForCentre (0.02f, 30.0f, 1.0f),
                                rateDefaults[n - 1], ValueFormat::rate),
                    choiceParam (curveParamId (n, ids::curve::div), name + "Sync",
                                 { "FREE", "8 BAR", "4 BAR", "2 BAR", "1 BAR", "1/2.", "1/2", "1/2T", "1/4.", "1/4",
                                   "1/4T", "1/8.", "1/8", "1/8T", "1/16", "1/16T", "1/32" }),
                    choiceParam (curveParamId (n, ids::curve::loop), name + "Loop", { "LOOP", "ONE SHOT", "PING PONG" }),
                    unitParam (curveParamId (n, ids::curve::depth), name + "Depth", 1.0f),
                    choiceParam (curveParamId (n, ids::curve::polar), name + "Polarity", { "UNIPOLAR", "BIPOLAR" }),
                    boolParam (curveParamId (n, ids::curve::off), name + "Bypass", false),
                    choiceParam (curveParamId (n, ids::curve::trig), name + "Trigger", { "RESTART", "FREE RUN", "RANDOM" }));
    }

    layout.add (padParam (ids::padx, "Pad X"), padParam (ids::pady, "Pad Y"));

    // The menu follows the destinations table, which the static_assert keeps in ModDest order, so
    // a chosen index equals its ModDest value.
    juce::StringArray destinationMenu;
    for (const auto& d : destinations)
        destinationMenu.add (d.menuName);

    for (int n = 1; n <= numModRows; ++n)
    {
        const auto name = "Mod " + juce::String (n) + " ";
        // Source index 0 is "-", and 1 to 5 select curves 1 to 5.
        layout.add (choiceParam (modParamId (n, ids::row::src), name + "Source", { "-", "CURVE 1", "CURVE 2", "CURVE 3", "CURVE 4", "CURVE 5" }),
                    choiceParam (modParamId (n, ids::row::dst), name + "Destination", destinationMenu),
                    floatParam (modParamId (n, ids::row::amt), name + "Amount", -1.0f, 1.0f, 1.0f, 0.0f, ValueFormat::percent),
                    boolParam (modParamId (n, ids::row::off), name + "Bypass", false));
    }

    // 16 + 12 + 5 × 7 + 2 + 10 × 4 gives 105 parameters, the value numParameters holds.
    return layout;
}
} // namespace qv
