// The three ways the editor edits the modulation matrix besides a ring drag: the ring menu, a
// curve chip dropped on a knob, and the rows of the matrix drawer; each as the processor's
// parameters and a host recording automation see it.
#include "DrawingTestKit.h"
#include "EditorTestKit.h"
#include "WindowTestKit.h"
#include "ModChip.h"
#include "Parameters.h"
#include "SnapshotKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
using qv::test::hasDisplay;
using qv::test::pump;
using qv::test::WindowMouse;
using qv::test::subMenuOf;
using Editor = QuorvelAudioProcessorEditor;
using D = qv::ModDest;
using Details = juce::DragAndDropTarget::SourceDetails;

// What a host hears: "begin <id>", "<id> = <value in its own units>", "end <id>".
struct HostLog : juce::AudioProcessorListener
{
    explicit HostLog (QuorvelAudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }

    juce::String idOf (int index) const
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        return parameter != nullptr ? parameter->getParameterID() : juce::String (index);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        events.add (idOf (index) + " = " + juce::String (parameter->convertFrom0to1 (value), 2));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("begin " + idOf (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.add ("end " + idOf (index)); }

    QuorvelAudioProcessor& processor;
    juce::StringArray events;
};

// One discrete write as the host should hear it.
juce::StringArray gesture (const juce::String& id, const juce::String& value)
{
    return { "begin " + id, id + " = " + value, "end " + id };
}

juce::StringArray operator+ (juce::StringArray a, const juce::StringArray& b)
{
    a.addArray (b);
    return a;
}

// One item of a menu as read back: enough to compare against a table.
struct Item
{
    int id;
    juce::String text;
    bool enabled, ticked, header, separator, subMenu;

    juce::String describe() const
    {
        if (separator)
            return "---";
        if (header)
            return "[" + text + "]";
        return juce::String (id) + " " + text + (enabled ? "" : " (disabled)") + (ticked ? " (ticked)" : "")
               + (subMenu ? " >" : "");
    }
};

juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        lines.add (Item { i.itemID, i.text, i.isEnabled, i.isTicked, i.isSectionHeader, i.isSeparator, i.subMenu != nullptr }
                       .describe());
    }
    return lines;
}

class MatrixFixture : public EditorFixture
{
public:
    using PresetFixture::setValue;
    using PresetFixture::valueOf;

protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        open();
        clearMatrix();
    }

public:
    float value (const juce::String& id) { return valueOf (id.toRawUTF8()); }
    void set (const juce::String& id, float v) { setValue (id.toRawUTF8(), v); }

    // Row n (1 to 10) routes curve src (0 for "-") to dest.
    void route (int n, int src, D dest, float amount, bool bypassed = false)
    {
        set (qv::modParamId (n, "src"), (float) src);
        set (qv::modParamId (n, "dst"), (float) dest);
        set (qv::modParamId (n, "amt"), amount);
        set (qv::modParamId (n, "off"), bypassed ? 1.0f : 0.0f);
    }

    void clearMatrix()
    {
        for (int n = 1; n <= 10; ++n)
            route (n, 0, D::None, 0.0f);
        for (int c = 1; c <= 5; ++c)
            set (qv::curveParamId (c, "off"), 0.0f);
    }

    // The whole matrix as text, to see that nothing else moved.
    juce::String matrix()
    {
        juce::String text;
        for (int n = 1; n <= 10; ++n)
            text << n << ":" << value (qv::modParamId (n, "src")) << "/" << value (qv::modParamId (n, "dst")) << "/"
                 << value (qv::modParamId (n, "amt")) << "/" << value (qv::modParamId (n, "off")) << " ";
        return text;
    }

    Editor::Knob* knobFor (D dest)
    {
        for (auto& k : editor->knobs)
            if (k->dest == dest)
                return k.get();
        return nullptr;
    }

    Details drag (int curve, juce::Point<int> at) { return Details (juce::var (curve), nullptr, at); }

    // Enter, move to the point, drop: a whole drag as JUCE delivers it.
    void dropAt (int curve, juce::Point<int> at)
    {
        auto& content = editor->content;
        content.itemDragEnter (drag (curve, at));
        content.itemDragMove (drag (curve, at));
        content.itemDropped (drag (curve, at));
    }
};
} // namespace

//==============================================================================
TEST_F (MatrixFixture, DropRoutesTheCurveToTheKnobUnderIt)
{
    struct Case
    {
        const char* what;
        std::function<void (MatrixFixture&)> setUp;
        int curve;                     // the chip's index, 0 to 4
        D dest;                        // the knob dropped on; None: an IR knob
        std::map<juce::String, float> changes; // what the drop writes; nothing else moves
    };

    const Case cases[] {
        { "a free destination takes the first free row", [] (MatrixFixture& f) { f.route (1, 4, D::Mix, 0.2f); },
          1, D::Cutoff, { { "mod2src", 2.0f }, { "mod2dst", (float) D::Cutoff }, { "mod2amt", 0.5f } } },
        { "a routed destination is re-routed, its amount back to 0.5",
          [] (MatrixFixture& f) { f.route (4, 1, D::Drive, -0.8f, true); }, 2, D::Drive,
          { { "mod4src", 3.0f }, { "mod4amt", 0.5f } } },
        { "the same curve again only resets the amount", [] (MatrixFixture& f) { f.route (2, 3, D::Mix, 0.9f); },
          2, D::Mix, { { "mod2amt", 0.5f } } },
        { "all ten rows busy elsewhere: nothing",
          [] (MatrixFixture& f)
          {
              for (int n = 1; n <= 10; ++n)
                  f.route (n, 1 + n % 5, (D) (1 + n), 0.3f);
          },
          0, D::Cutoff, {} },
        { "a knob without a destination is no target", [] (MatrixFixture&) {}, 0, D::None, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clearMatrix();
        c.setUp (*this);

        auto expected = matrix();
        for (const auto& [id, v] : c.changes)
            set (id, v);
        expected = matrix();
        clearMatrix();
        c.setUp (*this);

        auto* target = c.dest == D::None ? editor->irMixKnob : knobFor (c.dest);
        ASSERT_NE (target, nullptr);
        ASSERT_FALSE (target->knobBounds.isEmpty());
        dropAt (c.curve, target->knobBounds.getCentre());

        EXPECT_EQ (matrix(), expected);
        EXPECT_FALSE (editor->dragActive);
        EXPECT_EQ (editor->dragHoverKnob, nullptr);
    }
}

TEST_F (MatrixFixture, DropWritesEachParameterAsAGesture)
{
    HostLog host (processor);
    dropAt (4, editor->resKnob->knobBounds.getCentre());
    EXPECT_EQ (host.events, gesture ("mod1src", "5.00") + gesture ("mod1dst", "2.00") + gesture ("mod1amt", "0.50"));
}

TEST_F (MatrixFixture, DragStateFollowsTheChip)
{
    auto& content = editor->content;
    const auto cutoff = editor->cutoffKnob->knobBounds;

    content.itemDragEnter (drag (0, { 2, 2 }));
    EXPECT_TRUE (editor->dragActive);
    EXPECT_EQ (editor->dragHoverKnob, nullptr);

    content.itemDragMove (drag (0, cutoff.getCentre()));
    EXPECT_EQ (editor->dragHoverKnob, editor->cutoffKnob);
    content.itemDragMove (drag (0, editor->irMixKnob->knobBounds.getCentre()));
    EXPECT_EQ (editor->dragHoverKnob, nullptr);
    EXPECT_TRUE (editor->dragActive);

    content.itemDragMove (drag (0, cutoff.getCentre()));
    content.itemDragExit (drag (0, { 2, 2 }));
    EXPECT_FALSE (editor->dragActive);
    EXPECT_EQ (editor->dragHoverKnob, nullptr);

    // A drop with no hover knob (the last move found none) changes nothing.
    const auto before = matrix();
    content.itemDragEnter (drag (0, { 2, 2 }));
    content.itemDragMove (drag (0, { 2, 2 }));
    content.itemDropped (drag (0, cutoff.getCentre()));
    EXPECT_EQ (matrix(), before);
}

TEST_F (MatrixFixture, OnlyACurveIndexIsTaken)
{
    struct Case
    {
        juce::var description;
        bool taken;
    };
    const Case cases[] { { 0, true }, { 4, true }, { 5, false }, { -1, false }, { 99, false },
                         { 2.0, false }, { "2", false }, { juce::var(), false }, { (juce::int64) 2, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description.toString());
        const Details details (c.description, nullptr, editor->cutoffKnob->knobBounds.getCentre());
        EXPECT_EQ (editor->content.isInterestedInDragSource (details), c.taken);

        // Even when a drop arrives anyway, nothing outside 0 to 4 is routed.
        clearMatrix();
        auto& content = editor->content;
        content.itemDragEnter (details);
        content.itemDragMove (details);
        content.itemDropped (details);
        EXPECT_EQ (value ("mod1src"), c.taken ? (float) (int) c.description + 1.0f : 0.0f);
        EXPECT_FALSE (editor->dragActive);
    }
}

TEST_F (MatrixFixture, DropZonesReachEightUnitsPastTheKnob)
{
    // A row knob's 34 x 34 grows to 50 x 50, a resonator knob's 56 x 56 to 72 x 72.
    for (auto* k : { editor->cutoffKnob, editor->fltFreqKnob })
    {
        SCOPED_TRACE (k->label);
        const auto b = k->knobBounds;
        struct Edge
        {
            juce::Point<int> at;
            bool inside;
        };
        const Edge edges[] {
            { b.getTopLeft() - juce::Point<int> (8, 8), true },
            { b.getBottomRight() + juce::Point<int> (7, 7), true },
            { b.getTopLeft() - juce::Point<int> (9, 0), false },
            { b.getTopLeft() - juce::Point<int> (0, 9), false },
            { b.getBottomRight() + juce::Point<int> (8, 0), false }, // the right and bottom edges are outside
            { b.getBottomRight() + juce::Point<int> (0, 8), false },
        };
        for (const auto& e : edges)
            EXPECT_EQ (editor->dropTargetAt (e.at) == k, e.inside) << e.at.toString();
    }

    EXPECT_EQ (editor->cutoffKnob->knobBounds.getWidth(), 56);
    EXPECT_EQ (editor->fltFreqKnob->knobBounds.getWidth(), 34);

    // No IR or curve knob is ever a target.
    for (auto& k : editor->knobs)
    {
        if (k->dest == D::None)
        {
            EXPECT_NE (editor->dropTargetAt (k->knobBounds.getCentre()), k.get()) << k->paramID;
        }
    }

    // Where zones overlap, the knob made earlier wins.
    auto* first = editor->cutoffKnob;
    auto* later = editor->resKnob;
    later->knobBounds = first->knobBounds.translated (first->knobBounds.getWidth() + 4, 0);
    const auto between = juce::Point<int> (first->knobBounds.getRight() + 2, first->knobBounds.getCentreY());
    EXPECT_EQ (editor->dropTargetAt (between), first);
    EXPECT_EQ (editor->dropTargetAt (between + juce::Point<int> (12, 0)), later);
}

//==============================================================================
TEST_F (MatrixFixture, RingMenuListsTheLinkAsItStands)
{
    // No row, or a row without a source: no menu.
    EXPECT_EQ (editor->buildRingMenu (D::Resonance).getNumItems(), 0);
    route (3, 0, D::Resonance, 0.5f);
    EXPECT_EQ (editor->buildRingMenu (D::Resonance).getNumItems(), 0);

    route (3, 2, D::Resonance, -0.35f);
    const auto menu = editor->buildRingMenu (D::Resonance);
    EXPECT_EQ (describe (menu), (juce::StringArray { "[CURVE 2  ->  RESONANCE   (-35%)]", "1 Bypass this link",
                                                    "2 Invert amount", "0 Driven by >", "---",
                                                    "3 Bypass CURVE 2 everywhere", "4 Edit CURVE 2...", "---",
                                                    "5 Unassign" }));
    const auto* drivers = subMenuOf (menu, "Driven by");
    ASSERT_NE (drivers, nullptr);
    EXPECT_EQ (describe (*drivers), (juce::StringArray { "100 CURVE 1", "101 CURVE 2 (disabled) (ticked)", "102 CURVE 3",
                                                        "103 CURVE 4", "104 CURVE 5" }));

    // Ticks follow the link's bypass and the curve's mute, however they were set.
    struct Case
    {
        float amount;
        bool linkOff, curveOff;
        juce::String header, bypass, invert, bypassCurve;
    };
    const Case cases[] {
        { 0.0f, false, false, "(0%)", "1 Bypass this link", "2 Invert amount (disabled)", "3 Bypass CURVE 2 everywhere" },
        { 0.0005f, true, false, "(0%)", "1 Bypass this link (ticked)", "2 Invert amount (disabled)", "3 Bypass CURVE 2 everywhere" },
        { -0.002f, false, true, "(0%)", "1 Bypass this link", "2 Invert amount", "3 Bypass CURVE 2 everywhere (ticked)" },
        { 1.0f, true, true, "(100%)", "1 Bypass this link (ticked)", "2 Invert amount", "3 Bypass CURVE 2 everywhere (ticked)" },
        { -0.355f, false, false, "(-36%)", "1 Bypass this link", "2 Invert amount", "3 Bypass CURVE 2 everywhere" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amount);
        route (3, 2, D::Resonance, c.amount, c.linkOff);
        set ("c2off", c.curveOff ? 1.0f : 0.0f);
        const auto lines = describe (editor->buildRingMenu (D::Resonance));
        ASSERT_EQ (lines.size(), 9);
        EXPECT_TRUE (lines[0].endsWith (c.header + "]")) << lines[0];
        EXPECT_EQ (lines[1], c.bypass);
        EXPECT_EQ (lines[2], c.invert);
        EXPECT_EQ (lines[5], c.bypassCurve);
    }
}

TEST_F (MatrixFixture, RingMenuResultsWriteOneGestureEach)
{
    struct Case
    {
        const char* what;
        int id;
        std::map<juce::String, float> changes;
        juce::StringArray heard;
    };

    // Row 3: curve 2 drives RESONANCE at -35 %.
    const Case cases[] {
        { "bypass the link", 1, { { "mod3off", 1.0f } }, gesture ("mod3off", "1.00") },
        { "invert the amount", 2, { { "mod3amt", 0.35f } }, gesture ("mod3amt", "0.35") },
        { "bypass the curve everywhere", 3, { { "c2off", 1.0f } }, gesture ("c2off", "1.00") },
        { "driven by curve 5 keeps the rest", 104, { { "mod3src", 5.0f } }, gesture ("mod3src", "5.00") },
        { "unassign", 5, { { "mod3src", 0.0f }, { "mod3dst", 0.0f }, { "mod3amt", 0.0f } },
          gesture ("mod3src", "0.00") + gesture ("mod3dst", "0.00") + gesture ("mod3amt", "0.00") },
        { "dismissed", 0, {}, {} },
        { "an id the menu does not have", 99, {}, {} },
        { "one past the sub-menu", 105, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clearMatrix();
        route (3, 2, D::Resonance, -0.35f);
        for (const auto& [id, v] : c.changes)
            set (id, v);
        const auto expected = matrix() + juce::String (value ("c2off"));
        clearMatrix();
        route (3, 2, D::Resonance, -0.35f);

        HostLog host (processor);
        editor->ringMenuChosen (D::Resonance, c.id);
        EXPECT_EQ (matrix() + juce::String (value ("c2off")), expected);
        EXPECT_EQ (host.events, c.heard);
    }

    // Flips go both ways; inverting twice gives the amount back.
    clearMatrix();
    route (3, 2, D::Resonance, -0.35f);
    for (const auto id : { 1, 2, 3 })
    {
        editor->ringMenuChosen (D::Resonance, id);
        editor->ringMenuChosen (D::Resonance, id);
    }
    EXPECT_EQ (value ("mod3off"), 0.0f);
    EXPECT_NEAR (value ("mod3amt"), -0.35f, 1.0e-6f);
    EXPECT_EQ (value ("c2off"), 0.0f);
}

// The menu stays open while the matrix may change under it: every choice acts on the link as it
// is when chosen, not as it was when the menu opened.
TEST_F (MatrixFixture, RingMenuActsOnTheLinkAsItIsWhenChosen)
{
    route (3, 2, D::Resonance, 0.4f);
    const auto menu = editor->buildRingMenu (D::Resonance);

    // Automation moves the amount: inverting negates what is there now.
    set ("mod3amt", 0.7f);
    editor->ringMenuChosen (D::Resonance, 2);
    EXPECT_NEAR (value ("mod3amt"), -0.7f, 1.0e-6f);

    // The link moves to another row and curve: bypass, source and mute follow it there.
    route (3, 0, D::None, 0.0f);
    route (5, 4, D::Resonance, 0.25f);
    editor->ringMenuChosen (D::Resonance, 1);
    EXPECT_EQ (value ("mod5off"), 1.0f);
    EXPECT_EQ (value ("mod3off"), 0.0f);
    editor->ringMenuChosen (D::Resonance, 3);
    EXPECT_EQ (value ("c4off"), 1.0f);
    EXPECT_EQ (value ("c2off"), 0.0f);
    editor->ringMenuChosen (D::Resonance, 100);
    EXPECT_EQ (value ("mod5src"), 1.0f);

    // The link is gone: nothing at all.
    route (5, 0, D::None, 0.0f);
    const auto before = matrix() + juce::String (value ("c1off"));
    for (const auto id : { 1, 2, 3, 4, 5, 100, 104 })
        editor->ringMenuChosen (D::Resonance, id);
    EXPECT_EQ (matrix() + juce::String (value ("c1off")), before);
}

//==============================================================================
// Text typed into a row's amount is read in the percent the row shows; text that is no amount
// leaves the amount alone. Each edit the host hears as one gesture.
TEST_F (MatrixFixture, TypedAmountsReadInTheUnitShown)
{
    struct Case
    {
        const char* typed;
        float amount; // from 0.16
    };
    const Case cases[] {
        { "50", 0.5f },     { "50 %", 0.5f },  { "50%", 0.5f },    { " -35 ", -0.35f }, { "0.3", 0.003f },
        { "+20 %", 0.2f },  { "150", 1.0f },   { "-400 %", -1.0f }, { "abc", 0.16f },   { "", 0.16f },
        { "%", 0.16f },     { "50 dB", 0.16f }, { "nan", 0.16f },  { "1e999", 0.16f },
    };

    route (4, 2, D::Drive, 0.16f);
    editor->refreshMatrixRows();
    auto& row = editor->matrixRows[3];
    juce::Label* box = nullptr;
    for (auto* child : row.amount.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);
    ASSERT_EQ (box->getText(), "16 %");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("typed \"") + c.typed + "\"");
        set ("mod4amt", 0.16f);
        ASSERT_EQ (box->getText(), "16 %");

        HostLog host (processor);
        box->setText (c.typed, juce::sendNotificationSync); // what the text box does on Return
        EXPECT_NEAR (value ("mod4amt"), c.amount, 1.0e-6f);
        EXPECT_EQ (box->getText(), qv::percentText (c.amount)) << "the box shows the amount again";
        if (c.amount != 0.16f)
        {
            EXPECT_EQ (host.events.size(), 3) << host.events.joinIntoString (", ");
            EXPECT_EQ (host.events[0], "begin mod4amt");
        }
        else
        {
            EXPECT_TRUE (host.events.isEmpty()) << host.events.joinIntoString (", ");
        }
    }
}

TEST_F (MatrixFixture, RowsBindTheirParametersAndDimWhenIncomplete)
{
    struct Case
    {
        const char* what;
        int src;
        D dest;
        float amount;
        bool bypassed;
        bool active, clearable;
    };
    const Case cases[] {
        { "empty", 0, D::None, 0.0f, false, false, false },
        { "a whole link", 2, D::Drive, 0.4f, false, true, true },
        { "a bypassed link stays active", 2, D::Drive, 0.4f, true, true, true },
        { "a source without a destination", 3, D::None, 0.0f, false, false, true },
        { "a destination without a source", 0, D::Mix, 0.0f, false, false, true },
        { "only an amount", 0, D::None, -0.6f, false, false, true },
        { "only the bypass", 0, D::None, 0.0f, true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        route (7, c.src, c.dest, c.amount, c.bypassed);
        editor->refreshMatrixRows();

        auto& row = editor->matrixRows[6];
        EXPECT_EQ (row.source.getSelectedId(), c.src + 1);
        EXPECT_EQ (row.destination.getSelectedId(), (int) c.dest + 1);
        EXPECT_NEAR (row.amount.getValue(), c.amount, 1.0e-6);
        EXPECT_EQ (row.bypass.getToggleState(), c.bypassed);

        EXPECT_EQ (row.amount.isEnabled(), c.active);
        EXPECT_EQ (row.bypass.isEnabled(), c.active);
        EXPECT_EQ (row.clear.isEnabled(), c.clearable);
        EXPECT_TRUE (row.source.isEnabled());
        EXPECT_TRUE (row.destination.isEnabled());
        for (auto* part : std::initializer_list<juce::Component*> { &row.source, &row.destination, &row.amount })
            EXPECT_NEAR (part->getAlpha(), c.active ? 1.0f : 0.5f, 0.01f); // held in eight bits
        EXPECT_EQ (row.source.findColour (juce::ComboBox::textColourId), c.active ? Phosphor::ink : QuorColours::inkOnDarkDim);
        EXPECT_EQ (row.destination.findColour (juce::ComboBox::textColourId),
                   c.active ? QuorColours::inkOnDark : QuorColours::inkOnDarkDim);

        // X empties whatever the row holds, one gesture per parameter, and leaves the row idle.
        if (c.clearable)
        {
            HostLog host (processor);
            row.clear.onClick();
            EXPECT_EQ (host.events, gesture ("mod7src", "0.00") + gesture ("mod7dst", "0.00")
                                        + gesture ("mod7amt", "0.00") + gesture ("mod7off", "0.00"));
            EXPECT_FALSE (row.clear.isEnabled());
            EXPECT_FALSE (row.amount.isEnabled());
            EXPECT_EQ (row.source.getSelectedId(), 1);
        }
    }

    // A row's own controls write their parameters.
    auto& row = editor->matrixRows[1];
    row.source.setSelectedId (4, juce::sendNotificationSync);
    row.destination.setSelectedId (11, juce::sendNotificationSync);
    row.amount.setValue (-0.25, juce::sendNotificationSync);
    row.bypass.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (value ("mod2src"), 3.0f);
    EXPECT_EQ (value ("mod2dst"), 10.0f);
    EXPECT_NEAR (value ("mod2amt"), -0.25f, 1.0e-6f);
    EXPECT_EQ (value ("mod2off"), 1.0f);
    EXPECT_EQ (processor.findModulationRow (D::Output), 1);
}

//==============================================================================

// A chip dragged across the scaled window lands on the knob under the pointer: the canvas's
// logical coordinates, not the window's pixels, find the knob.
TEST_F (MatrixFixture, ChipDraggedInAWindowRoutesItsCurve)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    auto& e = *editor;
    ASSERT_NEAR (e.uiScale, 0.75f, 1.0e-3f);
    e.setTopLeftPosition (40, 40);
    e.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    e.setVisible (true);
    pump();
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);

    auto& chip = *e.curves[2].chip;
    const auto from = e.getLocalPoint (&chip, chip.getLocalBounds().getCentre()).toFloat();
    const auto to = e.getLocalPoint (&e.content, e.driveKnob->knobBounds.getCentre()).toFloat();

    WindowMouse mouse { *peer };
    const auto left = juce::ModifierKeys::leftButtonModifier;
    mouse.send (from, 0);
    mouse.send (from, left);
    // The moves go out back to back: the drag's own timer asks the display whether a button is
    // still down, and on a loaded machine it could run between two synthetic moves and end it.
    for (int i = 1; i <= 10; ++i)
        mouse.send (from + (to - from) * ((float) i / 10.0f), left);
    EXPECT_TRUE (e.dragActive);
    EXPECT_EQ (e.dragHoverKnob, e.driveKnob);

    mouse.send (to, 0);
    pump (100);
    EXPECT_EQ (value ("mod1src"), 3.0f);
    EXPECT_EQ (value ("mod1dst"), (float) D::Drive);
    EXPECT_EQ (value ("mod1amt"), 0.5f);
    EXPECT_FALSE (e.dragActive);
    EXPECT_EQ (e.dragHoverKnob, nullptr);

    e.removeFromDesktop();
}

// The menu opens at the ring only for a routed link, and a menu still open when the window
// goes delivers its dismissal to nobody.
TEST_F (MatrixFixture, RingMenuInAWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    pump();
    juce::PopupMenu::dismissAllActiveMenus();

    auto& ring = *knobFor (D::Damp)->ring;
    ring.showMenu();
    pump();
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "no link, no menu";

    route (2, 1, D::Damp, 0.3f);
    const auto routed = matrix();
    // Asked at once: a menu of a window that is not in front (no window manager here) may close
    // itself on its own timer.
    ring.showMenu();
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pump();
    EXPECT_EQ (matrix(), routed) << "a dismissed menu changes nothing";

    ring.showMenu();
    pump();
    const auto before = matrix();
    editor->removeFromDesktop();
    editor.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    pump();
    EXPECT_EQ (matrix(), before);
}

// The ring menu and its sub-menu, laid out as JUCE lays them out, drawn in the palette in use
// with each item's text inside its row and the item under the mouse in the accent (pictures in
// build/snapshots).
TEST_F (MatrixFixture, RingMenuIsDrawnInThePaletteInUseWithEachTextInItsRow)
{
    route (3, 2, D::Resonance, -0.35f, true);
    QuorLookAndFeel lnf;
    for (auto alert : { false, true })
    {
        qv::snapshot::ScopedPalette palette (alert, lnf);
        const auto menu = editor->buildRingMenu (D::Resonance);
        qv::snapshot::PopupMenuPreview main (menu, 2);
        main.setLookAndFeel (&lnf);
        qv::snapshot::PopupMenuPreview drivers (*subMenuOf (menu, "Driven by"), 103);
        drivers.setLookAndFeel (&lnf);

        // "Invert amount" under the mouse, the third line after the heading; curve 4 in the sub-menu.
        ASSERT_EQ (main.getItem (2).text, "Invert amount");
        ASSERT_EQ (drivers.getItem (3).itemID, 103);
        const auto tag = juce::String (alert ? "-alert" : "-green") + "-x2";
        qv::snapshot::saveArtefact (qvtest::renderMenuAndCheck (main, 2.0f, alert, 2), "ring-menu" + tag);
        qv::snapshot::saveArtefact (qvtest::renderMenuAndCheck (drivers, 2.0f, alert, 3), "ring-menu-driven-by" + tag);
        main.setLookAndFeel (nullptr);
        drivers.setLookAndFeel (nullptr);
    }
}
