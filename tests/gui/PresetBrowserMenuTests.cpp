// The row menu of a user preset and its handlers, and the two dialogs. The handlers are called
// with a result id as the menu would; the dialogs are answered in their real windows where a
// display is at hand.
#include "DrawingTestKit.h"
#include "InterfaceFonts.h"
#include "PresetBrowserFixture.h"
#include "WindowTestKit.h"
#include "SnapshotKit.h"

namespace
{
using qv::test::hasDisplay;
using qv::test::pump;
using qv::test::subMenuOf;
struct MenuLine
{
    juce::String text;
    int id = 0;
    bool enabled = false, header = false, separator = false, submenu = false;
};

std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back ({ item.text, item.itemID, item.isEnabled, item.isSectionHeader, item.isSeparator,
                           item.subMenu != nullptr });
    }
    return lines;
}

PresetManager::PresetInfo rowNamed (const PresetManager& manager, const juce::String& id)
{
    for (const auto& info : manager.infos)
        if (info.id == id)
            return info;
    ADD_FAILURE() << "no row " << id;
    return {};
}

// The modal alert window that is open now, once it has appeared.
juce::AlertWindow* openAlert()
{
    for (int i = 0; i < 50; ++i)
    {
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
            return alert;
        pump (10);
    }
    return nullptr;
}

juce::TextButton* buttonOf (juce::AlertWindow& alert, const juce::String& text)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getButtonText() == text)
                return button;
    return nullptr;
}

// Answers the open alert with a button, as a click would, and lets its callback run.
void answer (juce::AlertWindow& alert, const juce::String& buttonText)
{
    auto* button = buttonOf (alert, buttonText);
    ASSERT_NE (button, nullptr) << buttonText;
    button->triggerClick();
    for (int i = 0; i < 20 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
        pump (10);
    pump (10);
}
} // namespace

TEST_F (BrowserFixture, RowMenuItemsAndEnabledStates)
{
    const auto smallRoom = rowNamed (*manager, "Rooms/Small Room");
    const auto menu = PresetBrowser::buildRowMenu (smallRoom, manager->folders);
    const auto main = linesOf (menu);
    ASSERT_EQ (main.size(), 5u);
    EXPECT_TRUE (main[0].header);
    EXPECT_EQ (main[0].text, "Small Room");
    EXPECT_TRUE (main[1].submenu);
    EXPECT_EQ (main[1].text, "Move to");
    EXPECT_TRUE (main[1].enabled);
    EXPECT_EQ (main[2].text, "Rename...");
    EXPECT_EQ (main[2].id, PresetBrowser::renameId);
    EXPECT_TRUE (main[2].enabled);
    EXPECT_TRUE (main[3].separator);
    EXPECT_EQ (main[4].text, "Delete");
    EXPECT_EQ (main[4].id, PresetBrowser::deleteId);
    EXPECT_TRUE (main[4].enabled);

    const auto* moveTo = subMenuOf (menu, "Move to");
    ASSERT_NE (moveTo, nullptr);
    const auto move = linesOf (*moveTo);
    ASSERT_EQ (move.size(), 7u);
    EXPECT_EQ (move[0].text, "(top level)");
    EXPECT_EQ (move[0].id, 2000);
    EXPECT_TRUE (move[0].enabled);

    // Every folder at any depth; the row's own folder, exactly, is disabled.
    const juce::StringArray folders { "Drums", "Drums/Kicks", "Empty", "Rooms" };
    ASSERT_EQ (manager->folders, folders);
    for (int i = 0; i < folders.size(); ++i)
    {
        EXPECT_EQ (move[(size_t) i + 1].text, folders[i]);
        EXPECT_EQ (move[(size_t) i + 1].id, 2100 + i);
        EXPECT_EQ (move[(size_t) i + 1].enabled, folders[i] != "Rooms") << folders[i];
    }
    EXPECT_TRUE (move[5].separator);
    EXPECT_EQ (move[6].text, "New folder...");
    EXPECT_EQ (move[6].id, 2001);
    EXPECT_TRUE (move[6].enabled);

    // A top-level row shows the location "User", but a folder of that name is not its own.
    ASSERT_TRUE (manager->createFolder ("User"));
    const auto topLevel = linesOf (*subMenuOf (PresetBrowser::buildRowMenu (rowNamed (*manager, "Big Hall"), manager->folders), "Move to"));
    for (const auto& line : topLevel)
        if (! line.separator)
        {
            EXPECT_TRUE (line.enabled) << line.text;
        }
}

// The row menu and its "Move to" sub-menu drawn in the palette in use, each item's text inside
// its row, the item under the mouse in the accent (pictures in build/snapshots).
TEST_F (BrowserFixture, RowMenuIsDrawnInThePaletteInUseWithEachTextInItsRow)
{
    QuorLookAndFeel lnf;
    const auto info = rowNamed (*manager, "Rooms/Small Room");

    for (auto alert : { false, true })
    {
        qv::snapshot::ScopedPalette palette (alert, lnf);
        const auto menu = PresetBrowser::buildRowMenu (info, manager->folders);
        qv::snapshot::PopupMenuPreview main (menu, PresetBrowser::renameId);
        main.setLookAndFeel (&lnf);
        qv::snapshot::PopupMenuPreview move (*subMenuOf (menu, "Move to"), 2101);
        move.setLookAndFeel (&lnf);

        // Rename is the third line of the menu, "Drums/Kicks" the third of the sub-menu.
        ASSERT_EQ (main.getItem (2).itemID, PresetBrowser::renameId);
        ASSERT_EQ (move.getItem (2).itemID, 2101);
        const auto tag = juce::String (alert ? "-red" : "-green") + "-x2";
        qv::snapshot::saveArtefact (qvtest::renderMenuAndCheck (main, 2.0f, alert, 2), "browser-row-menu" + tag);
        qv::snapshot::saveArtefact (qvtest::renderMenuAndCheck (move, 2.0f, alert, 2), "browser-row-menu-move" + tag);
        main.setLookAndFeel (nullptr);
        move.setLookAndFeel (nullptr);
    }
}

TEST_F (BrowserFixture, MoveHandlers)
{
    PresetBrowser::SafeBrowser safe (browser.get());
    const auto folders = manager->folders;

    // Into another folder: the file moves, the table follows.
    PresetBrowser::handleRowMenuResult (safe, 2100 + folders.indexOf ("Empty"), rowNamed (*manager, "Rooms/Small Room"), folders);
    EXPECT_FALSE (presetFile ("Rooms/Small Room").exists());
    EXPECT_TRUE (presetFile ("Empty/Small Room").existsAsFile());
    EXPECT_GE (rowOf ("Empty/Small Room"), 0);
    EXPECT_EQ (rowOf ("Rooms/Small Room"), -1);

    // To the top level, and from there to the top level again (nothing changes).
    PresetBrowser::handleRowMenuResult (safe, 2000, rowNamed (*manager, "Empty/Small Room"), manager->folders);
    EXPECT_TRUE (presetFile ("Small Room").existsAsFile());
    PresetBrowser::handleRowMenuResult (safe, 2000, rowNamed (*manager, "Small Room"), manager->folders);
    EXPECT_TRUE (presetFile ("Small Room").existsAsFile());

    // Onto a folder that holds a file of that name: both files stay as they are.
    writePreset ("Drums/Big Hall", { { "notes", "the other one" } });
    manager->refresh();
    browser->rebuild();
    const auto hall = presetFile ("Big Hall").loadFileAsString();
    PresetBrowser::handleRowMenuResult (safe, 2100 + manager->folders.indexOf ("Drums"), rowNamed (*manager, "Big Hall"), manager->folders);
    EXPECT_EQ (presetFile ("Big Hall").loadFileAsString(), hall);
    EXPECT_EQ (attributeOf ("Drums/Big Hall", "notes"), "the other one");

    // A folder number beyond the captured list, and a dismissed menu, do nothing.
    PresetBrowser::handleRowMenuResult (safe, 2100 + manager->folders.size(), rowNamed (*manager, "Big Hall"), manager->folders);
    PresetBrowser::handleRowMenuResult (safe, 0, rowNamed (*manager, "Big Hall"), manager->folders);
    EXPECT_TRUE (presetFile ("Big Hall").existsAsFile());

    // The captured folder list holds even when the folders changed since the menu opened.
    const auto captured = manager->folders;
    ASSERT_TRUE (manager->createFolder ("Aaa"));
    PresetBrowser::handleRowMenuResult (safe, 2100 + captured.indexOf ("Rooms"), rowNamed (*manager, "Big Hall"), captured);
    EXPECT_TRUE (presetFile ("Rooms/Big Hall").existsAsFile());

    // The current preset's name follows its file.
    ASSERT_TRUE (manager->loadUser ("Rooms/Big Hall"));
    PresetBrowser::handleRowMenuResult (safe, 2000, rowNamed (*manager, "Rooms/Big Hall"), manager->folders);
    EXPECT_EQ (manager->currentName, "Big Hall");
    EXPECT_EQ (stateProperty ("presetName"), "Big Hall");
}

TEST_F (BrowserFixture, NewFolderHandlers)
{
    PresetBrowser::SafeBrowser safe (browser.get());

    // Nested, created level by level, and the preset moved in.
    PresetBrowser::moveIntoNewFolder (safe, rowNamed (*manager, "Big Hall"), "Drums/Snares");
    EXPECT_TRUE (defaultRoot().getChildFile ("Drums/Snares").isDirectory());
    EXPECT_TRUE (presetFile ("Drums/Snares/Big Hall").existsAsFile());
    EXPECT_NE (sourceItem ("/ Drums/Snares"), nullptr);

    // An existing folder counts as made: the preset moves into it.
    PresetBrowser::moveIntoNewFolder (safe, rowNamed (*manager, "Rooms/Preset 2"), "Empty");
    EXPECT_TRUE (presetFile ("Empty/Preset 2").existsAsFile());

    // Nothing escapes the preset root and nothing moves for a name that is no path.
    const auto before = manager->names;
    const auto outside = defaultRoot().getParentDirectory();
    for (auto text : { "", "..", "../Escaped", "Rooms/../../Escaped", "./x", "/", " / / " })
    {
        PresetBrowser::moveIntoNewFolder (safe, rowNamed (*manager, "Rooms/Preset 10"), text);
        EXPECT_EQ (manager->names, before) << text;
    }
    EXPECT_FALSE (outside.getChildFile ("Escaped").exists());
    EXPECT_FALSE (defaultRoot().getChildFile ("Escaped").exists());

    // A path written with a leading slash or a home sign stays inside the root.
    PresetBrowser::moveIntoNewFolder (safe, rowNamed (*manager, "Rooms/Preset 10"), "/abs/olute");
    EXPECT_TRUE (presetFile ("abs/olute/Preset 10").existsAsFile());
    PresetBrowser::createFolderNamed (safe, "~/Home");
    EXPECT_TRUE (juce::File (defaultRoot().getFullPathName() + "/~/Home").isDirectory());
    EXPECT_FALSE (home.getChildFile ("Home").exists());

    // The "NEW FOLDER" answer only creates.
    PresetBrowser::createFolderNamed (safe, "Fresh/Deep");
    EXPECT_TRUE (defaultRoot().getChildFile ("Fresh/Deep").isDirectory());
    EXPECT_NE (sourceItem ("/ Fresh/Deep"), nullptr);
    PresetBrowser::createFolderNamed (safe, "../Out");
    EXPECT_FALSE (outside.getChildFile ("Out").exists());

    // A clash in the new folder moves nothing.
    writePreset ("Clash/Small Room", {});
    manager->refresh();
    PresetBrowser::moveIntoNewFolder (safe, rowNamed (*manager, "Rooms/Small Room"), "Clash");
    EXPECT_TRUE (presetFile ("Rooms/Small Room").existsAsFile());
}

TEST_F (BrowserFixture, RenameHandlers)
{
    PresetBrowser::SafeBrowser safe (browser.get());
    ASSERT_TRUE (manager->loadUser ("Rooms/Small Room"));
    clickRow ("Rooms/Small Room");

    // In place: other parts of a typed path are ignored, the preset stays in its folder.
    PresetBrowser::renameTo (safe, rowNamed (*manager, "Rooms/Small Room"), "Other/Take 2");
    EXPECT_FALSE (presetFile ("Rooms/Small Room").exists());
    EXPECT_TRUE (presetFile ("Rooms/Take 2").existsAsFile());
    EXPECT_FALSE (defaultRoot().getChildFile ("Other").exists());
    EXPECT_EQ (manager->currentName, "Rooms/Take 2");
    EXPECT_EQ (stateProperty ("presetName"), "Rooms/Take 2");
    EXPECT_GE (rowOf ("Rooms/Take 2"), 0);

    // Clashes and non-names change nothing.
    ASSERT_TRUE (defaultRoot().getChildFile ("Rooms/Folder.quorvel").createDirectory().wasOk());
    for (auto text : { "Preset 10", "take 2", "TAKE 2", "Take 2", "Folder", "", "..", "a/..", "/" })
    {
        PresetBrowser::renameTo (safe, rowNamed (*manager, "Rooms/Take 2"), text);
        EXPECT_TRUE (presetFile ("Rooms/Take 2").existsAsFile()) << text;
        EXPECT_TRUE (presetFile ("Rooms/Preset 10").existsAsFile()) << text;
    }
    EXPECT_TRUE (defaultRoot().getChildFile ("Rooms/Folder.quorvel").isDirectory());

    // A row captured before its file went: nothing.
    const auto stale = rowNamed (*manager, "Rooms/Preset 2");
    ASSERT_TRUE (presetFile ("Rooms/Preset 2").deleteFile());
    PresetBrowser::renameTo (safe, stale, "Ghost");
    EXPECT_FALSE (presetFile ("Rooms/Ghost").exists());
}

// A rename that did nothing, or gave another name than the one typed, used to say nothing.
TEST_F (BrowserFixture, RenameSaysWhatItRefusedOrChanged)
{
    PresetBrowser::SafeBrowser safe (browser.get());
    juce::StringArray told;
    browser->onNotice = [&told] (const juce::String& title, const juce::String& message) { told.add (title + " | " + message); };
    ASSERT_TRUE (defaultRoot().getChildFile ("Rooms/Folder.quorvel").createDirectory().wasOk());
    const auto longName = juce::String::repeatedString ("y", 130);

    struct Case
    {
        juce::String typed;
        juce::String said;      // empty: nothing
        juce::String nameAfter; // the preset's name in Rooms afterwards
    };
    const Case cases[] {
        { "Preset 10", "Preset not renamed | A preset named \"Preset 10\" already exists here; \"Small Room\" keeps its name.", "Small Room" },
        { "Folder", "Preset not renamed | A preset named \"Folder\" already exists here; \"Small Room\" keeps its name.", "Small Room" },
        { "small room", "Preset not renamed | \"small room\" differs from \"Small Room\" only in letter case; the preset keeps its name.", "Small Room" },
        { "..", "Preset not renamed | \"..\" holds no name a file can have; \"Small Room\" keeps its name.", "Small Room" },
        { "Small Room", {}, "Small Room" },
        { "", {}, "Small Room" },
        { "Big: Room?", "Preset name changed | Renamed to \"Big Room\": a preset name keeps at most 128 characters and none of \" # @ , ; : < > * ^ | ?.", "Big Room" },
        // A name too long to quote whole is quoted cut short, so the message stays narrow.
        { longName, "Preset name changed | Renamed to \"" + qv::InterfaceFonts::forMessage (longName.substring (0, 128)) + "\": a preset name keeps at most 128 characters and none of \" # @ , ; : < > * ^ | ?.", longName.substring (0, 128) },
        { "Plain", {}, "Plain" },
    };

    juce::String current ("Small Room");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        told.clear();
        PresetBrowser::renameTo (safe, rowNamed (*manager, "Rooms/" + current), c.typed);
        EXPECT_EQ (told, c.said.isEmpty() ? juce::StringArray() : juce::StringArray (c.said));
        EXPECT_TRUE (presetFile ("Rooms/" + c.nameAfter).existsAsFile());
        current = c.nameAfter;
    }

    // A row whose file went meanwhile.
    const auto stale = rowNamed (*manager, "Rooms/Preset 2");
    ASSERT_TRUE (presetFile ("Rooms/Preset 2").deleteFile());
    told.clear();
    PresetBrowser::renameTo (safe, stale, "Ghost");
    EXPECT_EQ (told, juce::StringArray ("Preset not renamed | \"Preset 2\" could not be renamed to \"Ghost\"; it keeps its name."));
}

TEST_F (BrowserFixture, DeleteHandlerRemovesTheFileForGood)
{
    PresetBrowser::SafeBrowser safe (browser.get());
    ASSERT_TRUE (manager->loadUser ("Rooms/Preset 10"));
    clickRow ("Rooms/Preset 10");

    PresetBrowser::deleteConfirmed (safe, rowNamed (*manager, "Rooms/Preset 10"));
    EXPECT_FALSE (presetFile ("Rooms/Preset 10").exists());
    EXPECT_FALSE (manager->names.contains ("Rooms/Preset 10"));
    EXPECT_EQ (rowOf ("Rooms/Preset 10"), -1);
    EXPECT_TRUE (browser->selectedId.isEmpty());
    EXPECT_TRUE (manager->currentName.isEmpty());
    EXPECT_EQ (stateProperty ("presetName"), "");

    // Not kept anywhere below the root either.
    EXPECT_TRUE (defaultRoot().findChildFiles (juce::File::findFiles, true, "Preset 10*").isEmpty());

    // Deleting a preset that is not current leaves the current name.
    ASSERT_TRUE (manager->loadUser ("Big Hall"));
    PresetBrowser::deleteConfirmed (safe, rowNamed (*manager, "Rooms/Preset 2"));
    EXPECT_EQ (manager->currentName, "Big Hall");
}

TEST_F (BrowserFixture, HandlersDoNothingOnceTheBrowserIsGone)
{
    PresetBrowser::SafeBrowser safe (browser.get());
    const auto row = rowNamed (*manager, "Rooms/Small Room");
    const auto folders = manager->folders;
    browser.reset();
    EXPECT_EQ (safe.getComponent(), nullptr);

    for (auto result : { 2000, 2001, 2002, 2003, 2100, 2101 })
        PresetBrowser::handleRowMenuResult (safe, result, row, folders);
    PresetBrowser::moveIntoNewFolder (safe, row, "Gone");
    PresetBrowser::renameTo (safe, row, "Gone");
    PresetBrowser::deleteConfirmed (safe, row);
    PresetBrowser::createFolderNamed (safe, "Gone");

    EXPECT_TRUE (presetFile ("Rooms/Small Room").existsAsFile());
    EXPECT_FALSE (defaultRoot().getChildFile ("Gone").exists());
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "no dialog opened for a gone browser";
}

//==============================================================================
// The real dialogs.
TEST_F (BrowserFixture, PromptsAnswerWithTheirOwnTrimmedText)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    juce::StringArray answers;
    PresetBrowser::askForText ("Rename preset", "New name:", "Start", [&] (juce::String t) { answers.add (t); });
    auto* first = openAlert();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getName(), "Rename preset");
    EXPECT_EQ (first->getTextEditorContents ("value"), "Start");
    first->getTextEditor ("value")->setText ("  Typed  ");
    answer (*first, "OK");
    EXPECT_EQ (answers, juce::StringArray ({ "Typed" }));

    // OK with an empty field still answers; Cancel does not.
    PresetBrowser::askForText ("New folder", "Folder name (use / to nest):", {}, [&] (juce::String t) { answers.add ("[" + t + "]"); });
    auto* second = openAlert();
    ASSERT_NE (second, nullptr);
    second->getTextEditor ("value")->setText ("   ");
    answer (*second, "OK");
    PresetBrowser::askForText ("New folder", "Folder name (use / to nest):", {}, [&] (juce::String t) { answers.add (t); });
    auto* third = openAlert();
    ASSERT_NE (third, nullptr);
    third->getTextEditor ("value")->setText ("Not this");
    answer (*third, "Cancel");
    EXPECT_EQ (answers, juce::StringArray ({ "Typed", "[]" }));
}

TEST_F (BrowserFixture, RowMenuDialogsEndToEnd)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    PresetBrowser::SafeBrowser safe (browser.get());

    // Rename through its prompt, which starts with the preset's name.
    PresetBrowser::handleRowMenuResult (safe, PresetBrowser::renameId, rowNamed (*manager, "Rooms/Preset 2"), manager->folders);
    auto* rename = openAlert();
    ASSERT_NE (rename, nullptr);
    EXPECT_EQ (rename->getName(), "Rename preset");
    EXPECT_EQ (rename->getTextEditorContents ("value"), "Preset 2");
    rename->getTextEditor ("value")->setText ("Preset Two");
    answer (*rename, "OK");
    EXPECT_TRUE (presetFile ("Rooms/Preset Two").existsAsFile());

    // New folder from the row menu.
    PresetBrowser::handleRowMenuResult (safe, PresetBrowser::moveToNewFolderId, rowNamed (*manager, "Rooms/Preset Two"), manager->folders);
    auto* folder = openAlert();
    ASSERT_NE (folder, nullptr);
    EXPECT_EQ (folder->getName(), "New folder");
    EXPECT_TRUE (folder->getTextEditorContents ("value").isEmpty());
    folder->getTextEditor ("value")->setText ("Kept/Twos");
    answer (*folder, "OK");
    EXPECT_TRUE (presetFile ("Kept/Twos/Preset Two").existsAsFile());

    // Delete asks first, and says the file goes for good: Cancel keeps it, Delete removes it.
    for (auto choice : { "Cancel", "Delete" })
    {
        PresetBrowser::handleRowMenuResult (safe, PresetBrowser::deleteId, rowNamed (*manager, "Big Hall"), manager->folders);
        auto* box = openAlert();
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), "Delete preset");
        EXPECT_TRUE (box->getAlertType() == juce::MessageBoxIconType::WarningIcon);
        EXPECT_NE (buttonOf (*box, "Delete"), nullptr);

        if (juce::String (choice) == "Delete")
            qv::snapshot::saveArtefact (box->createComponentSnapshot (box->getLocalBounds(), true, 2.0f), "browser-delete-confirm-x2");

        answer (*box, choice);
        EXPECT_EQ (presetFile ("Big Hall").existsAsFile(), juce::String (choice) == "Cancel") << choice;
    }
    EXPECT_EQ (rowOf ("Big Hall"), -1);

    // The window closes while a prompt is open: its late answer does nothing.
    PresetBrowser::handleRowMenuResult (safe, PresetBrowser::renameId, rowNamed (*manager, "Rooms/Small Room"), manager->folders);
    auto* late = openAlert();
    ASSERT_NE (late, nullptr);
    browser.reset();
    late->getTextEditor ("value")->setText ("Too Late");
    answer (*late, "OK");
    EXPECT_TRUE (presetFile ("Rooms/Small Room").existsAsFile());
    EXPECT_FALSE (presetFile ("Rooms/Too Late").exists());
}

// The confirmation names the preset, by its name without its folder, and says it goes for good.
TEST_F (BrowserFixture, DeleteAsksWithTheExactMessage)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    PresetBrowser::SafeBrowser safe (browser.get());
    PresetBrowser::handleRowMenuResult (safe, PresetBrowser::deleteId, rowNamed (*manager, "Rooms/Small Room"), manager->folders);
    auto* box = openAlert();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Delete preset");
    // The window describes itself as its title and its message.
    EXPECT_EQ (box->getDescription(), "Delete preset. Delete \"Small Room\"? This cannot be undone.");
    answer (*box, "Cancel");
    EXPECT_TRUE (presetFile ("Rooms/Small Room").existsAsFile());
}

TEST_F (BrowserFixture, NewFolderButtonPrompts)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    browser->newFolderButton.onClick();
    auto* prompt = openAlert();
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getName(), "New folder");
    prompt->getTextEditor ("value")->setText ("Made/Here");
    answer (*prompt, "OK");
    EXPECT_TRUE (defaultRoot().getChildFile ("Made/Here").isDirectory());
    EXPECT_NE (sourceItem ("/ Made/Here"), nullptr);
}
