/*
 * Finds the bounding box of a logo's visible pixels and draws a logo as a white silhouette fitted
 * to an area. It also samples a logo's ink into a fixed number of points for the particle morph
 * and moves the morph's position. sampleInk draws through drawBrandWordmark at three times scale
 * into a 504 x 84 buffer, so dividing by 3 puts samples back in wordmark space. advance only
 * changes position while the morph is moving, and rests both start and position on the target once
 * 1100 ms have passed.
 */
#include "BrandArtwork.h"

#include "ImageReduction.h"

#include <cmath>

namespace qv
{
juce::Image wordmarkContent (const juce::Image& image)
{
    if (! image.isValid())
        return {};

    const auto format = image.getFormat();

    if (format != juce::Image::RGB && format != juce::Image::ARGB && format != juce::Image::SingleChannel)
        return {};

    const auto w = image.getWidth(), h = image.getHeight();
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    const auto visible = [&] (int x, int y)
    {
        const auto* p = data.getPixelPointer (x, y);

        switch (format)
        {
            case juce::Image::RGB:           return true;
            case juce::Image::ARGB:          return reinterpret_cast<const juce::PixelARGB*> (p)->getAlpha() != 0;
            case juce::Image::SingleChannel: return *p != 0;
            case juce::Image::UnknownFormat:
            default:                         return false;
        }
    };

    // Starting the minima at the size and the maxima at -1 leaves maxX < minX when no pixel is
    // visible.
    int minX = w, minY = h, maxX = -1, maxY = -1;

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            if (visible (x, y))
            {
                minX = juce::jmin (minX, x);
                minY = juce::jmin (minY, y);
                maxX = juce::jmax (maxX, x);
                maxY = juce::jmax (maxY, y);
            }
        }
    }

    if (maxX < minX)
        return {};

    // The bounds are inclusive: visible columns 3 to 10 give a width of 8.
    return image.getClippedImage ({ minX, minY, maxX - minX + 1, maxY - minY + 1 });
}

void drawBrandWordmark (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, float opacity)
{
    // Written as ! (opacity > 0) so that a NaN opacity is also rejected.
    if (! (opacity > 0.0f) || ! image.isValid())
        return;

    const auto iw = (float) image.getWidth(), ih = (float) image.getHeight();
    // The tighter side decides the scale. A 336 x 28 image in a 168 x 28 area gives s = 0.5, drawn
    // 168 x 14 and moved down by 7.
    const auto s = juce::jmin (area.getWidth() / iw, area.getHeight() / ih);

    juce::Graphics::ScopedSaveState saved (g);
    // Opacity is clamped to 1 and mapped to 0..255, so 0.5 becomes 128.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) juce::roundToInt (juce::jmin (opacity, 1.0f) * 255.0f)));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Drawn small, a logo is reduced to its size first, or its thin strokes break up. Callers draw
    // it into caches that live until the scale changes, so nothing of the reduction is kept.
    ImageReductions().draw (g, image, { area.getX(), area.getY() + (area.getHeight() - ih * s) * 0.5f, iw * s, ih * s }, true);
}

BrandMorph::InkSample BrandMorph::sampleInk (const juce::Image& image)
{
    InkSample result;

    if (! image.isValid())
        return result;

    // Three pixels per wordmark unit each way.
    constexpr int W = 504, H = 84;
    // Cleared to transparent so that pixels the logo leaves untouched weigh 0.
    juce::Image render (juce::Image::ARGB, W, H, true, juce::SoftwareImageType());
    {
        juce::Graphics g (render);
        g.addTransform (juce::AffineTransform::scale (3.0f));
        drawBrandWordmark (g, image, { 0.0f, 0.0f, areaWidth, areaHeight }, 1.0f);
    }

    const juce::Image::BitmapData data (render, juce::Image::BitmapData::readOnly);
    std::vector<double> weights ((size_t) W * H);   // column-major: weight (c, r) at c * H + r
    std::vector<double> colSum ((size_t) W, 0.0);
    double total = 0.0;

    for (int x = 0; x < W; ++x)
    {
        double sum = 0.0;

        for (int y = 0; y < H; ++y)
        {
            const auto alpha = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getAlpha();
            const auto weight = (double) alpha / 255.0;
            weights[(size_t) x * H + (size_t) y] = weight;
            sum += weight;
        }

        colSum[(size_t) x] = sum;
        total += sum;
    }

    if (total <= 0.0)
        return result;

    // 1800 discs of this radius together cover the ink's area in wordmark units (total / 9).
    result.dotRadius = (float) (1.15 * std::sqrt (total / (16200.0 * juce::MathConstants<double>::pi)));
    result.points.reserve ((size_t) inkPoints);

    int c = 0;
    double cum = 0.0;
    constexpr double golden = 0.6180339887498949;

    for (int i = 0; i < inkPoints; ++i)
    {
        // Equal steps of ink along x; the column only moves forwards.
        const auto u = ((double) i + 0.5) * total / (double) inkPoints;

        // Stopping at column W - 1 keeps c in range when rounding puts u at or past the last
        // column's end.
        while (c <= W - 2 && u >= cum + colSum[(size_t) c])
        {
            cum += colSum[(size_t) c];
            ++c;
        }

        // A golden-ratio sequence spreads neighbouring points over the column's ink.
        const auto phase = 0.5 + (double) i * golden;
        // v is a fraction of the column's ink given by the fractional part of 0.5 + i times the
        // golden ratio.
        const auto v = (phase - std::floor (phase)) * colSum[(size_t) c];
        const auto* column = weights.data() + (size_t) c * H;

        double acc = 0.0;
        int r = 0;

        // The same cumulative walk down the rows, stopping at the last row.
        while (r < H - 1 && v >= acc + column[r])
        {
            acc += column[r];
            ++r;
        }

        // Interpolates inside the pixel: with a column ink of 2.0 and u - cum = 0.5, x = c + 0.25.
        // The jmax avoids dividing by an empty column or row.
        const auto x = (double) c + (u - cum) / juce::jmax (colSum[(size_t) c], 1.0e-9);
        const auto y = (double) r + (v - acc) / juce::jmax (column[r], 1.0e-9);
        // Back from the 3x buffer to wordmark units.
        result.points.push_back ({ (float) (x / 3.0), (float) (y / 3.0) });
    }

    return result;
}

void BrandMorph::advance (double nowMs) noexcept
{
    if (! isMoving())
        return;

    const auto p = juce::jlimit (0.0, 1.0, (nowMs - startMs) / transitionMs);
    // Smoothstep 3p^2 - 2p^3: p = 0.25 gives 0.156 and p = 0.5 gives 0.5, easing at both ends.
    const auto e = p * p * (3.0 - 2.0 * p);
    position = (float) (startPosition + (targetPosition - startPosition) * e);

    if (p >= 1.0)
    {
        // With start equal to target, isMoving turns false and later calls return at once.
        startPosition = targetPosition;
        position = targetPosition;
    }
}
} // namespace qv
