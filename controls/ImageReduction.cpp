#include "ImageReduction.h"

#include <algorithm>
#include <cmath>

namespace qv
{
namespace
{
// How the pixels of one side of a reduction cover the source: output pixel o covers the source
// from start + o * step to start + (o + 1) * step (clipped to the first extent pixels), that is
// source pixels first[o] .. first[o] + count[o] - 1 with the weights from weights[offset[o]].
// With byCoverage the weights are the parts covered, so a pixel the picture covers only in part
// takes only that part of it (transparency, for a picture with alpha); otherwise they are
// normalised to add up to 1.
struct Spans
{
    std::vector<int> first, count, offset;
    std::vector<float> weights;
};

Spans spansFor (int out, double start, double step, double extent, int size, bool byCoverage)
{
    Spans s;
    s.first.reserve ((size_t) out);
    s.count.reserve ((size_t) out);
    s.offset.reserve ((size_t) out);

    for (int o = 0; o < out; ++o)
    {
        const auto from = juce::jlimit (0.0, extent, start + step * (double) o);
        const auto to = juce::jlimit (0.0, extent, start + step * (double) (o + 1));
        const auto firstPixel = juce::jlimit (0, size - 1, (int) std::floor (from));
        const auto lastPixel = juce::jlimit (firstPixel, size - 1, (int) std::ceil (to) - 1);
        const auto covered = [&] (int i)
        { return juce::jmax (0.0, juce::jmin (to, (double) (i + 1)) - juce::jmax (from, (double) i)); };

        auto total = 0.0;
        for (int i = firstPixel; i <= lastPixel; ++i)
            total += covered (i);

        const auto scale = byCoverage ? 1.0 / step : (total > 0.0 ? 1.0 / total : 0.0);

        s.first.push_back (firstPixel);
        s.count.push_back (lastPixel - firstPixel + 1);
        s.offset.push_back ((int) s.weights.size());

        for (int i = firstPixel; i <= lastPixel; ++i)
            s.weights.push_back ((float) (covered (i) * scale));
    }

    return s;
}

// One source line reduced across: every output pixel the weighted sum of the source pixels it
// covers, in floats, bytes of a pixel apart.
template <int bytes>
void reduceLine (const juce::uint8* source, int sourceStride, const Spans& columns, float* line)
{
    const auto width = (int) columns.first.size();

    for (int x = 0; x < width; ++x)
    {
        float acc[bytes] {};
        const auto* w = columns.weights.data() + columns.offset[(size_t) x];
        const auto* p = source + columns.first[(size_t) x] * sourceStride;

        for (int c = 0; c < columns.count[(size_t) x]; ++c, p += sourceStride)
            for (int b = 0; b < bytes; ++b)
                acc[b] += w[c] * (float) p[b];

        for (int b = 0; b < bytes; ++b)
            line[x * bytes + b] = acc[b];
    }
}

template <int bytes>
void reduce (const juce::Image::BitmapData& in, const juce::Image::BitmapData& out, const Spans& columns, const Spans& rows)
{
    const auto width = out.width;
    std::vector<float> sum ((size_t) (width * bytes));
    // Neighbouring output rows share at most one source line: the last one reduced is kept.
    std::vector<float> lines[2] { std::vector<float> (sum.size()), std::vector<float> (sum.size()) };
    int lineRow[2] { -1, -1 };
    int next = 0;

    for (int y = 0; y < out.height; ++y)
    {
        std::fill (sum.begin(), sum.end(), 0.0f);

        for (int r = 0; r < rows.count[(size_t) y]; ++r)
        {
            const auto sourceRow = rows.first[(size_t) y] + r;
            const auto rowWeight = rows.weights[(size_t) (rows.offset[(size_t) y] + r)];
            auto slot = lineRow[0] == sourceRow ? 0 : -1;
            if (lineRow[1] == sourceRow)
                slot = 1;

            if (slot < 0)
            {
                slot = next;
                next = 1 - next;
                reduceLine<bytes> (in.getLinePointer (sourceRow), in.pixelStride, columns, lines[slot].data());
                lineRow[slot] = sourceRow;
            }

            const auto* line = lines[slot].data();
            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] += rowWeight * line[i];
        }

        auto* dest = out.getLinePointer (y);
        for (int x = 0; x < width; ++x)
            for (int b = 0; b < bytes; ++b)
                dest[x * out.pixelStride + b] = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (sum[(size_t) (x * bytes + b)]));
    }
}

// The area filter: output pixel (x, y) covers the source from (start.x + x * step.x, start.y +
// y * step.y), step wide and high, within its first extent pixels.
juce::Image reduceArea (const juce::Image& source, juce::Point<double> extent, juce::Point<double> start,
                        juce::Point<double> step, int width, int height)
{
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image result (source.getFormat(), width, height, false);
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    const auto byCoverage = source.hasAlphaChannel();
    const auto columns = spansFor (width, start.x, step.x, extent.x, in.width, byCoverage);
    const auto rows = spansFor (height, start.y, step.y, extent.y, in.height, byCoverage);

    switch (in.pixelStride)
    {
        case 1: reduce<1> (in, out, columns, rows); break;
        case 3: reduce<3> (in, out, columns, rows); break;
        default: reduce<4> (in, out, columns, rows); break;
    }

    return result;
}

constexpr size_t keptPictures = 16;
} // namespace

juce::Image halvedImage (const juce::Image& source)
{
    const auto w = source.getWidth(), h = source.getHeight();
    const auto hw = (w + 1) / 2, hh = (h + 1) / 2;
    juce::Image result (source.getFormat(), hw, hh, false);
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    const auto stride = in.pixelStride;

    for (int y = 0; y < hh; ++y)
    {
        const auto* row0 = in.getLinePointer (2 * y);
        const auto* row1 = in.getLinePointer (juce::jmin (2 * y + 1, h - 1));
        auto* dest = out.getLinePointer (y);

        for (int x = 0; x < hw; ++x)
        {
            const auto x0 = 2 * x * stride, x1 = juce::jmin (2 * x + 1, w - 1) * stride;

            for (int b = 0; b < stride; ++b)
                dest[x * out.pixelStride + b] = (juce::uint8) ((row0[x0 + b] + row0[x1 + b] + row1[x0 + b] + row1[x1 + b] + 2) / 4);
        }
    }

    return result;
}

juce::Image areaReduced (const juce::Image& source, int width, int height)
{
    if (! source.isValid())
        return {};

    width = juce::jlimit (1, source.getWidth(), width);
    height = juce::jlimit (1, source.getHeight(), height);

    if (width == source.getWidth() && height == source.getHeight())
        return source;

    const juce::Point<double> extent (source.getWidth(), source.getHeight());
    return reduceArea (source, extent, {}, { extent.x / width, extent.y / height }, width, height);
}

//==============================================================================
ImageReductions::Entry& ImageReductions::entryFor (const juce::Image& image)
{
    for (auto& e : entries)
        if (e.source.getPixelData() == image.getPixelData())
            return e;

    if (entries.size() >= keptPictures)
        entries.erase (entries.begin());

    entries.push_back ({ image, {}, {}, {}, {} });
    return entries.back();
}

juce::Image ImageReductions::reducedOver (const juce::Image& image, juce::Rectangle<double> area, juce::Rectangle<int> pixels)
{
    auto& e = entryFor (image);

    if (e.last.isValid() && e.lastArea == area && e.lastPixels == pixels)
        return e.last;

    // The smallest halving still four times as large as the area: what the halvings blur of where
    // a stroke lies within two pixels then stays within an eighth of a drawn pixel.
    size_t level = 0;
    juce::Point<double> extent (image.getWidth(), image.getHeight());

    while (extent.x / 8.0 >= area.getWidth() && extent.y / 8.0 >= area.getHeight())
    {
        if (level == e.halvings.size())
            e.halvings.push_back (halvedImage (level == 0 ? e.source : e.halvings[level - 1]));

        ++level;
        extent /= 2.0;
    }

    // Pixel (x, y) of the result is pixel (pixels.x + x, pixels.y + y) of the area's grid.
    const juce::Point<double> step (extent.x / area.getWidth(), extent.y / area.getHeight());
    const juce::Point<double> start (((double) pixels.getX() - area.getX()) * step.x, ((double) pixels.getY() - area.getY()) * step.y);

    e.last = reduceArea (level == 0 ? e.source : e.halvings[level - 1], extent, start, step, pixels.getWidth(), pixels.getHeight());
    e.lastArea = area;
    e.lastPixels = pixels;
    return e.last;
}

juce::Image ImageReductions::reduced (const juce::Image& image, int width, int height)
{
    if (! image.isValid())
        return {};

    width = juce::jlimit (1, image.getWidth(), width);
    height = juce::jlimit (1, image.getHeight(), height);

    if (width == image.getWidth() && height == image.getHeight())
        return image;

    return reducedOver (image, { 0.0, 0.0, (double) width, (double) height }, { width, height });
}

void ImageReductions::draw (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, bool fillAlphaChannel)
{
    if (! image.isValid() || ! (area.getWidth() > 0.0f && area.getHeight() > 0.0f))
        return;

    // The area in the device's pixels, taken to start at the context's origin (as in an image drawn
    // into at a scale): the picture is reduced onto exactly the pixels the area covers there, and
    // copied, not resampled once more. A picture drawn larger than it is is drawn as it is.
    const auto density = (double) g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto device = area.toDouble() * density;

    if (device.getWidth() >= image.getWidth() || device.getHeight() >= image.getHeight())
    {
        g.drawImageTransformed (image,
                                juce::AffineTransform::scale (area.getWidth() / (float) image.getWidth(), area.getHeight() / (float) image.getHeight())
                                    .translated (area.getX(), area.getY()),
                                fillAlphaChannel);
        return;
    }

    // Only the pixels inside the clip: a backdrop that covers its panel is mostly cut off.
    const auto pixels = device.getSmallestIntegerContainer().getIntersection (
        (g.getClipBounds().toDouble() * density).getSmallestIntegerContainer());

    if (pixels.isEmpty())
        return;

    const auto picture = reducedOver (image, device, pixels);

    g.drawImageTransformed (picture,
                            juce::AffineTransform::translation ((float) pixels.getX(), (float) pixels.getY()).scaled ((float) (1.0 / density)),
                            fillAlphaChannel);
}
} // namespace qv
