/*
 * Computes the shape of the dice roll's expanding ripple and paints it in software. The free
 * functions in qv::roll give the wavefront's radius, the packet's width behind it, the height
 * profile across the packet and its fade over the pulse's life. surfaceAt and displacementAt read
 * these through packetAt, while paint uses frontRadius and packetWidth directly. trigger picks a
 * random shape and starts a 16 ms timer; each tick advances progress by elapsed time over duration
 * and asks the owner to repaint the area. paint draws the ring and two mirrored reflections with
 * packetPass, which turns packetGradient's lookup table into solid-colour pixel runs drawn through
 * the squash.
 */
#include "RollPulse.h"

#include "Clock.h"
#include "Phosphor.h"

#include <array>
#include <cmath>

namespace qv::roll
{
// Clamps t to 0..1 and raises it to 1.42 before the exponential easing, so t outside the range
// gives 0 or 1; dividing by 1 - exp(-drag) lands t = 1 on exactly 1. Example, drag 2 and t 0.5: x
// = 0.5^1.42 ≈ 0.374, 1 - e^-0.747 ≈ 0.526, over 1 - e^-2 ≈ 0.865, gives about 0.61.
float ease (float t, float drag) noexcept
{
    const auto x = std::pow (juce::jlimit (0.0f, 1.0f, t), 1.42f);

    // The limit for a vanishing drag is the plain power curve.
    if (std::abs (drag) < 1.0e-4f)
        return x;

    return (1.0f - std::exp (-drag * x)) / (1.0f - std::exp (-drag));
}

// At t = 1 ease is 1, so the front ends 15 % beyond reach.
float frontRadius (float t, float reach, float drag) noexcept
{
    return 1.15f * reach * ease (t, drag);
}

// The factor 0.75 + 0.5 t widens the packet from 0.75 to 1.25 of its base as progress runs 0..1.
// Example: reach 1314, fraction 0.3, t 0.5 gives 1314 × 0.66 × 0.3 × 1.0 ≈ 260 px.
float packetWidth (float reach, float packetFraction, float t) noexcept
{
    return reach * 0.66f * packetFraction * (0.75f + 0.5f * t);
}

// Smoothstep on an already clamped q: 0 at 0, 1 at 1, flat at both ends; paint passes 1 -
// progress, which lies in 0..1 whenever it draws.
float smooth (float q) noexcept
{
    return q * q * (3.0f - 2.0f * q);
}

namespace
{
// The position is clamped between the edges, so x below e0 gives 0 and x above e1 gives 1; e0 and
// e1 must differ.
float smoothstep (float e0, float e1, float x) noexcept
{
    const auto q = juce::jlimit (0.0f, 1.0f, (x - e0) / (e1 - e0));
    return q * q * (3.0f - 2.0f * q);
}
} // namespace

float rippleHeight (float u) noexcept
{
    const auto a = (u - 0.34f) / 0.23f;
    const auto b = (u - 0.72f) / 0.20f;
    return (std::exp (-a * a) - 0.22f * std::exp (-b * b)) * smoothstep (0.0f, 0.13f, u) * (1.0f - smoothstep (0.82f, 1.0f, u));
}

// u counts how far r lies behind the front in packet widths: 0 at the front, 1 one width behind.
// The width is packetWidth capped at the front's radius, then raised to at least 18 px. Example:
// radius 400, width 200, r 300 gives u = 0.5.
PacketPoint packetAt (float t, float r, float reach, float drag, float packetFraction) noexcept
{
    const auto radius = frontRadius (t, reach, drag);
    PacketPoint p;
    p.width = juce::jmax (18.0f, juce::jmin (radius, packetWidth (reach, packetFraction, t)));
    p.u = (radius - r) / p.width;
    return p;
}

// A quick rise over t 0..0.045 times a fall over t 0.62..1: 0 at both ends of the life and 1
// between the two ramps.
float rippleLife (float t) noexcept
{
    return smoothstep (0.0f, 0.045f, t) * (1.0f - smoothstep (0.62f, 1.0f, t));
}

juce::Colour unpremultiplied (juce::PixelARGB pixel) noexcept
{
    const int a = pixel.getAlpha();

    // At alpha 255 premultiplying changes nothing and at alpha 0 there is nothing to divide by, so
    // the pixel is taken as it stands.
    if (a == 0 || a == 255)
        return juce::Colour (pixel);

    // The smallest value that premultiplies, (v a + 127) >> 8, to the channel's.
    const auto channel = [a] (int premultiplied)
    {
        // The ceiling of (256 p - 127) / a, clamped to a byte. Example, a = 128 and p = 64: 16384
        // / 128 = 128, and (128 × 128 + 127) >> 8 is 64 again, while 127 would give 63.
        return (juce::uint8) juce::jlimit (0, 255, (256 * premultiplied - 127 + a - 1) / a);
    };

    return juce::Colour ((juce::uint8) channel (pixel.getRed()), channel (pixel.getGreen()), channel (pixel.getBlue()), (juce::uint8) a);
}
} // namespace qv::roll

//==============================================================================
void RollPulse::trigger (juce::Point<float> newOrigin, juce::Colour newColour, juce::Rectangle<float> newArea)
{
    // Progress restarts at 0 and both clocks at now, so the first tick measures time from the
    // trigger and a running pulse starts over from its origin.
    origin = newOrigin;
    colour = newColour;
    area = newArea;
    progress = 0.0f;
    lastTickMs = triggerMs = qv::Clock::nowMs();

    // Seeded from the high-resolution tick count rather than a fixed seed, so the shape varies
    // from trigger to trigger.
    juce::Random random ((juce::int64) juce::Time::getHighResolutionTicks());
    const auto twoPi = juce::MathConstants<float>::twoPi;
    // Each shape value is drawn from a fixed range: cycles 0.31..0.46, packetFraction 0.25..0.36,
    // drag 1.9..2.6, duration 6.4..8.1 s, seed a full turn, anisotropy 0.03..0.065, axis a half
    // turn (a squash along axis and along axis + pi is the same).
    cycles = 0.31f + 0.15f * random.nextFloat();
    packetFraction = 0.25f + 0.11f * random.nextFloat();
    drag = 1.9f + 0.7f * random.nextFloat();
    duration = 6.4f + 1.7f * random.nextFloat();
    seed = twoPi * random.nextFloat();
    anisotropy = 0.03f + 0.035f * random.nextFloat();
    axis = juce::MathConstants<float>::pi * random.nextFloat();

    // Nothing shows until the first tick lifts progress above 0.
    startTimer (16);
}

// Hands over the shape and the trigger time; cycles, origin, colour and area stay with the pulse.
RippleMotion RollPulse::motion() const noexcept
{
    RippleMotion m;
    m.duration = duration;
    m.drag = drag;
    m.packetFraction = packetFraction;
    m.seed = seed;
    m.axis = axis;
    m.anisotropy = anisotropy;
    m.startMs = triggerMs;
    return m;
}

// Progress advances by clock time, not by tick count, so a late callback does not slow the wave:
// 40 ms since the last tick with an 8 s duration adds 0.005.
void RollPulse::timerCallback()
{
    const auto now = qv::Clock::nowMs();
    // Clamped at 0, so a clock that steps backwards never rewinds the wave.
    const auto dt = juce::jmax (0.0, (now - lastTickMs) / 1000.0);
    lastTickMs = now;

    // The duration is kept above 1 ms so the division stays finite.
    progress += (float) dt / juce::jmax (0.001f, duration);
    const auto ended = progress >= 1.0f;

    if (ended)
    {
        // Clamped to exactly 1 so isRunning turns false and paint draws nothing from here on.
        progress = 1.0f;
        stopTimer();
    }

    if (onRepaint)
        onRepaint (area.getSmallestIntegerContainer());

    // Idle again, so the repaint just asked for erases the last ring.
    if (ended)
        progress = 0.0f;
}

void RollPulse::paint (juce::Graphics& g) const
{
    const auto p = progress;

    if (! (p > 0.0f && p < 1.0f))
        return;

    // The amplitude fades from 0.145 to 0: at p = 0.5, smooth(0.5) = 0.5 gives 0.0725, and below
    // 0.002 (p above about 0.93) nothing is drawn.
    const auto q = 1.0f - p;
    const auto amplitude = qv::roll::smooth (q) * 0.145f;

    if (amplitude < 0.002f)
        return;

    const auto L = reach();
    const auto radius = qv::roll::frontRadius (p, L, drag);
    // Capping the width at the radius keeps every ring radius radius - s width at 0 or more.
    const auto width = juce::jmin (qv::roll::packetWidth (L, packetFraction, p), radius);

    packetPass (g, origin, radius, width, amplitude);

    // Faint reflections off the area's top and left edges.
    if (0.42f * amplitude > 0.004f)
    {
        // Each reflection is centred on the origin mirrored across its edge (y' = 2 top - y, x' =
        // 2 left - x); the left one is a further 15 % fainter, about 36 % of the ring.
        packetPass (g, { origin.x, 2.0f * area.getY() - origin.y }, radius, width, 0.42f * amplitude);
        packetPass (g, { 2.0f * area.getX() - origin.x, origin.y }, radius, width, 0.42f * 0.85f * amplitude);
    }

    // The banding strength fades with the pulse, from 0.6 at the start to 0 at the end.
    Phosphor::dissolveBanding (g, area, qv::roll::smooth (q) * 0.6f);
}

juce::ColourGradient RollPulse::packetGradient (juce::Point<float> centre, float radius, float width, float amplitude) const
{
    // Both end colours are transparent and the edge point lies one radius above the centre, so a
    // stop at position x sits x × radius from the centre.
    juce::ColourGradient gradient (juce::Colours::transparentBlack, centre,
                                   juce::Colours::transparentBlack, { centre.x, centre.y - radius }, true);
    const auto diagonal = area.getTopLeft().getDistanceFrom (area.getBottomRight());
    // k is the distance inside which the falloff is full and m the distance where it reaches 0;
    // for a 1314 px diagonal, k ≈ 118 px and m ≈ 2497 px.
    const auto k = diagonal > 1.0f ? juce::jmax (40.0f, 0.09f * diagonal) : 0.09f;
    const auto m = diagonal > 1.0f ? 1.9f * diagonal : 1.9f;
    const auto twoPi = juce::MathConstants<float>::twoPi;

    // Light bands and faint dark troughs across the packet, front (s near 0) to back.
    constexpr int numStops = 191;
    std::array<juce::Colour, numStops + 1> stops;
    std::array<float, numStops + 1> ringRadius {};
    int lastInked = 0;

    for (int i = 1; i <= numStops; ++i)
    {
        const auto s = (float) i / 192.0f;
        const auto rr = radius - s * width;
        // 0 at both ends of the packet, with a peak of about 0.28 near s = 0.2, so the brightest
        // bands sit close to the front.
        const auto envelope = 3.2f * std::pow (s, 0.95f) * std::exp (-3.2f * s) * std::pow (1.0f - s, 1.2f);
        // cycles sets how many cosine periods run across the packet; the small sine term, phased
        // by seed, wobbles the band spacing.
        const auto wave = std::cos (twoPi * cycles * (std::pow (s, 1.07f) + 0.055f * std::sin (7.3f * s + seed)));
        const auto falloff = std::pow (k / juce::jmax (rr, k), 0.24f)
                           * std::pow (juce::jlimit (0.0f, 1.0f, 1.0f - rr / m), 0.55f);

        // Positive half waves add light in the pulse's colour; negative ones darken with black at
        // 12 % of that strength. Both use the squared half wave, which lies between 0.25 and 1.
        if (wave >= 0.0f)
        {
            const auto band = (wave + 1.0f) * 0.5f;
            stops[(size_t) i] = colour.withAlpha (juce::jlimit (0.0f, 1.0f, envelope * amplitude * band * band * falloff));
        }
        else
        {
            const auto trough = (1.0f - wave) * 0.5f;
            stops[(size_t) i] = juce::Colours::black.withAlpha (juce::jlimit (0.0f, 1.0f, envelope * amplitude * trough * trough * 0.12f * falloff));
        }

        ringRadius[(size_t) i] = rr;

        if (stops[(size_t) i].getAlpha() > 0)
            lastInked = i;
    }

    // If every stop's alpha rounded to 0, the gradient keeps only its transparent ends, which
    // packetPass detects through isInvisible.
    if (lastInked == 0)
        return gradient;

    for (int i = 1; i <= numStops; ++i)
        gradient.addColour (juce::jlimit (0.002, 0.998, (double) (ringRadius[(size_t) i] / radius)), stops[(size_t) i]);

    return gradient;
}

juce::AffineTransform RollPulse::squashAbout (juce::Point<float> centre) const noexcept
{
    // Moves centre to the origin, turns the axis onto x, stretches x by 1 + anisotropy and narrows
    // y by 1 - anisotropy, then turns and moves back, so centre stays fixed. With anisotropy 0.04,
    // a circle of radius 100 becomes an ellipse with semi-axes 104 and 96.
    return juce::AffineTransform::translation (-centre.x, -centre.y)
        .rotated (-axis)
        .scaled (1.0f + anisotropy, 1.0f - anisotropy)
        .rotated (axis)
        .translated (centre.x, centre.y);
}

void RollPulse::packetPass (juce::Graphics& g, juce::Point<float> centre, float radius, float width, float amplitude) const
{
    // Nothing is drawn until the front has grown past 2 px.
    if (radius <= 2.0f)
        return;

    const auto gradient = packetGradient (centre, radius, width, amplitude);

    if (gradient.isInvisible())
        return;

    const auto squash = squashAbout (centre);

    // The bands are faint, so the gradient's lookup table (as the renderer makes it for this
    // transform and pixel scale) holds long runs of one colour. Each run is filled in solid
    // colour over exactly the pixels whose centres a radial gradient fill would give that run
    // (row by row, in whole device pixels, so neighbouring runs never share a pixel): the same
    // picture at a fraction of the gradient's cost per pixel, and the runs left fully
    // transparent (most of the packet) cost nothing.
    const auto rawScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // A non-finite or non-positive scale falls back to 1, which keeps the divisions below defined.
    const auto pixelScale = std::isfinite (rawScale) && rawScale > 0.0f ? rawScale : 1.0f;
    juce::HeapBlock<juce::PixelARGB> table;
    const auto entries = gradient.createLookupTable (squash.scaled (pixelScale), table);

    // In device pixels: a pixel centre p takes entry round (|M (p - c)| / step), with M undoing
    // the squash.
    const auto step = (double) radius * pixelScale / (double) juce::jmax (1, entries - 1);
    // The inverse maps a device offset back into the circular frame in which the table's entries
    // are spaced evenly.
    const auto unsquash = squash.inverted();
    const auto cx = (double) (centre.x * pixelScale), cy = (double) (centre.y * pixelScale);
    const auto m00 = (double) unsquash.mat00, m01 = (double) unsquash.mat01;
    const auto m10 = (double) unsquash.mat10, m11 = (double) unsquash.mat11;
    const auto a = m00 * m00 + m10 * m10;      // |M (u, v)|^2 = a u^2 + b u v + c v^2
    const auto b = 2.0 * (m00 * m01 + m10 * m11);
    const auto c = m01 * m01 + m11 * m11;

    juce::Graphics::ScopedSaveState saved (g);
    // One unit is now one device pixel, so the clip bounds and the integer rows and columns below
    // are whole device pixels.
    g.addTransform (juce::AffineTransform::scale (1.0f / pixelScale));
    const auto clip = g.getClipBounds();

    // The pixels of a row whose centres lie nearer than r: [first, last).
    const auto within = [&] (double r, double v, int& first, int& last)
    {
        const auto bv = b * v;
        const auto discriminant = bv * bv - 4.0 * a * (c * v * v - r * r);

        // No real roots, or one touching root, means the row misses the ellipse; a non-positive r,
        // the inner edge of the first run, covers nothing.
        if (r <= 0.0 || discriminant <= 0.0)
        {
            first = last = 0;
            return;
        }

        const auto root = std::sqrt (discriminant);
        // Pixel x has its centre at x + 0.5, so floor + 1 and ceil keep only centres strictly
        // between the roots. With roots at ±3 and cx = 10.5, first is 8 and last is 13.
        first = juce::jlimit (clip.getX(), clip.getRight(), (int) std::floor ((-bv - root) / (2.0 * a) + cx - 0.5) + 1);
        last = juce::jlimit (clip.getX(), clip.getRight(), (int) std::ceil ((-bv + root) / (2.0 * a) + cx - 0.5));
        last = juce::jmax (first, last);
    };

    // Rows the ring can reach: the squash stretches by at most 1 + anisotropy.
    const auto reachRows = (double) radius * pixelScale * (1.0 + std::abs ((double) anisotropy)) + 2.0;
    const auto top = juce::jmax (clip.getY(), (int) std::floor (cy - reachRows));
    const auto bottom = juce::jmin (clip.getBottom(), (int) std::ceil (cy + reachRows));
    juce::RectangleList<int> spans;

    // Walks the table in runs of identical entries; run [i, end) covers distances (i - 0.5) step
    // to (end - 0.5) step, the band that rounds to those entries.
    for (int i = 0; i < entries;)
    {
        const auto pixel = table[i];
        int end = i + 1;

        while (end < entries && table[end].getNativeARGB() == pixel.getNativeARGB())
            ++end;

        // Fully transparent runs are skipped with no per-pixel work.
        if (pixel.getAlpha() > 0)
        {
            const auto inner = ((double) i - 0.5) * step, outer = ((double) end - 0.5) * step;
            spans.clear();

            // A row crossing the ring gives the pixels inside the outer ellipse but not the inner
            // one: one span if the row misses the hole, else up to two, left and right of it.
            for (int y = top; y < bottom; ++y)
            {
                const auto v = (double) y + 0.5 - cy;
                int outerFirst, outerLast, innerFirst, innerLast;
                within (outer, v, outerFirst, outerLast);

                if (outerLast <= outerFirst)
                    continue;

                within (inner, v, innerFirst, innerLast);

                if (innerLast <= innerFirst)
                {
                    spans.addWithoutMerging ({ outerFirst, y, outerLast - outerFirst, 1 });
                    continue;
                }

                if (innerFirst > outerFirst)
                    spans.addWithoutMerging ({ outerFirst, y, innerFirst - outerFirst, 1 });

                if (outerLast > innerLast)
                    spans.addWithoutMerging ({ innerLast, y, outerLast - innerLast, 1 });
            }

            if (! spans.isEmpty())
            {
                // Each run is clipped to its own spans and filled with one rectangle over their
                // bounds, so only span pixels change; the saved state restores the clip for the
                // next run.
                juce::Graphics::ScopedSaveState run (g);

                if (g.reduceClipRegion (spans))
                {
                    // The colour whose solid fill reproduces the table's premultiplied pixel.
                    g.setColour (qv::roll::unpremultiplied (pixel));
                    g.fillRect (spans.getBounds());
                }
            }
        }

        i = end;
    }
}

float RollPulse::surfaceAt (float r) const noexcept
{
    if (! isRunning())
        return 0.0f;

    // packetAt's width has an 18 px floor and no squash, so this height can differ slightly from
    // the painted bands.
    const auto packet = qv::roll::packetAt (progress, r, reach(), drag, packetFraction);

    if (! packet.inside())
        return 0.0f;

    return qv::roll::rippleHeight (packet.u) * qv::roll::rippleLife (progress);
}

float RollPulse::displacementAt (float r) const noexcept
{
    // Points within 2 px of the origin are not moved.
    if (r < 2.0f || ! isRunning())
        return 0.0f;

    const auto packet = qv::roll::packetAt (progress, r, reach(), drag, packetFraction);

    if (! packet.inside())
        return 0.0f;

    // The refraction of the OpenGL ripple: the slope of the surface bends the picture outwards
    // behind the crest and inwards in the trough, weaker far from the origin.
    const auto slope = (qv::roll::rippleHeight (packet.u + 0.012f) - qv::roll::rippleHeight (packet.u - 0.012f)) / 0.024f;
    // spread is 1 up to r = 110 and falls as r^-0.3 beyond: at r = 880 it is 8^-0.3 ≈ 0.54.
    const auto spread = std::pow (110.0f / juce::jmax (110.0f, r), 0.30f);
    // 3.2 px per unit of slope, faded with the ripple's life and kept within ±24 px.
    return juce::jlimit (-24.0f, 24.0f, 3.2f * slope * spread * qv::roll::rippleLife (progress));
}
