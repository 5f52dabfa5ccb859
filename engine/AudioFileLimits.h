#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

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

// The rates the engine runs at, and so the rates an impulse response may have: the response's
// memory and the resampler's kernel follow from its rate, so a header claiming a gigahertz must
// not get that far.
inline constexpr double lowestResponseRate = 8000.0, highestResponseRate = 384000.0;

// A user's response is cut here: beyond, it costs memory and CPU for nothing.
inline constexpr double longestResponseSeconds = 20.0;

// The largest chunk of a WAV or AIFF header that JUCE's readers copy whole into memory (text,
// broadcast and sampler data); real ones are a few kilobytes.
inline constexpr juce::int64 largestMetadataChunkBytes = 16 * 1024 * 1024;

// Where a WAV or AIFF file keeps its sound, as far as the file really holds it.
struct SoundData
{
    juce::int64 start = 0; // from the start of the stream
    juce::int64 bytesHeld = 0; // no more than the file holds, whatever its header says
};

// JUCE's WAV and AIFF readers trust the sizes in a file's chunks: a 2 KB file with a 'bext' chunk
// claiming 4 GB makes them allocate 4 GB, a list chunk that runs past the end of the file makes
// them loop for ever, and an AIFF file without its sound chunk plays its own header as audio.
// This walks the chunks of a WAV (RIFF or RF64) or AIFF file first, from the stream's position,
// which it restores. Empty when JUCE may read the file, else a short reason why not; for a WAV or
// AIFF file it then fills `sound`. A file of another kind passes, with `sound` left empty: its
// own reader must check it.
juce::String audioFileProblem (juce::InputStream& stream, std::optional<SoundData>& sound);
} // namespace qv
