#pragma once

#include <JuceHeader.h>

#include "Resonator.h"

// What the two resonator displays share: the logarithmic frequency axis (20 Hz to 20 kHz over
// three decades) and the mapping of the resonator's response onto a height, -30 dB at the
// bottom and +24 dB at the top.
namespace ResonatorCurve
{
constexpr float lowestDb = -30.0f;
constexpr float highestDb = 24.0f;

// The frequency at a position t (0..1) along the axis.
inline float frequencyAt (float t) noexcept
{
    return 20.0f * std::pow (1000.0f, t);
}

// The position of a frequency along the axis (outside 0..1 beyond the ends).
inline float positionOf (float hz) noexcept
{
    return std::log10 (hz / 20.0f) / 3.0f;
}

// 0 at -30 dB and below, 1 above +24 dB, linear in between.
inline float heightForDb (float db) noexcept
{
    if (db > highestDb)
        return 1.0f;

    if (db < lowestDb)
        return 0.0f;

    // A magnitude that is not a number has no height rather than a point off the screen.
    return std::isfinite (db) ? (db - lowestDb) / (highestDb - lowestDb) : 0.0f;
}

inline float heightForMagnitude (float magnitude) noexcept
{
    return heightForDb (20.0f * std::log10 (magnitude + 0.000001f));
}

// The resonator's response at position t for a parameter set, as a height.
inline float heightAt (const qv::Resonator& resonator, float t, const qv::ResonatorParams& params) noexcept
{
    return heightForMagnitude (resonator.magnitudeAt (frequencyAt (t), params));
}

// A colour at a float alpha clamped to 0..1 (JUCE rounds it to a byte).
inline juce::Colour withAlpha (juce::Colour colour, float alpha) noexcept
{
    return colour.withAlpha (std::isfinite (alpha) ? juce::jlimit (0.0f, 1.0f, alpha) : 0.0f);
}
} // namespace ResonatorCurve
