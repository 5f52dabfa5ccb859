// The preset bar and the browser in the editor: the list's items and selection, the arrows,
// SAVE and SAVE AS with their dialogs (answered without a window), the browser's opening, pick
// and closes, and how the bar follows a state the editor did not load.
#include "EditorTestKit.h"

#include "Clock.h"
#include "CurveComponent.h"
#include "PresetBrowser.h"
#include "SnapshotKit.h"
#include "WindowTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace
{
using Editor = QuorvelAudioProcessorEditor;

struct BoxItem
{
    int id;
    juce::String text;
    bool separator;
};

std::vector<BoxItem> itemsOf (juce::ComboBox& box)
{
    std::vector<BoxItem> items;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.itemID, item.text, item.isSeparator });
    }
    return items;
}

// A curve none of the presets has, told apart by its text.
qv::Curve markedCurve (float y)
{
    qv::Curve curve;
    curve.numPoints = 3;
    curve.points[0] = { 0.0f, y, 0.0f };
    curve.points[1] = { 0.5f, 1.0f - y, 0.3f };
    curve.points[2] = { 1.0f, y, 0.0f };
    curve.mode = qv::Curve::linear;
    return curve;
}
} // namespace

class EditorPresetsTest : public EditorFixture
{
protected:
    // A user preset whose "drive" tells it apart; the processor's own values are put back.
    void writePreset (const juce::String& id, float drive)
    {
        const auto before = valueOf ("drive");
        setValue ("drive", drive);
        auto xml = processor.copyStateTree().createXml();
        setValue ("drive", before);
        ASSERT_NE (xml, nullptr);
        xml->setAttribute ("presetName", id);

        const auto file = defaultRoot().getChildFile (id + ".quorvel");
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (xml->writeTo (file));
    }

    float driveInFile (const juce::String& id) const
    {
        auto xml = juce::parseXML (defaultRoot().getChildFile (id + ".quorvel"));
        if (xml == nullptr)
            return -1.0f;
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "drive")
                return (float) param->getDoubleAttribute ("value");
        return -1.0f;
    }

    juce::String attributeOf (const juce::String& id, const char* name) const
    {
        auto xml = juce::parseXML (defaultRoot().getChildFile (id + ".quorvel"));
        return xml != nullptr ? xml->getStringAttribute (name) : juce::String ("<unreadable>");
    }

    // Opens the editor with its preset dialogs caught instead of shown.
    Editor& openCaught()
    {
        auto& e = open();
        e.presetDialogOpened = [this] (juce::AlertWindow& window) { dialogs.add (window.getName()); };
        return e;
    }

    // The title of the preset dialog that is open, or "" when none is.
    juce::String openDialog() const { return editor->saveAsWindow != nullptr ? editor->saveAsWindow->getName() : juce::String(); }

    void answer (int result, const juce::String& typed = {})
    {
        ASSERT_NE (editor->saveAsWindow, nullptr);
        if (typed.isNotEmpty())
            editor->saveAsWindow->getTextEditor ("name")->setText (typed, false);
        editor->presetDialogAnswered (editor->presetDialogId, result);
    }

    // What the dice path does after the processor rolled: the box reads "RANDOM", then the
    // common refresh after a state change.
    void rollTheDice()
    {
        processor.randomisePatch();
        editor->presetBox.setSelectedId (0, juce::dontSendNotification);
        editor->presetBox.setText ("RANDOM", juce::dontSendNotification);
        editor->afterPresetLoad();
    }

    void chooseInBox (const juce::String& text)
    {
        auto& box = editor->presetBox;
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
            {
                box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
                return;
            }
        ADD_FAILURE() << "no item " << text;
    }

    void tick (qv::Clock::Manual& clock, int ticks = 2)
    {
        for (int i = 0; i < ticks; ++i)
        {
            clock.advance (16.0);
            editor->timerCallback();
        }
    }

    juce::StringArray dialogs;
};

//==============================================================================
TEST_F (EditorPresetsTest, ItemsWithAndWithoutUserPresets)
{
    const char* factory[] = { "Init", "Chamber", "Steel Comb", "Tuned Body", "Dark Wood", "Driven Ring",
                              "Subtle Colour", "Wide Bloom" };

    for (const auto withUsers : { false, true })
    {
        if (withUsers)
        {
            writePreset ("Pads/Warm", 0.2f);
            writePreset ("Alpha", 0.3f);
        }

        auto& e = open();
        const auto items = itemsOf (e.presetBox);
        ASSERT_EQ (items.size(), withUsers ? 11u : 8u) << withUsers;

        for (int r = 0; r < 8; ++r)
        {
            EXPECT_EQ (items[(size_t) r].id, r + 1);
            EXPECT_EQ (items[(size_t) r].text, factory[r]);
        }

        if (withUsers)
        {
            EXPECT_TRUE (items[8].separator);
            EXPECT_EQ (items[9].id, 1000);
            EXPECT_EQ (items[9].text, "Alpha");
            EXPECT_EQ (items[10].id, 1001);
            EXPECT_EQ (items[10].text, "Pads/Warm");
        }
    }
}

TEST_F (EditorPresetsTest, TheBoxShowsTheCurrentName)
{
    writePreset ("Pads/Warm", 0.2f);
    writePreset ("Chamber", 0.4f); // a user preset at the root under a factory name

    struct Case
    {
        const char* current;
        int id;
        const char* text;
    };
    // No name, or one of no preset that is there, ticks nothing and claims no preset.
    const Case cases[] = {
        { "", 0, "UNSAVED" },
        { "Dark Wood", 5, "Dark Wood" },
        { "Chamber", 2, "Chamber" }, // the factory item comes first
        { "Pads/Warm", 1001, "Pads/Warm" },
        { "Gone/Away", 0, "UNSAVED" },
    };

    auto& e = open();
    for (const auto& c : cases)
    {
        e.presetManager.currentName = c.current;
        e.selectPresetInBox();
        EXPECT_EQ (e.presetBox.getSelectedId(), c.id) << c.current;
        EXPECT_EQ (e.presetBox.getText(), c.text) << c.current;
    }
}

TEST_F (EditorPresetsTest, ChoosingInTheBoxLoads)
{
    writePreset ("Pads/Warm", 0.3f);
    auto& e = open();

    chooseInBox ("Steel Comb");
    EXPECT_EQ (e.presetManager.currentName, "Steel Comb");
    EXPECT_EQ (e.presetBox.getSelectedId(), 3);

    chooseInBox ("Pads/Warm");
    EXPECT_EQ (e.presetManager.currentName, "Pads/Warm");
    EXPECT_NEAR (valueOf ("drive"), 0.3f, 1.0e-4f);
    EXPECT_EQ (e.presetBox.getText(), "Pads/Warm");

    // An item whose file went meanwhile loads nothing, and the box shows what is still loaded.
    writePreset ("Zed", 0.5f);
    e.browseClicked(); // rescans; the item appears
    e.browserClosed();
    ASSERT_TRUE (defaultRoot().getChildFile ("Zed.quorvel").deleteFile());
    chooseInBox ("Zed");
    EXPECT_EQ (e.presetManager.currentName, "Pads/Warm");
    EXPECT_EQ (e.presetBox.getText(), "Pads/Warm");
    EXPECT_NEAR (valueOf ("drive"), 0.3f, 1.0e-4f);
}

// The box's text after a roll or a history step is no item, even when a user preset has that
// name: nothing is selected, and choosing that preset then loads it.
TEST_F (EditorPresetsTest, TheDetachedTextSelectsNoItem)
{
    writePreset ("RANDOM", 0.42f);
    writePreset ("Pads/Warm", 0.3f);

    const std::pair<const char*, std::function<void (Editor&)>> steps[] {
        { "roll", [] (Editor& e) { e.audioProcessor.randomisePatch(); e.syncAfterPatchChange ("RANDOM"); } },
        { "roll and undo", [] (Editor& e)
          {
              e.audioProcessor.randomisePatch();
              e.undoClicked();
          } },
        { "browser opened and closed", [] (Editor& e) { e.browseClicked(); e.browserClosed(); } },
    };

    auto& e = open();
    chooseInBox ("Pads/Warm");
    ASSERT_EQ (e.presetManager.currentName, "Pads/Warm");

    for (const auto& [name, step] : steps)
    {
        SCOPED_TRACE (name);
        step (e);
        ASSERT_EQ (e.audioProcessor.presetStanding(), QuorvelAudioProcessor::PresetStanding::rolled);
        EXPECT_EQ (e.presetBox.getText(), "RANDOM");
        EXPECT_EQ (e.presetBox.getSelectedId(), 0) << "the text selected an item";
        EXPECT_EQ (e.presetBox.getNumItems(), 8 + 2) << "the items stay";
    }

    chooseInBox ("RANDOM");
    EXPECT_EQ (e.presetManager.currentName, "RANDOM");
    EXPECT_NEAR (valueOf ("drive"), 0.42f, 1.0e-4f);
    EXPECT_EQ (e.audioProcessor.presetStanding(), QuorvelAudioProcessor::PresetStanding::preset);
    EXPECT_NE (e.presetBox.getSelectedId(), 0);
}

TEST_F (EditorPresetsTest, ArrowsWrap)
{
    struct Case
    {
        bool users;
        const char* from;
        int delta;
        const char* to;
    };
    const Case cases[] = {
        { false, "Init", -1, "Wide Bloom" }, { false, "Wide Bloom", 1, "Init" },
        { true, "Init", -1, "Pads/Warm" },   { true, "Pads/Warm", 1, "Init" },
        { true, "Wide Bloom", 1, "Alpha" },  { true, "Nowhere", 1, "Init" },
        { true, "Nowhere", -1, "Init" },
    };

    for (const auto& c : cases)
    {
        if (c.users)
        {
            writePreset ("Alpha", 0.1f);
            writePreset ("Pads/Warm", 0.2f);
        }

        auto& e = open();
        e.presetManager.currentName = c.from;
        e.stepPreset (c.delta);
        EXPECT_EQ (e.presetManager.currentName, c.to) << c.from << " " << c.delta;
        EXPECT_EQ (e.presetBox.getText(), c.to) << c.from << " " << c.delta;
        EXPECT_NE (e.presetBox.getSelectedId(), 0) << c.from << " " << c.delta;
    }
}

TEST_F (EditorPresetsTest, SaveAsksForANameWhenItWouldOverwriteTheWrongThing)
{
    writePreset ("Mine", 0.1f);

    struct Case
    {
        const char* name;
        std::function<void()> before;
    };
    const Case cases[] = {
        { "factory name", [this] { chooseInBox ("Chamber"); } },
        { "empty name", [this] { editor->presetManager.currentName = {}; } },
        { "after a roll", [this] { chooseInBox ("Mine"); rollTheDice(); } },
        { "after an undo to a roll", [this]
          {
              chooseInBox ("Mine");
              rollTheDice();
              rollTheDice();
              chooseInBox ("Mine");
              processor.undoPatch();
              editor->presetBox.setText ("RANDOM", juce::dontSendNotification);
              editor->afterPresetLoad();
          } },
    };

    for (const auto& c : cases)
    {
        auto& e = openCaught();
        const auto file = defaultRoot().getChildFile ("Mine.quorvel");
        const auto bytes = readBytes (file);
        c.before();

        e.saveClicked();
        EXPECT_EQ (openDialog(), "Save preset") << c.name;
        EXPECT_EQ (readBytes (file), bytes) << c.name;
        answer (0);
    }

    // A preset the box names is saved over without asking.
    auto& e = openCaught();
    chooseInBox ("Mine");
    setValue ("drive", 0.7f);
    e.saveClicked();
    EXPECT_EQ (openDialog(), "");
    EXPECT_NEAR (driveInFile ("Mine"), 0.7f, 1.0e-4f);
}

TEST_F (EditorPresetsTest, SaveAsWritesTheNestedFileAndSelectsIt)
{
    auto& e = openCaught();
    e.showSaveAsDialog();
    ASSERT_EQ (openDialog(), "Save preset");
    EXPECT_EQ (e.saveAsWindow->getTextEditorContents ("name"), "Init");

    setValue ("drive", 0.6f);
    answer (1, "  Pads /  Warm  ");

    EXPECT_TRUE (defaultRoot().getChildFile ("Pads/Warm.quorvel").existsAsFile());
    EXPECT_NEAR (driveInFile ("Pads/Warm"), 0.6f, 1.0e-4f);
    EXPECT_EQ (e.presetManager.currentName, "Pads/Warm");
    EXPECT_EQ (e.presetBox.getSelectedId(), 1000);
    EXPECT_EQ (e.presetBox.getText(), "Pads/Warm");
    EXPECT_EQ (openDialog(), "");
}

TEST_F (EditorPresetsTest, BlankOrEscapingNamesWriteNothing)
{
    auto& e = openCaught();
    const auto outside = defaultRoot().getParentDirectory().getChildFile ("evil.quorvel");

    e.showSaveAsDialog();
    answer (1, "   ");
    EXPECT_EQ (openDialog(), "") << "a blank name closes the dialog";

    for (const auto* typed : { "../evil", "a/../../evil", ".", "Pads/.." })
    {
        e.showSaveAsDialog();
        answer (1, typed);

        // The failure says so, then the dialog comes back with what was typed.
        EXPECT_EQ (openDialog(), "Preset not saved") << typed;
        answer (1);
        ASSERT_EQ (openDialog(), "Save preset") << typed;
        EXPECT_EQ (e.saveAsWindow->getTextEditorContents ("name"), typed);
        answer (0);
    }

    EXPECT_FALSE (outside.exists());
    EXPECT_TRUE (e.presetManager.names.isEmpty());
    EXPECT_EQ (e.presetBox.getNumItems(), 8);
}

// SAVE that cannot write says so, and the box keeps naming the preset.
TEST_F (EditorPresetsTest, AFailedSaveSaysSo)
{
    writePreset ("Mine", 0.1f);
    auto& e = openCaught();
    chooseInBox ("Mine");

    // Something that is no file now stands where the preset was.
    const auto file = defaultRoot().getChildFile ("Mine.quorvel");
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.createDirectory().wasOk());

    e.saveClicked();
    EXPECT_EQ (openDialog(), "Preset not saved");
    answer (1);
    EXPECT_EQ (openDialog(), "") << "nothing was typed, so no dialog comes back";
    EXPECT_EQ (e.presetManager.currentName, "Mine");
    EXPECT_EQ (e.presetBox.getText(), "Mine");
}

TEST_F (EditorPresetsTest, OverwritingAsks)
{
    writePreset ("Big Hall", 0.1f);
    auto& e = openCaught();
    setValue ("drive", 0.9f);

    e.showSaveAsDialog();
    answer (1, "Big Hall");
    EXPECT_EQ (openDialog(), "Replace preset?");
    answer (0);
    EXPECT_NEAR (driveInFile ("Big Hall"), 0.1f, 1.0e-4f) << "Cancel keeps the file";
    EXPECT_EQ (e.presetManager.currentName, "Init");

    e.showSaveAsDialog();
    answer (1, "Big Hall");
    answer (1);
    EXPECT_NEAR (driveInFile ("Big Hall"), 0.9f, 1.0e-4f);
    EXPECT_EQ (e.presetBox.getText(), "Big Hall");
}

TEST_F (EditorPresetsTest, AReplacedDialogsLateAnswerDoesNothing)
{
    auto& e = openCaught();
    e.showSaveAsDialog();
    const auto first = e.presetDialogId;
    e.saveAsWindow->getTextEditor ("name")->setText ("First", false);

    e.showSaveAsDialog();
    auto* second = e.saveAsWindow.get();
    e.presetDialogAnswered (first, 1);

    EXPECT_EQ (e.saveAsWindow.get(), second) << "the newer dialog stays open";
    EXPECT_FALSE (defaultRoot().getChildFile ("First.quorvel").exists());
    EXPECT_FALSE (defaultRoot().getChildFile ("Init.quorvel").exists());

    answer (1, "Second");
    EXPECT_TRUE (defaultRoot().getChildFile ("Second.quorvel").existsAsFile());
}

// The browser renames and deletes presets: the box's items follow at once, while the browser is
// still open, and whatever item is chosen, the loaded state is that item's file.
TEST_F (EditorPresetsTest, TheBoxStaysRightAfterTheBrowserRenamesAndDeletes)
{
    writePreset ("A", 0.1f);
    writePreset ("B", 0.2f);
    writePreset ("C", 0.3f);
    auto& e = open();

    e.browseClicked();
    auto& browser = e.presetBrowser;
    auto infoOf = [&] (const juce::String& id)
    {
        for (const auto& info : e.presetManager.infos)
            if (info.id == id)
                return info;
        ADD_FAILURE() << id;
        return PresetManager::PresetInfo {};
    };
    PresetBrowser::deleteConfirmed (&browser, infoOf ("A"));
    PresetBrowser::renameTo (&browser, infoOf ("B"), "Zed");
    ASSERT_EQ (e.presetManager.names, juce::StringArray ({ "C", "Zed" }));
    ASSERT_TRUE (browser.isVisible());

    juce::StringArray users;
    for (const auto& item : itemsOf (e.presetBox))
        if (item.id >= 1000)
            users.add (item.text);
    EXPECT_EQ (users, e.presetManager.names);

    for (const auto& item : users)
    {
        chooseInBox (item);
        EXPECT_EQ (e.presetManager.currentName, item);
        EXPECT_NEAR (valueOf ("drive"), driveInFile (item), 1.0e-4f) << item;
        EXPECT_EQ (e.presetBox.getText(), item);
    }
}

// Files whose names no id spells as they are (a Latin-1 name, a factory-like one with ':') beside
// a folder whose name is not UTF-8: the window opens, lists each readably, and loads it from the
// box, the arrows and the browser, as the file's own preset and never as a factory one.
TEST_F (EditorPresetsTest, NamesThatAreNotUtf8OrReadAsFactoryOnesListAndLoad)
{
    const auto fffd = juce::String::fromUTF8 ("\xef\xbf\xbd"), colon = juce::String::fromUTF8 ("\xea\x9e\x89");
    const auto root = defaultRoot().getFullPathName().toStdString() + "/";
    const auto writeAs = [&] (const std::string& name, float drive)
    {
        writePreset ("Staged", drive);
        ASSERT_EQ (::rename ((root + "Staged.quorvel").c_str(), (root + name).c_str()), 0) << name;
    };
    writePreset ("Alpha", 0.3f);
    writeAs ("\xe0 la carte du soir.quorvel", 0.6f);
    writeAs ("factory:Steel Comb.quorvel", 0.7f);
    ASSERT_EQ (::mkdir ((root + "\xe9t\xe9").c_str(), 0755), 0);
    writeAs ("\xe9t\xe9/Inner.quorvel", 0.8f);

    auto& e = open();
    const auto latin1 = fffd + " la carte du soir", factoryLike = "factory" + colon + "Steel Comb";
    juce::StringArray users;
    for (const auto& item : itemsOf (e.presetBox))
        if (item.id >= 1000)
            users.add (item.text);
    EXPECT_EQ (users, juce::StringArray (latin1, "Alpha", factoryLike));

    chooseInBox (latin1);
    EXPECT_NEAR (valueOf ("drive"), 0.6f, 1.0e-4f);
    chooseInBox (factoryLike);
    EXPECT_NEAR (valueOf ("drive"), 0.7f, 1.0e-4f);
    EXPECT_EQ (e.presetBox.getSelectedId(), 1002) << "the tick is on the user preset, not on Steel Comb";

    // The arrows step on from the user preset's own place: back to Alpha, not to Chamber.
    e.presetPrevButton.onClick();
    EXPECT_EQ (e.presetManager.currentId(), "Alpha");
    e.presetNextButton.onClick();
    EXPECT_EQ (e.presetManager.currentId(), factoryLike);
    EXPECT_EQ (e.presetBox.getSelectedId(), 1002);

    e.browseClicked();
    e.presetBrowser.onLoad (latin1);
    EXPECT_NEAR (valueOf ("drive"), 0.6f, 1.0e-4f);
    EXPECT_EQ (e.presetBox.getSelectedId(), 1000);
}

TEST_F (EditorPresetsTest, APickLoadsAndHidesTheBrowser)
{
    writePreset ("Pads/Warm", 0.4f);
    auto& e = open();

    e.browseClicked();
    e.presetBrowser.onLoad ("factory:Dark Wood");
    EXPECT_EQ (e.presetManager.currentName, "Dark Wood");
    EXPECT_EQ (e.presetBox.getSelectedId(), 5);
    EXPECT_FALSE (e.presetBrowser.isVisible());

    e.browseClicked();
    e.presetBrowser.onLoad ("Pads/Warm");
    EXPECT_EQ (e.presetBox.getSelectedId(), 1000);
    EXPECT_NEAR (valueOf ("drive"), 0.4f, 1.0e-4f);

    // Neither an unknown factory name nor a missing file loads anything.
    for (const auto* id : { "factory:Nope", "Missing" })
    {
        e.browseClicked();
        e.presetBrowser.onLoad (id);
        EXPECT_EQ (e.presetManager.currentName, "Pads/Warm") << id;
        EXPECT_EQ (e.presetBox.getText(), "Pads/Warm") << id;
        EXPECT_FALSE (e.presetBrowser.isVisible()) << id;
    }
}

// The steps: "Init" saved as a user preset while the factory Init is loaded. Both are
// listed, told apart in the list, and the bar, the arrows, SAVE, a reopened window and the
// browser all follow the one that is loaded.
TEST_F (EditorPresetsTest, AUserPresetNamedLikeAFactoryOneIsToldApart)
{
    writePreset ("Alpha", 0.1f);
    writePreset ("Pads/Warm", 0.2f);
    auto& e = openCaught();
    ASSERT_EQ (e.presetManager.currentId(), "factory:Init");

    setValue ("drive", 0.6f);
    e.showSaveAsDialog();
    answer (1, "Init");
    EXPECT_EQ (openDialog(), "") << "saved without asking";
    ASSERT_TRUE (defaultRoot().getChildFile ("Init.quorvel").existsAsFile());
    EXPECT_EQ (e.presetManager.currentId(), "Init");
    EXPECT_EQ (e.presetBox.getSelectedId(), 1001) << "the user Init, not the factory one";

    // The factory items carry their tag; the user items none.
    for (juce::PopupMenu::MenuItemIterator it (*e.presetBox.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator)
        {
            EXPECT_EQ (item.shortcutKeyDescription, item.itemID < 1000 ? "FACTORY" : "") << item.text;
        }
    }

    struct Step
    {
        int delta;
        const char* id;
        int item;
    };
    const Step steps[] { { +1, "Pads/Warm", 1002 }, { -1, "Init", 1001 }, { -1, "Alpha", 1000 },
                         { +1, "Init", 1001 },      { -1, "Alpha", 1000 }, { -1, "factory:Wide Bloom", 8 } };
    for (const auto& step : steps)
    {
        e.stepPreset (step.delta);
        EXPECT_EQ (e.presetManager.currentId(), step.id) << step.delta;
        EXPECT_EQ (e.presetBox.getSelectedId(), step.item) << step.id;
    }

    // Chosen in the list, it is the user one that loads, and SAVE writes it without asking.
    e.presetBox.setSelectedId (1001, juce::sendNotificationSync);
    EXPECT_EQ (e.presetManager.currentId(), "Init");
    EXPECT_NEAR (valueOf ("drive"), 0.6f, 1.0e-4f);
    setValue ("drive", 0.7f);
    e.saveClicked();
    EXPECT_EQ (openDialog(), "");
    EXPECT_NEAR (driveInFile ("Init"), 0.7f, 1.0e-4f);

    // The browser opens on it.
    e.browseClicked();
    EXPECT_EQ (e.presetBrowser.selectedId, "Init");
    e.browserClosed();

    // A window opened again knows it from the state.
    auto& again = open();
    EXPECT_EQ (again.presetManager.currentId(), "Init");
    EXPECT_EQ (again.presetBox.getSelectedId(), 1001);

    // So do an undo back from a roll, and a host's restore of a project saved with it.
    again.presetBox.setSelectedId (1001, juce::sendNotificationSync);
    juce::MemoryBlock project;
    processor.getStateInformation (project);
    again.audioProcessor.randomisePatch();
    again.syncAfterPatchChange ("RANDOM");
    chooseInBox ("Init"); // the factory one
    ASSERT_TRUE (again.audioProcessor.canUndoPatch());
    again.undoClicked();
    EXPECT_EQ (again.presetManager.currentId(), "Init");
    EXPECT_EQ (again.presetBox.getSelectedId(), 1001);

    qv::Clock::Manual clock (1000.0);
    chooseInBox ("Chamber");
    processor.setStateInformation (project.getData(), (int) project.getSize());
    tick (clock);
    EXPECT_EQ (again.presetManager.currentId(), "Init");
    EXPECT_EQ (again.presetBox.getSelectedId(), 1001);

    again.stepPreset (+1);
    EXPECT_EQ (again.presetManager.currentId(), "Pads/Warm");

    // The factory Init stays itself.
    chooseInBox ("Init");
    EXPECT_EQ (again.presetManager.currentId(), "factory:Init");
    EXPECT_EQ (again.presetBox.getSelectedId(), 1);
    again.stepPreset (+1);
    EXPECT_EQ (again.presetManager.currentId(), "factory:Chamber");
}

// The browser opens with the loaded preset selected and in view, also one deep in a long list;
// after a roll, which is no preset's, with nothing selected and an empty pane.
TEST_F (EditorPresetsTest, TheBrowserOpensOnTheLoadedPreset)
{
    for (int i = 1; i <= 80; ++i)
        writePreset ("Deep/Preset " + juce::String (i), 0.01f * (float) i);
    auto& e = open();
    auto& browser = e.presetBrowser;

    const auto inView = [&browser] (const juce::String& id)
    {
        int row = -1;
        for (size_t i = 0; i < browser.rows.size(); ++i)
            if (browser.rows[i].id == id)
                row = (int) i;
        if (row < 0 || ! browser.table.isRowSelected (row))
            return false;

        const auto* view = browser.table.getViewport();
        const auto top = row * browser.table.getRowHeight();
        return top >= view->getViewPositionY() && top + browser.table.getRowHeight() <= view->getViewPositionY() + view->getViewHeight();
    };

    const std::pair<const char*, std::function<void()>> loads[] {
        { "factory:Chamber", [this] { chooseInBox ("Chamber"); } },
        { "Deep/Preset 77", [this] { chooseInBox ("Deep/Preset 77"); } },
        { "Deep/Preset 3", [this] { editor->presetBrowser.onLoad ("Deep/Preset 3"); } },
        { "factory:Wide Bloom", [this] { editor->presetBrowser.onLoad ("factory:Wide Bloom"); } },
    };

    for (const auto& [id, load] : loads)
    {
        SCOPED_TRACE (id);
        load();
        e.browseClicked();
        EXPECT_EQ (browser.selectedId, id);
        EXPECT_TRUE (inView (id));
        EXPECT_EQ (browser.nameEditor.getText(), juce::String (id).fromLastOccurrenceOf (":", false, false)
                                                     .fromLastOccurrenceOf ("/", false, false));

        // Another row chosen in the browser is not what opens next time.
        browser.table.selectRow (0);
        e.browserClosed();
    }

    rollTheDice();
    e.browseClicked();
    EXPECT_TRUE (browser.selectedId.isEmpty());
    EXPECT_EQ (browser.table.getNumSelectedRows(), 0);
    EXPECT_TRUE (browser.nameEditor.getText().isEmpty()) << "the pane shows no preset that is not loaded";
}

// A source or a search left from last time that would hide the loaded preset goes when the browser
// opens (only what hides it), so the list and the pane show the loaded preset, never another one.
TEST_F (EditorPresetsTest, TheBrowserOpensOnTheLoadedPresetWhateverItWasLeftShowing)
{
    writePreset ("Alpha", 0.1f);
    writePreset ("Pads/Warm", 0.2f);
    auto& e = open();
    auto& browser = e.presetBrowser;

    struct Case
    {
        const char* source; // the label of the source left chosen
        const char* search;
        const char* loaded;
        bool sourceStays, searchStays;
    };
    const Case cases[] {
        { "User", "", "factory:Chamber", false, true },
        { "All Presets", "nothing matches this", "Pads/Warm", true, false },
        { "User", "warm", "Pads/Warm", true, true },
        { "Factory", "Bloom", "Alpha", false, false },
        { "# Wide", "", "factory:Wide Bloom", true, true },
        { "# Wide", "", "factory:Steel Comb", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.source) + " / " + c.search + " / " + c.loaded);
        e.browseClicked();
        bool found = false;
        for (const auto& source : browser.sources)
            if (source.label == c.source)
            {
                browser.filterLabel = source.label;
                browser.filterCategory = source.category;
                browser.filterTag = source.tag;
                browser.filterFolder = source.folder;
                browser.filterKind = source.kind;
                found = true;
            }
        ASSERT_TRUE (found);
        browser.searchBox.setText (c.search, false);
        browser.rebuild();
        e.browserClosed();

        // Loaded with the arrows from the preset before, as a user would.
        const juce::String loaded (c.loaded);
        for (int i = 0; i < 20 && e.presetManager.currentId() != loaded; ++i)
            e.stepPreset (1);
        ASSERT_EQ (e.presetManager.currentId(), loaded);

        e.browseClicked();
        EXPECT_EQ (browser.selectedId, loaded);
        ASSERT_EQ (browser.table.getNumSelectedRows(), 1);
        EXPECT_EQ (browser.rows[(size_t) browser.table.getSelectedRow()].id, loaded);
        EXPECT_EQ (browser.nameEditor.getText(), loaded.fromLastOccurrenceOf (":", false, false).fromLastOccurrenceOf ("/", false, false));
        EXPECT_EQ (browser.filterLabel, c.sourceStays ? juce::String (c.source) : juce::String ("All Presets"));
        EXPECT_EQ (browser.searchBox.getText(), c.searchStays ? juce::String (c.search) : juce::String());
        e.browserClosed();
    }
}

// The loaded preset renamed, moved and then deleted in the browser: the bar follows at once, under
// the browser, and the browser keeps it selected with its pane, also where the search or the
// source it was found by would now hide it. Once it is deleted the bar claims
// no preset (no item ticked, also in a window opened again and after a relaunch), and every item,
// the factory Init among them, loads when chosen.
TEST_F (EditorPresetsTest, TheBarFollowsTheLoadedPresetThroughRenamesMovesAndItsDeletion)
{
    writePreset ("Pads/Warm", 0.2f);
    writePreset ("Alpha", 0.1f);
    auto& e = openCaught();
    auto& browser = e.presetBrowser;
    chooseInBox ("Pads/Warm");
    e.browseClicked();
    ASSERT_EQ (browser.selectedId, "Pads/Warm");

    const auto rowOf = [&] (const juce::String& id)
    {
        for (const auto& info : e.presetManager.infos)
            if (info.id == id)
                return info;
        ADD_FAILURE() << id;
        return PresetManager::PresetInfo {};
    };
    const auto folders = e.presetManager.folders;

    const auto leaveFilters = [&] (const juce::String& search, const juce::String& folder)
    {
        browser.searchBox.setText (search, false);
        browser.filterLabel = folder.isEmpty() ? juce::String ("All Presets") : "/ " + folder;
        browser.filterFolder = folder;
        browser.rebuild();
    };

    const std::pair<const char*, std::function<void()>> steps[] {
        { "Pads/Cold", [&]
          {
              leaveFilters ("warm", {});
              PresetBrowser::renameTo (&browser, rowOf ("Pads/Warm"), "Cold");
          } },
        { "Cold", [&]
          {
              leaveFilters ({}, "Pads");
              PresetBrowser::handleRowMenuResult (&browser, PresetBrowser::moveToTopLevelId, rowOf ("Pads/Cold"), folders);
          } },
        { "Pads/Cold", [&]
          { PresetBrowser::handleRowMenuResult (&browser, PresetBrowser::moveToFolderBaseId + folders.indexOf ("Pads"), rowOf ("Cold"), folders); } },
        { "New/Deep/Cold", [&]
          { PresetBrowser::moveIntoNewFolder (&browser, rowOf ("Pads/Cold"), "New/Deep"); } },
    };

    for (const auto& [id, step] : steps)
    {
        SCOPED_TRACE (id);
        step();
        EXPECT_EQ (e.presetManager.currentId(), id);
        EXPECT_EQ (e.presetBox.getText(), id) << "the bar shows the new name before the browser closes";
        EXPECT_GE (e.presetBox.getSelectedId(), 1000);
        EXPECT_EQ (browser.selectedId, id) << "still selected";
        ASSERT_EQ (browser.table.getNumSelectedRows(), 1);
        EXPECT_EQ (browser.rows[(size_t) browser.table.getSelectedRow()].id, id);
        EXPECT_EQ (browser.nameEditor.getText(), "Cold") << "with its pane";
    }

    PresetBrowser::deleteConfirmed (&browser, rowOf ("New/Deep/Cold"));
    EXPECT_EQ (e.presetBox.getText(), "UNSAVED");
    EXPECT_EQ (e.presetBox.getSelectedId(), 0) << "no item is ticked";
    EXPECT_NEAR (valueOf ("drive"), 0.2f, 1.0e-4f) << "the deleted preset's sound stays";
    browser.doneButton.onClick();
    EXPECT_EQ (e.presetBox.getText(), "UNSAVED");
    EXPECT_EQ (e.presetBox.getSelectedId(), 0);

    // SAVE asks for a name rather than bringing the deleted file back.
    e.saveClicked();
    EXPECT_EQ (openDialog(), "Save preset");
    answer (0);

    // A window opened again, and a relaunch (a new processor given the saved state, as the
    // Standalone does), say the same.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    QuorvelAudioProcessor relaunched;
    relaunched.setStateInformation (saved.getData(), (int) saved.getSize());
    {
        Editor inRelaunched (relaunched);
        EXPECT_EQ (inRelaunched.presetBox.getText(), "UNSAVED") << "relaunched";
        EXPECT_EQ (inRelaunched.presetBox.getSelectedId(), 0) << "relaunched";
    }

    auto& again = open();
    EXPECT_EQ (again.presetBox.getText(), "UNSAVED");
    EXPECT_EQ (again.presetBox.getSelectedId(), 0);
    again.browseClicked();
    EXPECT_TRUE (again.presetBrowser.selectedId.isEmpty()) << "the browser opens on no preset";
    again.browserClosed();

    // Every item loads when chosen: the factory Init too.
    chooseInBox ("Init");
    EXPECT_EQ (editor->presetManager.currentId(), "factory:Init");
    EXPECT_EQ (editor->presetBox.getSelectedId(), 1);
    EXPECT_NEAR (valueOf ("drive"), 0.0f, 1.0e-4f);
}

// A user preset deleted outside the window: the bar stops claiming it within a few ticks of the
// refresh timer, the browser opens on no preset, and the arrows go on from the first factory preset.
TEST_F (EditorPresetsTest, APresetDeletedOutsideIsNoLongerClaimed)
{
    qv::Clock::Manual clock (1000.0);
    writePreset ("Alpha", 0.1f);
    writePreset ("Pads/Warm", 0.2f);
    auto& e = open();
    chooseInBox ("Pads/Warm");
    ASSERT_EQ (e.presetBox.getSelectedId(), 1001);

    ASSERT_TRUE (defaultRoot().getChildFile ("Pads/Warm.quorvel").deleteFile());
    tick (clock, 16);
    EXPECT_EQ (e.presetBox.getText(), "UNSAVED");
    EXPECT_EQ (e.presetBox.getSelectedId(), 0);
    for (const auto& item : itemsOf (e.presetBox))
        EXPECT_NE (item.text, "Pads/Warm") << "the gone preset is offered still";

    e.browseClicked();
    EXPECT_TRUE (e.presetBrowser.selectedId.isEmpty());
    e.browserClosed();
    EXPECT_EQ (e.presetBox.getText(), "UNSAVED");

    e.stepPreset (1);
    EXPECT_EQ (e.presetManager.currentId(), "factory:Init");
    EXPECT_EQ (e.presetBox.getSelectedId(), 1);
}

TEST_F (EditorPresetsTest, BrowseOpensOutOfTheButtonAndTheClosesHideIt)
{
    qv::Clock::Manual clock (1000.0);
    auto& e = open();
    auto& browser = e.presetBrowser;

    e.browseClicked();
    EXPECT_TRUE (browser.isVisible());
    EXPECT_TRUE (browser.isTimerRunning());
    EXPECT_EQ (browser.pose, 0.0f);
    EXPECT_EQ (browser.target, 1.0f);
    ASSERT_TRUE (browser.hasPivot);

    // The pivot is BROWSE's centre; the browser is laid out in canvas units.
    const auto centre = e.getLocalPoint (&e.browseButton, e.browseButton.getLocalBounds().getCentre()).toFloat();
    const auto pivotInEditor = (browser.pivot + browser.getPosition().toFloat()) * browser.layoutScale;
    EXPECT_NEAR (pivotInEditor.x, centre.x, 1.0f);
    EXPECT_NEAR (pivotInEditor.y, centre.y, 1.0f);

    for (int i = 0; i < 60 && browser.isTimerRunning(); ++i)
    {
        clock.advance (16.0);
        browser.timerCallback();
    }
    EXPECT_EQ (browser.pose, 1.0f);

    // Escape: hidden at once, no transition.
    EXPECT_TRUE (browser.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (browser.isVisible());
    EXPECT_FALSE (e.crtOverlay.isVisible());

    // DONE: hidden, and the transition covers the whole editor.
    e.browseClicked();
    browser.doneButton.onClick();
    EXPECT_FALSE (browser.isVisible());
    EXPECT_TRUE (e.crtOverlay.isVisible());
    EXPECT_TRUE (e.crtOverlay.isRunning());
    EXPECT_EQ (e.crtOverlay.getBounds(), e.getLocalBounds());

    // Without an OpenGL frame (no window here) the overlay still gives the editor back.
    clock.advance (CrtPushThroughGL::limitMs + 20.0);
    e.crtOverlay.timerCallback();
    EXPECT_FALSE (e.crtOverlay.isVisible());
    EXPECT_FALSE (e.crtOverlay.isRunning());

    e.browseClicked();
    browser.doneButton.onClick();
    ASSERT_TRUE (e.crtOverlay.isRunning());

    // BROWSE again cuts the transition off.
    e.browseClicked();
    EXPECT_FALSE (e.crtOverlay.isVisible());
    EXPECT_FALSE (e.crtOverlay.isRunning());
    e.browserClosed();

    // DONE on a hidden browser does nothing.
    browser.doneButton.onClick();
    EXPECT_FALSE (e.crtOverlay.isVisible());
}

// The browser's DONE is the solid accent button.
TEST_F (EditorPresetsTest, DoneIsTheSolidButton)
{
    auto& e = open();
    EXPECT_NE (dynamic_cast<SolidButton*> (&e.presetBrowser.doneButton), nullptr);
    EXPECT_EQ (e.presetBrowser.doneButton.getButtonText(), "DONE");
}

// Stars and notes given in the browser to the current preset survive the next SAVE.
TEST_F (EditorPresetsTest, SaveKeepsWhatTheBrowserWrote)
{
    writePreset ("A", 0.1f);
    auto& e = openCaught();
    chooseInBox ("A");

    e.browseClicked();
    auto& browser = e.presetBrowser;
    int row = -1;
    for (size_t i = 0; i < browser.rows.size(); ++i)
        if (browser.rows[i].id == "A")
            row = (int) i;
    ASSERT_GE (row, 0);
    browser.table.selectRow (row);
    ASSERT_EQ (browser.selectedId, "A");
    browser.stars.onChange (5);
    browser.notesEditor.setText ("Keep me", false);
    browser.doneButton.onClick();

    setValue ("drive", 0.8f);
    e.saveClicked();
    EXPECT_EQ (openDialog(), "");
    EXPECT_NEAR (driveInFile ("A"), 0.8f, 1.0e-4f);
    EXPECT_EQ (attributeOf ("A", "rating"), "5");
    EXPECT_EQ (attributeOf ("A", "notes"), "Keep me");
}

//==============================================================================
// A host restores another state from its own thread while the window is open.
TEST_F (EditorPresetsTest, FollowsAHostsRestore)
{
    qv::Clock::Manual clock (1000.0);
    writePreset ("Mine", 0.1f);
    auto& e = openCaught();
    chooseInBox ("Mine");
    e.editingCurve = 1; // as while the curve editor is open on curve 2

    juce::MemoryBlock restored;
    {
        QuorvelAudioProcessor other;
        for (int k = 0; k < 5; ++k)
            other.setCurve (k, markedCurve (0.1f * (float) (k + 1)));
        other.setStateProperty ("presetName", "Session Patch");
        other.getStateInformation (restored);
    }

    std::thread host ([&] { processor.setStateInformation (restored.getData(), (int) restored.getSize()); });
    host.join();

    // While a curve is dragged the editor waits.
    e.curves[0].view->dragPoint = 1;
    tick (clock, 4);
    EXPECT_NE (e.curves[0].view->curve.toString(), markedCurve (0.1f).toString());
    EXPECT_EQ (e.presetBox.getText(), "Mine");
    e.curves[0].view->dragPoint = -1;

    tick (clock);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (e.curves[(size_t) k].view->curve.toString(), markedCurve (0.1f * (float) (k + 1)).toString()) << k;
    EXPECT_EQ (e.bigCurve->curve.toString(), markedCurve (0.2f).toString());
    EXPECT_EQ (e.interpBox.getSelectedId(), qv::Curve::linear + 1);
    EXPECT_EQ (e.presetBox.getText(), "UNSAVED") << "no preset here has the name the state carries";

    // A drag now starts from the restored shape, and later ticks leave the views alone.
    e.curves[0].view->dragPoint = 0;
    tick (clock, 4);
    EXPECT_EQ (e.curves[0].view->curve.toString(), markedCurve (0.1f).toString());
    e.curves[0].view->dragPoint = -1;

    // SAVE asks, so the host's patch does not go into the preset loaded before.
    const auto bytes = readBytes (defaultRoot().getChildFile ("Mine.quorvel"));
    e.saveClicked();
    ASSERT_EQ (openDialog(), "Save preset");
    EXPECT_EQ (e.saveAsWindow->getTextEditorContents ("name"), "Session Patch");
    answer (0);
    EXPECT_EQ (readBytes (defaultRoot().getChildFile ("Mine.quorvel")), bytes);

    // The editor's own load counts as its own: the box keeps naming it, and SAVE saves.
    chooseInBox ("Mine");
    tick (clock, 4);
    EXPECT_EQ (e.presetBox.getText(), "Mine");
    e.saveClicked();
    EXPECT_EQ (openDialog(), "");
}

//==============================================================================
// "The state is no longer the loaded preset" lived only in the window: a host that closes the
// window (many do when it is hidden, or the track changes) forgot it, and SAVE then wrote a rolled
// patch over the preset that was loaded before.
TEST_F (EditorPresetsTest, AReopenedWindowStillAsksBeforeSavingOverThePreset)
{
    if (! qv::test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    writePreset ("Mine", 0.1f);
    writePreset ("Other", 0.6f);
    juce::MemoryBlock otherProject;
    {
        QuorvelAudioProcessor other;
        PresetManager (other.apvts).loadUser ("Other");
        other.getStateInformation (otherProject);
    }

    const auto onScreen = [this]() -> Editor&
    {
        auto& e = openCaught();
        e.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        e.setVisible (true);
        return e;
    };
    const auto roll = [this] (Editor& e)
    {
        const auto entries = processor.patchHistory.size();
        e.diceButton.onClick();
        for (int i = 0; i < 100 && processor.patchHistory.size() == entries; ++i)
            qv::test::pump (10);
        ASSERT_GT (processor.patchHistory.size(), entries);
    };

    struct Case
    {
        const char* what;
        std::function<void (Editor&)> leavePreset;
        const char* box; // what the reopened window's box shows
    };
    const Case cases[] {
        { "a roll", roll, "RANDOM" },
        { "an undo", [&] (Editor& e) { roll (e); roll (e); e.undoButton.onClick(); }, "RANDOM" },
        { "a redo", [&] (Editor& e) { roll (e); e.undoButton.onClick(); e.redoButton.onClick(); }, "RANDOM" },
        { "a host's restore", [&] (Editor&) { processor.setStateInformation (otherProject.getData(), (int) otherProject.getSize()); }, "Other" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = defaultRoot().getChildFile ("Mine.quorvel");
        const auto bytes = readBytes (file);

        auto& e = onScreen();
        chooseInBox ("Mine");
        ASSERT_EQ (e.presetBox.getText(), "Mine");
        c.leavePreset (e);

        // Closed and opened again on the same processor.
        editor.reset();
        auto& again = onScreen();
        EXPECT_EQ (again.presetBox.getText(), c.box);
        EXPECT_EQ (again.presetBox.getSelectedId(), juce::String (c.box) == "RANDOM" ? 0 : 1001);

        again.saveButton.triggerClick();
        qv::test::pump (30);
        EXPECT_EQ (openDialog(), "Save preset");
        answer (0);
        EXPECT_EQ (readBytes (file), bytes);
        editor.reset();
    }

    // A preset load or save makes the state the preset's again, in this window and the next.
    onScreen();
    chooseInBox ("Mine");
    editor.reset();
    auto& again = onScreen();
    EXPECT_EQ (again.presetBox.getText(), "Mine");
    again.saveClicked();
    EXPECT_EQ (openDialog(), "");
}

// What the window shows after the Standalone's next start or a reopened project, where the state
// comes back from its saved form: a roll is still a roll. The bar says RANDOM, SAVE asks for a
// name of the roll's own (not the preset's), and the roll carries none of the preset's metadata.
TEST_F (EditorPresetsTest, ARollRestoredFromItsSavedStateIsStillARoll)
{
    writePreset ("Mine", 0.1f);
    {
        PresetManager manager (processor.apvts);
        ASSERT_TRUE (manager.setRating ("Mine", 5));
        ASSERT_TRUE (manager.setField ("Mine", "author", "Me"));
        ASSERT_TRUE (manager.setField ("Mine", "notes", "mine alone"));
    }
    const auto mine = readBytes (defaultRoot().getChildFile ("Mine.quorvel"));

    auto& e = openCaught();
    chooseInBox ("Mine");
    ASSERT_EQ (processor.getStateProperty ("author").toString(), "Me");
    processor.randomisePatch();
    e.syncAfterPatchChange ("RANDOM");
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // The instance is somewhere else by the time the state comes back.
    chooseInBox ("Init");
    editor.reset();
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    auto& again = openCaught();
    EXPECT_EQ (again.presetBox.getText(), "RANDOM");
    EXPECT_EQ (again.presetBox.getSelectedId(), 0);
    for (auto* name : { "rating", "author", "notes" })
        EXPECT_TRUE (processor.getStateProperty (name).isVoid()) << name;

    again.saveClicked();
    ASSERT_EQ (openDialog(), "Save preset");
    EXPECT_EQ (again.saveAsWindow->getTextEditorContents ("name"), "Untitled");
    answer (1, "Rolled");
    EXPECT_EQ (attributeOf ("Rolled", "rating"), "");
    EXPECT_EQ (attributeOf ("Rolled", "author"), "");
    EXPECT_EQ (readBytes (defaultRoot().getChildFile ("Mine.quorvel")), mine);
    EXPECT_EQ (again.presetBox.getText(), "Rolled");
}

// Undoing every roll gives back the preset loaded before them: the bar names it again, SAVE writes
// it without asking, and its metadata are there to be saved with it. A redo is the roll again.
TEST_F (EditorPresetsTest, UndoingEveryRollShowsThePresetAgain)
{
    writePreset ("Mine", 0.1f);
    {
        PresetManager manager (processor.apvts);
        ASSERT_TRUE (manager.setField ("Mine", "author", "Me"));
    }

    auto& e = openCaught();
    chooseInBox ("Mine");
    for (int roll = 0; roll < 2; ++roll)
    {
        processor.randomisePatch();
        e.syncAfterPatchChange ("RANDOM");
    }

    e.undoClicked();
    EXPECT_EQ (e.presetBox.getText(), "RANDOM") << "the first roll is no preset's";
    e.undoClicked();
    EXPECT_EQ (e.presetBox.getText(), "Mine");
    EXPECT_EQ (e.presetBox.getSelectedId(), 1000);
    EXPECT_EQ (e.presetManager.currentName, "Mine");

    setValue ("drive", 0.35f);
    e.saveClicked();
    EXPECT_EQ (openDialog(), "");
    EXPECT_NEAR (driveInFile ("Mine"), 0.35f, 1.0e-4f);
    EXPECT_EQ (attributeOf ("Mine", "author"), "Me");

    e.redoClicked();
    EXPECT_EQ (e.presetBox.getText(), "RANDOM");
    e.saveClicked();
    EXPECT_EQ (openDialog(), "Save preset");
}

// A host restoring the very state the processor holds (some do, right after saving it) leaves the
// preset as it stood.
TEST_F (EditorPresetsTest, RestoringTheSameStateLeavesThePresetAsItStood)
{
    writePreset ("Mine", 0.1f);
    openCaught();
    chooseInBox ("Mine");

    juce::MemoryBlock project;
    processor.getStateInformation (project);
    processor.setStateInformation (project.getData(), (int) project.getSize());
    EXPECT_EQ (processor.presetStanding(), QuorvelAudioProcessor::PresetStanding::preset);

    project.reset();
    setValue ("drive", 0.8f);
    processor.getStateInformation (project);
    setValue ("drive", 0.1f);
    processor.setStateInformation (project.getData(), (int) project.getSize());
    EXPECT_EQ (processor.presetStanding(), QuorvelAudioProcessor::PresetStanding::restored);
}

// Failures that looked like success: a preset that cannot be read, from the browser, the list or
// the arrows, and a name the file system changed.
TEST_F (EditorPresetsTest, APresetThatCannotBeReadSaysSo)
{
    writePreset ("Good", 0.3f);
    writeText (defaultRoot().getChildFile ("Broken.quorvel"), "<QUORVEL><PARAM id=\"drive\" value=\"0.9\"/>");
    auto& e = openCaught();
    chooseInBox ("Good");
    e.saveAsWindow.reset();
    dialogs.clear();

    e.browseClicked();
    e.presetBrowser.onLoad ("Broken");
    EXPECT_EQ (dialogs, juce::StringArray ("Preset not loaded"));
    ASSERT_NE (e.saveAsWindow, nullptr);
    EXPECT_TRUE (e.saveAsWindow->getDescription().endsWith ("Could not read \"Broken\" as a preset; the current sound stays as it was."));
    EXPECT_EQ (e.presetManager.currentName, "Good");
    EXPECT_EQ (e.presetBox.getText(), "Good");
    EXPECT_NEAR (valueOf ("drive"), 0.3f, 1.0e-4f);
    answer (1);

    dialogs.clear();
    chooseInBox ("Broken");
    EXPECT_EQ (dialogs, juce::StringArray ("Preset not loaded"));
    EXPECT_EQ (e.presetBox.getText(), "Good");
    EXPECT_NEAR (valueOf ("drive"), 0.3f, 1.0e-4f);
    answer (1);

    // The browser's own refusals come up in the window the same way.
    dialogs.clear();
    e.presetManager.refresh();
    const auto good = *std::find_if (e.presetManager.infos.begin(), e.presetManager.infos.end(), [] (const auto& r) { return r.id == "Good"; });
    PresetBrowser::renameTo (PresetBrowser::SafeBrowser (&e.presetBrowser), good, "Broken");
    EXPECT_EQ (dialogs, juce::StringArray ("Preset not renamed"));
}

// The preset arrows used to stop at a preset that could not be read, for good.
TEST_F (EditorPresetsTest, PresetArrowsStepOverPresetsThatCannotBeRead)
{
    writePreset ("A", 0.1f);
    writeText (defaultRoot().getChildFile ("B.quorvel"), "not a preset");
    writeText (defaultRoot().getChildFile ("C.quorvel"), "<OTHER/>");
    writePreset ("D", 0.4f);
    auto& e = openCaught();
    chooseInBox ("A");

    e.presetNextButton.onClick();
    EXPECT_EQ (e.presetBox.getText(), "D");
    EXPECT_NEAR (valueOf ("drive"), 0.4f, 1.0e-4f);
    e.presetPrevButton.onClick();
    EXPECT_EQ (e.presetBox.getText(), "A");
    EXPECT_NEAR (valueOf ("drive"), 0.1f, 1.0e-4f);
    EXPECT_TRUE (dialogs.isEmpty());
}

TEST_F (EditorPresetsTest, ANameTheFileSystemChangedIsTold)
{
    auto& e = openCaught();
    const auto longName = juce::String::repeatedString ("x", 140);

    struct Case
    {
        juce::String typed, savedAs;
    };
    const Case cases[] { { "Odd: Name?", "Odd Name" }, { "Pads/Wa*rm", "Pads/Warm" }, { longName, longName.substring (0, 128) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        dialogs.clear();
        e.showSaveAsDialog();
        answer (1, c.typed);
        EXPECT_EQ (e.presetManager.currentName, c.savedAs);
        EXPECT_TRUE (defaultRoot().getChildFile (c.savedAs + ".quorvel").existsAsFile());
        EXPECT_EQ (openDialog(), "Preset name changed");
        ASSERT_NE (e.saveAsWindow, nullptr);
        // The saved name as the message quotes it: a long one cut short, so the box stays narrow.
        const auto quoted = qv::InterfaceFonts::forMessage (c.savedAs);
        EXPECT_EQ (quoted == c.savedAs, c.savedAs.length() < 100);
        const juce::String rule ("a preset name keeps at most 128 characters and none of \" # @ , ; : < > * ^ | ?.");
        EXPECT_TRUE (e.saveAsWindow->getDescription().endsWith ("Saved as \"" + quoted + "\": " + rule));
        answer (1);
    }

    // A name kept as typed, blanks around its parts aside, says nothing.
    e.showSaveAsDialog();
    answer (1, "  Plain / Name ");
    EXPECT_EQ (e.presetManager.currentName, "Plain/Name");
    EXPECT_EQ (openDialog(), "");
}

//==============================================================================
// Pictures to look at: the list open on a user preset, and the save-as and replace dialogs, in
// both palettes at scale 2.
TEST_F (EditorPresetsTest, Snapshots)
{
    writePreset ("Pads/Warm Strings", 0.2f);
    writePreset ("Drums/Snare Body", 0.3f);
    auto& e = openCaught();
    chooseInBox ("Pads/Warm Strings");

    for (const auto alert : { false, true })
    {
        qv::snapshot::ScopedPalette palette (alert, e.lnf);
        const juce::String suffix = alert ? "-alert-x2" : "-green-x2";

        qv::snapshot::PopupMenuPreview menu (*e.presetBox.getRootMenu(), e.presetBox.getSelectedId());
        menu.setLookAndFeel (&e.lnf);
        EXPECT_EQ (menu.getNumItems(), 11);
        qv::snapshot::saveArtefact (qv::snapshot::render (menu, 2.0f), "preset-menu" + suffix);
        menu.setLookAndFeel (nullptr);

        e.showSaveAsDialog();
        ASSERT_NE (e.saveAsWindow, nullptr);
        qv::snapshot::saveArtefact (qv::snapshot::render (*e.saveAsWindow, 2.0f), "preset-save-as" + suffix);
        answer (1, "Drums/Snare Body");
        ASSERT_EQ (openDialog(), "Replace preset?");
        qv::snapshot::saveArtefact (qv::snapshot::render (*e.saveAsWindow, 2.0f), "preset-replace" + suffix);
        answer (0);

        e.showSaveAsDialog();
        answer (1, "../x");
        ASSERT_EQ (openDialog(), "Preset not saved");
        qv::snapshot::saveArtefact (qv::snapshot::render (*e.saveAsWindow, 2.0f), "preset-failed" + suffix);
        answer (1);
        answer (0);

        // The one-line messages of failed loads and changed names, at both ends of the window's scales.
        for (const auto scale : { 0.75f, 2.0f })
        {
            const auto name = juce::String (alert ? "-alert-x" : "-green-x") + juce::String (scale);
            e.showNotice ("Impulse response not loaded", qv::ImpulseList::unreadableMessage ("file:/music/irs/B Broken.wav"));
            qv::snapshot::saveArtefact (qv::snapshot::render (*e.saveAsWindow, scale), "notice-response" + name);
            answer (1);
            e.showPresetUnreadable ("Pads/Warm Strings");
            qv::snapshot::saveArtefact (qv::snapshot::render (*e.saveAsWindow, scale), "notice-preset" + name);
            answer (1);
            e.showNotice ("Preset name changed", "Saved as \"Odd Name\": " + juce::String (PresetManager::nameRule) + ".");
            qv::snapshot::saveArtefact (qv::snapshot::render (*e.saveAsWindow, scale), "notice-name" + name);
            answer (1);
        }
    }
}

// The dialog as a user meets it: a real window in the modal state, answered through JUCE's
// modal callback; and a window closed with a dialog still open.
TEST_F (EditorPresetsTest, TheRealDialogAnswersThroughItsModalCallback)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";

    auto pump = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); };

    auto& e = open();
    e.showSaveAsDialog();
    ASSERT_NE (e.saveAsWindow, nullptr);
    EXPECT_TRUE (e.saveAsWindow->isCurrentlyModal());
    e.saveAsWindow->getTextEditor ("name")->setText ("Typed", false);
    e.saveAsWindow->exitModalState (1);
    pump();
    EXPECT_EQ (e.saveAsWindow, nullptr);
    EXPECT_TRUE (defaultRoot().getChildFile ("Typed.quorvel").existsAsFile());
    EXPECT_EQ (e.presetBox.getText(), "Typed");

    // A dialog replaced while open: the first one's answer arrives late and changes nothing.
    e.showSaveAsDialog();
    e.saveAsWindow->getTextEditor ("name")->setText ("Late", false);
    e.saveAsWindow->exitModalState (1);
    e.showSaveAsDialog();
    auto* second = e.saveAsWindow.get();
    pump();
    EXPECT_EQ (e.saveAsWindow.get(), second);
    EXPECT_FALSE (defaultRoot().getChildFile ("Late.quorvel").exists());

    // The window goes with the dialog open; its answer finds no editor and does nothing.
    editor.reset();
    pump();
}
