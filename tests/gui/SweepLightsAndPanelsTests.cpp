// The sweep lights against a roll wave shaped as the editor's callbacks shape it, with the knob
// glide the editor builds on their swept amounts; the overlay panel, the drawer slide frame, the
// help bubble and the menu and solid buttons, rendered.
#include "DrawingTestKit.h"
#include "ImageReduction.h"
#include "PanelButtons.h"
#include "Panels.h"
#include "SnapshotKit.h"
#include "SweepLights.h"
#include "WidgetTestKit.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// The newest roll pulse as the editor's sweep-light callbacks read it: progress t, the front
// R = 1.15 L ease(t) about the origin, a packet of glow behind it.
struct RollWave
{
    float progress = 0.0f;
    juce::Point<float> origin { 256.0f, 57.0f };      // the dice in the 980 x 876 content
    juce::Rectangle<float> bounds { 0.0f, 0.0f, 980.0f, 876.0f };
    float drag = 2.3f, packet = 0.3f;

    bool running() const { return progress > 0.0f && progress < 1.0f; }
    float reach() const { return juce::jmax (1.0f, std::hypot (bounds.getWidth(), bounds.getHeight())); }

    float front() const
    {
        const auto ease = (1.0f - std::exp (-drag * std::pow (progress, 1.42f))) / (1.0f - std::exp (-drag));
        return 1.15f * reach() * ease;
    }

    float sweptAt (juce::Point<float> p) const
    {
        if (! running())
            return 1.0f;

        return juce::jlimit (0.0f, 1.0f, (front() - origin.getDistanceFrom (p)) / juce::jmax (0.1f * reach(), 55.0f));
    }

    float glowAt (juce::Point<float> p) const
    {
        if (! running())
            return 0.0f;

        const auto t = progress, L = reach(), R = front(), d = origin.getDistanceFrom (p);
        const auto m = juce::jmin (0.66f * L * packet * (0.75f + 0.5f * t), R);

        if (m <= 1.0f)
            return 0.0f;

        const auto q = (R - d) / m;

        if (! (q > 0.0f && q < 1.0f))
            return 0.0f;

        const auto s = [] (float x) { return x * x * (3.0f - 2.0f * x); };
        const auto wave = std::pow (std::sin (juce::MathConstants<float>::pi * std::pow (q, 0.62f)), 2.0f);
        const auto fall = std::pow (juce::jlimit (0.0f, 1.0f, 1.0f - d / (1.05f * L)), 0.85f);
        return juce::jlimit (0.0f, 1.0f, s (1.0f - t) * wave * fall);
    }

    void install (SweepLights& lights)
    {
        lights.sweepActive = [this] { return running(); };
        lights.sweptAt = [this] (juce::Point<float> p) { return sweptAt (p); };
        lights.glowAt = [this] (juce::Point<float> p) { return glowAt (p); };
    }
};

// The editor's knob glide on onSwept: the drawn position ("qvDisplayPos") eases from the
// position frozen at the dice click to the knob's new value as the wave passes the knob.
struct KnobGlide
{
    std::vector<double> frozen, value;
    std::vector<std::optional<double>> shown;

    static double glide (double from, double to, float amount)
    {
        return from + (to - from) * (1.0 - std::pow (1.0 - (double) amount, 2.4));
    }

    void onSwept (int i, float amount)
    {
        if ((size_t) i >= shown.size())
            return;

        if (amount >= 1.0f)
            shown[(size_t) i].reset();
        else
            shown[(size_t) i] = glide (frozen[(size_t) i], value[(size_t) i], amount);
    }
};
} // namespace

TEST (SweepLights, WithNoLightsStopAtTheFirstTickWithoutASweep)
{
    SweepLights lights;
    EXPECT_FALSE (lights.isTimerRunning());
    EXPECT_TRUE (qvtest::letsClicksThrough (lights));

    lights.startTimer (16);
    lights.timerCallback();
    EXPECT_FALSE (lights.isTimerRunning()) << "no callbacks: not active, nothing lit";

    RollWave wave;
    wave.install (lights);
    wave.progress = 0.3f;
    lights.startTimer (16);
    lights.timerCallback();
    EXPECT_TRUE (lights.isTimerRunning()) << "a sweep runs";
    wave.progress = 0.0f;
    lights.timerCallback();
    EXPECT_FALSE (lights.isTimerRunning());
}

TEST (SweepLights, FollowTheWaveAndGiveTheGlideItsSweptAmounts)
{
    SweepLights lights;
    lights.setBounds (0, 0, 980, 876);
    lights.setVisible (true);
    auto& repaints = qvtest::RepaintCounter::attach (lights);

    RollWave wave;
    wave.install (lights);
    KnobGlide knobs;
    lights.onSwept = [&knobs] (int i, float a) { knobs.onSwept (i, a); };

    const float distances[] = { 100.0f, 400.0f, 800.0f, 1200.0f };
    for (auto d : distances)
    {
        const auto angle = 0.35f + 0.0004f * d;
        lights.centres.push_back (wave.origin + juce::Point<float> (std::cos (angle), std::sin (angle)) * d);
        knobs.frozen.push_back (0.2);
        knobs.value.push_back (0.8);
    }
    lights.levels.assign (lights.centres.size(), 0.0f);
    knobs.shown.assign (lights.centres.size(), std::nullopt);

    // Before the roll the pulse is idle: every knob is told the sweep is over.
    knobs.shown.assign (4, 0.5);
    lights.startTimer (16);
    lights.timerCallback();
    for (const auto& s : knobs.shown)
        EXPECT_FALSE (s.has_value());
    EXPECT_FALSE (lights.isTimerRunning());

    // The dice click freezes the knobs, starts the pulse and the lights.
    knobs.shown.assign (4, 0.2);
    lights.startTimer (16);
    repaints.reset();

    // Just inside the window the front has not left the dice: nothing swept, nothing glows.
    wave.progress = 0.001f;
    lights.timerCallback();
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (wave.sweptAt (lights.centres[i]), 0.0f);
        ASSERT_TRUE (knobs.shown[i].has_value());
        EXPECT_DOUBLE_EQ (*knobs.shown[i], 0.2) << "a knob keeps its frozen position until the front reaches it";
        EXPECT_EQ (lights.levels[i], 0.0f);
    }
    EXPECT_EQ (repaints.count(), 0);

    // Through the pulse's life (7 s at 16 ms a tick): the glide moves each knob from its frozen
    // position to its value as the front passes; the lights swell and fade with the packet.
    std::vector<float> peak (4, 0.0f);
    std::vector<double> lastShown (4, 0.2);
    std::vector<float> sweptBy (4, -1.0f);
    const int ticks = 7000 / 16;

    for (int k = 1; k < ticks; ++k)
    {
        wave.progress = (float) k / (float) ticks;
        lights.timerCallback();

        for (size_t i = 0; i < 4; ++i)
        {
            peak[i] = juce::jmax (peak[i], lights.levels[i]);
            const auto a = wave.sweptAt (lights.centres[i]);

            if (a < 1.0f)
            {
                ASSERT_TRUE (knobs.shown[i].has_value());
                EXPECT_NEAR (*knobs.shown[i], KnobGlide::glide (0.2, 0.8, a), 1.0e-9);
                EXPECT_GE (*knobs.shown[i], lastShown[i] - 1.0e-9) << "the glide never turns back";
                lastShown[i] = *knobs.shown[i];
            }
            else
            {
                EXPECT_FALSE (knobs.shown[i].has_value()) << "swept: the knob shows its value";

                if (sweptBy[i] < 0.0f)
                    sweptBy[i] = wave.progress;
            }
        }
    }

    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_GT (sweptBy[i], 0.0f) << "light " << i << " is passed within the pulse";
        if (i > 0)
        {
            EXPECT_GT (sweptBy[i], sweptBy[i - 1]) << "the front reaches nearer knobs first";
            EXPECT_LT (peak[i], peak[i - 1]) << "farther lights glow less";
        }
    }
    EXPECT_GT (peak[0], 0.3f);
    EXPECT_GT (peak[3], 0.01f);

    // At the end of the window the glow has died away with the pulse.
    wave.progress = 0.9995f;
    for (size_t i = 0; i < 4; ++i)
        EXPECT_LT (wave.glowAt (lights.centres[i]), 1.0e-3f);

    // Every repaint was one light's square, clipped to the layer.
    ASSERT_GT (repaints.areas.size(), 0u);
    EXPECT_EQ (repaints.whole, 0);
    for (const auto& area : repaints.areas)
    {
        bool ofALight = false;
        for (auto c : lights.centres)
        {
            const auto square = juce::Rectangle<float> (78.0f, 78.0f).withCentre (c).getIntersection (lights.getLocalBounds().toFloat());
            ofALight = ofALight || (area.toFloat().contains (square) && area.getWidth() <= 80 && area.getHeight() <= 80);
        }
        EXPECT_TRUE (ofALight) << area.toString();
    }

    // The pulse ends: the glide is over everywhere and the lights go out, then the timer stops.
    wave.progress = 0.0f;
    int after = 0;
    while (lights.isTimerRunning() && after < 400)
    {
        lights.timerCallback();
        ++after;
    }
    EXPECT_FALSE (lights.isTimerRunning());
    EXPECT_LT (after, 60);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_FALSE (knobs.shown[i].has_value());
        EXPECT_LE (lights.levels[i], 0.01f) << "light " << i;
    }
}

TEST (SweepLights, FadeFromAnyLevelAndStop)
{
    // From every level a light fades out completely and the timer stops; none hangs just above
    // the point where its steps become too small to store.
    for (float start = 0.02f; start <= 1.0f; start += 0.0137f)
    {
        SweepLights lights;
        lights.setBounds (0, 0, 200, 100);
        lights.centres = { { 50.0f, 50.0f } };
        lights.levels = { start };
        lights.startTimer (16);

        int ticks = 0;
        while (lights.isTimerRunning() && ticks < 1000)
        {
            lights.timerCallback();
            ++ticks;
        }

        EXPECT_FALSE (lights.isTimerRunning()) << "from " << start;
        EXPECT_LE (lights.levels[0], 0.01f) << "from " << start;
        lights.stopTimer();
    }
}

TEST (SweepLights, PaintOnlyLitLightsInTheAccent)
{
    for (auto alert : { false, true })
    {
        QuorLookAndFeel lnf;
        qv::snapshot::ScopedPalette palette (alert, lnf);
        SweepLights lights;
        lights.setBounds (0, 0, 240, 100);
        lights.centres = { { 50.0f, 50.0f }, { 170.0f, 50.0f } };
        lights.levels = { 0.009f, 1.0f };

        const auto image = qv::snapshot::renderPainting (240, 100, 1.0f, [&lights] (juce::Graphics& g) { lights.paint (g); },
                                                         juce::Colours::black);
        EXPECT_EQ (image.getPixelAt (50, 50), juce::Colours::black);

        const auto centre = image.getPixelAt (170, 50);
        const auto expected = juce::Colours::black.interpolatedWith (Phosphor::ink, 0.16f);
        EXPECT_NEAR (centre.getRed(), expected.getRed(), 2);
        EXPECT_NEAR (centre.getGreen(), expected.getGreen(), 2);
        EXPECT_EQ (image.getPixelAt (170 + 40, 50), juce::Colours::black) << "the glow ends at its radius of 39";
    }
}

//==============================================================================
TEST (OverlayPanel, BackdropCoversTheInnerPanel)
{
    const juce::Colour backdropColour (0xff2f80c0);
    const auto dimmed = backdropColour.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 0x5c));
    const juce::Rectangle<int> sizes[] = { { 60, 20 }, { 20, 60 }, { 280, 180 }, { 1, 1 }, { 720, 1080 } };

    for (const auto& size : sizes)
    {
        OverlayPanel panel;
        panel.setSize (300, 200);
        panel.backdrop = juce::Image (juce::Image::RGB, size.getWidth(), size.getHeight(), false);
        panel.backdrop.clear (panel.backdrop.getBounds(), backdropColour);
        EXPECT_TRUE (panel.isOpaque());

        for (auto scale : { 1.0f, 2.0f })
        {
            const auto image = qv::snapshot::render (panel, scale, juce::Colours::magenta);
            const auto at = [&] (int x, int y) { return image.getPixelAt ((int) ((float) x * scale), (int) ((float) y * scale)); };

            // Inside the inner panel, away from its rounded corners, outline and lettering.
            for (int y = 16; y < 184; y += 3)
                for (int x = 16; x < 284; x += 3)
                {
                    if (y >= 36 && y < 76 && x < 300)
                        continue;

                    const auto p = at (x, y);
                    ASSERT_NEAR (p.getRed(), dimmed.getRed(), 2) << size.toString() << " at " << x << ", " << y << " x" << scale;
                    ASSERT_NEAR (p.getBlue(), dimmed.getBlue(), 2) << size.toString() << " at " << x << ", " << y << " x" << scale;
                }

            // Around it, the chassis; nothing of the backdrop spills out.
            for (auto p : { juce::Point<int> (3, 3), juce::Point<int> (150, 4), juce::Point<int> (296, 100), juce::Point<int> (150, 196) })
                EXPECT_EQ (at (p.x, p.y), QuorColours::chassis) << size.toString() << " at " << p.toString();
        }
    }
}

// The drawer's backdrop is a grid of one-pixel lines shown three times smaller: drawn small, a
// backdrop of fine lines is the same backdrop drawn one to one at scale 2 and reduced with an area
// filter, every line there at its share of light, none dropped or doubled.
TEST (OverlayPanel, ABackdropOfFineLinesDrawnSmallKeepsEveryLine)
{
    OverlayPanel panel;
    panel.title = {};
    panel.setSize (300, 200);

    for (const auto vertical : { true, false })
    {
        // The inner panel is 280 x 180: at scale 2, 560 x 360 pixels.
        panel.backdrop = qvtest::finelyRuled (560, 360, vertical);
        const auto large = qv::snapshot::render (panel, 2.0f, juce::Colours::magenta);

        for (const auto scale : { 0.45f, 0.6f, 0.75f, 0.95f, 1.2f })
        {
            SCOPED_TRACE (juce::String (vertical ? "vertical" : "horizontal") + " lines at " + juce::String (scale));
            const auto small = qv::snapshot::render (panel, scale, juce::Colours::magenta);
            const auto reference = qv::areaReduced (large, small.getWidth(), small.getHeight());
            const auto [mean, largest] = qvtest::blockDifference (small, reference, (juce::Rectangle<float> (20.0f, 20.0f, 260.0f, 160.0f) * scale).toNearestInt());
            EXPECT_LT (mean, 2.5);
            EXPECT_LT (largest, 12.0);
        }
    }
}

TEST (OverlayPanel, WithoutBackdropAndWhenTooSmall)
{
    OverlayPanel panel;
    EXPECT_EQ (panel.title, "CURVE EDITOR");
    panel.setSize (300, 200);
    const auto image = qv::snapshot::render (panel, 1.0f, juce::Colours::magenta);
    EXPECT_EQ (image.getPixelAt (150, 120), QuorColours::chassis.overlaidWith (QuorColours::panelBottom.withAlpha ((juce::uint8) 0xb2)));
    EXPECT_EQ (image.getPixelAt (3, 3), QuorColours::chassis);

    // Narrower and lower than the 10 px margins: a zero-size inner panel, drawn without trouble.
    for (const auto& size : { juce::Rectangle<int> (12, 40), juce::Rectangle<int> (40, 12), juce::Rectangle<int> (1, 1) })
    {
        panel.setSize (size.getWidth(), size.getHeight());
        panel.backdrop = juce::Image (juce::Image::RGB, 30, 30, true);
        const auto small = qv::snapshot::render (panel, 2.0f, juce::Colours::magenta);
        EXPECT_EQ (small.getPixelAt (0, 0), QuorColours::chassis);
    }
}

TEST (DrawerSlideFrame, DrawsBothSnapshotsAtTheSlide)
{
    auto solid = [] (int w, int h, juce::Colour c)
    {
        juce::Image image (juce::Image::RGB, w, h, false);
        image.clear (image.getBounds(), c);
        return image;
    };

    // Snapshots at twice the frame's size, as the editor takes them on a high-density display.
    DrawerSlideFrame frame;
    frame.setSize (150, 40);
    frame.baseWidth = 100.0f;
    frame.drawerWidth = 50.0f;
    EXPECT_TRUE (frame.isOpaque());
    EXPECT_TRUE (qvtest::letsClicksThrough (frame));

    auto columnColour = [&frame] (int x)
    {
        const auto image = qv::snapshot::render (frame, 1.0f, juce::Colours::magenta);
        return image.getPixelAt (x, 20);
    };

    const auto red = juce::Colours::red, blue = juce::Colours::blue, black = juce::Colours::black;
    EXPECT_EQ (columnColour (75), black) << "both snapshots null: plain black";
    EXPECT_EQ (columnColour (140), black);

    frame.baseSnapshot = solid (200, 80, red);
    frame.drawerSnapshot = solid (100, 80, blue);

    const struct { float slide; int x; juce::Colour colour; } cases[] = {
        { 0.0f, 50, red }, { 0.0f, 99, red }, { 0.0f, 101, black }, { 0.0f, 149, black },
        { 25.0f, 99, red }, { 25.0f, 101, blue }, { 25.0f, 123, blue }, { 25.0f, 126, black },
        { 50.0f, 99, red }, { 50.0f, 101, blue }, { 50.0f, 149, blue },
    };

    // Scaled pictures blend a little at their edges.
    auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 4 && std::abs (a.getGreen() - b.getGreen()) <= 4
            && std::abs (a.getBlue() - b.getBlue()) <= 4;
    };

    for (const auto& c : cases)
    {
        frame.slide = c.slide;
        const auto seen = columnColour (c.x);
        EXPECT_TRUE (near (seen, c.colour)) << "slide " << c.slide << " at x " << c.x << ": " << seen.toDisplayString (true);
    }

    // The drawer alone, as a frame whose main picture is missing.
    frame.baseSnapshot = {};
    frame.slide = 0.0f;
    EXPECT_TRUE (near (columnColour (60), blue));
}

//==============================================================================
TEST (HelpBubble, SizedAsTheEditorSizesItTheTextStaysInside)
{
    for (auto alert : { false, true })
    {
        QuorLookAndFeel lnf;
        qv::snapshot::ScopedPalette palette (alert, lnf);
        HelpBubble bubble;
        EXPECT_TRUE (qvtest::letsClicksThrough (bubble));
        bubble.text = "ENV DEPTH - how far the envelope opens the filter. Negative values close it instead; "
                      "at zero the envelope only drives the meter. A long word: supercalifragilistic.";

        const auto attributed = bubble.attributed();
        ASSERT_EQ (attributed.getNumAttributes(), 1);
        EXPECT_EQ (attributed.getAttribute (0).colour, juce::Colour (0xffeaeaea));
        EXPECT_EQ (attributed.getAttribute (0).font, QuorLookAndFeel::panelFont (11.5f, false, 0.01f));
        EXPECT_FLOAT_EQ (attributed.getLineSpacing(), 2.5f);

        juce::TextLayout layout;
        layout.createLayout (attributed, 260.0f);
        const auto height = (int) std::ceil (layout.getHeight()) + 18;
        bubble.setSize (278, height);
        EXPECT_GT (layout.getNumLines(), 2);

        const auto image = qv::snapshot::render (bubble, 2.0f, juce::Colours::black);

        // Text pixels (light grey, neither the dark fill nor the accent outline) only inside the
        // 9 px inset.
        int textPixels = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                const auto grey = std::abs (p.getRed() - p.getGreen()) < 12 && std::abs (p.getGreen() - p.getBlue()) < 12;

                if (grey && p.getRed() > 120)
                {
                    ++textPixels;
                    ASSERT_TRUE (x >= 18 && x < 2 * 278 - 18 && y >= 18 && y < 2 * height - 18)
                        << "text at " << x << ", " << y << " (x2)";
                }
            }
        EXPECT_GT (textPixels, 500);

        // The outline is in the accent.
        const auto edge = image.getPixelAt (2 * 139, 1);
        EXPECT_GT (alert ? edge.getRed() : edge.getGreen(), alert ? edge.getGreen() : edge.getRed());
    }
}

//==============================================================================
TEST (PanelButtons, MenuBarsLightUnderTheMouseAndTheSolidButtonFillsWithTheAccent)
{
    for (auto alert : { false, true })
    {
        QuorLookAndFeel lnf;
        qv::snapshot::ScopedPalette palette (alert, lnf);

        MenuButton browse ("BROWSE");
        browse.setLookAndFeel (&lnf);
        browse.setSize (30, 26);

        auto bars = [&browse] (bool over, bool down)
        {
            const auto image = qv::snapshot::renderPainting (30, 26, 2.0f, [&] (juce::Graphics& g) { browse.paintButton (g, over, down); });
            return image.getPixelAt (30, 26); // the middle bar's centre
        };

        EXPECT_EQ (bars (false, false), QuorColours::inkOnDark);
        EXPECT_EQ (bars (true, false), Phosphor::ink);
        EXPECT_EQ (bars (true, true), Phosphor::ink);
        browse.setLookAndFeel (nullptr);

        SolidButton done ("DONE");
        done.setSize (96, 28);
        const auto base = Phosphor::ink.withMultipliedSaturation (0.78f).withMultipliedBrightness (0.86f);
        EXPECT_EQ (SolidButton::fillColour (false, false), base);
        EXPECT_EQ (SolidButton::fillColour (true, false), base.brighter (0.18f));
        const auto pressed = SolidButton::fillColour (true, true);
        EXPECT_EQ (pressed.getRed(), (juce::uint8) (base.getRed() * 0.8f));
        EXPECT_EQ (pressed.getGreen(), (juce::uint8) (base.getGreen() * 0.8f));

        for (const auto& state : { std::pair { false, false }, std::pair { true, false }, std::pair { true, true } })
        {
            const auto over = state.first, down = state.second;
            const auto image = qv::snapshot::renderPainting (96, 28, 1.0f, [&] (juce::Graphics& g) { done.paintButton (g, over, down); });
            EXPECT_EQ (image.getPixelAt (6, 14), SolidButton::fillColour (over, down)) << over << down;
            EXPECT_LT (qvtest::minChannel (image, { 30, 8, 36, 12 }, 1), SolidButton::fillColour (over, down).getGreen() / 3)
                << "dark lettering on the fill";
        }
    }
}
