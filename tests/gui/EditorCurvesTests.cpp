// The curve section and the curve editor overlay, and the shape load menu and save dialog as the
// editor drives them. The menus and boxes go through CurveDialogs' hooks, which the fixture
// replaces: each test answers them by hand with the id or button a user would choose.
#include "EditorTestKit.h"
#include "SyntheticMouse.h"

#include "CurveComponent.h"
#include "CurveDialogs.h"
#include "CurveFiles.h"
#include "CurveLibrary.h"
#include "ModChip.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
namespace dialogs = qv::CurveDialogs;

qv::Curve bentCurve (int mode)
{
    qv::Curve c;
    c.numPoints = 4;
    c.points[0] = { 0.0f, 0.2f, 0.0f };
    c.points[1] = { 0.25f, 0.95f, 0.5f };
    c.points[2] = { 0.6f, 0.35f, -0.4f };
    c.points[3] = { 1.0f, 0.7f, 0.0f };
    c.mode = mode;
    return c;
}

// A curve that differs for every slot, so a copy into the wrong view shows.
qv::Curve slotCurve (int slot)
{
    qv::Curve c;
    c.numPoints = 3;
    c.points[0] = { 0.0f, 0.1f * (float) slot, 0.0f };
    c.points[1] = { 0.5f, 0.9f, 0.1f * (float) slot };
    c.points[2] = { 1.0f, 0.0f, 0.0f };
    c.mode = slot % 3;
    return c;
}

struct MenuLine
{
    juce::String text;
    int id = 0;
    bool enabled = false, header = false, separator = false;

    bool operator== (const MenuLine& o) const
    {
        return text == o.text && id == o.id && enabled == o.enabled && header == o.header && separator == o.separator;
    }
};

std::ostream& operator<< (std::ostream& os, const MenuLine& l)
{
    return os << "{" << l.text << ", " << l.id << (l.enabled ? ", on" : ", off") << (l.header ? ", header" : "")
              << (l.separator ? ", separator" : "") << "}";
}

std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back ({ item.text, item.itemID, item.isEnabled, item.isSectionHeader, item.isSeparator });
    }
    return lines;
}

class CurveEditor : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();

        dialogs::showMessage = [this] (const dialogs::Message& m) { messages.push_back (m); };
        dialogs::askReplace = [this] (const juce::String& name, juce::Component* owner, std::function<void (int)> done)
        {
            replaceName = name;
            replaceOwner = owner;
            answerReplace = std::move (done);
        };
        dialogs::showMenu = [this] (const juce::PopupMenu& m, juce::Component& target, std::function<void (int)> done)
        {
            menu = m;
            menuTarget = &target;
            answerMenu = std::move (done);
        };
        dialogs::runDialog = [this] (juce::AlertWindow& window, std::function<void (int)> done)
        {
            shownDialogs.push_back (&window);
            answerDialog.push_back (std::move (done));
        };
        qv::CurveFiles::revealHook = [this] (const juce::File& f) { revealed.add (f); };
    }

    void TearDown() override
    {
        EditorFixture::TearDown();
        dialogs::restoreDefaultHooks();
        qv::CurveFiles::revealHook = qv::CurveFiles::revealInFileBrowser;
    }

    juce::File shapes() const { return qv::CurveLibrary::directory(); }

    juce::String slotText (int k) const { return processor.readCurve (k).toString(); }

    juce::StringArray viewTexts() const
    {
        juce::StringArray texts;
        for (auto& c : editor->curves)
            texts.add (c.view->curve.toString());
        return texts;
    }

    void fillSlots()
    {
        for (int k = 0; k < 5; ++k)
            processor.setCurve (k, slotCurve (k));
    }

    // Saves curve k through the section's SAVE SHAPE with the name typed as given.
    void saveThroughDialog (int k, const juce::String& typed, int button = dialogs::saveResult)
    {
        editor->selectCurve (k);
        editor->saveShapeButton.onClick();
        ASSERT_NE (editor->curveSaveWindow, nullptr);
        editor->curveSaveWindow->getTextEditor ("name")->setText (typed);
        answerDialog.back() (button);
    }

    std::vector<dialogs::Message> messages;
    juce::String replaceName;
    juce::Component* replaceOwner = nullptr;
    std::function<void (int)> answerReplace;
    juce::PopupMenu menu;
    juce::Component* menuTarget = nullptr;
    std::function<void (int)> answerMenu;
    std::vector<juce::AlertWindow*> shownDialogs;
    std::vector<std::function<void (int)>> answerDialog;
    juce::Array<juce::File> revealed;
};

std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString().toStdString();
}
} // namespace

//==============================================================================
TEST_F (CurveEditor, SelectionClampsAndShowsOnlyThatCurvesControls)
{
    auto& e = open();
    EXPECT_EQ (e.selectedCurve, 0);
    EXPECT_EQ (e.editingCurve, -1);
    EXPECT_FALSE (e.curveOverlay.isVisible());

    const struct
    {
        int asked, selected;
    } cases[] { { 0, 0 }, { 7, 4 }, { -3, 0 }, { 2, 2 }, { 4, 4 }, { 1, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("selectCurve " + std::to_string (c.asked));
        e.selectCurve (c.asked);
        EXPECT_EQ (e.selectedCurve, c.selected);

        for (int k = 0; k < 5; ++k)
        {
            const auto on = k == c.selected;
            auto& ui = e.curves[(size_t) k];
            EXPECT_EQ (ui.chip->selected, on) << k;
            EXPECT_TRUE (ui.chip->isVisible()) << k;
            EXPECT_EQ (ui.view->isVisible(), on) << k;
            EXPECT_EQ (ui.edit.isVisible(), on) << k;
            EXPECT_EQ (ui.mute.isVisible(), on) << k;
            for (auto* knob : { ui.rate, ui.div, ui.depth, ui.loop, ui.polar, ui.trig })
            {
                EXPECT_EQ (knob->slider.isVisible(), on) << knob->paramID;
                EXPECT_EQ (knob->valueLabel.isVisible(), on) << knob->paramID;
            }
        }
    }

    // Selecting never touches the overlay.
    EXPECT_EQ (e.editingCurve, -1);
    EXPECT_FALSE (e.curveOverlay.isVisible());
}

TEST_F (CurveEditor, ChipClickSelectsAndTheShownShapeIsTheProcessors)
{
    auto& e = open();

    // Curve 4 changes while its view is hidden: selecting it shows the change.
    processor.setCurve (3, bentCurve (qv::Curve::step));
    EXPECT_NE (e.curves[3].view->curve.toString(), slotText (3));

    qv::test::SyntheticMouse (*e.curves[3].chip).click ({ 10.0f, 10.0f });
    EXPECT_EQ (e.selectedCurve, 3);
    EXPECT_EQ (e.curves[3].view->curve.toString(), slotText (3));
}

TEST_F (CurveEditor, OverlayOpensOnACurveSwitchesAndClosesWithDone)
{
    auto& e = open();
    fillSlots();
    processor.setCurve (2, bentCurve (qv::Curve::step));

    e.openCurveEditor (5);
    e.openCurveEditor (-1);
    EXPECT_EQ (e.editingCurve, -1);
    EXPECT_FALSE (e.curveOverlay.isVisible());

    // EDIT of curve 3 is reached only with curve 3 selected; the ring menu opens any curve.
    e.selectCurve (2);
    e.curves[2].edit.onClick();
    EXPECT_EQ (e.editingCurve, 2);
    EXPECT_TRUE (e.curveOverlay.isVisible());
    EXPECT_EQ (e.bigCurve->curve.toString(), slotText (2));
    EXPECT_EQ (e.interpBox.getSelectedId(), 3);
    // In front of everything it must cover (the resize corner may stay above it).
    const auto overlayIndex = e.getIndexOfChildComponent (&e.curveOverlay);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &e.content, &e.matrixOverlay, &e.drawerFrame,
                                                                        &e.presetBrowser, &e.crtOverlay, &e.helpBubble })
        EXPECT_LT (e.getIndexOfChildComponent (c), overlayIndex) << c->getName();

    // Laid out over the whole canvas at the window's scale.
    EXPECT_EQ (e.curveOverlay.getBounds(), juce::Rectangle<int> (0, 0, 980, 876));
    EXPECT_FLOAT_EQ (e.curveOverlay.getTransform().mat00, e.uiScale);
    EXPECT_EQ (e.bigCurve->getBounds(), juce::Rectangle<int> (40, 74, 900, 716));

    e.selectCurve (0);
    e.openCurveEditor (1);
    EXPECT_EQ (e.editingCurve, 1);
    EXPECT_EQ (e.bigCurve->curve.toString(), slotText (1));
    EXPECT_EQ (e.interpBox.getSelectedId(), slotCurve (1).mode + 1);
    EXPECT_EQ (e.selectedCurve, 0);

    e.curveDoneButton.onClick();
    EXPECT_EQ (e.editingCurve, -1);
    EXPECT_FALSE (e.curveOverlay.isVisible());
    EXPECT_EQ (e.selectedCurve, 0);
    EXPECT_TRUE (e.curves[0].view->isVisible());
}

TEST_F (CurveEditor, EditsReachTheProcessorAndOnlyTheEditedCurvesView)
{
    auto& e = open();
    fillSlots();
    e.refreshCurveViews();
    const auto before = viewTexts();

    // A double-click on the big view adds a point to curve 4 while the section shows curve 1.
    e.openCurveEditor (3);
    const auto pointsBefore = e.bigCurve->curve.numPoints;
    qv::test::SyntheticMouse (*e.bigCurve).doubleClick ({ 300.0f, 200.0f });
    ASSERT_EQ (e.bigCurve->curve.numPoints, pointsBefore + 1);

    const auto edited = e.bigCurve->curve.toString();
    EXPECT_EQ (slotText (3), edited);
    EXPECT_EQ (e.curves[3].view->curve.toString(), edited);
    EXPECT_EQ (e.interpBox.getSelectedId(), slotCurve (3).mode + 1) << "a mouse edit keeps the mode";

    // The interpolation box: big view, processor and small view take the new mode.
    const struct
    {
        int id, mode;
    } modes[] { { 3, qv::Curve::step }, { 1, qv::Curve::linear }, { 2, qv::Curve::smooth } };

    for (const auto& m : modes)
    {
        e.interpBox.setSelectedId (m.id, juce::sendNotificationSync);
        EXPECT_EQ (e.bigCurve->curve.mode, m.mode);
        EXPECT_EQ (processor.readCurve (3).mode, m.mode);
        EXPECT_EQ (e.curves[3].view->curve.mode, m.mode);
    }

    // Every other curve's view and slot kept its text.
    const auto after = viewTexts();
    for (int k : { 0, 1, 2, 4 })
    {
        EXPECT_EQ (after[k], before[k]) << k;
        EXPECT_EQ (slotText (k), slotCurve (k).toString()) << k;
    }

    // Closed overlay: the box and the big view change nothing.
    e.curveDoneClicked();
    const auto slot3 = slotText (3);
    e.interpChanged();
    e.bigCurveEdited (bentCurve (qv::Curve::linear));
    EXPECT_EQ (slotText (3), slot3);

    // A small view's edit goes to its slot and nowhere else.
    e.curves[0].view->onChange (bentCurve (qv::Curve::linear));
    EXPECT_EQ (slotText (0), bentCurve (qv::Curve::linear).toString());
    EXPECT_EQ (e.bigCurve->curve.toString(), slot3);
}

TEST_F (CurveEditor, MuteFollowsItsParameterBothWays)
{
    auto& e = open();

    for (int k = 0; k < 5; ++k)
    {
        auto& off = parameter ("c" + juce::String (k + 1) + "off");
        auto& mute = e.curves[(size_t) k].mute;
        EXPECT_TRUE (mute.getClickingTogglesState());

        off.setValueNotifyingHost (1.0f);
        EXPECT_TRUE (mute.getToggleState()) << k;
        off.setValueNotifyingHost (0.0f);
        EXPECT_FALSE (mute.getToggleState()) << k;

        mute.setToggleState (true, juce::sendNotificationSync);
        EXPECT_EQ (off.getValue(), 1.0f) << k;
    }
}

TEST_F (CurveEditor, RefreshAfterAStateChangeCopiesEveryCurveAndTheEditedOnesMode)
{
    auto& e = open();
    e.openCurveEditor (2);
    e.refreshCurveViews();
    EXPECT_EQ (e.interpBox.getSelectedId(), qv::Curve().mode + 1);

    fillSlots();
    processor.setCurve (2, bentCurve (qv::Curve::step));
    e.refreshCurveViews();

    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (e.curves[(size_t) k].view->curve.toString(), slotText (k)) << k;
    EXPECT_EQ (e.bigCurve->curve.toString(), slotText (2));
    EXPECT_EQ (e.interpBox.getSelectedId(), 3);
    EXPECT_EQ (slotText (2), bentCurve (qv::Curve::step).toString()) << "copying writes nothing back";

    // Closed: the big view is left alone.
    e.curveDoneClicked();
    processor.setCurve (2, slotCurve (2));
    e.refreshCurveViews();
    EXPECT_EQ (e.bigCurve->curve.toString(), bentCurve (qv::Curve::step).toString());
}

//==============================================================================
TEST_F (CurveEditor, LoadMenuWithNoFolderOffersOnlyTheFolderAndMakesIt)
{
    auto& e = open();
    ASSERT_FALSE (shapes().exists());

    e.selectCurve (1);
    e.loadShapeButton.onClick();
    ASSERT_TRUE (answerMenu != nullptr);
    EXPECT_EQ (menuTarget, &e.loadShapeButton);

    const std::vector<MenuLine> expected {
        { "LOAD INTO CURVE 2", 0, true, true, false },
        { "No saved shapes yet", dialogs::noShapesId, false, false, false },
        { "", 0, true, false, true },
        { "Show Curves Folder", dialogs::showFolderId, true, false, false },
    };
    EXPECT_EQ (linesOf (menu), expected);

    answerMenu (dialogs::noShapesId);
    answerMenu (0);
    EXPECT_FALSE (shapes().exists());
    EXPECT_TRUE (messages.empty());

    answerMenu (dialogs::showFolderId);
    EXPECT_TRUE (shapes().isDirectory());
    ASSERT_EQ (revealed.size(), 1);
    EXPECT_EQ (revealed[0], shapes());

    // The overlay's LOAD SHAPE acts on the curve it edits, under its own button; closed, nothing.
    answerMenu = nullptr;
    e.curveLoadButton.onClick();
    EXPECT_TRUE (answerMenu == nullptr);

    e.openCurveEditor (4);
    e.curveLoadButton.onClick();
    ASSERT_TRUE (answerMenu != nullptr);
    EXPECT_EQ (menuTarget, &e.curveLoadButton);
    EXPECT_EQ (linesOf (menu).front().text, "LOAD INTO CURVE 5");
}

TEST_F (CurveEditor, LoadMenuListsShapesAndLoadsTheChosenOneIntoItsCurve)
{
    auto& e = open();
    fillSlots();
    e.refreshCurveViews();
    ASSERT_TRUE (shapes().createDirectory().wasOk());

    for (auto [name, curve] : { std::pair { "b", slotCurve (1) }, { "A", bentCurve (qv::Curve::step) }, { "c", slotCurve (2) },
                                { "Shape2", slotCurve (3) }, { "Shape10", slotCurve (4) } })
        ASSERT_TRUE (qv::CurveFiles::writeShape (shapes(), name, curve));
    ASSERT_TRUE (shapes().getChildFile ("Upper.QUORCURVE").replaceWithText (qv::CurveFiles::shapeDocument (slotCurve (0))));

    e.showLoadCurveMenu (1, e.loadShapeButton);
    juce::StringArray names;
    for (const auto& line : linesOf (menu))
        if (line.id >= dialogs::firstShapeId)
            names.add (juce::String (line.id - dialogs::firstShapeId) + ":" + line.text);
    EXPECT_EQ (names, juce::StringArray ({ "0:A", "1:b", "2:c", "3:Shape10", "4:Shape2", "5:Upper" }));

    // Loading into curve 2 while the overlay edits curve 4: the slot and the small view only.
    e.openCurveEditor (3);
    const auto bigBefore = e.bigCurve->curve.toString();
    const auto others = viewTexts();
    answerMenu (dialogs::firstShapeId + 0);

    const auto loaded = bentCurve (qv::Curve::step).toString();
    EXPECT_EQ (slotText (1), loaded);
    EXPECT_EQ (e.curves[1].view->curve.toString(), loaded);
    EXPECT_EQ (e.bigCurve->curve.toString(), bigBefore);
    EXPECT_EQ (e.interpBox.getSelectedId(), slotCurve (3).mode + 1);
    EXPECT_EQ (e.selectedCurve, 0);
    for (int k : { 0, 2, 3, 4 })
        EXPECT_EQ (viewTexts()[k], others[k]) << k;
    EXPECT_TRUE (messages.empty());

    // While it edits curve 2: the big view and the box follow too.
    e.openCurveEditor (1);
    e.showLoadCurveMenu (1, e.curveLoadButton);
    answerMenu (dialogs::firstShapeId + 2);
    EXPECT_EQ (slotText (1), slotCurve (2).toString());
    EXPECT_EQ (e.bigCurve->curve.toString(), slotCurve (2).toString());
    EXPECT_EQ (e.interpBox.getSelectedId(), slotCurve (2).mode + 1);

    // The upper-case file is listed but does not load: one message, nothing changed.
    const auto slotBefore = slotText (1);
    answerMenu (dialogs::firstShapeId + 5);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].title, "Could not load curve");
    EXPECT_EQ (messages[0].text, "This shape file is invalid or unavailable.");
    EXPECT_EQ (messages[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (slotText (1), slotBefore);
    EXPECT_EQ (e.bigCurve->curve.toString(), slotBefore);

    // A file gone since the menu opened fails the same way; an id past the list does nothing.
    ASSERT_TRUE (shapes().getChildFile ("c.quorcurve").deleteFile());
    answerMenu (dialogs::firstShapeId + 2);
    answerMenu (dialogs::firstShapeId + 6);
    EXPECT_EQ (messages.size(), 2u);
    EXPECT_EQ (slotText (1), slotBefore);

    // The window closed before the choice: nothing at all.
    editor.reset();
    answerMenu (dialogs::firstShapeId + 0);
    answerMenu (dialogs::showFolderId);
    EXPECT_EQ (messages.size(), 2u);
    EXPECT_TRUE (revealed.isEmpty());
}

// A shape file whose name is not UTF-8 has no name a state or the menu could keep: it is left out
// (with a line on the log), and the rest of the folder lists and loads.
TEST_F (CurveEditor, AShapeNamedInBytesThatAreNotUtf8IsLeftOutAndTheRestLoads)
{
    auto& e = open();
    ASSERT_TRUE (shapes().createDirectory().wasOk());
    ASSERT_TRUE (qv::CurveFiles::writeShape (shapes(), "Kept", bentCurve (qv::Curve::step)));
    ASSERT_TRUE (qv::CurveFiles::writeShape (shapes(), "Stray", slotCurve (2)));
    const auto folder = shapes().getFullPathName().toStdString() + "/";
    ASSERT_EQ (::rename ((folder + "Stray.quorcurve").c_str(), (folder + "\xe0 la carte" + std::string (120, 'x') + ".quorcurve").c_str()), 0);

    e.showLoadCurveMenu (1, e.loadShapeButton);
    juce::StringArray names;
    for (const auto& line : linesOf (menu))
        if (line.id >= dialogs::firstShapeId)
            names.add (line.text);
    EXPECT_EQ (names, juce::StringArray ("Kept"));

    answerMenu (dialogs::firstShapeId);
    EXPECT_EQ (slotText (1), bentCurve (qv::Curve::step).toString());
    EXPECT_TRUE (messages.empty());
}

//==============================================================================
TEST_F (CurveEditor, SaveDialogProposesANameAndWritesTheCurveAsItIsWhenAnswered)
{
    auto& e = open();
    fillSlots();

    e.selectCurve (2);
    e.saveShapeButton.onClick();
    ASSERT_NE (e.curveSaveWindow, nullptr);
    ASSERT_EQ (shownDialogs.size(), 1u);
    EXPECT_EQ (shownDialogs[0], e.curveSaveWindow.get());

    auto& dialog = *e.curveSaveWindow;
    EXPECT_EQ (dialog.getName(), "Save curve shape");
    EXPECT_EQ (dialog.getTextEditorContents ("name"), "Curve 3 Shape");
    juce::StringArray buttons;
    for (auto* child : dialog.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
            buttons.add (b->getButtonText());
    EXPECT_EQ (buttons, juce::StringArray ({ "Save", "Cancel" }));

    // The curve changes after the dialog opened: the file holds it as it is at the answer.
    processor.setCurve (2, bentCurve (qv::Curve::linear));
    dialog.getTextEditor ("name")->setText ("  Bright Fall  ");
    answerDialog.back() (dialogs::saveResult);

    EXPECT_EQ (e.curveSaveWindow, nullptr);
    EXPECT_TRUE (messages.empty());
    const auto file = shapes().getChildFile ("Bright Fall.quorcurve");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (bytesOf (file), qv::CurveFiles::shapeDocument (bentCurve (qv::Curve::linear)).toStdString());

    // Loaded into another curve it gives the same curve, and saved again the same text.
    e.showLoadCurveMenu (4, e.loadShapeButton);
    answerMenu (dialogs::firstShapeId);
    EXPECT_EQ (slotText (4), bentCurve (qv::Curve::linear).toString());

    // Cancel writes nothing and closes the dialog.
    saveThroughDialog (0, "Never Written", 0);
    EXPECT_EQ (e.curveSaveWindow, nullptr);
    EXPECT_FALSE (shapes().getChildFile ("Never Written.quorcurve").exists());

    // The overlay's SAVE SHAPE proposes the edited curve's name; closed, it does nothing.
    const auto shown = shownDialogs.size();
    e.curveSaveButton.onClick();
    EXPECT_EQ (shownDialogs.size(), shown);
    e.openCurveEditor (3);
    e.curveSaveButton.onClick();
    ASSERT_NE (e.curveSaveWindow, nullptr);
    EXPECT_EQ (e.curveSaveWindow->getTextEditorContents ("name"), "Curve 4 Shape");
}

TEST_F (CurveEditor, RejectedNamesWarnAndWriteNothing)
{
    open();

    const char* names[] { "a/b", "..", ".hidden", "back\\slash", "what?", "   ", "" };
    const juce::String tooLong = juce::String::repeatedString ("x", 81);

    juce::StringArray all (names, (int) std::size (names));
    all.add (tooLong);

    for (const auto& name : all)
    {
        SCOPED_TRACE (name.toStdString());
        messages.clear();
        saveThroughDialog (0, name);
        ASSERT_EQ (messages.size(), 1u);
        EXPECT_EQ (messages[0].title, "Invalid curve name");
        EXPECT_EQ (messages[0].text, "Use a name up to 80 characters without slashes or punctuation used in file paths.");
        EXPECT_EQ (editor->curveSaveWindow, nullptr) << "the dialog does not come back";
    }

    EXPECT_TRUE (qv::CurveFiles::listShapes (shapes()).isEmpty());
    EXPECT_TRUE (shapes().getParentDirectory().findChildFiles (juce::File::findFiles, true, "*.quorcurve").isEmpty());

    messages.clear();
    saveThroughDialog (0, juce::String::repeatedString ("x", 80));
    EXPECT_TRUE (messages.empty());
    EXPECT_EQ (qv::CurveFiles::listShapes (shapes()).size(), 1);
}

TEST_F (CurveEditor, ExistingNameAsksBeforeReplacing)
{
    auto& e = open();
    fillSlots();
    saveThroughDialog (1, "Kept");
    const auto file = shapes().getChildFile ("Kept.quorcurve");
    const auto original = bytesOf (file);

    // Cancel keeps the bytes.
    saveThroughDialog (3, "Kept");
    ASSERT_TRUE (answerReplace != nullptr);
    EXPECT_EQ (replaceName, "Kept");
    EXPECT_EQ (replaceOwner, &e);
    EXPECT_EQ (dialogs::replaceQuestion ("Kept"), "A shape named Kept already exists.");
    answerReplace (0);
    EXPECT_EQ (bytesOf (file), original);

    // Replace writes the curve as it is when the answer comes.
    saveThroughDialog (3, " Kept ");
    processor.setCurve (3, bentCurve (qv::Curve::smooth));
    answerReplace (dialogs::replaceResult);
    EXPECT_EQ (qv::CurveFiles::readShape (file, shapes()).curve.toString(), bentCurve (qv::Curve::smooth).toString());
    EXPECT_TRUE (messages.empty());

    // Closed window: the late answer writes nothing.
    saveThroughDialog (0, "Kept");
    const auto now = bytesOf (file);
    editor.reset();
    answerReplace (dialogs::replaceResult);
    EXPECT_EQ (bytesOf (file), now);
}

TEST_F (CurveEditor, FailedSaveNamesTheRealFolder)
{
    open();
    ASSERT_TRUE (shapes().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (shapes().replaceWithText ("not a folder"));

    saveThroughDialog (0, "Anything");
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].title, "Could not save curve");
    EXPECT_EQ (messages[0].text, "Check access to the Quorvel/Curves folder in ~/.config/Application Support/pelquin.");
    EXPECT_TRUE (shapes().existsAsFile());
    EXPECT_EQ (shapes().loadFileAsString(), "not a folder");
}

TEST_F (CurveEditor, AReplacedDialogsLateAnswerLeavesItsSuccessorOpen)
{
    auto& e = open();

    e.showSaveCurveDialog (0);
    e.showSaveCurveDialog (2);
    ASSERT_EQ (answerDialog.size(), 2u);
    auto* second = e.curveSaveWindow.get();

    // The first dialog is gone; JUCE answers for it with 0 later.
    answerDialog[0] (0);
    answerDialog[0] (dialogs::saveResult);
    EXPECT_EQ (e.curveSaveWindow.get(), second);
    EXPECT_TRUE (messages.empty());

    second->getTextEditor ("name")->setText ("Second");
    answerDialog[1] (dialogs::saveResult);
    EXPECT_EQ (e.curveSaveWindow, nullptr);
    EXPECT_TRUE (shapes().getChildFile ("Second.quorcurve").existsAsFile());

    // Answered twice: the second answer finds no window of its own.
    answerDialog[1] (dialogs::saveResult);
    EXPECT_TRUE (messages.empty());

    // The window closes with the dialog open: the dialog goes with it and the answer does nothing.
    e.showSaveCurveDialog (1);
    editor.reset();
    answerDialog.back() (dialogs::saveResult);
    EXPECT_EQ (qv::CurveFiles::listShapes (shapes()).size(), 1);
}

TEST_F (CurveEditor, IndexesOutsideTheCurvesOpenNothing)
{
    auto& e = open();

    for (int index : { -1, 5, 99 })
    {
        e.showSaveCurveDialog (index);
        e.showLoadCurveMenu (index, e.loadShapeButton);
    }

    EXPECT_EQ (e.curveSaveWindow, nullptr);
    EXPECT_TRUE (shownDialogs.empty());
    EXPECT_TRUE (answerMenu == nullptr);
}
