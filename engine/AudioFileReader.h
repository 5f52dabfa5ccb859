#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace qv
{
class BufferedSource;
class CheckedSound;

// An audio file opened for reading: JUCE's reader over what was checked, and what its header
// promised.
struct AudioFile
{
    std::unique_ptr<juce::AudioFormatReader> reader; // null when the file is refused
    juce::int64 claimedFrames = 0; // as many as its header promises

    // The frames the file holds. For WAV and AIFF known to the frame, and fewer once a read finds
    // that it ends early (it holds less than its size, or was cut short while it was read); for
    // the other formats the reader's length, which only their decoders can check.
    juce::int64 framesHeld() const noexcept;
    bool knowsFramesHeld() const noexcept { return sound != nullptr; }
    // True once the reader wanted more of the file where there was no more: a decoder that runs dry
    // before the length its header gave has found where the data really ends.
    bool hasRunDry() const noexcept;

    const BufferedSource* source = nullptr; // the file, read through a buffer; owned by the reader
    const CheckedSound* sound = nullptr; // WAV and AIFF: the reader's stream, owned by the reader
};

// Opens an audio file from `source` (a regular file's stream, or a built-in response's bytes),
// reading it once, through a buffer, and never past where its reads end, whatever its length
// said. A WAV (RIFF or RF64) or AIFF file is walked by our own rules: its format and sound chunks
// are found, and JUCE's reader is given only those, as a header made here followed by the sound
// bytes the file holds. Its other chunks (text, cue points, loops, markers, padding) and any size
// they claim never reach JUCE's parser, and a file that changes while it is read changes only the
// sample values read after the header, or ends early. FLAC and Ogg Vorbis go to JUCE's decoders.
// Refused, with the reason in `problem`, when it is not audio in a format the plug-in reads,
// holds no audio, or has frames that JUCE cannot read.
AudioFile openAudioFile (std::unique_ptr<juce::InputStream> source, juce::String& problem);
} // namespace qv
