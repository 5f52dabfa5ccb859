/*
 * Tests the knob and slider drawing of the look-and-feel in two ways: the geometry that
 * `knobGeometry` and `trackGeometry` work out is checked as numbers, and the pictures that
 * `drawRotarySlider` and `drawLinearSlider` paint at scale 2 are read back at the points that
 * geometry names. The slider properties "qvDisplayPos" and "detents" steer the pointer and the
 * ticks. The popup item text colours are checked with the palette set to normal and then put back.
 */
#include "QuorLookAndFeel.h"
#include "SnapshotKit.h"

#include <gtest/gtest.h>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// JUCE's default rotary arc.
constexpr float startAngle = 1.2f * pi, endAngle = 2.8f * pi;

QuorLookAndFeel::KnobGeometry geometryOf (const juce::Slider& slider, float sliderPos)
{
    return QuorLookAndFeel::knobGeometry (0, 0, 100, 100, sliderPos, startAngle, endAngle, slider);
}

// The highest channel, so a colour's lightness is judged whatever its hue, on 0 to 255.
int brightness (juce::Colour c)
{
    return juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
}

// Angles run clockwise from straight up, as the rotary arc does: angle 0 gives (c.x, c.y - radius)
// and pi / 2 gives (c.x + radius, c.y).
juce::Point<float> polar (juce::Point<float> c, float radius, float angle)
{
    return { c.x + radius * std::sin (angle), c.y - radius * std::cos (angle) };
}

// A knob painted at scale 2 on the chassis colour, read back in logical coordinates.
struct RenderedKnob
{
    QuorLookAndFeel lnf;
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    juce::Image image;

    RenderedKnob()
    {
        slider.setLookAndFeel (&lnf);
        slider.setRange (0.0, 1.0);
        slider.setSize (100, 100);
    }

    ~RenderedKnob() { slider.setLookAndFeel (nullptr); }

    QuorLookAndFeel::KnobGeometry paint()
    {
        // The same 0 to 1 proportion the slider would pass itself, so the painted picture and the
        // returned geometry agree.
        const auto pos = (float) slider.valueToProportionOfLength (slider.getValue());
        image = qv::snapshot::renderPainting (100, 100, 2.0f, [this, pos] (juce::Graphics& g)
        {
            lnf.drawRotarySlider (g, 0, 0, 100, 100, pos, startAngle, endAngle, slider);
        });
        return geometryOf (slider, pos);
    }

    juce::Colour at (juce::Point<float> p) const
    {
        // The picture is twice the logical size, so a logical point is doubled and rounded to its
        // device pixel.
        return image.getPixelAt (juce::roundToInt (p.x * 2.0f), juce::roundToInt (p.y * 2.0f));
    }
};
} // namespace

TEST (ChromeKnob, GeometryFollowsTheSliderArea)
{
    juce::Slider slider;
    // The expectations encode the layout: a 60-square from the shorter side, centred at (60, 50),
    // knob inset 0.14 of it (8.4) after the 20 of horizontal centring, 0.72 of it wide (43.2),
    // ticks starting 3.3 outside the radius.
    const auto k = QuorLookAndFeel::knobGeometry (10, 20, 100, 60, 0.5f, startAngle, endAngle, slider);
    EXPECT_FLOAT_EQ (k.size, 60.0f);
    EXPECT_NEAR (k.knob.getX(), 10.0f + 20.0f + 8.4f, 1e-4f);
    EXPECT_NEAR (k.knob.getY(), 20.0f + 8.4f, 1e-4f);
    EXPECT_NEAR (k.knob.getWidth(), 43.2f, 1e-4f);
    EXPECT_NEAR (k.radius, 21.6f, 1e-4f);
    EXPECT_NEAR (k.centre.x, 60.0f, 1e-4f);
    EXPECT_NEAR (k.centre.y, 50.0f, 1e-4f);
    EXPECT_NEAR (k.tickInnerRadius(), 21.6f + 3.3f, 1e-4f);
}

TEST (ChromeKnob, PointerAngleFollowsDisplayPosition)
{
    struct Case { const char* name; float sliderPos; juce::var displayPos; float expected; };
    const auto none = juce::var();
    // A display position replaces the slider's, clamped to 0 to 1; one that is not a number, or
    // absent, leaves the slider's own.
    const Case cases[] = {
        { "slider value", 0.3f, none, 0.3f },
        { "quarter whatever the value", 0.9f, 0.25, 0.25f },
        { "beyond the end", 0.1f, 1.7, 1.0f },
        { "before the start", 0.6f, -3.0, 0.0f },
        { "start", 0.0f, none, 0.0f },
        { "end", 1.0f, none, 1.0f },
        { "not a number keeps the value", 0.4f, std::numeric_limits<double>::quiet_NaN(), 0.4f },
    };

    for (const auto& c : cases)
    {
        juce::Slider slider;
        if (! c.displayPos.isVoid())
            slider.getProperties().set ("qvDisplayPos", c.displayPos);

        const auto k = geometryOf (slider, c.sliderPos);
        EXPECT_FLOAT_EQ (k.position, c.expected) << c.name;
        EXPECT_NEAR (k.pointerAngle, startAngle + c.expected * (endAngle - startAngle), 1e-5f) << c.name;
    }

    // A display position set and then removed must not linger.
    juce::Slider slider;
    slider.getProperties().set ("qvDisplayPos", 0.25);
    slider.getProperties().remove ("qvDisplayPos");
    EXPECT_FLOAT_EQ (geometryOf (slider, 0.8f).position, 0.8f);
}

TEST (ChromeKnob, TicksFromDetents)
{
    struct Case { const char* name; juce::var detents; int drawn; };
    // No detents or zero detents give 11 ticks; a negative count draws none.
    const Case cases[] = {
        { "absent", juce::var(), 11 }, { "zero", 0, 11 }, { "five", 5, 5 },
        { "one", 1, 1 }, { "negative", -2, 0 },
    };

    for (const auto& c : cases)
    {
        juce::Slider slider;
        if (! c.detents.isVoid())
            slider.getProperties().set ("detents", c.detents);

        const auto k = geometryOf (slider, 0.5f);
        // The count may come back below zero for negative detents, so it is clamped to the number
        // drawn.
        EXPECT_EQ (juce::jmax (0, k.tickCount), c.drawn) << c.name;

        if (c.drawn > 0)
        {
            // The first and last ticks sit on the arc's ends and are the long ones (6.5); those
            // between are short (4.5).
            EXPECT_FLOAT_EQ (k.tickAngle (0), startAngle) << c.name;
            EXPECT_TRUE (k.isLongTick (0)) << c.name;
            EXPECT_FLOAT_EQ (k.tickLength (0), 6.5f) << c.name;
        }
        if (c.drawn > 1)
        {
            EXPECT_NEAR (k.tickAngle (c.drawn - 1), endAngle, 1e-5f) << c.name;
            EXPECT_TRUE (k.isLongTick (c.drawn - 1)) << c.name;
        }
        for (int i = 1; i < c.drawn - 1; ++i)
        {
            EXPECT_FALSE (k.isLongTick (i)) << c.name;
            EXPECT_FLOAT_EQ (k.tickLength (i), 4.5f) << c.name;
        }
    }
}

TEST (ChromeKnob, DrawnPointerAndTicksStandWhereTheGeometrySays)
{
    RenderedKnob knob;
    knob.slider.setValue (0.0, juce::dontSendNotification);

    auto k = knob.paint();
    // Six tenths of the radius out, on the pointer but inside the knob's rim.
    auto pointerTip = [&k] (float angle) { return polar (k.centre, 0.6f * k.radius, angle); };

    // The near-black pointer at the start, bright chrome where the end would be.
    EXPECT_LT (brightness (knob.at (pointerTip (startAngle))), 0x40);
    // With the value at 0 the dark pointer covers the start, so the end shows the bright chrome
    // body.
    EXPECT_GT (brightness (knob.at (pointerTip (endAngle))), 0x50);

    // A display position of 1 moves the pointer to the end though the value stays 0.
    knob.slider.getProperties().set ("qvDisplayPos", 1.0);
    k = knob.paint();
    EXPECT_GT (brightness (knob.at (pointerTip (startAngle))), 0x50);
    EXPECT_LT (brightness (knob.at (pointerTip (endAngle))), 0x40);

    // Five detents: a tick at each of their angles, bare panel half-way between.
    knob.slider.getProperties().set ("detents", 5);
    k = knob.paint();
    const auto background = brightness (QuorColours::chassis);

    for (int i = 0; i < 5; ++i)
    {
        // Two units outside the inner tick radius lands on a tick's stroke.
        const auto onTick = polar (k.centre, k.tickInnerRadius() + 2.0f, k.tickAngle (i));
        EXPECT_GT (brightness (knob.at (onTick)), background + 0x30) << "tick " << i;

        if (i < 4)
        {
            // The angle half-way between two neighbouring ticks must show the panel within two
            // levels.
            const auto between = polar (k.centre, k.tickInnerRadius() + 2.0f, 0.5f * (k.tickAngle (i) + k.tickAngle (i + 1)));
            EXPECT_LE (brightness (knob.at (between)), background + 2) << "between ticks " << i << " and " << i + 1;
        }
    }
}

TEST (ChromeKnob, KnurlingAndHighlightDoNotTurnWithTheValue)
{
    RenderedKnob knob;
    knob.slider.setValue (0.0, juce::dontSendNotification);
    const auto k = knob.paint();
    // A copy of the first picture to compare with after the value is moved.
    const auto atStart = knob.image.createCopy();

    knob.slider.setValue (1.0, juce::dontSendNotification);
    knob.paint();

    // Away from both pointer positions, on the knurled ring and on the highlight, nothing moves.
    auto nearPointer = [] (float angle)
    {
        for (auto pointer : { startAngle, endAngle })
            if (std::abs (std::remainder (angle - pointer, 2.0f * pi)) < 0.3f)
                return true;
        return false;
    };

    for (float angle = 0.0f; angle < 2.0f * pi; angle += 0.05f)
    {
        if (nearPointer (angle))
            continue;

        // 0.92 of the radius lies on the knurled ring, where a turning pattern would show.
        const auto p = polar (k.centre, 0.92f * k.radius, angle);
        EXPECT_EQ (knob.at (p), atStart.getPixelAt (juce::roundToInt (p.x * 2.0f), juce::roundToInt (p.y * 2.0f)))
            << "knurl at angle " << angle;
    }
}

//==============================================================================
namespace
{
// A horizontal slider of the given range drawn directly into a 204 x 20 area at scale 2: the
// track runs from x = 2 to 202 with its centre line at y = 10.
struct RenderedTrack
{
    QuorLookAndFeel lnf;
    juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Image image;

    RenderedTrack (double lo, double hi, bool enabled = true)
    {
        slider.setLookAndFeel (&lnf);
        slider.setRange (lo, hi);
        slider.setEnabled (enabled);
    }

    ~RenderedTrack() { slider.setLookAndFeel (nullptr); }

    QuorLookAndFeel::TrackGeometry paint (float thumbX)
    {
        // Painted on black, so anything drawn shows as brightness above 0.
        image = qv::snapshot::renderPainting (204, 20, 2.0f, [this, thumbX] (juce::Graphics& g)
        {
            lnf.drawLinearSlider (g, 0, 0, 204, 20, thumbX, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
        }, juce::Colours::black);
        return QuorLookAndFeel::trackGeometry (0, 0, 204, 20, thumbX, slider);
    }

    juce::Colour at (float x, float y) const
    {
        return image.getPixelAt (juce::roundToInt (x * 2.0f), juce::roundToInt (y * 2.0f));
    }
};

// Green well lit and red dim, the accent of the normal palette.
bool isAccent (juce::Colour c)
{
    return c.getGreen() > 0x80 && c.getRed() < 0x80;
}
} // namespace

TEST (LinearSlider, BipolarRangeFillsFromZeroAndMarksIt)
{
    RenderedTrack track (-1.0, 1.0);
    // The track runs 2 to 202, so a range of -1 to 1 puts zero at 102 and the thumb at 152 stands
    // for 0.5.
    const auto t = track.paint (152.0f);
    ASSERT_TRUE (t.bipolar);
    EXPECT_FLOAT_EQ (t.zeroX, 102.0f);

    // x = 127 lies half-way between zero and the thumb.
    EXPECT_TRUE (isAccent (track.at (127.0f, 10.0f))) << "value bar between zero and the thumb";
    EXPECT_FALSE (isAccent (track.at (60.0f, 10.0f))) << "no bar left of zero";
    // Four units above the centre line at zero, where the mark stands and the track does not.
    EXPECT_GT (brightness (track.at (101.75f, 6.0f)), 0x20) << "zero mark above the track";
    EXPECT_GT (brightness (track.at (152.0f, 10.0f)), 0xc0) << "chrome thumb";

    // Thumb left of zero: the bar runs from the thumb up to zero.
    track.paint (52.0f);
    EXPECT_TRUE (isAccent (track.at (77.0f, 10.0f)));
    EXPECT_FALSE (isAccent (track.at (140.0f, 10.0f)));
}

TEST (LinearSlider, UnipolarRangesFillFromTheLeftWithoutAMark)
{
    // A low end just below zero still counts as unipolar.
    for (auto lo : { 0.0, -0.00005 })
    {
        RenderedTrack track (lo, 1.0);
        const auto t = track.paint (152.0f);
        EXPECT_FALSE (t.bipolar) << lo;
        EXPECT_FLOAT_EQ (t.zeroX, 2.0f) << lo;
        EXPECT_TRUE (isAccent (track.at (20.0f, 10.0f))) << lo;
        // Exactly 0 on the black background: nothing at all is drawn at the zero position.
        EXPECT_EQ (brightness (track.at (101.75f, 6.0f)), 0) << "no zero mark for range starting at " << lo;
    }
}

TEST (LinearSlider, DisabledSliderIsDim)
{
    RenderedTrack enabled (0.0, 1.0), disabled (0.0, 1.0, false);
    enabled.paint (152.0f);
    disabled.paint (152.0f);
    // The disabled fill keeps less than half the enabled fill's green.
    EXPECT_LT (disabled.at (80.0f, 10.0f).getGreen(), enabled.at (80.0f, 10.0f).getGreen() / 2);
    EXPECT_LT (brightness (disabled.at (152.0f, 10.0f)), 0x40) << "half-transparent dark thumb";
}

TEST (LinearSlider, ThumbStaysOnTheTrack)
{
    juce::Slider slider;
    slider.setRange (0.0, 1.0);
    // The thumb is clamped to the track's ends, 2 and 202; a 2-wide area yields 2.
    EXPECT_FLOAT_EQ (QuorLookAndFeel::trackGeometry (0, 0, 204, 20, -50.0f, slider).thumbX, 2.0f);
    EXPECT_FLOAT_EQ (QuorLookAndFeel::trackGeometry (0, 0, 204, 20, 500.0f, slider).thumbX, 202.0f);
    EXPECT_FLOAT_EQ (QuorLookAndFeel::trackGeometry (0, 0, 2, 20, 1.0f, slider).thumbX, 2.0f);
}

TEST (PopupMenuItem, TextColours)
{
    // The expected colours are those of the normal palette, so it is set and then restored at the
    // end for later tests.
    Phosphor::Palette saved = Phosphor::current();
    Phosphor::setAlert (false);

    struct Case { bool active, highlighted, ticked; juce::uint32 colour; };
    // Disabled items are half-transparent grey even when highlighted; ticked items take the accent
    // even when disabled.
    const Case cases[] = {
        { true, false, false, 0xffdcdcdc },  { true, true, false, 0xff6bff9c },
        { false, false, false, 0x80969696 }, { false, true, false, 0x80969696 },
        { false, false, true, 0xff6bff9c },  { true, false, true, 0xff6bff9c },
    };

    for (const auto& c : cases)
        EXPECT_EQ (QuorLookAndFeel::popupItemTextColour (c.active, c.highlighted, c.ticked).getARGB(), c.colour)
            << c.active << c.highlighted << c.ticked;

    Phosphor::apply (saved);
}
