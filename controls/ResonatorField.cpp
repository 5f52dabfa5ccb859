#include "ResonatorField.h"

#include "Clock.h"
#include "Phosphor.h"
#include "ResonatorCurve.h"

#include <optional>
#include <vector>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
using ResonatorCurve::withAlpha;

constexpr float twoPi = juce::MathConstants<float>::twoPi;
const juce::Colour teal (0xff1e6b7a);

float smooth (float u) noexcept
{
    u = juce::jlimit (0.0f, 1.0f, u);
    return u * u * (3.0f - 2.0f * u);
}

// Things fade out within 26 % of the width from the sides and 38 % of the height from the top
// and bottom.
float edgeWeight (float x, float y) noexcept
{
    return smooth (juce::jmin (x, 1.0f - x) / 0.26f) * smooth (juce::jmin (y, 1.0f - y) / 0.38f);
}

// The slow sideways drift that the whole sky shares.
float skyDrift (float t) noexcept
{
    return 0.9f * 0.02f * std::sin (0.012f * t);
}

// A disc of radius r about a centre, in the accent colour fading out along the radius through
// the given (position, alpha) stops, the last of which is transparent. Filled as the bounding
// square: outside the radius the gradient is transparent anyway, and a square spares the
// ellipse's path and edge table, which cost more than the few pixels of a star. Where the
// layer's pixels are at hand (one unit to one pixel) the square is filled on them directly.
void fillGlow (juce::Graphics& g, juce::Image::BitmapData* pixels, juce::Point<float> centre, float r,
               juce::Colour colour, std::initializer_list<std::pair<double, float>> stops)
{
    juce::ColourGradient gradient;
    gradient.point1 = centre;
    gradient.point2 = centre.translated (r, 0.0f);
    gradient.isRadial = true;

    for (const auto& [position, alpha] : stops)
        gradient.addColour (position, withAlpha (colour, alpha));

    if (pixels != nullptr)
    {
        ResonatorField::fillRadialSquare (*pixels, centre, r, gradient);
        return;
    }

    g.setGradientFill (gradient);
    g.fillRect (juce::Rectangle<float> (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r));
}

// The cloud gradient's table, along the radius, and its index by squared distance.
constexpr int gradientSteps = 256;
constexpr int squaredSteps = 4096;

// The gradient table's entry for each step of the squared distance (0..1 of the radius).
const std::array<juce::uint16, squaredSteps + 1>& entryForSquaredDistance()
{
    static const auto map = []
    {
        std::array<juce::uint16, squaredSteps + 1> m {};

        for (int k = 0; k <= squaredSteps; ++k)
        {
            const auto u = std::sqrt (juce::jmin (1.0f, ((float) k + 0.5f) / (float) squaredSteps));
            m[(size_t) k] = (juce::uint16) juce::jmin (gradientSteps, (int) (u * (float) gradientSteps));
        }

        return m;
    }();
    return map;
}

// Premultiplied source over premultiplied destination, both as native 0xAARRGGBB words. A valid
// premultiplied source cannot overflow a channel, so unlike PixelARGB::blend this needs no clamp.
inline juce::uint32 over (juce::uint32 dst, juce::uint32 src) noexcept
{
    const auto keep = 256u - (src >> 24);
    const auto rb = (((dst & 0x00ff00ffu) * keep) >> 8) & 0x00ff00ffu;
    const auto ag = (((dst >> 8) & 0x00ff00ffu) * keep) & 0xff00ff00u;
    return src + rb + ag;
}

// A premultiplied colour scaled by a coverage of 0..256.
inline juce::uint32 scaled (juce::uint32 colour, juce::uint32 coverage) noexcept
{
    const auto rb = (((colour & 0x00ff00ffu) * coverage) >> 8) & 0x00ff00ffu;
    const auto ag = (((colour >> 8) & 0x00ff00ffu) * coverage) & 0xff00ff00u;
    return rb + ag;
}

// over() along a row, four pixels at a time where SSE2 is there: the same sums per channel
// (each product fits sixteen bits), so the same pixels.
inline void overRow (juce::uint32* to, const juce::uint32* from, int count) noexcept
{
    int x = 0;
   #if defined (__SSE2__)
    const auto zero = _mm_setzero_si128();
    const auto full = _mm_set1_epi16 (256);

    const auto scaledHalf = [&] (__m128i dst, __m128i src)
    {
        auto alpha = _mm_shufflelo_epi16 (src, _MM_SHUFFLE (3, 3, 3, 3));
        alpha = _mm_shufflehi_epi16 (alpha, _MM_SHUFFLE (3, 3, 3, 3));
        return _mm_srli_epi16 (_mm_mullo_epi16 (dst, _mm_sub_epi16 (full, alpha)), 8);
    };

    for (; x + 4 <= count; x += 4)
    {
        const auto src = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (from + x));
        const auto dst = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (to + x));
        const auto lo = scaledHalf (_mm_unpacklo_epi8 (dst, zero), _mm_unpacklo_epi8 (src, zero));
        const auto hi = scaledHalf (_mm_unpackhi_epi8 (dst, zero), _mm_unpackhi_epi8 (src, zero));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (to + x), _mm_add_epi32 (src, _mm_packus_epi16 (lo, hi)));
    }
   #endif

    for (; x < count; ++x)
        to[x] = over (to[x], from[x]);
}

// The stretch of a cloud's row that lies wholly inside its ellipse: where it starts, how many
// pixels, and the distance from the centre and the squared distance in table steps at its start.
struct CloudRun
{
    juce::uint32* pixels = nullptr;
    int count = 0;
    float dx = 0.0f, steps = 0.0f;
};

// The cloud's premultiplied colours by table step, and the table entry for a squared distance.
struct CloudColours
{
    const juce::uint32* table;
    const juce::uint16* entryFor;
    float toSteps;
};

constexpr int cloudChunk = 256;

// Along a row the squared distance steps by additions, one after the other: those chains are the
// slow part. Here N runs step side by side over their next n pixels (n at most the chunk and
// every run's count), each making exactly the additions it makes alone, so the chains overlap;
// the colours are gathered and then laid over four pixels at a time.
template <int N>
void stepCloudRuns (CloudRun* runs, int n, const CloudColours& c) noexcept
{
    juce::uint32 gathered[N][cloudChunk];
    float steps[N], dx[N];

    for (int r = 0; r < N; ++r)
    {
        steps[r] = runs[r].steps;
        dx[r] = runs[r].dx;
    }

    for (int k = 0; k < n; ++k)
    {
        for (int r = 0; r < N; ++r)
        {
            gathered[r][k] = c.table[c.entryFor[juce::jmin (squaredSteps, (int) steps[r])]];
            steps[r] += (2.0f * dx[r] + 1.0f) * c.toSteps;
            dx[r] += 1.0f;
        }
    }

    for (int r = 0; r < N; ++r)
    {
        runs[r].steps = steps[r];
        runs[r].dx = dx[r];
        overRow (runs[r].pixels, gathered[r], n);
        runs[r].pixels += n;
        runs[r].count -= n;
    }
}

// Lays a few rows' runs over their pixels, four, two or one side by side while they last.
void blendCloudRuns (CloudRun* runs, int count, const CloudColours& c) noexcept
{
    for (;;)
    {
        int left = 0;

        for (int r = 0; r < count; ++r)
            if (runs[r].count > 0)
                runs[left++] = runs[r];

        count = left;

        if (count == 0)
            return;

        const auto group = count >= 4 ? 4 : (count >= 2 ? 2 : 1);
        auto n = cloudChunk;

        for (int r = 0; r < group; ++r)
            n = juce::jmin (n, runs[r].count);

        if (group == 4)
            stepCloudRuns<4> (runs, n, c);
        else if (group == 2)
            stepCloudRuns<2> (runs, n, c);
        else
            stepCloudRuns<1> (runs, n, c);
    }
}

struct Layer
{
    int count;
    float sizeLo, sizeHi, brightLo, brightHi, spread, speed;
};
} // namespace

// The clouds are the largest shapes of the sky and so faint that only a few levels of alpha tell
// them apart, yet JUCE's radial gradient fill (a square root per pixel through a generic blend)
// spent more than half of each frame on them. This fills the same shape row by row: the squared
// distance steps along a row by additions and picks the colour from a table of the gradient's
// premultiplied colours; only the pixels on the ellipse's edge work out how much of them it covers.
void ResonatorField::blendCloud (juce::Image::BitmapData& layer, juce::Point<float> centre, float rx, float ry,
                                 juce::Colour colour, float a)
{
    // Nothing would reach even one level of alpha.
    if (! (rx > 0.5f && ry > 0.5f) || ! (a * 255.0f >= 0.5f))
        return;

    std::array<juce::uint32, gradientSteps + 1> table;

    for (int i = 0; i <= gradientSteps; ++i)
    {
        const auto u = (float) i / (float) gradientSteps;
        const auto alpha = u < 0.42f ? a * (1.0f - 0.66f * u / 0.42f) : 0.34f * a * (1.0f - u) / 0.58f;
        table[(size_t) i] = withAlpha (colour, alpha).getPixelARGB().getNativeARGB();
    }

    // A faint cloud rounds to nothing well inside its ellipse: only the disc where the table
    // still holds colour is visited (with a pixel and a half to spare), the rest would leave the
    // layer as it is.
    auto lastLit = gradientSteps;

    while (lastLit >= 0 && table[(size_t) lastLit] == 0)
        --lastLit;

    if (lastLit < 0)
        return;

    const auto litRadius = rx * juce::jmin (1.0f, (float) (lastLit + 2) / (float) gradientSteps) + 1.5f;

    const auto& entryFor = entryForSquaredDistance();
    const auto invRx = 1.0f / rx, invRy = 1.0f / ry;
    const auto toSteps = (float) squaredSteps * invRx * invRx;
    const auto halfWidthAt = [&] (float dy)
    {
        const auto q = 1.0f - (dy * invRy) * (dy * invRy);
        return q > 0.0f ? rx * std::sqrt (q) : -1.0f;
    };

    // A pixel that the ellipse's edge crosses, covered in part.
    const auto blendEdge = [&] (juce::uint32* pixel, float dx, float dy)
    {
        const auto u2 = (dx * dx + dy * dy) * invRx * invRx;

        if (u2 >= 1.0f)
            return;

        const auto ex = dx * invRx, ey = dy * invRy;
        const auto gx = ex * invRx, gy = ey * invRy;
        const auto distance = (1.0f - (ex * ex + ey * ey)) / (2.0f * std::sqrt (gx * gx + gy * gy) + 1.0e-6f);
        const auto coverage = juce::jlimit (0.0f, 1.0f, 0.5f + distance);

        if (coverage > 0.0f)
            *pixel = over (*pixel, scaled (table[entryFor[(size_t) (u2 * (float) squaredSteps)]],
                                           (juce::uint32) juce::roundToInt (coverage * 256.0f)));
    };

    // The insides of the rows are laid over four rows at a time (see blendCloudRuns).
    const CloudColours colours { table.data(), entryFor.data(), toSteps };
    std::array<CloudRun, 4> pending;
    int pendingCount = 0;
    const auto reachY = juce::jmin (ry, litRadius);
    const auto top = juce::jmax (0, (int) std::floor (centre.y - reachY));
    const auto bottom = juce::jmin (layer.height - 1, (int) std::ceil (centre.y + reachY));

    for (int y = top; y <= bottom; ++y)
    {
        const auto dy = (float) y + 0.5f - centre.y;
        const auto ady = std::abs (dy);
        // The widest and the narrowest extent of the ellipse across this row of pixels.
        const auto outer = halfWidthAt (juce::jmax (0.0f, ady - 0.5f));
        const auto inner = halfWidthAt (ady + 0.5f);

        if (outer < 0.0f || ady >= litRadius)
            continue;

        const auto lit = std::sqrt (litRadius * litRadius - dy * dy);
        const auto left = juce::jmax (0, (int) std::floor (centre.x - juce::jmin (outer, lit)));
        const auto right = juce::jmin (layer.width - 1, (int) std::ceil (centre.x + juce::jmin (outer, lit)));

        if (left > right)
            continue;

        // Pixels whose every corner lies inside the ellipse: |dx| + 0.5 <= inner.
        auto innerLeft = right + 1, innerRight = right;

        if (inner >= 0.5f)
        {
            innerLeft = juce::jlimit (left, right + 1, (int) std::ceil (centre.x - inner));
            innerRight = juce::jlimit (innerLeft - 1, right, (int) std::floor (centre.x + inner - 1.0f));
        }

        auto* row = reinterpret_cast<juce::uint32*> (layer.getLinePointer (y));
        const auto dxAt = [&] (int x) { return (float) x + 0.5f - centre.x; };

        for (int x = left; x < innerLeft; ++x)
            blendEdge (row + x, dxAt (x), dy);

        if (innerRight >= innerLeft)
        {
            auto& run = pending[(size_t) pendingCount++];
            run.pixels = row + innerLeft;
            run.count = innerRight - innerLeft + 1;
            run.dx = dxAt (innerLeft);
            run.steps = (run.dx * run.dx + dy * dy) * toSteps;

            if (pendingCount == (int) pending.size())
            {
                blendCloudRuns (pending.data(), pendingCount, colours);
                pendingCount = 0;
            }
        }

        for (int x = juce::jmax (innerLeft, innerRight + 1); x <= right; ++x)
            blendEdge (row + x, dxAt (x), dy);
    }

    blendCloudRuns (pending.data(), pendingCount, colours);
}

// The steps of the software renderer's fillRect with a gradient on an untransformed context whose
// clip is the whole image: the rectangle cut to the image, its edge table, the gradient moved by
// half a pixel onto pixel centres, a lookup table of three entries per pixel of radius, and the
// renderer's own radial filler.
void ResonatorField::fillRadialSquare (juce::Image::BitmapData& layer, juce::Point<float> centre, float r,
                                       const juce::ColourGradient& gradient)
{
    const auto square = juce::Rectangle<float> ((float) layer.width, (float) layer.height)
                            .getIntersection ({ centre.x - r, centre.y - r, 2.0f * r, 2.0f * r });

    if (square.isEmpty() || gradient.getNumColours() < 2)
        return;

    juce::EdgeTable edges (square);
    edges.clipToRectangle ({ layer.width, layer.height });

    if (edges.isEmpty())
        return;

    auto shifted = gradient;
    shifted.point1 += juce::Point<float> (-0.5f, -0.5f);
    shifted.point2 += juce::Point<float> (-0.5f, -0.5f);

    const auto entries = juce::jlimit (1, juce::jmax (1, (shifted.getNumColours() - 1) << 8),
                                       3 * (int) shifted.point1.getDistanceFrom (shifted.point2));
    // Sized for the largest glow of a sky, so a frame allocates nothing here.
    thread_local std::vector<juce::PixelARGB> table;
    table.resize ((size_t) entries);
    shifted.createLookupTable (table.data(), entries);

    using namespace juce::RenderingHelpers;
    EdgeTableFillers::Gradient<juce::PixelARGB, GradientPixelIterators::Radial> filler (layer, shifted, {}, table.data(),
                                                                                        entries);
    edges.iterate (filler);
}

ResonatorField::ResonatorField()
{
    setInterceptsMouseClicks (false, false);
    lastTickMs = qv::Clock::nowMs();
    startTimer (33);
}

ResonatorField::~ResonatorField()
{
    stopTimer();
}

void ResonatorField::resized()
{
    backdrop = {};
    skyLayer = {};
    ditherLayer = {};
    backdropScale = 1.0f;
    stars.clear();
    clouds.clear();
}

void ResonatorField::timerCallback()
{
    const auto in = std::isfinite (levelIn) ? juce::jlimit (0.0f, 1.0f, levelIn) : 0.0f;
    fastLevel += (in - fastLevel) * 0.5f;
    slowLevel += (in - slowLevel) * 0.075f;
    transient = juce::jlimit (0.0f, 1.0f, (fastLevel - slowLevel) * 2.4f);

    const auto now = qv::Clock::nowMs();
    const auto dt = (now - lastTickMs) / 1000.0;
    lastTickMs = now;
    const auto step = dt < 0.001 ? 0.016f : (dt > 0.08 ? 1.28f : (float) (16.0 * dt));

    clock += (fastLevel * 0.1f + 0.055f + transient * 0.16f) * step;
    repaint();
}

std::array<int, 3> ResonatorField::starCounts (int width, int height)
{
    const auto area = juce::jmax (0, width) * juce::jmax (0, height);
    return { area >= 68400 ? juce::jmin (area / 380, 520) : 180,
             area >= 66000 ? juce::jmin (area / 1100, 170) : 60,
             area >= 67200 ? juce::jmin (area / 4800, 40) : 14 };
}

juce::Point<float> ResonatorField::cursorCentre() const
{
    return { juce::jlimit (0.04f, 0.96f, cutoffNorm) * (float) getWidth(), 0.3f * (float) getHeight() };
}

float ResonatorField::binAt (float x) const noexcept
{
    const auto p = 95.0f * juce::jlimit (0.0f, 1.0f, x);
    const auto i = (int) p;
    const auto j = juce::jmin (i, 94) + 1;
    return bins[(size_t) i] + (p - (float) i) * (bins[(size_t) j] - bins[(size_t) i]);
}

//==============================================================================
void ResonatorField::buildBackdrop (float scale)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    backdropScale = scale;
    backdrop = juce::Image (juce::Image::ARGB, juce::roundToInt (w * scale), juce::roundToInt (h * scale), true);

    {
        // Drawn in the image's own pixels: a radial gradient under a scaling transform is filled
        // pixel by pixel through that transform, several times slower.
        juce::Graphics g (backdrop);
        const auto sw = w * scale, sh = h * scale;
        const juce::Colour shade (0xff060b08);
        juce::ColourGradient vignette (shade.withAlpha ((juce::uint8) 0xcc), sw / 2.0f, sh / 2.0f,
                                       juce::Colours::transparentBlack, sw / 2.0f + 0.55f * sw, sh / 2.0f, true);
        vignette.addColour (0.4, shade.withAlpha ((juce::uint8) 0x73));
        vignette.addColour (0.72, shade.withAlpha ((juce::uint8) 0x1f));
        g.setGradientFill (vignette);
        g.fillEllipse (sw / 2.0f - 0.55f * sw, sh / 2.0f - 0.7f * sh, 1.1f * sw, 1.4f * sh);
    }

    skyLayer = juce::Image (juce::Image::ARGB, backdrop.getWidth(), backdrop.getHeight(), false);
    ditherLayer = juce::Image (juce::Image::ARGB, backdrop.getWidth(), backdrop.getHeight(), true);

    {
        juce::Graphics g (ditherLayer);
        g.addTransform (juce::AffineTransform::scale (scale));
        Phosphor::dissolveBanding (g, { 0.0f, 0.0f, w, h }, 1.0f);
    }

    // Dust, one grain per device pixel, thinning out towards the edges. It keeps the accent it
    // was made with until the backdrop is made again.
    const auto iw = backdrop.getWidth(), ih = backdrop.getHeight();

    if (iw * ih < 26)
        return;

    juce::Image::BitmapData pixels (backdrop, juce::Image::BitmapData::readWrite);
    juce::Random random (0x5a11ed);
    const auto grains = (iw * ih) / 26;

    for (int n = 0; n < grains; ++n)
    {
        const auto x = random.nextInt (iw);
        const auto y = random.nextInt (ih);
        const auto e = edgeWeight ((float) x / (float) iw, (float) y / (float) ih);

        if (e < 0.02f || random.nextFloat() > e)
            continue;

        const auto alpha = e * (0.02f + 0.05f * random.nextFloat());
        pixels.setPixelColour (x, y, pixels.getPixelColour (x, y).overlaidWith (withAlpha (Phosphor::ink, alpha)));
    }
}

void ResonatorField::buildStars()
{
    const auto counts = starCounts (getWidth(), getHeight());
    const Layer layers[] = { { counts[0], 0.5f, 1.0f, 0.06f, 0.16f, 0.42f, 0.004f },
                             { counts[1], 0.9f, 1.7f, 0.14f, 0.34f, 0.26f, 0.011f },
                             { counts[2], 1.8f, 3.2f, 0.36f, 0.78f, 0.18f, 0.024f } };
    juce::Random random (0xc0ffee);
    auto r = [&random] { return random.nextFloat(); };

    stars.clear();
    stars.reserve ((size_t) (counts[0] + counts[1] + counts[2]));

    for (int layer = 0; layer < 3; ++layer)
    {
        const auto& l = layers[layer];

        for (int i = 0; i < l.count; ++i)
        {
            Star s {};
            s.x = r();
            // Two draws, so the stars crowd towards the middle height.
            const auto a = r();
            const auto b = r();
            s.y = juce::jlimit (0.0f, 1.0f, (a + b - 1.0f) * l.spread + 0.52f);
            s.brightness = l.brightLo + r() * (l.brightHi - l.brightLo);
            s.size = l.sizeLo + r() * (l.sizeHi - l.sizeLo);
            s.twinkleRate = r() * 2.1f + 0.3f;
            s.twinklePhase = r() * twoPi;

            if (layer == 2)
            {
                s.halo = r() < 0.55f ? r() * 8.0f + 5.0f : 0.0f;
                s.streak = r() < 0.1f ? r() * 0.03f + 0.025f : 0.0f;
            }

            s.driftX = (r() * 0.9f + 0.55f) * l.speed;
            s.driftY = (r() * 0.5f + 0.35f) * s.driftX;
            s.driftRate = r() * 0.16f + 0.06f;
            s.driftPhase = r() * twoPi;
            s.lift = (r() * 0.6f + 0.7f) * ((float) layer * 0.55f + 0.35f);
            stars.push_back (s);
        }
    }
}

void ResonatorField::buildClouds()
{
    juce::Random random (0x4eb01a);
    auto r = [&random] { return random.nextFloat(); };

    clouds.clear();
    clouds.reserve (14);

    for (int i = 0; i < 14; ++i)
    {
        Cloud c {};
        c.x = r();
        const auto a = r();
        const auto b = r();
        c.y = juce::jlimit (0.05f, 0.85f, (a + b - 1.0f) * 0.26f + 0.52f);
        c.width = r() * 0.65f + 0.3f;
        c.height = (r() * 0.4f + 0.45f) * c.width;
        c.alpha = r() * 0.026f + 0.016f;
        c.swayX = r() * 0.07f + 0.03f;
        c.swayY = r() * 0.03f + 0.01f;
        c.rate = r() * 0.13f + 0.05f;
        c.phase = r() * twoPi;
        c.teal = r() < 0.3f;
        clouds.push_back (c);
    }
}

//==============================================================================
void ResonatorField::drawClouds (float w, float h)
{
    const auto t = clock;
    const auto lift = transient * 0.45f + fastLevel * 0.62f + 0.62f;
    const auto s = backdropScale;

    // The frame starts from the backdrop.
    const juce::Image::BitmapData from (backdrop, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData sky (skyLayer, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < sky.height; ++y)
        std::memcpy (sky.getLinePointer (y), from.getLinePointer (y), (size_t) (sky.width * sky.pixelStride));

    for (const auto& c : clouds)
    {
        const auto ph = c.rate * t + c.phase;
        const auto val = binAt (c.x);
        const auto breathe = std::sin (ph * 0.71f + 1.1f) * 0.2f + 0.86f;
        const auto a = edgeWeight (c.x, c.y) * lift * c.alpha * (val * 1.3f + 0.35f);
        const juce::Point<float> centre ((c.x + c.swayX * std::sin (ph) + skyDrift (t)) * w,
                                         (c.y + c.swayY * std::cos (1.37f * ph) - 0.3f * (val - 0.35f)) * h);

        blendCloud (sky, centre * s, breathe * c.width * h * s, breathe * c.height * h * s,
                    c.teal ? teal : Phosphor::ink, a);
    }
}

void ResonatorField::stepBins()
{
    const auto k = transient * 0.22f + 0.1f;

    for (int i = 0; i < numBins; ++i)
    {
        const auto v = resonator != nullptr ? ResonatorCurve::heightAt (*resonator, (float) i / 95.0f, params) : 0.25f;
        auto& bin = bins[(size_t) i];
        bin += k * (v - bin);
    }
}

void ResonatorField::drawStars (juce::Graphics& g, juce::Image::BitmapData* pixels, float w, float h, float glow) const
{
    const auto t = clock;
    const auto drift = skyDrift (t);
    const auto haloGrowth = transient * 0.55f + fastLevel * 0.4f + 0.8f;

    for (const auto& s : stars)
    {
        const auto tw = (std::sin (s.twinkleRate * t + s.twinklePhase) * 0.5f + 0.5f) * 0.72f + 0.28f;
        const auto a = s.brightness * tw * glow * edgeWeight (s.x, s.y) * (binAt (s.x) * 1.55f + 0.22f);

        if (a < 0.012f)
            continue;

        const auto ph2 = s.driftRate * t + s.driftPhase;
        const auto px = s.x + std::sin (ph2) * s.driftX + drift;
        const auto py = s.y + std::cos (0.83f * ph2) * s.driftY - 0.34f * (binAt (px) - 0.35f) * s.lift;
        const juce::Point<float> at (px * w, py * h);

        if (s.halo > 0.0f)
            fillGlow (g, pixels, at, haloGrowth * (tw * 0.45f + 0.75f) * s.halo, Phosphor::ink,
                      { { 0.0, a * 0.16f }, { 0.3, a * 0.055f }, { 1.0, 0.0f } });

        fillGlow (g, pixels, at, s.size * 2.1f, Phosphor::ink,
                  { { 0.0, a }, { 0.26, a * 0.68f }, { 0.58, a * 0.22f }, { 1.0, 0.0f } });

        if (s.streak > 0.0f)
        {
            const auto top = s.y * h, length = s.streak * h;
            g.setGradientFill ({ withAlpha (Phosphor::ink, a * 0.55f), s.x * w, top,
                                 withAlpha (Phosphor::ink, 0.0f), s.x * w, top + length, false });
            g.fillRect (juce::Rectangle<float> (s.x * w - 0.5f, top, 1.0f, length));
        }
    }
}

void ResonatorField::drawCursor (juce::Graphics& g, float glow) const
{
    const auto c = cursorCentre();
    const auto pulse = std::sin (0.6f * clock) * 0.45f + 0.55f;
    const auto k = glow * (resNorm * 0.42f + 0.34f) * (pulse * 0.28f + 0.72f);
    const auto radius = resNorm * 16.0f + 11.0f;
    const auto arm = resNorm * 11.0f + 5.0f;

    fillGlow (g, nullptr, c, radius, Phosphor::ink, { { 0.0, k * 0.22f }, { 0.28, k * 0.115f }, { 0.58, k * 0.04f }, { 1.0, 0.0f } });

    auto drawArm = [&] (juce::Rectangle<float> bar, juce::Point<float> end)
    {
        g.setGradientFill ({ withAlpha (Phosphor::ink, k * 0.55f), c, withAlpha (Phosphor::ink, 0.0f), end, false });
        g.fillRect (bar);
    };

    drawArm ({ c.x, c.y - 0.5f, arm, 1.0f }, c.translated (arm, 0.0f));
    drawArm ({ c.x - 0.5f, c.y, 1.0f, arm }, c.translated (0.0f, arm));
    drawArm ({ c.x - arm, c.y - 0.5f, arm, 1.0f }, c.translated (-arm, 0.0f));
    drawArm ({ c.x - 0.5f, c.y - arm, 1.0f, arm }, c.translated (0.0f, -arm));

    fillGlow (g, nullptr, c, 3.6f, Phosphor::ink, { { 0.0, k }, { 0.3, k * 0.7f }, { 1.0, 0.0f } });
}

void ResonatorField::paint (juce::Graphics& g)
{
    const auto width = getWidth(), height = getHeight();

    if (width < 4 || height < 4)
        return;

    const auto w = (float) width, h = (float) height;
    const auto scale = Phosphor::physicalScale (g, 1.0f);

    if (! backdrop.isValid() || std::abs (scale - backdropScale) > 0.01f)
        buildBackdrop (scale);

    if (stars.empty())
        buildStars();

    if (clouds.empty())
        buildClouds();

    // The whole frame is composed in the sky layer at the backdrop's resolution and drawn once:
    // backdrop, clouds (on the previous frame's curve), stars and cursor (on this one's), dither.
    drawClouds (w, h);
    stepBins();

    {
        const auto glow = juce::jmin (transient * 0.62f + fastLevel * 0.74f + 0.34f, 1.55f);
        juce::Graphics sky (skyLayer);
        sky.addTransform (juce::AffineTransform::scale (backdropScale));
        // At one pixel per unit the stars are filled on the layer's pixels directly.
        std::optional<juce::Image::BitmapData> pixels;

        if (backdropScale == 1.0f)
            pixels.emplace (skyLayer, juce::Image::BitmapData::readWrite);

        drawStars (sky, pixels ? &*pixels : nullptr, w, h, glow);
        drawCursor (sky, glow);
    }

    layDither();

    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Images take the opacity of the current colour, which the caller may have left lowered.
    g.setOpacity (1.0f);
    g.drawImageTransformed (skyLayer, juce::AffineTransform::scale (1.0f / backdropScale));
}

void ResonatorField::layDither()
{
    const juce::Image::BitmapData dither (ditherLayer, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData sky (skyLayer, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < sky.height; ++y)
    {
        auto* to = reinterpret_cast<juce::uint32*> (sky.getLinePointer (y));
        const auto* from = reinterpret_cast<const juce::uint32*> (dither.getLinePointer (y));

        overRow (to, from, sky.width);
    }
}
