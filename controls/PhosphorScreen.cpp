#include "Phosphor.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace Phosphor
{
namespace
{
// The glow images reach 23 px beyond the screen on every side.
constexpr float glowMargin = 23.0f;

struct Bloom
{
    float width = 0.0f, height = 0.0f, scale = 1.0f;
    juce::Colour colour;
    juce::Image glow;
    juce::Image inked;          // the part of glow holding any alpha (shares its pixels) ...
    juce::Point<int> inkedAt;   // ... and where that part sits in it
};

struct BloomStore
{
    std::vector<Bloom> blooms;
    int builds = 0;
};

// One per thread, so painting on several threads needs no lock; it dies with its thread.
BloomStore& threadBlooms()
{
    thread_local BloomStore store;
    return store;
}

// The wide glow (radius 22, alpha 0.10) and the tight glow (radius 9, alpha 0.13) of a screen of
// width x height, laid one over the other into one image that covers the screen and 23 px around
// it, so a paint is a single image draw (at full opacity the same pixels as drawing the two in
// turn; below it, within a level's rounding).
juce::Image makeGlow (float width, float height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, (int) std::ceil (width) + 2 * (int) glowMargin,
                       (int) std::ceil (height) + 2 * (int) glowMargin, true, juce::NativeImageType());
    juce::Graphics g (image);
    juce::Path screen;
    screen.addRoundedRectangle (glowMargin, glowMargin, width, height, 5.0f);
    juce::DropShadow (colour.withAlpha (0.10f), 22, {}).drawForPath (g, screen);
    juce::DropShadow (colour.withAlpha (0.13f), 9, {}).drawForPath (g, screen);
    return image;
}

// The glow resampled once to the physical pixel scale, so that painting it is a plain blit
// rather than a resampling of the whole image on every paint.
juce::Image atScale (const juce::Image& logical, float scale)
{
    if (scale == 1.0f)
        return logical;

    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) logical.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt ((float) logical.getHeight() * scale)), true,
                       juce::NativeImageType());
    juce::Graphics g (image);
    g.drawImageTransformed (logical, juce::AffineTransform::scale (scale));
    return image;
}

// The smallest part of the image outside which every pixel is fully transparent.
juce::Rectangle<int> inkedBounds (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto* alpha = pixels.getLinePointer (y) + (pixels.pixelFormat == juce::Image::ARGB ? juce::PixelARGB::indexA : 0);

        for (int x = 0; x < image.getWidth(); ++x, alpha += pixels.pixelStride)
        {
            if (*alpha != 0)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
        }
    }

    return right < left ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

const Bloom& findOrMakeBloom (float width, float height, float scale)
{
    auto& store = threadBlooms();

    for (auto& b : store.blooms)
        if (b.width == width && b.height == height && b.scale == scale && b.colour == ink)
            return b;

    if ((int) store.blooms.size() >= BloomCache::capacity)
        store.blooms.erase (store.blooms.begin());

    Bloom b;
    b.width = width;
    b.height = height;
    b.scale = scale;
    b.colour = ink;
    b.glow = atScale (makeGlow (width, height, ink), scale);
    const auto inked = inkedBounds (b.glow);
    b.inked = inked.isEmpty() ? juce::Image() : b.glow.getClippedImage (inked);
    b.inkedAt = inked.getPosition();
    ++store.builds;
    store.blooms.push_back (std::move (b));
    return store.blooms.back();
}

juce::Image makeDitherTile()
{
    juce::Image tile (juce::Image::ARGB, 256, 256, true, juce::NativeImageType());
    juce::Random random (0x5eed1e);
    juce::Image::BitmapData pixels (tile, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < 256; ++y)
    {
        for (int x = 0; x < 256; ++x)
        {
            // White at alpha n/255, premultiplied, so all four channels hold n.
            const auto n = (juce::uint8) random.nextInt (13);
            reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->setARGB (n, n, n, n);
        }
    }

    return tile;
}

bool hasArea (juce::Rectangle<float> area)
{
    return std::isfinite (area.getX()) && std::isfinite (area.getY()) && std::isfinite (area.getWidth())
        && std::isfinite (area.getHeight()) && area.getWidth() > 0.0f && area.getHeight() > 0.0f;
}

float clampedUnit (float v)
{
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

juce::Image& tiledDitherStore()
{
    thread_local juce::Image tiled;
    return tiled;
}

// The dither tile repeated over at least w by h pixels (at most DitherCache::sideLimit of either),
// kept per thread and grown as needed. The limit keeps what a thread holds for the life of the
// program small: a larger area takes the image several times over.
const juce::Image& tiledDither (int w, int h)
{
    auto& tiled = tiledDitherStore();
    w = juce::jmin (w, DitherCache::sideLimit);
    h = juce::jmin (h, DitherCache::sideLimit);

    if (! tiled.isValid() || tiled.getWidth() < w || tiled.getHeight() < h)
    {
        const auto& tile = ditherTile();
        const auto size = tile.getWidth();
        const auto width = (juce::jmax (w, tiled.isValid() ? tiled.getWidth() : 0) + size - 1) / size * size;
        const auto height = (juce::jmax (h, tiled.isValid() ? tiled.getHeight() : 0) + size - 1) / size * size;

        juce::Image next (juce::Image::ARGB, width, height, false, juce::NativeImageType());
        const juce::Image::BitmapData from (tile, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (next, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; x += size)
                std::memcpy (to.getPixelPointer (x, y), from.getLinePointer (y % size), (size_t) size * sizeof (juce::PixelARGB));

        tiled = next;
    }

    return tiled;
}
} // namespace

float physicalScale (juce::Graphics& g, float lowest)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    return std::isfinite (scale) ? juce::jlimit (lowest, 4.0f, scale) : 1.0f;
}

int wholePixelScale (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    return scale >= 1.0f && scale <= 4.0f && scale == std::round (scale) ? (int) scale : 0;
}

void blitImagePart (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, float sx, float sy, int spare)
{
    const auto a = area.toFloat();
    const auto part = juce::Rectangle<float>::leftTopRightBottom (a.getX() * sx, a.getY() * sy,
                                                                 a.getRight() * sx, a.getBottom() * sy)
                          .getSmallestIntegerContainer()
                          .expanded (spare)
                          .getIntersection (image.getBounds());

    if (part.isEmpty())
        return;

    g.drawImageTransformed (part == image.getBounds() ? image : image.getClippedImage (part),
                            juce::AffineTransform::translation ((float) part.getX(), (float) part.getY())
                                .scaled (1.0f / sx, 1.0f / sy));
}

void drawScreenBloom (juce::Graphics& g, juce::Rectangle<float> area, float amount)
{
    const auto opacity = clampedUnit (amount);

    if (! hasArea (area) || opacity <= 0.0f)
        return;

    // Kept at the physical resolution and drawn one image pixel per device pixel, so the paint
    // stays a plain blit at any display or window scale.
    const auto scale = physicalScale (g, 0.25f);
    const auto& bloom = findOrMakeBloom (area.getWidth(), area.getHeight(), scale);

    if (! bloom.inked.isValid())
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (1.0f / scale));

    // Every screen lays its opaque face (corners of at most 5 px) over the glow, so the glow under
    // the face's inside is never seen: leaving it out saves blending most of the image's pixels.
    // What stays is the glow outside the screen, its outermost 2 px and its corners.
    for (const auto hidden : { area.reduced (2.0f, 6.0f), area.reduced (6.0f, 2.0f) })
    {
        const auto left = (int) std::ceil (hidden.getX() * scale), top = (int) std::ceil (hidden.getY() * scale);
        const auto right = (int) std::floor (hidden.getRight() * scale), bottom = (int) std::floor (hidden.getBottom() * scale);

        if (right > left && bottom > top)
            g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom));
    }

    // A repaint inside the face (a play-head strip, say) has nothing of the glow to show.
    if (g.isClipEmpty())
        return;

    // Low quality lets a fractional position blit to the nearest pixel rather than resample.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (opacity);

    const juce::Point<float> at ((area.getX() - glowMargin) * scale + (float) bloom.inkedAt.x,
                                 (area.getY() - glowMargin) * scale + (float) bloom.inkedAt.y);

    // The renderer prepares a blit over the whole image's area, however little of it the clip
    // leaves (the rim around a screen, or its ends in a play-head strip), so where the image lands
    // on whole pixels only the part under the clip is handed on, at the same pixels.
    if (at.x == std::round (at.x) && at.y == std::round (at.y))
    {
        const auto part = g.getClipBounds().expanded (1).translated (-(int) at.x, -(int) at.y)
                              .getIntersection (bloom.inked.getBounds());

        if (part.isEmpty())
            return;

        g.drawImageTransformed (bloom.inked.getClippedImage (part),
                                juce::AffineTransform::translation (at.x + (float) part.getX(), at.y + (float) part.getY()));
        return;
    }

    g.drawImageTransformed (bloom.inked, juce::AffineTransform::translation (at.x, at.y));
}

void drawScreenEdgeFade (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float depth,
                         float strength)
{
    if (! hasArea (area) || ! std::isfinite (depth) || ! std::isfinite (cornerSize))
        return;

    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto cx = area.getCentreX(), cy = area.getCentreY();
    const auto right = area.getRight(), bottom = area.getBottom();
    const auto t = juce::jmax (0.0f, depth);
    const auto edge = clampedUnit (strength);
    const juce::Colour shade (0xff060606);

    if (t <= 0.0f || edge <= 0.0f)
        return;

    juce::Graphics::ScopedSaveState state (g);
    juce::Path clip;
    clip.addRoundedRectangle (area, juce::jmax (0.0f, cornerSize));
    g.reduceClipRegion (clip);

    auto band = [&] (juce::Rectangle<float> r, juce::Point<float> from, juce::Point<float> to)
    {
        juce::ColourGradient gradient (shade.withAlpha (edge), from, shade.withAlpha (0.0f), to, false);
        gradient.addColour (0.42, shade.withAlpha (edge * 0.3f));
        g.setGradientFill (gradient);
        g.fillRect (r);
    };

    band ({ x, y, w, t }, { cx, y }, { cx, y + depth });
    band ({ x, bottom - depth, w, t }, { cx, bottom }, { cx, bottom - depth });
    band ({ x, y, t, h }, { x, cy }, { x + depth, cy });
    band ({ right - depth, y, t, h }, { right, cy }, { right - depth, cy });
}

void dissolveBanding (juce::Graphics& g, juce::Rectangle<float> area, float alpha)
{
    const auto opacity = clampedUnit (alpha * 0.6f);

    if (! hasArea (area) || opacity <= 0.0f)
        return;

    juce::Graphics::ScopedSaveState state (g);

    if (! g.reduceClipRegion ({ juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                                juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()) }))
        return;

    const auto scale = physicalScale (g, 1.0f);

    // On a high density context the tile is drawn at physical resolution, so the noise stays one
    // physical pixel fine instead of growing into visible blocks.
    if (scale > 1.01f)
    {
        g.addTransform (juce::AffineTransform::scale (1.0f / scale));
        area = { area.getX() * scale, area.getY() * scale, area.getWidth() * scale, area.getHeight() * scale };
    }

    // Where the area covers every pixel the clip leaves and the context maps one tile texel onto
    // one device pixel, a plain copy from a ready-tiled image gives the tiled fill's pixels without
    // its per-pixel wrapping.
    const auto clip = g.getClipBounds();
    const auto left = (int) std::ceil (area.getX()), top = (int) std::ceil (area.getY());
    const juce::Rectangle<int> covered (left, top, (int) std::floor (area.getRight()) - left,
                                        (int) std::floor (area.getBottom()) - top);

    if (scale == std::round (scale) && ! clip.isEmpty() && covered.contains (clip))
    {
        const auto size = ditherTile().getWidth();
        const auto x0 = (int) std::floor ((double) clip.getX() / size) * size;
        const auto y0 = (int) std::floor ((double) clip.getY() / size) * size;
        g.setOpacity (opacity);
        const auto& tiled = tiledDither (clip.getRight() - x0, clip.getBottom() - y0);

        // The ready-tiled image repeats with the tile, so copies of it side by side, each starting
        // on the tile grid, carry on the pattern.
        for (int y = y0; y < clip.getBottom(); y += tiled.getHeight())
        {
            for (int x = x0; x < clip.getRight(); x += tiled.getWidth())
            {
                const juce::Rectangle<int> copy (x, y, tiled.getWidth(), tiled.getHeight());

                if (copy.contains (clip))
                    g.drawImageAt (tiled, x, y);
                else
                    g.drawImageAt (tiled.getClippedImage (clip.getIntersection (copy) - copy.getPosition()),
                                   juce::jmax (x, clip.getX()), juce::jmax (y, clip.getY()));
            }
        }

        return;
    }

    g.setTiledImageFill (ditherTile(), 0, 0, opacity);
    g.fillRect (area);
}

const juce::Image& ditherTile()
{
    static const juce::Image tile = makeDitherTile();
    return tile;
}

namespace BloomCache
{
int size()
{
    return (int) threadBlooms().blooms.size();
}

int builds()
{
    return threadBlooms().builds;
}

void clear()
{
    threadBlooms().blooms.clear();
}
} // namespace BloomCache

namespace DitherCache
{
juce::Rectangle<int> bounds()
{
    return tiledDitherStore().getBounds();
}
} // namespace DitherCache
} // namespace Phosphor
