#pragma once

#include "SnapshotKit.h"

#include <gtest/gtest.h>

#include <functional>

// Drawn properties that a correct picture must have, read from rendered images: which pixels
// are lit, where, and whether they carry the accent of the palette in use. A test asserts these
// instead of saving a picture that passes whatever is drawn.
namespace qvtest
{
// The accent as it reads in a pixel: green well above red in the normal palette, red well above
// green in the alert one. Greys, whites and the dark panels are neither.
inline bool greenAccent (juce::Colour c) { return (int) c.getGreen() - (int) c.getRed() > 40; }
inline bool redAccent (juce::Colour c) { return (int) c.getRed() - (int) c.getGreen() > 40; }
inline bool accentOf (bool alert, juce::Colour c) { return alert ? redAccent (c) : greenAccent (c); }

// Lit: bright enough to be text or a line on the dark panels.
inline bool lit (juce::Colour c) { return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) > 100; }

// Lit on a menu's near-black face, a disabled item's dimmed text included.
inline bool litOnMenu (juce::Colour c) { return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) > 60; }

// The scans below read an image through one BitmapData: Image::getPixelAt makes one for each
// pixel, which over whole editor pictures took up to a seventh of a test's time under ASan.

// How far two images differ over an area, block by block: the mean, over blocks of 3 x 3 pixels,
// of the difference between the blocks' mean colours (each channel, 0..255), and the largest such
// difference. A picture placed a fraction of a pixel apart hardly shows; a stroke missing does.
inline std::pair<double, double> blockDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    constexpr int block = 3;
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    double total = 0.0, largest = 0.0;
    int blocks = 0;

    for (int by = area.getY(); by + block <= area.getBottom(); by += block)
        for (int bx = area.getX(); bx + block <= area.getRight(); bx += block)
        {
            double d[3] {};
            for (int y = by; y < by + block; ++y)
                for (int x = bx; x < bx + block; ++x)
                {
                    const auto p = pa.getPixelColour (x, y), q = pb.getPixelColour (x, y);
                    d[0] += p.getRed() - q.getRed();
                    d[1] += p.getGreen() - q.getGreen();
                    d[2] += p.getBlue() - q.getBlue();
                }
            for (const auto channel : d)
            {
                const auto mean = std::abs (channel) / (block * block);
                total += mean;
                largest = juce::jmax (largest, mean);
            }
            blocks += 3;
        }

    return { blocks > 0 ? total / blocks : 0.0, largest };
}

// White lines one pixel wide every five pixels, one way or the other, on black.
inline juce::Image finelyRuled (int w, int h, bool vertical)
{
    juce::Image image (juce::Image::RGB, w, h, false);
    image.clear (image.getBounds(), juce::Colours::black);
    for (int i = 2; i < (vertical ? w : h); i += 5)
        image.clear (vertical ? juce::Rectangle<int> (i, 0, 1, h) : juce::Rectangle<int> (0, i, w, 1), juce::Colours::white);
    return image;
}

// Every pixel the same, and the same size.
inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    if (a.getBounds().isEmpty())
        return true;

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (pa.getPixelColour (x, y) != pb.getPixelColour (x, y))
                return false;

    return true;
}

struct Pixels
{
    int count = 0;
    juce::Rectangle<int> bounds; // of the pixels counted; empty when none
};

// The pixels of an area (clipped to the image) that pass the test.
inline Pixels pixelsWhere (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    Pixels p;
    area = area.getIntersection (image.getBounds());
    int minX = area.getRight(), minY = area.getBottom(), maxX = area.getX() - 1, maxY = area.getY() - 1;

    if (area.isEmpty())
        return p;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (pixels.getPixelColour (x, y)))
            {
                ++p.count;
                minX = juce::jmin (minX, x);
                maxX = juce::jmax (maxX, x);
                minY = juce::jmin (minY, y);
                maxY = juce::jmax (maxY, y);
            }

    if (p.count > 0)
        p.bounds = juce::Rectangle<int>::leftTopRightBottom (minX, minY, maxX + 1, maxY + 1);

    return p;
}

inline Pixels pixelsWhere (const juce::Image& image, const std::function<bool (juce::Colour)>& test)
{
    return pixelsWhere (image, image.getBounds(), test);
}

// A logical rectangle in the device pixels of an image rendered at the scale.
inline juce::Rectangle<int> atScale (juce::Rectangle<int> r, float scale)
{
    return (r.toFloat() * scale).getSmallestIntegerContainer();
}

// A menu item's row in the device pixels of the menu rendered at the scale, inside the frame the
// menu draws along its sides (the menu's border, 2 px).
inline juce::Rectangle<int> itemArea (const qv::snapshot::PopupMenuPreview& menu, int index, float scale)
{
    return atScale (menu.getItemBounds (index), scale).reduced (juce::roundToInt (2 * scale), 0);
}

// A menu drawn in the palette in use: none of the other palette's accent anywhere, the menu's
// own accent on its frame, and every item with a text drawn with that text inside its own row,
// clear of the menu's sides. The highlighted item (its index among the rows, or -1) carries the
// accent in its row.
inline void expectMenuDrawnInPalette (const qv::snapshot::PopupMenuPreview& menu, const juce::Image& image, float scale,
                                      bool alert, int highlightedRow)
{
    SCOPED_TRACE (alert ? "alert palette" : "normal palette");
    ASSERT_EQ (image.getWidth(), juce::roundToInt ((float) menu.getWidth() * scale));

    EXPECT_EQ (pixelsWhere (image, [alert] (juce::Colour c)
                            { return accentOf (! alert, c); })
                   .count,
               0)
        << "the other palette's accent shows in the menu";

    const auto inkOfPalette = [alert] (juce::Colour c)
    { return accentOf (alert, c); };
    EXPECT_GT (pixelsWhere (image, image.getBounds().removeFromLeft (juce::roundToInt (2 * scale)), inkOfPalette).count
                   + pixelsWhere (image, image.getBounds().removeFromTop (juce::roundToInt (2 * scale)), inkOfPalette).count,
               0)
        << "the menu's frame carries the accent";

    for (int i = 0; i < menu.getNumItems(); ++i)
    {
        const auto& item = menu.getItem (i);
        const auto row = itemArea (menu, i, scale);

        if (item.isSeparator || item.text.isEmpty())
            continue;

        SCOPED_TRACE ("item \"" + item.text + "\"");

        const auto own = pixelsWhere (image, row, litOnMenu);
        ASSERT_GT (own.count, 10) << "no text drawn";
        EXPECT_TRUE (row.reduced (juce::roundToInt (2 * scale), 0).contains (own.bounds))
            << "text " << own.bounds.toString() << " reaches the menu's sides " << row.toString();
        EXPECT_GE (own.bounds.getHeight(), juce::roundToInt (5 * scale)) << "text too flat to read";

        if (i == highlightedRow)
        {
            EXPECT_GT (pixelsWhere (image, row, inkOfPalette).count, 10) << "the highlighted item has no accent";
        }
    }
}

// The rendering of a menu preview at the scale, checked as above.
inline juce::Image renderMenuAndCheck (qv::snapshot::PopupMenuPreview& menu, float scale, bool alert, int highlightedRow)
{
    const auto image = qv::snapshot::render (menu, scale);
    expectMenuDrawnInPalette (menu, image, scale, alert, highlightedRow);
    return image;
}
} // namespace qvtest
