#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace qv
{
// JUCE's WAV and AIFF readers step through a file in a buffer of this many bytes and never get
// past a frame that is larger: reading such a file (2000 channels of 32 bits, say) loops for
// ever. No real audio file comes near it.
inline constexpr juce::int64 largestReadableFrameBytes = 480 * 3 * 4;

// False for a reader whose frames are too large to read: such a file must be refused before
// anything reads from it.
inline bool hasReadableFrames (const juce::AudioFormatReader& reader) noexcept
{
    return (juce::int64) reader.numChannels * reader.bitsPerSample / 8 <= largestReadableFrameBytes;
}
} // namespace qv
