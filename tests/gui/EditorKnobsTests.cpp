// The modulation rings as the editor wires them to the processor's matrix, and a ring drag as a
// host that records automation sees it.
#include "EditorTestKit.h"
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
