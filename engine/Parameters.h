#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "LiveValue.h"
#include "ParameterIds.h"

namespace qv
{
// The value-to-text formats of the float parameters, and their inverses. Each text function
// ignores the host's maximum length; each parser reads its own units and takes a bare number
// in the parameter's own unit.
enum class ValueFormat
{
    percent,
    decibel,
    preDelay,
    cutoff,
    filterFreq,
    envTime,
    rate,
    pad
};

juce::String percentText (float v, int maxLength = 0);
juce::String decibelText (float v, int maxLength = 0);
juce::String preDelayText (float v, int maxLength = 0);
juce::String cutoffText (float v, int maxLength = 0);
juce::String filterFreqText (float v, int maxLength = 0);
juce::String envTimeText (float v, int maxLength = 0);
juce::String rateText (float v, int maxLength = 0);
juce::String padText (float v, int maxLength = 0);

juce::String formatValue (ValueFormat format, float v);

// Fixed decimals with '.' whatever locale the host has set (texts and stored curves rely on it).
juce::String fixedDecimals (float v, int decimals);
float parseValue (ValueFormat format, const juce::String& text);

// A float parameter that remembers its text format, so tools can read values in its units
// without the range clamp that the host's text entry applies.
class FloatParameter : public juce::AudioParameterFloat
{
public:
    FloatParameter (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range,
                    float defaultValue, ValueFormat format, bool automatable);

    // The stored value, not its normalised round trip, so a default of 1 s reads "1.00 s".
    juce::String getCurrentValueAsText() const override { return formatValue (format, get()); }

    // Hosts (the VST3 and LV2 wrappers) show the current value as the text of its normalised value:
    // that one reads as getCurrentValueAsText, any other through the range as usual.
    juce::String getText (float normalised, int maxLength) const override;

    const ValueFormat format;
};

// The skew that puts `centre` at mid-travel of [start, end], in single precision.
float skewForCentre (float start, float end, float centre) noexcept;

// "c3rate", "mod10amt": the numbered families of IDs.
juce::String curveParamId (int curveNumber, const char* suffix);
juce::String modParamId (int rowNumber, const char* suffix);

// The live value of parameter `id` of the tree, for the parameter cache; a missing parameter reads 0.
LiveValue liveValueOf (juce::AudioProcessorValueTreeState& tree, const juce::String& id);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace qv
