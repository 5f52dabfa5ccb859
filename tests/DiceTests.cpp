/*
 * Tests the dice helpers that roll a random patch: choosing a character, shaping curves, filling
 * the matrix rows and limiting resonance. A three-slot memory of recent picks feeds
 * characterWeights, pickCharacter turns those weights and a draw in [0, 1) into an index, and
 * rememberCharacter shifts the pick into the memory for the next roll. The character table, its
 * neighbours and blendCharacters give the ranges that steer, steered and resonanceFor place values
 * in. The rolling tests seed juce::Random by hand so that each failure repeats and its seed shows
 * in the trace.
 */
#include "Dice.h"
#include "ModDest.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace qv::dice;

namespace
{
// Formats a memory for failure messages, so { 2, 5, -1 } prints as "2, 5, -1".
juce::String listOf (const std::array<int, 3>& a)
{
    return juce::String (a[0]) + ", " + juce::String (a[1]) + ", " + juce::String (a[2]);
}
} // namespace

// Each memory slot scales its character's weight: the newest by 0.12, the next by 0.35 and the
// oldest by 0.65. A character held in several slots gets the product, and -1 slots change nothing.
// For example { 0, 6, 0 } gives character 0 the weight 0.12 * 0.65 and character 6 the weight
// 0.35.
TEST (DicePick, MemoryWeighsDownTheLastThreePicks)
{
    struct Case
    {
        std::array<int, 3> last;
        std::array<float, numCharacters> weights;
    };

    const Case cases[] {
        { { -1, -1, -1 }, { 1, 1, 1, 1, 1, 1, 1, 1 } },
        { { 2, -1, -1 }, { 1, 1, 0.12f, 1, 1, 1, 1, 1 } },
        { { 2, 5, 7 }, { 1, 1, 0.12f, 1, 1, 0.35f, 1, 0.65f } },
        { { 7, 5, 2 }, { 1, 1, 0.65f, 1, 1, 0.35f, 1, 0.12f } },
        { { 3, 3, -1 }, { 1, 1, 1, 0.12f * 0.35f, 1, 1, 1, 1 } },
        { { 0, 6, 0 }, { 0.12f * 0.65f, 1, 1, 1, 1, 1, 0.35f, 1 } },
        { { 4, 4, 4 }, { 1, 1, 1, 1, 0.12f * 0.35f * 0.65f, 1, 1, 1 } },
    };

    for (const auto& c : cases)
    {
        const auto weights = characterWeights (c.last);
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_FLOAT_EQ (weights[i], c.weights[i]) << "memory " << listOf (c.last) << ", character " << i;
    }
}

// The draw is scaled by the weight sum, and the pick is the first character whose running total
// passes it. With even weights each band is 1/8 = 0.125 wide, so 0.124 picks 0 and 0.126 picks 1.
// With memory weights the band edges fall at 0.12, 0.47 and 1.12 over 6.12, so 0.46 stays on 1,
// 0.48 moves to 2 and 1.13 moves to 3.
TEST (DicePick, TheDrawFallsWhereTheWeightsAddUp)
{
    std::array<float, numCharacters> even;
    even.fill (1.0f);
    const auto memory = characterWeights ({ 0, 1, 2 }); // 0.12, 0.35, 0.65, then five 1s: sum 6.12
    // All-zero weights: the case below expects the last character, 7.
    std::array<float, numCharacters> none {};

    struct Case
    {
        // Held by pointer, so the cases can share the three arrays.
        const std::array<float, numCharacters>* weights;
        float r;
        int pick;
    };

    const Case cases[] {
        { &even, 0.0f, 0 },
        { &even, 0.124f, 0 },
        { &even, 0.126f, 1 },
        { &even, 0.9999f, 7 },
        { &memory, 0.0f, 0 },
        { &memory, 0.11f / 6.12f, 0 },
        { &memory, 0.13f / 6.12f, 1 },
        { &memory, 0.46f / 6.12f, 1 },
        { &memory, 0.48f / 6.12f, 2 },
        { &memory, 1.13f / 6.12f, 3 },
        { &memory, 0.9999f, 7 },
        { &none, 0.5f, 7 }, // nothing to fall on
    };

    for (const auto& c : cases)
        EXPECT_EQ (pickCharacter (*c.weights, c.r), c.pick) << "r " << c.r;
}

// Forty thousand draws from a fixed seed must reach each character in its weight's share of the
// sum, within 0.01.
TEST (DicePick, PicksComeInProportionToTheirWeights)
{
    const std::array<int, 3> last { 6, 1, 3 };
    const auto weights = characterWeights (last);
    // Summed by hand rather than from the weights, so a wrong weight shows up as a wrong share.
    // Memory { 6, 1, 3 } scales those three by 0.12, 0.35 and 0.65, and the other five keep 1, so
    // the sum is 7.12.
    const float sum = 0.12f + 0.35f + 0.65f + 5.0f;

    juce::Random random (42);
    std::array<int, numCharacters> counts {};
    constexpr int draws = 40000;
    for (int i = 0; i < draws; ++i)
        ++counts[(size_t) pickCharacter (weights, random.nextFloat())];

    for (size_t i = 0; i < counts.size(); ++i)
        EXPECT_NEAR ((double) counts[i] / draws, weights[i] / sum, 0.01) << "character " << i;
}

// Each pick goes to the front and the oldest slot drops off. Repeats are kept, so two picks of 2
// fill two slots, as { 2, 2, 5 } shows.
TEST (DicePick, MemoryShiftsWithEachPick)
{
    std::array<int, 3> last { -1, -1, -1 };

    const int picks[] { 5, 2, 2, 7 };
    const std::array<int, 3> after[] { { 5, -1, -1 }, { 2, 5, -1 }, { 2, 2, 5 }, { 7, 2, 2 } };

    for (size_t i = 0; i < std::size (picks); ++i)
    {
        rememberCharacter (last, picks[i]);
        EXPECT_EQ (last, after[i]) << "after pick " << picks[i];
    }
}

TEST (DiceCharacters, TableIsOrderedAndNeighboursAreOthers)
{
    // The table order is fixed: an index names the same character everywhere.
    const char* names[] { "Plate", "Chamber", "Metal Comb", "Tuned Body", "Gated Slam", "Dub Throw", "Telephone", "Swarm" };

    for (int i = 0; i < numCharacters; ++i)
    {
        const auto& c = characters[(size_t) i];
        EXPECT_STREQ (c.name, names[i]);
        EXPECT_LE (c.cutoffLo, c.cutoffHi) << c.name;
        EXPECT_LE (c.qLo, c.qHi) << c.name;
        EXPECT_LE (c.dampLo, c.dampHi) << c.name;
        EXPECT_LE (c.driveLo, c.driveHi) << c.name;
        EXPECT_LE (c.spreadLo, c.spreadHi) << c.name;
        EXPECT_LE (c.mixLo, c.mixHi) << c.name;
        EXPECT_LE (c.minRows, c.maxRows) << c.name;
        // Rows run from 2 up to qv::numModRows for every character.
        EXPECT_GE (c.minRows, 2) << c.name;
        EXPECT_LE (c.maxRows, qv::numModRows) << c.name;

        std::set<int> distinct;
        // Each character has three neighbours, all different, none itself and each a valid index.
        for (auto n : neighbours[(size_t) i])
        {
            EXPECT_NE (n, i) << c.name;
            EXPECT_TRUE (juce::isPositiveAndBelow (n, numCharacters)) << c.name;
            distinct.insert (n);
        }
        EXPECT_EQ (distinct.size(), 3u) << c.name;
    }

    // The named index gatedSlam must land on the entry with that name.
    EXPECT_STREQ (characters[(size_t) gatedSlam].name, "Gated Slam");
}

// The blend keeps the first character's name and moves each float field by the weight along the
// line to the partner. The row counts are rounded to the nearest whole number. Plate has 2 to 4
// rows and Swarm 6 to 10. At weight 0.3 that gives 2 + 1.2 = 3.2, so 3, and 4 + 1.8 = 5.8, so 6.
// At 0.49 it gives 3.96, so 4, and 6.94, so 7.
TEST (DiceBlend, MovesEveryFieldTowardsThePartnerAndRoundsTheRows)
{
    const auto& plate = characters[0];
    const auto& swarm = characters[7]; // rows 2-4 against 6-10

    struct Case
    {
        float weight;
        int minRows, maxRows;
    };

    const Case cases[] { { 0.0f, 2, 4 }, { 0.2f, 3, 5 }, { 0.3f, 3, 6 }, { 0.49f, 4, 7 }, { 1.0f, 6, 10 } };

    for (const auto& c : cases)
    {
        const auto blend = blendCharacters (plate, swarm, c.weight);
        EXPECT_STREQ (blend.name, "Plate");
        EXPECT_FLOAT_EQ (blend.cutoffLo, plate.cutoffLo + c.weight * (swarm.cutoffLo - plate.cutoffLo)) << c.weight;
        EXPECT_FLOAT_EQ (blend.qHi, plate.qHi + c.weight * (swarm.qHi - plate.qHi)) << c.weight;
        EXPECT_FLOAT_EQ (blend.mixHi, plate.mixHi + c.weight * (swarm.mixHi - plate.mixHi)) << c.weight;
        EXPECT_FLOAT_EQ (blend.irChance, plate.irChance + c.weight * (swarm.irChance - plate.irChance)) << c.weight;
        EXPECT_EQ (blend.minRows, c.minRows) << c.weight;
        EXPECT_EQ (blend.maxRows, c.maxRows) << c.weight;
    }
}

TEST (DiceSteer, SteeringCrowdsTowardsTheEndsAndPlacesValues)
{
    // The expected values match (1 - cos(pi r)) / 2. It fixes 0, 0.5 and 1 and pulls 0.25 down to
    // about 0.146 and 0.75 up to about 0.854, so draws crowd towards the ends.
    const std::pair<float, float> steering[] { { 0.0f, 0.0f }, { 0.5f, 0.5f }, { 1.0f, 1.0f }, { 0.25f, 0.1464466f }, { 0.75f, 0.8535534f } };
    for (auto [r, s] : steering)
        EXPECT_NEAR (steer (r), s, 1e-6f) << "r " << r;

    struct Case
    {
        float lo, hi, s, r, value;
    };

    // The expected values place lo + (hi - lo) * (0.65 s + 0.35 r). With lo 0.2, hi 0.6, s 1 and r
    // 0, that is 0.2 + 0.4 * 0.65 = 0.46.
    const Case cases[] {
        { 0.2f, 0.6f, 0.0f, 0.0f, 0.2f },
        { 0.2f, 0.6f, 1.0f, 0.0f, 0.46f },
        { 0.2f, 0.6f, 0.0f, 1.0f, 0.34f },
        { 0.2f, 0.6f, 0.5f, 0.5f, 0.4f },
        { 0.0f, 1.0f, 0.9999f, 0.9999f, 0.9999f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (steered (c.lo, c.hi, c.s, c.r), c.value, 1e-6f) << c.lo << " " << c.hi << " " << c.s << " " << c.r;
}

TEST (DiceSteer, ResonanceFollowsTheSharpnessLogUniformlyWithinItsLimits)
{
    struct Case
    {
        float qLo, qHi, s, r, res;
    };

    // Resonance is 1 - 1/y, with y placed log-uniformly between the q limits. From 4 to 9 the
    // middle is sqrt(36) = 6, so the resonance is 1 - 1/6. When qHi is over maxSharpness the top
    // is capped there first, so 4 to 16 takes the middle of 4 and maxSharpness. The result is then
    // held between minResonance and maxResonance. That is why y = 1, which would give 0, comes out
    // as minResonance.
    const Case cases[] {
        { 2.0f, 2.0f, 0.3f, 0.7f, 0.5f },
        { 1.5f, 4.0f, 0.0f, 0.0f, 1.0f - 1.0f / 1.5f },
        { 1.5f, 4.0f, 1.0f, 1.0f, 0.75f },
        { 4.0f, 9.0f, 0.5f, 0.5f, 1.0f - 1.0f / 6.0f }, // geometric middle: y = 6
        { 4.0f, 16.0f, 0.5f, 0.5f, 1.0f - 1.0f / std::sqrt (4.0f * maxSharpness) }, // top capped
        { 20.0f, 30.0f, 0.5f, 0.5f, maxResonance },    // both capped
        { 10.0f, 20.0f, 1.0f, 1.0f, maxResonance },
        { 1.0f, 1.0f, 0.0f, 0.0f, minResonance },      // y = 1 gives 0, limited
    };
    for (const auto& c : cases)
        EXPECT_NEAR (resonanceFor (c.qLo, c.qHi, c.s, c.r), c.res, 1e-5f) << c.qLo << "-" << c.qHi << " t " << c.s << "/" << c.r;

    // Every character's whole range stays inside the resonator's limits.
    for (const auto& c : characters)
        for (float t = 0.0f; t < 1.0f; t += 0.05f)
        {
            // Each character is swept at s = r = t in steps of 0.05. The result must stay inside
            // both its own q limits and the resonator's limits.
            const auto res = resonanceFor (c.qLo, c.qHi, t, t);
            EXPECT_GE (res, juce::jmax (minResonance, 1.0f - 1.0f / c.qLo) - 1e-6f) << c.name;
            EXPECT_LE (res, juce::jmin (maxResonance, 1.0f - 1.0f / c.qHi) + 1e-6f) << c.name;
        }
}

//==============================================================================
TEST (DiceCurveShape, BaseShapes)
{
    struct Case
    {
        int kind;
        float t, value;
    };

    // Sampled points of the four base shapes. Kind 0 falls from 1 to 0 and kind 1 rises from 0 to
    // 1. Kinds 2 and 3 start and end at 0 and peak at 1 in the middle, and kind 3 is already at
    // 0.5 by t = 0.25.
    const Case cases[] {
        { 0, 0.0f, 1.0f }, { 0, 0.25f, 0.75f }, { 0, 1.0f, 0.0f },
        { 1, 0.0f, 0.0f }, { 1, 0.25f, 0.25f }, { 1, 1.0f, 1.0f },
        { 2, 0.0f, 0.0f }, { 2, 0.5f, 1.0f }, { 2, 1.0f, 0.0f },
        { 3, 0.0f, 0.0f }, { 3, 0.25f, 0.5f }, { 3, 0.5f, 1.0f }, { 3, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (shapeBase (c.kind, c.t), c.value, 1e-6f) << "kind " << c.kind << " t " << c.t;
}

// Every kind is rolled with 40 seeds in each wildness and closing case, and each result must keep
// the curve's bounds.
TEST (DiceCurveShape, ShapesStayWithinTheirBounds)
{
    struct Case
    {
        float wildness;
        bool closes;
    };

    const Case cases[] { { 0.0f, true }, { 0.0f, false }, { 0.2f, true }, { 0.65f, false }, { 1.0f, true } };

    for (const auto& c : cases)
        for (int kind = 0; kind < 4; ++kind)
            for (int seed = 1; seed <= 40; ++seed)
            {
                SCOPED_TRACE ("wildness " + juce::String (c.wildness) + " closes " + juce::String ((int) c.closes)
                              + " kind " + juce::String (kind) + " seed " + juce::String (seed));
                juce::Random random (seed);
                const auto curve = rollCurveShape (random, kind, c.wildness, c.closes);
                const auto n = curve.numPoints;

                ASSERT_GE (n, 3);
                ASSERT_LE (n, 5);
                EXPECT_EQ (curve.mode, qv::Curve::smooth);
                EXPECT_EQ (curve.points[0].x, 0.0f);
                EXPECT_EQ (curve.points[(size_t) n - 1].x, 1.0f);
                if (c.closes)
                {
                    // A closing curve ends at the height it starts from.
                    EXPECT_EQ (curve.points[(size_t) n - 1].y, curve.points[0].y);
                }

                for (int i = 0; i < n; ++i)
                {
                    const auto& p = curve.points[(size_t) i];
                    // The point's nominal even position. For four points that is 0, 1/3, 2/3 and
                    // 1, and x may stray at most 0.09 from it while still rising.
                    const auto t = (float) i / (float) (n - 1);
                    EXPECT_GE (p.y, 0.0f);
                    EXPECT_LE (p.y, 1.0f);
                    EXPECT_GE (p.bend, -0.4f);
                    EXPECT_LT (p.bend, 0.4f);
                    EXPECT_LE (std::abs (p.x - t), 0.09f) << "point " << i;
                    if (i > 0)
                    {
                        EXPECT_GT (p.x, curve.points[(size_t) i - 1].x) << "point " << i;
                    }
                }

                // Slots past numPoints, up to qv::Curve::maxPoints, stay empty.
                for (int i = n; i < qv::Curve::maxPoints; ++i)
                    EXPECT_EQ (curve.points[(size_t) i].y, 0.0f);
            }
}

TEST (DiceCurveShape, TameShapesFollowTheirKindUprightOrFlipped)
{
    // Without wildness every point lies within 0.06 of 0.08 + 0.84 v, where v is the base shape
    // (or its flip, for the whole curve) at the point's nominal position.
    for (int kind = 0; kind < 4; ++kind)
        for (int seed = 1; seed <= 40; ++seed)
        {
            juce::Random random (seed);
            const auto curve = rollCurveShape (random, kind, 0.0f, false);
            const auto n = curve.numPoints;

            // Checks every point against one orientation, so a curve is never judged half upright
            // and half flipped.
            const auto follows = [&] (bool flip)
            {
                for (int i = 0; i < n; ++i)
                {
                    const auto base = shapeBase (kind, (float) i / (float) (n - 1));
                    const auto v = flip ? 1.0f - base : base;
                    if (std::abs (curve.points[(size_t) i].y - (0.08f + 0.84f * v)) > 0.06f + 1e-6f)
                        return false;
                }
                return true;
            };

            EXPECT_TRUE (follows (false) || follows (true)) << "kind " << kind << " seed " << seed << ": " << curve.toString();
        }
}

//==============================================================================
TEST (DiceRows, DestinationsFollowTheSectionsSwitchedOn)
{
    // Builds the inclusive run from..to in ascending order.
    const auto ascending = [] (int from, int to)
    {
        juce::Array<int> a;
        for (int d = from; d <= to; ++d)
            a.add (d);
        return a;
    };

    auto both = ascending (1, 9);
    both.addArray (ascending (11, 16));
    auto envOnly = ascending (1, 6);
    envOnly.addArray (ascending (11, 16));

    // Destinations 1 to 6 are always allowed. The filter section adds 7 to 9 and the envelope
    // section adds 11 to 16, and 10 is in none of these lists.
    EXPECT_EQ (allowedDestinations (false, false), ascending (1, 6));
    EXPECT_EQ (allowedDestinations (true, false), ascending (1, 9));
    EXPECT_EQ (allowedDestinations (false, true), envOnly);
    EXPECT_EQ (allowedDestinations (true, true), both);

    using D = qv::ModDest;
    // Each destination's base amount is the ceiling for a row's size on it.
    const std::pair<D, float> amounts[] {
        { D::Cutoff, 0.7f }, { D::Resonance, 0.3f }, { D::Damp, 0.7f }, { D::Drive, 0.4f }, { D::Spread, 0.7f },
        { D::Mix, 0.35f }, { D::FilterFreq, 0.7f }, { D::FilterRes, 0.7f }, { D::FilterMix, 0.35f },
        { D::EnvThreshold, 0.7f }, { D::EnvDepth, 0.7f },
    };
    for (auto [d, amount] : amounts)
        EXPECT_FLOAT_EQ (baseAmount ((int) d), amount) << (int) d;
}

TEST (DiceRows, RowsAreUniqueValidAndWithinTheirAmounts)
{
    struct Case
    {
        bool filterOn, envOn;
        int minRows, maxRows;
    };

    // Some cases ask for more rows than there are destinations, so destinations must be shared,
    // for example 10 rows when only 6 destinations are allowed.
    const Case cases[] {
        { false, false, 2, 4 },
        { false, false, 6, 10 }, // more rows than destinations: some share one
        { true, false, 4, 8 },
        { false, true, 3, 6 },
        { true, true, 6, 10 },
        { true, true, 10, 10 },
        { false, false, 5, 5 },
    };

    for (const auto& c : cases)
        for (int seed = 1; seed <= 30; ++seed)
        {
            SCOPED_TRACE ("filter " + juce::String ((int) c.filterOn) + " env " + juce::String ((int) c.envOn) + " rows "
                          + juce::String (c.minRows) + "-" + juce::String (c.maxRows) + " seed " + juce::String (seed));
            juce::Random random (seed);
            const auto rows = rollMatrixRows (random, c.filterOn, c.envOn, c.minRows, c.maxRows);
            const auto allowed = allowedDestinations (c.filterOn, c.envOn);

            int active = 0;
            // The active rows are the leading rows with a nonzero source. Every row after the
            // first empty one must be empty too.
            while (active < qv::numModRows && rows[(size_t) active].source != 0)
                ++active;
            EXPECT_GE (active, c.minRows);
            EXPECT_LE (active, c.maxRows);

            std::array<int, qv::numDestinations> sharing {};
            std::set<std::pair<int, int>> routes;
            for (int r = 0; r < active; ++r)
            {
                const auto& row = rows[(size_t) r];
                EXPECT_GE (row.source, 1);
                EXPECT_LE (row.source, qv::numCurves);
                EXPECT_TRUE (allowed.contains (row.dest)) << "row " << r << " dest " << row.dest;
                // Each source and destination pair is routed only once.
                EXPECT_TRUE (routes.insert ({ row.source, row.dest }).second) << "row " << r << " repeats a route";
                ++sharing[(size_t) row.dest];
            }

            // The first rows go to different destinations; a destination takes a second row only
            // once every allowed one has a row.
            for (int r = 0; r < juce::jmin (active, allowed.size()); ++r)
                for (int q = 0; q < r; ++q)
                    EXPECT_NE (rows[(size_t) r].dest, rows[(size_t) q].dest) << "rows " << q << " and " << r;

            for (int r = 0; r < active; ++r)
            {
                const auto& row = rows[(size_t) r];
                // A destination shared by k rows has its base amount split k ways. With Cutoff at
                // 0.7 and two rows on it, each row's size must lie in [0.1575, 0.35).
                const auto a = baseAmount (row.dest) / (float) sharing[(size_t) row.dest];
                EXPECT_GE (std::abs (row.amount), 0.45f * a - 1e-6f) << "row " << r;
                EXPECT_LT (std::abs (row.amount), a + 1e-6f) << "row " << r;
            }

            for (int r = active; r < qv::numModRows; ++r)
            {
                EXPECT_EQ (rows[(size_t) r].source, 0) << "row " << r;
                EXPECT_EQ (rows[(size_t) r].dest, 0) << "row " << r;
                EXPECT_EQ (rows[(size_t) r].amount, 0.0f) << "row " << r;
            }
        }
}

TEST (DiceRows, SignsAndSourcesVary)
{
    // Over many rolls both signs and all five curves turn up.
    std::set<int> sources;
    int positive = 0, negative = 0;
    // Seed 7 with both sections on and 6 to 10 rows, over 50 rolls, gives enough rows for all five
    // sources and for more than 50 of each sign.
    juce::Random random (7);
    for (int i = 0; i < 50; ++i)
        for (const auto& row : rollMatrixRows (random, true, true, 6, 10))
            if (row.source != 0)
            {
                sources.insert (row.source);
                (row.amount > 0.0f ? positive : negative)++;
            }

    EXPECT_EQ (sources.size(), 5u);
    EXPECT_GT (positive, 50);
    EXPECT_GT (negative, 50);
}

//==============================================================================
TEST (DiceHeadroom, ScaleKeepsTheModulatedResonanceInsideItsLimits)
{
    // The cases imply that the modulated resonance must stay within 0.05 to 0.93. The scale is the
    // room left in the row's direction divided by the reach there, taking the smallest over both
    // directions. With resonance 0.8 and +0.3 the room up is 0.13, so the scale is 0.13 / 0.3.
    // Opposite rows of 0.6 leave 0.43 up and 0.45 down, so 0.43 / 0.6 wins. A base at or past the
    // top leaves a scale of 0.
    const auto res = (int) qv::ModDest::Resonance;
    const auto cutoff = (int) qv::ModDest::Cutoff;

    struct Case
    {
        const char* what;
        float res;
        std::vector<HeadroomRow> rows;
        std::array<HeadroomCurve, qv::numCurves> curves;
        float scale;
    };

    // Value-initialised curves reach the full amount, and only in the amount's direction.
    const std::array<HeadroomCurve, qv::numCurves> unipolar {};
    std::array<HeadroomCurve, qv::numCurves> halfBipolar {};
    // Curve index 1 serves source 2. At half depth and bipolar it reaches half the amount both
    // ways, so a row of 0.3 reaches 0.15 up and 0.15 down.
    halfBipolar[1] = { 0.5f, true };

    const Case cases[] {
        { "no rows", 0.5f, {}, unipolar, 1.0f },
        { "room enough", 0.5f, { { 1, res, 0.3f } }, unipolar, 1.0f },
        { "up limited", 0.8f, { { 1, res, 0.3f } }, unipolar, 0.13f / 0.3f },
        { "down limited", 0.1f, { { 1, res, -0.3f } }, unipolar, 0.05f / 0.3f },
        { "bipolar half depth both ways", 0.8f, { { 2, res, 0.3f } }, halfBipolar, 0.13f / 0.15f },
        { "bipolar negative amount", 0.2f, { { 2, res, -0.3f } }, halfBipolar, 0.15f / 0.15f },
        { "two rows add up", 0.7f, { { 1, res, 0.2f }, { 3, res, 0.2f } }, unipolar, 0.23f / 0.4f },
        { "opposite rows", 0.5f, { { 1, res, 0.6f }, { 3, res, -0.6f } }, unipolar, 0.43f / 0.6f },
        { "at the top", 0.93f, { { 1, res, 0.2f } }, unipolar, 0.0f },
        { "above the top", 0.95f, { { 1, res, 0.2f } }, unipolar, 0.0f },
        { "other destinations ignored", 0.9f, { { 1, cutoff, 0.7f } }, unipolar, 1.0f },
        { "rows without a source ignored", 0.9f, { { 0, res, 0.7f }, { 6, res, 0.7f } }, unipolar, 1.0f },
    };

    for (const auto& c : cases)
    {
        // Padded to qv::numModRows with empty rows. Their source is 0, and they must not change
        // the scale.
        std::array<HeadroomRow, qv::numModRows> rows {};
        std::copy (c.rows.begin(), c.rows.end(), rows.begin());
        EXPECT_NEAR (resonanceHeadroomScale (c.res, rows, c.curves), c.scale, 1e-5f) << c.what;
    }
}
