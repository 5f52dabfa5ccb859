#include "ModRing.h"
#include "QuorLookAndFeel.h"
#include "SnapshotKit.h"
#include "SyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
using qv::test::SyntheticMouse;

// A ring wired to plain values, as the editor wires it to the matrix, counting what it is asked
// to do. The ring is 120 px square about a 60 px knob (radius 30), centre (60, 60).
struct RingFixture
{
    ModRing ring;
    bool assigned = true, bypassed = false, bipolar = false;
    float base = 0.4f, amount = 0.3f, mod = 0.5f, activity = 0.5f;
    std::vector<float> amountsSet;
    int menus = 0, clears = 0;

    RingFixture()
    {
        ring.isAssigned = [this] { return assigned; };
        ring.getBasePosition = [this] { return base; };
        ring.getAmount = [this] { return amount; };
        ring.getModulatedValue = [this] { return mod; };
        ring.setAmount = [this] (float a) { amountsSet.push_back (a); amount = a; };
        ring.clearLink = [this] { ++clears; };
        ring.showMenu = [this] { ++menus; };
        ring.isLinkBypassed = [this] { return bypassed; };
        ring.isBipolar = [this] { return bipolar; };
        ring.getActivity = [this] { return activity; };
        ring.setBounds (0, 0, 120, 120);
        ring.radius = 30.0f;
    }

    // A point on the ring band, at the top.
    static juce::Point<float> onBand() { return { 60.0f, 60.0f - 34.5f }; }
};

int greenest (const juce::Image& image, juce::Rectangle<int> area)
{
    int most = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            most = juce::jmax (most, (int) image.getPixelAt (x, y).getGreen());

    return most;
}

int greenAt (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y)).getGreen();
}
} // namespace

TEST (ModRing, HitBandRunsFromHalfAPixelToNinePixelsOutsideTheKnob)
{
    struct Case
    {
        int size;
        float radius;
        int x, y;
        bool hit;
    };

    // Centre (60, 60) in a 120 px ring, (60.5, 60.5) in a 121 px one.
    const Case cases[] {
        { 120, 30.0f, 90, 60, false },  // on the knob's edge
        { 120, 30.5f, 91, 60, true },   // 0.5 px outside
        { 120, 30.5f, 90, 60, false },  // 0.5 px inside
        { 120, 30.0f, 99, 60, true },   // 9 px outside, the band's outer edge
        { 120, 30.0f, 100, 60, false }, // 10 px outside
        { 121, 30.0f, 91, 60, true },   // 0.5 px outside, with a half-pixel centre (d 30.5)
        { 121, 30.0f, 100, 60, false }, // 9.5 px outside
        { 120, 30.0f, 60, 60, false },  // the knob's centre
        { 120, 30.0f, 84, 84, true },   // on the diagonal, d 33.9
        { 120, 30.0f, 60, 25, true },   // straight up, d 35
    };

    for (const auto& c : cases)
    {
        RingFixture f;
        f.ring.setSize (c.size, c.size);
        f.ring.radius = c.radius;
        EXPECT_EQ (f.ring.hitTest (c.x, c.y), c.hit) << "size " << c.size << ", radius " << c.radius << " at (" << c.x
                                                     << ", " << c.y << ")";
    }
}

TEST (ModRing, UnassignedRingPaintsNothingAndLetsClicksThroughToTheKnob)
{
    juce::Component parent;
    parent.setSize (200, 200);
    parent.setVisible (true);
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setBounds (70, 70, 60, 60);
    RingFixture f;
    f.ring.setBounds (knob.getBounds().expanded (30));
    parent.addAndMakeVisible (knob);
    parent.addAndMakeVisible (f.ring);

    const juce::Point<int> band (100, 100 - 35), knobEdge (100 + 28, 100), outside (100, 100 - 45);

    EXPECT_EQ (parent.getComponentAt (band), &f.ring);
    EXPECT_EQ (parent.getComponentAt (knobEdge), &knob) << "the knob inside the ring keeps its own mouse handling";
    EXPECT_EQ (parent.getComponentAt (outside), &parent);

    f.assigned = false; // the destination lost its row: the next hit test lets go
    EXPECT_EQ (parent.getComponentAt (band), &parent);
    EXPECT_EQ (parent.getComponentAt (knobEdge), &knob);

    // No callbacks at all counts as not assigned.
    ModRing bare;
    bare.setBounds (f.ring.getBounds());
    parent.addAndMakeVisible (bare);
    f.assigned = true;
    EXPECT_FALSE (bare.hitTest (60, 25));

    QuorLookAndFeel lnf;
    bare.setLookAndFeel (&lnf);
    const auto image = qv::snapshot::render (bare, 2.0f, juce::Colours::black);
    EXPECT_EQ (greenest (image, image.getBounds()), 0) << "an unassigned ring draws nothing";
    bare.setLookAndFeel (nullptr);
}

TEST (ModRing, VerticalDragSetsTheAmountFromThePress)
{
    struct Case
    {
        const char* name;
        float start;
        std::vector<float> dys; // successive pointer offsets from the press, down positive
        std::vector<float> amounts;
    };

    const Case cases[] {
        { "70 px up adds 1, clamped", 0.5f, { -70.0f }, { 1.0f } },
        { "210 px down from 0.5 clamps to -1", 0.5f, { 210.0f }, { -1.0f } },
        { "35 px up adds 0.5", 0.0f, { -35.0f }, { 0.5f } },
        { "each step counts from the press, not the last step", 0.2f, { -7.0f, -14.0f, 7.0f, 0.0f },
          { 0.3f, 0.4f, 0.1f, 0.2f } },
        { "offsets round to whole pixels", -0.2f, { 0.4f, 0.6f, -1.4f }, { -0.2f, -0.2f - 2.0f / 140.0f, -0.2f + 2.0f / 140.0f } },
        { "a negative amount drags through zero", -0.5f, { -49.0f }, { 0.2f } },
        { "back from a clamp without losing the press value", 0.9f, { -70.0f, 7.0f }, { 1.0f, 0.8f } },
    };

    for (const auto& c : cases)
    {
        RingFixture f;
        f.amount = c.start;
        SyntheticMouse mouse (f.ring);
        const auto press = RingFixture::onBand();
        mouse.press (press);
        EXPECT_TRUE (f.ring.dragging) << c.name;
        EXPECT_FLOAT_EQ (f.ring.dragStartAmount, c.start) << c.name;

        for (auto dy : c.dys)
            mouse.drag (press + juce::Point<float> (3.0f, dy));

        ASSERT_EQ (f.amountsSet.size(), c.amounts.size()) << c.name;
        for (size_t i = 0; i < c.amounts.size(); ++i)
            EXPECT_NEAR (f.amountsSet[i], c.amounts[i], 1.0e-6f) << c.name << ", step " << i;

        mouse.release (press);
        EXPECT_FALSE (f.ring.dragging) << c.name;
    }

    // A ring without a getter starts from 0; without a setter it writes nothing and survives.
    RingFixture f;
    f.ring.getAmount = nullptr;
    SyntheticMouse mouse (f.ring);
    mouse.press (RingFixture::onBand());
    mouse.drag (RingFixture::onBand() + juce::Point<float> (0.0f, -14.0f));
    ASSERT_EQ (f.amountsSet.size(), 1u);
    EXPECT_NEAR (f.amountsSet[0], 0.2f, 1.0e-6f);

    f.ring.setAmount = nullptr;
    mouse.drag (RingFixture::onBand() + juce::Point<float> (0.0f, -28.0f));
    EXPECT_EQ (f.amountsSet.size(), 1u);
}

// A host records automation only between a gesture's start and end: the drag reports its first
// step before the first amount and its end after the last, and a press that never moves neither.
TEST (ModRing, DragReportsItsStartAndEndAroundTheAmounts)
{
    RingFixture f;
    std::vector<juce::String> events;
    f.ring.onDragStart = [&] { events.push_back ("start"); };
    f.ring.onDragEnd = [&] { events.push_back ("end"); };
    f.ring.setAmount = [&] (float a) { events.push_back (juce::String (a, 2)); };

    SyntheticMouse mouse (f.ring);
    const auto press = RingFixture::onBand();
    mouse.click (press);
    mouse.click (press, SyntheticMouse::right);
    EXPECT_TRUE (events.empty()) << "a click without a move is no gesture";

    mouse.press (press);
    mouse.drag (press + juce::Point<float> (0.0f, -7.0f));
    mouse.drag (press + juce::Point<float> (0.0f, -14.0f));
    mouse.release (press + juce::Point<float> (0.0f, -14.0f));
    EXPECT_EQ (events, (std::vector<juce::String> { "start", "0.40", "0.50", "end" }));

    // Ended from outside (the owner closing mid-drag), then by a new press: once only.
    events.clear();
    mouse.press (press);
    mouse.drag (press + juce::Point<float> (0.0f, 7.0f));
    f.ring.endDrag();
    f.ring.endDrag();
    mouse.release (press);
    EXPECT_EQ (events, (std::vector<juce::String> { "start", "0.20", "end" }));

    events.clear();
    mouse.press (press);
    mouse.drag (press + juce::Point<float> (0.0f, 7.0f));
    mouse.press (press); // the release never came
    EXPECT_EQ (events, (std::vector<juce::String> { "start", "0.20", "end" }));
    mouse.release (press);
}

TEST (ModRing, SecondaryClicksOpenTheMenuAndNeverDrag)
{
    // Right button, control with the left button (a Mac-style secondary click, which counts on
    // Linux too), and both.
    for (auto mods : { SyntheticMouse::right, SyntheticMouse::left | SyntheticMouse::ctrl,
                       SyntheticMouse::right | SyntheticMouse::ctrl })
    {
        RingFixture f;
        SyntheticMouse mouse (f.ring);
        const auto press = RingFixture::onBand();

        mouse.press (press, mods);
        EXPECT_EQ (f.menus, 1) << "modifiers " << mods;
        EXPECT_FALSE (f.ring.dragging);
        mouse.drag (press + juce::Point<float> (0.0f, -40.0f));
        EXPECT_TRUE (f.amountsSet.empty()) << "a menu click must not change the amount";
        mouse.release (press);

        // The next plain press drags again, from the amount as it is now.
        f.amount = -0.1f;
        mouse.press (press);
        mouse.drag (press + juce::Point<float> (0.0f, -14.0f));
        ASSERT_EQ (f.amountsSet.size(), 1u);
        EXPECT_NEAR (f.amountsSet[0], 0.1f, 1.0e-6f);
        EXPECT_EQ (f.menus, 1);
        mouse.release (press);
    }

    // Other modifiers (shift, alt) still drag.
    RingFixture f;
    SyntheticMouse mouse (f.ring);
    mouse.press (RingFixture::onBand(), SyntheticMouse::left | SyntheticMouse::alt | juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE (f.ring.dragging);
    EXPECT_EQ (f.menus, 0);

    // Without a menu callback a secondary click does nothing at all.
    f.ring.showMenu = nullptr;
    mouse.release (RingFixture::onBand());
    mouse.press (RingFixture::onBand(), SyntheticMouse::right);
    EXPECT_FALSE (f.ring.dragging);
}

TEST (ModRing, DoubleClickClearsTheLinkOnce)
{
    RingFixture f;
    SyntheticMouse mouse (f.ring);
    mouse.doubleClick (RingFixture::onBand());
    EXPECT_EQ (f.clears, 1);
    EXPECT_TRUE (f.amountsSet.empty());
    EXPECT_FALSE (f.ring.dragging);

    f.ring.clearLink = nullptr;
    mouse.doubleClick (RingFixture::onBand());
    EXPECT_EQ (f.clears, 1);
}

TEST (ModRing, HoverFollowsEnterAndExit)
{
    RingFixture f;
    SyntheticMouse mouse (f.ring);
    mouse.enter (RingFixture::onBand());
    EXPECT_TRUE (f.ring.hover);
    mouse.exit (RingFixture::onBand());
    EXPECT_FALSE (f.ring.hover);
}

TEST (ModRing, RangeIsTheSweepOfTheAmountFromTheBase)
{
    struct Case
    {
        float base, amount;
        bool bipolar;
        float lo, hi;
    };

    const Case cases[] {
        { 0.2f, -0.3f, false, 0.0f, 0.2f }, // unipolar, clamped at the bottom
        { 0.2f, -0.3f, true, 0.0f, 0.5f },  // bipolar: |amount| to both sides
        { 0.6f, 0.3f, false, 0.6f, 0.9f },
        { 0.6f, 0.3f, true, 0.3f, 0.9f },
        { 0.8f, 0.5f, false, 0.8f, 1.0f },  // clamped at the top
        { 0.5f, 0.0f, false, 0.5f, 0.5f },
        { 0.5f, -1.0f, true, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        const auto r = ModRing::rangeOf (c.base, c.amount, c.bipolar);
        EXPECT_NEAR (r.lo, c.lo, 1.0e-6f) << c.base << " by " << c.amount << (c.bipolar ? " bipolar" : "");
        EXPECT_NEAR (r.hi, c.hi, 1.0e-6f) << c.base << " by " << c.amount << (c.bipolar ? " bipolar" : "");
    }
}

TEST (ModRing, GlowBandsAroundTheModulatedValueShowOnlyInsideTheRange)
{
    const ModRing::Range range { 0.3f, 0.6f };

    struct Case
    {
        const char* name;
        float mod;
        bool wide, narrow;
    };

    const Case cases[] {
        { "inside", 0.45f, true, true },
        { "on the top end", 0.6f, true, true },
        { "0.02 above", 0.62f, true, true },
        { "0.04 above: only the wide band", 0.64f, true, false },
        { "0.11 above: only the wide band", 0.71f, true, false },
        { "0.12 above: neither", 0.72f, false, false },
        { "0.05 below: only the wide band", 0.25f, true, false },
        { "0.2 below: neither", 0.1f, false, false },
    };

    for (const auto& c : cases)
    {
        const auto bands = ModRing::glowBands (range, c.mod, 0.5f, 1.0f);
        EXPECT_TRUE (bands[0].isDrawn()) << c.name;
        EXPECT_EQ (bands[1].isDrawn(), c.wide) << c.name;
        EXPECT_EQ (bands[2].isDrawn(), c.narrow) << c.name;
        EXPECT_FLOAT_EQ (bands[0].from, 0.3f);
        EXPECT_FLOAT_EQ (bands[0].to, 0.6f);
    }

    // Band strength follows activity and emphasis; widths are fixed.
    const auto quiet = ModRing::glowBands (range, 0.45f, 0.0f, 0.8f);
    const auto busy = ModRing::glowBands (range, 0.45f, 1.0f, 1.0f);
    EXPECT_NEAR (quiet[0].alpha, 0.2f * 0.34f * 0.8f, 1.0e-6f);
    EXPECT_NEAR (busy[0].alpha, 0.2f, 1.0e-6f);
    EXPECT_NEAR (busy[2].alpha, 0.29f, 1.0e-6f);
    EXPECT_FLOAT_EQ (busy[0].width, 7.5f);
    EXPECT_FLOAT_EQ (busy[1].width, 7.0f);
    EXPECT_FLOAT_EQ (busy[2].width, 4.0f);

    // An empty range (amount 0) draws no bands at all.
    for (const auto& b : ModRing::glowBands ({ 0.5f, 0.5f }, 0.5f, 1.0f, 1.0f))
        EXPECT_FALSE (b.isDrawn());
}

TEST (ModRing, PaintsTheRangeBrighterThanTheTrackAndDashesABypassedLink)
{
    QuorLookAndFeel lnf;
    RingFixture f;
    f.ring.setLookAndFeel (&lnf);
    f.base = 0.3f;
    f.amount = 0.3f; // range 0.3 .. 0.6
    f.mod = 0.45f;
    f.activity = 1.0f;

    const juce::Point<float> c (60.0f, 60.0f);
    const auto ringR = ModRing::ringRadius (30.0f);
    const auto scale = 2.0f;
    auto at = [&] (float position, float r) { return ModRing::pointOn (c, r, position) * scale; };

    const auto live = qv::snapshot::render (f.ring, scale, juce::Colours::black);
    EXPECT_GT (greenAt (live, at (0.52f, ringR)), 150) << "the range is stroked";
    EXPECT_LT (greenAt (live, at (0.85f, ringR)), 90) << "the track outside the range is faint";
    EXPECT_GT (greenAt (live, at (0.85f, ringR + 14.0f)), 0) << "the halo reaches beyond the ring";
    EXPECT_GT (greenAt (live, at (0.85f, ringR)), greenAt (live, at (0.85f, ringR + 14.0f)));

    // The marker: a white dot at the modulated value.
    const auto marker = live.getPixelAt (juce::roundToInt (at (0.45f, ringR).x), juce::roundToInt (at (0.45f, ringR).y));
    EXPECT_GT (marker.getRed(), 200);
    EXPECT_GT (marker.getBlue(), 200);

    f.bypassed = true;
    const auto off = qv::snapshot::render (f.ring, scale, juce::Colours::black);
    EXPECT_EQ (greenAt (off, at (0.85f, ringR + 14.0f)), 0) << "a bypassed link has no halo";

    // Dashes: along the range the ring alternates between drawn and dark. The dash outline is
    // stroked again, so the dashes come out longer than the gaps.
    int lit = 0, dark = 0;
    for (int i = 0; i <= 60; ++i)
    {
        const auto g = greenAt (off, at (0.32f + 0.26f * (float) i / 60.0f, ringR));
        (g > 40 ? lit : dark) += 1;
    }
    EXPECT_GT (dark, 5);
    EXPECT_GT (lit, 2 * dark);

    f.ring.setLookAndFeel (nullptr);
}

TEST (ModRing, BrokenValuesFromTheEngineCountAsTheirDefaults)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    QuorLookAndFeel lnf;
    RingFixture f;
    f.ring.setLookAndFeel (&lnf);
    f.amount = nan;
    f.base = nan;
    f.mod = std::numeric_limits<float>::infinity();
    f.activity = nan;
    f.ring.hover = true;

    // Painted as amount 0 at base 0 with no activity: the label reads 0%.
    const auto image = qv::snapshot::render (f.ring, 1.0f, juce::Colours::black);
    EXPECT_GT (greenest (image, { 30, 108, 60, 12 }), 200);
    EXPECT_EQ (ModRing::labelText (nan, false), "0%");

    // A drag from a broken amount starts at 0 and writes a finite amount.
    SyntheticMouse mouse (f.ring);
    mouse.press (RingFixture::onBand());
    mouse.drag (RingFixture::onBand() + juce::Point<float> (0.0f, -14.0f));
    ASSERT_EQ (f.amountsSet.size(), 1u);
    EXPECT_NEAR (f.amountsSet[0], 0.2f, 1.0e-6f);
    f.ring.setLookAndFeel (nullptr);
}

TEST (ModRing, LabelShowsTheAmountOrOffWhileHoveredOrDragging)
{
    struct Case
    {
        float amount;
        bool bypassed;
        const char* text;
    };

    const Case cases[] { { 0.35f, false, "35%" }, { -0.35f, false, "-35%" }, { 0.0f, false, "0%" },
                         { 1.0f, false, "100%" }, { -1.0f, false, "-100%" }, { 0.004f, false, "0%" },
                         { 0.996f, false, "100%" }, { 0.5f, true, "OFF" } };

    for (const auto& c : cases)
        EXPECT_EQ (ModRing::labelText (c.amount, c.bypassed), juce::String (c.text)) << c.amount;

    // Drawn under the knob only while hovered or dragging: opaque ink in the bottom rows.
    QuorLookAndFeel lnf;
    RingFixture f;
    f.ring.setLookAndFeel (&lnf);
    f.activity = 0.0f;
    const juce::Rectangle<int> labelRows (30, 2 * 108, 180, 2 * 12);

    for (auto bypassed : { false, true })
    {
        f.bypassed = bypassed;
        f.ring.hover = f.ring.dragging = false;
        const auto idle = qv::snapshot::render (f.ring, 2.0f, juce::Colours::black);
        f.ring.hover = true;
        const auto hovered = qv::snapshot::render (f.ring, 2.0f, juce::Colours::black);
        f.ring.hover = false;
        f.ring.dragging = true;
        const auto dragged = qv::snapshot::render (f.ring, 2.0f, juce::Colours::black);

        EXPECT_LT (greenest (idle, labelRows), 60) << (bypassed ? "OFF" : "amount") << " label shown while idle";
        EXPECT_GT (greenest (hovered, labelRows), bypassed ? 100 : 200) << (bypassed ? "OFF" : "amount");
        EXPECT_GT (greenest (dragged, labelRows), bypassed ? 100 : 200) << (bypassed ? "OFF" : "amount");
    }

    f.ring.setLookAndFeel (nullptr);
}

// The halo is kept between frames at the strengths the activity wanders between: whatever frames
// came before, a frame must look as a fresh ring paints it.
TEST (ModRing, AFrameLooksTheSameWhateverFramesCameBefore)
{
    const auto saved = Phosphor::current();
    QuorLookAndFeel lnf;

    const auto frame = [&lnf] (RingFixture& f, float activity, bool alert, float scale, int side, bool hover)
    {
        Phosphor::setAlert (alert);
        f.ring.setLookAndFeel (&lnf);
        f.ring.setBounds (0, 0, side, side);
        f.ring.hover = hover;
        f.activity = activity;
        const auto image = qv::snapshot::render (f.ring, scale, juce::Colours::black);
        f.ring.setLookAndFeel (nullptr);
        return image;
    };

    struct Step { float activity; bool alert; float scale; int side; bool hover; };
    // Strengths seen before and new ones, more than are kept, a palette switch and back, a second
    // density, a fractional one, another size and the emphasis under the mouse.
    const Step steps[] { { 0.3f, false, 1.0f, 120, false }, { 0.9f, false, 1.0f, 120, false }, { 0.3f, false, 1.0f, 120, false },
                         { 0.5f, false, 1.0f, 120, false }, { 0.6f, false, 1.0f, 120, false }, { 0.7f, false, 1.0f, 120, false },
                         { 0.3f, false, 1.0f, 120, false }, { 0.3f, true, 1.0f, 120, false }, { 0.3f, false, 1.0f, 120, false },
                         { 0.3f, false, 2.0f, 120, false }, { 0.3f, false, 1.5f, 120, false }, { 0.3f, false, 1.0f, 110, false },
                         { 0.3f, false, 1.0f, 120, true }, { 0.3f, false, 1.0f, 120, false } };

    RingFixture running;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.activity) + (step.alert ? " red" : " green") + " x" + juce::String (step.scale)
                      + " side " + juce::String (step.side) + (step.hover ? " hover" : ""));
        const auto shown = frame (running, step.activity, step.alert, step.scale, step.side, step.hover);

        RingFixture fresh;
        const auto expected = frame (fresh, step.activity, step.alert, step.scale, step.side, step.hover);
        ASSERT_EQ (shown.getBounds(), expected.getBounds());
        int differing = 0;

        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                differing += shown.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0);
    }

    Phosphor::apply (saved);
}
