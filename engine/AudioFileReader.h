#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace qv
{
class CheckedSound;
class FlacReader;

// An audio file opened for reading: JUCE's reader (ours for FLAC) over what was checked, and what
// its header promised.
struct AudioFile
{
    std::unique_ptr<juce::AudioFormatReader> reader; // null when the file is refused
    juce::int64 claimedFrames = 0; // as many as its header promises (for a FLAC of unknown length, as it holds)

    // The frames the file holds, as far as is known. For WAV and AIFF known to the frame, and fewer
    // once a read finds that it ends early (it holds less than its size, or was cut short while it
    // was read); for FLAC fewer once a read has decoded to its end before its header's length; for
    // Ogg Vorbis the reader's length.
    juce::int64 framesHeld() const noexcept;

    const CheckedSound* sound = nullptr; // WAV and AIFF: the reader's stream, owned by the reader
    const FlacReader* flac = nullptr; // FLAC: the reader itself
};

// Opens an audio file from `source` (a regular file's stream, or a built-in response's bytes),
// reading it once, through a buffer, and never past where its reads end, whatever its length
// said. A WAV (RIFF or RF64) or AIFF file is walked by our own rules: its format and sound chunks
// are found, and JUCE's reader is given only those, as a header made here followed by the sound
// bytes the file holds. Its other chunks (text, cue points, loops, markers, padding) and any size
// they claim never reach JUCE's parser, and a file that changes while it is read changes only the
// sample values read after the header, or ends early. A FLAC file (starting 'fLaC', or with an
// ID3 tag before it) goes to our own decoder (FlacReader), and one that starts 'OggS' to JUCE's
// Ogg Vorbis reader. `longestSeconds` is the most the use will play: a FLAC file whose header
// gives no length, or a longer one, is counted no further than that, and then shows a frame
// longer when it is longer. Refused, with the reason in `problem`, when it is not audio in a format
// the plug-in reads, holds no audio, or has frames that JUCE cannot read; anything without one of
// these marks is refused unread.
AudioFile openAudioFile (std::unique_ptr<juce::InputStream> source, juce::String& problem, double longestSeconds);
} // namespace qv
