// The roll effects without OpenGL: the wave maths, the ripple's wave slots and stop rules, and
// the software pulse stepped on the manual clock and rendered into images.
#include "Clock.h"
#include "CrtPushThroughGL.h"
#include "RippleRefractionGL.h"
#include "RollPulse.h"
#include "SnapshotKit.h"

#include <gtest/gtest.h>

namespace
{
// A ripple started at a moment, lasting the given seconds.
RippleMotion rippleFrom (double startMs, float duration = 7.0f)
{
    RippleMotion m;
    m.startMs = startMs;
    m.duration = duration;
    return m;
}

// The sum of alpha over an image, a measure of how much was drawn.
double inkOf (const juce::Image& image)
{
    double sum = 0.0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto* pixel = reinterpret_cast<const juce::PixelARGB*> (data.getLinePointer (y));
        for (int x = 0; x < image.getWidth(); ++x)
            sum += pixel[x].getAlpha();
    }

    return sum;
}

juce::Image paintPulse (const RollPulse& pulse, int w, int h, float scale = 1.0f)
{
    return qv::snapshot::renderPainting (w, h, scale, [&] (juce::Graphics& g) { pulse.paint (g); },
                                         juce::Colours::transparentBlack);
}
} // namespace

//==============================================================================
TEST (RollMaths, EaseRunsFromZeroToOneAndDragFrontLoadsIt)
{
    for (auto drag : { 1.9f, 2.3f, 2.6f })
    {
        EXPECT_FLOAT_EQ (qv::roll::ease (0.0f, drag), 0.0f);
        EXPECT_NEAR (qv::roll::ease (1.0f, drag), 1.0f, 1.0e-6f);

        float previous = 0.0f;
        for (int i = 1; i <= 100; ++i)
        {
            const auto e = qv::roll::ease ((float) i / 100.0f, drag);
            EXPECT_GT (e, previous) << "drag " << drag << " step " << i;
            previous = e;
        }
    }

    // More drag: further at the same time, so the front starts faster and slows down.
    EXPECT_GT (qv::roll::ease (0.3f, 2.6f), qv::roll::ease (0.3f, 1.9f));
    EXPECT_NEAR (qv::roll::ease (0.5f, 0.0f), std::pow (0.5f, 1.42f), 1.0e-6f);
    EXPECT_NEAR (qv::roll::frontRadius (1.0f, qv::roll::pulseDiagonal, 2.3f), 1.15f * 1314.4489f, 0.01f);
    EXPECT_NEAR (qv::roll::packetWidth (1000.0f, 0.3f, 0.5f), 1000.0f * 0.66f * 0.3f, 1.0e-3f);
}

TEST (RollMaths, RippleIsNeverNarrowerThan18AndItsProfileIsFlatAtBothEnds)
{
    for (auto t : { 0.001f, 0.01f, 0.2f, 0.9f })
        EXPECT_GE (qv::roll::packetAt (t, 0.0f, qv::roll::pulseDiagonal, 2.3f, 0.25f).width, 18.0f) << t;

    EXPECT_NEAR (qv::roll::rippleHeight (0.0f), 0.0f, 1.0e-6f);
    EXPECT_NEAR (qv::roll::rippleHeight (1.0f), 0.0f, 1.0e-6f);
    EXPECT_GT (qv::roll::rippleHeight (0.34f), 0.9f);    // the crest
    EXPECT_LT (qv::roll::rippleHeight (0.74f), 0.0f);    // the trough behind it
    EXPECT_EQ (qv::roll::rippleLife (0.0f), 0.0f);
    EXPECT_EQ (qv::roll::rippleLife (1.0f), 0.0f);
    EXPECT_EQ (qv::roll::rippleLife (0.3f), 1.0f);
}

//==============================================================================
TEST (RippleWaveSlots, EightWavesFillTheSlotsAndTheNinthStrengthensTheNewest)
{
    RippleWaveSlots slots;
    const auto t0 = 10000.0;
    slots.reset (rippleFrom (t0), juce::Colours::red);

    EXPECT_FALSE (slots.slots[0].isFree (t0 + 10.0));
    for (int i = 1; i < RippleWaveSlots::count; ++i)
        EXPECT_TRUE (slots.slots[(size_t) i].isFree (t0 + 10.0)) << i;

    for (int i = 1; i < RippleWaveSlots::count; ++i)
        EXPECT_EQ (slots.add (rippleFrom (t0 + 100.0 * i), juce::Colours::green, t0 + 100.0 * i), i);

    // Nine rolls in quick succession: no slot is free, the newest (slot 7) gets 0.08 more.
    const auto now = t0 + 900.0;
    EXPECT_EQ (slots.add (rippleFrom (now), juce::Colours::blue, now), -1);
    EXPECT_FLOAT_EQ (slots.slots[7].gain, 1.08f);
    EXPECT_EQ (slots.slots[7].tint, juce::Colours::green);
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ (slots.slots[(size_t) i].gain, 1.0f) << i;

    // ... up to 1.35 at most.
    for (int i = 0; i < 10; ++i)
        slots.add (rippleFrom (now), juce::Colours::blue, now);
    EXPECT_FLOAT_EQ (slots.slots[7].gain, RippleWaveSlots::maxGain);
}

TEST (RippleWaveSlots, ASlotIsFreedAtItsEndAndReusedWithGainOne)
{
    RippleWaveSlots slots;
    const auto t0 = 5000.0;
    slots.reset (rippleFrom (t0, 2.0f), juce::Colours::red);

    for (int i = 1; i < RippleWaveSlots::count; ++i)
        slots.add (rippleFrom (t0 + i, 7.0f), juce::Colours::green, t0 + i);

    slots.add (rippleFrom (t0 + 10.0), juce::Colours::green, t0 + 10.0);   // strengthens slot 7
    ASSERT_GT (slots.slots[7].gain, 1.0f);

    EXPECT_FLOAT_EQ (slots.slots[0].progressAt (t0 + 1000.0), 0.5f);
    EXPECT_FALSE (slots.slots[0].isFree (t0 + 1999.0));
    EXPECT_TRUE (slots.slots[0].isFree (t0 + 2000.0));
    EXPECT_FLOAT_EQ (slots.slots[0].progressAt (t0 + 2500.0), 1.0f);

    EXPECT_EQ (slots.add (rippleFrom (t0 + 2500.0), juce::Colours::blue, t0 + 2500.0), 0);
    EXPECT_EQ (slots.slots[0].tint, juce::Colours::blue);
    EXPECT_FLOAT_EQ (slots.slots[0].gain, 1.0f);

    // Empty slots count as ended; all ended means nothing is drawn.
    RippleWaveSlots empty;
    EXPECT_FLOAT_EQ (empty.slots[3].progressAt (t0), 1.0f);
    EXPECT_FALSE (empty.anyActive (t0));
    EXPECT_TRUE (slots.anyActive (t0 + 2500.0));
    EXPECT_FALSE (slots.anyActive (t0 + 20000.0));
}

TEST (RippleRefractionGL, TimerStopRules)
{
    using R = RippleRefractionGL::StopReason;
    struct Case
    {
        const char* what;
        bool failed, idle, showing;
        int acknowledged, requested;
        double now;
        R expected;
    };

    const double end = 10000.0;
    const Case cases[] = {
        { "running",                          false, false, true, 0, 0, 5000.0, R::none },
        { "failed",                           true,  false, true, 0, 0, 5000.0, R::failed },
        { "failed wins over everything",      true,  true,  false, 0, 0, 99999.0, R::failed },
        { "idle, all waves arrived",          false, true,  true, 3, 3, 9000.0, R::finished },
        { "idle but a wave still pending",    false, true,  true, 2, 3, 9000.0, R::none },
        { "hidden",                           false, false, false, 0, 0, 5000.0, R::hidden },
        { "2 s after the end: not yet",       false, false, true, 0, 1, end + 2000.0, R::none },
        { "just past 2 s after the end",      false, true,  true, 0, 1, end + 2000.5, R::overdue },
    };

    for (const auto& c : cases)
    {
        RippleRefractionGL::TickState s;
        s.failed = c.failed;
        s.idle = c.idle;
        s.showing = c.showing;
        s.acknowledged = c.acknowledged;
        s.requested = c.requested;
        s.nowMs = c.now;
        s.latestEndMs = end;
        EXPECT_EQ (RippleRefractionGL::stopReason (s), c.expected) << c.what;
    }
}

TEST (CrtPushThroughGL, TimerRules)
{
    using A = CrtPushThroughGL::TickAction;
    CrtPushThroughGL::TickState s;
    s.startMs = 1000.0;
    s.nowMs = 1500.0;

    // Not finished before a frame later than the final one has been drawn.
    s.finalFrame = 0;
    s.framesDrawn = 40;
    EXPECT_FALSE (CrtPushThroughGL::shouldFinish (s));
    s.finalFrame = 57;
    s.framesDrawn = 57;
    EXPECT_FALSE (CrtPushThroughGL::shouldFinish (s));
    s.framesDrawn = 58;
    EXPECT_TRUE (CrtPushThroughGL::shouldFinish (s));
    s.finished = true;
    EXPECT_FALSE (CrtPushThroughGL::shouldFinish (s));

    // Removed 20 ms after the first software paint that follows, not before.
    EXPECT_EQ (CrtPushThroughGL::tickAction (s), A::renderNext);
    s.paintedAfterFinish = true;
    s.paintAfterFinishMs = 1490.0;
    EXPECT_EQ (CrtPushThroughGL::tickAction (s), A::renderNext);
    s.nowMs = 1510.0;
    EXPECT_EQ (CrtPushThroughGL::tickAction (s), A::stopHandedOver);

    // Never longer than 4 s, however the rendering goes.
    CrtPushThroughGL::TickState stuck;
    stuck.startMs = 1000.0;
    stuck.nowMs = 5000.0;
    EXPECT_EQ (CrtPushThroughGL::tickAction (stuck), A::renderNext);
    stuck.nowMs = 5000.5;
    EXPECT_EQ (CrtPushThroughGL::tickAction (stuck), A::stopTimedOut);

    // The 900 ms count from the first frame, not from the start.
    EXPECT_EQ (CrtPushThroughGL::progressAt (5000.0, 0.0), 0.0f);
    EXPECT_FLOAT_EQ (CrtPushThroughGL::progressAt (2450.0, 2000.0), 0.5f);
    EXPECT_FLOAT_EQ (CrtPushThroughGL::progressAt (4000.0, 2000.0), 1.0f);
}

TEST (GLPlatform, SwapIntervalKeepsNearSixtyFramesASecond)
{
    EXPECT_EQ (qv::gl::swapIntervalFor (std::nullopt), 1);
    EXPECT_EQ (qv::gl::swapIntervalFor (0.0), 1);
    EXPECT_EQ (qv::gl::swapIntervalFor (59.94), 1);
    EXPECT_EQ (qv::gl::swapIntervalFor (120.0), 2);
    EXPECT_EQ (qv::gl::swapIntervalFor (144.0), 2);
    EXPECT_EQ (qv::gl::swapIntervalFor (240.0), 4);
    EXPECT_EQ (qv::gl::swapIntervalFor (30.0), 1);
}

// The overlay's swap interval comes from the refresh rate the display reports.
TEST (GLPlatform, SwapIntervalFollowsTheDisplaysRefreshRate)
{
    struct Case { std::optional<double> hz; int interval; };
    const Case cases[] { { 60.0, 1 }, { 75.0, 1 }, { 120.0, 2 }, { 144.0, 2 }, { 165.0, 3 }, { 240.0, 4 }, { std::nullopt, 1 } };

    for (const auto& c : cases)
    {
        juce::Displays::Display display;
        display.verticalFrequencyHz = c.hz;
        EXPECT_EQ (qv::gl::refreshRate (&display), c.hz);
        EXPECT_EQ (qv::gl::swapIntervalFor (qv::gl::refreshRate (&display)), c.interval) << c.hz.value_or (0.0) << " Hz";
    }

    EXPECT_EQ (qv::gl::refreshRate (nullptr), std::nullopt);
}

//==============================================================================
TEST (RollPulse, RunsForItsDurationAndIsIdleAfterItsLastRepaint)
{
    qv::Clock::Manual clock (1000.0);
    RollPulse pulse;
    std::vector<juce::Rectangle<int>> repaints;
    pulse.onRepaint = [&] (juce::Rectangle<int> r) { repaints.push_back (r); };

    pulse.trigger ({ 490.0f, 40.0f }, juce::Colours::orange, { 0.5f, 0.0f, 979.2f, 876.0f });
    EXPECT_EQ (pulse.progress, 0.0f);
    EXPECT_TRUE (pulse.isTimerRunning());

    // The shape drawn at the trigger lies in its ranges, and the wave carries it.
    EXPECT_GE (pulse.cycles, 0.31f);   EXPECT_LT (pulse.cycles, 0.46f);
    EXPECT_GE (pulse.packetFraction, 0.25f); EXPECT_LT (pulse.packetFraction, 0.36f);
    EXPECT_GE (pulse.drag, 1.9f);      EXPECT_LT (pulse.drag, 2.6f);
    EXPECT_GE (pulse.duration, 6.4f);  EXPECT_LT (pulse.duration, 8.1f);
    EXPECT_GE (pulse.anisotropy, 0.03f); EXPECT_LT (pulse.anisotropy, 0.065f);
    EXPECT_GE (pulse.axis, 0.0f);      EXPECT_LT (pulse.axis, juce::MathConstants<float>::pi);

    clock.advance (500.0);
    const auto m = pulse.motion();
    EXPECT_EQ (m.startMs, 1000.0);
    EXPECT_EQ (m.duration, pulse.duration);
    EXPECT_EQ (m.seed, pulse.seed);

    const auto ticksExpected = (int) std::ceil (pulse.duration * 1000.0f / 16.0f);
    int ticks = 0;

    while (pulse.isTimerRunning() && ticks < 2000)
    {
        ++ticks;
        const auto before = pulse.progress;
        pulse.timerCallback();
        clock.advance (16.0);

        if (pulse.isTimerRunning())
        {
            ASSERT_GT (pulse.progress, before);
        }
    }

    // The 500 ms before the first tick count too.
    EXPECT_NEAR (ticks, ticksExpected - 500 / 16, 2);
    EXPECT_EQ (pulse.progress, 0.0f);
    EXPECT_FALSE (pulse.isRunning());
    ASSERT_EQ ((int) repaints.size(), ticks);
    EXPECT_EQ (repaints.back(), juce::Rectangle<int> (0, 0, 980, 876));
}

TEST (RollPulse, DrawsOnlyWhileRunningAndFadesAsItTravels)
{
    RollPulse pulse;
    pulse.area = qv::roll::pulseArea;
    pulse.origin = { 490.0f, 60.0f };
    pulse.colour = juce::Colour (0xffff9c6b);

    for (auto p : { 0.0f, 1.0f })
    {
        pulse.progress = p;
        EXPECT_EQ (inkOf (paintPulse (pulse, 980, 876)), 0.0) << "progress " << p;
    }

    pulse.progress = 0.15f;
    const auto early = inkOf (paintPulse (pulse, 980, 876));
    pulse.progress = 0.7f;
    const auto late = inkOf (paintPulse (pulse, 980, 876));
    EXPECT_GT (early, 0.0);
    EXPECT_GT (late, 0.0);
    EXPECT_GT (early, late);

    // The displacement the software lens would use stays within 24 px and is 0 when idle.
    pulse.progress = 0.2f;
    float largest = 0.0f, surface = 0.0f;
    for (float r = 0.0f; r < 1600.0f; r += 1.0f)
    {
        largest = juce::jmax (largest, std::abs (pulse.displacementAt (r)));
        surface = juce::jmax (surface, pulse.surfaceAt (r));
    }
    EXPECT_GT (largest, 0.5f);
    EXPECT_LE (largest, 24.0f);
    EXPECT_GT (surface, 0.5f);
    EXPECT_EQ (pulse.displacementAt (1.0f), 0.0f);
    pulse.progress = 0.0f;
    EXPECT_EQ (pulse.displacementAt (300.0f), 0.0f);
    EXPECT_EQ (pulse.surfaceAt (300.0f), 0.0f);
}

TEST (RollPulse, APassDrawsThePixelsOfItsGradientFill)
{
    // The pass fills runs of the gradient's colours in solid colour; it must give the picture of
    // the radial gradient itself filled through the squash, at any progress, origin and scale.
    struct Case { float progress, amplitude, anisotropy, axis, scale; juce::Point<float> origin; };
    const Case cases[] = {
        { 0.05f, 0.145f, 0.05f, 0.6f, 1.0f, { 490.0f, 52.0f } },
        { 0.12f, 0.14f, 0.05f, 0.6f, 1.0f, { 490.0f, 52.0f } },
        { 0.30f, 0.1f, 0.065f, 2.1f, 1.0f, { 490.0f, 52.0f } },
        { 0.30f, 0.1f, 0.05f, 0.6f, 2.0f, { 70.0f, 60.0f } },
        { 0.20f, 0.145f, 0.03f, 1.2f, 1.0f, { 490.0f, -52.0f } },   // a reflection, centred above the area
        { 0.60f, 0.1f, 0.04f, 0.0f, 1.0f, { 490.0f, 52.0f } },      // only the corners are reached
    };

    for (const auto& c : cases)
    {
        RollPulse pulse;
        pulse.area = qv::roll::pulseArea;
        pulse.colour = juce::Colour::fromHSV (0.38f, 0.62f, 1.0f, 1.0f);
        pulse.cycles = 0.4f;
        pulse.packetFraction = 0.3f;
        pulse.drag = 2.2f;
        pulse.anisotropy = c.anisotropy;
        pulse.axis = c.axis;

        const auto L = qv::roll::pulseDiagonal;
        const auto radius = qv::roll::frontRadius (c.progress, L, pulse.drag);
        const auto width = juce::jmin (qv::roll::packetWidth (L, pulse.packetFraction, c.progress), radius);

        const auto pass = qv::snapshot::renderPainting (980, 876, c.scale, [&] (juce::Graphics& g)
        {
            pulse.packetPass (g, c.origin, radius, width, c.amplitude);
        }, juce::Colours::transparentBlack);

        const auto gradient = qv::snapshot::renderPainting (980, 876, c.scale, [&] (juce::Graphics& g)
        {
            g.addTransform (pulse.squashAbout (c.origin));
            g.setGradientFill (pulse.packetGradient (c.origin, radius, width, c.amplitude));
            g.fillRect (pulse.area.expanded (300.0f));
        }, juce::Colours::transparentBlack);

        int inked = 0, differing = 0, worst = 0;
        const juce::Image::BitmapData got (pass, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData expected (gradient, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < pass.getHeight(); ++y)
        {
            const auto* a = reinterpret_cast<const juce::PixelARGB*> (got.getLinePointer (y));
            const auto* b = reinterpret_cast<const juce::PixelARGB*> (expected.getLinePointer (y));

            for (int x = 0; x < pass.getWidth(); ++x)
            {
                const auto d = juce::jmax (std::abs (a[x].getAlpha() - b[x].getAlpha()), std::abs (a[x].getRed() - b[x].getRed()),
                                           std::abs (a[x].getGreen() - b[x].getGreen()), std::abs (a[x].getBlue() - b[x].getBlue()));
                inked += b[x].getAlpha() > 0 ? 1 : 0;
                differing += d > 0 ? 1 : 0;
                worst = juce::jmax (worst, d);
            }
        }

        const auto label = "progress " + juce::String (c.progress) + " scale " + juce::String (c.scale);
        EXPECT_GT (inked, 0) << label;
        // A pixel centre all but exactly between two entries of the gradient's table may round
        // either way (the renderer maps pixels through a single-precision transform).
        EXPECT_LE (worst, 1) << label;
        EXPECT_LE (differing, inked / 500 + 2) << label << ": " << differing << " of " << inked << " pixels differ";
    }
}

TEST (RollPulse, SolidColoursPremultiplyBackToTheGradientsPixels)
{
    // Every premultiplied pixel of a colour (the gradient's stops and most of its table) comes
    // back unchanged from the colour a solid fill is given for it.
    int mismatches = 0;

    for (int a = 0; a < 256; ++a)
    {
        for (int v = 0; v < 256; ++v)
        {
            const auto pixel = juce::Colour ((juce::uint8) v, (juce::uint8) (255 - v), (juce::uint8) (v / 2), (juce::uint8) a).getPixelARGB();
            const auto back = qv::roll::unpremultiplied (pixel).getPixelARGB();

            if (back.getNativeARGB() != pixel.getNativeARGB() && ++mismatches < 5)
                ADD_FAILURE() << "alpha " << a << " channel " << v;
        }
    }

    EXPECT_EQ (mismatches, 0);
}

TEST (RollPulse, ReflectionsShowNearTheTopLeftCornerUntilTheyFadeBelowThreshold)
{
    RollPulse pulse;
    pulse.area = qv::roll::pulseArea;
    pulse.origin = { 60.0f, 50.0f };
    pulse.colour = juce::Colours::white;
    pulse.cycles = 0.4f;
    pulse.packetFraction = 0.3f;
    pulse.anisotropy = 0.0f;

    // Light where only a ring reflected off the left edge reaches: left of the direct ring's
    // inner edge would be dark without the mirrored pass. Compare a pulse with its mirrored
    // passes against the direct pass alone.
    pulse.progress = 0.2f;
    const auto withMirrors = paintPulse (pulse, 980, 876);
    const auto direct = qv::snapshot::renderPainting (980, 876, 1.0f, [&] (juce::Graphics& g)
    {
        const auto L = qv::roll::pulseDiagonal;
        const auto radius = qv::roll::frontRadius (0.2f, L, pulse.drag);
        pulse.packetPass (g, pulse.origin, radius, juce::jmin (qv::roll::packetWidth (L, pulse.packetFraction, 0.2f), radius),
                          qv::roll::smooth (0.8f) * 0.145f);
        Phosphor::dissolveBanding (g, pulse.area, qv::roll::smooth (0.8f) * 0.6f);
    }, juce::Colours::transparentBlack);
    EXPECT_GT (inkOf (withMirrors), inkOf (direct) * 1.05);

    // Past the threshold (0.42 A <= 0.004) the mirrored passes stop: A = 0.145 smooth(1 - p).
    pulse.progress = 0.93f;
    ASSERT_LE (0.42f * qv::roll::smooth (0.07f) * 0.145f, 0.004f);
    const auto faded = paintPulse (pulse, 980, 876);
    const auto fadedDirect = qv::snapshot::renderPainting (980, 876, 1.0f, [&] (juce::Graphics& g)
    {
        const auto L = qv::roll::pulseDiagonal;
        const auto radius = qv::roll::frontRadius (0.93f, L, pulse.drag);
        pulse.packetPass (g, pulse.origin, radius, juce::jmin (qv::roll::packetWidth (L, pulse.packetFraction, 0.93f), radius),
                          qv::roll::smooth (0.07f) * 0.145f);
        Phosphor::dissolveBanding (g, pulse.area, qv::roll::smooth (0.07f) * 0.6f);
    }, juce::Colours::transparentBlack);
    EXPECT_EQ (inkOf (faded), inkOf (fadedDirect));
}
