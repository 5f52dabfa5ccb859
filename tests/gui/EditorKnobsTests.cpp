// The modulation rings as the editor wires them to the processor's matrix, and a ring drag as a
// host that records automation sees it.
#include "DrawingTestKit.h"
#include "EditorTestKit.h"
#include "SnapshotKit.h"
#include "SyntheticMouse.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace
{
using Editor = QuorvelAudioProcessorEditor;
using D = qv::ModDest;
using qv::test::SyntheticMouse;

// The parameter changes and gestures a host hears, as text, for the parameters it is told about.
struct HostRecorder : juce::AudioProcessorListener
{
    std::set<int> watched;
    std::vector<juce::String> events;
    int others = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (watched.count (index) != 0)
            events.push_back ("value " + juce::String (value, 3));
        else
            ++others;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back (watched.count (index) != 0 ? "begin" : "begin elsewhere");
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back (watched.count (index) != 0 ? "end" : "end elsewhere");
    }
};

class RingFixture : public EditorFixture
{
public:
    using PresetFixture::setValue;
    using PresetFixture::valueOf;

protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        open();
    }

public:
    // Row n (1 to 10) routes curve src (0 for "-") to dest.
    void route (int n, int src, D dest, float amount, bool bypassed = false)
    {
        const auto prefix = "mod" + juce::String (n);
        setValue ((prefix + "src").toRawUTF8(), (float) src);
        setValue ((prefix + "dst").toRawUTF8(), (float) dest);
        setValue ((prefix + "amt").toRawUTF8(), amount);
        setValue ((prefix + "off").toRawUTF8(), bypassed ? 1.0f : 0.0f);
    }

    void clearMatrix()
    {
        for (int n = 1; n <= 10; ++n)
            route (n, 0, D::None, 0.0f);
        for (int c = 1; c <= 5; ++c)
            setValue (("c" + juce::String (c) + "polar").toRawUTF8(), 0.0f);
    }

    float amountOf (int n) { return valueOf (("mod" + juce::String (n) + "amt").toRawUTF8()); }

    // Rings shown in three panels: CUTOFF at -100 %, `second` at 35 %, FLT FREQ bypassed and ENV
    // ATTACK at 100 %, with the filter and envelope on.
    void routeRingsInEveryPanel (D second)
    {
        clearMatrix();
        setValue ("flton", 1.0f);
        setValue ("envon", 1.0f);
        route (1, 1, D::Cutoff, -1.0f);
        route (2, 2, second, 0.35f);
        route (3, 3, D::FilterFreq, 0.5f, true);
        route (4, 4, D::EnvAttack, 1.0f);
        editor->resized(); // a section's rings show when the layout finds it on
        editor->timerCallback();
        editor->timerCallback();
    }

    ModRing& ringOf (D dest)
    {
        for (auto& k : editor->knobs)
            if (k->dest == dest)
                return *k->ring;
        ADD_FAILURE() << "no ring for " << (int) dest;
        return *editor->cutoffKnob->ring;
    }
};
} // namespace

//==============================================================================
TEST_F (RingFixture, CallbacksFollowTheRoutedRow)
{
    struct Case
    {
        const char* what;
        std::function<void (RingFixture&)> setUp;
        D dest;
        bool assigned;
        float amount;
        bool bypassed, bipolar;
    };

    const Case cases[] {
        { "no row", [] (RingFixture&) {}, D::Cutoff, false, 0.0f, false, false },
        { "a row whose source is '-'", [] (RingFixture& f) { f.route (1, 0, D::Cutoff, 0.5f); }, D::Cutoff, false, 0.0f, false, false },
        { "a row to another destination", [] (RingFixture& f) { f.route (1, 1, D::Cutoff, 0.5f); }, D::Resonance, false, 0.0f, false, false },
        { "one row, unipolar curve", [] (RingFixture& f) { f.route (2, 2, D::Resonance, -0.35f); }, D::Resonance, true, -0.35f, false, false },
        { "bipolar from the curve's polarity",
          [] (RingFixture& f) { f.route (1, 3, D::Drive, 0.4f); f.setValue ("c3polar", 1.0f); }, D::Drive, true, 0.4f, false, true },
        { "another curve's polarity does not count",
          [] (RingFixture& f) { f.route (1, 3, D::Drive, 0.4f); f.setValue ("c2polar", 1.0f); }, D::Drive, true, 0.4f, false, false },
        { "a negative amount on a unipolar curve stays one-sided",
          [] (RingFixture& f) { f.route (1, 1, D::Damp, -0.6f); }, D::Damp, true, -0.6f, false, false },
        { "a bypassed link", [] (RingFixture& f) { f.route (4, 5, D::EnvDepth, 0.2f, true); }, D::EnvDepth, true, 0.2f, true, false },
        { "two rows: the lower-numbered one",
          [] (RingFixture& f)
          {
              f.route (6, 4, D::Mix, -0.7f, true);
              f.route (3, 2, D::Mix, 0.25f);
              f.setValue ("c4polar", 1.0f);
          },
          D::Mix, true, 0.25f, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clearMatrix();
        c.setUp (*this);
        auto& ring = ringOf (c.dest);
        EXPECT_EQ (ring.isAssigned(), c.assigned);
        EXPECT_NEAR (ring.getAmount(), c.amount, 1.0e-6f);
        EXPECT_EQ (ring.isLinkBypassed(), c.bypassed);
        EXPECT_EQ (ring.isBipolar(), c.bipolar);
        // Only an assigned ring takes the mouse.
        const auto centre = ring.getLocalBounds().getCentre();
        EXPECT_EQ (ring.hitTest (centre.x, centre.y - (int) ring.radius - 4), c.assigned);
    }

    // Clearing the link clears only the lowest row; the ring then shows the next one.
    auto& mix = ringOf (D::Mix);
    mix.clearLink();
    EXPECT_EQ (valueOf ("mod3src"), 0.0f);
    EXPECT_EQ (valueOf ("mod3dst"), 0.0f);
    EXPECT_EQ (valueOf ("mod3amt"), 0.0f);
    EXPECT_EQ (valueOf ("mod6src"), 4.0f);
    EXPECT_NEAR (mix.getAmount(), -0.7f, 1.0e-6f);
    EXPECT_TRUE (mix.isBipolar());
    EXPECT_TRUE (mix.isLinkBypassed());
}

TEST_F (RingFixture, AmountsAreClampedAndGoOnlyToARoutedRow)
{
    clearMatrix();
    auto& ring = ringOf (D::FilterRes);

    // No row: nothing is written anywhere.
    const auto before = processor.copyStateTree().toXmlString();
    ring.setAmount (0.5f);
    ring.clearLink();
    EXPECT_EQ (processor.copyStateTree().toXmlString(), before);

    route (7, 1, D::FilterRes, 0.1f);
    for (const auto& [asked, stored] : { std::pair { 0.55f, 0.55f }, std::pair { 1.7f, 1.0f }, std::pair { -3.0f, -1.0f } })
    {
        ring.setAmount (asked);
        EXPECT_NEAR (amountOf (7), stored, 1.0e-6f) << asked;
        EXPECT_NEAR (ring.getAmount(), stored, 1.0e-6f);
    }
}

TEST_F (RingFixture, PositionsAndActivityComeFromTheKnobAndTheEngine)
{
    clearMatrix();

    // The base is the knob's own position on its skewed range: the parameter's normalised value.
    setValue ("cutoff", 1000.0f);
    EXPECT_NEAR (ringOf (D::Cutoff).getBasePosition(), parameter ("cutoff").getValue(), 1.0e-4f);
    setValue ("envr", 300.0f);
    EXPECT_NEAR (ringOf (D::EnvRelease).getBasePosition(), parameter ("envr").getValue(), 1.0e-4f);

    for (int d = 1; d <= 16; ++d)
        processor.modulatedValues[(size_t) d] = (float) d / 20.0f;

    processor.resonatorLevel = 0.3f;
    processor.outputLevel = 0.6f;
    processor.envelopeLevel = 0.5f;

    for (int d = 1; d <= 16; ++d)
    {
        SCOPED_TRACE ("destination " + juce::String (d));
        auto& ring = ringOf ((D) d);
        EXPECT_EQ (ring.getModulatedValue(), (float) d / 20.0f);
        // The resonator's six, the envelope's six through its level, the filter's and OUTPUT.
        const auto expected = d <= 6 ? 0.3f : (d >= 11 ? 0.6f * 0.5f : 0.6f);
        EXPECT_NEAR (ring.getActivity(), expected, 1.0e-6f);
    }
}

//==============================================================================
// A host recording automation hears the drag as one gesture: begin, the amounts, end.
TEST_F (RingFixture, RingDragIsOneGestureForTheHost)
{
    clearMatrix();
    route (2, 1, D::Cutoff, 0.2f);

    HostRecorder host;
    host.watched.insert (parameter ("mod2amt").getParameterIndex());
    processor.addListener (&host);

    auto& ring = ringOf (D::Cutoff);
    SyntheticMouse mouse (ring);
    const auto press = ring.getLocalBounds().getCentre().toFloat() - juce::Point<float> (0.0f, ring.radius + 4.0f);
    mouse.press (press);
    mouse.drag (press + juce::Point<float> (0.0f, -14.0f));  // 0.2 + 0.2
    mouse.drag (press + juce::Point<float> (0.0f, -28.0f));  // 0.2 + 0.4
    mouse.release (press + juce::Point<float> (0.0f, -28.0f));

    // Normalised on -1 .. 1: 0.4 -> 0.7, 0.6 -> 0.8.
    EXPECT_EQ (host.events, (std::vector<juce::String> { "begin", "value 0.700", "value 0.800", "end" }));
    EXPECT_EQ (host.others, 0);
    EXPECT_NEAR (amountOf (2), 0.6f, 1.0e-6f);

    // A click without a move is no gesture; a window closed mid-drag still ends its gesture.
    host.events.clear();
    mouse.click (press);
    EXPECT_TRUE (host.events.empty());

    mouse.press (press);
    mouse.drag (press + juce::Point<float> (0.0f, 14.0f));
    editor.reset();
    EXPECT_EQ (host.events, (std::vector<juce::String> { "begin", "value 0.700", "end" }));

    processor.removeListener (&host);
}

//==============================================================================
namespace
{
// Where a ring's label lies, in the canvas's coordinates: the ring drawn alone on black, its
// pixels brighter than any glow and away from the ring's arc (which carries the range and the
// position dot; the arc is open at the bottom, 36 degrees to either side).
juce::Rectangle<int> labelPixels (ModRing& ring)
{
    const auto image = qv::snapshot::render (ring, 1.0f, juce::Colours::black);
    const auto centre = ring.getLocalBounds().toFloat().getCentre();
    const auto ringR = ModRing::ringRadius (ring.radius);
    juce::Rectangle<int> box;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            const juce::Point<float> at ((float) x + 0.5f, (float) y + 0.5f);
            const auto d = centre.getDistanceFrom (at);
            const auto fromBottom = std::abs (std::atan2 (at.x - centre.x, at.y - centre.y)); // 0 straight down
            const auto onArc = std::abs (d - ringR) < 7.0f && fromBottom > juce::degreesToRadians (36.0f) - 0.12f;

            if (juce::jmax (pixel.getRed(), pixel.getGreen(), pixel.getBlue()) < 80 || onArc)
                continue;

            box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
        }
    }

    return box + ring.getPosition();
}

QuorvelAudioProcessorEditor::Knob& knobOf (QuorvelAudioProcessorEditor& e, D dest)
{
    for (auto& k : e.knobs)
        if (k->dest == dest)
            return *k;

    ADD_FAILURE() << "no knob for " << (int) dest;
    return *e.cutoffKnob;
}
} // namespace

// A ring's label ("-100%", or "OFF" on a bypassed link) shows while the ring is hovered or
// dragged: it is drawn where the knob's readout is and stands in for it, so no text lies over
// another. In the resonator panel, the master panel's top row and a section's row of knobs.
TEST_F (RingFixture, AShownRingLabelStandsInForTheKnobsReadout)
{
    routeRingsInEveryPanel (D::Mix);

    for (const auto dest : { D::Cutoff, D::Mix, D::FilterFreq, D::EnvAttack })
    {
        SCOPED_TRACE ((int) dest);
        auto& knob = knobOf (*editor, dest);
        auto& ring = *knob.ring;
        ASSERT_TRUE (ring.isVisible());
        SyntheticMouse mouse (ring);
        const auto onRing = ring.getLocalBounds().getCentre().toFloat() - juce::Point<float> (0.0f, ring.radius + 4.0f);

        EXPECT_TRUE (knob.valueLabel.isVisible());
        mouse.enter (onRing);
        EXPECT_FALSE (knob.valueLabel.isVisible()) << "the label stands in for the readout";

        const auto label = labelPixels (ring);
        ASSERT_FALSE (label.isEmpty());
        EXPECT_TRUE (knob.valueLabel.getBounds().expanded (1).contains (label))
            << label.toString() << " outside the readout " << knob.valueLabel.getBounds().toString();
        EXPECT_FALSE (label.intersects (knob.captionBounds)) << "over the caption";

        mouse.exit (onRing);
        EXPECT_TRUE (knob.valueLabel.isVisible());

        // A drag shows the label until the release, wherever the pointer went.
        mouse.press (onRing);
        EXPECT_FALSE (knob.valueLabel.isVisible());
        mouse.release (onRing);
        EXPECT_TRUE (knob.valueLabel.isVisible());
    }

    // A link removed under the pointer takes the label away: the readout is back on the next tick.
    auto& cutoff = knobOf (*editor, D::Cutoff);
    SyntheticMouse mouse (*cutoff.ring);
    mouse.enter (cutoff.ring->getLocalBounds().getCentre().toFloat());
    ASSERT_FALSE (cutoff.valueLabel.isVisible());
    route (1, 0, D::None, 0.0f);
    editor->timerCallback();
    EXPECT_TRUE (cutoff.valueLabel.isVisible());
}

// The hovered rings over the whole canvas, in both palettes, at window scales 0.75 and 2: each
// label is drawn in its knob's readout, in the palette in use (the pictures are kept to look at).
TEST_F (RingFixture, HoveredRingLabelsAreDrawnInTheirReadoutsInThePaletteInUse)
{
    routeRingsInEveryPanel (D::Output);

    const std::initializer_list<D> hovered { D::Cutoff, D::Output, D::FilterFreq, D::EnvAttack };
    for (const auto dest : hovered)
    {
        auto& ring = *knobOf (*editor, dest).ring;
        SyntheticMouse (ring).enter (ring.getLocalBounds().getCentre().toFloat());
    }

    for (const auto alert : { false, true })
    {
        if (editor->ownPalette.alert != alert)
            editor->logoClicked();
        editor->brandMorph.position = editor->brandMorph.targetPosition; // no morph under way

        for (const auto scale : { 0.75f, 2.0f })
        {
            SCOPED_TRACE (juce::String (alert ? "alert" : "green") + " at " + juce::String (scale));
            const auto image = qv::snapshot::render (editor->content, scale);
            const auto area = (juce::Rectangle<float> (14.0f, 104.0f, 900.0f, 496.0f) * scale).toNearestInt();

            for (const auto dest : hovered)
            {
                SCOPED_TRACE ((int) dest);
                auto& knob = knobOf (*editor, dest);
                const auto readout = (knob.valueLabel.getBounds().toFloat() * scale).toNearestInt();
                EXPECT_GT (qvtest::pixelsWhere (image, readout, [alert] (juce::Colour c)
                                                { return qvtest::accentOf (alert, c) && qvtest::lit (c); })
                               .count,
                           0)
                    << "no label in the readout " << readout.toString();
            }

            EXPECT_EQ (qvtest::pixelsWhere (image, area, [alert] (juce::Colour c) { return qvtest::accentOf (! alert, c); }).count,
                       0)
                << "the other palette's accent";

            qv::snapshot::saveArtefact (image.getClippedImage (area), juce::String ("ring-labels-")
                                                                         + (alert ? "alert" : "green") + "-x"
                                                                         + juce::String (scale, 2));
        }
    }
}
