#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// What the engine needs of the platform, in one place: vector routines over JUCE's
// FloatVectorOperations, and the user's Library folder in its Linux (XDG) place.
namespace qv
{
namespace vec
{
inline void clear (float* dest, int n) noexcept { juce::FloatVectorOperations::clear (dest, n); }
inline void add (float* dest, const float* src, int n) noexcept { juce::FloatVectorOperations::add (dest, src, n); }
inline void multiply (float* dest, float gain, int n) noexcept { juce::FloatVectorOperations::multiply (dest, gain, n); }
inline void copy (float* dest, const float* src, int n) noexcept { juce::FloatVectorOperations::copy (dest, src, n); }
} // namespace vec

// The user's Library folder: ~/Library on macOS. Elsewhere the folders nested under it keep
// their names beneath the user's application-data folder ($XDG_CONFIG_HOME or ~/.config), so
// "Library/Audio/Presets/..." becomes "~/.config/Audio/Presets/...".
juce::File userLibraryFolder();
} // namespace qv
