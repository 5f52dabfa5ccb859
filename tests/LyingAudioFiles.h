#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

// WAV and AIFF files built chunk by chunk, so that any size, rate or sample can claim what the
// bytes do not hold. Made by the tests themselves: no such file is stored.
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
