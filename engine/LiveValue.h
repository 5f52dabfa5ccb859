#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>

namespace qv
{
// The one rule for a switch (or a two-way choice) being on: its value above 0.5.
constexpr bool isSwitchOn (float value) noexcept { return value > 0.5f; }

// A parameter's live value as the engine reads it, in its real units: the one way the engine reads
// a cached parameter. A host can hand a parameter NaN, which JUCE stores as it is (an infinity it
// limits to the end of the range): such a value counts as `fallback`, the parameter's default, so
// nothing the engine computes from it is ever non-finite. Without a value (a parameter the tree
// does not hold) every read gives `fallback`.
class LiveValue
{
public:
    LiveValue() = default;
    LiveValue (const std::atomic<float>* liveValue, float fallbackValue) noexcept
        : value (liveValue), own (liveValue), fallback (fallbackValue)
    {
    }

    bool exists() const noexcept { return value != nullptr; }

    // The same parameter read from a copy of its value (the audio thread's, see PlayedParameters).
    LiveValue readingFrom (const std::atomic<float>* copy) const noexcept
    {
        auto v = *this;
        v.value = copy;
        return v;
    }

    // The parameter's own value, whether or not this one reads a copy: what was last written to
    // it, as the message thread reads it right after writing.
    LiveValue inTree() const noexcept { return { own, fallback }; }
    const std::atomic<float>* ownValue() const noexcept { return own; }

    float get() const noexcept
    {
        if (value == nullptr)
            return fallback;
        const auto v = value->load (std::memory_order_relaxed);
        return std::isfinite (v) ? v : fallback;
    }

    bool isOn() const noexcept { return isSwitchOn (get()); }

    // A choice's index, limited to 0 ... last.
    int index (int last) const noexcept { return juce::jlimit (0, last, (int) juce::jlimit (-1.0f, (float) last + 1.0f, get())); }

    float getDefault() const noexcept { return fallback; }

private:
    const std::atomic<float>* value = nullptr;
    const std::atomic<float>* own = nullptr;
    float fallback = 0.0f;
};
} // namespace qv
