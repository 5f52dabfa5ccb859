#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace qv
{
// JUCE's WAV and AIFF readers step through a file in a buffer of this many bytes and never get
// past a frame that is larger: reading such a file (2000 channels of 32 bits, say) loops for
// ever. No real audio file comes near it, and such a file is refused before anything reads from it.
inline constexpr juce::int64 largestReadableFrameBytes = 480 * 3 * 4;

// The rates the engine runs at, and so the rates an impulse response may have: the response's
// memory and the resampler's kernel follow from its rate, so a header claiming a gigahertz must
// not get that far.
inline constexpr double lowestResponseRate = 8000.0, highestResponseRate = 384000.0;

// A user's response is cut here: beyond, it costs memory and CPU for nothing.
inline constexpr double longestResponseSeconds = 20.0;
} // namespace qv
