#pragma once

#include <JuceHeader.h>

#include "BinaryData.h"

#include <cmath>
#include <memory>
#include <optional>

// WAV files for the tests: built byte by byte, written and read through JUCE.
namespace qvtest
{
// JUCE's WAV reader on a stream; null when the stream is not a WAV it can read.
inline std::unique_ptr<juce::AudioFormatReader> wavReader (std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return nullptr;
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (stream.release(), true));
}

// The reader of a WAV resource built into the plug-in; null for an unknown name.
inline std::unique_ptr<juce::AudioFormatReader> resourceWavReader (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    if (data == nullptr)
        return nullptr;
    return wavReader (std::make_unique<juce::MemoryInputStream> (data, (size_t) size, false));
}

// Writes audio as a PCM WAV of `bits` bits (32: floating point), replacing any file there.
inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    if (! file.deleteFile())
        return false;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// A decoded WAV: its rate and every frame of every channel.
struct DecodedWav
{
    double rate = 0;
    juce::AudioBuffer<float> samples;
};

inline std::optional<DecodedWav> decode (std::unique_ptr<juce::AudioFormatReader> reader)
{
    if (reader == nullptr)
        return std::nullopt;
    DecodedWav audio { reader->sampleRate, juce::AudioBuffer<float> ((int) reader->numChannels, (int) reader->lengthInSamples) };
    reader->read (&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true);
    return audio;
}

inline std::optional<DecodedWav> readWav (const juce::File& file) { return decode (wavReader (file.createInputStream())); }

// A WAV resource's samples; empty for an unknown name.
inline juce::AudioBuffer<float> decodeResource (const char* resourceName)
{
    auto audio = decode (resourceWavReader (resourceName));
    return audio.has_value() ? audio->samples : juce::AudioBuffer<float>();
}

// A 16- or 32-bit PCM WAV file built byte by byte, so its header can promise what its data does
// not hold, or describe frames no reader can step through.
struct WavFile
{
    int channels = 2;
    juce::uint32 rate = 48000;
    int bits = 16;
    int framesHeld = 4800;
    int extraBytes = 0; // a part-frame after the whole ones
    std::optional<juce::uint32> claimedBytes; // the data chunk's size; default: what is held

    juce::MemoryBlock bytes() const
    {
        const auto frameBytes = channels * bits / 8;
        const auto heldBytes = (juce::uint32) (framesHeld * frameBytes + extraBytes);
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt ((int) (4 + 8 + 16 + 8 + heldBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort ((short) channels);
        out.writeInt ((int) rate);
        out.writeInt ((int) (rate * (juce::uint32) frameBytes));
        out.writeShort ((short) frameBytes);
        out.writeShort ((short) bits);
        out.write ("data", 4);
        out.writeInt ((int) claimedBytes.value_or (heldBytes));
        // A quiet 1 kHz-ish tone in 16-bit samples, the same in every channel.
        for (juce::uint32 i = 0; i < heldBytes / 2; ++i)
            out.writeShort ((short) std::lround (3000.0 * std::sin (0.13 * (double) (i / (juce::uint32) channels))));
        if (heldBytes % 2 != 0)
            out.writeByte (0);
        return out.getMemoryBlock();
    }

    bool writeTo (const juce::File& file) const
    {
        const auto data = bytes();
        return file.replaceWithData (data.getData(), data.getSize());
    }
};
} // namespace qvtest
