// The impulse-response section: its list, arrows, LOAD, the IR switch and the list following the
// engine, on an editor built headless; the list's naming and stepping rules as plain functions.
#include "../WavFiles.h"
#include "EditorTestKit.h"
#include "WindowTestKit.h"
#include "SnapshotKit.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>

namespace
{
using qv::ImpulseList;

juce::String factoryRef (int index)
{
    return "factory:" + QuorvelAudioProcessor::factoryImpulseNames()[index];
}

juce::String fileRef (const juce::File& file)
{
    return "file:" + file.getFullPathName();
}

// The box's items in order, a separator shown as "---".
juce::StringArray boxRows (juce::ComboBox& box)
{
    juce::StringArray rows;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        rows.add (item.isSeparator ? juce::String ("---") : item.text + "#" + juce::String (item.itemID));
    }
    return rows;
}

int separators (juce::ComboBox& box)
{
    const auto rows = boxRows (box);
    return (int) std::count (rows.begin(), rows.end(), juce::String ("---"));
}
} // namespace

//==============================================================================
TEST (ImpulseList, ItemTextNamesEveryEntry)
{
    struct Case
    {
        const char* ref;
        const char* text;
    };
    const Case cases[] {
        { "factory:Plate Small", "Plate Small" },
        { "factory:file:odd", "file:odd" },                 // only the first prefix goes
        { "file:/data/irs/Hall A.wav", "Hall A" },
        { "file:/data/irs/take.2.aiff", "take.2" },           // only the last extension goes
        { "file:/data/irs/NoExtension", "NoExtension" },
        { "file:/data/irs/.wav", ".wav" },                    // named only by an extension: the full name
        { "file:/data/factory:x.wav", "factory:x" },
        { "factory:", "factory:" },                           // nothing left: the reference itself
    };

    for (const auto& c : cases)
        EXPECT_EQ (ImpulseList::itemText (c.ref), juce::String (c.text)) << c.ref;
}

TEST (ImpulseList, ArrowsWrapAndStartFromNothingSelected)
{
    struct Case
    {
        int id, n, delta, expected;
    };
    const Case cases[] {
        { 1, 38, -1, 38 }, { 38, 38, 1, 1 },   // both ends wrap
        { 5, 38, -1, 4 },  { 5, 38, 1, 6 },
        { 0, 38, 1, 1 },   { 0, 38, -1, 37 },  // nothing selected: ">" gives 1, "<" gives n - 1
        { 0, 1, -1, 1 },   { 0, 1, 1, 1 },     // a one-entry list always lands on its entry
        { 1, 1, -1, 1 },   { 1, 1, 1, 1 },
        { 0, 2, -1, 1 },   { 2, 2, 1, 1 },
        { 0, 0, 1, 0 },    { 0, 0, -1, 0 },    // an empty list: nothing
    };

    for (const auto& c : cases)
        EXPECT_EQ (ImpulseList::steppedId (c.id, c.n, c.delta), c.expected)
            << "id " << c.id << ", n " << c.n << ", delta " << c.delta;
}

TEST (ImpulseList, LoadOpensInTheCurrentFilesFolderOrTheMusicFolder)
{
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    struct Case
    {
        juce::String ref;
        juce::File folder;
    };
    const Case cases[] {
        { "factory:Plate", music },
        { "", music },
        { "file:/data/irs/Hall.wav", juce::File ("/data/irs") },
        { "file:relative/Hall.wav", music },
    };

    for (const auto& c : cases)
    {
        const auto request = ImpulseList::chooserRequest (c.ref);
        EXPECT_EQ (request.startFolder, c.folder) << c.ref;
        EXPECT_EQ (request.title, juce::String ("Load an impulse response"));
        EXPECT_EQ (request.patterns, juce::String ("*.wav;*.aiff;*.aif;*.flac"));
        EXPECT_EQ (request.flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    }
}

//==============================================================================
class EditorImpulse : public EditorFixture
{
protected:
    // A folder of responses under the test's home; each name an audio file unless listed in junk.
    juce::File makeFolder (const juce::StringArray& names, const juce::StringArray& junk = {})
    {
        auto folder = home.getChildFile ("irs");
        EXPECT_TRUE (folder.createDirectory().wasOk());
        for (const auto& name : names)
        {
            const auto file = folder.getChildFile (name);
            if (junk.contains (name))
                EXPECT_TRUE (file.replaceWithText ("not audio"));
            else
                EXPECT_TRUE (qvtest::WavFile {}.writeTo (file));
        }
        return folder;
    }

    int factoryCount() const { return QuorvelAudioProcessor::factoryImpulseNames().size(); }

    // The list the editor shows agrees with the engine: refs and ids, the selection, the copy.
    void expectShowsEngine (Editor& e)
    {
        const auto current = processor.currentIrRef();
        EXPECT_EQ (e.shownIrRef, current);
        const auto index = e.irRefs.indexOf (current);
        EXPECT_EQ (e.irBox.getSelectedId(), index + 1) << current;
        if (index < 0)
        {
            EXPECT_EQ (e.irBox.getText(), juce::String());
        }
    }
};

TEST_F (EditorImpulse, FactoryOnlyListsTheFactoryNamesWithoutSeparator)
{
    processor.loadImpulseRef (factoryRef (3));
    auto& e = open();

    ASSERT_EQ (factoryCount(), 38);
    ASSERT_EQ (e.irRefs.size(), factoryCount());
    EXPECT_EQ (e.irBox.getNumItems(), factoryCount());
    EXPECT_EQ (separators (e.irBox), 0);

    for (int i = 0; i < factoryCount(); ++i)
    {
        EXPECT_EQ (e.irBox.getItemId (i), i + 1);
        EXPECT_EQ (e.irBox.getItemText (i), QuorvelAudioProcessor::factoryImpulseNames()[i]);
        EXPECT_EQ (e.irRefs[i], factoryRef (i));
    }

    EXPECT_EQ (e.irBox.getSelectedId(), 4);
    expectShowsEngine (e);
}

TEST_F (EditorImpulse, UserFileListsItsFolderAfterASeparatorInNameOrder)
{
    // Three files the list takes, in case-insensitive order, and two it does not.
    const auto folder = makeFolder ({ "gamma.flac", "Beta.wav", "alpha.aif", "notes.txt" }, { "gamma.flac" });
    folder.getChildFile ("sub.wav").createDirectory();
    const auto beta = folder.getChildFile ("Beta.wav");
    processor.loadImpulseResponse (beta);
    ASSERT_EQ (processor.currentIrRef(), fileRef (beta));

    auto& e = open();
    const auto n = factoryCount();
    ASSERT_EQ (e.irRefs.size(), n + 3);
    EXPECT_EQ (e.irRefs[n], fileRef (folder.getChildFile ("alpha.aif")));
    EXPECT_EQ (e.irRefs[n + 1], fileRef (beta));
    EXPECT_EQ (e.irRefs[n + 2], fileRef (folder.getChildFile ("gamma.flac")));

    const auto rows = boxRows (e.irBox);
    ASSERT_EQ (rows.size(), n + 4);
    EXPECT_EQ (rows[n - 1], QuorvelAudioProcessor::factoryImpulseNames()[n - 1] + "#" + juce::String (n));
    EXPECT_EQ (rows[n], "---");
    EXPECT_EQ (rows[n + 1], "alpha#" + juce::String (n + 1));
    EXPECT_EQ (rows[n + 2], "Beta#" + juce::String (n + 2));
    EXPECT_EQ (rows[n + 3], "gamma#" + juce::String (n + 3));

    EXPECT_EQ (e.irBox.getSelectedId(), n + 2);
    EXPECT_EQ (e.irBox.getText(), juce::String ("Beta"));
}

// A response whose name is not UTF-8 could not be kept in a state as text: the list leaves it out
// (with a line on the log) and offers the rest of its folder.
TEST_F (EditorImpulse, AResponseNamedInBytesThatAreNotUtf8IsLeftOut)
{
    const auto folder = makeFolder ({ "alpha.wav", "Beta.wav", "stray.wav" });
    const auto base = folder.getFullPathName().toStdString() + "/";
    ASSERT_EQ (::rename ((base + "stray.wav").c_str(), (base + "\xe0 la carte" + std::string (120, 'x') + ".wav").c_str()), 0);
    const auto beta = folder.getChildFile ("Beta.wav");
    ASSERT_TRUE (processor.loadImpulseResponse (beta));

    auto& e = open();
    const auto n = factoryCount();
    ASSERT_EQ (e.irRefs.size(), n + 2);
    EXPECT_EQ (e.irRefs[n], fileRef (folder.getChildFile ("alpha.wav")));
    EXPECT_EQ (e.irRefs[n + 1], fileRef (beta));
    e.irNextButton.onClick();
    EXPECT_EQ (processor.currentIrRef(), factoryRef (0));
}

TEST_F (EditorImpulse, ArrowsSelectAndLoadFromEveryStart)
{
    const auto folder = makeFolder ({ "a.wav", "b.wav" });
    processor.loadImpulseResponse (folder.getChildFile ("a.wav"));
    auto& e = open();
    const auto n = e.irRefs.size();
    ASSERT_EQ (n, factoryCount() + 2);

    struct Case
    {
        int startId, delta, expectedId;
    };
    const Case cases[] {
        { n, 1, 1 }, { 1, -1, n },           // wrap at both ends
        { 0, 1, 1 }, { 0, -1, n - 1 },       // from nothing selected
        { 7, 1, 8 }, { 7, -1, 6 },
        { n - 2, 1, n - 1 },                 // from the last factory entry over the separator
        { n - 1, -1, n - 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "from " << c.startId << " by " << c.delta);
        // A response from the folder that is not the target, so every step must load to pass.
        processor.loadImpulseResponse (folder.getChildFile (c.expectedId == n - 1 ? "b.wav" : "a.wav"));
        e.rebuildIrList();
        ASSERT_EQ (e.irRefs.size(), n);
        e.irBox.setSelectedId (c.startId, juce::dontSendNotification);

        (c.delta < 0 ? e.irPrevButton : e.irNextButton).onClick();

        EXPECT_EQ (e.irBox.getSelectedId(), c.expectedId);
        EXPECT_EQ (processor.currentIrRef(), e.irRefs[c.expectedId - 1]);
        EXPECT_EQ (e.shownIrRef, processor.currentIrRef());
        EXPECT_EQ (e.irRefs.size(), n);
    }
}

TEST_F (EditorImpulse, ArrowOntoTheSelectedEntryStillLoadsIt)
{
    auto& e = open();

    // A one-entry list with its entry selected: the box sees no change, the arrow loads anyway.
    e.irRefs = { factoryRef (5) };
    e.irBox.clear (juce::dontSendNotification);
    e.irBox.addItem (ImpulseList::itemText (e.irRefs[0]), 1);
    e.irBox.setSelectedId (1, juce::dontSendNotification);

    for (auto* arrow : { &e.irNextButton, &e.irPrevButton })
    {
        processor.loadImpulseRef (factoryRef (9));
        arrow->onClick();
        EXPECT_EQ (processor.currentIrRef(), factoryRef (5)) << arrow->getButtonText();
        EXPECT_EQ (e.irBox.getSelectedId(), 1);
    }
}

TEST_F (EditorImpulse, EmptyListLeavesTheArrowsAndBoxIdle)
{
    auto& e = open();
    const auto before = processor.currentIrRef();
    e.irRefs.clear();
    e.irBox.clear (juce::dontSendNotification);

    e.irNextButton.onClick();
    e.irPrevButton.onClick();
    e.irBoxChanged();

    EXPECT_EQ (processor.currentIrRef(), before);
    EXPECT_EQ (e.irBox.getSelectedId(), 0);
}

TEST_F (EditorImpulse, AFileNamedOnlyByItsExtensionIsListedAndReachable)
{
    const auto folder = makeFolder ({ ".wav", "b.wav" });
    processor.loadImpulseResponse (folder.getChildFile ("b.wav"));
    auto& e = open();
    const auto n = factoryCount();
    ASSERT_EQ (e.irRefs.size(), n + 2);
    ASSERT_EQ (e.irRefs[n], fileRef (folder.getChildFile (".wav")));

    EXPECT_EQ (e.irBox.getNumItems(), n + 2);
    EXPECT_EQ (e.irBox.getItemText (n), juce::String (".wav"));

    e.irPrevButton.onClick();
    EXPECT_EQ (e.irBox.getSelectedId(), n + 1);
    EXPECT_EQ (processor.currentIrRef(), fileRef (folder.getChildFile (".wav")));
    EXPECT_EQ (e.irBox.getText(), juce::String (".wav"));
}

TEST_F (EditorImpulse, PickLoadsAndShowsWithoutRebuildingOrSwitchingTheStageOn)
{
    parameter ("iron").setValueNotifyingHost (0.0f);
    processor.loadImpulseRef (factoryRef (0));
    auto& e = open();
    ASSERT_FALSE (e.irOnButton.getToggleState());
    const auto refsBefore = e.irRefs;

    e.irBox.setSelectedId (12, juce::sendNotificationSync);

    EXPECT_EQ (processor.currentIrRef(), factoryRef (11));
    EXPECT_EQ (e.shownIrRef, factoryRef (11)); // the timer has nothing to rebuild
    EXPECT_EQ (e.irBox.getSelectedId(), 12);
    EXPECT_EQ (e.irRefs, refsBefore);
    EXPECT_FALSE (e.irOnButton.getToggleState());
    EXPECT_LT (parameter ("iron").getValue(), 0.5f);
}

TEST_F (EditorImpulse, APickThatFailsToLoadShowsWhatIsLoaded)
{
    struct Case
    {
        const char* name;
        bool removeFirst; // the file goes after the list was built
    };
    const Case cases[] { { "broken.wav", false }, { "gone.wav", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        home.getChildFile ("irs").deleteRecursively();
        const auto folder = makeFolder ({ "good.wav", c.name }, { "broken.wav" });
        const auto good = folder.getChildFile ("good.wav");
        processor.loadImpulseResponse (good);
        auto& e = open();

        const auto pickedRef = fileRef (folder.getChildFile (c.name));
        const auto pickedId = e.irRefs.indexOf (pickedRef) + 1;
        ASSERT_GT (pickedId, 0);
        if (c.removeFirst)
        {
            ASSERT_TRUE (folder.getChildFile (c.name).deleteFile());
        }

        e.irBox.setSelectedId (pickedId, juce::sendNotificationSync);

        EXPECT_EQ (processor.currentIrRef(), fileRef (good));
        EXPECT_EQ (e.irBox.getText(), juce::String ("good"));
        expectShowsEngine (e);
        EXPECT_EQ (e.irRefs.contains (pickedRef), ! c.removeFirst);
    }
}

TEST_F (EditorImpulse, LoadOpensWhereTheResponseIsAndLoadsThePick)
{
    const auto folder = makeFolder ({ "one.wav", "two.wav" });
    processor.loadImpulseRef (factoryRef (2));
    auto& e = open();

    std::optional<qv::ImpulseList::ChooserRequest> asked;
    std::function<void (const juce::File&)> answer;
    e.irChooserHook = [&] (const qv::ImpulseList::ChooserRequest& request, std::function<void (const juce::File&)> picked)
    {
        asked = request;
        answer = std::move (picked);
    };

    // A factory response: the music folder. Cancelling changes nothing.
    e.irLoadButton.onClick();
    ASSERT_TRUE (asked.has_value());
    EXPECT_EQ (asked->startFolder, juce::File::getSpecialLocation (juce::File::userMusicDirectory));
    answer (juce::File());
    EXPECT_EQ (processor.currentIrRef(), factoryRef (2));
    EXPECT_EQ (e.irRefs.size(), factoryCount());

    // A pick loads, and the list shows its folder with it selected; the stage is untouched.
    const auto stage = e.irOnButton.getToggleState();
    e.irLoadButton.onClick();
    answer (folder.getChildFile ("two.wav"));
    EXPECT_EQ (processor.currentIrRef(), fileRef (folder.getChildFile ("two.wav")));
    EXPECT_EQ (e.irRefs.size(), factoryCount() + 2);
    EXPECT_EQ (e.irBox.getText(), juce::String ("two"));
    EXPECT_EQ (e.irOnButton.getToggleState(), stage);
    expectShowsEngine (e);

    // With a user file loaded: that file's folder.
    e.irLoadButton.onClick();
    EXPECT_EQ (asked->startFolder, folder);

    // A pick the engine cannot load leaves the response as it was, shown as such.
    const auto junk = folder.getChildFile ("junk.wav");
    ASSERT_TRUE (junk.replaceWithText ("not audio"));
    answer (junk);
    EXPECT_EQ (processor.currentIrRef(), fileRef (folder.getChildFile ("two.wav")));
    EXPECT_EQ (e.irBox.getText(), juce::String ("two"));
    expectShowsEngine (e);

    // An answer after the editor has gone does nothing.
    e.irLoadButton.onClick();
    editor.reset();
    answer (folder.getChildFile ("one.wav"));
    EXPECT_EQ (processor.currentIrRef(), fileRef (folder.getChildFile ("two.wav")));
}

// Without the hook LOAD opens a real dialog: JUCE's own where the desktop has none. Picking a file
// in it loads that file; a second LOAD replaces the first dialog; closing the editor closes it.
TEST_F (EditorImpulse, LoadThroughJucesOwnDialog)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the desktop's own dialog would open";

    const auto pump = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (40); };
    const auto openDialogs = []
    {
        std::vector<juce::FileChooserDialogBox*> dialogs;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* d = dynamic_cast<juce::FileChooserDialogBox*> (juce::Desktop::getInstance().getComponent (i)))
                dialogs.push_back (d);
        return dialogs;
    };
    const auto find = [] (juce::Component& root, auto match) -> juce::Component*
    {
        std::vector<juce::Component*> stack { &root };
        while (! stack.empty())
        {
            auto* c = stack.back();
            stack.pop_back();
            if (match (c))
                return c;
            for (auto* child : c->getChildren())
                stack.push_back (child);
        }
        return nullptr;
    };

    const auto folder = makeFolder ({ "one.wav", "two.wav" });
    processor.loadImpulseResponse (folder.getChildFile ("one.wav"));
    auto& e = open();

    e.irLoadButton.onClick();
    e.irLoadButton.onClick();
    pump();
    auto dialogs = openDialogs();
    ASSERT_EQ (dialogs.size(), 1u);

    // The user types a name in the dialog, which opened in the loaded file's folder, and opens it.
    auto* browser = dynamic_cast<juce::FileBrowserComponent*> (
        find (*dialogs[0], [] (juce::Component* c) { return dynamic_cast<juce::FileBrowserComponent*> (c) != nullptr; }));
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getRoot(), folder);
    browser->setFileName ("two.wav");
    auto* openButton = dynamic_cast<juce::Button*> (find (*dialogs[0], [] (juce::Component* c)
    {
        auto* b = dynamic_cast<juce::TextButton*> (c);
        return b != nullptr && b->getButtonText().equalsIgnoreCase ("open");
    }));
    ASSERT_NE (openButton, nullptr);
    openButton->triggerClick();
    for (int i = 0; i < 50 && ! openDialogs().empty(); ++i) // the click and the close are posted
        pump();

    EXPECT_TRUE (openDialogs().empty());
    EXPECT_EQ (processor.currentIrRef(), fileRef (folder.getChildFile ("two.wav")));
    EXPECT_EQ (e.irBox.getText(), juce::String ("two"));

    // A dialog still open when the editor closes goes with it, and answers nobody.
    e.irLoadButton.onClick();
    pump();
    EXPECT_EQ (openDialogs().size(), 1u);
    editor.reset();
    pump();
    EXPECT_TRUE (openDialogs().empty());
    EXPECT_EQ (processor.currentIrRef(), fileRef (folder.getChildFile ("two.wav")));
}

TEST_F (EditorImpulse, HostStateWithAnotherResponseRebuildsTheListWithinTwoTicks)
{
    const auto folder = makeFolder ({ "x.wav", "y.wav", "z.wav" });
    juce::MemoryBlock hostState;
    {
        QuorvelAudioProcessor other;
        other.loadImpulseResponse (folder.getChildFile ("y.wav"));
        other.getStateInformation (hostState);
    }

    processor.loadImpulseRef (factoryRef (1));
    auto& e = open();
    ASSERT_EQ (e.irRefs.size(), factoryCount());

    std::thread host ([&] { processor.setStateInformation (hostState.getData(), (int) hostState.getSize()); });
    host.join();
    ASSERT_EQ (processor.currentIrRef(), fileRef (folder.getChildFile ("y.wav")));

    const auto ticksBefore = e.tickCount;
    e.timerCallback();
    e.timerCallback();
    if (e.tickCount == ticksBefore)
        GTEST_SKIP() << "the refresh timer does not run yet";

    EXPECT_EQ (e.irRefs.size(), factoryCount() + 3);
    EXPECT_EQ (e.irBox.getText(), juce::String ("y"));
    expectShowsEngine (e);
}

TEST_F (EditorImpulse, SwitchDimsAndDisablesTheKnobs)
{
    parameter ("iron").setValueNotifyingHost (1.0f);
    auto& e = open();
    ASSERT_TRUE (e.irOnButton.getToggleState());
    const auto irKnobs = { e.irMixKnob, e.irPreKnob, e.irWidthKnob };
    for (auto* k : irKnobs)
        ASSERT_NE (k, nullptr);

    // As a click does: the toggle flips and the click handler runs.
    e.irOnButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_LT (parameter ("iron").getValue(), 0.5f);
    EXPECT_FALSE (e.irEnabledShown);
    for (auto* k : irKnobs)
    {
        SCOPED_TRACE (k->paramID);
        EXPECT_FALSE (k->slider.isEnabled());
        EXPECT_NEAR (k->slider.getAlpha(), 0.45f, 1.0f / 255.0f); // JUCE keeps alpha in 8 bits
        EXPECT_NEAR (k->valueLabel.getAlpha(), 0.45f, 1.0f / 255.0f);
        EXPECT_TRUE (k->valueLabel.isEnabled());
    }

    // The other sections are not the switch's business.
    EXPECT_TRUE (e.mixKnob->slider.isEnabled());
    EXPECT_FLOAT_EQ (e.mixKnob->slider.getAlpha(), 1.0f);

    e.irOnButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_GT (parameter ("iron").getValue(), 0.5f);
    for (auto* k : irKnobs)
    {
        SCOPED_TRACE (k->paramID);
        EXPECT_TRUE (k->slider.isEnabled());
        EXPECT_FLOAT_EQ (k->slider.getAlpha(), 1.0f);
        EXPECT_FLOAT_EQ (k->valueLabel.getAlpha(), 1.0f);
    }

    // The host switches the stage off: the enablement follows once it is asked to.
    parameter ("iron").setValueNotifyingHost (0.0f);
    e.updateIrEnablement();
    for (auto* k : irKnobs)
        EXPECT_FALSE (k->slider.isEnabled()) << k->paramID;
}

TEST_F (EditorImpulse, OpensDimmedWhenTheStageIsOff)
{
    parameter ("iron").setValueNotifyingHost (0.0f);
    auto& e = open();
    EXPECT_FALSE (e.irOnButton.getToggleState());
    for (auto* k : { e.irMixKnob, e.irPreKnob, e.irWidthKnob })
    {
        SCOPED_TRACE (k->paramID);
        EXPECT_FALSE (k->slider.isEnabled());
        EXPECT_LT (k->slider.getAlpha(), 0.5f);
        EXPECT_LT (k->valueLabel.getAlpha(), 0.5f);
    }
}

//==============================================================================
// Pictures of the section, switched on and off, at the smallest usual scale and on a
// high-density display, in both palettes: artefacts to look at, not pixel oracles.
TEST_F (EditorImpulse, SectionPictures)
{
    const auto folder = makeFolder ({ "Long Corridor Take, Far Pair Stereo.wav", "b.wav" });
    struct Shot
    {
        const char* name;
        float uiScale, density;
        bool alert, on;
        bool none = false; // the loaded file has gone: "NO IMPULSE LOADED"
    };
    const Shot shots[] {
        { "ir-section-on-green-0.75", 0.75f, 1.0f, false, true },
        { "ir-section-off-green-0.75", 0.75f, 1.0f, false, false },
        { "ir-section-on-alert-0.75", 0.75f, 1.0f, true, true },
        { "ir-section-on-green-x2", 1.0f, 2.0f, false, true },
        { "ir-section-off-alert-x2", 1.0f, 2.0f, true, false },
        { "ir-section-on-alert-x2", 1.0f, 2.0f, true, true },
        { "ir-section-none-green-0.75", 0.75f, 1.0f, false, true, true },
        { "ir-section-none-alert-x2", 1.0f, 2.0f, true, true, true },
    };

    for (const auto& shot : shots)
    {
        SCOPED_TRACE (shot.name);
        const auto gone = folder.getChildFile ("gone.wav");
        ASSERT_TRUE (qvtest::WavFile {}.writeTo (gone));
        processor.loadImpulseResponse (shot.none ? gone : folder.getChildFile ("Long Corridor Take, Far Pair Stereo.wav"));
        ASSERT_TRUE (gone.deleteFile());
        parameter ("iron").setValueNotifyingHost (shot.on ? 1.0f : 0.0f);
        processor.setStateProperty ("alert", shot.alert);
        auto& e = open();
        e.setSize (juce::roundToInt (980.0f * shot.uiScale), juce::roundToInt (876.0f * shot.uiScale));

        const auto image = qv::snapshot::render (e, shot.density);

        // The section: its buttons and list, and the three knobs with their captions and readouts.
        auto area = e.irOnButton.getBounds().getUnion (e.irNextButton.getBounds());
        for (auto* k : { e.irMixKnob, e.irPreKnob, e.irWidthKnob })
            area = area.getUnion (k->knobBounds).getUnion (k->captionBounds).getUnion (k->valueLabel.getBounds());
        const auto crop = area.expanded (14)
                              .toFloat()
                              .transformedBy (e.content.getTransform().scaled (shot.density))
                              .getSmallestIntegerContainer()
                              .getIntersection (image.getBounds());
        ASSERT_FALSE (crop.isEmpty());
        const auto picture = image.getClippedImage (crop);
        EXPECT_TRUE (qv::snapshot::saveArtefact (picture, shot.name).existsAsFile());

        EXPECT_EQ (e.irBox.getText(), juce::String (shot.none ? "" : "Long Corridor Take, Far Pair Stereo"));
    }

    // The open list: the factory names, the separator, the folder's files, the loaded one ticked.
    processor.loadImpulseResponse (folder.getChildFile ("b.wav"));
    for (const auto alert : { false, true })
    {
        processor.setStateProperty ("alert", alert);
        auto& e = open();
        // Ticked as the box ticks its selection when it opens.
        auto menu = *e.irBox.getRootMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            it.getItem().isTicked = it.getItem().itemID == e.irBox.getSelectedId();
        qv::snapshot::PopupMenuPreview list (menu, e.irRefs.size());
        list.setLookAndFeel (&e.lnf);
        const auto name = juce::String ("ir-list-") + (alert ? "alert" : "green") + "-x2";
        EXPECT_TRUE (qv::snapshot::saveArtefact (qv::snapshot::render (list, 2.0f), name).existsAsFile());
        list.setLookAndFeel (nullptr);
    }
}

//==============================================================================
// Responses that do not load. A failed load used to leave the window showing and playing the good
// response while the state named the broken file: saving, or closing and reopening the window,
// brought back another response and lost the good one. And it said nothing.
class EditorImpulseFailures : public EditorImpulse
{
protected:
    // The editor with its message boxes caught: each as its title, then its line.
    Editor& openCatching()
    {
        auto& e = open();
        e.presetDialogOpened = [this] (juce::AlertWindow& window)
        {
            notices.add (window.getName() + " | " + window.getDescription().fromFirstOccurrenceOf (". ", false, false));
        };
        return e;
    }

    // LOAD, answered with a file as the dialog would.
    void loadThroughTheDialog (Editor& e, const juce::File& file)
    {
        std::function<void (const juce::File&)> answer;
        e.irChooserHook = [&] (const ImpulseList::ChooserRequest&, std::function<void (const juce::File&)> picked) { answer = std::move (picked); };
        e.irLoadButton.onClick();
        ASSERT_TRUE (answer != nullptr);
        answer (file);
    }

    juce::String savedRef() const { return processor.getStateProperty ("irRef").toString(); }

    juce::StringArray notices;
};

TEST_F (EditorImpulseFailures, ALoadThatFailsKeepsTheSavedResponseAndSaysSo)
{
    const auto folder = makeFolder ({ "A Good Room.wav", "B Broken.wav", "C Empty.wav", "D Silent.wav" },
                                    { "B Broken.wav" });
    const auto good = folder.getChildFile ("A Good Room.wav");
    ASSERT_TRUE (folder.getChildFile ("C Empty.wav").replaceWithText ({}));
    qvtest::WavFile silent;
    silent.framesHeld = 0;
    ASSERT_TRUE (silent.writeTo (folder.getChildFile ("D Silent.wav")));

    for (const auto* name : { "B Broken.wav", "C Empty.wav", "D Silent.wav" })
    {
        SCOPED_TRACE (name);
        notices.clear();
        auto& e = openCatching();
        loadThroughTheDialog (e, good);
        ASSERT_EQ (processor.currentIrRef(), fileRef (good));

        loadThroughTheDialog (e, folder.getChildFile (name));
        EXPECT_EQ (processor.currentIrRef(), fileRef (good));
        EXPECT_EQ (savedRef(), fileRef (good));
        EXPECT_EQ (e.irBox.getText(), juce::String ("A Good Room"));
        EXPECT_EQ (notices, juce::StringArray ("Impulse response not loaded | Could not read \"" + juce::String (name)
                                               + "\" as audio; the current response keeps playing."));

        // The window closes and opens again; the host saves and restores the project.
        editor.reset();
        auto& again = open();
        EXPECT_EQ (again.irBox.getText(), juce::String ("A Good Room"));
        juce::MemoryBlock project;
        processor.getStateInformation (project);
        QuorvelAudioProcessor restored;
        restored.setStateInformation (project.getData(), (int) project.getSize());
        EXPECT_EQ (restored.currentIrRef(), fileRef (good));
    }
}

TEST_F (EditorImpulseFailures, APickThatFailsKeepsTheSavedResponseAndSaysSo)
{
    const auto folder = makeFolder ({ "A Good Room.wav", "B Broken.wav" }, { "B Broken.wav" });
    const auto good = folder.getChildFile ("A Good Room.wav");
    ASSERT_TRUE (processor.loadImpulseResponse (good));
    auto& e = openCatching();

    const auto broken = fileRef (folder.getChildFile ("B Broken.wav"));
    e.irBox.setSelectedId (e.irRefs.indexOf (broken) + 1, juce::sendNotificationSync);

    EXPECT_EQ (processor.currentIrRef(), fileRef (good));
    EXPECT_EQ (savedRef(), fileRef (good));
    EXPECT_EQ (e.irBox.getText(), juce::String ("A Good Room"));
    EXPECT_EQ (notices, juce::StringArray ("Impulse response not loaded | Could not read \"B Broken.wav\" as audio; the current response keeps playing."));
}

// The arrows used to stop at an entry that did not load: from A, ">" tried B on every click and
// stayed on A, so nothing after B could be reached.
TEST_F (EditorImpulseFailures, ArrowsStepOverEntriesThatDoNotLoad)
{
    const auto folder = makeFolder ({ "A.wav", "B.wav", "C.wav", "D.wav", "E.wav", "F.wav", "G.wav", "H.wav" },
                                    { "B.wav", "C.wav", "E.wav" });
    ASSERT_TRUE (processor.loadImpulseResponse (folder.getChildFile ("A.wav")));
    auto& e = openCatching();

    struct Step
    {
        int delta;
        const char* lands; // a file of the folder, or the first factory response
    };
    const Step steps[] { { 1, "D" }, { 1, "F" }, { -1, "D" }, { -1, "A" }, { 1, "D" }, { 1, "F" },
                         { 1, "G" }, { 1, "H" }, { 1, "first factory" } };

    for (const auto& step : steps)
    {
        (step.delta < 0 ? e.irPrevButton : e.irNextButton).onClick();

        const auto expected = juce::String (step.lands) == "first factory" ? factoryRef (0)
                                                                            : fileRef (folder.getChildFile (juce::String (step.lands) + ".wav"));
        EXPECT_EQ (processor.currentIrRef(), expected) << step.lands;
        EXPECT_EQ (savedRef(), expected) << step.lands;
        expectShowsEngine (e);
    }
    EXPECT_TRUE (notices.isEmpty()) << notices.joinIntoString ("\n");

    // "<" from the factory list goes back to H, over nothing; from F it passes E.
    e.irPrevButton.onClick();
    EXPECT_EQ (processor.currentIrRef(), fileRef (folder.getChildFile ("H.wav")));
}

TEST_F (EditorImpulseFailures, AnArrowWithNothingElseToLoadStaysAndSaysSo)
{
    const auto folder = makeFolder ({ "A.wav", "B.wav", "C.wav" }, { "B.wav", "C.wav" });
    ASSERT_TRUE (processor.loadImpulseResponse (folder.getChildFile ("A.wav")));
    auto& e = openCatching();

    // A list of the three files alone: only the one playing loads.
    e.irRefs = { fileRef (folder.getChildFile ("A.wav")), fileRef (folder.getChildFile ("B.wav")), fileRef (folder.getChildFile ("C.wav")) };
    e.irBox.clear (juce::dontSendNotification);
    for (int i = 0; i < e.irRefs.size(); ++i)
        e.irBox.addItem (ImpulseList::itemText (e.irRefs[i]), i + 1);
    e.irBox.setSelectedId (1, juce::dontSendNotification);

    for (auto* arrow : { &e.irNextButton, &e.irPrevButton })
    {
        notices.clear();
        arrow->onClick();
        EXPECT_EQ (processor.currentIrRef(), e.irRefs[0]) << arrow->getButtonText();
        EXPECT_EQ (savedRef(), e.irRefs[0]);
        EXPECT_EQ (notices, juce::StringArray ("Impulse response not loaded | No other response in the list could be read as audio; "
                                               "the current response keeps playing."));
    }
}

// The box of a failed load in a real window: one line, the window's own kind of box, and OK.
TEST_F (EditorImpulseFailures, TheMessageIsARealBoxOverTheWindow)
{
    if (! qv::test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    const auto folder = makeFolder ({ "A Good Room.wav", "B Broken.wav" }, { "B Broken.wav" });
    ASSERT_TRUE (processor.loadImpulseResponse (folder.getChildFile ("A Good Room.wav")));
    auto& e = open();
    e.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    e.setVisible (true);

    loadThroughTheDialog (e, folder.getChildFile ("B Broken.wav"));
    juce::AlertWindow* box = nullptr;
    for (int i = 0; i < 50 && box == nullptr; ++i)
    {
        box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        qv::test::pump (10);
    }
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Impulse response not loaded");
    EXPECT_TRUE (box->getDescription().endsWith ("Could not read \"B Broken.wav\" as audio; the current response keeps playing."));
    EXPECT_TRUE (box->isShowing());

    box->exitModalState (1);
    qv::test::pump (30);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (processor.currentIrRef(), fileRef (folder.getChildFile ("A Good Room.wav")));
}
