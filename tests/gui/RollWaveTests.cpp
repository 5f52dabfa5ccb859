// The roll's wave as the editor's callbacks see it (one pulse, no editor), and the knob glide.
#include "QuorLookAndFeel.h"
#include "RollPulse.h"
#include "RollWave.h"
#include "WidgetTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
namespace wave = qv::rollwave;

// A pulse as a roll leaves it, set by hand: from the DICE button's centre across the canvas.
struct Pulse : RollPulse
{
    Pulse (float progressNow, float dragNow = 2.3f, juce::Rectangle<float> areaNow = qv::roll::pulseArea)
    {
        origin = { 256.0f, 57.0f };
        area = areaNow;
        progress = progressNow;
        drag = dragNow;
        packetFraction = 0.3f;
        seed = 0.7f;
        axis = 0.4f;
        anisotropy = 0.05f;
    }

    // A point at a distance from the origin (the wave is round; the direction does not matter).
    juce::Point<float> at (float distance) const
    {
        return origin + juce::Point<float> (std::cos (0.6f), std::sin (0.6f)) * distance;
    }
};
} // namespace

// Figures worked out apart from the code: at progress 0.4 with drag 2.3 the front stands 781.788
// px from the origin with a packet 247.248 px wide behind it; with no drag, at progress 0.5, the
// front is at 564.910 px (the limit p^1.42) and the packet 260.261 px wide. Arrival reaches 1 at
// 131.445 px (a tenth of the diagonal) behind the front.
TEST (RollWave, GlowAndArrivalFollowThePacketAcrossThePanel)
{
    struct Case
    {
        const char* what;
        float progress, drag, distance;
        bool active;
        float glow, arrival;
    };

    const Case cases[] = {
        { "idle, near the dice",        0.0f, 2.3f,  100.0f, false, 0.0f, 1.0f },
        { "idle, far corner",           0.0f, 2.3f, 1200.0f, false, 0.0f, 1.0f },
        { "ended",                      1.0f, 2.3f,  300.0f, false, 0.0f, 1.0f },
        { "ahead of the front",         0.4f, 2.3f,  900.0f, true,  0.0f, 0.0f },
        { "exactly at the front",       0.4f, 2.3f,  781.788f, true, 0.0f, 0.0f },
        { "a quarter into the packet",  0.4f, 2.3f,  719.976f, true, 0.32654f, 0.47025f },
        { "half into the packet",       0.4f, 2.3f,  658.164f, true, 0.29595f, 0.94050f },
        { "one packet behind",          0.4f, 2.3f,  534.540f, true, 0.0f, 1.0f },
        { "near the dice, long passed", 0.4f, 2.3f,   20.0f, true,  0.0f, 1.0f },
        { "no drag, at the front",      0.5f, 0.0f,  564.910f, true, 0.0f, 0.0f },
        { "no drag, half in",           0.5f, 0.0f,  434.779f, true, 0.28716f, 0.99000f },
        { "no drag, a quarter in",      0.5f, 0.0f,  499.844f, true, 0.32178f, 0.49500f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Pulse pulse (c.progress, c.drag);
        const auto point = pulse.at (c.distance);

        EXPECT_EQ (wave::active (pulse), c.active);
        EXPECT_NEAR (wave::glow (pulse, point), c.glow, 2.0e-3f);
        EXPECT_NEAR (wave::arrival (pulse, point), c.arrival, 2.0e-3f);

        const auto front = wave::frontOf (pulse);
        EXPECT_TRUE (std::isfinite (front.travel) && std::isfinite (front.radius)) << "no 0 / 0 without drag";
    }
}

TEST (RollWave, LensAnswersNothingWhileIdleAndNothingAtTheOrigin)
{
    for (auto progress : { 0.0f, 1.0f })
    {
        const Pulse idle (progress);

        for (auto r : { 0.5f, 10.0f, 500.0f, 1400.0f })
        {
            EXPECT_EQ (wave::shift (idle, r), 0.0f) << r;
            EXPECT_EQ (wave::slope (idle, r), 0.0f) << r;
        }
    }

    const Pulse running (0.4f);
    EXPECT_EQ (wave::slope (running, 1.5f), 0.0f) << "below 2 px";
    EXPECT_EQ (wave::shift (running, 1.5f), 0.0f);

    // Somewhere about the packet the lens bends the picture.
    float strongest = 0.0f;
    for (float r = 400.0f; r < 900.0f; r += 2.0f)
        strongest = juce::jmax (strongest, std::abs (wave::slope (running, r)));
    EXPECT_GT (strongest, 0.01f);
}

// While the front is within a pixel of the origin (a tiny area), there is no packet: no light
// glows, and the slope takes the fixed factor exp(-1.9) instead of dividing by the packet.
TEST (RollWave, ATinyAreaHasNoPacketAndAFixedSlopeFactor)
{
    const Pulse tiny (0.5f, 2.3f, { 0.0f, 0.0f, 1.0f, 1.0f });
    const auto front = wave::frontOf (tiny);
    ASSERT_LE (front.packet, 1.0f);

    for (auto d : { 0.0f, 0.5f, 1.0f, 30.0f })
    {
        EXPECT_EQ (wave::glow (tiny, tiny.at (d)), 0.0f) << d;
        EXPECT_TRUE (std::isfinite (wave::arrival (tiny, tiny.at (d))));
    }

    // 10.5 (1 - 0.5)^0.65 exp(-1.9) = 1.00083 times the surface difference 42 px either side.
    const auto r = 30.0f;
    const auto difference = tiny.surfaceAt (r - 42.0f) - tiny.surfaceAt (r + 42.0f);
    ASSERT_GT (std::abs (difference), 1.0e-3f);
    EXPECT_NEAR (wave::slope (tiny, r) / difference, 1.00083f, 1.0e-3f);
}

TEST (RollWave, RingTransformScalesAboutItsCentreAndNeverDividesBySmallRadii)
{
    const Pulse idle (0.0f);
    const juce::Point<float> centre { 256.0f, 57.0f };

    struct Case
    {
        float r, k; // an idle pulse shifts nothing: the ring's radial scale k is r / max(r, 1)
    };

    for (auto c : { Case { 0.0f, 0.0f }, Case { 0.5f, 0.5f }, Case { 1.0f, 1.0f }, Case { 200.0f, 1.0f } })
    {
        SCOPED_TRACE (c.r);
        const auto t = wave::ringTransform (idle, c.r, centre);

        for (auto v : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
            EXPECT_TRUE (std::isfinite (v));

        auto fixed = centre;
        t.transformPoint (fixed.x, fixed.y);
        EXPECT_NEAR (fixed.x, centre.x, 1.0e-3f);
        EXPECT_NEAR (fixed.y, centre.y, 1.0e-3f);

        // A stretch along one axis and a squash across it: symmetric, with eigenvalues
        // k (1 + a) and k (1 - a), so the trace is 2k and the determinant k^2 (1 - a^2).
        EXPECT_NEAR (t.mat01, t.mat10, 1.0e-5f);
        EXPECT_NEAR (t.mat00 + t.mat11, 2.0f * c.k, 1.0e-5f);
        const auto det = t.mat00 * t.mat11 - t.mat01 * t.mat10;
        EXPECT_LE (det, c.k * c.k + 1.0e-6f);
        EXPECT_GE (det, c.k * c.k * (1.0f - 0.35f * 0.35f) - 1.0e-6f);
    }

    // A running pulse moves the ring by its displacement.
    const Pulse running (0.4f);
    for (float r = 500.0f; r < 800.0f; r += 7.0f)
    {
        const auto t = wave::ringTransform (running, r, centre);
        EXPECT_NEAR (t.mat00 + t.mat11, 2.0f * (r + running.displacementAt (r)) / r, 1.0e-4f) << r;
    }
}

TEST (RollWave, ThePanelPictureIsTakenBetweenOneAndTwoPixelsPerUnit)
{
    struct Case
    {
        float window, display, expected;
    };

    for (auto c : { Case { 1.5f, 2.0f, 2.0f }, Case { 0.45f, 1.0f, 1.0f }, Case { 0.75f, 2.0f, 1.5f },
                    Case { 1.0f, 1.0f, 1.0f }, Case { 2.0f, 1.25f, 2.0f }, Case { 0.75f, 0.0f, 1.0f },
                    Case { std::nanf (""), 1.0f, 1.0f } })
        EXPECT_FLOAT_EQ (wave::snapshotScale (c.window, c.display), c.expected) << c.window << " x " << c.display;
}

//==============================================================================
TEST (KnobGlide, EasesFromTheFrozenPositionToTheValueAndLands)
{
    struct Case
    {
        const char* what;
        std::optional<double> before;  // "qvDisplayPos" before the step
        double value;                  // the knob's value, 0..10
        float from, arrival;
        std::optional<double> after;
        bool repaints;
    };

    const Case cases[] = {
        { "front not yet there", 0.2,          8.0, 0.2f, 0.0f,   0.2,      false },
        { "front just arrived",  std::nullopt, 8.0, 0.2f, 0.0f,   0.2,      true },
        { "half past",           0.2,          8.0, 0.2f, 0.5f,   0.686321, true },
        { "nearly landed",       0.7,          8.0, 0.2f, 0.999f, 0.8,      true },
        { "downwards",           0.9,          1.0, 0.9f, 0.5f,   0.251572, true },
        { "value unchanged",     0.2,          2.0, 0.2f, 0.6f,   0.2,      false },
        { "landed",              0.7,          8.0, 0.2f, 1.0f,   std::nullopt, true },
        { "landed long ago",     std::nullopt, 8.0, 0.2f, 1.0f,   std::nullopt, false },
        { "past landing",        0.7,          8.0, 0.2f, 1.5f,   std::nullopt, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setRange (0.0, 10.0);
        slider.setValue (c.value, juce::dontSendNotification);
        slider.setBounds (0, 0, 60, 60);
        slider.setVisible (true);

        if (c.before)
            slider.getProperties().set ("qvDisplayPos", *c.before);

        auto& repaints = qvtest::RepaintCounter::attach (slider);
        wave::glide (slider, c.from, c.arrival);

        const auto* shown = slider.getProperties().getVarPointer ("qvDisplayPos");
        ASSERT_EQ (shown != nullptr, c.after.has_value());
        if (c.after)
        {
            EXPECT_NEAR ((double) *shown, *c.after, 1.0e-5);
        }

        EXPECT_EQ (repaints.count() > 0, c.repaints);
    }
}

TEST (KnobGlide, AFrozenKnobDrawsItsOldPositionWhateverItsValueDoes)
{
    QuorLookAndFeel lnf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 10.0);
    slider.setValue (3.0, juce::dontSendNotification);

    const auto drawn = [&slider]
    {
        const auto pos = (float) slider.valueToProportionOfLength (slider.getValue());
        return QuorLookAndFeel::knobGeometry (0, 0, 60, 60, pos, -2.4f, 2.4f, slider).position;
    };

    wave::freeze (slider, wave::knobPosition (slider));
    EXPECT_FLOAT_EQ (drawn(), 0.3f) << "at rest the freeze shows no change";

    slider.setValue (9.0, juce::dontSendNotification);
    EXPECT_FLOAT_EQ (drawn(), 0.3f) << "the new value waits for the wave";

    wave::release (slider);
    EXPECT_FLOAT_EQ (drawn(), 0.9f);
}

// A layout during a glide rebuilds the list of knobs that take part: a knob that stays keeps
// where its glide started (it would otherwise jump to the bottom of its travel), a knob new to
// the list starts where it stands, and a knob that leaves is released.
TEST (KnobGlide, ARebuiltSweepListKeepsTheStartsOfTheKnobsThatStay)
{
    juce::Slider a, b, c, d;
    for (auto* s : { &a, &b, &c, &d })
    {
        s->setRange (0.0, 1.0);
        s->setValue (0.5, juce::dontSendNotification);
    }
    d.setValue (0.9, juce::dontSendNotification);
    b.getProperties().set ("qvDisplayPos", 0.4);

    const std::vector<juce::Slider*> before { &a, &b, &c }, after { &c, &a, &d };
    const std::vector<float> starts { 0.1f, 0.4f, 0.7f };

    const auto carried = wave::carryOver (before, starts, after, [] (juce::Slider* s) { return wave::knobPosition (*s); });
    ASSERT_EQ (carried.size(), 3u);
    EXPECT_FLOAT_EQ (carried[0], 0.7f);
    EXPECT_FLOAT_EQ (carried[1], 0.1f);
    EXPECT_NEAR (carried[2], 0.9f, 1.0e-6f);

    const auto gone = wave::leavers (before, after);
    ASSERT_EQ (gone.size(), 1u);
    EXPECT_EQ (gone[0], &b);

    // Values shorter than the list they belong to: the missing ones start where the knob stands.
    const auto shortValues = wave::carryOver (before, std::vector<float> { 0.1f }, after,
                                              [] (juce::Slider* s) { return wave::knobPosition (*s); });
    EXPECT_FLOAT_EQ (shortValues[0], 0.5f);
    EXPECT_FLOAT_EQ (shortValues[1], 0.1f);
}
