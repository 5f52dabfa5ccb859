// The resonator response screen and the night-sky field: the response-to-height mapping, the
// readout, the glide and its snap thresholds, the marker, the seeded sky, the animation steps, the
// cursor and the pictures.
#include "Clock.h"
#include "DrawingTestKit.h"
#include "ResonatorCurve.h"
#include "ResonatorField.h"
#include "ResponseDisplay.h"
#include "SnapshotCatalogue.h"
#include "WidgetTestKit.h"

#include <gtest/gtest.h>

namespace
{
// Pixels where two images differ, as a list of points.
std::vector<juce::Point<int>> differences (const juce::Image& a, const juce::Image& b)
{
    // Walks only a's width and height and reads b at the same coordinates, so both images are
    // expected to share a size; an empty result means every pixel in that area matched.
    std::vector<juce::Point<int>> points;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                points.push_back ({ x, y });

    return points;
}

// Only frequency and resonance are set; every other field keeps the ResonatorParams default, which
// later tests rely on when they compare against a display's starting state.
qv::ResonatorParams tuned (float freq, float res)
{
    qv::ResonatorParams p;
    p.freq = freq;
    p.res = res;
    return p;
}

// Holds the palette that was current before the test and forces the non-alert (green) one for the
// test's span, so pixel counts that look for green text and cached-layer comparisons do not depend
// on what an earlier test left active.
struct GreenPaletteGuard
{
    // Member initialisers run before the constructor body, so this captures the palette before
    // setAlert changes it; the destructor then puts that earlier palette back.
    Phosphor::Palette saved = Phosphor::current();
    GreenPaletteGuard() { Phosphor::setAlert (false); }
    ~GreenPaletteGuard() { Phosphor::apply (saved); }
};

// A field with its own resonator and its timer stopped, so that only the test steps it.
struct FieldFixture
{
    // Declared before the field, so it is destroyed after it; tests point field.resonator at this
    // member, and the pointer stays valid for the field's whole life.
    qv::Resonator resonator;
    ResonatorField field;

    FieldFixture (int w, int h)
    {
        // A field built elsewhere starts a 33 ms timer (see the last field test); stopping it here
        // means only explicit timerCallback and paint calls move the animation, so results do not
        // depend on how long a test takes.
        field.stopTimer();
        field.setSize (w, h);
    }

    juce::Image paint (float scale = 1.0f) { return qv::snapshot::render (field, scale); }

    // Paints until the bins stop moving: they step at least a tenth of the way towards the
    // curve on each paint, so 250 paints leave them where float rounding holds them.
    void settle()
    {
        // Worked number: a gap shrinking by at least a tenth per paint is at most 0.9^250, about
        // 3.6e-12 of its start, far below the float spacing near 0.25.
        for (int i = 0; i < 250; ++i)
            paint();
    }
};
} // namespace

//==============================================================================
TEST (ResonatorCurve, HeightSpansMinusThirtyToPlusTwentyFourDecibels)
{
    // The height scale spans 54 dB from -30 to +24 and clamps outside it: -3 dB is 27 dB above the
    // floor, 27/54 = 0.5; 0 dB gives 30/54; NaN must land on the floor, not propagate.
    struct Case { float db, height; };
    const Case cases[] = { { -120.0f, 0.0f }, { -30.001f, 0.0f }, { -30.0f, 0.0f }, { -3.0f, 0.5f },
                           { 0.0f, 30.0f / 54.0f }, { 24.0f, 1.0f }, { 24.001f, 1.0f }, { 200.0f, 1.0f },
                           { std::numeric_limits<float>::quiet_NaN(), 0.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (ResonatorCurve::heightForDb (c.db), c.height, 1.0e-6f) << c.db << " dB";

    // Magnitudes go through decibels first: 1 is 0 dB, 20 is about +26 dB (clamped to 1), 0.03 is
    // about -30.5 dB (clamped to 0), and zero, whose logarithm is unbounded below, must also sit
    // at 0.
    EXPECT_NEAR (ResonatorCurve::heightForMagnitude (1.0f), 30.0f / 54.0f, 1.0e-5f) << "0 dB";
    EXPECT_EQ (ResonatorCurve::heightForMagnitude (0.0f), 0.0f) << "silence sits on the floor";
    EXPECT_EQ (ResonatorCurve::heightForMagnitude (20.0f), 1.0f) << "+26 dB is above the top";
    EXPECT_EQ (ResonatorCurve::heightForMagnitude (0.03f), 0.0f) << "-30.5 dB is below the floor";

    // The axis: 20 Hz at 0, 20 kHz at 1, 1 kHz at a position two decades less a bit.
    EXPECT_NEAR (ResonatorCurve::frequencyAt (0.0f), 20.0f, 1.0e-4f);
    EXPECT_NEAR (ResonatorCurve::frequencyAt (1.0f), 20000.0f, 0.05f);
    // The axis is logarithmic over three decades, so position = log10(f / 20) / 3; for 1 kHz that
    // is log10(50) / 3 = 1.69897 / 3 = 0.56632.
    EXPECT_NEAR (ResonatorCurve::positionOf (1000.0f), 0.56632334f, 1.0e-6f);
}

TEST (ResonatorCurve, FullResonancePeaksAtTheTopAndNoResonanceIsFlat)
{
    qv::Resonator resonator;
    // The test expects the response peak at four times the tuned frequency, the same factor the
    // readout applies (400 Hz is read as 1.60 kHz).
    const auto peakAt = ResonatorCurve::positionOf (4.0f * 400.0f);

    // Exact equality holds because the peak is far above +24 dB and the height clamps at 1, not
    // because the curve happens to land there.
    EXPECT_EQ (ResonatorCurve::heightAt (resonator, peakAt, tuned (400.0f, 1.0f)), 1.0f)
        << "a peak of about +36 dB is drawn at the top edge";

    // With resonance 0 the response is 0 dB everywhere, so every position, including the would-be
    // peak, sits at 30/54.
    for (auto t : { 0.0f, 0.3f, peakAt, 0.9f, 1.0f })
        EXPECT_NEAR (ResonatorCurve::heightAt (resonator, t, tuned (400.0f, 0.0f)), 30.0f / 54.0f, 1.0e-4f) << t;
}

//==============================================================================
// A marker that shows as 1000 Hz reads as 1 kHz does.
TEST (ResponseDisplay, ReadoutShowsHertzBelowOneKilohertzAndKilohertzAbove)
{
    struct Case { float hz; const char* text; };
    // Hertz are shown as a whole number and switch to kilohertz with two decimals once rounding
    // reaches 1000: 999.4 rounds to 999 Hz, while 999.6 rounds to 1000 and is shown as 1.00 kHz;
    // 12345 Hz becomes 12.35 kHz.
    const Case cases[] = { { 20.0f, "20 Hz" }, { 850.0f, "850 Hz" }, { 999.4f, "999 Hz" }, { 999.6f, "1.00 kHz" },
                           { 1000.0f, "1.00 kHz" }, { 1600.0f, "1.60 kHz" }, { 12345.0f, "12.35 kHz" },
                           { 25000.0f, "25.00 kHz" } };

    for (const auto& c : cases)
        EXPECT_EQ (ResponseDisplay::readoutText (c.hz), juce::String (c.text)) << c.hz;

    ResponseDisplay display;
    // A new display reads its default shown frequency of 400 Hz times four, so the readout works
    // before the first feed.
    EXPECT_EQ (display.readoutText(), "1.60 kHz") << "before any feed: four times the initial 400 Hz";
}

TEST (ResponseDisplay, GlidesOnALogScaleAndLandsExactlyOnTheTarget)
{
    qv::Resonator resonator;
    ResponseDisplay display;
    qv::ResonatorParams target;
    target.freq = 1600.0f;
    target.res = 0.9f;
    target.damp = 0.5f;
    target.drive = 0.3f;
    target.spread = 0.6f;

    // feed returns whether a repaint is needed. The first call moves 0.28 of the way: in log
    // frequency from 400 to 1600 that is 400 · 4^0.28, about 589.6 Hz, and linearly for res (0.5 →
    // 0.612) and damp (0 → 0.14).
    ASSERT_TRUE (display.feed (target, &resonator, 0.0f));
    EXPECT_EQ (display.resonator, &resonator);
    EXPECT_NEAR (display.shownParams.freq, 400.0f * std::pow (4.0f, 0.28f), 0.01f) << "0.28 of the way in log frequency";
    EXPECT_NEAR (display.shownParams.res, 0.5f + 0.28f * 0.4f, 1.0e-6f);
    EXPECT_NEAR (display.shownParams.damp, 0.28f * 0.5f, 1.0e-6f);
    // Drive and spread are copied straight from the target on the first feed, so only freq, res
    // and damp take part in the glide.
    EXPECT_EQ (display.shownParams.drive, 0.3f) << "drive and spread are not glided";
    EXPECT_EQ (display.shownParams.spread, 0.6f);
    EXPECT_TRUE (display.pathDirty);

    int steps = 1;
    // Counts the feeds until one reports no repaint; the 200 cap ends the loop should the display
    // never settle. Each step closes 28% of the remaining gap, so the gap shrinks as 0.72^n until
    // the snap thresholds stop it.
    while (display.feed (target, &resonator, 0.0f) && steps < 200)
        ++steps;

    EXPECT_GT (steps, 15) << "a two-octave move takes a visible glide";
    EXPECT_LT (steps, 60) << "and ends within a second";
    // Exact equality, not nearness: once the remaining step is below the threshold the shown value
    // is set to the target, so the glide never leaves a residue.
    EXPECT_EQ (display.shownParams.freq, target.freq) << "the last small step snaps";
    EXPECT_EQ (display.shownParams.res, target.res);
    EXPECT_EQ (display.shownParams.damp, target.damp);
    // The shown frequency is now exactly 1600 Hz, read as four times that.
    EXPECT_EQ (display.readoutText(), "6.40 kHz");
}

TEST (ResponseDisplay, StepsTooSmallToSeeSnapWithoutARepaint)
{
    qv::Resonator resonator;
    qv::ResonatorParams rest;
    rest.freq = 400.0f;
    rest.res = 0.5f;
    rest.damp = 0.2f;

    // The two frequency labels give the size of the first glide step (0.28 of a 0.1 Hz or 0.2 Hz
    // gap, about 0.03 or 0.06 Hz); the res and damp labels give the whole change. Each pair
    // brackets a snap threshold from below and above.
    struct Case { const char* what; float freq, res, damp, drive; bool repaints; };
    const Case cases[] = {
        { "frequency step of 0.03 Hz", 400.1f, 0.5f, 0.2f, 0.0f, false },
        { "frequency step of 0.06 Hz", 400.2f, 0.5f, 0.2f, 0.0f, true },
        { "res change of 0.0003", 400.0f, 0.5003f, 0.2f, 0.0f, false },
        { "res change of 0.0005", 400.0f, 0.5005f, 0.2f, 0.0f, true },
        { "damp change of 0.0003", 400.0f, 0.5f, 0.2003f, 0.0f, false },
        { "damp change of 0.0005", 400.0f, 0.5f, 0.2005f, 0.0f, true },
        { "drive alone", 400.0f, 0.5f, 0.2f, 0.9f, false },
    };

    for (const auto& c : cases)
    {
        // A fresh display per case, so no glide or dirty flag carries over between cases.
        ResponseDisplay display;
        display.setSize (300, 100);
        // Shown and target start equal, so nothing is pending before the single feed under test.
        display.shownParams = display.targetParams = rest;
        display.resonator = &resonator;
        // Painting builds the paths and clears pathDirty; without it the flag check afterwards
        // could not tell a snap from a leftover.
        qv::snapshot::render (display, 1.0f);
        ASSERT_FALSE (display.pathDirty) << "the paint built the paths";

        auto target = rest;
        target.freq = c.freq;
        target.res = c.res;
        target.damp = c.damp;
        target.drive = c.drive;

        EXPECT_EQ (display.feed (target, &resonator, 0.0f), c.repaints) << c.what;
        EXPECT_EQ (display.pathDirty, c.repaints) << c.what;

        // For a sub-threshold change the shown set must still end up exactly on the target, even
        // though nothing is redrawn.
        if (! c.repaints)
        {
            EXPECT_EQ (display.shownParams.freq, c.freq) << c.what << ": snapped to the target";
            EXPECT_EQ (display.shownParams.res, c.res) << c.what;
            EXPECT_EQ (display.shownParams.damp, c.damp) << c.what;
            EXPECT_EQ (display.shownParams.drive, c.drive) << c.what;
        }
    }
}

TEST (ResponseDisplay, AfterASnapTheOldCurveStaysUntilMarkedDirty)
{
    qv::Resonator resonator;
    ResponseDisplay display;
    display.setSize (300, 100);
    display.shownParams = display.targetParams = tuned (400.0f, 0.9f);
    display.resonator = &resonator;
    qv::snapshot::render (display, 1.0f);
    // A copy of the path drawn before the feed, for comparison after later paints.
    const auto before = display.getLinePath();

    // A change in res just under the threshold, fed repeatedly: each snaps, none redraws.
    auto target = tuned (400.0f, 0.9003f);
    EXPECT_FALSE (display.feed (target, &resonator, 0.0f));
    qv::snapshot::render (display, 1.0f);
    // The snapped parameters differ from the drawn ones, yet the path is not rebuilt because the
    // snap left pathDirty false.
    EXPECT_TRUE (display.getLinePath() == before);

    display.pathDirty = true;
    qv::snapshot::render (display, 1.0f);
    EXPECT_FALSE (display.getLinePath() == before) << "the snapped set is drawn once something marks it dirty";

    // A new size rebuilds too.
    const auto atFirstSize = display.getLinePath().getBounds();
    // A size change sets pathDirty on its own, so the next paint rebuilds for the new width
    // without any feed.
    display.setSize (400, 160);
    EXPECT_TRUE (display.pathDirty);
    qv::snapshot::render (display, 1.0f);
    // The component grew 100 px wide; the curve must widen by more than 90 px, leaving slack for
    // any fixed margins of the plot area.
    EXPECT_GT (display.getLinePath().getBounds().getWidth(), atFirstSize.getWidth() + 90.0f);
}

TEST (ResponseDisplay, LevelRepaintsOnlyWhenItMovesByThreeThousandthsOrMore)
{
    qv::Resonator resonator;
    ResponseDisplay display;
    // The parameters fed back are the display's own shown set, so only the level can cause a
    // repaint here.
    const auto still = display.shownParams;

    // Level changes are measured against the last accepted level, not the last fed one: 0.002 from
    // 0 is below 0.003 and is dropped; 0.0055 from the accepted 0.003 differs by 0.0025 and is
    // dropped too, so level stays 0.003.
    EXPECT_FALSE (display.feed (still, &resonator, 0.002f));
    EXPECT_EQ (display.level, 0.0f);
    EXPECT_TRUE (display.feed (still, &resonator, 0.003f));
    EXPECT_EQ (display.level, 0.003f);
    EXPECT_FALSE (display.feed (still, &resonator, 0.0055f));
    EXPECT_EQ (display.level, 0.003f);
    EXPECT_TRUE (display.feed (still, &resonator, 0.8f));
    EXPECT_EQ (display.level, 0.8f);
}

TEST (ResponseDisplay, CurveClampsToThePlotAndFollowsThePlotArea)
{
    qv::Resonator resonator;
    ResponseDisplay display;
    display.setSize (516, 150);
    display.shownParams = tuned (400.0f, 1.0f);
    display.resonator = &resonator;
    qv::snapshot::render (display, 1.0f);

    // plotArea is a static function of the component size, so the test can compute the same
    // rectangle the paint uses.
    const auto plot = ResponseDisplay::plotArea (516, 150);
    const auto bounds = display.getLinePath().getBounds();
    EXPECT_FLOAT_EQ (bounds.getX(), plot.getX());
    EXPECT_FLOAT_EQ (bounds.getRight(), plot.getRight());
    // Full resonance puts the peak above +24 dB; the clamp pins it to the plot's top edge, which
    // makes the path's top equal the plot's top exactly.
    EXPECT_FLOAT_EQ (bounds.getY(), plot.getY()) << "peaks above +24 dB sit on the top edge";
    EXPECT_LE (bounds.getBottom(), plot.getBottom());

    // Too small for a plot: no curve, and nothing breaks.
    display.setSize (20, 20);
    // At 20 by 20 there is no room for a plot; the paint must leave the path empty rather than
    // build one with negative extents.
    qv::snapshot::render (display, 1.0f);
    EXPECT_TRUE (display.getLinePath().isEmpty());
}

TEST (ResponseDisplay, MarkerStandsAtThePitchInsideTheAudioBand)
{
    GreenPaletteGuard palette;
    qv::Resonator resonator;
    ResponseDisplay display;
    display.setSize (516, 150);
    display.resonator = &resonator;
    const auto plot = ResponseDisplay::plotArea (516, 150);

    // With no feedback the curve is a flat line whatever the tuning, so only the marker and the
    // readout differ between tunings.
    auto renderAt = [&] (float freq)
    {
        display.shownParams = tuned (freq, 0.0f);
        // Setting shownParams directly bypasses feed, so the flag is raised by hand to make the
        // paint rebuild the path.
        display.pathDirty = true;
        return qv::snapshot::render (display, 1.0f);
    };
    // The readout's box: the top 22 rows and the rightmost 90 columns. Pixels here differ between
    // tunings because the text differs.
    const auto inReadout = [&] (juce::Point<int> p) { return p.y < 22 && p.x > 516 - 90; };

    // Marker frequencies are four times the tuning: 5500 Hz gives 22 kHz, past the 20 kHz end of
    // the axis, so no marker is drawn.
    const auto none = renderAt (5500.0f);    // marker at 22 kHz: past the end of the band
    const auto top = renderAt (12000.0f);    // four times is 48 kHz, but the loops stop at 24 kHz
    const auto peak = renderAt (400.0f);     // marker at 1.6 kHz

    EXPECT_EQ (display.readoutText(), "1.60 kHz");
    display.shownParams = tuned (12000.0f, 0.0f);
    // The readout is capped at half the resonator's 48 kHz rate, so the 48 kHz marker reads 24.00
    // kHz and, like 22 kHz, draws no marker.
    EXPECT_EQ (display.readoutText(), "24.00 kHz") << "the Nyquist frequency of the resonator's 48 kHz";

    for (auto p : differences (none, top))
        ASSERT_TRUE (inReadout (p)) << "only the readout differs, at " << p.toString();

    // The marker column as the test expects it: the axis position of 1600 Hz, log10(80) / 3 ≈
    // 0.634, times the plot width, plus a 12 px left offset this formula takes as the plot's left
    // edge.
    const auto markerX = (int) (ResonatorCurve::positionOf (1600.0f) * plot.getWidth() + 12.0f);
    int markerPixels = 0;

    for (auto p : differences (none, peak))
    {
        if (inReadout (p))
            continue;

        ASSERT_EQ (p.x, markerX) << "a one-pixel line at the marker, not at " << p.toString();
        // The marker may not reach into the top 14 rows.
        ASSERT_GE (p.y, 14);
        ++markerPixels;
    }

    // More than half the plot height in one column, so the marker is a vertical line and not a
    // stray dot.
    EXPECT_GT (markerPixels, (int) plot.getHeight() / 2);
}

TEST (ResponseDisplay, WithoutAResonatorDrawsTheScreenAndReadoutButNoCurve)
{
    GreenPaletteGuard palette;
    ResponseDisplay display;
    display.setSize (516, 150);
    const auto image = qv::snapshot::render (display, 1.0f);
    // With no resonator no curve is built, but the screen and readout are still painted.
    EXPECT_TRUE (display.getLinePath().isEmpty());

    // The readout: green text somewhere in the top right corner.
    int bright = 0;
    // The box sits in the readout's top-right corner; the threshold of 120 on green relies on the
    // green palette the guard forced.
    for (int y = 7; y < 20; ++y)
        for (int x = 516 - 70; x < 516 - 11; ++x)
            if (image.getPixelAt (x, y).getGreen() > 120)
                ++bright;

    EXPECT_GT (bright, 20);
}

//==============================================================================
TEST (ResonatorField, StarCountsFollowTheArea)
{
    struct Case { int w, h; std::array<int, 3> counts; };
    // Three star layers per size. Counts do not scale in proportion to area: 600 by 300 has three
    // times the area of 300 by 200 yet gives 473, not 540, front-layer stars.
    const Case cases[] = { { 300, 200, { 180, 60, 14 } }, { 600, 300, { 473, 163, 37 } },
                           { 528, 178, { 247, 85, 19 } }, { 2000, 1000, { 520, 170, 40 } } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ResonatorField::starCounts (c.w, c.h), c.counts) << c.w << " x " << c.h;

        FieldFixture f (c.w, c.h);
        // Stars are made lazily by the first paint, not by setSize.
        EXPECT_TRUE (f.field.getStars().empty()) << "made on the first paint";
        f.paint();
        EXPECT_EQ ((int) f.field.getStars().size(), c.counts[0] + c.counts[1] + c.counts[2]);
        // The cloud count is 14 at every size tested.
        EXPECT_EQ (f.field.getClouds().size(), 14u);
    }
}

TEST (ResonatorField, ResizingAndBackGivesTheSameSky)
{
    GreenPaletteGuard palette;
    FieldFixture f (300, 200);
    // A nonzero level and one tick move the followers off zero before settling, so the sky
    // compared below is not only the idle one.
    f.field.levelIn = 0.5f;
    f.field.timerCallback();
    f.settle();

    for (auto scale : { 1.0f, 2.0f })
    {
        const auto first = f.paint (scale);
        const auto firstStars = f.field.getStars();

        f.field.setSize (600, 300);
        f.paint (scale);
        // A different size gives a different sky, which proves the round trip below rebuilt the
        // stars rather than keeping them.
        EXPECT_NE (f.field.getStars().size(), firstStars.size());

        f.field.setSize (300, 200);
        const auto again = f.paint (scale);

        ASSERT_EQ (f.field.getStars().size(), firstStars.size());
        for (size_t i = 0; i < firstStars.size(); ++i)
        {
            // Positions and halos must repeat exactly after returning to the first size, so the
            // sky is made from the size alone and not from anything that advanced in between.
            EXPECT_EQ (f.field.getStars()[i].x, firstStars[i].x);
            EXPECT_EQ (f.field.getStars()[i].halo, firstStars[i].halo);
        }

        // Checked at scale 1 and 2, since the paint's cached layers depend on pixel density as
        // well as size.
        EXPECT_TRUE (qvtest::samePixels (first, again)) << "scale " << scale;
    }
}

TEST (ResonatorField, ClockStepIsLimitedForStallsAndBursts)
{
    qv::Clock::Manual clock (1000.0);
    FieldFixture f (300, 200);
    const auto speed = 0.055f; // silence: no level, no transient

    struct Case { const char* what; double elapsedMs; float step; };
    // The step is 16 times the elapsed seconds, held between 1 ms and 80 ms: 33 ms gives 0.528,
    // 5000 ms and 80 ms both give 16 · 0.08 = 1.28, and 0.5 ms, 0 ms and a backwards clock all
    // give 16 · 0.001 = 0.016.
    const Case cases[] = { { "a normal frame", 33.0, 16.0f * 0.033f },
                           { "a stall of five seconds", 5000.0, 1.28f },
                           { "80 ms, the longest step taken as it is", 80.0, 1.28f },
                           { "two ticks 0.5 ms apart", 0.5, 0.016f },
                           { "two ticks at once", 0.0, 0.016f },
                           { "a clock that went back", -40.0, 0.016f } };

    // Cases run in order on one clock, so each elapsed time is measured from the previous case's
    // tick.
    for (const auto& c : cases)
    {
        const auto before = f.field.getClock();
        clock.advance (c.elapsedMs);
        f.field.timerCallback();
        // The clock advances by speed times step; at silence speed is 0.055, so a normal frame
        // adds 0.055 · 0.528 ≈ 0.029.
        EXPECT_NEAR (f.field.getClock() - before, speed * c.step, 1.0e-5f) << c.what;
    }
}

TEST (ResonatorField, LevelFollowersAndTransient)
{
    qv::Clock::Manual clock (1000.0);
    FieldFixture f (300, 200);

    f.field.levelIn = 1.0f;
    clock.advance (33.0);
    f.field.timerCallback();
    // After one 33 ms tick at full level the fast follower is at 0.5 and the slow one at 0.075.
    EXPECT_FLOAT_EQ (f.field.getFastLevel(), 0.5f);
    EXPECT_FLOAT_EQ (f.field.getSlowLevel(), 0.075f);
    EXPECT_FLOAT_EQ (f.field.getTransient(), 1.0f) << "(0.5 - 0.075) x 2.4, limited to 1";
    // Speed adds a tenth of the fast level and 0.16 times the transient to the idle 0.055: 0.05 +
    // 0.055 + 0.16 = 0.265, times the 0.528 step, gives about 0.1399.
    EXPECT_NEAR (f.field.getClock(), (0.5f * 0.1f + 0.055f + 0.16f) * 16.0f * 0.033f, 1.0e-5f);

    // A held level: the transient dies away as the slow follower catches up.
    for (int i = 0; i < 120; ++i)
        f.field.timerCallback();

    EXPECT_NEAR (f.field.getFastLevel(), 1.0f, 1.0e-4f);
    EXPECT_LT (f.field.getTransient(), 0.01f);

    // Out-of-range and broken levels are read as 1 and 0.
    f.field.levelIn = 7.0f;
    f.field.timerCallback();
    // A level of 7 is read as 1, so the fast follower cannot rise past 1.
    EXPECT_LE (f.field.getFastLevel(), 1.0f);
    f.field.levelIn = std::numeric_limits<float>::quiet_NaN();
    f.field.timerCallback();
    // A NaN level is read as 0; had it reached the followers, the clock would turn NaN as well and
    // never recover.
    EXPECT_TRUE (std::isfinite (f.field.getFastLevel()));
    EXPECT_TRUE (std::isfinite (f.field.getClock()));
}

TEST (ResonatorField, CursorStaysWithinFourPercentOfTheSides)
{
    GreenPaletteGuard palette;
    FieldFixture f (500, 200);

    struct Case { float cutoff, x; };
    // The cursor spans the width inset by 4% each side: on 500 px that is 20 to 480, x = 20 +
    // cutoff · 460, so 0.5 gives 250; cutoffs outside 0 to 1 are held at the ends, and y is fixed
    // at 60, 0.3 of the height.
    const Case cases[] = { { 0.0f, 20.0f }, { -3.0f, 20.0f }, { 0.5f, 250.0f }, { 1.0f, 480.0f }, { 9.0f, 480.0f } };

    for (const auto& c : cases)
    {
        f.field.cutoffNorm = c.cutoff;
        EXPECT_FLOAT_EQ (f.field.cursorCentre().x, c.x) << c.cutoff;
        EXPECT_FLOAT_EQ (f.field.cursorCentre().y, 60.0f);
    }

    // The cross-hair is drawn there: two frames that differ only in the cutoff differ only
    // around the two cursor positions.
    f.settle();
    f.field.cutoffNorm = 0.0f;
    const auto left = f.paint();
    f.field.cutoffNorm = 1.0f;
    const auto right = f.paint();

    // How far the cross-hair reaches from its centre: 11 px plus 16 px per unit of resonance, and
    // 1.5 px more for anti-aliased edges.
    const auto reach = f.field.resNorm * 16.0f + 11.0f + 1.5f;
    int nearLeft = 0, nearRight = 0;

    for (auto p : differences (left, right))
    {
        const auto d = p.toFloat();
        const auto toLeft = d.getDistanceFrom ({ 20.0f, 60.0f }), toRight = d.getDistanceFrom ({ 480.0f, 60.0f });
        ASSERT_TRUE (toLeft <= reach || toRight <= reach) << "a change away from the cursor at " << p.toString();
        toLeft <= reach ? ++nearLeft : ++nearRight;
    }

    // Both sides need many changed pixels, so a cross-hair is drawn at each position, not merely
    // erased at one.
    EXPECT_GT (nearLeft, 50);
    EXPECT_GT (nearRight, 50);
}

TEST (ResonatorField, BinsSettleAtAQuarterWithoutAResonatorAndOnTheCurveWithOne)
{
    FieldFixture f (300, 200);
    f.settle();

    // With no resonator the bins head towards a flat 0.25.
    for (auto v : f.field.getBins())
        ASSERT_NEAR (v, 0.25f, 1.0e-4f);

    f.field.resonator = &f.resonator;
    f.field.params = tuned (300.0f, 0.85f);
    f.settle();

    // Bin i is compared with the curve at i / 95 of the axis, using the field's own params.
    for (int i = 0; i < ResonatorField::numBins; ++i)
        ASSERT_NEAR (f.field.getBins()[(size_t) i], ResonatorCurve::heightAt (f.resonator, (float) i / 95.0f, f.field.params),
                     1.0e-4f) << "bin " << i;
}

TEST (ResonatorField, CloudFillMatchesJuceRadialGradientInAnEllipse)
{
    // The clouds are filled by the field's own span filler; it must draw what JUCE's radial
    // gradient clipped to an ellipse draws, within a level or two.
    struct Case { juce::Point<float> centre; float rx, ry; juce::Colour colour; float alpha; int width = 200, height = 120; };
    const Case cases[] = {
        { { 100.3f, 60.7f }, 70.0f, 40.0f, juce::Colour (0xff6bff9c), 0.12f },
        { { 10.0f, 30.0f }, 50.0f, 45.0f, juce::Colour (0xff1e6b7a), 0.09f },   // off the left edge
        { { 150.5f, 110.2f }, 90.0f, 38.0f, juce::Colour (0xffff5a5a), 0.05f }, // off the bottom
        { { 40.0f, 40.0f }, 6.0f, 3.5f, juce::Colour (0xff6bff9c), 0.1f },      // small
        { { 80.0f, 60.0f }, 60.0f, 50.0f, juce::Colour (0xff6bff9c), 0.001f },  // below one level
        // Wide, as at scale 2: rows inside the ellipse longer than the filler takes at a time.
        { { 300.5f, 80.3f }, 280.0f, 61.0f, juce::Colour (0xff6bff9c), 0.12f, 600, 170 },
    };

    for (const auto& c : cases)
    {
        // An opaque dark background, so the ARGB result is fully opaque and compares channel by
        // channel.
        auto background = [&c] { juce::Image i (juce::Image::ARGB, c.width, c.height, false); i.clear (i.getBounds(), juce::Colour (0xff0b1d12)); return i; };
        auto reference = background();
        {
            juce::Graphics g (reference);
            // JUCE's radial gradient is circular with radius rx, so where ry differs the ellipse
            // clips it; blendCloud has to reproduce that circular fall-off inside the elliptical
            // edge, with the 0.42 stop at 0.34 of the alpha.
            juce::ColourGradient gradient (c.colour.withAlpha (c.alpha), c.centre, c.colour.withAlpha (0.0f),
                                           c.centre.translated (c.rx, 0.0f), true);
            gradient.addColour (0.42, c.colour.withAlpha (0.34f * c.alpha));
            g.setGradientFill (gradient);
            g.fillEllipse (c.centre.x - c.rx, c.centre.y - c.ry, 2.0f * c.rx, 2.0f * c.ry);
        }

        auto filled = background();
        {
            juce::Image::BitmapData pixels (filled, juce::Image::BitmapData::readWrite);
            ResonatorField::blendCloud (pixels, c.centre, c.rx, c.ry, c.colour, c.alpha);
        }

        // Rounding differs in the last level here and there (the tables round the premultiplied
        // colours their own way); nothing may differ by more than two levels.
        int worst = 0, touched = 0;
        double total = 0.0;
        // The untouched colour; a pixel counts as touched if either renderer changed it, so the
        // average below is not diluted by the empty area.
        const auto base = background().getPixelAt (0, 0);

        for (int y = 0; y < c.height; ++y)
        {
            for (int x = 0; x < c.width; ++x)
            {
                const auto a = reference.getPixelAt (x, y), b = filled.getPixelAt (x, y);
                const auto d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                           std::abs (a.getBlue() - b.getBlue()));
                worst = juce::jmax (worst, d);

                if (a != base || b != base)
                {
                    ++touched;
                    total += d;
                }
            }
        }

        EXPECT_LE (worst, 2) << c.centre.toString() << " radius " << c.rx;
        // Average difference per touched pixel at most one level. In the 0.001 alpha case neither
        // renderer may change anything, touched is 0, and the total must then be exactly 0.
        EXPECT_LE (total, 1.0 * touched) << c.centre.toString() << " radius " << c.rx << ": on average within a level";
    }
}

TEST (ResonatorField, StarGlowFillGivesTheRenderersPixels)
{
    // The stars are filled on the layer's pixels by the field's own call; it must give exactly
    // what a Graphics on the image gives for the same gradient and square, edges and all.
    struct Case { juce::Point<float> centre; float r; float alpha; int stops; };
    const Case cases[] = {
        { { 50.3f, 40.7f }, 2.1f, 0.9f, 4 },    // a small star between pixels
        { { 120.0f, 60.0f }, 1.05f, 0.3f, 4 },  // the smallest
        { { 80.5f, 50.5f }, 13.0f, 0.12f, 3 },  // a halo on pixel centres
        { { 1.2f, 30.4f }, 9.0f, 0.5f, 3 },     // off the left edge
        { { 198.8f, 118.9f }, 6.0f, 0.8f, 4 },  // off the bottom right corner
        { { -1.5f, -1.0f }, 6.0f, 1.0f, 4 },    // centre outside the image
        { { 100.25f, 60.75f }, 40.0f, 0.05f, 3 },
    };

    const auto background = []
    {
        // Cleared to transparent, and only the top 80 rows get the translucent gradient, so the
        // stars are blended onto both half-transparent and fully empty pixels.
        juce::Image image (juce::Image::ARGB, 200, 120, true);
        juce::Graphics g (image);
        g.setGradientFill ({ juce::Colour (0x800b1d12), 0.0f, 0.0f, juce::Colour (0xff1e6b7a), 200.0f, 120.0f, false });
        g.fillRect (0, 0, 200, 80);
        return image;
    };

    for (const auto& c : cases)
    {
        const auto ink = juce::Colour (0xff6bff9c);
        juce::ColourGradient gradient;
        gradient.point1 = c.centre;
        gradient.point2 = c.centre.translated (c.r, 0.0f);
        gradient.isRadial = true;
        gradient.addColour (0.0, ink.withAlpha (c.alpha));

        // Star cores use four stops and halos three; both shapes must match.
        if (c.stops == 4)
        {
            gradient.addColour (0.26, ink.withAlpha (0.68f * c.alpha));
            gradient.addColour (0.58, ink.withAlpha (0.22f * c.alpha));
        }
        else
        {
            gradient.addColour (0.3, ink.withAlpha (0.34f * c.alpha));
        }

        gradient.addColour (1.0, ink.withAlpha (0.0f));

        auto reference = background();
        {
            juce::Graphics g (reference);
            g.setGradientFill (gradient);
            g.fillRect (juce::Rectangle<float> (c.centre.x - c.r, c.centre.y - c.r, 2.0f * c.r, 2.0f * c.r));
        }

        auto filled = background();
        {
            juce::Image::BitmapData pixels (filled, juce::Image::BitmapData::readWrite);
            ResonatorField::fillRadialSquare (pixels, c.centre, c.r, gradient);
        }

        // Here, unlike the clouds, not a single pixel may differ, including along the clipped
        // image edges.
        EXPECT_TRUE (differences (reference, filled).empty()) << c.centre.toString() << " radius " << c.r;
        // Guards against a pass where neither side drew anything; the case with its centre outside
        // the image still overlaps it.
        EXPECT_FALSE (qvtest::samePixels (filled, background())) << c.centre.toString() << " radius " << c.r << " drew something";
    }
}

TEST (ResonatorField, TakesNoClicksAndDrawsNothingBelowFourPixels)
{
    FieldFixture f (3, 40);
    // Start at true, so a false result shows the field actually wrote both flags.
    bool self = true, children = true;
    f.field.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    const auto image = f.paint();
    // Below four pixels wide only the chassis colour is painted.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y), QuorColours::chassis);

    EXPECT_TRUE (f.field.getStars().empty());
    // Bins start at zero and only a drawn frame moves them.
    EXPECT_EQ (f.field.getBins()[0], 0.0f) << "no frame was drawn, so the bins did not move";

    // A field built normally starts its own 33 ms timer, which is why the fixture stops it.
    ResonatorField running;
    EXPECT_TRUE (running.isTimerRunning());
    EXPECT_EQ (running.getTimerInterval(), 33);
}

// The face with the glow laid over it is kept for a few glow strengths: whatever levels and
// palettes came before, a frame must look as a fresh display's first frame at the same state.
TEST (ResponseDisplay, AFrameLooksTheSameWhateverFramesCameBefore)
{
    GreenPaletteGuard palette;
    qv::Resonator resonator;

    const auto frame = [&resonator] (ResponseDisplay& display, float level, bool alert, float scale)
    {
        Phosphor::setAlert (alert);
        display.setSize (300, 120);
        display.resonator = &resonator;
        display.shownParams = tuned (400.0f, 0.8f);
        display.level = level;
        return qv::snapshot::render (display, scale);
    };

    struct Step { float level; bool alert; float scale; };
    // Levels whose glow rounds to the same byte and to others, more strengths than are kept, a
    // palette switch and back, and a second density.
    const Step steps[] { { 0.9f, false, 1.0f }, { 0.3f, false, 1.0f }, { 0.91f, false, 1.0f }, { 0.5f, false, 1.0f },
                         { 0.7f, false, 1.0f }, { 1.0f, false, 1.0f }, { 0.9f, false, 1.0f }, { 0.9f, true, 1.0f },
                         { 0.9f, false, 1.0f }, { 0.005f, false, 1.0f }, { 0.9f, false, 2.0f }, { 0.9f, false, 1.0f } };

    // One display reused through every step, so its cached glow layers carry over; each step is
    // checked against a display that has never painted before.
    ResponseDisplay running;

    for (const auto& step : steps)
    {
        // Names the failing step, since a stale cache shows only after particular earlier steps.
        SCOPED_TRACE (juce::String (step.level) + (step.alert ? " red" : " green") + " x" + juce::String (step.scale));
        const auto shown = frame (running, step.level, step.alert, step.scale);

        ResponseDisplay fresh;
        EXPECT_TRUE (qvtest::samePixels (shown, frame (fresh, step.level, step.alert, step.scale)));
    }
}

//==============================================================================
TEST (ResonatorDisplays, PaintTheSameWhateverColourTheCallerLeftSet)
{
    GreenPaletteGuard palette;
    qv::Resonator resonator;

    ResponseDisplay response;
    response.setSize (300, 120);
    response.resonator = &resonator;
    response.shownParams = tuned (400.0f, 0.8f);
    response.level = 0.5f;

    FieldFixture field (300, 120);
    field.field.resonator = &resonator;
    field.field.params = tuned (400.0f, 0.8f);
    // Settled so the field's animation does not move between the two paints being compared.
    field.settle();

    for (auto* display : { (juce::Component*) &response, (juce::Component*) &field.field })
    {
        auto paintAfter = [display] (juce::Colour left)
        {
            return qv::snapshot::renderPainting (300, 120, 1.0f, [&] (juce::Graphics& g)
            {
                g.setColour (left);
                // paint is called directly with a colour already set on the context; both paints
                // go through the same object, so layers cached while one colour was set must not
                // change the next frame.
                display->paint (g);
            });
        };

        EXPECT_TRUE (qvtest::samePixels (paintAfter (juce::Colours::black), paintAfter (juce::Colours::white.withAlpha (0.2f))))
            << "a faint colour left by the parent must not fade the cached layers";
    }
}
