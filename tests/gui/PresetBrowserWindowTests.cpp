// The browser in a real window, driven by mouse events through its window as the system delivers
// them (button down, then up). Needs a display (Xvfb); the AddressSanitizer build is where a use
// of a freed tree item would show.
#include "PresetBrowserFixture.h"
#include "WindowTestKit.h"

namespace
{
using qv::test::hasDisplay;
using qv::test::pump;
// The browser as a window of its own, and a mouse to click it with.
class OnScreen
{
public:
    explicit OnScreen (PresetBrowser& b) : browser (b)
    {
        browser.setBounds (40, 40, 900, 620);
        browser.setVisible (true);
        browser.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        for (int i = 0; i < 10; ++i)
            pump (10);
    }

    ~OnScreen() { browser.removeFromDesktop(); }

    // Presses and releases at a point of a component, with the button and keys given, then lets
    // the message loop run for settleMs.
    void click (juce::Component& target, juce::Point<int> local, juce::ModifierKeys pressed, int settleMs = 5)
    {
        auto* peer = browser.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto position = browser.getLocalPoint (&target, local).toFloat();
        const auto keys = pressed.withoutMouseButtons();

        // Far apart in time, so no two clicks make a double click.
        time += 2000;
        send (*peer, position, keys);
        send (*peer, position, pressed);
        time += 50;
        send (*peer, position, keys);
        if (settleMs > 0)
            pump (settleMs);
    }

    void leftClick (juce::Component& target, juce::Point<int> local)
    {
        click (target, local, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    }

private:
    void send (juce::ComponentPeer& peer, juce::Point<float> position, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    PresetBrowser& browser;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// The row of a source on screen, scrolled into view first.
juce::Component* componentOf (PresetBrowser& browser, juce::TreeViewItem* item)
{
    browser.sourceTree.scrollToKeepItemVisible (item);
    for (int i = 0; i < 5 && browser.sourceTree.getItemComponent (item) == nullptr; ++i)
        pump (10);
    return browser.sourceTree.getItemComponent (item);
}
} // namespace

TEST_F (BrowserFixture, ClickingEverySourceKindInAWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    OnScreen screen (*browser);

    struct Case
    {
        const char* label;
        int rows;
    };
    const Case cases[] { { "Factory", 8 }, { "User", 5 }, { "Space", 4 }, { "# Wide", 4 }, { "/ Rooms", 3 },
                         { "/ Drums/Kicks", 1 }, { "# Airy", 2 }, { "All Presets", 13 } };

    // Each kind twice over, and the same source twice in a row.
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases)
            for (int again = 0; again < (round == 0 ? 1 : 2); ++again)
            {
                auto* item = sourceItem (c.label);
                ASSERT_NE (item, nullptr) << c.label;
                auto* row = componentOf (*browser, item);
                ASSERT_NE (row, nullptr) << c.label << " has no row on screen";

                screen.leftClick (*row, { 30, 11 });
                EXPECT_EQ (browser->filterLabel, juce::String (c.label));
                EXPECT_EQ ((int) browser->rows.size(), c.rows) << c.label;
                pump (10);
            }

    // An edit pending in the pane that adds a category changes the source list during a click:
    // the items are replaced under the mouse.
    screen.leftClick (*componentOf (*browser, sourceItem ("User")), { 30, 11 });
    screen.leftClick (browser->table, { 40, browser->table.getHeaderHeight() + 12 });
    ASSERT_EQ (browser->selectedId, "Big Hall");
    browser->categoryEditor.setText ("Brand New", false);
    screen.leftClick (*componentOf (*browser, sourceItem ("/ Rooms")), { 30, 11 });
    EXPECT_EQ (attributeOf ("Big Hall", "category"), "Brand New");
    ASSERT_NE (sourceItem ("Brand New"), nullptr);
    EXPECT_EQ (browser->filterLabel, "/ Rooms");
    pump (30);
    screen.leftClick (*componentOf (*browser, sourceItem ("Brand New")), { 30, 11 });
    EXPECT_EQ (shownIds(), juce::StringArray ({ "Big Hall" }));
    pump (50);
}

TEST_F (BrowserFixture, SecondaryClicksInAWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    OnScreen screen (*browser);
    pump (50);
    juce::PopupMenu::dismissAllActiveMenus();

    const auto rowCentre = [&] (const juce::String& id)
    {
        return juce::Point<int> (60, browser->table.getHeaderHeight() + 24 * rowOf (id) + 12);
    };
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    const juce::ModifierKeys ctrlClick (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);

    // Menus are asked for at once after the release: other test windows on the shared display
    // can take the focus, and a menu whose process is not in front closes itself on its timer.

    // A factory row: selected and shown, no menu.
    screen.click (browser->table, rowCentre ("factory:Dark Wood"), right, 0);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "a factory row has no menu";
    EXPECT_EQ (browser->selectedId, "factory:Dark Wood");
    EXPECT_EQ (browser->nameEditor.getText(), "Dark Wood");
    pump (30);

    // A user row: the right button and a click with control held both open its menu.
    for (auto mods : { right, ctrlClick })
    {
        screen.click (browser->table, rowCentre ("Rooms/Small Room"), mods, 0);
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "no menu for modifiers " << mods.getRawFlags();
        EXPECT_EQ (browser->selectedId, "Rooms/Small Room");
        EXPECT_EQ (browser->nameEditor.getText(), "Small Room");
        pump (30);

        screen.leftClick (browser->table, rowCentre ("Big Hall"));
        EXPECT_EQ (browser->nameEditor.getText(), "Big Hall");
    }

    // A plain click opens nothing.
    screen.click (browser->table, rowCentre ("Rooms/Small Room"), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    pump (30);
}

TEST_F (BrowserFixture, NotesTypedForOnePresetStayWithItInAWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    OnScreen screen (*browser);
    const auto rowCentre = [&] (const juce::String& id)
    {
        return juce::Point<int> (60, browser->table.getHeaderHeight() + 24 * rowOf (id) + 12);
    };

    screen.leftClick (browser->table, rowCentre ("Big Hall"));
    ASSERT_EQ (browser->nameEditor.getText(), "Big Hall");

    // Into the notes field, type, then click the next preset.
    screen.leftClick (browser->notesEditor, { 20, 10 });
    browser->notesEditor.insertTextAtCaret ("Typed in the window");
    const auto b = presetFile ("Rooms/Preset 10");
    backdate (b);

    screen.leftClick (browser->table, rowCentre ("Rooms/Preset 10"));
    EXPECT_EQ (browser->nameEditor.getText(), "Preset 10");
    for (int i = 0; i < 10; ++i)
        pump (10); // the posted focus loss

    EXPECT_EQ (attributeOf ("Big Hall", "notes"), "Typed in the window");
    EXPECT_TRUE (attributeOf ("Rooms/Preset 10", "notes").isEmpty());
    EXPECT_FALSE (wasRewritten (b));
}
