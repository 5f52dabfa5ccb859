/*
 * Tests the phosphor screen drawing. This covers the 256 by 256 dither tile built from a fixed
 * 48-bit generator, the per-thread bloom cache keyed by exact size and accent colour, and where
 * the bloom glows. It also covers dissolveBanding's tiled fill laid one texel per physical pixel,
 * and the edge fade. TileSequence recomputes the tile's values on its own and tilePixel reads back
 * one stored texel, so the tile can be checked value by value. The rendering tests paint through
 * qv::snapshot::renderPainting and compare pixel by pixel, either against fixed thresholds or
 * against a reference painted with plain JUCE calls. PaletteGuard puts the palette back for the
 * tests that switch it.
 */
#include "Phosphor.h"
#include "SnapshotKit.h"

#include <gtest/gtest.h>

namespace
{
// The tile's generator written out from its definition: 48-bit LCG, multiplier 0x5DEECE66D,
// increment 11; a number below 13 from bits 16..47 of each new state.
struct TileSequence
{
    // The starting state; assigning {} puts it back here so the sequence replays from its first
    // value.
    juce::uint64 state = 0x5eed1e;

    int next()
    {
        // The 64-bit product wraps modulo 2^64, and masking to the low 48 bits afterwards gives
        // the same result as working modulo 2^48.
        state = (state * 0x5deece66dULL + 11) & ((1ULL << 48) - 1);
        const auto u = (juce::uint32) (state >> 16);
        // A multiply-high maps u from [0, 2^32) onto [0, 13). Since u * 13 < 13 * 2^32, the shift
        // yields at most 12; for example u = 0x80000000 gives 6.
        return (int) (((juce::uint64) u * 13) >> 32);
    }
};

juce::PixelARGB tilePixel (int x, int y)
{
    const juce::Image::BitmapData data (Phosphor::ditherTile(), juce::Image::BitmapData::readOnly);
    // The stored pixel is read as it is, with no conversion, so the channels compared are the
    // premultiplied ones.
    return *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
}

struct PaletteGuard
{
    // Saved on construction and applied again by the destructor, for tests that switch the palette
    // outside a fixture.
    Phosphor::Palette saved = Phosphor::current();
    ~PaletteGuard() { Phosphor::apply (saved); }
};

void drawBloom (float w, float h)
{
    // Nobody reads this image back; the call is only there to drive the cache, whose key is the
    // screen size w by h, not the image size.
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (image);
    Phosphor::drawScreenBloom (g, { 0.0f, 0.0f, w, h }, 1.0f);
}
} // namespace

TEST (DitherTile, IsTheSeededSequenceAndTheSameImageEachTime)
{
    const auto& tile = Phosphor::ditherTile();
    ASSERT_EQ (tile.getWidth(), 256);
    ASSERT_EQ (tile.getHeight(), 256);
    // The same address on a second call shows that one shared image is kept, not rebuilt.
    EXPECT_EQ (&tile, &Phosphor::ditherTile());

    // The first values, row 0 from the left, pinned.
    const int first[] = { 3, 5, 10, 11, 0, 10, 9, 11, 5, 3, 0, 1, 6, 12, 0, 3 };
    TileSequence sequence;

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (sequence.next(), first[i]) << "value " << i;

    // Back to the seed, then the whole tile is checked row by row with x fastest, the order in
    // which the generator is consumed.
    sequence = {};
    juce::int64 total = 0, expectedTotal = 0;

    for (int y = 0; y < 256; ++y)
    {
        for (int x = 0; x < 256; ++x)
        {
            const auto n = sequence.next();
            const auto p = tilePixel (x, y);
            expectedTotal += n;
            total += p.getAlpha();

            // White at alpha n/255, premultiplied.
            if (p.getAlpha() != n || p.getRed() != n || p.getGreen() != n || p.getBlue() != n)
            {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << (int) p.getAlpha() << " not " << n;
                // Stops at the first bad pixel rather than reporting up to 65536 of them.
                return;
            }
        }
    }

    EXPECT_EQ (total, expectedTotal);
    // The sum is pinned to a fixed number, so the tile is checked against more than TileSequence
    // alone.
    EXPECT_EQ (total, 392822);
}

TEST (ScreenBloom, CacheKeepsEightSizesPerThreadAndRebuildsOnAPaletteSwitch)
{
    PaletteGuard guard;
    Phosphor::setAlert (false);
    Phosphor::BloomCache::clear();
    // The test counts from a baseline and so does not rely on clear resetting the build counter.
    const auto builds = Phosphor::BloomCache::builds();

    // Widths 100 to 108 at height 50 are nine distinct keys against a capacity of eight, so the
    // ninth build pushes one entry out.
    for (int i = 0; i < 9; ++i)
        drawBloom (100.0f + (float) i, 50.0f);

    EXPECT_EQ (Phosphor::BloomCache::size(), 8);
    EXPECT_EQ (Phosphor::BloomCache::builds(), builds + 9);

    drawBloom (108.0f, 50.0f);
    EXPECT_EQ (Phosphor::BloomCache::builds(), builds + 9) << "the newest size is still cached";

    drawBloom (100.0f, 50.0f);
    EXPECT_EQ (Phosphor::BloomCache::builds(), builds + 10) << "the first size was pushed out and is made anew";
    EXPECT_EQ (Phosphor::BloomCache::size(), 8);

    drawBloom (100.0f, 50.25f);
    EXPECT_EQ (Phosphor::BloomCache::builds(), builds + 11) << "sizes match exactly or not at all";

    // The ink changes, so the red bloom at width 108 is a new key. It takes a slot, and the size
    // stays at eight.
    Phosphor::setAlert (true);
    drawBloom (108.0f, 50.0f);
    EXPECT_EQ (Phosphor::BloomCache::builds(), builds + 12) << "a new accent colour makes new images";

    Phosphor::setAlert (false);
    drawBloom (108.0f, 50.0f);
    EXPECT_EQ (Phosphor::BloomCache::builds(), builds + 12) << "the green images stay until pushed out";
    EXPECT_EQ (Phosphor::BloomCache::size(), 8);
}

TEST (ScreenBloom, CacheBelongsToItsThread)
{
    Phosphor::BloomCache::clear();
    drawBloom (60.0f, 40.0f);
    ASSERT_EQ (Phosphor::BloomCache::size(), 1);

    int otherSize = -1, otherBuilds = -1;
    // The new thread starts with its own empty cache and its own build count, so it reads 1 even
    // though the main thread already built this size.
    std::thread other ([&]
    {
        drawBloom (60.0f, 40.0f);
        otherSize = Phosphor::BloomCache::size();
        otherBuilds = Phosphor::BloomCache::builds();
    });
    other.join();

    EXPECT_EQ (otherSize, 1);
    EXPECT_EQ (otherBuilds, 1);
    // The other thread's build did not touch this thread's entry.
    EXPECT_EQ (Phosphor::BloomCache::size(), 1);
}

TEST (ScreenBloom, GlowsAroundTheScreenInTheAccentOnly)
{
    PaletteGuard guard;
    Phosphor::setAlert (true);
    const juce::Rectangle<float> screen (40.0f, 30.0f, 120.0f, 60.0f);

    const auto image = qv::snapshot::renderPainting (200, 120, 1.0f, [&] (juce::Graphics& g)
    {
        Phosphor::drawScreenBloom (g, screen, 1.0f);
    }, juce::Colours::black);

    // Four pixels left of the screen's edge at x = 40, level with its middle (30 + 60 / 2 = 60).
    const auto nearEdge = image.getPixelAt (36, 60);
    EXPECT_GT (nearEdge.getRed(), 8);
    EXPECT_GT (nearEdge.getRed(), 2 * nearEdge.getGreen()) << "red glow in the alert palette";
    // Here (2, 2) is 38 pixels left of the screen and 28 above it, out of the glow's reach.
    EXPECT_EQ (image.getPixelAt (2, 2).getRed(), 0) << "no glow far from the screen";

    const auto none = qv::snapshot::renderPainting (200, 120, 1.0f, [&] (juce::Graphics& g)
    {
        // Both an amount of 0 and an empty screen rectangle must paint nothing.
        Phosphor::drawScreenBloom (g, screen, 0.0f);
        Phosphor::drawScreenBloom (g, {}, 1.0f);
    }, juce::Colours::black);
    EXPECT_EQ (none.getPixelAt (36, 60).getRed(), 0);
}

TEST (ScreenBloom, UnderItsFaceLooksLikeTheWholeGlow)
{
    // The glow drawn in full (both blurred shadows, as the cache makes them) and then a screen's
    // opaque face, against the routine's paint and the same face: what the routine leaves out
    // under the face must never show, at any scale or sub-pixel position.
    struct Case { juce::Rectangle<float> screen; float corner, scale, amount; bool alert; };
    // The cases mix whole and fractional positions, scales of 1, 2 and 0.75, and screens as small
    // as 11 by 9, narrower than the wider blur.
    const Case cases[] = {
        { { 30.0f, 26.0f, 180.0f, 70.0f }, 5.0f, 1.0f, 1.0f, false },
        { { 30.0f, 26.0f, 180.0f, 70.0f }, 4.0f, 2.0f, 0.8f, true },
        { { 29.5f, 26.25f, 151.0f, 64.5f }, 5.0f, 0.75f, 0.8f, false },
        { { 31.0f, 27.0f, 17.0f, 13.0f }, 5.0f, 1.0f, 1.0f, false },
        { { 31.0f, 27.0f, 11.0f, 9.0f }, 4.0f, 2.0f, 1.0f, true },
    };

    PaletteGuard guard;

    for (const auto& c : cases)
    {
        Phosphor::setAlert (c.alert);
        const auto face = [&] (juce::Graphics& g)
        {
            g.setColour (Phosphor::faceMid);
            g.fillRoundedRectangle (c.screen, c.corner);
        };

        const auto routine = qv::snapshot::renderPainting (240, 130, c.scale, [&] (juce::Graphics& g)
        {
            Phosphor::drawScreenBloom (g, c.screen, c.amount);
            face (g);
        }, juce::Colours::black);

        const auto whole = qv::snapshot::renderPainting (240, 130, c.scale, [&] (juce::Graphics& g)
        {
            // The screen's size rounded up, plus a margin of 23 on each side (46 in all), gives
            // the blur room to spread.
            juce::Image glow (juce::Image::ARGB, (int) std::ceil (c.screen.getWidth()) + 46,
                              (int) std::ceil (c.screen.getHeight()) + 46, true);
            {
                juce::Graphics gg (glow);
                juce::Path path;
                path.addRoundedRectangle (23.0f, 23.0f, c.screen.getWidth(), c.screen.getHeight(), 5.0f);
                // Both shadows go into one image, a wide faint one and a narrower stronger one,
                // each in ink.
                juce::DropShadow (Phosphor::ink.withAlpha (0.10f), 22, {}).drawForPath (gg, path);
                juce::DropShadow (Phosphor::ink.withAlpha (0.13f), 9, {}).drawForPath (gg, path);
            }
            g.setOpacity (c.amount);
            // The translation takes off the 23-pixel margin, so the glow's path lands on the
            // screen; g.setOpacity applies the amount to the whole image.
            g.drawImageTransformed (glow, juce::AffineTransform::translation (c.screen.getX() - 23.0f, c.screen.getY() - 23.0f));
            face (g);
        }, juce::Colours::black);

        // The worst single-channel difference decides the test; the count of differing pixels only
        // goes into the message.
        int worst = 0, differing = 0;

        for (int y = 0; y < whole.getHeight(); ++y)
        {
            for (int x = 0; x < whole.getWidth(); ++x)
            {
                const auto a = whole.getPixelAt (x, y), b = routine.getPixelAt (x, y);
                const auto d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                           std::abs (a.getBlue() - b.getBlue()));
                worst = juce::jmax (worst, d);
                differing += d > 0 ? 1 : 0;
            }
        }

        // Resampling the glow once when it is cached rather than on each paint moves a few levels at
        // a fractional scale; a glow left out where it shows costs tens.
        EXPECT_LE (worst, 4) << c.screen.toString() << " at scale " << c.scale << ", " << differing << " pixels differ";
    }
}

TEST (DissolveBanding, OneTexelPerPhysicalPixel)
{
    for (auto scale : { 1.0f, 2.0f })
    {
        // Alpha 2 asks for more than full opacity and gets full opacity: every pixel is the tile's
        // premultiplied white laid over black.
        const auto image = qv::snapshot::renderPainting (150, 140, scale, [] (juce::Graphics& g)
        {
            Phosphor::dissolveBanding (g, { 0.0f, 0.0f, 150.0f, 140.0f }, 2.0f);
        }, juce::Colours::black);

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                // The tile repeats from the image origin, so pixel (x, y) must equal texel (x %
                // 256, y % 256), give or take 1 for rounding.
                const auto expected = tilePixel (x % 256, y % 256).getAlpha();
                const auto got = image.getPixelAt (x, y).getRed();

                if (std::abs ((int) got - (int) expected) > 1)
                {
                    ADD_FAILURE() << "scale " << scale << " pixel (" << x << ", " << y << ") " << (int) got
                                  << " not " << (int) expected;
                    return;
                }
            }
        }
    }
}

// A canvas-sized area at scale 2 (a roll's pulse dithers the whole canvas) is laid from a ready-tiled
// image of bounded size, taken several times over, and the pattern runs on unbroken across the
// copies' seams.
TEST (DissolveBanding, LargeAreasKeepTheTiledImageBounded)
{
    // At scale 2 this area is 2200 by 1400 physical pixels, past the 1024 bound in both
    // directions, so the bounded image has to be laid more than once.
    const auto image = qv::snapshot::renderPainting (1100, 700, 2.0f, [] (juce::Graphics& g)
    {
        Phosphor::dissolveBanding (g, { 0.0f, 0.0f, 1100.0f, 700.0f }, 2.0f);
    }, juce::Colours::black);

    const auto kept = Phosphor::DitherCache::bounds();
    EXPECT_LE (kept.getWidth(), 1024);
    EXPECT_LE (kept.getHeight(), 1024);
    // The kept image must also be non-empty.
    EXPECT_GT (kept.getWidth() * kept.getHeight(), 0);

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData tile (Phosphor::ditherTile(), juce::Image::BitmapData::readOnly);
    int mismatched = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (std::abs ((int) pixels.getPixelColour (x, y).getRed() - (int) tile.getPixelColour (x % 256, y % 256).getAlpha()) > 1)
                ++mismatched;

    EXPECT_EQ (mismatched, 0) << "of " << image.getWidth() << " x " << image.getHeight();
}

TEST (DissolveBanding, StaysInsideTheRoundedAreaAndKeepsTheTileAnchored)
{
    const auto image = qv::snapshot::renderPainting (100, 60, 2.0f, [] (juce::Graphics& g)
    {
        // The alpha of 1 / 0.6 times the 0.6 factor (the one the reference fill in a later test
        // applies) gives 1, so fully covered pixels equal their texel.
        Phosphor::dissolveBanding (g, { 10.4f, 20.0f, 30.0f, 19.6f }, 1.0f / 0.6f);
    }, juce::Colours::black);

    // The clip is the area rounded, (10, 20, 30, 20): physical x 20..79, y 40..79. The fill
    // covers the area itself, physical x from 20.8 and y to 79.2, so the first column and the
    // last row are only partly covered.
    int outside = 0, mismatched = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto got = (int) image.getPixelAt (x, y).getRed();
            const auto texel = (int) tilePixel (x % 256, y % 256).getAlpha();
            const bool inClip = x >= 20 && x < 80 && y >= 40 && y < 80;
            // Column 20 starts at 20.8 and row 79 ends at 79.2, so neither is fully covered and
            // both are left out here.
            const bool covered = x >= 21 && x < 80 && y >= 40 && y < 79;

            if (! inClip && got != 0)
                ++outside;
            if (covered && std::abs (got - texel) > 1)
                ++mismatched;
            // Partly covered pixels may come out darker than their texel, but never brighter.
            if (inClip && ! covered && got > texel)
                ++mismatched;
        }

    EXPECT_EQ (outside, 0);
    EXPECT_EQ (mismatched, 0);
}

TEST (DissolveBanding, NearlyUnitScaleUsesNoTransform)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 80.0f, 50.0f);
    // A scale of 1.005 is under the 1.01 cutoff at which the reference in the next test undoes the
    // scale, so the plain logical-coordinate fill must match exactly.
    const auto routine = qv::snapshot::renderPainting (80, 50, 1.005f, [&] (juce::Graphics& g)
    {
        Phosphor::dissolveBanding (g, area, 1.0f);
    }, juce::Colours::black);
    const auto plain = qv::snapshot::renderPainting (80, 50, 1.005f, [&] (juce::Graphics& g)
    {
        g.reduceClipRegion (area.toNearestInt());
        g.setTiledImageFill (Phosphor::ditherTile(), 0, 0, 0.6f);
        g.fillRect (area);
    }, juce::Colours::black);

    for (int y = 0; y < plain.getHeight(); ++y)
        for (int x = 0; x < plain.getWidth(); ++x)
            ASSERT_EQ (routine.getPixelAt (x, y), plain.getPixelAt (x, y)) << x << ", " << y;
}

TEST (DissolveBanding, MatchesTheTiledFillWhereverItIsDrawn)
{
    struct Case { juce::Rectangle<float> area; juce::Rectangle<int> clip; float scale; float alpha; };
    const Case cases[] {
        { { -40.0f, -30.0f, 400.0f, 330.0f }, { 0, 0, 300, 280 }, 1.0f, 0.7f },   // larger than the picture
        { { 3.0f, 5.0f, 290.0f, 270.0f }, { 0, 0, 300, 280 }, 2.0f, 0.7f },       // more than a tile at scale 2
        { { -40.0f, -30.0f, 400.0f, 330.0f }, { 37, 61, 120, 90 }, 2.0f, 0.3f },  // a clip off the tile grid
        { { 10.4f, 20.0f, 30.0f, 19.6f }, { 0, 0, 300, 280 }, 1.0f, 1.0f },       // partly covered edges
        { { 20.0f, 20.0f, 260.0f, 200.0f }, { 0, 0, 300, 280 }, 1.5f, 0.5f },     // a fractional scale
    };

    for (const auto& c : cases)
    {
        // A dark grey backdrop makes any difference in coverage or alpha visible in every channel.
        const auto routine = qv::snapshot::renderPainting (300, 280, c.scale, [&] (juce::Graphics& g)
        {
            g.reduceClipRegion (c.clip);
            Phosphor::dissolveBanding (g, c.area, c.alpha);
        }, juce::Colours::darkgrey);
        const auto plain = qv::snapshot::renderPainting (300, 280, c.scale, [&] (juce::Graphics& g)
        {
            g.reduceClipRegion (c.clip);
            // Clipped to the area rounded to whole logical pixels, as the routine clips.
            g.reduceClipRegion (c.area.toNearestInt());
            const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
            auto area = c.area;

            // Above 1.01 the reference removes the scale, so one texel falls on one physical
            // pixel, and it scales the area into physical units to match.
            if (s > 1.01f)
            {
                g.addTransform (juce::AffineTransform::scale (1.0f / s));
                area = { area.getX() * s, area.getY() * s, area.getWidth() * s, area.getHeight() * s };
            }

            // For example 0.7 gives 0.42 and 1.0 gives 0.6; the clamp only matters for alphas
            // above 1 / 0.6.
            g.setTiledImageFill (Phosphor::ditherTile(), 0, 0, juce::jlimit (0.0f, 1.0f, c.alpha * 0.6f));
            g.fillRect (area);
        }, juce::Colours::darkgrey);

        int differing = 0;

        for (int y = 0; y < plain.getHeight(); ++y)
            for (int x = 0; x < plain.getWidth(); ++x)
                differing += routine.getPixelAt (x, y) != plain.getPixelAt (x, y) ? 1 : 0;

        // Every pixel must match exactly, with no rounding allowance.
        EXPECT_EQ (differing, 0) << c.area.toString() << " clip " << c.clip.toString() << " at scale " << c.scale;
    }
}

TEST (ScreenEdgeFade, DarkensTheEdgesMostAndTheCornersMore)
{
    const auto image = qv::snapshot::renderPainting (100, 60, 1.0f, [] (juce::Graphics& g)
    {
        Phosphor::drawScreenEdgeFade (g, { 0.0f, 0.0f, 100.0f, 60.0f }, 0.0f, 12.0f, 1.0f);
    }, juce::Colours::white);

    // On a white backdrop the red channel shows how much darkening a pixel got.
    auto level = [&image] (int x, int y) { return (int) image.getPixelAt (x, y).getRed(); };

    EXPECT_EQ (level (50, 30), 255) << "the middle is untouched";
    EXPECT_LT (level (50, 0), 40) << "top edge";
    EXPECT_LT (level (0, 30), 40) << "left edge";
    EXPECT_LT (level (99, 30), 40) << "right edge";
    EXPECT_LT (level (50, 59), 40) << "bottom edge";
    // The fade deepens toward the edge: lower at y = 0 than at 4, and lower at 4 than at 8.
    EXPECT_LT (level (50, 0), level (50, 4));
    EXPECT_LT (level (50, 4), level (50, 8));
    // At (6, 6) the top band and the left band overlap.
    EXPECT_LT (level (6, 6), level (50, 6)) << "corners, where two bands overlap, are darker";
    // Row 13 lies past the depth of 12 passed to the call, so it stays white.
    EXPECT_EQ (level (50, 13), 255) << "nothing beyond the depth";
}
