/*
 * Holds the eight dice characters and their neighbours, and the pure steps of a roll. Characters
 * are weighted against the last three picks, picked from a uniform draw and blended. Values are
 * steered inside a character's ranges, resonance is placed from sharpness bounds, curve shapes and
 * matrix rows are built, and the resonance rows are scaled to fit. The two functions that draw
 * take the caller's juce::Random. Every other function takes its random numbers as arguments, so
 * the same inputs give the same outputs.
 */
#include "Dice.h"

#include "ModDest.h"

#include <cmath>

namespace qv::dice
{
// clang-format off
const std::array<DiceCharacter, numCharacters> characters {{
    // name           cutoff          q               damp            drive           spread          mix             key     filter  env     IR      rows
    { "Plate",        0.45f, 0.7f,    2.5f, 7.0f,     0.05f, 0.3f,    0.0f, 0.1f,     0.45f, 0.85f,   0.6f, 0.95f,    0.05f,  0.25f,  0.1f,   0.55f,  2, 4 },
    { "Chamber",      0.1f, 0.32f,    8.0f, 20.0f,    0.25f, 0.6f,    0.0f, 0.15f,    0.6f, 1.0f,     0.45f, 0.8f,    0.05f,  0.3f,   0.05f,  0.7f,   2, 5 },
    { "Metal Comb",   0.7f, 0.95f,    9.0f, 16.0f,    0.0f, 0.1f,     0.0f, 0.25f,    0.1f, 0.45f,    0.85f, 1.0f,    0.15f,  0.55f,  0.2f,   0.25f,  3, 6 },
    { "Tuned Body",   0.05f, 0.25f,   10.0f, 18.0f,   0.05f, 0.25f,   0.0f, 0.2f,     0.05f, 0.35f,   0.7f, 1.0f,     0.85f,  0.2f,   0.15f,  0.3f,   2, 5 },
    { "Gated Slam",   0.35f, 0.65f,   6.0f, 14.0f,    0.1f, 0.4f,     0.1f, 0.6f,     0.35f, 0.8f,    0.8f, 1.0f,     0.1f,   0.3f,   0.95f,  0.45f,  2, 5 },
    { "Dub Throw",    0.12f, 0.4f,    10.0f, 20.0f,   0.3f, 0.7f,     0.15f, 0.7f,    0.55f, 1.0f,    0.5f, 0.85f,    0.1f,   0.85f,  0.2f,   0.6f,   4, 8 },
    { "Telephone",    0.55f, 0.85f,   1.5f, 4.0f,     0.35f, 0.75f,   0.05f, 0.45f,   0.0f, 0.25f,    0.85f, 1.0f,    0.05f,  0.95f,  0.25f,  0.2f,   2, 4 },
    { "Swarm",        0.25f, 0.75f,   4.0f, 12.0f,    0.1f, 0.5f,     0.0f, 0.35f,    0.4f, 1.0f,     0.55f, 0.95f,   0.2f,   0.4f,   0.3f,   0.5f,   6, 10 },
}};
// clang-format on

const std::array<std::array<int, 3>, numCharacters> neighbours {{
    { 1, 3, 7 }, { 0, 5, 7 }, { 3, 4, 7 }, { 0, 2, 5 }, { 2, 5, 6 }, { 1, 3, 7 }, { 2, 4, 5 }, { 0, 2, 5 },
}};

//==============================================================================
std::array<float, numCharacters> characterWeights (const std::array<int, 3>& lastCharacters) noexcept
{
    // The most recent pick is least likely to come again, the one three rolls back nearly as likely as any.
    constexpr float memoryFactors[] { 0.12f, 0.35f, 0.65f };

    std::array<float, numCharacters> weights;
    weights.fill (1.0f);

    // Out-of-range entries such as -1 change nothing. For example, a memory of { 2, 2, -1 } leaves
    // character 2 at 0.12 × 0.35 = 0.042 and the others at 1.
    for (size_t i = 0; i < lastCharacters.size(); ++i)
        if (juce::isPositiveAndBelow (lastCharacters[i], numCharacters))
            weights[(size_t) lastCharacters[i]] *= memoryFactors[i];

    return weights;
}

int pickCharacter (const std::array<float, numCharacters>& weights, float r) noexcept
{
    float sum = 0.0f;
    for (auto w : weights)
        sum += w;

    // For example, with all weights at 1 the sum is 8, so r = 0.3 gives x = 2.4, which goes
    // negative at i = 2. The final return catches an r of 1 or rounding that leaves x at or above
    // 0.
    auto x = r * sum;
    for (int i = 0; i < numCharacters; ++i)
    {
        x -= weights[(size_t) i];
        if (x < 0.0f)
            return i;
    }
    return numCharacters - 1;
}

void rememberCharacter (std::array<int, 3>& lastCharacters, int pick) noexcept
{
    // Shifting from the oldest end first keeps each entry from being overwritten before it is
    // copied.
    lastCharacters[2] = lastCharacters[1];
    lastCharacters[1] = lastCharacters[0];
    lastCharacters[0] = pick;
}

DiceCharacter blendCharacters (const DiceCharacter& a, const DiceCharacter& b, float weight) noexcept
{
    // The blend takes its name from a, and every float field moves linearly towards b.
    const auto mixF = [weight] (float x, float y) { return x + weight * (y - x); };
    // Row counts are rounded, so minRows 2 towards 5 at weight 0.25 gives 2.75, which rounds to 3.
    const auto mixI = [weight] (int x, int y) { return juce::roundToInt ((float) x + weight * (float) (y - x)); };

    return { a.name,
             mixF (a.cutoffLo, b.cutoffLo), mixF (a.cutoffHi, b.cutoffHi),
             mixF (a.qLo, b.qLo), mixF (a.qHi, b.qHi),
             mixF (a.dampLo, b.dampLo), mixF (a.dampHi, b.dampHi),
             mixF (a.driveLo, b.driveLo), mixF (a.driveHi, b.driveHi),
             mixF (a.spreadLo, b.spreadLo), mixF (a.spreadHi, b.spreadHi),
             mixF (a.mixLo, b.mixLo), mixF (a.mixHi, b.mixHi),
             mixF (a.keyChance, b.keyChance), mixF (a.filterChance, b.filterChance),
             mixF (a.envChance, b.envChance), mixF (a.irChance, b.irChance),
             mixI (a.minRows, b.minRows), mixI (a.maxRows, b.maxRows) };
}

float steer (float r) noexcept
{
    // The slope of the cosine is zero at r = 0 and r = 1, so results bunch near the ends. For
    // example, r = 0.25 gives about 0.146 and r = 0.5 gives 0.5.
    return 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * r);
}

float steered (float lo, float hi, float s, float r) noexcept
{
    // The factors 0.65 and 0.35 sum to 1, so s and r in [0, 1) keep the result in [lo, hi). For
    // example, 0.45 ... 0.85 with s = 1 and r = 0 gives 0.71.
    return lo + (hi - lo) * (0.65f * s + 0.35f * r);
}

float resonanceFor (float qLo, float qHi, float s, float r) noexcept
{
    // Sharpness is heard on a log scale, so it is placed log-uniformly between its bounds.
    const auto lo = std::log (juce::jmin (qLo, maxSharpness));
    const auto hi = std::log (juce::jmin (qHi, maxSharpness));
    const auto t = 0.65f * s + 0.35f * r;
    const auto y = std::exp (lo + (hi - lo) * t);
    // Resonance is 1 - 1/y, so y 2.5 gives 0.6 and the capped y gives 0.93. A result below 0.05 is
    // raised to minResonance.
    return juce::jlimit (minResonance, maxResonance, 1.0f - 1.0f / y);
}

//==============================================================================
float shapeBase (int shapeKind, float t) noexcept
{
    constexpr auto pi = juce::MathConstants<float>::pi;

    switch (shapeKind)
    {
        case 0:  return 1.0f - t;
        case 1:  return t;
        case 2:  return std::sin (pi * t);
        default: return 0.5f - 0.5f * std::cos (2.0f * pi * t);
    }
}

Curve rollCurveShape (juce::Random& random, int shapeKind, float wildness, bool closes)
{
    Curve curve;
    curve.mode = Curve::smooth;
    // nextInt (3) returns 0 ... 2, which gives 3 to 5 points.
    curve.numPoints = 3 + random.nextInt (3);

    const auto randomShape = random.nextFloat();
    const auto flip = random.nextBool();
    const auto last = curve.numPoints - 1;

    for (int i = 0; i <= last; ++i)
    {
        auto& p = curve.points[(size_t) i];
        const auto t = (float) i / (float) last;

        // Interior points move by at most ±0.09, and points are at least 0.25 apart, so their x
        // order never changes and no sort is needed.
        if (i > 0 && i < last)
            p.x = juce::jlimit (0.0f, 1.0f, t + 0.18f * (random.nextFloat() - 0.5f));

        // randomShape is drawn once per curve, so the whole curve is either random or follows the
        // shape. A wildness of 0 never gives a random curve, and a wildness of 1 always does.
        if (wildness > randomShape)
        {
            p.y = random.nextFloat();
        }
        else
        {
            const auto base = shapeBase (shapeKind, t);
            const auto v = flip ? 1.0f - base : base;
            // The base is squeezed into 0.08 ... 0.92 before a jitter of ±0.06 and the final
            // clamp.
            p.y = juce::jlimit (0.0f, 1.0f, 0.08f + 0.84f * v + 0.12f * (random.nextFloat() - 0.5f));
        }

        // The bend falls in [-0.4, 0.4).
        p.bend = 0.8f * random.nextFloat() - 0.4f;
    }

    curve.points[0].x = 0.0f;
    curve.points[(size_t) last].x = 1.0f;
    // The end value copies the start, so the wrap from the end of a cycle to the start of the next
    // is continuous.
    if (closes)
        curve.points[(size_t) last].y = curve.points[0].y;

    return curve;
}

//==============================================================================
float baseAmount (int dest) noexcept
{
    switch (static_cast<ModDest> (dest))
    {
        case ModDest::Resonance: return 0.3f;
        case ModDest::Drive:     return 0.4f;
        case ModDest::Mix:       return 0.35f;
        case ModDest::FilterMix: return 0.35f;
        default:                 return 0.7f;
    }
}

juce::Array<int> allowedDestinations (bool filterOn, bool envOn)
{
    juce::Array<int> list;

    // Every integer from Cutoff to Mix is added, and likewise for the two ranges below.
    for (auto d = (int) ModDest::Cutoff; d <= (int) ModDest::Mix; ++d)
        list.add (d);

    if (filterOn)
        for (auto d = (int) ModDest::FilterFreq; d <= (int) ModDest::FilterMix; ++d)
            list.add (d);

    if (envOn)
        for (auto d = (int) ModDest::EnvThreshold; d <= (int) ModDest::EnvDepth; ++d)
            list.add (d);

    return list;
}

std::array<RowSetting, numModRows> rollMatrixRows (juce::Random& random, bool filterOn, bool envOn, int minRows, int maxRows)
{
    auto list = allowedDestinations (filterOn, envOn);
    // This is a Fisher-Yates shuffle, so every order of the destinations is equally likely.
    for (int i = list.size() - 1; i >= 1; --i)
        list.swap (i, random.nextInt (i + 1));

    // If maxRows is below minRows, the span is forced to 1 and the count is minRows. For example,
    // a span of 2 ... 5 adds 0 ... 3 to 2.
    const auto rows = juce::jlimit (0, numModRows, minRows + random.nextInt (juce::jmax (1, maxRows - minRows + 1)));

    // Rows beyond the list's length wrap round to its start, so a destination can get two rows.
    std::array<int, numDestinations> sharing {};
    // sharing counts the rows per destination. For example, 8 rows over 6 destinations give the
    // first two shuffled destinations 2 rows each.
    for (int r = 0; r < rows; ++r)
        ++sharing[(size_t) list[r % list.size()]];

    std::array<std::array<bool, numCurves>, numDestinations> used {};
    std::array<RowSetting, numModRows> result {};

    for (int r = 0; r < rows; ++r)
    {
        const auto d = list[r % list.size()];

        juce::Array<int> freeCurves;
        for (int c = 0; c < numCurves; ++c)
            if (! used[(size_t) d][(size_t) c])
                freeCurves.add (c);

        // A destination whose curves are all taken leaves this row empty.
        if (freeCurves.isEmpty())
            continue;

        const auto curve = freeCurves[random.nextInt (freeCurves.size())];
        used[(size_t) d][(size_t) curve] = true;

        // The base amount is split among the rows that share a destination. For example, Resonance
        // at 0.3 shared by 2 rows gives a = 0.15, and magnitude 0.0675 ... 0.15 with a random
        // sign.
        const auto a = baseAmount (d) / (float) sharing[(size_t) d];
        const auto magnitude = 0.45f * a + 0.55f * a * random.nextFloat();

        // The source is curve + 1, because 0 means no source.
        result[(size_t) r] = { curve + 1, d, random.nextBool() ? magnitude : -magnitude };
    }

    return result;
}

//==============================================================================
float resonanceHeadroomScale (float res, const std::array<HeadroomRow, numModRows>& rows,
                              const std::array<HeadroomCurve, numCurves>& curves) noexcept
{
    float up = 0.0f, down = 0.0f;

    for (const auto& row : rows)
    {
        // Only rows on the resonance with a source in 1 ... numCurves count.
        if (row.dest != (int) ModDest::Resonance || row.source < 1 || row.source > numCurves)
            continue;

        const auto& curve = curves[(size_t) row.source - 1];
        const auto v = row.amount * curve.depth;

        // A bipolar curve can move the resonance both ways by |v|, while a unipolar one moves it
        // only in the sign of v.
        if (curve.bipolar)
        {
            up += std::abs (v);
            down += std::abs (v);
        }
        else
        {
            up += juce::jmax (v, 0.0f);
            down += juce::jmax (-v, 0.0f);
        }
    }

    auto scale = 1.0f;
    // For example, res 0.8 with up 0.3 gives 0.13 / 0.3 ≈ 0.433. A down of 0.3 allows 2.5, so the
    // scale stays 0.433. A res outside the bounds gives 0.
    if (up > 0.0f)
        scale = juce::jmin (juce::jmax (maxResonance - res, 0.0f) / up, 1.0f);
    if (down > 0.0f)
        scale = juce::jmin (juce::jmax (res - minResonance, 0.0f) / down, scale);
    return scale;
}
} // namespace qv::dice
