/*
 * Tests for CurveComponent that drive it through a synthetic mouse and check its geometry, its hit
 * tests, the edits it makes, its hover state, its play-head repaints and its setters. The helpers
 * build curves in the curve's own 0..1 space, and screen maps them to pixels of a 414 x 214 view.
 * ViewFixture wires onChange so that each report is counted and the last reported curve is kept.
 * RepaintRecorder is installed as the view's cached image and records every area the view
 * invalidates, so the repaint tests can compare those areas with the pixels that change between
 * two rendered snapshots. The edit cases run from a table, and each case starts from a fresh
 * fixture.
 */
#include "CurveComponent.h"
#include "QuorLookAndFeel.h"
#include "SnapshotKit.h"
#include "SyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
using qv::test::SyntheticMouse;

// A large view whose inner area is exactly 400 x 200 px: pad 7, so the curve point (x, y) sits
// at (7 + 400 x, 7 + 200 (1 - y)).
constexpr int viewW = 414, viewH = 214;

// Inverse of the view's mapping for the large form: for example, screen (0.25, 0.25) is (7 + 100,
// 7 + 150) = (107, 157), since y grows downwards on screen.
juce::Point<float> screen (float x, float y)
{
    return { 7.0f + 400.0f * x, 7.0f + 200.0f * (1.0f - y) };
}

// Copies the points in the given order without sorting, so a test can start from an unsorted
// curve; numPoints becomes the length of the list.
qv::Curve curveOf (std::initializer_list<qv::CurvePoint> points, int mode = qv::Curve::linear)
{
    qv::Curve c;
    // Zeroing every slot first means that no slot past numPoints keeps what a default Curve holds
    // there.
    c.points.fill ({});
    c.numPoints = 0;

    for (const auto& p : points)
        c.points[(size_t) c.numPoints++] = p;

    c.mode = mode;
    return c;
}

// Evenly spread points along a flat line at y 0.5.
qv::Curve flatCurve (int count)
{
    // Point i sits at x = i / (count - 1), so count must be at least 2; for count 8, point 6 is at
    // x 6/7.
    qv::Curve c;
    c.points.fill ({});
    c.numPoints = count;
    c.mode = qv::Curve::linear;

    for (int i = 0; i < count; ++i)
        c.points[(size_t) i] = { (float) i / (float) (count - 1), 0.5f, 0.0f };

    return c;
}

// The view is declared before the mouse, so it is already constructed when the mouse is bound to
// it.
struct ViewFixture
{
    CurveComponent view;
    SyntheticMouse mouse { view };
    int changes = 0;
    qv::Curve reported;

    // The size is set before the curve; onChange is attached last, so the constructor's own
    // setCurve can never add to the count. The lambda captures this, so a copied fixture would
    // still report into the original.
    ViewFixture (const qv::Curve& c = {}, int w = viewW, int h = viewH)
    {
        view.setSize (w, h);
        view.setCurve (c);
        view.onChange = [this] (const qv::Curve& curve)
        {
            ++changes;
            reported = curve;
        };
    }
};

::testing::AssertionResult pointsAre (const qv::Curve& curve, const std::vector<qv::CurvePoint>& expected)
{
    // Compares the count first, then x, y and bend of each point within 1e-4; on a mismatch the
    // message prints the whole curve through toString.
    if (curve.numPoints != (int) expected.size())
        return ::testing::AssertionFailure() << curve.numPoints << " points, expected " << expected.size() << ": "
                                             << curve.toString();

    int i = 0;
    for (const auto& e : expected)
    {
        const auto& p = curve.points[(size_t) i];
        if (std::abs (p.x - e.x) > 1.0e-4f || std::abs (p.y - e.y) > 1.0e-4f || std::abs (p.bend - e.bend) > 1.0e-4f)
            return ::testing::AssertionFailure() << "point " << i << " is " << curve.toString();
        ++i;
    }

    return ::testing::AssertionSuccess();
}

// Records what a component asks to have repainted.
struct RepaintRecorder : juce::CachedComponentImage
{
    // Areas in the order the view asked for them, full repaints included.
    std::vector<juce::Rectangle<int>> areas;
    juce::Component& owner;

    explicit RepaintRecorder (juce::Component& c) : owner (c) {}

    void paint (juce::Graphics& g) override { owner.paint (g); }
    // A full repaint is stored as the owner's whole local bounds, so tests can compare it with
    // getLocalBounds.
    bool invalidateAll() override
    {
        areas.push_back (owner.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}
};
} // namespace

// The small form covers heights up to 160 and the large form starts at 161; the inner size is the
// view size less twice the pad, so at height 160 the inner width is 300 - 10.4 = 289.6.
TEST (CurveComponent, GeometrySwitchesToTheLargeFormAt161Pixels)
{
    struct Case
    {
        int height;
        bool large;
        float pad, grab, radius;
    };

    const Case cases[] { { 160, false, 5.2f, 8.32f, 3.2f }, { 161, true, 7.0f, 13.0f, 5.0f }, { 40, false, 5.2f, 8.32f, 3.2f },
                         { 716, true, 7.0f, 13.0f, 5.0f } };

    for (const auto& c : cases)
    {
        CurveComponent view;
        view.setSize (300, c.height);
        const auto geo = view.geometry();
        EXPECT_EQ (geo.large, c.large) << c.height;
        EXPECT_FLOAT_EQ (geo.pad, c.pad) << c.height;
        EXPECT_FLOAT_EQ (geo.grabRadius, c.grab) << c.height;
        EXPECT_FLOAT_EQ (geo.pointRadius, c.radius) << c.height;
        EXPECT_FLOAT_EQ (geo.iw, 300.0f - 2.0f * c.pad);
        EXPECT_FLOAT_EQ (geo.ih, (float) c.height - 2.0f * c.pad);
    }

    // A view too small for an inner area still maps positions without dividing by zero.
    CurveComponent tiny;
    // A width of 10 less a pad of 2 x 5.2 would be negative, and the expectation below is that it
    // reads as 0.
    tiny.setSize (10, 40);
    EXPECT_FLOAT_EQ (tiny.geometry().iw, 0.0f);
    EXPECT_EQ (tiny.segmentAt ({ 3.0f, 3.0f }), -1);
    SyntheticMouse mouse (tiny);
    // Even with no inner width, the double-click still adds a point, and the check below requires
    // its coordinates to be finite.
    mouse.doubleClick ({ 9.0f, 20.0f });
    EXPECT_EQ (tiny.curve.numPoints, 3);
    EXPECT_TRUE (std::isfinite (tiny.curve.points[1].x) && std::isfinite (tiny.curve.points[1].y));
}

TEST (CurveComponent, HitTestsForPointsAndSegments)
{
    ViewFixture f (curveOf ({ { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 0.51f, 0.5f, 0.0f }, { 1.0f, 1.0f, 0.0f } }));
    auto& v = f.view;

    // Grab radius 13: the distance counts inclusively.
    EXPECT_EQ (v.nodeAt (screen (0.0f, 0.0f)), 0);
    // Exactly 13 px away still hits point 0, and 13.5 px misses.
    EXPECT_EQ (v.nodeAt (screen (0.0f, 0.0f) + juce::Point<float> (0.0f, -13.0f)), 0);
    EXPECT_EQ (v.nodeAt (screen (0.0f, 0.0f) + juce::Point<float> (0.0f, -13.5f)), -1);
    // Points 4 px apart: the lower index wins, even nearer the higher one.
    EXPECT_EQ (v.nodeAt (screen (0.51f, 0.5f)), 1);
    EXPECT_EQ (v.nodeAt (screen (0.51f, 0.5f) + juce::Point<float> (10.0f, 0.0f)), 2);

    // Segments: within max(10, 0.14 height) = 29.96 px of the trace, inside the inner area.
    EXPECT_EQ (v.segmentAt (screen (0.25f, 0.25f)), 0);
    // 29 px above the trace is inside the 29.96 px band, and 31 px below it is outside.
    EXPECT_EQ (v.segmentAt (screen (0.25f, 0.25f) + juce::Point<float> (0.0f, -29.0f)), 0);
    EXPECT_EQ (v.segmentAt (screen (0.25f, 0.25f) + juce::Point<float> (0.0f, 31.0f)), -1);
    // x 209 lies between the two close points at 207 and 211, and the segment reported is the
    // short one between them, index 1.
    EXPECT_EQ (v.segmentAt (screen (0.505f, 0.5f)), 1);
    EXPECT_EQ (v.segmentAt (screen (0.8f, 0.8f)), 2);
    // The inner area runs from x 7 to x 407, so x 6 and x 408 fall just outside it.
    EXPECT_EQ (v.segmentAt ({ 6.0f, screen (0.0f, 0.0f).y }), -1) << "left of the inner area";
    EXPECT_EQ (v.segmentAt ({ 408.0f, screen (1.0f, 1.0f).y }), -1) << "right of the inner area";

    // A short view still gives 10 px either side.
    ViewFixture small (curveOf ({ { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.0f } }), 200, 50);
    // Small form: pad 5.2 and inner height 39.6, so y 0.5 is at 5.2 + 19.8 = 25; 0.14 x 50 is only
    // 7, so the 10 px floor applies.
    const auto trace = 5.2f + (50.0f - 10.4f) * 0.5f;
    EXPECT_EQ (small.view.segmentAt ({ 100.0f, trace + 9.5f }), 0);
    EXPECT_EQ (small.view.segmentAt ({ 100.0f, trace + 10.5f }), -1);
}

TEST (CurveComponent, EditTable)
{
    using S = SyntheticMouse;

    struct Case
    {
        const char* name;
        qv::Curve start;
        std::function<void (ViewFixture&)> act;
        std::vector<qv::CurvePoint> expected; // empty: only the count of changes matters
        // Expected number of onChange calls for the case.
        int changes;
    };

    // three falls from y 1 to y 0; four has inner points at x 0.3 and x 0.6; bentFlat has a bend
    // of 0.5 on its only segment; close has two points 4 px apart.
    const auto three = curveOf ({ { 0.0f, 1.0f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 1.0f, 0.0f, 0.0f } });
    const auto four = curveOf ({ { 0.0f, 0.0f, 0.0f }, { 0.3f, 0.5f, 0.0f }, { 0.6f, 0.5f, 0.0f }, { 1.0f, 0.0f, 0.0f } });
    const auto flat = curveOf ({ { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.0f } });
    const auto bentFlat = curveOf ({ { 0.0f, 0.5f, 0.5f }, { 1.0f, 0.5f, 0.0f } });
    const auto close = curveOf ({ { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 0.51f, 0.5f, 0.0f }, { 1.0f, 1.0f, 0.0f } });

    const Case cases[] {
        // Deleting.
        { "right-click an inner point of three leaves two", three,
          [] (ViewFixture& f) { f.mouse.click (screen (0.5f, 0.5f), S::right); },
          { { 0.0f, 1.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } }, 1 },
        { "control-click deletes", three, [] (ViewFixture& f) { f.mouse.click (screen (0.5f, 0.5f), S::left | S::ctrl); },
          { { 0.0f, 1.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } }, 1 },
        { "option-click deletes", three, [] (ViewFixture& f) { f.mouse.click (screen (0.5f, 0.5f), S::left | S::alt); },
          { { 0.0f, 1.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } }, 1 },
        { "the first point stays", three, [] (ViewFixture& f) { f.mouse.click (screen (0.0f, 1.0f), S::right); },
          { { 0.0f, 1.0f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 1.0f, 0.0f, 0.0f } }, 0 },
        { "the last point stays", three, [] (ViewFixture& f) { f.mouse.click (screen (1.0f, 0.0f), S::right); },
          { { 0.0f, 1.0f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 1.0f, 0.0f, 0.0f } }, 0 },
        { "a two-point curve keeps both", flat, [] (ViewFixture& f) { f.mouse.click (screen (1.0f, 0.5f), S::right); },
          { { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.0f } }, 0 },
        { "a delete starts no drag", three,
          [] (ViewFixture& f)
          {
              // The right press deletes point 1; the drag and release that follow must neither
              // move a point nor report again.
              f.mouse.press (screen (0.5f, 0.5f), S::right);
              f.mouse.drag (screen (0.2f, 0.2f));
              f.mouse.release (screen (0.2f, 0.2f));
          },
          { { 0.0f, 1.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } }, 1 },
        { "two quick right-clicks delete and add nothing", four,
          [] (ViewFixture& f) { f.mouse.doubleClick (screen (0.3f, 0.5f), S::right); },
          { { 0.0f, 0.0f, 0.0f }, { 0.6f, 0.5f, 0.0f }, { 1.0f, 0.0f, 0.0f } }, 1 },
        { "overlapping points: the lower index is deleted", close,
          [] (ViewFixture& f) { f.mouse.click (screen (0.51f, 0.5f), S::right); },
          { { 0.0f, 0.0f, 0.0f }, { 0.51f, 0.5f, 0.0f }, { 1.0f, 1.0f, 0.0f } }, 1 },

        // Moving points.
        { "an inner point stops 0.002 short of its right neighbour", four,
          [] (ViewFixture& f)
          {
              // Point 1 follows the pointer in y but stops at x 0.6 - 0.002 = 0.598, so it can
              // never reach or pass point 2.
              f.mouse.press (screen (0.3f, 0.5f));
              f.mouse.drag (screen (0.9f, 0.7f));
              f.mouse.release (screen (0.9f, 0.7f));
          },
          { { 0.0f, 0.0f, 0.0f }, { 0.598f, 0.7f, 0.0f }, { 0.6f, 0.5f, 0.0f }, { 1.0f, 0.0f, 0.0f } }, 1 },
        { "and of its left neighbour", four,
          [] (ViewFixture& f)
          {
              f.mouse.press (screen (0.6f, 0.5f));
              // x 0 on screen is past the inner area's left edge; point 2 stops at 0.3 + 0.002 =
              // 0.302.
              f.mouse.drag ({ 0.0f, screen (0.0f, 0.2f).y });
          },
          { { 0.0f, 0.0f, 0.0f }, { 0.3f, 0.5f, 0.0f }, { 0.302f, 0.2f, 0.0f }, { 1.0f, 0.0f, 0.0f } }, 1 },
        { "y is limited to the screen", four,
          [] (ViewFixture& f)
          {
              f.mouse.press (screen (0.3f, 0.5f));
              // 300 px above y 0.5 maps well past the top, so y is held at 1.0 while x 0.4 is
              // taken as dragged.
              f.mouse.drag (screen (0.4f, 0.5f) + juce::Point<float> (0.0f, -300.0f));
          },
          { { 0.0f, 0.0f, 0.0f }, { 0.4f, 1.0f, 0.0f }, { 0.6f, 0.5f, 0.0f }, { 1.0f, 0.0f, 0.0f } }, 1 },
        { "every drag event reports", four,
          [] (ViewFixture& f)
          {
              // Three drag events give three reports, the last one at (0.33, 0.6); the release
              // adds none.
              f.mouse.press (screen (0.3f, 0.5f));
              f.mouse.drag (screen (0.31f, 0.5f));
              f.mouse.drag (screen (0.32f, 0.5f));
              f.mouse.drag (screen (0.33f, 0.6f));
              f.mouse.release (screen (0.33f, 0.6f));
          },
          { { 0.0f, 0.0f, 0.0f }, { 0.33f, 0.6f, 0.0f }, { 0.6f, 0.5f, 0.0f }, { 1.0f, 0.0f, 0.0f } }, 3 },
        { "the first point keeps x 0 and moves only up and down", four,
          [] (ViewFixture& f)
          {
              // Dragged towards (0.4, 0.25), the first point takes only the y.
              f.mouse.press (screen (0.0f, 0.0f));
              f.mouse.drag (screen (0.4f, 0.25f));
          },
          { { 0.0f, 0.25f, 0.0f }, { 0.3f, 0.5f, 0.0f }, { 0.6f, 0.5f, 0.0f }, { 1.0f, 0.0f, 0.0f } }, 1 },
        { "the last point keeps x 1", four,
          [] (ViewFixture& f)
          {
              f.mouse.press (screen (1.0f, 0.0f));
              f.mouse.drag (screen (0.1f, 0.9f));
          },
          { { 0.0f, 0.0f, 0.0f }, { 0.3f, 0.5f, 0.0f }, { 0.6f, 0.5f, 0.0f }, { 1.0f, 0.9f, 0.0f } }, 1 },
        { "overlapping points: the lower index is dragged", close,
          [] (ViewFixture& f)
          {
              // The press lands within reach of both close points, and index 1 is the one moved,
              // to (0.2, 0.9).
              f.mouse.press (screen (0.51f, 0.5f));
              f.mouse.drag (screen (0.2f, 0.9f));
          },
          { { 0.0f, 0.0f, 0.0f }, { 0.2f, 0.9f, 0.0f }, { 0.51f, 0.5f, 0.0f }, { 1.0f, 1.0f, 0.0f } }, 1 },

        // Bending.
        { "a segment dragged up the full height bends by 2.5, clamped to 1", flat,
          [] (ViewFixture& f)
          {
              f.mouse.press (screen (0.5f, 0.5f));
              // A drag of the full view height (214 px) would bend by 2.5; the bend is stored on
              // points[0], the segment's start, and clamped to 1.
              f.mouse.drag (screen (0.5f, 0.5f) + juce::Point<float> (0.0f, -(float) viewH));
          },
          { { 0.0f, 0.5f, 1.0f }, { 1.0f, 0.5f, 0.0f } }, 1 },
        { "down bends the other way, from the bend at the press", bentFlat,
          [] (ViewFixture& f)
          {
              f.mouse.press (screen (0.5f, 0.5f));
              // 42.8 px is 0.2 of 214, worth 0.2 x 2.5 = 0.5 of bend; taken from the bend of 0.5
              // at the press it leaves 0. The 5 px sideways is not counted.
              f.mouse.drag (screen (0.5f, 0.5f) + juce::Point<float> (5.0f, 42.8f)); // 0.2 of the height
          },
          { { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.0f } }, 1 },
        { "bends clamp at -1", flat,
          [] (ViewFixture& f)
          {
              f.mouse.press (screen (0.5f, 0.5f));
              // 200 px down is 200 / 214 x 2.5, about 2.34 of bend, which clamps to -1.
              f.mouse.drag (screen (0.5f, 0.5f) + juce::Point<float> (0.0f, 200.0f));
          },
          { { 0.0f, 0.5f, -1.0f }, { 1.0f, 0.5f, 0.0f } }, 1 },
        { "a press on neither a point nor a segment does nothing", flat,
          [] (ViewFixture& f)
          {
              // At x 0.5 the trace is at pixel y 107 and the press is at y 17, 90 px away, with no
              // point within 13 px, so nothing is grabbed.
              f.mouse.press (screen (0.5f, 0.95f));
              f.mouse.drag (screen (0.5f, 0.1f));
              f.mouse.release (screen (0.5f, 0.1f));
          },
          { { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.0f } }, 0 },

        // Double-clicks.
        { "a bent segment is straightened, without adding a point", bentFlat,
          [] (ViewFixture& f) { f.mouse.doubleClick (screen (0.5f, 0.5f)); },
          { { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.0f } }, 1 },
        { "then a second double-click adds a straight point there", bentFlat,
          [] (ViewFixture& f)
          {
              // The first double-click only straightens the segment; the second, now on a straight
              // segment, inserts (0.5, 0.5) with bend 0, so there are two reports.
              f.mouse.doubleClick (screen (0.5f, 0.5f));
              f.mouse.doubleClick (screen (0.5f, 0.5f));
          },
          { { 0.0f, 0.5f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.0f } }, 2 },
        { "a point added off the trace takes the bend of the point before", bentFlat,
          [] (ViewFixture& f) { f.mouse.doubleClick (screen (0.25f, 0.95f)); },
          { { 0.0f, 0.5f, 0.5f }, { 0.25f, 0.95f, 0.5f }, { 1.0f, 0.5f, 0.0f } }, 1 },
        { "a double-click on a point does nothing", three, [] (ViewFixture& f) { f.mouse.doubleClick (screen (0.5f, 0.5f)); },
          { { 0.0f, 1.0f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 1.0f, 0.0f, 0.0f } }, 0 },
        { "in the left margin: x 0.001", three, [] (ViewFixture& f) { f.mouse.doubleClick ({ 2.0f, screen (0.0f, 0.25f).y }); },
          { { 0.0f, 1.0f, 0.0f }, { 0.001f, 0.25f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 1.0f, 0.0f, 0.0f } }, 1 },
        { "below the screen: y 0.001, right of it: x 0.999", flat,
          [] (ViewFixture& f) { f.mouse.doubleClick ({ 412.0f, 213.0f }); },
          { { 0.0f, 0.5f, 0.0f }, { 0.999f, 0.001f, 0.0f }, { 1.0f, 0.5f, 0.0f } }, 1 },
        { "a 31-point curve takes a 32nd", flatCurve (31),
          [] (ViewFixture& f) { f.mouse.doubleClick (screen (0.51f, 0.9f)); }, {}, 1 },
        { "a 32-point curve takes no more", flatCurve (32),
          [] (ViewFixture& f) { f.mouse.doubleClick (screen (0.51f, 0.9f)); }, {}, 0 },
        { "mouse up alone reports nothing", three, [] (ViewFixture& f) { f.mouse.release (screen (0.5f, 0.5f)); },
          { { 0.0f, 1.0f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 1.0f, 0.0f, 0.0f } }, 0 },
    };

    // Each case gets a fresh fixture, so no state passes between cases.
    for (const auto& c : cases)
    {
        ViewFixture f (c.start);
        c.act (f);
        EXPECT_EQ (f.changes, c.changes) << c.name;

        // Cases with no expected points, the 31 and 32 point ones, check only the count of
        // reports.
        if (! c.expected.empty())
        {
            EXPECT_TRUE (pointsAre (f.view.curve, c.expected)) << c.name;
        }

        if (f.changes > 0)
        {
            // Whenever something was reported, the last reported curve must match the view's curve
            // as text.
            EXPECT_EQ (f.reported.toString(), f.view.curve.toString()) << c.name << ": onChange gets the whole curve";
        }

        // Every case, the ones that change nothing included, must leave x in non-decreasing order.
        for (int i = 1; i < f.view.curve.numPoints; ++i)
            EXPECT_LE (f.view.curve.points[(size_t) i - 1].x, f.view.curve.points[(size_t) i].x) << c.name << ": unsorted";
    }

    // The point limit, counted.
    ViewFixture full (flatCurve (31));
    // Below the trace at x 0.51 the 31-point curve takes a 32nd point; the second double-click is
    // refused, so there is only one report.
    full.mouse.doubleClick (screen (0.51f, 0.9f));
    EXPECT_EQ (full.view.curve.numPoints, 32);
    full.mouse.doubleClick (screen (0.21f, 0.9f));
    EXPECT_EQ (full.view.curve.numPoints, 32);
    EXPECT_EQ (full.changes, 1);

    // A bent segment among 32 points can still be straightened (on a view wide enough to reach a
    // segment between the points' grab circles).
    auto bent = flatCurve (32);
    // The bend on point 10 belongs to segment 10, the span between points 10 and 11.
    bent.points[10].bend = 0.7f;
    // On a 1400 px inner width the points are 1400 / 31, about 45.2 px, apart, so the middle of a
    // segment is about 22.6 px from either point, past the 13 px grab radius. On the 400 px view
    // it would be only about 6.5 px from a point.
    ViewFixture straighten (bent, 1414, viewH);
    // x = 7 + 1400 x 10.5 / 31, about 481.2, is the middle of segment 10; y 107 is the trace at y
    // 0.5.
    straighten.mouse.doubleClick ({ 7.0f + 1400.0f * 10.5f / 31.0f, 107.0f });
    EXPECT_EQ (straighten.changes, 1);
    EXPECT_FLOAT_EQ (straighten.view.curve.points[10].bend, 0.0f);
}

// A segment bows the way it is dragged, whichever way it runs; the bend it stores keeps its
// meaning (positive holds the start value longer), so stored curves read as before.
TEST (CurveComponent, ASegmentBowsTheWayItIsDragged)
{
    struct Case
    {
        const char* name;
        float y0, y1;
        float dy;       // pointer travel, px (negative is up)
        float bowSign;  // +1: the middle lies above the straight line, -1: below
        float bendSign; // the stored bend's sign
    };
    // Every sign combination: each way of running, each way of dragging.
    const Case cases[] {
        { "rising, dragged up", 0.2f, 0.8f, -40.0f, 1.0f, -1.0f },
        { "rising, dragged down", 0.2f, 0.8f, 40.0f, -1.0f, 1.0f },
        { "falling, dragged up", 0.8f, 0.2f, -40.0f, 1.0f, 1.0f },
        { "falling, dragged down", 0.8f, 0.2f, 40.0f, -1.0f, -1.0f },
    };

    for (const auto& c : cases)
    {
        // A single straight segment, so only points[0].bend can change.
        ViewFixture f (curveOf ({ { 0.0f, c.y0, 0.0f }, { 1.0f, c.y1, 0.0f } }));
        const auto grab = screen (0.5f, 0.5f);
        f.mouse.press (grab);
        f.mouse.drag (grab + juce::Point<float> (0.0f, c.dy));
        f.mouse.release (grab + juce::Point<float> (0.0f, c.dy));
        // One drag event, one report; the checks below assume exactly one edit.
        ASSERT_EQ (f.changes, 1) << c.name;

        // Measured on the trace: a quarter and three quarters along, against the straight line.
        for (auto t : { 0.25f, 0.5f, 0.75f })
        {
            // The straight line's value at t; the bent curve must lie more than 0.02 from it in
            // the drag's direction at each sample.
            const auto straight = c.y0 + (c.y1 - c.y0) * t;
            EXPECT_GT ((f.view.curve.valueAt (t) - straight) * c.bowSign, 0.02f) << c.name << " at " << t;
        }

        EXPECT_GT (f.view.curve.points[0].bend * c.bendSign, 0.0f) << c.name;
        // The size of the bend is 40 / 214 x 2.5, about 0.467, whichever way the segment runs;
        // only the sign depends on the case.
        EXPECT_NEAR (std::abs (f.view.curve.points[0].bend), 40.0f / (float) viewH * 2.5f, 1.0e-4f) << c.name;

        // A stored curve with that bend, read back from its text, bows the same way.
        const auto stored = qv::Curve::fromString (f.view.curve.toString());
        // Reading the curve back from its text must give the same bow, so the stored sign keeps
        // one meaning.
        EXPECT_GT ((stored.valueAt (0.5f) - (c.y0 + c.y1) * 0.5f) * c.bowSign, 0.02f) << c.name;
    }
}

TEST (CurveComponent, EditsSortAnUnsortedCurveWithItsOwnOrder)
{
    // The owner may write any curve; the first edit leaves it in the curve's own order.
    auto unsorted = curveOf ({ { 0.0f, 0.0f, 0.0f }, { 0.7f, 0.3f, 0.2f }, { 0.3f, 0.6f, -0.2f }, { 1.0f, 1.0f, 0.0f } });
    // Point 0.7 comes before point 0.3 in the array, with bends that differ so a misplaced point
    // is visible.
    ViewFixture f (unsorted);
    // Pixel y 203 at x 0.5 is away from both points and the new point is inserted at (0.5, 0.02).
    f.mouse.doubleClick (screen (0.5f, 0.02f));
    ASSERT_EQ (f.changes, 1);

    // The expected order comes from the curve's own sort() applied to the appended point, rather
    // than from an order written by hand.
    auto expected = unsorted;
    expected.points[4] = { 0.5f, 0.02f, 0.0f };
    expected.numPoints = 5;
    expected.sort();
    EXPECT_EQ (f.view.curve.numPoints, 5);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ (f.view.curve.points[(size_t) i].x, expected.points[(size_t) i].x) << i;
        // y passes through pixel mapping, so it is compared within 1e-5 rather than exactly.
        EXPECT_NEAR (f.view.curve.points[(size_t) i].y, expected.points[(size_t) i].y, 1.0e-5f) << i;
    }
}

TEST (CurveComponent, HoverTracksPointsAndSegments)
{
    ViewFixture f (curveOf ({ { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 1.0f, 1.0f, 0.0f } }));
    auto& v = f.view;

    // Over a point, the point takes the hover and no segment is marked.
    f.mouse.move (screen (0.5f, 0.5f));
    EXPECT_EQ (v.hoverPoint, 1);
    EXPECT_EQ (v.hoverSegment, -1);
    f.mouse.move (screen (0.25f, 0.25f));
    EXPECT_EQ (v.hoverPoint, -1);
    EXPECT_EQ (v.hoverSegment, 0);
    // At x 0.75 the trace is at pixel y 57, and y 187 is 130 px off it.
    f.mouse.move (screen (0.75f, 0.1f));
    EXPECT_EQ (v.hoverSegment, -1);
    f.mouse.move (screen (0.75f, 0.75f));
    EXPECT_EQ (v.hoverSegment, 1);
    // Leaving the view clears both hover indices.
    f.mouse.exit (screen (0.75f, 0.75f));
    EXPECT_EQ (v.hoverPoint, -1);
    EXPECT_EQ (v.hoverSegment, -1);
    // Hover only changes what is drawn; it never reports.
    EXPECT_EQ (f.changes, 0);
}

TEST (CurveComponent, PlayheadRepaintsOnlyTheStripsAroundItsColumns)
{
    CurveComponent view;
    view.setSize (viewW, viewH);
    view.setVisible (true);
    auto* recorder = new RepaintRecorder (view);
    view.setCachedComponentImage (recorder); // the view owns it
    auto& areas = recorder->areas;
    // The clear drops the full repaint that installing the recorder causes, so only play-head
    // repaints are counted from here.
    areas.clear(); // installing it repaints everything

    // The strip for a position spans column - 8 to column + 10, clipped to 0..viewW, over the full
    // height; for 0.25 the column is 107, giving x 99 and width 18.
    auto strip = [] (float position)
    {
        const auto column = (int) std::floor (7.0f + 400.0f * position);
        const auto x0 = juce::jmax (0, column - 8), x1 = juce::jmin (viewW, column + 10);
        return juce::Rectangle<int> (x0, 0, x1 - x0, viewH);
    };

    // The first call after construction always repaints, here around column 107.
    view.setPlayhead (0.25f);
    ASSERT_EQ (areas.size(), 1u);
    EXPECT_EQ (areas[0], strip (0.25f));
    EXPECT_EQ (areas[0], juce::Rectangle<int> (99, 0, 18, viewH));

    // The same value again, or a move under a quarter pixel, changes nothing, not even the value.
    view.setPlayhead (0.25f);
    // 0.2 / 414 of the width on a 400 px inner area is about 0.19 px, under a quarter pixel, so it
    // is ignored.
    view.setPlayhead (0.25f + 0.2f / (float) viewW);
    EXPECT_EQ (areas.size(), 1u);
    // The stored position stays at 0.25 as well, so repeated small moves cannot drift it
    // unreported.
    EXPECT_FLOAT_EQ (view.playhead, 0.25f);

    // A quarter pixel or more: the old strip, then the new one.
    areas.clear();
    // 0.3 / 414 x 400 is about 0.29 px, enough to move; the old strip is repainted first, then the
    // new one.
    view.setPlayhead (0.25f + 0.3f / (float) viewW);
    ASSERT_EQ (areas.size(), 2u);
    EXPECT_EQ (areas[0], strip (0.25f));
    EXPECT_EQ (areas[1], strip (0.25f + 0.3f / (float) viewW));

    areas.clear();
    view.setPlayhead (0.8f);
    ASSERT_EQ (areas.size(), 2u);
    EXPECT_EQ (areas[1], strip (0.8f));

    // Strips are clipped to the view at both ends.
    areas.clear();
    // At 0 the column is 7, so the strip -1..17 is clipped to 0..17. At 1 the column is 407, so
    // 399..417 is clipped to the view's right edge at 414.
    view.setPlayhead (0.0f);
    view.setPlayhead (1.0f);
    ASSERT_EQ (areas.size(), 4u);
    EXPECT_EQ (areas[1], juce::Rectangle<int> (0, 0, 17, viewH));
    EXPECT_EQ (areas[3], juce::Rectangle<int> (399, 0, viewW - 399, viewH));

    // A strip wholly outside the view is not repainted; a broken value is ignored.
    areas.clear();
    // At 3.0 the column is 1207 and the whole strip is past the right edge, so only the old strip
    // at 1.0 is recorded.
    view.setPlayhead (3.0f);
    EXPECT_EQ (areas.size(), 1u) << "only the old strip";
    // NaN is rejected without storing it and without a repaint.
    view.setPlayhead (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (view.playhead, 3.0f);
    EXPECT_EQ (areas.size(), 1u);

    // Curve and grid setters repaint everything.
    areas.clear();
    // The grid setter goes through a full repaint, recorded as the whole local bounds.
    view.setGrid (4, 2);
    ASSERT_EQ (areas.size(), 1u);
    EXPECT_EQ (areas[0], view.getLocalBounds());
}

// Renders before and after a play-head move and requires every changed pixel to lie inside the
// recorded areas, scaled to device pixels.
TEST (CurveComponent, PlayheadMovesChangeNoPixelOutsideTheRepaintedStrips)
{
    QuorLookAndFeel lnf;

    for (auto scale : { 1.0f, 2.0f })
    {
        // A short move, a move across most of the view, and a move to the right edge.
        for (auto [from, to] : { std::pair { 0.3f, 0.34f }, std::pair { 0.0f, 0.7f }, std::pair { 0.95f, 1.0f } })
        {
            CurveComponent view;
            view.setSize (viewW, viewH);
            view.setVisible (true);
            view.setLookAndFeel (&lnf);
            // A smooth curve with bends of both signs, so the play-head crosses a curved trace.
            view.setCurve (curveOf ({ { 0.0f, 0.1f, 0.4f }, { 0.4f, 0.9f, -0.3f }, { 1.0f, 0.3f, 0.0f } }, qv::Curve::smooth));
            auto* recorder = new RepaintRecorder (view);
            view.setCachedComponentImage (recorder);

            view.setPlayhead (from);
            const auto before = qv::snapshot::render (view, scale);
            recorder->areas.clear();
            view.setPlayhead (to);
            const auto after = qv::snapshot::render (view, scale);

            juce::RectangleList<int> repainted;
            for (const auto& a : recorder->areas)
                repainted.add ((a.toFloat() * scale).getSmallestIntegerContainer());

            int changed = 0, strays = 0;
            for (int y = 0; y < before.getHeight(); ++y)
                for (int x = 0; x < before.getWidth(); ++x)
                    if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                    {
                        ++changed;
                        strays += repainted.containsPoint ({ x, y }) ? 0 : 1;
                    }

            // At least one pixel must change, or the strays check would pass without testing
            // anything.
            EXPECT_GT (changed, 0) << from << " to " << to << " at scale " << scale;
            EXPECT_EQ (strays, 0) << from << " to " << to << " at scale " << scale << ": pixels changed outside the strips";
            // Detaches the shared look-and-feel before this view is destroyed.
            view.setLookAndFeel (nullptr);
        }
    }
}

TEST (CurveComponent, AStripRepaintDrawsTheSamePixelsAsAWholePaint)
{
    // A clipped paint builds only the part of the trace that can reach the clip; sharp corners
    // (steps, full bends, 32 points) are where a short cut would show.
    auto steps = flatCurve (32);
    // Alternates y between 0.05 and 0.95 over 32 points, with a bend of +1 on every third point
    // and -1 on the rest.
    for (int i = 0; i < 32; ++i)
        steps.points[(size_t) i] = { (float) i / 31.0f, (i % 2) ? 0.95f : 0.05f, (i % 3 == 0) ? 1.0f : -1.0f };

    for (auto mode : { qv::Curve::step, qv::Curve::linear, qv::Curve::smooth })
    {
        steps.mode = mode;
        CurveComponent view;
        view.setSize (viewW, viewH);
        view.setCurve (steps);
        view.setPlayhead (0.5f);

        for (auto scale : { 1.0f, 2.0f, 0.75f })
        {
            // The reference picture, painted without a clip.
            const auto whole = qv::snapshot::render (view, scale);

            // A strip every 23 px across the view, edges included.
            for (int column = 0; column < viewW; column += 23)
            {
                // (column - 7) / 400 is the inverse of screen's x mapping, so the strip is centred
                // near that pixel column.
                const auto strip = view.playheadStrip ((float) (column - 7) / 400.0f);
                const auto clipped = qv::snapshot::renderPainting (viewW, viewH, scale, [&] (juce::Graphics& g)
                {
                    // Painting with only the strip in the clip exercises the clipped path that
                    // builds just part of the trace.
                    g.reduceClipRegion (strip);
                    view.paint (g);
                });

                // Physical pixels wholly inside the strip.
                const auto inside = (strip.toFloat() * scale).reduced (1.0f).getSmallestIntegerContainer();
                int differ = 0;

                // Only pixels at least one device pixel inside the strip are compared, because the
                // strip's edge pixels can be covered only in part by the clipped paint.
                for (int y = inside.getY(); y < inside.getBottom(); ++y)
                    for (int x = inside.getX(); x < inside.getRight(); ++x)
                        differ += whole.getPixelAt (x, y) != clipped.getPixelAt (x, y) ? 1 : 0;

                EXPECT_EQ (differ, 0) << "mode " << mode << ", scale " << scale << ", strip at " << strip.getX();
            }
        }
    }
}

TEST (CurveComponent, SettersNeverReport)
{
    // A fixture with a default curve; each setter below is then called with onChange attached.
    ViewFixture f;
    auto other = curveOf ({ { 0.0f, 0.2f, 0.0f }, { 0.4f, 0.8f, 0.5f }, { 1.0f, 0.3f, 0.0f } });
    f.view.setCurve (other);
    f.view.setGrid (16, 8);
    f.view.setPlayhead (0.5f);
    f.view.setPlayhead (0.9f);
    EXPECT_EQ (f.changes, 0);
    EXPECT_EQ (f.view.curve.toString(), other.toString());
    EXPECT_EQ (f.view.gridColumns, 16);
    EXPECT_EQ (f.view.gridRows, 8);

    // The default view: the default curve, no play-head, an 8 x 4 grid.
    CurveComponent fresh;
    // A fresh view holds a default-constructed curve.
    EXPECT_EQ (fresh.curve.toString(), qv::Curve().toString());
    // A negative play-head marks no play-head.
    EXPECT_LT (fresh.playhead, 0.0f);
    EXPECT_EQ (fresh.gridColumns, 8);
    EXPECT_EQ (fresh.gridRows, 4);
}

TEST (CurveComponent, AReplacedCurveMidDragIsNotWrittenOutOfRange)
{
    // The owner may swap the curve (a preset load) while a point of the old one is held.
    ViewFixture f (flatCurve (8));
    // Of 8 points at x = i / 7, index 6 is at 6/7 and is the one pressed.
    f.mouse.press (screen (6.0f / 7.0f, 0.5f));
    EXPECT_EQ (f.view.dragPoint, 6);
    // The new curve has only 2 points, so the held index 6 no longer names a point.
    f.view.setCurve (curveOf ({ { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } }));
    // The drag must then neither write to slot 6 nor report, and the new curve must stay as set.
    f.mouse.drag (screen (0.5f, 0.5f));
    EXPECT_EQ (f.changes, 0);
    EXPECT_TRUE (pointsAre (f.view.curve, { { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } }));
}
