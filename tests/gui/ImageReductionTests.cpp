// Pictures drawn smaller than they are stored: the area filter against the mean of each area
// worked out pixel by pixel, the reductions made from halvings against the direct one, and a
// picture drawn over an area at any density keeping its ink.
#include "ImageReduction.h"
#include "SnapshotKit.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// A picture of the format with random bytes (premultiplied: no colour above its alpha).
juce::Image noise (juce::Image::PixelFormat format, int w, int h, unsigned seed)
{
    std::mt19937 random (seed);
    juce::Image image (format, w, h, false);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            auto* p = data.getPixelPointer (x, y);
            if (format == juce::Image::ARGB)
            {
                const auto alpha = (juce::uint8) (random() % 256);
                reinterpret_cast<juce::PixelARGB*> (p)->setARGB (alpha, (juce::uint8) (random() % (alpha + 1u)),
                                                                 (juce::uint8) (random() % (alpha + 1u)),
                                                                 (juce::uint8) (random() % (alpha + 1u)));
            }
            else
            {
                for (int b = 0; b < data.pixelStride; ++b)
                    p[b] = (juce::uint8) (random() % 256);
            }
        }

    return image;
}

// Byte b of the pixel of `out` at (x, y) worked out the long way: every source pixel weighed by
// the part of it the output pixel covers.
double meanOfArea (const juce::Image::BitmapData& in, int outW, int outH, int x, int y, int b)
{
    const auto fx = (double) in.width / outW, fy = (double) in.height / outH;
    double sum = 0.0;

    for (int sy = 0; sy < in.height; ++sy)
    {
        const auto wy = juce::jmax (0.0, juce::jmin ((y + 1) * fy, sy + 1.0) - juce::jmax (y * fy, (double) sy));
        if (wy <= 0.0)
            continue;

        for (int sx = 0; sx < in.width; ++sx)
        {
            const auto wx = juce::jmax (0.0, juce::jmin ((x + 1) * fx, sx + 1.0) - juce::jmax (x * fx, (double) sx));
            if (wx > 0.0)
                sum += wx * wy * in.getPixelPointer (sx, sy)[b];
        }
    }

    return sum / (fx * fy);
}

// Vertical lines one pixel wide, fully opaque white, every `spacing` pixels, on transparency.
juce::Image lines (int w, int h, int spacing)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    for (int x = 3; x < w; x += spacing)
        image.clear ({ x, 0, 1, h }, juce::Colours::white);
    return image;
}

double alphaSum (const juce::Image& image)
{
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            sum += image.getPixelAt (x, y).getAlpha();
    return sum;
}
} // namespace

TEST (ImageReduction, EachPixelIsTheMeanOfTheAreaItCovers)
{
    struct Case
    {
        juce::Image::PixelFormat format;
        int w, h, outW, outH;
    };
    const Case cases[] {
        { juce::Image::ARGB, 97, 61, 13, 7 },
        { juce::Image::ARGB, 97, 61, 40, 29 },
        { juce::Image::ARGB, 97, 61, 96, 60 },
        { juce::Image::ARGB, 64, 64, 32, 32 },
        { juce::Image::ARGB, 50, 9, 3, 9 },
        { juce::Image::RGB, 83, 47, 11, 19 },
        { juce::Image::RGB, 83, 47, 1, 1 },
        { juce::Image::SingleChannel, 71, 53, 23, 5 },
    };

    unsigned seed = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + " to " + juce::String (c.outW) + " x " + juce::String (c.outH)
                      + " format " + juce::String ((int) c.format));
        const auto source = noise (c.format, c.w, c.h, seed++);
        const auto reduced = qv::areaReduced (source, c.outW, c.outH);
        ASSERT_EQ (reduced.getFormat(), c.format);
        ASSERT_EQ (reduced.getBounds(), juce::Rectangle<int> (c.outW, c.outH));

        const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData out (reduced, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < c.outH; ++y)
            for (int x = 0; x < c.outW; ++x)
                for (int b = 0; b < out.pixelStride; ++b)
                    ASSERT_NEAR ((double) out.getPixelPointer (x, y)[b], meanOfArea (in, c.outW, c.outH, x, y, b), 0.51)
                        << "pixel " << x << ", " << y << " byte " << b;

        // Still premultiplied: no colour above its alpha.
        if (c.format == juce::Image::ARGB)
            for (int y = 0; y < c.outH; ++y)
                for (int x = 0; x < c.outW; ++x)
                {
                    const auto* p = reinterpret_cast<const juce::PixelARGB*> (out.getPixelPointer (x, y));
                    ASSERT_LE (juce::jmax (p->getRed(), p->getGreen(), p->getBlue()), p->getAlpha());
                }
    }

    // Only ever reduced: a side asked larger keeps the source's size; the same size is the source.
    const auto source = noise (juce::Image::ARGB, 40, 20, 99);
    EXPECT_EQ (qv::areaReduced (source, 80, 10).getBounds(), juce::Rectangle<int> (40, 10));
    EXPECT_EQ (qv::areaReduced (source, 40, 20).getPixelData(), source.getPixelData());
    EXPECT_FALSE (qv::areaReduced ({}, 10, 10).isValid());
}

// A picture of one-pixel lines reduced by any factor, the thirty-fold of the partner logo at the
// smallest scale among them, through the halvings: every line keeps its share of ink, the result
// is the direct reduction's within a few levels, and the same size comes back from the cache.
TEST (ImageReduction, ReductionsFromHalvingsKeepEveryStroke)
{
    const auto source = lines (3010, 96, 7);
    const auto sourceInk = alphaSum (source);
    qv::ImageReductions reductions;

    for (const auto width : { 2000, 1505, 1100, 753, 377, 301, 200, 99, 60, 45, 27 })
    {
        SCOPED_TRACE (width);
        const auto height = juce::jmax (1, juce::roundToInt (96.0 * width / 3010.0));
        const auto reduced = reductions.reduced (source, width, height);
        ASSERT_EQ (reduced.getBounds(), juce::Rectangle<int> (width, height));

        // The ink of the whole, to within the rounding of each pixel.
        const auto ratio = (double) width * height / (3010.0 * 96.0);
        EXPECT_NEAR (alphaSum (reduced), sourceInk * ratio, 0.5 * width * height + 1.0);

        // The lines are even: no column between the first and the last strays from their mean
        // by more than a line's share of a pixel could make it (lines every 7 source pixels).
        const auto factor = 3010.0 / width;
        if (factor > 7.0)
        {
            const auto mean = 255.0 / 7.0;
            for (int x = 1; x < width - 1; ++x)
                ASSERT_NEAR (reduced.getPixelAt (x, height / 2).getAlpha(), mean, 255.0 / factor + 2.0) << "column " << x;
        }

        const auto direct = qv::areaReduced (source, width, height);
        int largest = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                largest = juce::jmax (largest, std::abs ((int) reduced.getPixelAt (x, y).getAlpha() - (int) direct.getPixelAt (x, y).getAlpha()));
        EXPECT_LE (largest, 255.0 / factor * 2.0 + 3.0);

        EXPECT_EQ (reductions.reduced (source, width, height).getPixelData(), reduced.getPixelData()) << "kept for the next paint";
    }
}

// Drawn over an area at a density, the picture covers the device pixels of the area and keeps its
// ink; with the alpha channel filled, in the colour of the context.
TEST (ImageReduction, DrawingCoversTheAreaAndKeepsTheInk)
{
    const auto source = lines (600, 100, 5);
    const juce::Rectangle<float> area (10.0f, 6.0f, 60.0f, 10.0f);

    for (const auto density : { 0.37f, 1.0f, 1.5f, 2.5f })
    {
        SCOPED_TRACE (density);
        qv::ImageReductions reductions;
        const auto image = qv::snapshot::renderPainting (
            100, 30, density, [&] (juce::Graphics& g)
            { reductions.draw (g, source, area); },
            juce::Colours::transparentBlack);

        const auto device = (area * density).toNearestIntEdges();
        int minX = image.getWidth(), maxX = -1, minY = image.getHeight(), maxY = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    minX = juce::jmin (minX, x);
                    maxX = juce::jmax (maxX, x);
                    minY = juce::jmin (minY, y);
                    maxY = juce::jmax (maxY, y);
                }

        EXPECT_NEAR (minX, device.getX(), 1);
        EXPECT_NEAR (maxX + 1, device.getRight(), 1);
        EXPECT_EQ (minY, device.getY());
        EXPECT_EQ (maxY + 1, device.getBottom());
        EXPECT_NEAR (alphaSum (image), alphaSum (source) * device.getWidth() * device.getHeight() / (600.0 * 100.0),
                     0.03 * alphaSum (image) + 255.0);

        const auto filled = qv::snapshot::renderPainting (
            100, 30, density, [&] (juce::Graphics& g)
            {
            g.setColour (juce::Colour (0xff20c040));
            reductions.draw (g, source, area, true); },
            juce::Colours::transparentBlack);
        const auto centre = device.getCentre();
        for (int x = device.getX(); x < device.getRight(); ++x)
        {
            const auto p = filled.getPixelAt (x, centre.y);
            if (p.getAlpha() > 16)
            {
                ASSERT_GT (p.getGreen(), p.getRed() + 16) << "the context's colour at " << x;
            }
        }
    }
}
