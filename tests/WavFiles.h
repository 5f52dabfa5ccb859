#pragma once

#include <JuceHeader.h>

#include <cmath>
#include <optional>

// WAV files for the tests: built byte by byte, written and read through JUCE.
namespace qvtest
{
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
