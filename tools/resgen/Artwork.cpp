/*
 * Draws the tool's built-in images in code and encodes each one as PNG. Logos and the brand mark
 * are stroked from a small table of letter polylines onto an InkCanvas. The canvas keeps a signed
 * distance per pixel and turns it into anti-aliased alpha over a transparent background. Backdrops
 * are opaque gradients, shaded by a light and a vignette, with a pattern function added per pixel.
 * makeImages runs a fixed list of jobs, each building one Image, and hands it to encodePng
 * together with its resource name, file name and size.
 */
#include "Artwork.h"

#include "SynthDsp.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace resgen
{
namespace
{
// A point in the glyph's own units (cap height 1, y down) before text() scales it, or in pixels
// after that.
struct Point
{
    double x, y;
};

using Stroke = std::vector<Point>;

struct Glyph
{
    // The letter's advance in cap heights, before spacing is added; 'I' has 0, so only the spacing
    // separates it from its neighbours.
    double width;
    std::vector<Stroke> strokes;
};

// An arc as a polyline: centre, radii, angles in degrees (0 = right, 90 = down).
Stroke arc (double cx, double cy, double rx, double ry, double fromDeg, double toDeg, int steps = 24)
{
    Stroke s;
    // steps segments need steps + 1 points; for 0 to 360 degrees the last point repeats the first,
    // which closes the ring.
    for (int i = 0; i <= steps; ++i)
    {
        const auto a = (fromDeg + (toDeg - fromDeg) * i / steps) * pi / 180.0;
        s.push_back ({ cx + rx * std::cos (a), cy + ry * std::sin (a) });
    }
    return s;
}

// Appends b's points after a's, so the result is drawn as one continuous polyline, including the
// segment that joins the two.
Stroke join (Stroke a, const Stroke& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// A geometric monoline alphabet on a cap height of 1 (y down), just the letters we draw.
const std::map<char, Glyph>& glyphs()
{
    // Built once, on first use. Coordinates lie in 0..width across and 0..1 down; 'R' and 'U' join
    // straight pieces to arcs so that each is one stroke without gaps.
    static const std::map<char, Glyph> table {
        { 'A', { 0.70, { { { 0.0, 1.0 }, { 0.35, 0.0 }, { 0.70, 1.0 } }, { { 0.13, 0.64 }, { 0.57, 0.64 } } } } },
        { 'E', { 0.52, { { { 0.52, 0.0 }, { 0.0, 0.0 }, { 0.0, 1.0 }, { 0.52, 1.0 } }, { { 0.0, 0.5 }, { 0.44, 0.5 } } } } },
        { 'F', { 0.50, { { { 0.50, 0.0 }, { 0.0, 0.0 }, { 0.0, 1.0 } }, { { 0.0, 0.5 }, { 0.42, 0.5 } } } } },
        { 'I', { 0.00, { { { 0.0, 0.0 }, { 0.0, 1.0 } } } } },
        { 'K', { 0.58, { { { 0.0, 0.0 }, { 0.0, 1.0 } }, { { 0.58, 0.0 }, { 0.0, 0.6 } }, { { 0.2, 0.43 }, { 0.6, 1.0 } } } } },
        { 'L', { 0.48, { { { 0.0, 0.0 }, { 0.0, 1.0 }, { 0.48, 1.0 } } } } },
        { 'M', { 0.76, { { { 0.0, 1.0 }, { 0.0, 0.0 }, { 0.38, 0.62 }, { 0.76, 0.0 }, { 0.76, 1.0 } } } } },
        { 'N', { 0.62, { { { 0.0, 1.0 }, { 0.0, 0.0 }, { 0.62, 1.0 }, { 0.62, 0.0 } } } } },
        { 'O', { 0.86, { arc (0.43, 0.5, 0.43, 0.5, 0.0, 360.0, 48) } } },
        { 'R', { 0.58, { join (join ({ { 0.0, 1.0 }, { 0.0, 0.0 }, { 0.30, 0.0 } }, arc (0.30, 0.27, 0.26, 0.27, -90.0, 90.0)),
                               { { 0.0, 0.54 } }),
                         { { 0.28, 0.54 }, { 0.58, 1.0 } } } } },
        { 'T', { 0.60, { { { 0.0, 0.0 }, { 0.60, 0.0 } }, { { 0.30, 0.0 }, { 0.30, 1.0 } } } } },
        { 'U', { 0.62, { join (join ({ { 0.0, 0.0 } }, arc (0.31, 0.69, 0.31, 0.31, 180.0, 0.0)), { { 0.62, 0.0 } }) } } },
        { 'W', { 0.92, { { { 0.0, 0.0 }, { 0.23, 1.0 }, { 0.46, 0.25 }, { 0.69, 1.0 }, { 0.92, 0.0 } } } } },
        { 'X', { 0.60, { { { 0.0, 0.0 }, { 0.60, 1.0 } }, { { 0.60, 0.0 }, { 0.0, 1.0 } } } } },
    };
    return table;
}

// Anti-aliased strokes with round ends: the distance of every pixel to the nearest segment,
// turned into coverage over one pixel.
class InkCanvas
{
public:
    // Every pixel starts 1e9 away from any ink, so it paints fully transparent until a segment
    // comes near it.
    InkCanvas (int w, int h) : width (w), height (h), distance ((size_t) w * (size_t) h, 1.0e9) {}

    void segment (Point a, Point b, double halfWidth)
    {
        // Pixels further than halfWidth + 1 from the segment get no coverage, so only the
        // segment's bounding box, grown by that reach and clipped to the canvas, is visited.
        const auto reach = halfWidth + 1.0;
        const auto x0 = std::max (0, (int) std::floor (std::min (a.x, b.x) - reach));
        const auto x1 = std::min (width - 1, (int) std::ceil (std::max (a.x, b.x) + reach));
        const auto y0 = std::max (0, (int) std::floor (std::min (a.y, b.y) - reach));
        const auto y1 = std::min (height - 1, (int) std::ceil (std::max (a.y, b.y) + reach));
        const auto dx = b.x - a.x, dy = b.y - a.y;
        // The floor keeps a zero-length segment from dividing by zero; such a segment then draws a
        // round dot of radius halfWidth.
        const auto len2 = std::max (dx * dx + dy * dy, 1.0e-12);

        for (int y = y0; y <= y1; ++y)
        {
            for (int x = x0; x <= x1; ++x)
            {
                const auto px = x + 0.5 - a.x, py = y + 0.5 - a.y;
                // Projecting onto the segment and clamping t to 0..1 makes an end point the
                // nearest point for pixels past either end, which gives the round caps.
                const auto t = std::clamp ((px * dx + py * dy) / len2, 0.0, 1.0);
                const auto ex = px - t * dx, ey = py - t * dy;
                auto& d = distance[(size_t) y * (size_t) width + (size_t) x];
                // The distance to the stroke's edge, negative inside. Keeping the minimum over all
                // segments draws their union, so overlapping strokes never add up to darker ink.
                d = std::min (d, std::sqrt (ex * ex + ey * ey) - halfWidth);
            }
        }
    }

    void polyline (const Stroke& s, double halfWidth)
    {
        for (size_t i = 1; i < s.size(); ++i)
            segment (s[i - 1], s[i], halfWidth);
    }

    // Text in the monoline alphabet: left edge x, top y, cap height h, stroke weight as a fraction of h.
    void text (const std::string& letters, double x, double y, double h, double weight, double spacing)
    {
        for (auto c : letters)
        {
            // std::map::at throws std::out_of_range for any letter not in the table, lower case
            // included.
            const auto& g = glyphs().at (c);
            for (const auto& s : g.strokes)
            {
                Stroke placed;
                for (auto p : s)
                    placed.push_back ({ x + p.x * h, y + p.y * h });
                polyline (placed, 0.5 * weight * h);
            }
            // Spacing is a fraction of the cap height, like the glyph widths, so it scales with
            // the text.
            x += (g.width + spacing) * h;
        }
    }

    static double textWidth (const std::string& letters, double h, double spacing)
    {
        double w = 0.0;
        for (auto c : letters)
            w += (glyphs().at (c).width + spacing) * h;
        // The loop adds spacing after every letter; the last one is taken back, so the width ends
        // at the last letter's advance.
        return w - spacing * h;
    }

    // Coverage times the ink colour into an RGBA image with a transparent background.
    void paintInto (Image& image, std::uint8_t r, std::uint8_t g, std::uint8_t b) const
    {
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                // Coverage runs linearly across one pixel around the edge: a distance of -0.5 or
                // less is full ink, 0.5 or more is none, and a centre exactly on the edge gets
                // 0.5, which is alpha 128.
                const auto coverage = std::clamp (0.5 - distance[(size_t) y * (size_t) width + (size_t) x], 0.0, 1.0);
                // The colour is written into every pixel, transparent ones included, so only alpha
                // carries the shape.
                auto* p = image.pixel (x, y);
                p[0] = r;
                p[1] = g;
                p[2] = b;
                p[3] = (std::uint8_t) std::lround (coverage * 255.0);
            }
        }
    }

private:
    int width, height;
    std::vector<double> distance;
};

// A centred line of text whose weight makes the strokes read well at small sizes.
Image logo (int w, int h, const std::string& letters, double capFraction, double weight, double spacing,
            std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // Cap height in pixels, taken from the image height; for the 420 by 106 logo with 0.56 that is
    // 59.36 px.
    const auto cap = h * capFraction;
    const auto textW = InkCanvas::textWidth (letters, cap, spacing);
    InkCanvas canvas (w, h);
    // Centres the letters' advance box in both directions; the stroke's half width reaches past
    // that box on every side.
    canvas.text (letters, (w - textW) / 2.0, (h - cap) / 2.0, cap, weight, spacing);
    Image image (w, h, true);
    canvas.paintInto (image, r, g, b);
    return image;
}

// The brand mark for the dice face: a ring around a K.
Image brandMark (int size)
{
    InkCanvas canvas (size, size);
    const auto c = size / 2.0;
    // A ring whose radius is 0.36 of the size, drawn with 160 segments; at 1000 px that is a
    // radius of 360 and a stroke 70 px wide.
    canvas.polyline (arc (c, c, size * 0.36, size * 0.36, 0.0, 360.0, 160), size * 0.035);
    const auto cap = size * 0.38;
    const auto glyphW = InkCanvas::textWidth ("K", cap, 0.0);
    // At 1000 px the K is 380 px tall, with a half width of 0.5 * 0.16 * 380 = 30.4 px, and it is
    // centred on the ring's centre.
    canvas.text ("K", c - glyphW / 2.0, c - cap / 2.0, cap, 0.16, 0.0);
    Image image (size, size, true);
    canvas.paintInto (image, 0xf2, 0xf2, 0xf0);
    return image;
}

struct Rgb
{
    double r, g, b;
};

// A dark, plain backdrop: a vertical gradient, a soft light from above, a vignette and a faint
// pattern drawn by the caller, all opaque.
Image backdrop (int w, int h, Rgb top, Rgb bottom, const std::function<double (double, double)>& pattern)
{
    // false means three channels and no alpha, so the backdrop is opaque.
    Image image (w, h, false);
    for (int y = 0; y < h; ++y)
    {
        // Vertical position from 0 to 1 at pixel centres; it also blends the top colour into the
        // bottom one linearly.
        const auto v = (y + 0.5) / h;
        for (int x = 0; x < w; ++x)
        {
            const auto u = (x + 0.5) / w;
            const auto dx = u - 0.5, dy = v - 0.35;
            // A soft light centred at (0.5, 0.35) that brightens by up to 35% there and falls off
            // faster vertically than horizontally.
            const auto glow = 1.0 + 0.35 * std::exp (-(dx * dx * 3.0 + dy * dy * 6.0));
            const auto ex = 2.0 * u - 1.0, ey = 2.0 * v - 1.0;
            // Darkens by up to 30%: to 0.85 at the middle of each edge, where ex*ex + ey*ey is 1,
            // and to 0.7 at the corners, where the sum reaches 2 and the min caps it.
            const auto vignette = 1.0 - 0.30 * std::min (1.0, 0.5 * (ex * ex + ey * ey));
            const auto lift = pattern (x, y);
            // The pattern's lift is added after the gradient is shaded, so lines keep the same
            // brightness everywhere; the clamp keeps the sum within 0..255 before rounding.
            const auto shade = [&] (double a, double b) { return std::clamp ((a + (b - a) * v) * glow * vignette + lift, 0.0, 255.0); };
            auto* p = image.pixel (x, y);
            p[0] = (std::uint8_t) std::lround (shade (top.r, bottom.r));
            p[1] = (std::uint8_t) std::lround (shade (top.g, bottom.g));
            p[2] = (std::uint8_t) std::lround (shade (top.b, bottom.b));
        }
    }
    return image;
}

// Faint lines every `spacing` pixels, one pixel wide.
std::function<double (double, double)> grid (int spacing, double level)
{
    return [spacing, level] (double x, double y)
    {
        // Called with whole pixel coordinates, so the cast is exact; row 0 and column 0 are lines
        // too.
        const auto on = ((int) x % spacing == 0) || ((int) y % spacing == 0);
        return on ? level : 0.0;
    };
}

std::function<double (double, double)> horizontalRules (int spacing, double level)
{
    // Like grid, but only rows whose y is a multiple of spacing are lifted.
    return [spacing, level] (double, double y) { return ((int) y % spacing == 0) ? level : 0.0; };
}

// Faint concentric rings around a point, for the resonator's panel.
std::function<double (double, double)> rings (double cx, double cy, double spacing, double level)
{
    return [=] (double x, double y)
    {
        // Folds the distance from the centre into one ring period. Only the first pixel of each
        // period is lit, fading linearly from level at f = 0 to nothing at f = 1.
        const auto f = std::fmod (std::hypot (x - cx, y - cy), spacing);
        return f < 1.0 ? (1.0 - f) * level : 0.0;
    };
}
} // namespace

std::vector<ImageResource> makeImages()
{
    // The two brand marks are only ever cropped to their ink and scaled down; 1000 pixels square
    // keeps them sharp at every editor scale; at 4500 square each would cost 80 MB once decoded.
    constexpr int brandSize = 1000;

    struct Job
    {
        const char* resourceName;
        const char* fileName;
        std::function<Image()> make;
    };

    // Names pass unchanged into ImageResource, and the order of this table is the order of the
    // returned vector.
    const Job jobs[] {
        { "KIRUfullblk01_png", "KIRU-full-blk-01.png", [] { return logo (brandSize, brandSize, "KIRU", 0.16, 0.15, 0.42, 0x14, 0x14, 0x16); } },
        { "fenwix_logo_png", "fenwix_logo.png", [] { return logo (420, 106, "FENWIX", 0.56, 0.13, 0.26, 0xe8, 0xe6, 0xe0); } },
        { "KIRUtrs_png", "KIRU-trs.png", [] { return brandMark (brandSize); } },
        { "tolma_logo_png", "tolma_logo.png", [] { return logo (3010, 552, "TOLMA", 0.62, 0.12, 0.32, 0xd8, 0xd8, 0xd4); } },
        { "master_bg_png", "master_bg.png", [] { return backdrop (1536, 1024, { 26, 28, 31 }, { 12, 13, 15 }, horizontalRules (4, 1.5)); } },
        { "matrix_bg_png", "matrix_bg.png", [] { return backdrop (720, 1080, { 20, 23, 24 }, { 10, 11, 12 }, grid (36, 5.0)); } },
        { "bg_resonator_png", "bg_resonator.png", [] { return backdrop (1400, 460, { 22, 24, 27 }, { 11, 12, 14 }, rings (700.0, 230.0, 28.0, 6.0)); } },
        { "bg_master_png", "bg_master.png", [] { return backdrop (760, 1140, { 24, 25, 28 }, { 11, 12, 13 }, grid (38, 4.0)); } },
        { "bg_modulators_png", "bg_modulators.png", [] { return backdrop (760, 1140, { 21, 24, 26 }, { 10, 12, 13 }, horizontalRules (19, 4.0)); } },
    };

    std::vector<ImageResource> out;
    for (const auto& job : jobs)
    {
        // Each image is built, encoded and dropped before the next one, so only one decoded image
        // exists at a time.
        const auto image = job.make();
        out.push_back ({ job.resourceName, job.fileName, image.width, image.height, encodePng (image) });
    }
    return out;
}
} // namespace resgen
