/*
 * Turns samples and pixels into complete RIFF WAVE and PNG files held in memory. Small helpers
 * append integers in little-endian order for WAVE or big-endian order for PNG, and putChunk frames
 * each PNG chunk with its CRC. encodePng filters each row, compresses the rows with zlib's
 * compress2, and wraps the result in IHDR, IDAT and IEND chunks.
 */
#include "FileFormats.h"

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace resgen
{
namespace
{
void put16le (Bytes& out, std::uint32_t v)
{
    out.push_back ((std::uint8_t) (v & 0xff));
    out.push_back ((std::uint8_t) ((v >> 8) & 0xff));
}

void put32le (Bytes& out, std::uint32_t v)
{
    // Low half first, which makes four little-endian bytes.
    put16le (out, v & 0xffff);
    put16le (out, v >> 16);
}

void put32be (Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back ((std::uint8_t) ((v >> shift) & 0xff));
}

void putTag (Bytes& out, const char* tag)
{
    out.insert (out.end(), tag, tag + 4);
}

void putChunk (Bytes& out, const char* type, const Bytes& data)
{
    put32be (out, (std::uint32_t) data.size());
    // The CRC covers the chunk type and the data but not the length written before them, as PNG
    // requires.
    const auto start = out.size();
    putTag (out, type);
    out.insert (out.end(), data.begin(), data.end());
    const auto crc = crc32 (0L, out.data() + start, (uInt) (out.size() - start));
    put32be (out, (std::uint32_t) crc);
}

int paeth (int a, int b, int c)
{
    // Returns whichever of left, above and upper-left is closest to left + above - upper-left,
    // preferring a, then b; for a = 10, b = 20, c = 15, p is 15 and c wins.
    const auto p = a + b - c;
    const auto pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}
} // namespace

Bytes encodeWav16 (const std::vector<float>& interleaved, int numChannels, int sampleRate)
{
    const auto dataBytes = (std::uint32_t) (interleaved.size() * 2);
    Bytes out;
    out.reserve (44 + dataBytes);
    putTag (out, "RIFF");
    // The RIFF size counts everything after this field: the 4-byte WAVE tag, the 24-byte fmt chunk
    // and the 8-byte data chunk header (36 in all), plus the samples.
    put32le (out, 36 + dataBytes);
    putTag (out, "WAVE");
    putTag (out, "fmt ");
    put32le (out, 16);
    put16le (out, 1); // PCM
    put16le (out, (std::uint32_t) numChannels);
    put32le (out, (std::uint32_t) sampleRate);
    // Byte rate and block align; stereo at 48000 Hz gives 192000 bytes per second and 4 bytes per
    // frame.
    put32le (out, (std::uint32_t) (sampleRate * numChannels * 2));
    put16le (out, (std::uint32_t) (numChannels * 2));
    put16le (out, 16);
    putTag (out, "data");
    put32le (out, dataBytes);

    for (auto s : interleaved)
    {
        // Samples outside the range are clipped; 0.5 becomes lround(16383.5) = 16384, and -1
        // becomes -32767, stored as two's-complement bytes through the int16 cast.
        const auto clipped = std::fmax (-1.0f, std::fmin (1.0f, s));
        const auto v = (int) std::lround (clipped * 32767.0f);
        put16le (out, (std::uint32_t) (std::uint16_t) (std::int16_t) v);
    }

    return out;
}

Bytes encodePng (const Image& image)
{
    const auto bpp = image.channels();
    const auto stride = (size_t) image.width * (size_t) bpp;

    // Filter every row with each of the five filters and keep the one with the smallest sum of
    // absolute (signed) residuals: the usual heuristic, and plenty for gradients and line art.
    Bytes filtered;
    filtered.reserve ((stride + 1) * (size_t) image.height);
    std::vector<std::uint8_t> candidate (stride), best (stride);
    // Row 0 predicts from an all-zero row above it, as PNG defines for the first row.
    const std::vector<std::uint8_t> zeroRow (stride, 0);

    for (int y = 0; y < image.height; ++y)
    {
        const auto* row = image.pixels.data() + (size_t) y * stride;
        const auto* up = y > 0 ? row - stride : zeroRow.data();
        long bestCost = -1;
        std::uint8_t bestType = 0;

        for (std::uint8_t type = 0; type < 5; ++type)
        {
            long cost = 0;
            for (size_t i = 0; i < stride; ++i)
            {
                // Bytes of the previous pixel; for the first pixel of a row they count as zero.
                const int a = i >= (size_t) bpp ? row[i - (size_t) bpp] : 0;
                const int b = up[i];
                const int c = i >= (size_t) bpp ? up[i - (size_t) bpp] : 0;
                int predicted = 0;
                switch (type)
                {
                    case 1: predicted = a; break;
                    case 2: predicted = b; break;
                    // The sum of two bytes is at most 510 and is halved with integer division, as
                    // the Average filter does.
                    case 3: predicted = (a + b) / 2; break;
                    case 4: predicted = paeth (a, b, c); break;
                    default: break;
                }
                const auto residual = (std::uint8_t) (row[i] - predicted);
                candidate[i] = residual;
                // The residual is read as signed, so 255 costs 1 rather than 255; smaller sums
                // tend to compress better.
                cost += std::abs ((int) (std::int8_t) residual);
            }
            // Strict less-than keeps the lowest-numbered filter on ties; swapping takes the
            // winning row without copying it.
            if (bestCost < 0 || cost < bestCost)
            {
                bestCost = cost;
                bestType = type;
                best.swap (candidate);
            }
        }

        filtered.push_back (bestType);
        filtered.insert (filtered.end(), best.begin(), best.end());
    }

    // compressBound gives the largest size compress2 can produce, so one call always has room;
    // compress2 then updates the size to the real length.
    auto compressedSize = compressBound ((uLong) filtered.size());
    Bytes compressed (compressedSize);
    if (compress2 (compressed.data(), &compressedSize, filtered.data(), (uLong) filtered.size(), 6) != Z_OK)
        throw std::runtime_error ("zlib failed");
    compressed.resize (compressedSize);

    Bytes header;
    put32be (header, (std::uint32_t) image.width);
    put32be (header, (std::uint32_t) image.height);
    header.push_back (8);                            // bit depth
    header.push_back (image.hasAlpha ? 6 : 2);       // RGBA or RGB
    header.push_back (0);                            // deflate
    header.push_back (0);                            // adaptive filtering
    header.push_back (0);                            // no interlace

    // The fixed eight-byte signature that every PNG file begins with.
    Bytes out { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    putChunk (out, "IHDR", header);
    putChunk (out, "IDAT", compressed);
    putChunk (out, "IEND", {});
    return out;
}
} // namespace resgen
