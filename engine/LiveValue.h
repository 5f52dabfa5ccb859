#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

namespace qv
{
// A parameter's live value as the engine reads it, in its real units. A host can hand a parameter
// NaN, which JUCE stores as it is (an infinity it limits to the end of the range): such a value
// counts as the parameter's default, so nothing the engine computes from it is ever non-finite.
class LiveValue
{
public:
    LiveValue() = default;

    // The parameter `id` of the tree; when the tree has none, every read gives `missing`.
    LiveValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float missing = 0.0f)
        : value (tree.getRawParameterValue (id)), fallback (missing)
    {
        if (auto* param = tree.getParameter (id))
            fallback = param->convertFrom0to1 (param->getDefaultValue());
    }

    bool exists() const noexcept { return value != nullptr; }

    float get() const noexcept
    {
        if (value == nullptr)
            return fallback;
        const auto v = value->load (std::memory_order_relaxed);
        return std::isfinite (v) ? v : fallback;
    }

    // A switch or a choice: its value above 0.5.
    bool isOn() const noexcept { return get() > 0.5f; }

    // A choice's index, limited to 0 ... last.
    int index (int last) const noexcept { return juce::jlimit (0, last, (int) juce::jlimit (-1.0f, (float) last + 1.0f, get())); }

    float getDefault() const noexcept { return fallback; }

private:
    std::atomic<float>* value = nullptr;
    float fallback = 0.0f;
};
} // namespace qv
