#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

// WAV and AIFF files built chunk by chunk, and FLAC files frame by frame, so that any size, rate,
// length or sample can claim what the bytes do not hold. Made by the tests themselves: no such file
// is stored.
namespace qvtest::lying
{
using Bytes = juce::MemoryBlock;

inline void append (Bytes& to, const Bytes& bytes) { to.append (bytes.getData(), bytes.getSize()); }

inline Bytes le32 (juce::uint32 v)
{
    const char b[] { (char) v, (char) (v >> 8), (char) (v >> 16), (char) (v >> 24) };
    return { b, 4 };
}
inline Bytes le16 (juce::uint32 v) { return { le32 (v).getData(), 2 }; }
inline Bytes be32 (juce::uint32 v)
{
    const char b[] { (char) (v >> 24), (char) (v >> 16), (char) (v >> 8), (char) v };
    return { b, 4 };
}
inline Bytes be16 (juce::uint32 v) { return { be32 (v << 16).getData(), 2 }; }
inline Bytes tag (const char* fourCharacters) { return { fourCharacters, 4 }; }

inline Bytes join (std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& p : parts)
        append (all, p);
    return all;
}

// A chunk of a WAV (little-endian sizes) or AIFF (big-endian) file: its name, the size it claims
// (by default the bytes it holds) and its bytes, padded to an even length unless `pad` is false.
inline Bytes chunk (const char* id, const Bytes& body, std::optional<juce::uint32> claimed = {}, bool bigEndian = false, bool pad = true)
{
    const auto size = claimed.value_or ((juce::uint32) body.getSize());
    auto c = join ({ tag (id), bigEndian ? be32 (size) : le32 (size), body });
    if (pad && body.getSize() % 2 != 0)
        append (c, Bytes (1, true));
    return c;
}

// Frames of a quietly decaying tone, the same in every channel: 16-bit PCM, or 32-bit float.
inline std::vector<float> tone (int frames, float peak = 0.5f)
{
    std::vector<float> x ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        x[(size_t) i] = peak * (float) (std::exp (-4.0 * i / frames) * std::sin (0.21 * i));
    return x;
}

inline Bytes pcm16 (const std::vector<float>& frames, int channels, bool bigEndian = false)
{
    Bytes out;
    for (auto x : frames)
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto v = (juce::uint32) (juce::uint16) (juce::int16) std::lround (x * 32767.0f);
            append (out, bigEndian ? be16 (v) : le16 (v));
        }
    return out;
}

inline Bytes float32 (const std::vector<float>& frames, int channels)
{
    Bytes out;
    for (auto x : frames)
        for (int ch = 0; ch < channels; ++ch)
            out.append (&x, 4);
    return out;
}

//==============================================================================
// WAV: the format chunk (format 1 PCM, 3 float), and the RIFF header around the chunks.
inline Bytes fmt (int channels, juce::uint32 rate, int bits, int format = 1)
{
    const auto frameBytes = (juce::uint32) (channels * bits / 8);
    return chunk ("fmt ", join ({ le16 ((juce::uint32) format), le16 ((juce::uint32) channels), le32 (rate), le32 (rate * frameBytes),
                                  le16 (frameBytes), le16 ((juce::uint32) bits) }));
}

inline Bytes wave (std::initializer_list<Bytes> chunks)
{
    Bytes body = tag ("WAVE");
    for (const auto& c : chunks)
        append (body, c);
    return join ({ tag ("RIFF"), le32 ((juce::uint32) body.getSize()), body });
}

// RF64: the real sizes are in its 'ds64' chunk, the RIFF and data sizes say 0xffffffff.
inline Bytes rf64 (juce::uint64 riffBytes, juce::uint64 dataBytes, std::initializer_list<Bytes> chunks)
{
    const auto ds64 = chunk ("ds64", join ({ le32 ((juce::uint32) riffBytes), le32 ((juce::uint32) (riffBytes >> 32)),
                                             le32 ((juce::uint32) dataBytes), le32 ((juce::uint32) (dataBytes >> 32)),
                                             le32 (0), le32 (0), le32 (0) }));
    Bytes body = join ({ tag ("WAVE"), ds64 });
    for (const auto& c : chunks)
        append (body, c);
    return join ({ tag ("RF64"), le32 (0xffffffffu), body });
}

//==============================================================================
// AIFF: the rate as an 80-bit extended float (whole rates only), the 'COMM' and 'SSND' chunks, and
// the FORM header around the chunks.
inline Bytes extended (juce::uint64 rate)
{
    int exponent = 63;
    while ((rate & (1ull << 63)) == 0)
    {
        rate <<= 1;
        --exponent;
    }
    return join ({ be16 ((juce::uint32) (16383 + exponent)), be32 ((juce::uint32) (rate >> 32)), be32 ((juce::uint32) rate) });
}

inline Bytes comm (int channels, juce::uint32 frames, int bits, juce::uint64 rate)
{
    return chunk ("COMM", join ({ be16 ((juce::uint32) channels), be32 (frames), be16 ((juce::uint32) bits), extended (rate) }), {}, true);
}

inline Bytes ssnd (const Bytes& sound) { return chunk ("SSND", join ({ be32 (0), be32 (0), sound }), {}, true); }

inline Bytes aiff (std::initializer_list<Bytes> chunks)
{
    Bytes body = tag ("AIFF");
    for (const auto& c : chunks)
        append (body, c);
    return join ({ tag ("FORM"), be32 ((juce::uint32) body.getSize()), body });
}

//==============================================================================
// A chunk `times` over, one after the other.
inline Bytes repeated (const Bytes& c, int times)
{
    juce::MemoryOutputStream all (c.getSize() * (size_t) times);
    for (int i = 0; i < times; ++i)
        all << c;
    return all.getMemoryBlock();
}

// A complete WAV, RF64 or AIFF file with the header of a chunk claiming `claimed` bytes after it,
// and its container's size (RIFF, RF64's 'ds64' or FORM) ending 4 bytes into that header: the
// header straddles the container's end.
inline Bytes straddling (const Bytes& file, const char* id, juce::uint32 claimed)
{
    const auto* start = static_cast<const char*> (file.getData());
    const auto bigEndian = std::memcmp (start, "FORM", 4) == 0;
    auto out = join ({ file, tag (id), bigEndian ? be32 (claimed) : le32 (claimed), Bytes (8, true) });

    const auto containerBytes = (juce::uint64) file.getSize() - 8 + 4;
    if (std::memcmp (start, "RF64", 4) == 0)
        out.copyFrom (join ({ le32 ((juce::uint32) containerBytes), le32 ((juce::uint32) (containerBytes >> 32)) }).getData(), 20, 8);
    else
        out.copyFrom ((bigEndian ? be32 : le32) ((juce::uint32) containerBytes).getData(), 4, 4);
    return out;
}
} // namespace qvtest::lying

//==============================================================================
// FLAC, frame by frame: a STREAMINFO block that may claim any length (0: unknown), and frames
// whose subframes are stored verbatim (the samples as they are) or constant (one sample for the
// whole frame), each with its checksums. 16-bit samples, fixed block sizes.
namespace qvtest::lying::flac
{
inline juce::uint8 crc8 (const Bytes& bytes)
{
    juce::uint32 crc = 0;
    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        crc ^= (juce::uint8) bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) != 0 ? ((crc << 1) ^ 0x07) & 0xff : (crc << 1) & 0xff;
    }
    return (juce::uint8) crc;
}

inline juce::uint32 crc16 (const Bytes& bytes)
{
    juce::uint32 crc = 0;
    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        crc ^= (juce::uint32) (juce::uint8) bytes[i] << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) != 0 ? ((crc << 1) ^ 0x8005) & 0xffff : (crc << 1) & 0xffff;
    }
    return crc;
}

inline Bytes byte (juce::uint32 v)
{
    const auto b = (char) v;
    return { &b, 1 };
}

// "fLaC" and the one metadata block, STREAMINFO: block sizes, rate, channels, 16 bits, total frames.
inline Bytes header (juce::uint32 blockSize, juce::uint32 rate, int channels, juce::uint64 totalFrames)
{
    const auto fields = ((juce::uint64) rate << 44) | ((juce::uint64) (channels - 1) << 41) | ((juce::uint64) 15 << 36) | totalFrames;
    return join ({ tag ("fLaC"), be32 (0x80000000u | 34), be16 (blockSize), be16 (blockSize), Bytes (6, true), be32 ((juce::uint32) (fields >> 32)),
                   be32 ((juce::uint32) fields), Bytes (16, true) });
}

// Frame `number` of `channels` channels holding `samples` each (their first only, when constant).
inline Bytes frame (juce::uint32 number, int channels, const std::vector<juce::int16>& samples, bool constant)
{
    // The frame number, coded as UTF-8 codes a character (up to 65 535 here).
    const auto coded = number < 0x80    ? byte (number)
                       : number < 0x800 ? join ({ byte (0xc0 | (number >> 6)), byte (0x80 | (number & 0x3f)) })
                                        : join ({ byte (0xe0 | (number >> 12)), byte (0x80 | ((number >> 6) & 0x3f)), byte (0x80 | (number & 0x3f)) });
    // Sync, fixed block size; its size-1 in 16 bits after the number; rate from STREAMINFO; 16 bits.
    auto out = join ({ be16 (0xfff8), byte (0x70), byte ((juce::uint32) ((channels - 1) << 4) | 0x08), coded, be16 ((juce::uint32) samples.size() - 1) });
    append (out, byte (crc8 (out)));
    for (int ch = 0; ch < channels; ++ch)
    {
        append (out, byte (constant ? 0x00 : 0x02));
        for (size_t i = 0; i < (constant ? 1 : samples.size()); ++i)
            append (out, be16 ((juce::uint16) samples[i]));
    }
    return join ({ out, be16 (crc16 (out)) });
}

// A tone of `frames` frames, claiming `claimed` frames in its STREAMINFO (0: unknown).
inline Bytes toneFile (int frames, juce::uint32 rate, int channels, juce::uint64 claimed)
{
    constexpr int blockSize = 4096;
    const auto x = tone (frames);
    auto out = header (blockSize, rate, channels, claimed);
    for (int start = 0, number = 0; start < frames; start += blockSize, ++number)
    {
        std::vector<juce::int16> samples;
        for (int i = start; i < std::min (frames, start + blockSize); ++i)
            samples.push_back ((juce::int16) std::lround (x[(size_t) i] * 32767.0f));
        append (out, frame ((juce::uint32) number, channels, samples, false));
    }
    return out;
}

// A file that decodes to far more than it weighs: `frames` constant frames of 65 535 samples,
// of unknown length (40 000 of them make 598 KB and 2.6 billion samples).
inline Bytes bomb (int frames, juce::uint32 rate)
{
    const std::vector<juce::int16> samples (65535, 1000);
    juce::MemoryOutputStream out;
    out << header (65535, rate, 1, 0);
    for (int i = 0; i < frames; ++i)
        out << frame ((juce::uint32) i, 1, samples, true);
    return out.getMemoryBlock();
}
} // namespace qvtest::lying::flac
