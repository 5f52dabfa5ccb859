/*
 * Tests the text form of qv::Curve, its evaluation and the beat length of each curve division. The
 * text form is the mode, one '|' and then one "x,y,bend;" item per point: x and y have five
 * decimals and bend has four. The parser falls back to the default curve on malformed text, limits
 * or skips bad values, and keeps at most 32 points. Evaluation tests cover the linear, smooth and
 * step modes and the bend of each segment, checked at chosen t against hand-worked values.
 */
#include "Curve.h"
#include "CurveRunnerAccess.h"

#include <gtest/gtest.h>

#include <locale>

using qvtest::makeCurve;

namespace
{
// The default curve: mode 1, falling from (0, 1) to (1, 0), with no bend.
const juce::String defaultText = "1|0.00000,1.00000,0.0000;1.00000,0.00000,0.0000;";
// A rising ramp from (0, 0) to (1, 1), put after different mode prefixes to test the mode parsing
// alone.
const juce::String rampPoints = "0.00000,0.00000,0.0000;1.00000,1.00000,0.0000;";
} // namespace

TEST (CurveText, DefaultCurveHasItsExactText)
{
    EXPECT_EQ (qv::Curve().toString(), defaultText);
}

// A curve with no points writes only its mode and the separator.
TEST (CurveText, CurveWithoutPointsGivesModeAlone)
{
    auto c = makeCurve (2, {});
    EXPECT_EQ (c.toString(), "2|");
}

TEST (CurveText, RoundTripKeepsEveryPoint)
{
    // Two points share x = 0.5, and bends reach both ends of their range, so the parse must keep
    // order and sign.
    const auto c = makeCurve (0, { { 0.0f, 0.125f, -0.25f }, { 0.3125f, 1.0f, 0.995f }, { 0.5f, 0.0f, -1.0f },
                                   { 0.5f, 0.75f, 0.0f },    { 0.96875f, 0.5f, 0.5f },  { 1.0f, 0.0625f, 1.0f } });
    const auto text = c.toString();
    EXPECT_EQ (text, "0|0.00000,0.12500,-0.2500;0.31250,1.00000,0.9950;0.50000,0.00000,-1.0000;"
                     "0.50000,0.75000,0.0000;0.96875,0.50000,0.5000;1.00000,0.06250,1.0000;");

    // The tolerances are half of the last printed digit: five decimals for x and y, four for bend.
    const auto back = qv::Curve::fromString (text);
    EXPECT_EQ (back.numPoints, c.numPoints);
    EXPECT_EQ (back.mode, c.mode);
    EXPECT_EQ (back.toString(), text);
    for (int i = 0; i < c.numPoints; ++i)
    {
        EXPECT_NEAR (back.points[(size_t) i].x, c.points[(size_t) i].x, 5e-6f) << "point " << i;
        EXPECT_NEAR (back.points[(size_t) i].y, c.points[(size_t) i].y, 5e-6f) << "point " << i;
        EXPECT_NEAR (back.points[(size_t) i].bend, c.points[(size_t) i].bend, 5e-5f) << "point " << i;
    }
}

// The expected text is the parsed curve written back. Any text with fewer than two usable points,
// or without exactly one '|', gives the default curve.
TEST (CurveText, ParserCases)
{
    const struct
    {
        const char* what;
        juce::String text;
        juce::String expected;
    } cases[] {
        { "empty text", "", defaultText },
        { "one point", "0|0.5,0.5,0;", defaultText },
        { "no separator", "1,0,0,0;1,1,0;", defaultText },
        { "three pieces", "1|0,0,0;1,1,0;|", defaultText },
        { "three pieces, empty middle", "1||0,0,0;1,1,0;", defaultText },
        { "points sorted by x", "2|0,0,0;1,1,0;0.5,1,0.3;",
          "2|0.00000,0.00000,0.0000;0.50000,1.00000,0.3000;1.00000,1.00000,0.0000;" },
        { "two fields skipped, extra fields ignored", "0|0,0;0.2,0.3,0.1,9,junk;1,1,-0.5;",
          "0|0.20000,0.30000,0.1000;1.00000,1.00000,-0.5000;" },
        { "empty and blank items skipped", "0|;0,0,0;; \t;1,1,0;", "0|" + rampPoints },
        { "blanks and junk around numbers", "0| 0.25 , 0.5x ,abc; 1,1,0 ;",
          "0|0.25000,0.50000,0.0000;1.00000,1.00000,0.0000;" },
        { "out-of-range values limited", "0|1.5,-2,4;0.5,0.5,-9;", "0|0.50000,0.50000,-1.0000;1.00000,0.00000,1.0000;" },
        { "mode above range", "7|" + rampPoints, "2|" + rampPoints },
        { "mode below range", "-3|" + rampPoints, "0|" + rampPoints },
        { "mode not a number", "x|" + rampPoints, "0|" + rampPoints },
        { "mode empty", "|" + rampPoints, "0|" + rampPoints },
        { "mode with blanks, sign and tail", "  +2abc|" + rampPoints, "2|" + rampPoints },
        { "mode stops at a blank", "1 2|" + rampPoints, "1|" + rampPoints },
        { "mode that would wrap to 1", "4294967297|" + rampPoints, "2|" + rampPoints },
        { "negative mode that would wrap to 1", "-4294967295|" + rampPoints, "0|" + rampPoints },
        { "mode far past any integer", "99999999999999999999999|" + rampPoints, "2|" + rampPoints },
        { "non-finite fields skipped", "0|nan,0,0;0,0,0;0.5,inf,0;0.5,0.5,-inf;0.3,0.3,NaN;1e999,0,0;1,1,0;",
          "0|" + rampPoints },
        { "non-finite leaves one point", "2|0,0,0;nan,1,0;", defaultText },
    };

    // Comparing written text makes each expectation exact to the printed digit.
    for (const auto& c : cases)
        EXPECT_EQ (qv::Curve::fromString (c.text).toString(), c.expected) << c.what << ": '" << c.text << "'";
}

// Three skipped items come first, then points at x = i / 40. The 32 kept are i = 0 to 31, so the
// last is 31/40.
TEST (CurveText, ReadsAtMostThirtyTwoPoints)
{
    // Skipped items do not count towards the limit; items after the 32nd point are dropped.
    juce::String text = "0|nan,0,0;;0,0;";
    for (int i = 0; i < 40; ++i)
        text << juce::String (i / 40.0, 5) << ",0.5,0;";

    const auto c = qv::Curve::fromString (text);
    EXPECT_EQ (c.numPoints, 32);
    EXPECT_FLOAT_EQ (c.points[0].x, 0.0f);
    EXPECT_FLOAT_EQ (c.points[31].x, 31.0f / 40.0f);
}

// numPoints is set outside 0 to 32 by hand; every call must still stay inside the 32-entry array.
TEST (CurveText, CountsOutsideTheArrayStayInBounds)
{
    auto many = makeCurve (0, {});
    for (int i = 0; i < qv::Curve::maxPoints; ++i)
        many.points[(size_t) i] = { (float) i / 31.0f, (float) i / 31.0f, 0.0f };

    // With 1000 points claimed, valueAt (1) still reaches the last stored point, (31/31, 31/31),
    // and gives 1.
    many.numPoints = 1000;
    EXPECT_EQ (qv::Curve::fromString (many.toString()).numPoints, 32);
    EXPECT_FLOAT_EQ (many.valueAt (1.0f), 1.0f);
    many.sort();

    // With a negative count nothing is written. valueAt uses the first two points, (0, 0) and
    // (1/31, 1/31); t = 0.5 lies past the second, so it holds 1/31.
    many.numPoints = -5;
    EXPECT_EQ (many.toString(), "0|");
    EXPECT_FLOAT_EQ (many.valueAt (0.5f), 1.0f / 31.0f) << "evaluates its first two points";
}

// The text form must write '.' whatever the global locale's decimal mark is.
TEST (CurveText, WritesAPointUnderACommaLocale)
{
    // A host may set a global locale whose decimal mark is the text form's field separator.
    struct CommaMark : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
    };
    // std::locale::global returns the locale it replaces. That locale is set back before the
    // check, so later tests and their output use it.
    const auto previous = std::locale::global (std::locale (std::locale::classic(), new CommaMark));

    const auto text = makeCurve (0, { { 0.0f, 0.5f, -0.25f }, { 1.0f, 0.25f, 0.0f } }).toString();

    std::locale::global (previous);
    EXPECT_EQ (text, "0|0.00000,0.50000,-0.2500;1.00000,0.25000,0.0000;");
}

// Smooth applies 3t² − 2t³, so t = 0.25 gives 0.1875 − 0.03125 = 0.15625. Step holds a point's y
// until the next point's x.
TEST (CurveEvaluation, Cases)
{
    const auto ramp = makeCurve (qv::Curve::linear, { { 0, 0, 0 }, { 1, 1, 0 } });
    const auto smoothRamp = makeCurve (qv::Curve::smooth, { { 0, 0, 0 }, { 1, 1, 0 } });
    const auto steps = makeCurve (qv::Curve::step, { { 0, 0.2f, 0 }, { 0.5f, 0.8f, 0 }, { 1, 0.4f, 0 } });
    const auto linearSteps = makeCurve (qv::Curve::linear, { { 0, 0.2f, 0 }, { 0.5f, 0.8f, 0 }, { 1, 0.4f, 0 } });
    const auto inner = makeCurve (qv::Curve::linear, { { 0.2f, 0.3f, 0 }, { 0.8f, 0.9f, 0 } });
    // Two points at the same x: from that x on, the later point wins.
    const auto jump = makeCurve (qv::Curve::linear, { { 0, 0, 0 }, { 0.5f, 0.2f, 0 }, { 0.5f, 0.9f, 0 }, { 1, 1, 0 } });
    // The points are only 5e-7 apart in x, yet they are treated as if they shared the same x.
    const auto nearJump = makeCurve (qv::Curve::linear, { { 0, 0, 0 }, { 0.5f, 0.2f, 0 }, { 0.5000005f, 0.9f, 0 }, { 1, 1, 0 } });
    // At t = 0.5 a bend b gives (1 − b) / 2: 0.5 gives 0.25, −0.5 gives 0.75, and 1, limited to
    // 0.995, gives 0.0025.
    const auto bendUp = makeCurve (qv::Curve::linear, { { 0, 0, 0.5f }, { 1, 1, 0 } });
    const auto bendDown = makeCurve (qv::Curve::linear, { { 0, 0, -0.5f }, { 1, 1, 0 } });
    const auto bendFull = makeCurve (qv::Curve::linear, { { 0, 0, 1.0f }, { 1, 1, 0 } });
    // Applied, a bend of 0.00005 would give 0.499975. That is off by more than the 1e-5 tolerance,
    // so this bend must be ignored.
    const auto bendTiny = makeCurve (qv::Curve::linear, { { 0, 0, 0.00005f }, { 1, 1, 0 } });
    // The bend acts first: 0.5 bends to 0.25, which smoothing turns into 0.15625.
    const auto smoothBend = makeCurve (qv::Curve::smooth, { { 0, 0, 0.5f }, { 1, 1, 0 } });
    const auto oddMode = makeCurve (5, { { 0, 0, 0 }, { 1, 1, 0 } });

    const struct
    {
        const char* what;
        // A reference is enough here, since every curve named in the cases is a local that
        // outlives the array.
        const qv::Curve& curve;
        float t, expected;
    } cases[] {
        { "linear", ramp, 0.25f, 0.25f },
        { "t below 0", ramp, -1.0f, 0.0f },
        { "t above 1", ramp, 2.0f, 1.0f },
        { "smooth", smoothRamp, 0.25f, 0.15625f },
        { "smooth midpoint", smoothRamp, 0.5f, 0.5f },
        { "default curve", qv::Curve(), 0.5f, 0.5f },
        { "step holds", steps, 0.3f, 0.2f },
        { "step at a point", steps, 0.5f, 0.8f },
        { "step before the end", steps, 0.99f, 0.8f },
        { "step at the end", steps, 1.0f, 0.4f },
        { "linear at a point", linearSteps, 0.5f, 0.8f },
        { "linear second segment", linearSteps, 0.75f, 0.6f },
        { "before the first point", inner, 0.1f, 0.3f },
        { "on the first point", inner, 0.2f, 0.3f },
        { "between inner points", inner, 0.5f, 0.6f },
        { "after the last point", inner, 0.9f, 0.9f },
        { "equal x: before the jump", jump, 0.25f, 0.1f },
        { "equal x: takes the later point", jump, 0.5f, 0.9f },
        { "equal x: after the jump", jump, 0.75f, 0.95f },
        { "tiny dx takes the later point", nearJump, 0.5f, 0.9f },
        { "positive bend holds the start", bendUp, 0.5f, 0.25f },
        { "negative bend leans to the end", bendDown, 0.5f, 0.75f },
        { "full bend limited to 0.995", bendFull, 0.5f, 0.0025f },
        { "tiny bend is straight", bendTiny, 0.5f, 0.5f },
        { "bend before smoothing", smoothBend, 0.5f, 0.15625f },
        { "unknown mode is linear", oddMode, 0.25f, 0.25f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (c.curve.valueAt (c.t), c.expected, 1e-5f) << c.what << " at t = " << c.t;
}

// Bends at and past both limits keep a segment's end values exact and never make it fall over 101
// samples.
TEST (CurveEvaluation, BendKeepsTheEndsAndStaysMonotonic)
{
    for (auto bend : { -1.0f, -0.6f, 0.3f, 0.995f, 1.0f })
    {
        const auto c = makeCurve (qv::Curve::linear, { { 0, 0.1f, bend }, { 1, 0.9f, 0 } });
        auto previous = c.valueAt (0.0f);
        EXPECT_FLOAT_EQ (previous, 0.1f);
        for (int i = 1; i <= 100; ++i)
        {
            const auto v = c.valueAt ((float) i / 100.0f);
            EXPECT_GE (v, previous) << "bend " << bend << " at " << i;
            previous = v;
        }
        EXPECT_FLOAT_EQ (previous, 0.9f);
    }
}

// Division indices map to beat lengths from 32 down to 1/8, with index 0 giving 0.
TEST (CurveDivision, BeatsOfEveryItem)
{
    const double expected[] { 0, 32, 16, 8, 4, 3, 2, 4.0 / 3.0, 1.5, 1, 2.0 / 3.0, 0.75, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125 };
    for (int div = 0; div < 17; ++div)
        EXPECT_DOUBLE_EQ (qv::curveDivBeats (div), expected[div]) << "div " << div;

    // Indices outside 0 to 16 take the nearest end of the table: −1 gives 0 and 99 gives 0.125.
    EXPECT_DOUBLE_EQ (qv::curveDivBeats (-1), 0.0);
    EXPECT_DOUBLE_EQ (qv::curveDivBeats (99), 0.125);
}
