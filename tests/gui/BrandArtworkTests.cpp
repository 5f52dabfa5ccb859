// The brand artwork: cropping a logo to its ink, drawing it as a fitted white silhouette, and
// sampling its ink for the particle morph; with the built-in logos and with made-up ones.
#include "BinaryData.h"
#include "BrandArtwork.h"
#include "SnapshotKit.h"

#include <gtest/gtest.h>

namespace
{
juce::Image builtIn (const char* name)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (name, size);
    return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}

// An image of the format, cleared, with the rectangle filled in the colour.
juce::Image withInk (juce::Image::PixelFormat format, int w, int h, juce::Rectangle<int> ink, juce::Colour colour)
{
    juce::Image image (format, w, h, true);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = ink.getY(); y < ink.getBottom(); ++y)
        for (int x = ink.getX(); x < ink.getRight(); ++x)
            data.setPixelColour (x, y, colour);
    return image;
}

// The bounds of the pixels with any alpha, and the largest alpha.
struct Drawn
{
    juce::Rectangle<int> bounds;
    int maxAlpha = 0;
    bool allWhite = true;
};

Drawn drawnIn (const juce::Image& image)
{
    Drawn d;
    int minX = image.getWidth(), minY = image.getHeight(), maxX = -1, maxY = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getAlpha() == 0)
                continue;
            minX = juce::jmin (minX, x); maxX = juce::jmax (maxX, x);
            minY = juce::jmin (minY, y); maxY = juce::jmax (maxY, y);
            d.maxAlpha = juce::jmax (d.maxAlpha, (int) c.getAlpha());
            d.allWhite = d.allWhite && c.getRed() == c.getGreen() && c.getGreen() == c.getBlue()
                         && std::abs ((int) c.getRed() - (int) c.getAlpha()) <= 1;
        }
    if (maxX >= minX)
        d.bounds = { minX, minY, maxX - minX + 1, maxY - minY + 1 };
    return d;
}

// The silhouette drawn into a 168 x 28 area at (10, 6) of a 200 x 40 canvas, 4 pixels per unit.
juce::Image drawWordmark (const juce::Image& logo, float opacity)
{
    return qv::snapshot::renderPainting (200, 40, 4.0f, [&] (juce::Graphics& g)
    { qv::drawBrandWordmark (g, logo, { 10.0f, 6.0f, 168.0f, 28.0f }, opacity); }, juce::Colours::transparentBlack);
}
} // namespace

TEST (BrandArtwork, WordmarkContentCropsToVisiblePixels)
{
    struct Case
    {
        const char* what;
        juce::Image image;
        juce::Rectangle<int> expected;   // empty: a null image
    };

    const Case cases[] = {
        { "ARGB with a transparent border", withInk (juce::Image::ARGB, 40, 30, { 5, 7, 20, 9 }, juce::Colours::red), { 5, 7, 20, 9 } },
        { "alpha 1 counts, whatever the colour", withInk (juce::Image::ARGB, 40, 30, { 3, 2, 1, 1 }, juce::Colour (0x01000000)), { 3, 2, 1, 1 } },
        { "no transparent pixel", withInk (juce::Image::ARGB, 12, 8, { 0, 0, 12, 8 }, juce::Colours::black), { 0, 0, 12, 8 } },
        { "RGB is whole", juce::Image (juce::Image::RGB, 17, 9, true), { 0, 0, 17, 9 } },
        { "single channel", withInk (juce::Image::SingleChannel, 30, 30, { 10, 11, 4, 5 }, juce::Colours::white), { 10, 11, 4, 5 } },
        { "fully transparent", juce::Image (juce::Image::ARGB, 30, 20, true), {} },
        { "null", juce::Image(), {} },
    };

    for (const auto& c : cases)
    {
        const auto cropped = qv::wordmarkContent (c.image);

        if (c.expected.isEmpty())
        {
            EXPECT_FALSE (cropped.isValid()) << c.what;
            continue;
        }

        ASSERT_TRUE (cropped.isValid()) << c.what;
        EXPECT_EQ (cropped.getBounds(), c.expected.withZeroOrigin()) << c.what;

        // A view of the source's pixels, not a copy.
        if (c.image.getFormat() == juce::Image::ARGB)
        {
            auto source = c.image;
            source.setPixelAt (c.expected.getX(), c.expected.getY(), juce::Colour (0xff123456));
            EXPECT_EQ (cropped.getPixelAt (0, 0), juce::Colour (0xff123456)) << c.what;
        }
    }
}

TEST (BrandArtwork, DrawingKeepsAspectLeftAlignedAndCentredVertically)
{
    // 2:1 fills the height: 56 x 28 at the area's left edge.
    const auto wide2 = drawnIn (drawWordmark (withInk (juce::Image::ARGB, 100, 50, { 0, 0, 100, 50 }, juce::Colours::red), 1.0f));
    EXPECT_NEAR (wide2.bounds.getX(), 40, 1);
    EXPECT_NEAR (wide2.bounds.getWidth(), 56 * 4, 2);
    EXPECT_NEAR (wide2.bounds.getY(), 24, 1);
    EXPECT_NEAR (wide2.bounds.getHeight(), 28 * 4, 2);
    EXPECT_EQ (wide2.maxAlpha, 255);
    EXPECT_TRUE (wide2.allWhite) << "the logo's own colour shows";

    // 10:1 fills the width: 168 x 16.8, centred in the 28 high area.
    const auto wide10 = drawnIn (drawWordmark (withInk (juce::Image::ARGB, 500, 50, { 0, 0, 500, 50 }, juce::Colours::blue), 1.0f));
    EXPECT_NEAR (wide10.bounds.getX(), 40, 1);
    EXPECT_NEAR (wide10.bounds.getWidth(), 168 * 4, 2);
    EXPECT_NEAR (wide10.bounds.getY(), (6.0 + 5.6) * 4, 1);
    EXPECT_NEAR (wide10.bounds.getHeight(), 16.8 * 4, 2);

    // Opacity: half, clamped above 1, nothing at 0 or for a null image.
    const auto logo = withInk (juce::Image::ARGB, 100, 50, { 0, 0, 100, 50 }, juce::Colours::red);
    EXPECT_NEAR (drawnIn (drawWordmark (logo, 0.5f)).maxAlpha, 128, 1);
    EXPECT_EQ (drawnIn (drawWordmark (logo, 1.5f)).maxAlpha, 255);
    EXPECT_EQ (drawnIn (drawWordmark (logo, 0.0f)).maxAlpha, 0);
    EXPECT_EQ (drawnIn (drawWordmark (logo, -1.0f)).maxAlpha, 0);
    EXPECT_EQ (drawnIn (drawWordmark ({}, 1.0f)).maxAlpha, 0);
}

TEST (BrandArtwork, InkSampleOfAPlainBlockIsEvenAndSized)
{
    // A logo that fills the whole wordmark space: the ink is 168 x 28 units.
    const auto block = withInk (juce::Image::ARGB, 336, 56, { 0, 0, 336, 56 }, juce::Colours::white);
    const auto ink = qv::BrandMorph::sampleInk (block);

    ASSERT_EQ ((int) ink.points.size(), qv::BrandMorph::inkPoints);
    EXPECT_NEAR (ink.dotRadius, 1.15 * std::sqrt (504.0 * 84.0 / (16200.0 * juce::MathConstants<double>::pi)), 1.0e-4);

    // Equal steps of ink along x; heights spread by the golden ratio over the column.
    for (int i = 0; i < qv::BrandMorph::inkPoints; i += 97)
        EXPECT_NEAR (ink.points[(size_t) i].x, ((double) i + 0.5) * 168.0 / 1800.0, 0.01) << i;

    double meanY = 0.0;
    for (auto p : ink.points)
        meanY += p.y;
    EXPECT_NEAR (meanY / 1800.0, 14.0, 0.2);
}

TEST (BrandArtwork, InkSamplesOfTheBuiltInLogos)
{
    for (auto name : { "KIRUfullblk01_png", "fenwix_logo_png" })
    {
        const auto logo = qv::wordmarkContent (builtIn (name));
        ASSERT_TRUE (logo.isValid()) << name;

        const auto ink = qv::BrandMorph::sampleInk (logo);
        ASSERT_EQ ((int) ink.points.size(), 1800) << name;
        EXPECT_GT (ink.dotRadius, 0.05f) << name;
        EXPECT_LT (ink.dotRadius, 1.0f) << name;

        for (size_t i = 0; i < ink.points.size(); ++i)
        {
            const auto p = ink.points[i];
            ASSERT_TRUE (p.x >= 0.0f && p.x <= 168.0f && p.y >= 0.0f && p.y <= 28.0f) << name << " point " << i;
            if (i > 0)
            {
                ASSERT_GE (p.x, ink.points[i - 1].x) << name << " point " << i;
            }
        }

        // The same image gives the same points.
        const auto again = qv::BrandMorph::sampleInk (logo);
        EXPECT_EQ (again.points, ink.points) << name;
        EXPECT_EQ (again.dotRadius, ink.dotRadius) << name;
    }

    for (const auto& empty : { juce::Image(), juce::Image (juce::Image::ARGB, 50, 20, true) })
    {
        const auto ink = qv::BrandMorph::sampleInk (empty);
        EXPECT_TRUE (ink.points.empty());
        EXPECT_EQ (ink.dotRadius, 0.3f);
    }
}

TEST (BrandArtwork, MorphMovesOver1100msAndReversesFromWhereItIs)
{
    qv::BrandMorph morph;
    EXPECT_FALSE (morph.isMoving());
    morph.targetPosition = 1.0f;
    morph.startMs = 1000.0;
    ASSERT_TRUE (morph.isMoving());

    morph.advance (1000.0);
    EXPECT_EQ (morph.position, 0.0f);
    morph.advance (1550.0);
    EXPECT_FLOAT_EQ (morph.position, 0.5f);
    morph.advance (1275.0);   // smoothstep at a quarter
    EXPECT_FLOAT_EQ (morph.position, 0.15625f);

    // A click mid-way: from the current position back to 0.
    morph.startPosition = morph.position;
    morph.targetPosition = 0.0f;
    morph.startMs = 1275.0;
    morph.advance (1275.0 + 550.0);
    EXPECT_FLOAT_EQ (morph.position, 0.078125f);
    morph.advance (1275.0 + 1100.0);
    EXPECT_EQ (morph.position, 0.0f);
    EXPECT_FALSE (morph.isMoving());
}

// The built-in logos where the editor draws them: each fits the wordmark area, starting at its
// left edge and filling its width or its height, at scale 1 and 2; and each logo's ink sample
// lies on the ink the logo draws, covering it from end to end (the morph starts and ends there).
TEST (BrandArtwork, BuiltInLogosFitTheWordmarkAreaAndTheirInkSamplesLieOnTheirInk)
{
    for (auto name : { "KIRUfullblk01_png", "fenwix_logo_png" })
    {
        const auto logo = qv::wordmarkContent (builtIn (name));
        ASSERT_TRUE (logo.isValid()) << name;
        const auto ink = qv::BrandMorph::sampleInk (logo);

        for (auto scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (name) + " at scale " + juce::String (scale));
            // The area 168 x 28 at (10, 6), as drawWordmark places it, here at this scale.
            const auto image = qv::snapshot::renderPainting (200, 40, scale, [&] (juce::Graphics& g)
            { qv::drawBrandWordmark (g, logo, { 10.0f, 6.0f, 168.0f, 28.0f }, 1.0f); }, juce::Colours::transparentBlack);
            const auto drawn = drawnIn (image);
            const auto area = juce::Rectangle<float> (10.0f, 6.0f, 168.0f, 28.0f) * scale;

            ASSERT_FALSE (drawn.bounds.isEmpty());
            EXPECT_EQ (drawn.maxAlpha, 255);
            EXPECT_TRUE (area.expanded (1.0f).contains (drawn.bounds.toFloat())) << drawn.bounds.toString();
            EXPECT_NEAR (drawn.bounds.getX(), area.getX(), 1.5f);
            const auto fillsWidth = std::abs (drawn.bounds.getWidth() - area.getWidth()) <= 2.0f * scale;
            const auto fillsHeight = std::abs (drawn.bounds.getHeight() - area.getHeight()) <= 2.0f * scale;
            EXPECT_TRUE (fillsWidth || fillsHeight) << drawn.bounds.toString();
            EXPECT_NEAR (drawn.bounds.toFloat().getCentreY(), area.getCentreY(), 1.5f) << "centred in the height";

            // Nearly every sample point falls on the logo's ink (a point may sit on an
            // anti-aliased edge), and the samples span the drawn logo.
            int onInk = 0;
            float minX = 1.0e9f, maxX = -1.0e9f;
            for (auto p : ink.points)
            {
                const auto at = juce::Point<float> (10.0f + p.x, 6.0f + p.y) * scale;
                const auto x = juce::jlimit (0, image.getWidth() - 1, (int) at.x);
                const auto y = juce::jlimit (0, image.getHeight() - 1, (int) at.y);
                onInk += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
                minX = juce::jmin (minX, at.x);
                maxX = juce::jmax (maxX, at.x);
            }
            EXPECT_GT (onInk, (int) ink.points.size() * 95 / 100) << onInk << " of " << ink.points.size();
            EXPECT_NEAR (minX, (float) drawn.bounds.getX(), 3.0f * scale);
            EXPECT_NEAR (maxX, (float) drawn.bounds.getRight(), 3.0f * scale);
        }
    }
}
