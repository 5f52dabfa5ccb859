#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The two file formats the generator writes, as byte vectors.
namespace resgen
{
using Bytes = std::vector<std::uint8_t>;

// A RIFF WAVE file, PCM 16-bit, from interleaved samples already limited to -1 .. 1.
Bytes encodeWav16 (const std::vector<float>& interleaved, int numChannels, int sampleRate);

// 8-bit-per-channel image, rows top to bottom, pixels packed RGBA or RGB.
struct Image
{
    int width = 0, height = 0;
    bool hasAlpha = true;
    std::vector<std::uint8_t> pixels;

    Image (int w, int h, bool alpha)
        : width (w), height (h), hasAlpha (alpha), pixels ((size_t) w * (size_t) h * (alpha ? 4u : 3u), 0)
    {
    }

    int channels() const noexcept { return hasAlpha ? 4 : 3; }
    std::uint8_t* pixel (int x, int y) noexcept { return pixels.data() + ((size_t) y * (size_t) width + (size_t) x) * (size_t) channels(); }
};

// A PNG file (colour type 6 or 2, no interlace), each row filtered with the cheapest of the five filters.
Bytes encodePng (const Image& image);
} // namespace resgen
