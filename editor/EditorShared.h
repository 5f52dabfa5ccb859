#pragma once

// Small helpers the editor's source files share.
#include "PluginProcessor.h"

namespace qv
{
// A parameter's current value in its own units, as the audio thread reads it; 0 for an unknown id.
inline float rawParameterValue (QuorvelAudioProcessor& p, const juce::String& id)
{
    if (auto* value = p.apvts.getRawParameterValue (id))
        return value->load (std::memory_order_relaxed);

    return 0.0f;
}

// One of the five curves.
inline bool isCurveIndex (int index) noexcept
{
    return juce::isPositiveAndBelow (index, 5);
}
} // namespace qv
