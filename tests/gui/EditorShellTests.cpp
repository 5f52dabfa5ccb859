// The editor's shell: construction and teardown, the order of its members and children, the
// knobs, every control's set-up and the parameter attachments.
#include "EditorTestKit.h"
#include "WidgetTestKit.h"

#include "CurveComponent.h"
#include "ModChip.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
using Editor = QuorvelAudioProcessorEditor;

// Used only to make failure messages readable. A component that is not a button gives an empty
// string.
juce::String buttonText (juce::Component* c)
{
    if (auto* b = dynamic_cast<juce::Button*> (c))
        return b->getButtonText();
    return {};
}

// Lists each item as "id:text" in menu order, so a test can compare a box's ids and texts
// together.
juce::StringArray boxTextsOf (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (juce::String (box.getItemId (i)) + ":" + box.getItemText (i));
    return items;
}

// Numbers the texts from 1 in the form boxTextsOf produces, for comparison with a box's items.
juce::StringArray numbered (std::initializer_list<const char*> texts)
{
    juce::StringArray items;
    int id = 1;
    for (auto* t : texts)
        items.add (juce::String (id++) + ":" + t);
    return items;
}
} // namespace

//==============================================================================
TEST_F (EditorFixture, BuildsAndGoesTwiceWithoutAnAssertion)
{
    // Collects assertion failures raised during both rounds, so they can be reported together at
    // the end.
    qvtest::AssertionLog assertions;
    juce::Image firstBackground;

    // The editor is built, checked, destroyed and built again, which catches teardown faults and
    // state left over from a first window.
    for (int round = 0; round < 2; ++round)
    {
        auto& e = open();

        // The pictures come decoded from JUCE's image cache, one copy for every editor.
        if (round == 0)
            firstBackground = e.masterBackground;
        // The same pixel data pointer in both rounds means the second editor reused the first
        // one's decoded image instead of decoding it again.
        EXPECT_EQ (e.masterBackground.getPixelData(), firstBackground.getPixelData());
        EXPECT_EQ (e.masterBackground.getWidth(), 1536);

        EXPECT_EQ (e.knobs.size(), 49u);
        // The editor opens at 735 × 657.
        EXPECT_EQ (e.getWidth(), 735);
        EXPECT_EQ (e.getHeight(), 657);
        EXPECT_TRUE (e.isTimerRunning());
        EXPECT_EQ (&e.getLookAndFeel(), &e.lnf);
        EXPECT_FALSE (e.rippleOverlay.isActive());
        EXPECT_FALSE (e.crtOverlay.isVisible());
        // The editor is destroyed inside the loop, so teardown happens before the next
        // construction.
        editor.reset();
    }

    // The preset folders are made in the home folder of the test, nowhere else.
    EXPECT_TRUE (defaultRoot().isDirectory());
    // Any assertion from either construction or teardown fails the test here, with each message
    // listed.
    EXPECT_TRUE (assertions.failures.isEmpty()) << assertions.failures.joinIntoString ("\n");
}

TEST_F (EditorFixture, CreateEditorMakesTheEditorItself)
{
    // createEditor returns a pointer the caller must delete, so it is held in a unique_ptr for
    // this test.
    std::unique_ptr<juce::AudioProcessorEditor> made (processor.createEditor());
    EXPECT_NE (dynamic_cast<Editor*> (made.get()), nullptr);
    EXPECT_TRUE (processor.hasEditor());
}

// Members are built in declaration order and destroyed in reverse; with one access section their
// addresses follow the same order.
TEST_F (EditorFixture, MembersAreDeclaredInTheirOrder)
{
    auto& e = open();
    // The members are listed in the order they must be declared. Moving one breaks the address
    // check below and changes the order of construction and destruction.
    const void* members[] {
        &e.backdropCache, &e.furnitureCache, &e.backdropCacheKey, &e.selectedCurve, &e.sectionMask, &e.drawerAnim,
        &e.drawerFrame, &e.drawerProgress, &e.drawerOpen, &e.drawerMoving, &e.drawerLastMs,
        &e.lnf, &e.content, &e.constrainer, &e.uiScale, &e.lastDisplayArea, &e.displayStableTicks,
        &e.displayCheckTicks, &e.responseDisplay, &e.knobs, &e.sweepKnobs, &e.rollStartPositions,
        &e.cutoffKnob, &e.resKnob, &e.dampKnob, &e.driveKnob, &e.spreadKnob, &e.mixKnob, &e.outputKnob,
        &e.fltFreqKnob, &e.fltResKnob, &e.fltMixKnob, &e.filterButton, &e.filterAttachment, &e.filterTypeBox,
        &e.filterTypeAttachment, &e.filterSectionEnabled, &e.envThreshKnob, &e.envAttackKnob, &e.envDecayKnob,
        &e.envSustainKnob, &e.envReleaseKnob, &e.envDepthKnob, &e.envButton, &e.retrigButton, &e.envAttachment,
        &e.retrigAttachment, &e.envSectionEnabled, &e.envMeter, &e.irMixKnob, &e.irPreKnob, &e.irWidthKnob,
        &e.irOnButton, &e.irLoadButton, &e.irOnAttachment, &e.irChooser, &e.irEnabledShown, &e.irBox,
        &e.irPrevButton, &e.irNextButton, &e.irRefs, &e.shownIrRef, &e.keyButton, &e.keyAttachment,
        &e.clipButton, &e.clipAttachment, &e.clipReadout, &e.autoLevelButton, &e.autoLevelAttachment,
        &e.autoLevelReadout, &e.presetManager, &e.presetBrowser, &e.crtOverlay, &e.browseButton, &e.presetBox,
        &e.presetPrevButton, &e.presetNextButton, &e.saveButton, &e.saveAsButton, &e.diceButton, &e.rollPulses,
        &e.nextRollPulse, &e.sweepLights, &e.rippleOverlay, &e.undoButton, &e.redoButton, &e.helpButton,
        &e.helpBubble, &e.helpMode, &e.helpKey, &e.saveAsWindow, &e.curves, &e.saveShapeButton,
        &e.loadShapeButton, &e.curveSaveWindow, &e.curveOverlay, &e.bigCurve, &e.curveDoneButton,
        &e.curveSaveButton, &e.curveLoadButton, &e.interpBox, &e.editingCurve, &e.tickCount, &e.brandWordmark,
        &e.labelLogo, &e.brandMorph,
        &e.masterBackground, &e.partnerLogo, &e.resonatorBackdrop, &e.masterBackdrop, &e.modulatorsBackdrop,
        &e.matrixOverlay, &e.matrixRows, &e.resonatorField, &e.logoButton, &e.barDividerX, &e.barDividerTop,
        &e.barDividerBottom, &e.presetCaptionX, &e.matrixTab, &e.drawerDoneButton, &e.resonatorPanel,
        &e.masterPanel, &e.modulatorsPanel, &e.filterDividerY, &e.envDividerY, &e.irDividerY, &e.dragHoverKnob,
        &e.dragActive,
    };

    // Each member's address must be above the one before it, which is exactly declaration order
    // under a single access section.
    for (size_t i = 1; i < std::size (members); ++i)
        EXPECT_LT (static_cast<const char*> (members[i - 1]), static_cast<const char*> (members[i])) << "member " << i;

    EXPECT_EQ (&e.audioProcessor, &processor);
    // The initial values the later parts start from.
    EXPECT_EQ (e.selectedCurve, 0);
    // -1 has every bit set, so it differs from any mask the sections produce (at most 1 + 2 + 4).
    EXPECT_EQ (e.sectionMask, -1);
    EXPECT_EQ (e.editingCurve, -1);
    EXPECT_EQ (e.tickCount, 0);
    EXPECT_EQ (e.nextRollPulse, 0);
    EXPECT_FALSE (e.drawerOpen || e.drawerMoving || e.helpMode || e.dragActive);
    EXPECT_EQ (e.drawerProgress, 0.0f);
    EXPECT_EQ (e.dragHoverKnob, nullptr);
    EXPECT_FALSE (e.envMeter.active);
    // The envelope meter starts full (level 1.0) and inactive.
    EXPECT_EQ (e.envMeter.level, 1.0f);
    EXPECT_TRUE (e.brandWordmark.isValid() && e.labelLogo.isValid() && e.masterBackground.isValid());
    EXPECT_TRUE (e.partnerLogo.isValid() && e.resonatorBackdrop.isValid() && e.masterBackdrop.isValid());
    EXPECT_TRUE (e.modulatorsBackdrop.isValid() && e.matrixOverlay.backdrop.isValid() && e.diceButton.mark.isValid());
    // Both ink shapes of the brand blend hold the same count of points, inkPoints each.
    EXPECT_EQ (e.brandMorph.fromInk.points.size(), (size_t) qv::BrandMorph::inkPoints);
    EXPECT_EQ (e.brandMorph.toInk.points.size(), (size_t) qv::BrandMorph::inkPoints);
}

TEST_F (EditorFixture, ChildrenStackInTheirOrder)
{
    auto& e = open();

    // The editor's own children, back to front (the palette stages lowest: they set the
    // window's palette before anything of it paints).
    const auto corner = [&]() -> juce::Component*
    {
        for (auto* c : e.getChildren())
            if (dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr)
                return c;
        return nullptr;
    }();
    ASSERT_NE (corner, nullptr);

    // The editor's children, back to front. The resizable corner comes last, above every overlay.
    const std::vector<juce::Component*> editorChildren { &e.editorPaletteStage, &e.matrixOverlay, &e.content, &e.drawerFrame, &e.browserShield,
                                                         &e.presetBrowser, &e.crtOverlay, &e.tooltips, &e.helpBubble, &e.curveOverlay, corner };
    EXPECT_EQ (std::vector<juce::Component*> (e.getChildren().begin(), e.getChildren().end()), editorChildren);

    // Every overlay starts hidden. Only the canvas is shown when the window opens.
    for (auto* hidden : { (juce::Component*) &e.matrixOverlay, (juce::Component*) &e.drawerFrame, (juce::Component*) &e.browserShield,
                          (juce::Component*) &e.presetBrowser,
                          (juce::Component*) &e.crtOverlay, (juce::Component*) &e.helpBubble, (juce::Component*) &e.curveOverlay })
        EXPECT_FALSE (hidden->isVisible()) << hidden->getName();
    EXPECT_TRUE (e.content.isVisible());
    // These two stay above any sibling that is brought to the front later.
    EXPECT_TRUE (e.helpBubble.isAlwaysOnTop() && e.curveOverlay.isAlwaysOnTop());
    EXPECT_TRUE (e.isOpaque() && e.content.isOpaque());

    // The canvas: the resonator field at the back, then everything in the order the constructor
    // adds it, the sweep lights and the ripple brought to the front by the layout.
    std::vector<juce::Component*> expected { &e.contentPaletteStage, &e.resonatorField, &e.responseDisplay };
    // Each knob adds its slider, then its label, then its ring if it has one. This is why a ring's
    // index is its slider's plus two.
    const auto addKnob = [&] (Editor::Knob* k)
    {
        expected.push_back (&k->slider);
        expected.push_back (&k->valueLabel);
        if (k->ring != nullptr)
            expected.push_back (k->ring.get());
    };

    // The first 19 knobs are the fixed ones. The curve knobs are added with their curves below.
    for (int i = 0; i < 19; ++i)
        addKnob (e.knobs[(size_t) i].get());

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &e.irOnButton, &e.irLoadButton, &e.irBox, &e.irPrevButton, &e.irNextButton, &e.envButton, &e.retrigButton,
             &e.envMeter, &e.filterButton, &e.filterTypeBox, &e.keyButton, &e.clipButton, &e.clipReadout,
             &e.autoLevelButton, &e.autoLevelReadout, &e.presetBox, &e.presetPrevButton, &e.presetNextButton,
             &e.saveButton, &e.saveAsButton, &e.diceButton, &e.undoButton, &e.redoButton, &e.helpButton,
             &e.saveShapeButton, &e.loadShapeButton })
        expected.push_back (c);

    // Each curve adds its view, its chip, its six knobs, then EDIT and MUTE.
    for (auto& c : e.curves)
    {
        expected.push_back (c.view.get());
        expected.push_back (c.chip.get());
        for (auto* k : { c.rate, c.div, c.depth, c.loop, c.polar, c.trig })
            addKnob (k);
        expected.push_back (&c.edit);
        expected.push_back (&c.mute);
    }

    // These five come last: the sweep lights and the ripple are brought to the front by the
    // layout.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &e.browseButton, &e.logoButton, &e.matrixTab,
                                                                        &e.sweepLights, &e.rippleOverlay })
        expected.push_back (c);

    EXPECT_EQ (std::vector<juce::Component*> (e.content.getChildren().begin(), e.content.getChildren().end()), expected);

    // All visible but the controls of the curves not selected; the rings of a section that is off
    // are hidden by the layout (see the layout's tests).
    std::set<juce::Component*> otherCurves;
    // Index 0 is the selected curve. The other four curves' views, EDIT, MUTE and knobs start
    // hidden.
    for (size_t k = 1; k < e.curves.size(); ++k)
    {
        auto& c = e.curves[k];
        otherCurves.insert ({ c.view.get(), &c.edit, &c.mute });
        for (auto* k2 : { c.rate, c.div, c.depth, c.loop, c.polar, c.trig })
            otherCurves.insert ({ &k2->slider, &k2->valueLabel });
    }

    // Rings are skipped because the layout hides those of sections that are off.
    for (auto* c : e.content.getChildren())
    {
        if (dynamic_cast<ModRing*> (c) == nullptr)
        {
            EXPECT_EQ (c->isVisible(), otherCurves.count (c) == 0) << typeid (*c).name() << " " << c->getName() << " " << buttonText (c);
        }
    }

    // The drawer panel's rows and DONE; the curve editor's view, box and buttons.
    std::vector<juce::Component*> drawer;
    // Each of the drawer's rows adds source, destination, amount, bypass and clear, in that order.
    // DONE follows the last row.
    for (auto& row : e.matrixRows)
        for (juce::Component* c : std::initializer_list<juce::Component*> { &row.source, &row.destination, &row.amount, &row.bypass, &row.clear })
            drawer.push_back (c);
    drawer.push_back (&e.drawerDoneButton);
    EXPECT_EQ (std::vector<juce::Component*> (e.matrixOverlay.getChildren().begin(), e.matrixOverlay.getChildren().end()), drawer);

    // The curve editor's children, back to front.
    const std::vector<juce::Component*> overlay { e.bigCurve.get(), &e.interpBox, &e.curveDoneButton, &e.curveSaveButton,
                                                  &e.curveLoadButton };
    EXPECT_EQ (std::vector<juce::Component*> (e.curveOverlay.getChildren().begin(), e.curveOverlay.getChildren().end()), overlay);
}

//==============================================================================
TEST_F (EditorFixture, FortyNineKnobsInTheirTable)
{
    auto& e = open();

    struct Row
    {
        const char* id;
        const char* caption;
        qv::ModDest dest;
        // A pointer to the editor's named Knob* member, so each row can check that the named
        // member and the table slot point to the same knob.
        Editor::Knob* Editor::*named;
    };
    using D = qv::ModDest;
    // The fixed knobs in the order they take in e.knobs, indices 0 to 18. The IR knobs have no
    // modulation destination.
    const Row fixed[] {
        { "cutoff", "CUTOFF", D::Cutoff, &Editor::cutoffKnob },
        { "res", "RESONANCE", D::Resonance, &Editor::resKnob },
        { "damp", "DAMP", D::Damp, &Editor::dampKnob },
        { "drive", "DRIVE", D::Drive, &Editor::driveKnob },
        { "spread", "SPREAD", D::Spread, &Editor::spreadKnob },
        { "mix", "MIX", D::Mix, &Editor::mixKnob },
        { "fltfreq", "FREQ", D::FilterFreq, &Editor::fltFreqKnob },
        { "fltres", "RES", D::FilterRes, &Editor::fltResKnob },
        { "fltmix", "FLT MIX", D::FilterMix, &Editor::fltMixKnob },
        { "output", "OUTPUT", D::Output, &Editor::outputKnob },
        { "envthr", "THRESH", D::EnvThreshold, &Editor::envThreshKnob },
        { "enva", "ATTACK", D::EnvAttack, &Editor::envAttackKnob },
        { "envd", "DECAY", D::EnvDecay, &Editor::envDecayKnob },
        { "envs", "SUSTAIN", D::EnvSustain, &Editor::envSustainKnob },
        { "envr", "RELEASE", D::EnvRelease, &Editor::envReleaseKnob },
        { "envdepth", "DEPTH", D::EnvDepth, &Editor::envDepthKnob },
        { "irmix", "IR MIX", D::None, &Editor::irMixKnob },
        { "irpre", "PRE-DELAY", D::None, &Editor::irPreKnob },
        { "irwidth", "WIDTH", D::None, &Editor::irWidthKnob },
    };

    // 49 knobs: 19 fixed ones plus 6 for each of 5 curves.
    ASSERT_EQ (e.knobs.size(), 49u);

    const auto check = [] (const Editor::Knob& k, const juce::String& id, const juce::String& caption, qv::ModDest dest)
    {
        SCOPED_TRACE (id.toStdString());
        EXPECT_EQ (k.paramID, id);
        EXPECT_EQ (k.label, caption);
        EXPECT_EQ (k.dest, dest);
        // A knob has a ring exactly when it has a modulation destination, so the IR knobs and
        // every curve knob have none.
        EXPECT_EQ (k.ring != nullptr, dest != qv::ModDest::None);
        EXPECT_NE (k.attachment, nullptr);
        EXPECT_EQ (k.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (k.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (k.slider.getParentComponent(), k.valueLabel.getParentComponent());
        EXPECT_EQ (k.valueLabel.getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (k.valueLabel.findColour (juce::Label::textColourId), QuorColours::inkOnDarkDim);
        // The value label lets clicks through, so a click on the text reaches the knob beneath it.
        EXPECT_TRUE (qvtest::letsClicksThrough (k.valueLabel));
        if (k.ring != nullptr)
        {
            EXPECT_EQ (k.ring->getParentComponent(), k.slider.getParentComponent());
            // Every callback the ring draws or acts through is set, so no ring draws from an empty
            // function.
            EXPECT_TRUE (k.ring->isAssigned && k.ring->getBasePosition && k.ring->getAmount && k.ring->getModulatedValue
                         && k.ring->setAmount && k.ring->clearLink && k.ring->showMenu && k.ring->isLinkBypassed
                         && k.ring->isBipolar && k.ring->getActivity);
        }
    };

    for (size_t i = 0; i < std::size (fixed); ++i)
    {
        check (*e.knobs[i], fixed[i].id, fixed[i].caption, fixed[i].dest);
        EXPECT_EQ (e.*(fixed[i].named), e.knobs[i].get()) << fixed[i].id;
    }

    const char* suffixes[] { "rate", "div", "depth", "loop", "polar", "trig" };
    const char* captions[] { "RATE", "DIV", "DEPTH", "LOOP", "POLAR", "TRIG" };
    Editor::Knob* Editor::CurveUI::*fields[] { &Editor::CurveUI::rate, &Editor::CurveUI::div, &Editor::CurveUI::depth,
                                               &Editor::CurveUI::loop, &Editor::CurveUI::polar, &Editor::CurveUI::trig };

    // The curve knobs follow the fixed ones, six per curve, in the order of suffixes.
    for (int n = 1; n <= 5; ++n)
    {
        for (int j = 0; j < 6; ++j)
        {
            // The table position of a curve knob: for example, curve 2's "div" is 19 + 6 × 1 + 1 =
            // 26.
            const auto index = (size_t) (19 + 6 * (n - 1) + j);
            check (*e.knobs[index], "c" + juce::String (n) + suffixes[j], captions[j], D::None);
            // The CurveUI member of that curve points to the same knob as the table slot.
            EXPECT_EQ (e.curves[(size_t) n - 1].*(fields[j]), e.knobs[index].get());
        }
    }

    // The slider, its label and its ring sit at consecutive indices, so the ring draws above both.
    EXPECT_EQ (e.content.getIndexOfChildComponent (&e.cutoffKnob->slider) + 2,
               e.content.getIndexOfChildComponent (e.cutoffKnob->ring.get()))
        << "the ring lies above its knob and label";
}

//==============================================================================
// Every control but the knobs: its text or items, whether a click toggles it, its tooltip and
// its parent.
TEST_F (EditorFixture, EveryControlInItsTable)
{
    auto& e = open();
    juce::Component* canvas = &e.content;
    juce::Component* drawer = &e.matrixOverlay;
    juce::Component* overlay = &e.curveOverlay;

    struct Row
    {
        juce::String what;
        juce::Component* control;
        // Empty for a box means its items are not checked here. Only the boxes given a list have
        // their items compared.
        juce::String text;   // a button's text; for a box its items as "id:text" joined by "|"
        bool toggles;
        juce::String tooltip;
        juce::Component* parent;
    };

    const auto items = [] (const juce::StringArray& list) { return list.joinIntoString ("|"); };
    // Source items: id 1 is "-" for no source, then the five curves as ids 2 to 6.
    const auto curveItems = items (numbered ({ "-", "CURVE 1", "CURVE 2", "CURVE 3", "CURVE 4", "CURVE 5" }));
    const auto destItems = items (numbered ({ "-", "CUTOFF", "RESONANCE", "DAMP", "DRIVE", "SPREAD", "MIX", "FLT FREQ",
                                              "FLT RES", "FLT MIX", "OUTPUT", "ENV THRESH", "ENV ATTACK", "ENV DECAY",
                                              "ENV SUSTAIN", "ENV RELEASE", "ENV DEPTH" }));

    // Each row gives a label for failure messages, the control, its expected text, whether a click
    // toggles it, its tooltip and its parent.
    std::vector<Row> rows {
        { "IR", &e.irOnButton, "IR", true, "", canvas },
        { "LOAD", &e.irLoadButton, "LOAD", false, "", canvas },
        { "IR list", &e.irBox, "", false, "", canvas },
        { "IR <", &e.irPrevButton, "<", false, "", canvas },
        { "IR >", &e.irNextButton, ">", false, "", canvas },
        { "ENVELOPE", &e.envButton, "ENVELOPE", true, "", canvas },
        { "RETRIG", &e.retrigButton, "RETRIG", true, "", canvas },
        { "FILTER", &e.filterButton, "FILTER", true, "", canvas },
        { "filter type", &e.filterTypeBox, items (numbered ({ "LP 12", "LP 24", "HP 12", "HP 24", "BAND", "NOTCH" })), false, "", canvas },
        { "KEY", &e.keyButton, "KEY", true, "", canvas },
        { "SOFT CLIP", &e.clipButton, "SOFT CLIP", true, "", canvas },
        { "AUTO LEVEL", &e.autoLevelButton, "AUTO LEVEL", true, "", canvas },
        { "clip readout", &e.clipReadout, "", false, "", canvas },
        { "level readout", &e.autoLevelReadout, "", false, "", canvas },
        { "preset list", &e.presetBox, "", false, "", canvas },
        { "preset <", &e.presetPrevButton, "<", false, "", canvas },
        { "preset >", &e.presetNextButton, ">", false, "", canvas },
        { "SAVE", &e.saveButton, "SAVE", false, "", canvas },
        { "SAVE AS", &e.saveAsButton, "SAVE AS", false, "", canvas },
        { "DICE", &e.diceButton, "DICE", false, "Roll a new patch", canvas },
        { "UNDO", &e.undoButton, "UNDO", false, "Back through rolled patches", canvas },
        { "REDO", &e.redoButton, "REDO", false, "Forward through rolled patches", canvas },
        { "?", &e.helpButton, "?", true, "", canvas },
        { "SAVE SHAPE", &e.saveShapeButton, "SAVE SHAPE", false, "", canvas },
        { "LOAD SHAPE", &e.loadShapeButton, "LOAD SHAPE", false, "", canvas },
        { "MATRIX", &e.matrixTab, "MATRIX", true, "", canvas },
        { "BROWSE", &e.browseButton, "BROWSE", false, "Browse the library", canvas },
        { "LOGO", &e.logoButton, "LOGO", false, "", canvas },
        { "drawer DONE", &e.drawerDoneButton, "DONE", false, "", drawer },
        { "big curve", e.bigCurve.get(), "", false, "", overlay },
        { "interpolation", &e.interpBox, items (numbered ({ "LINEAR", "SMOOTH", "STEP" })), false, "", overlay },
        { "curve DONE", &e.curveDoneButton, "DONE", false, "", overlay },
        { "curve SAVE SHAPE", &e.curveSaveButton, "SAVE SHAPE", false, "", overlay },
        { "curve LOAD SHAPE", &e.curveLoadButton, "LOAD SHAPE", false, "", overlay },
    };

    // Of the five curves' views, EDIT and MUTE only the selected one's (curve 1) are visible.
    std::set<juce::Component*> hiddenCurveControls;

    for (int k = 0; k < 5; ++k)
    {
        auto& c = e.curves[(size_t) k];
        const auto n = juce::String (k + 1);
        // Only curve 1 is selected at opening, so the view, EDIT and MUTE of curves 2 to 5 start
        // hidden.
        if (k > 0)
            hiddenCurveControls.insert ({ c.view.get(), &c.edit, &c.mute });
        rows.push_back ({ "view " + n, c.view.get(), "", false, "", canvas });
        rows.push_back ({ "chip " + n, c.chip.get(), "", false, "", canvas });
        rows.push_back ({ "EDIT " + n, &c.edit, "EDIT", false, "", canvas });
        rows.push_back ({ "MUTE " + n, &c.mute, "MUTE", true, "", canvas });
        // Each chip is labelled "CURVE n" and carries its zero-based source index.
        EXPECT_EQ (c.chip->label, "CURVE " + n);
        EXPECT_EQ (c.chip->sourceIndex, k);
        EXPECT_NE (c.muteAttachment, nullptr);
        // Each small curve view draws an 8 × 4 grid, the same as the big curve below.
        EXPECT_EQ (c.view->gridColumns, 8);
        EXPECT_EQ (c.view->gridRows, 4);
    }

    // The drawer holds ten matrix rows.
    for (int i = 0; i < 10; ++i)
    {
        auto& r = e.matrixRows[(size_t) i];
        const auto n = juce::String (i + 1);
        rows.push_back ({ "source " + n, &r.source, curveItems, false, "", drawer });
        rows.push_back ({ "destination " + n, &r.destination, destItems, false, "", drawer });
        rows.push_back ({ "amount " + n, &r.amount, "", false, "", drawer });
        rows.push_back ({ "M " + n, &r.bypass, "M", true, "Bypass this link", drawer });
        rows.push_back ({ "X " + n, &r.clear, "X", false, "Clear this row", drawer });
        // Each amount slider is a horizontal bar with an editable text box, 56 × 18, on its right.
        EXPECT_EQ (r.amount.getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ (r.amount.getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_EQ (r.amount.getTextBoxWidth(), 56);
        EXPECT_EQ (r.amount.getTextBoxHeight(), 18);
        EXPECT_TRUE (r.amount.isTextBoxEditable());
    }

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what.toStdString());
        ASSERT_NE (row.control, nullptr);
        EXPECT_EQ (row.control->getParentComponent(), row.parent);
        // Every control is visible except the unselected curves' views, EDIT and MUTE.
        EXPECT_EQ (row.control->isVisible(), hiddenCurveControls.count (row.control) == 0);

        if (auto* box = dynamic_cast<juce::ComboBox*> (row.control))
        {
            if (row.text.isNotEmpty())
            {
                EXPECT_EQ (items (boxTextsOf (*box)), row.text);
            }
            // No box here accepts typed text: each one can only be picked from.
            EXPECT_FALSE (box->isTextEditable());
        }
        else if (auto* button = dynamic_cast<juce::Button*> (row.control))
        {
            EXPECT_EQ (button->getButtonText(), row.text);
            EXPECT_EQ (button->getClickingTogglesState(), row.toggles);
            EXPECT_EQ (button->getTooltip(), row.tooltip);
            // A button that does not toggle must have an onClick handler, or it would do nothing
            // when clicked.
            EXPECT_TRUE ((bool) button->onClick || row.toggles) << "a plain button without a handler";
        }
    }

    // The readouts, the envelope meter and the resonator field let clicks through.
    for (auto* c : { (juce::Component*) &e.clipReadout, (juce::Component*) &e.autoLevelReadout,
                     (juce::Component*) &e.envMeter, (juce::Component*) &e.resonatorField })
        EXPECT_TRUE (qvtest::letsClicksThrough (*c));
    // Both readouts start centred in the dim ink, the same as the knobs' labels.
    for (auto* readout : { &e.clipReadout, &e.autoLevelReadout })
    {
        EXPECT_EQ (readout->getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (readout->findColour (juce::Label::textColourId), QuorColours::inkOnDarkDim);
    }

    EXPECT_EQ (e.irBox.getTextWhenNothingSelected(), "NO IMPULSE LOADED");
    EXPECT_EQ (e.logoButton.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (e.curveOverlay.title, "CURVE EDITOR");
    EXPECT_EQ (e.curveOverlay.subtitle, "DOUBLE-CLICK TO ADD A POINT   -   DRAG TO MOVE   -   RIGHT-CLICK TO REMOVE   -   "
                                        "DRAG BETWEEN POINTS TO BEND");
    EXPECT_EQ (e.matrixOverlay.title, "MODULATION MATRIX");
    EXPECT_EQ (e.matrixOverlay.subtitle, "M BYPASSES A LINK   -   X CLEARS IT");
    EXPECT_EQ (e.bigCurve->gridColumns, 8);
    EXPECT_EQ (e.bigCurve->gridRows, 4);

    // Every callback the later parts hang on is set.
    EXPECT_TRUE (e.presetBrowser.onLoad && e.presetBrowser.onClose && e.presetBrowser.onCloseAnimated);
    // onClosed is the only browser callback left unset when the window opens.
    EXPECT_FALSE (e.presetBrowser.onClosed);
    EXPECT_TRUE (e.drawerAnim.tick && e.sweepLights.glowAt && e.sweepLights.sweptAt && e.sweepLights.onSwept
                 && e.sweepLights.sweepActive);
    EXPECT_TRUE (e.rippleOverlay.shiftAt && e.rippleOverlay.slopeAt && e.rippleOverlay.ringTransform && e.rippleOverlay.pulseActive);
    // Each roll pulse has an onRepaint callback.
    for (auto& pulse : e.rollPulses)
        EXPECT_TRUE ((bool) pulse.onRepaint);
    // Each of these three boxes has an onChange handler.
    for (auto* box : { &e.irBox, &e.presetBox, &e.interpBox })
        EXPECT_TRUE ((bool) box->onChange);
    for (auto& c : e.curves)
        EXPECT_TRUE (c.view->onChange && c.chip->onClick);
    EXPECT_TRUE ((bool) e.bigCurve->onChange);
}

//==============================================================================
// A parameter write moves its control, and a move of the control writes the parameter: for
// every one of the 102 parameters with a control.
TEST_F (EditorFixture, EveryAttachmentIsLive)
{
    auto& e = open();
    std::map<juce::String, juce::Component*> controls;

    // The controls are keyed by parameter ID: the 49 knobs, 5 mute buttons, 40 matrix controls and
    // 8 switches make 102.
    for (auto& k : e.knobs)
        controls[k->paramID] = &k->slider;
    for (int k = 0; k < 5; ++k)
        controls["c" + juce::String (k + 1) + "off"] = &e.curves[(size_t) k].mute;
    for (int i = 0; i < 10; ++i)
    {
        auto& r = e.matrixRows[(size_t) i];
        // The matrix rows' parameters are named "mod1" to "mod10", each followed by src, dst, amt
        // or off.
        const auto prefix = "mod" + juce::String (i + 1);
        controls[prefix + "src"] = &r.source;
        controls[prefix + "dst"] = &r.destination;
        controls[prefix + "amt"] = &r.amount;
        controls[prefix + "off"] = &r.bypass;
    }
    const std::pair<const char*, juce::Component*> switches[] {
        { "flton", &e.filterButton }, { "flttype", &e.filterTypeBox }, { "envon", &e.envButton },
        { "envretrig", &e.retrigButton }, { "iron", &e.irOnButton }, { "keyon", &e.keyButton },
        { "clip", &e.clipButton }, { "autolevel", &e.autoLevelButton },
    };
    for (auto [id, c] : switches)
        controls[id] = c;

    // 49 + 5 + 40 + 8 = 102. A duplicate ID would overwrite an entry and lower this count.
    EXPECT_EQ (controls.size(), 102u);

    // Every parameter has a control but the three the editor only reads or never shows.
    for (auto* p : processor.getParameters())
    {
        // Every parameter is expected to carry an ID. The test fails if some parameter does not,
        // or if a parameter outside the three named here has no control.
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID;
        // Exactly three parameters have no control: "autogain", "padx" and "pady".
        EXPECT_EQ (controls.count (id) == 0, id == "autogain" || id == "padx" || id == "pady") << id;
    }

    for (auto& [id, control] : controls)
    {
        SCOPED_TRACE (id.toStdString());
        auto& p = parameter (id);
        const auto& range = p.getNormalisableRange();

        // Towards one end and back to the other: a step away from wherever it started.
        for (const auto target : { 1.0f, 0.0f })
        {
            p.setValueNotifyingHost (target);
            const auto value = range.convertFrom0to1 (target);

            if (auto* slider = dynamic_cast<juce::Slider*> (control))
            {
                // The tolerance scales with the range's span, so wide and narrow ranges are held
                // to the same relative precision.
                EXPECT_NEAR (slider->getValue(), value, 1.0e-4 * (range.end - range.start));
            }
            else if (auto* box = dynamic_cast<juce::ComboBox*> (control))
            {
                // Box ids start at 1 and choice values at 0, so value 0 selects id 1.
                EXPECT_EQ (box->getSelectedId(), juce::roundToInt (value) + 1);
            }
            else if (auto* button = dynamic_cast<juce::Button*> (control))
            {
                // A switch reads as on when its normalised value is above 0.5.
                EXPECT_EQ (button->getToggleState(), target > 0.5f);
            }
        }

        // The control writes back: to its middle (or on).
        if (auto* slider = dynamic_cast<juce::Slider*> (control))
        {
            // Synchronous notification makes the attachment write the parameter before the next
            // line reads it.
            slider->setValue (slider->proportionOfLengthToValue (0.6), juce::sendNotificationSync);
            EXPECT_NEAR (p.getValue(), p.convertTo0to1 ((float) slider->getValue()), 1.0e-4);
            // The loop above left the parameter at 0, so a positive value proves the slider really
            // wrote it.
            EXPECT_GT (p.getValue(), 0.0f);
        }
        else if (auto* box = dynamic_cast<juce::ComboBox*> (control))
        {
            // Selecting id 2 must store choice value 1.
            box->setSelectedId (2, juce::sendNotificationSync);
            EXPECT_EQ (juce::roundToInt (range.convertFrom0to1 (p.getValue())), 1);
        }
        else if (auto* button = dynamic_cast<juce::Button*> (control))
        {
            button->setToggleState (true, juce::sendNotificationSync);
            // Turning the button on must push the parameter above 0.5.
            EXPECT_GT (p.getValue(), 0.5f);
        }
    }
}

//==============================================================================
TEST_F (EditorFixture, UndoAndRedoFollowTheHistoryAtOpening)
{
    struct Case
    {
        int entries, index;
        bool undo, redo;
    };
    // Undo is enabled when the index is above 0, and redo when it is below entries - 1. For
    // example, 3 entries at index 1 enables both.
    const Case cases[] { { 0, -1, false, false }, { 1, 0, false, false }, { 3, 2, true, false },
                         { 3, 0, false, true }, { 3, 1, true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.entries) + " entries at " + juce::String (c.index));
        // The history is filled with copies of the current state. Only the count and the index
        // matter to the buttons.
        processor.patchHistory.assign ((size_t) c.entries, processor.copyStateTree());
        processor.historyIndex = c.index;
        auto& e = open();
        EXPECT_EQ (e.undoButton.isEnabled(), c.undo);
        EXPECT_EQ (e.redoButton.isEnabled(), c.redo);
    }
}

TEST_F (EditorFixture, SavedAlertRestoresThePaletteWithoutABlend)
{
    for (const bool alert : { true, false, true })
    {
        SCOPED_TRACE (alert ? "alert" : "normal");
        processor.setStateProperty ("alert", alert);
        // The global alert is set to the opposite of the saved one, so the check proves the editor
        // restores from the saved state, not from the global value.
        Phosphor::setAlert (! alert); // whatever another window left behind

        auto& e = open();
        EXPECT_EQ (Phosphor::alert, alert);
        EXPECT_TRUE (Phosphor::current() == Phosphor::Palette::forAlert (alert));
        const auto blend = alert ? 1.0f : 0.0f;
        // The blend opens already at its end (1 for alert, 0 for normal) and does not move, so no
        // colour transition plays.
        EXPECT_EQ (e.brandMorph.position, blend);
        EXPECT_EQ (e.brandMorph.startPosition, blend);
        EXPECT_EQ (e.brandMorph.targetPosition, blend);
        EXPECT_FALSE (e.brandMorph.isMoving());

        // The look-and-feel's colour table carries the restored accent.
        QuorLookAndFeel reference;
        EXPECT_EQ (e.lnf.findColour (juce::Slider::trackColourId), Phosphor::ink);
        EXPECT_EQ (e.lnf.findColour (juce::TextButton::textColourOnId), Phosphor::ink);
        // The accent changes the track and button-on colours. The popup highlight stays that of a
        // fresh look-and-feel.
        EXPECT_EQ (e.lnf.findColour (juce::PopupMenu::highlightedBackgroundColourId),
                   reference.findColour (juce::PopupMenu::highlightedBackgroundColourId));
    }

    // A state no editor has written opens in the normal palette.
    processor.apvts.state.removeProperty ("alert", nullptr);
    // The global alert is left on, yet a state without the property must still open in the normal
    // palette.
    Phosphor::setAlert (true);
    open();
    EXPECT_FALSE (Phosphor::alert);
}
