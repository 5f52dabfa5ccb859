// The canvas's painting: when the cached panel layers are drawn again, the captions following
// their knobs, the drop ring, the roll pulses against the ripple overlay, the envelope meter, the
// wordmark morph, the LOGO switch and each window keeping its own palette.
#include "DrawingTestKit.h"
#include "EditorTestKit.h"

#include "Clock.h"
#include "PluginProcessor.h"
#include "ImageReduction.h"
#include "SnapshotKit.h"

#include <gtest/gtest.h>

namespace
{
using Editor = QuorvelAudioProcessorEditor;

// The canvas alone, as the content component paints it, at a display density.
juce::Image paintCanvas (Editor& e, float density = 1.0f)
{
    return qv::snapshot::renderPainting (980, 876, density, [&e] (juce::Graphics& g) { e.paintContent (g); });
}

int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    if (area.isEmpty())
        return 0;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (pa.getPixelColour (x, y) != pb.getPixelColour (x, y))
                ++count;
    return count;
}

// The largest difference of any colour channel between two images in an area.
int largestDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int largest = 0;
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    if (area.isEmpty())
        return 0;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = pa.getPixelColour (x, y), q = pb.getPixelColour (x, y);
            for (const auto d : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue(),
                                  p.getAlpha() - q.getAlpha() })
                largest = juce::jmax (largest, std::abs (d));
        }
    return largest;
}

// Pixels where green clearly leads red (the normal accent) and the reverse (the alert accent).
std::pair<int, int> greenAndRedPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int green = 0, red = 0;
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return { green, red };
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            const auto d = (int) c.getGreen() - (int) c.getRed();
            green += d > 40 ? 1 : 0;
            red += d < -40 ? 1 : 0;
        }
    return { green, red };
}

} // namespace

//==============================================================================
// The pictures of the canvas drawn small are the same pictures drawn at scale 2 and reduced with
// an area filter: the partner credit and the wordmark with their own thin strokes ("TOLMA" lost
// its T at 0.95 and read "TCLHA" at 0.75), and panel art of one-pixel lines standing in for the
// backdrops' rules and grids, at every scale from the smallest up.
TEST_F (EditorFixture, PicturesDrawnSmallAreTheirLargeDrawingReduced)
{
    auto& e = open();

    struct Case
    {
        const char* what;
        juce::Rectangle<int> area; // canvas units
        juce::Image* picture; // replaced by fine lines, or null for the real one
        juce::Point<int> linesSize;
        bool vertical;
    };

    // The credit's logo is 11 units high and ends at x 966, 7 units under the modulators panel.
    const auto logoWidth = juce::roundToInt (11.0f * (float) e.partnerLogo.getWidth() / (float) e.partnerLogo.getHeight());
    const Case cases[] {
        { "the partner credit", { 966 - logoWidth, 857, logoWidth, 11 }, nullptr, {}, false },
        { "the wordmark", { 24, 12, 168, 28 }, nullptr, {}, false },
        // Drawn one to one at scale 2: the resonator panel is 548 x 486 units, the canvas 980 x 876.
        { "a resonator backdrop of fine lines", { 30, 134, 516, 150 }, &e.resonatorBackdrop, { 1096, 972 }, true },
        { "a master background of fine lines", { 918, 110, 56, 700 }, &e.masterBackground, { 1960, 1752 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto kept = c.picture != nullptr ? *c.picture : juce::Image();
        if (c.picture != nullptr)
            *c.picture = qvtest::finelyRuled (c.linesSize.x, c.linesSize.y, c.vertical);

        const auto large = paintCanvas (e, 2.0f);

        for (const auto scale : { 0.45f, 0.6f, 0.75f, 0.94f, 0.95f, 1.2f })
        {
            SCOPED_TRACE (scale);
            const auto small = paintCanvas (e, scale);
            const auto reference = qv::areaReduced (large, small.getWidth(), small.getHeight());
            const auto area = (c.area.toFloat() * scale).getSmallestIntegerContainer();
            const auto [mean, largest] = qvtest::blockDifference (small, reference, area);

            EXPECT_LT (mean, 2.5);
            EXPECT_LT (largest, 12.0);
            qv::snapshot::saveArtefact (small.getClippedImage (area.expanded (2)),
                                        juce::String ("reduced-") + juce::String (c.what).replace (" ", "-") + "-x" + juce::String (scale));
        }

        if (c.picture != nullptr)
            *c.picture = kept;
    }
}

// The resize corner stays 18 pixels square while the credit comes closer to it as the window
// shrinks: at 0.45 JUCE's grip covered the logo's last letter.
TEST_F (EditorFixture, TheResizeGripNeverLiesOverThePartnerCredit)
{
    auto& e = open();
    juce::Component* corner = nullptr;
    for (auto* child : e.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            corner = child;
    ASSERT_NE (corner, nullptr);

    const auto logoWidth = juce::roundToInt (11.0f * (float) e.partnerLogo.getWidth() / (float) e.partnerLogo.getHeight());
    const juce::Rectangle<float> credit ((float) (966 - logoWidth), 857.0f, (float) logoWidth, 11.0f);

    for (const auto scale : { 0.45f, 0.6f, 0.75f, 0.94f, 1.2f, 2.0f })
    {
        SCOPED_TRACE (scale);
        e.setSize (juce::roundToInt (980.0f * scale), juce::roundToInt (876.0f * scale));
        ASSERT_TRUE (corner->isVisible());

        const auto grip = corner->createComponentSnapshot (corner->getLocalBounds());
        const auto creditArea = (credit * e.uiScale).getSmallestIntegerContainer();
        int drawn = 0, overCredit = 0;
        for (int y = 0; y < grip.getHeight(); ++y)
            for (int x = 0; x < grip.getWidth(); ++x)
                if (grip.getPixelAt (x, y).getAlpha() > 0)
                {
                    ++drawn;
                    if (creditArea.contains (corner->getPosition() + juce::Point<int> (x, y)))
                        ++overCredit;
                }

        EXPECT_GT (drawn, 10) << "the grip is still drawn";
        EXPECT_EQ (overCredit, 0);
    }
}

//==============================================================================
// What must draw the panel art again and what must only blit it.
TEST_F (EditorFixture, CachedLayersAreDrawnAgainExactlyWhenTheirInputsChange)
{
    auto& e = open();
    qv::Clock::Manual clock (5000.0);

    struct Change
    {
        const char* what;
        std::function<void (Editor&)> apply;
        bool rebuilds;
        float density = 1.0f;
    };

    auto* cutoff = knob ("cutoff");
    auto* res = knob ("res");
    ASSERT_NE (cutoff, nullptr);
    ASSERT_NE (res, nullptr);

    const Change changes[] {
        { "nothing", [] (Editor&) {}, false },
        { "a chip drag enters a knob", [cutoff] (Editor& ed) { ed.dragActive = true; ed.dragHoverKnob = cutoff; }, false },
        { "the drag moves to another knob", [res] (Editor& ed) { ed.dragHoverKnob = res; }, false },
        { "the drag leaves", [] (Editor& ed) { ed.dragActive = false; ed.dragHoverKnob = nullptr; }, false },
        { "the wordmark blend moves", [] (Editor& ed) { ed.brandMorph.position = 0.4f; }, false },
        { "the blend comes back", [] (Editor& ed) { ed.brandMorph.position = 0.0f; }, false },
        { "a roll pulse starts", [] (Editor& ed) { ed.rollPulses[0].trigger ({ 490.0f, 60.0f }, Phosphor::ink, { 0.0f, 0.0f, 980.0f, 876.0f }); }, false },
        { "a knob is dimmed", [cutoff] (Editor&) { cutoff->slider.setAlpha (0.45f); }, true },
        { "the dimmed knob is dimmed alike again", [cutoff] (Editor&) { cutoff->slider.setAlpha (0.45f); }, false },
        { "the knob comes back", [cutoff] (Editor&) { cutoff->slider.setAlpha (1.0f); }, true },
        { "a knob is hidden", [res] (Editor&) { res->slider.setVisible (false); }, true },
        { "it is shown again", [res] (Editor&) { res->slider.setVisible (true); }, true },
        { "the palette switches", [] (Editor& ed) { ed.logoClicked(); }, true },
        { "a high-density display", [] (Editor&) {}, true, 2.0f },
        { "the same display again", [] (Editor&) {}, false, 2.0f },
        { "back to a normal one", [] (Editor&) {}, true, 1.0f },
        { "a layout pass", [] (Editor& ed) { ed.resized(); }, true },
    };

    paintCanvas (e);
    ASSERT_TRUE (e.backdropCache.isValid());
    ASSERT_TRUE (e.furnitureCache.isValid());

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        const auto* before = e.backdropCache.getPixelData();
        const auto keyBefore = e.backdropCacheKey;

        change.apply (e);
        paintCanvas (e, change.density);

        EXPECT_EQ (e.backdropCache.getPixelData() != before, change.rebuilds);
        EXPECT_EQ (e.backdropCacheKey != keyBefore, change.rebuilds && juce::String (change.what) != "a layout pass");
        EXPECT_EQ (e.backdropCache.getWidth(), juce::roundToInt (980.0f * change.density));
        EXPECT_EQ (e.furnitureCache.getBounds(), e.backdropCache.getBounds());
    }

    e.rollPulses[0].stopTimer();
}

// A repaint of a small area copies only that part of the cached layers; it must land exactly where
// a paint of the whole canvas puts those pixels, at either density, with or without a roll pulse
// between the layers. The opaque response display draws the canvas in its corners itself: those
// must match what the canvas beneath a see-through display shows.
TEST_F (EditorFixture, APartialRepaintDrawsWhatTheWholeCanvasDraws)
{
    auto& e = open();
    qv::Clock::Manual clock (5000.0);
    // The sky steps its animation on every paint, so two paints of it never match; the canvas
    // beneath it is what matters here.
    e.resonatorField.setVisible (false);

    const juce::Rectangle<int> areas[] {
        { 0, 0, 980, 876 },                                  // everything
        e.resonatorField.getBounds(),                        // beneath the sky
        e.cutoffKnob->ring->getBounds(),                     // a ring over its knob
        e.responseDisplay.getBounds().withSize (9, 9),       // a corner of the display
        { 301, 517, 37, 3 },                                 // odd, thin and off any panel edge
        { 20, 8, 176, 36 },                                  // the wordmark
    };

    for (const auto pulse : { false, true })
    {
        if (pulse)
        {
            e.rollPulses[0].trigger ({ 256.0f, 57.0f }, Phosphor::ink, { 0.0f, 0.0f, 980.0f, 876.0f });
            clock.advance (300.0);
            e.rollPulses[0].timerCallback();
            ASSERT_TRUE (e.rollPulses[0].isRunning());
        }

        for (const auto density : { 1.0f, 2.0f })
        {
            // The reference has the canvas painted beneath the whole display, as JUCE does for a
            // display that is not opaque.
            e.responseDisplay.setOpaque (false);
            const auto whole = qv::snapshot::render (e.content, density);
            e.responseDisplay.setOpaque (true);

            for (const auto& area : areas)
            {
                SCOPED_TRACE (area.toString() + " at " + juce::String (density) + (pulse ? " during a roll" : ""));
                const auto part = qv::snapshot::renderPainting (980, 876, density, [&] (juce::Graphics& g)
                {
                    g.reduceClipRegion (area);
                    e.content.paintEntireComponent (g, false);
                });

                const auto device = (area.toFloat() * density).getSmallestIntegerContainer();
                // The bloom along the display's edge rounds a level differently under a clip;
                // a layer copied a pixel off would differ by far more on the pictures.
                EXPECT_LE (largestDifference (whole, part, device), 1);
            }
        }
    }

    e.rollPulses[0].stopTimer();
}

// The captions are drawn at their knob's alpha and only for knobs on show.
TEST_F (EditorFixture, CaptionsFollowTheirKnobsAlphaAndVisibility)
{
    auto& e = open();
    auto* mix = knob ("irmix");
    ASSERT_NE (mix, nullptr);
    ASSERT_FALSE (mix->captionBounds.isEmpty());

    struct Case
    {
        float alpha;
        bool visible;
        int brightestFrom, brightestTo; // of the caption's pixels on the finished canvas
    };
    // The caption's ink is dcdcdc: at alpha 0.45 over the dark panel it comes to about 0x73.
    const Case cases[] { { 1.0f, true, 205, 225 }, { 0.45f, true, 100, 150 }, { 1.0f, false, 0, 95 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.alpha) + (c.visible ? " shown" : " hidden"));
        mix->slider.setAlpha (c.alpha);
        mix->slider.setVisible (c.visible);
        const auto image = paintCanvas (e);

        int brightest = 0;
        const auto area = mix->captionBounds;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getRed());

        EXPECT_GE (brightest, c.brightestFrom);
        EXPECT_LE (brightest, c.brightestTo);
    }
}

// The accent ring round the knob under a dragged chip: only for a knob with a destination, and
// without touching the cached layers.
TEST_F (EditorFixture, DropRingMarksOnlyAKnobThatTakesModulation)
{
    auto& e = open();
    const auto plain = paintCanvas (e);

    struct Case
    {
        const char* id;
        bool ring;
    };
    for (const auto& c : { Case { "cutoff", true }, Case { "irmix", false }, Case { "c1rate", false } })
    {
        SCOPED_TRACE (c.id);
        auto* k = knob (c.id);
        ASSERT_NE (k, nullptr);
        e.dragActive = true;
        e.dragHoverKnob = k;
        const auto withRing = paintCanvas (e);

        const auto outer = k->knobBounds.expanded (9);
        const auto [green, red] = greenAndRedPixels (withRing, outer);
        const auto [greenBefore, redBefore] = greenAndRedPixels (plain, outer);
        if (c.ring)
        {
            EXPECT_GT (green - greenBefore, 2 * (k->knobBounds.getWidth() + k->knobBounds.getHeight()));
            const auto x2 = qv::snapshot::render (e, 2.0f);
            const auto crop = (k->knobBounds.expanded (30).toFloat() * (2.0f * e.uiScale)).getSmallestIntegerContainer();
            qv::snapshot::saveArtefact (x2.getClippedImage (crop), "drop-ring-green-x2");
        }
        else
        {
            EXPECT_EQ (differingPixels (plain, withRing, outer), 0);
        }
        EXPECT_EQ (red, redBefore);

        // Inside the knob's circle nothing of the ring shows.
        EXPECT_EQ (differingPixels (plain, withRing, k->knobBounds.reduced (k->knobBounds.getWidth() * 3 / 20)), 0);
    }

    e.dragActive = false;
    e.dragHoverKnob = nullptr;
}

// The roll pulses light the canvas, except while the OpenGL ripple draws the roll instead.
TEST_F (EditorFixture, RollPulsesAreNotPaintedWhileTheRippleRuns)
{
    auto& e = open();
    qv::Clock::Manual clock (1000.0);
    const auto idle = paintCanvas (e);

    e.rollPulses[0].trigger ({ 490.0f, 60.0f }, Phosphor::ink, { 0.0f, 0.0f, 980.0f, 876.0f });
    for (int i = 0; i < 40; ++i)
    {
        clock.advance (16.0);
        e.rollPulses[0].timerCallback();
    }
    ASSERT_TRUE (e.rollPulses[0].isRunning());

    const auto pulsing = paintCanvas (e);
    EXPECT_GT (differingPixels (idle, pulsing, { 0, 0, 980, 876 }), 2000);

    e.rippleOverlay.start (pulsing, { 490.0f, 60.0f }, Phosphor::ink, e.rollPulses[0].motion());
    ASSERT_TRUE (e.rippleOverlay.isActive());
    const auto covered = paintCanvas (e);
    EXPECT_EQ (differingPixels (idle, covered, { 0, 0, 980, 876 }), 0);

    e.rippleOverlay.stop();
    e.rollPulses[0].stopTimer();
}

//==============================================================================
// The meter: "OFF" whatever the level while the envelope is off, else a bar from the left edge
// over w - 3 pixels times the level.
TEST_F (EditorFixture, EnvelopeMeterShowsItsLevelOrOff)
{
    auto& e = open();
    auto& meter = e.envMeter;
    ASSERT_EQ (meter.getBounds(), juce::Rectangle<int> (794, 350, 104, 16));

    struct Case
    {
        bool active;
        float level;
        int litFrom, litTo; // columns of the middle row in the accent; litTo < litFrom: none
    };
    const Case cases[] {
        { false, 1.0f, 0, -1 },
        { false, 0.0f, 0, -1 },
        { true, 0.0f, 0, -1 },
        { true, 1.0f, 2, 101 },
        { true, 0.5f, 2, 50 },
        { true, std::numeric_limits<float>::quiet_NaN(), 0, -1 },
        { true, 7.0f, 2, 101 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.active ? "on " : "off ") + juce::String (c.level));
        meter.active = c.active;
        meter.level = c.level;
        const auto image = qv::snapshot::render (meter, 1.0f);

        int first = -1, last = -2;
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, 8);
            if ((int) p.getGreen() - (int) p.getRed() > 60)
            {
                first = first < 0 ? x : first;
                last = x;
            }
        }

        if (c.litTo < c.litFrom)
        {
            EXPECT_EQ (first, -1);
        }
        else
        {
            EXPECT_NEAR (first, c.litFrom, 1);
            EXPECT_NEAR (last, c.litTo, 1);
        }

        // "OFF" is written in the dim ink in the middle; the bar has no text.
        const auto [green, red] = greenAndRedPixels (image, image.getBounds());
        juce::ignoreUnused (green);
        EXPECT_EQ (red, 0);
        int grey = 0;
        for (int x = 40; x < 64; ++x)
            for (int y = 3; y < 13; ++y)
            {
                const auto p = image.getPixelAt (x, y);
                grey += (p.getRed() > 70 && std::abs ((int) p.getRed() - (int) p.getGreen()) < 8) ? 1 : 0;
            }
        EXPECT_EQ (grey > 0, ! c.active);
    }

    for (const auto& [active, level, name] : { std::tuple { true, 0.62f, "env-meter-on-x2" },
                                                std::tuple { false, 0.62f, "env-meter-off-x2" } })
    {
        meter.active = active;
        meter.level = level;
        qv::snapshot::saveArtefact (qv::snapshot::render (meter, 2.0f), name);
    }
}

//==============================================================================
// A click flips the palette, stores it, and starts the blend from where it is: a second click
// within the transition turns the morph back from its current point.
TEST_F (EditorFixture, LogoClickSwitchesThePaletteAndBlendsFromWhereItIs)
{
    qv::Clock::Manual clock (1000.0);
    auto& e = open();
    ASSERT_FALSE (e.ownPalette.alert);
    ASSERT_EQ (e.brandMorph.position, 0.0f);
    EXPECT_TRUE (e.logoButton.isVisible());
    EXPECT_EQ (e.logoButton.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    e.logoButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_TRUE (e.ownPalette.alert);
    EXPECT_TRUE ((bool) processor.getStateProperty ("alert"));
    EXPECT_EQ (e.lnf.findColour (juce::Slider::trackColourId), juce::Colour (0xffff5a5a));
    EXPECT_EQ (e.brandMorph.startPosition, 0.0f);
    EXPECT_EQ (e.brandMorph.targetPosition, 1.0f);

    clock.advance (550.0);
    e.stepAlertBlend (clock.now());
    EXPECT_NEAR (e.brandMorph.position, 0.5f, 1e-4f);

    e.logoClicked();
    EXPECT_FALSE (e.ownPalette.alert);
    EXPECT_FALSE ((bool) processor.getStateProperty ("alert"));
    EXPECT_NEAR (e.brandMorph.startPosition, 0.5f, 1e-4f);
    EXPECT_EQ (e.brandMorph.targetPosition, 0.0f);

    clock.advance (275.0);
    e.stepAlertBlend (clock.now());
    EXPECT_NEAR (e.brandMorph.position, 0.5f - 0.5f * 0.15625f, 1e-4f); // a quarter of the way in, from 0.5 down
    clock.advance (1000.0);
    e.stepAlertBlend (clock.now());
    EXPECT_EQ (e.brandMorph.position, 0.0f);
    EXPECT_EQ (e.brandMorph.startPosition, e.brandMorph.targetPosition);

    // The window that opens next takes the stored choice, at rest.
    e.logoClicked();
    auto& reopened = open();
    EXPECT_TRUE (reopened.ownPalette.alert);
    EXPECT_EQ (reopened.brandMorph.position, 1.0f);
    EXPECT_EQ (reopened.brandMorph.startPosition, reopened.brandMorph.targetPosition);
}

// The wordmark at rest in each palette, and the particle cloud between the two logos mid-way;
// the pictures are artefacts to look at.
TEST_F (EditorFixture, WordmarkAtRestAndMidMorph)
{
    auto& e = open();
    ASSERT_EQ (e.brandMorph.fromInk.points.size(), (size_t) qv::BrandMorph::inkPoints);
    ASSERT_EQ (e.brandMorph.toInk.points.size(), (size_t) qv::BrandMorph::inkPoints);

    juce::Image previous;
    for (const auto blend : { 0.0f, 0.05f, 0.3f, 0.5f, 0.7f, 0.95f, 1.0f })
    {
        SCOPED_TRACE (blend);
        e.brandMorph.position = blend;
        const auto image = qv::snapshot::renderPainting (176, 36, 4.0f, [&e] (juce::Graphics& g)
                                                         {
                                                             g.setOrigin (-20, -8);
                                                             e.paintContent (g);
                                                         });
        // The particles are tinted toward green early in the switch and toward red late in it;
        // at rest the logo is plain white.
        int64_t tint = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                tint += (int) p.getGreen() - (int) p.getRed();
            }

        if (blend > 0.2f && blend < 0.45f)
        {
            EXPECT_GT (tint, 2000);
        }
        if (blend > 0.55f && blend < 0.8f)
        {
            EXPECT_LT (tint, -2000);
        }
        if (previous.isValid())
        {
            EXPECT_GT (differingPixels (previous, image, image.getBounds()), 200);
        }
        previous = image;

        qv::snapshot::saveArtefact (image, "wordmark-blend-" + juce::String (blend, 2) + "-x4");
    }
}

//==============================================================================
// Two windows of two instances: each paints with its own palette, and a LOGO click in one leaves
// every pixel of the other as it was.
TEST_F (EditorFixture, EachWindowPaintsWithItsOwnPalette)
{
    qv::Clock::Manual clock (1000.0); // the animated widgets hold still
    auto& first = open();

    QuorvelAudioProcessor otherProcessor;
    otherProcessor.setStateProperty ("alert", true);
    auto second = std::make_unique<Editor> (otherProcessor);
    ASSERT_TRUE (second->ownPalette.alert);
    ASSERT_FALSE (first.ownPalette.alert);

    // The star field twinkles from frame to frame whatever the palette: out of the comparison.
    first.resonatorField.setVisible (false);
    second->resonatorField.setVisible (false);

    // Two refresh ticks feed the response displays, whose trace the comparison looks at.
    for (auto* e : { &first, second.get() })
        for (int tick = 0; tick < 2; ++tick)
            e->timerCallback();

    const auto screen = juce::Rectangle<int> (30, 134, 516, 150);
    const auto firstBefore = qv::snapshot::render (first, 1.0f);
    const auto secondBefore = qv::snapshot::render (*second, 1.0f);

    // The other window was built last and left its red in the program-wide colours, yet this one
    // shows its own green, and the reverse.
    {
        const auto [green, red] = greenAndRedPixels (firstBefore, screen);
        EXPECT_GT (green, 20);
        EXPECT_EQ (red, 0);
    }
    {
        const auto [green, red] = greenAndRedPixels (secondBefore, screen);
        EXPECT_GT (red, 20);
        EXPECT_EQ (green, 0);
    }

    second->logoClicked();
    second->brandMorph.position = second->brandMorph.startPosition = second->brandMorph.targetPosition; // skip the morph
    EXPECT_FALSE ((bool) otherProcessor.getStateProperty ("alert"));
    EXPECT_FALSE ((bool) processor.getStateProperty ("alert"));

    first.logoClicked();
    first.brandMorph.position = first.brandMorph.startPosition = first.brandMorph.targetPosition;
    second->logoClicked();
    second->brandMorph.position = second->brandMorph.startPosition = second->brandMorph.targetPosition;

    // Now the first is red and the second red again: the second's pixels are back to what they
    // were, while the first changed.
    const auto secondAfter = qv::snapshot::render (*second, 1.0f);
    EXPECT_EQ (differingPixels (secondBefore, secondAfter, secondBefore.getBounds()), 0);
    const auto firstAfter = qv::snapshot::render (first, 1.0f);
    {
        const auto [green, red] = greenAndRedPixels (firstAfter, screen);
        EXPECT_GT (red, 20);
        EXPECT_EQ (green, 0);
    }

    // A click in one window only: the other's pixels stay exactly as they were.
    const auto secondSteady = qv::snapshot::render (*second, 1.0f);
    first.logoClicked();
    first.brandMorph.position = first.brandMorph.startPosition = first.brandMorph.targetPosition;
    qv::snapshot::render (first, 1.0f);
    EXPECT_EQ (differingPixels (secondSteady, qv::snapshot::render (*second, 1.0f), secondSteady.getBounds()), 0);
    EXPECT_TRUE ((bool) otherProcessor.getStateProperty ("alert"));
    EXPECT_FALSE ((bool) processor.getStateProperty ("alert"));

    second.reset();
}

// The whole canvas in each palette at both densities (pictures in build/snapshots): the accent
// of the palette in use shows across it and the other palette's not at all, and the canvas at
// double density draws what it draws at single density, four device pixels for each.
TEST_F (EditorFixture, WholeCanvasIsDrawnInItsPaletteAlikeAtBothDensities)
{
    qv::Clock::Manual clock (1000.0); // the animated widgets hold still
    auto& e = open();
    for (int tick = 0; tick < 2; ++tick)
        e.timerCallback();

    for (auto alert : { false, true })
    {
        SCOPED_TRACE (alert ? "alert" : "normal");
        if (e.ownPalette.alert != alert)
            e.logoClicked();
        e.brandMorph.position = e.brandMorph.startPosition = e.brandMorph.targetPosition;

        const auto x1 = qv::snapshot::render (e, 1.0f);
        const auto x2 = qv::snapshot::render (e, 2.0f);
        qv::snapshot::saveArtefact (x1, alert ? "panel-alert-x1" : "panel-green-x1");
        qv::snapshot::saveArtefact (x2, alert ? "panel-alert-x2" : "panel-green-x2");

        // The dice is a red die in either palette (its glow a little past its bounds): out of the count.
        const auto dice = e.getLocalArea (&e.diceButton, e.diceButton.getLocalBounds()).expanded (12);
        const auto count = [&dice] (const juce::Image& image, float density)
        {
            const auto [green, red] = greenAndRedPixels (image, image.getBounds());
            const auto [diceGreen, diceRed] = greenAndRedPixels (image, (dice.toFloat() * density).getSmallestIntegerContainer());
            return std::pair { green - diceGreen, red - diceRed };
        };
        const auto [green1, red1] = count (x1, 1.0f);
        const auto [green2, red2] = count (x2, 2.0f);
        const auto own1 = alert ? red1 : green1, other1 = alert ? green1 : red1;
        const auto own2 = alert ? red2 : green2, other2 = alert ? green2 : red2;

        EXPECT_GT (own1, 3000);
        EXPECT_EQ (other1, 0);
        EXPECT_EQ (other2, 0);
        EXPECT_NEAR ((double) own2 / 4.0, (double) own1, 0.25 * own1) << own2 << " at x2, " << own1 << " at x1";
    }
}

// Two instances, one in alert: what a window colours outside its paints (the SOFT CLIP and AUTO
// LEVEL readouts, the matrix rows' source names, the browser header's column menu) and the
// pictures it takes of parts that paint outside its palette stages (the drawer and the browser,
// for their slides) are in its own palette, whatever the other window left in the program-wide
// colours.
TEST_F (EditorFixture, ColoursSetOutsideItsPaintsAreTheWindowsOwn)
{
    qv::Clock::Manual clock (1000.0);
    auto& green = open();
    QuorvelAudioProcessor otherProcessor;
    otherProcessor.setStateProperty ("alert", true);
    auto red = std::make_unique<Editor> (otherProcessor);

    juce::PopupMenu menu;
    menu.addItem (1, "NAME", true, true);
    menu.addItem (2, "LOCATION", true, true);
    qv::snapshot::PopupMenuPreview preview (menu, 2);

    for (auto* e : { &green, red.get() })
    {
        const auto alert = e->ownPalette.alert;
        SCOPED_TRACE (alert ? "alert window" : "normal window");
        const auto ownAndOther = [alert] (const juce::Image& image)
        {
            const auto [greenPixels, redPixels] = greenAndRedPixels (image, image.getBounds());
            return alert ? std::pair { redPixels, greenPixels } : std::pair { greenPixels, redPixels };
        };
        const auto otherWindowLeftItsColours = [alert] { Phosphor::setAlert (! alert); };

        // Lit readouts and an active matrix row.
        auto& p = e->audioProcessor;
        p.clipReductionDb.store (-3.0f);
        for (const auto& [id, value] : { std::pair { "autogain", 6.0f }, std::pair { "mod1src", 1.0f }, std::pair { "mod1dst", 1.0f } })
        {
            auto* parameter = p.apvts.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        otherWindowLeftItsColours();
        e->timerCallback();
        e->timerCallback();
        e->refreshMatrixRows();
        ASSERT_EQ (e->clipReadout.getText(), "-3.0 dB");
        EXPECT_EQ (e->clipReadout.findColour (juce::Label::textColourId), e->ownPalette.ink);
        EXPECT_EQ (e->autoLevelReadout.findColour (juce::Label::textColourId), e->ownPalette.ink);
        EXPECT_EQ (e->matrixRows[0].source.findColour (juce::ComboBox::textColourId), e->ownPalette.ink);

        const auto name = juce::String (alert ? "alert" : "green") + "-beside-" + (alert ? "green" : "alert");
        for (const auto scale : { 0.75f, 2.0f })
        {
            const auto master = qv::snapshot::render (e->content, scale).getClippedImage (
                (juce::Rectangle<float> (576.0f, 104.0f, 338.0f, 130.0f) * scale).toNearestInt());
            qv::snapshot::saveArtefact (master, "two-windows-readouts-" + name + "-x" + juce::String (scale, 2));
        }

        // The header's column menu, once the browser is open.
        e->browseClicked();
        otherWindowLeftItsColours();
        preview.setLookAndFeel (&e->presetBrowser.table.getHeader().getLookAndFeel());
        {
            const auto image = qv::snapshot::render (preview, 2.0f);
            qv::snapshot::saveArtefact (image, "two-windows-header-menu-" + name + "-x2");
            const auto [own, other] = ownAndOther (image);
            EXPECT_GT (own, 20) << "header menu";
            EXPECT_EQ (other, 0) << "header menu";
        }
        preview.setLookAndFeel (nullptr);

        // The browser's picture for its closing transition (shown until the first OpenGL frame).
        otherWindowLeftItsColours();
        e->presetBrowser.doneButton.onClick();
        ASSERT_TRUE (e->crtOverlay.isVisible());
        {
            const auto image = qv::snapshot::render (e->crtOverlay, 1.0f);
            qv::snapshot::saveArtefact (image, "two-windows-browser-picture-" + name);
            const auto [own, other] = ownAndOther (image);
            EXPECT_GT (own, 20) << "browser picture";
            EXPECT_EQ (other, 0) << "browser picture";
        }
        e->crtOverlay.stop();

        // The drawer's picture for its slide.
        otherWindowLeftItsColours();
        e->matrixTab.setToggleState (true, juce::dontSendNotification);
        e->matrixTab.onClick();
        ASSERT_TRUE (e->drawerFrame.drawerSnapshot.isValid());
        {
            qv::snapshot::saveArtefact (e->drawerFrame.drawerSnapshot, "two-windows-drawer-picture-" + name);
            const auto [own, other] = ownAndOther (e->drawerFrame.drawerSnapshot);
            EXPECT_GT (own, 20) << "drawer picture";
            EXPECT_EQ (other, 0) << "drawer picture";
        }
    }

    red.reset();
}

// A menu opens in a window of its own, outside any paint of the window it belongs to: it draws
// with the palette its look-and-feel last took, whatever another window left in the globals.
TEST_F (EditorFixture, MenusKeepTheirWindowsPalette)
{
    auto& green = open();
    QuorvelAudioProcessor otherProcessor;
    otherProcessor.setStateProperty ("alert", true);
    auto red = std::make_unique<Editor> (otherProcessor); // leaves red in the globals

    juce::PopupMenu menu;
    menu.addItem (1, "FIRST", true, true);
    menu.addItem (2, "SECOND");
    qv::snapshot::PopupMenuPreview preview (menu, 2);

    for (auto* e : { &green, red.get() })
    {
        SCOPED_TRACE (e->ownPalette.alert ? "alert window" : "normal window");
        preview.setLookAndFeel (&e->lnf);
        Phosphor::setAlert (! e->ownPalette.alert); // the other window's colours, left behind
        const auto image = qv::snapshot::render (preview, 1.0f);
        const auto [greenPixels, redPixels] = greenAndRedPixels (image, image.getBounds());
        EXPECT_GT (e->ownPalette.alert ? redPixels : greenPixels, 20);
        EXPECT_EQ (e->ownPalette.alert ? greenPixels : redPixels, 0);
        EXPECT_EQ (Phosphor::alert, ! e->ownPalette.alert); // painting handed the globals back
    }
    preview.setLookAndFeel (nullptr);
    red.reset();
}
