/*
 * Evaluates, writes and parses drawn modulation curves, and turns a sync choice index into a cycle
 * length in beats. valueAt clamps the point count to 2 ... 32, finds the segment holding t, then
 * applies step, bend and smoothing in that order. toString writes the mode and each point in use
 * with fixed decimals. fromString reads that form back, clamping each field, skipping items that
 * do not parse, and sorting the points so that the segment search in valueAt holds.
 */
#include "Curve.h"
#include "Parameters.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qv
{
namespace
{
// A ',' from the host's locale would break the text form.
juce::String fixed (float v, int decimals) { return fixedDecimals (v, decimals); }

bool isBlank (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads an integer as C's atoi does, but saturates instead of overflowing, so a long run of
// digits can never wrap round into a small, valid-looking number.
int readLeadingInt (const juce::String& text) noexcept
{
    // Leading blanks and one sign are accepted, as in atoi: "  12abc" gives 12 and "" gives 0.
    auto p = text.getCharPointer();
    while (isBlank (*p))
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    juce::int64 value = 0;
    // Clamping at each digit keeps value at most INT_MAX, so a negative result is at least
    // -INT_MAX and the cast never wraps.
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min<juce::int64> (value * 10 + (*p - '0'), INT_MAX);

    return (int) (negative ? -value : value);
}

// Indexed by the position of each item in the curves' sync choice list; curveDivBeats clamps the
// index into this table.
constexpr double divBeats[] {
    0.0,         // FREE
    32.0,        // 8 BAR
    16.0,        // 4 BAR
    8.0,         // 2 BAR
    4.0,         // 1 BAR
    3.0,         // 1/2.
    2.0,         // 1/2
    4.0 / 3.0,   // 1/2T
    1.5,         // 1/4.
    1.0,         // 1/4
    2.0 / 3.0,   // 1/4T
    0.75,        // 1/8.
    0.5,         // 1/8
    1.0 / 3.0,   // 1/8T
    0.25,        // 1/16
    1.0 / 6.0,   // 1/16T
    0.125        // 1/32
};
} // namespace

Curve::Curve() noexcept
{
    points[0] = { 0.0f, 1.0f, 0.0f };
    points[1] = { 1.0f, 0.0f, 0.0f };
}

void Curve::sort() noexcept
{
    std::sort (points.begin(), points.begin() + pointsInUse(),
               [] (const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
}

float Curve::valueAt (float t) const noexcept
{
    // At least 2 points, so points[n - 1] and the fallback segment k = n - 2 are always valid,
    // even when numPoints is 0 or 1.
    const auto n = juce::jlimit (2, maxPoints, numPoints);
    t = juce::jlimit (0.0f, 1.0f, t);

    if (t <= points[0].x)
        return points[0].y;
    if (t >= points[(size_t) n - 1].x)
        return points[(size_t) n - 1].y;

    // The loop picks the first segment whose right end lies beyond t, and it relies on the points
    // being sorted by x.
    auto k = n - 2;
    for (int i = 0; i < n - 1; ++i)
    {
        if (t < points[(size_t) i + 1].x)
        {
            k = i;
            break;
        }
    }

    const auto& a = points[(size_t) k];
    const auto& b = points[(size_t) k + 1];
    const auto dx = b.x - a.x;

    // Two points at the same x make a vertical jump, and returning the right value avoids dividing
    // by zero.
    if (dx <= 0.000001f)
        return b.y;
    if (mode == step)
        return a.y;

    auto u = (t - a.x) / dx;
    if (std::abs (a.bend) >= 0.0001f)
    {
        // Keeps u running 0 to 1; a positive bend holds the start value longer.
        const auto bend = juce::jlimit (-0.995f, 0.995f, a.bend);
        // The clamp keeps both ends of the denominator, 1 + bend and 1 - bend, positive. For
        // example, bend 0.5 at u 0.5 gives 0.25 / 1 = 0.25, while u 0 and u 1 still map to 0 and
        // 1.
        u = u * (1.0f - bend) / (1.0f + bend - 2.0f * bend * u);
    }

    const auto w = mode == smooth ? u * u * (3.0f - 2.0f * u) : u;
    return a.y + (b.y - a.y) * w;
}

juce::String Curve::toString() const
{
    juce::String text;
    text << mode << "|";

    for (int i = 0; i < pointsInUse(); ++i)
    {
        const auto& p = points[(size_t) i];
        text << fixed (p.x, 5) << "," << fixed (p.y, 5) << "," << fixed (p.bend, 4) << ";";
    }

    return text;
}

Curve Curve::fromString (const juce::String& text)
{
    const Curve fallback;
    if (text.isEmpty())
        return fallback;

    const auto pieces = juce::StringArray::fromTokens (text, "|", "");
    if (pieces.size() != 2)
        return fallback;

    Curve parsed;
    // Slots beyond the parsed count are left zeroed.
    parsed.points.fill ({});
    auto count = 0;

    for (const auto& item : juce::StringArray::fromTokens (pieces[1], ";", ""))
    {
        // Items past the 32nd are skipped rather than overwriting earlier ones.
        if (item.trim().isEmpty() || count >= maxPoints)
            continue;

        const auto fields = juce::StringArray::fromTokens (item, ",", "");
        if (fields.size() < 3)
            continue;

        const auto x = fields[0].getDoubleValue();
        const auto y = fields[1].getDoubleValue();
        const auto bend = fields[2].getDoubleValue();

        // "nan" and "inf" pass every range limit and would break the sort and the audio.
        if (! (std::isfinite (x) && std::isfinite (y) && std::isfinite (bend)))
            continue;

        parsed.points[(size_t) count++] = { (float) juce::jlimit (0.0, 1.0, x),
                                             (float) juce::jlimit (0.0, 1.0, y),
                                             (float) juce::jlimit (-1.0, 1.0, bend) };
    }

    if (count < 2)
        return fallback;

    parsed.numPoints = count;
    parsed.sort();
    // The mode is clamped, so "7" gives step and "-3" gives linear.
    parsed.mode = juce::jlimit (0, 2, readLeadingInt (pieces[0]));
    return parsed;
}

double curveDivBeats (int div) noexcept
{
    return divBeats[juce::jlimit (0, (int) std::size (divBeats) - 1, div)];
}
} // namespace qv
