// The preset browser in the editor at every window size, and the menus the window opens: the
// browser's parts in window pixels from the smallest scale to the largest, clicks through a real
// window at both ends, the row menu's place, and the look and palette every menu is drawn in.
#include "EditorTestKit.h"
#include "WindowTestKit.h"

#include "PluginProcessor.h"
#include "PresetBrowser.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using qv::test::hasDisplay;
using qv::test::pump;
using qv::test::WindowMouse;
using Editor = QuorvelAudioProcessorEditor;
using Area = juce::Rectangle<float>;

using qvtest::areaInEditor;

juce::Point<float> centreIn (Editor& e, juce::Component& c, juce::Point<int> local)
{
    return e.getLocalPoint (&c, local.toFloat());
}

// The popup menu window that is open now: JUCE names its menu windows "menu".
juce::Component* openMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isVisible())
            return c;
    return nullptr;
}

// Counts the presses that reach a component or its children.
struct PressCounter : juce::MouseListener
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    int presses = 0;
};
} // namespace

class BrowserInTheWindow : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        for (const auto* id : { "Big Hall", "Rooms/Small Room", "Rooms/Preset 2", "Drums/Thump" })
            writePreset (id);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        if (editor != nullptr && editor->isOnDesktop())
            editor->removeFromDesktop();
        EditorFixture::TearDown();
    }

    void writePreset (const juce::String& id)
    {
        auto xml = processor.copyStateTree().createXml();
        ASSERT_NE (xml, nullptr);
        xml->setAttribute ("presetName", id);
        const auto file = defaultRoot().getChildFile (id + ".quorvel");
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (xml->writeTo (file));
    }

    // The editor at a scale, on a display with room for the largest, the browser fully open.
    Editor& openAt (float scale)
    {
        auto& e = open ({ 0, 0, 8000, 6000 });
        e.setSize (juce::roundToInt (980.0f * scale), juce::roundToInt (876.0f * scale));
        e.browseClicked();
        settle (e.presetBrowser);
        return e;
    }

    static void settle (PresetBrowser& b)
    {
        b.stopTimer();
        b.pose = b.target = 1.0f;
        b.applyPose();
    }

    // Puts the editor in a window of its own.
    static juce::ComponentPeer* show (Editor& e)
    {
        e.setTopLeftPosition (0, 0);
        e.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        e.setVisible (true);
        for (int i = 0; i < 5; ++i)
            pump (10);
        return e.getPeer();
    }
};

//==============================================================================
// The browser is one layout scaled with the window: at every allowed size its parts keep their
// share of the window, lie inside the browser and the window, overlap nowhere, and the table
// shows its four columns without scrolling.
TEST_F (BrowserInTheWindow, KeepsOneLayoutAtEveryWindowSize)
{
    const float scales[] { 1.0f, 0.45f, 0.6f, 0.75f, qv::EditorSizing::largestScale };
    std::map<std::string, Area> atScaleOne; // in canvas units

    for (const auto asked : scales)
    {
        auto& e = openAt (asked);
        auto& b = e.presetBrowser;
        const auto s = e.uiScale;
        ASSERT_NEAR (s, asked, 0.002f);
        SCOPED_TRACE ("scale " + juce::String (s, 3).toStdString());

        const auto browser = areaInEditor (e, b);
        EXPECT_TRUE (e.getLocalBounds().toFloat().contains (browser)) << browser.toString();

        auto pane = areaInEditor (e, b.nameEditor);
        for (auto* c : std::initializer_list<juce::Component*> { &b.authorEditor, &b.categoryEditor, &b.stars,
                                                                 &b.descriptionEditor, &b.tagsEditor, &b.notesEditor })
            pane = pane.getUnion (areaInEditor (e, *c));

        const std::pair<std::string, Area> parts[] {
            { "search field", areaInEditor (e, b.searchBox) }, { "sources", areaInEditor (e, b.sourceTree) },
            { "table", areaInEditor (e, b.table) },            { "detail pane", pane },
            { "NEW FOLDER", areaInEditor (e, b.newFolderButton) }, { "DONE", areaInEditor (e, b.doneButton) },
        };

        for (const auto& [name, area] : parts)
        {
            // At least the height of a text field, in the window's own units.
            EXPECT_GE (area.getHeight(), 24.0f * s) << name;
            EXPECT_GE (area.getWidth(), 150.0f * s) << name;
            EXPECT_TRUE (browser.contains (area)) << name << " " << area.toString();

            for (const auto& [otherName, other] : parts)
                EXPECT_TRUE (otherName == name || ! area.intersects (other)) << name << " overlaps " << otherName;

            // The same place in canvas units as at scale 1, give or take a rounding.
            const auto canvas = area / s;
            if (asked == 1.0f)
            {
                atScaleOne[name] = canvas;
            }
            else
            {
                const auto& one = atScaleOne[name];
                EXPECT_NEAR (canvas.getX(), one.getX(), 1.5f) << name;
                EXPECT_NEAR (canvas.getY(), one.getY(), 1.5f) << name;
                EXPECT_NEAR (canvas.getWidth(), one.getWidth(), 1.5f) << name;
                EXPECT_NEAR (canvas.getHeight(), one.getHeight(), 1.5f) << name;
            }
        }

        // All four columns in view, none below its smallest width, no horizontal scrolling.
        auto& header = b.table.getHeader();
        ASSERT_EQ (header.getNumColumns (true), 4);
        const auto last = header.getColumnPosition (3);
        EXPECT_LE (last.getRight(), b.table.getViewport()->getViewWidth());
        EXPECT_FALSE (b.table.getHorizontalScrollBar().isVisible());
        for (auto [id, smallest] : { std::pair<int, int> { 1, 120 }, { 2, 100 }, { 3, 70 }, { 4, 110 } })
            EXPECT_GE (header.getColumnWidth (id), smallest) << header.getColumnName (id);
    }
}

// Clicks reach every part of the browser through a real window at the smallest and the largest
// scale: a source, a row, the search field, a detail field and DONE.
TEST_F (BrowserInTheWindow, ClicksReachEveryPartAtBothEnds)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    for (const auto scale : { 0.45f, qv::EditorSizing::largestScale })
    {
        SCOPED_TRACE ("scale " + juce::String (scale).toStdString());
        auto& e = openAt (scale);
        auto* peer = show (e);
        ASSERT_NE (peer, nullptr);
        auto& b = e.presetBrowser;
        b.rebuild();
        WindowMouse mouse { *peer };
        const auto click = [&] (juce::Component& c, juce::Point<int> local)
        {
            const auto at = centreIn (e, c, local);
            mouse.time += 1000; // never a double click
            mouse.move (at);
            mouse.press (at);
            mouse.release (at);
            pump (5);
        };

        // The "Factory" source.
        PresetBrowser::SourceItem* factory = nullptr;
        for (int i = 0; i < b.rootItem->getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<PresetBrowser::SourceItem*> (b.rootItem->getSubItem (i)); item->kind == "Factory")
                factory = item;
        ASSERT_NE (factory, nullptr);
        pump (20);
        auto* factoryRow = b.sourceTree.getItemComponent (factory);
        ASSERT_NE (factoryRow, nullptr);
        click (*factoryRow, { 30, 11 });
        EXPECT_EQ (b.filterLabel, "Factory");
        EXPECT_EQ ((int) b.rows.size(), 8);

        // The third row, in its CATEGORY cell.
        auto& header = b.table.getHeader();
        const auto category = header.getColumnPosition (header.getIndexOfColumnId (3, true));
        click (b.table, { category.getCentreX(), b.table.getHeaderHeight() + 24 * 2 + 12 });
        ASSERT_EQ ((int) b.rows.size(), 8);
        EXPECT_EQ (b.selectedId, b.rows[2].id);
        EXPECT_EQ (b.nameEditor.getText(), b.rows[2].name);

        // The search field and the notes field take the presses meant for them.
        for (auto* field : { &b.searchBox, &b.notesEditor })
        {
            PressCounter counter;
            field->addMouseListener (&counter, true);
            click (*field, { field->getWidth() / 2, 12 });
            field->removeMouseListener (&counter);
            EXPECT_EQ (counter.presses, 1) << field->getName();
        }

        // DONE asks the owner to close.
        auto closed = false;
        b.onCloseAnimated = [&closed] { closed = true; };
        click (b.doneButton, b.doneButton.getLocalBounds().getCentre());
        EXPECT_TRUE (closed);

        e.removeFromDesktop();
    }
}

//==============================================================================
// A secondary click on a user row opens its menu at that row, at the pointer, not at the foot of
// the table.
TEST_F (BrowserInTheWindow, RowMenuOpensAtTheClickedRow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    for (const auto scale : { 0.45f, 0.75f, 1.0f })
    {
        SCOPED_TRACE ("scale " + juce::String (scale).toStdString());
        auto& e = openAt (scale);
        auto* peer = show (e);
        ASSERT_NE (peer, nullptr);
        auto& b = e.presetBrowser;
        b.filterKind = b.filterLabel = "User";
        b.rebuild();
        juce::PopupMenu::dismissAllActiveMenus();

        for (const auto row : { 1, 3 })
        {
            ASSERT_LT (row, (int) b.rows.size());

            const juce::Point<int> local (90, b.table.getHeaderHeight() + 24 * row + 12);
            const auto at = centreIn (e, b.table, local);
            WindowMouse mouse { *peer };
            mouse.time += 2000;
            mouse.move (at);
            mouse.send (at, juce::ModifierKeys::rightButtonModifier);

            // Looked at at once: a menu of a window that is not in front may close on its own timer.
            auto* menu = openMenuWindow();
            ASSERT_NE (menu, nullptr) << "row " << row;
            const auto shown = menu->getScreenBounds();
            const auto rowOnScreen = b.table.localAreaToGlobal (b.table.getRowPosition (row, true));
            const auto clickOnScreen = b.table.localPointToGlobal (local);

            // Under the row or, where the screen ends, over it; its left edge at the pointer.
            const auto gap = juce::jmin (std::abs (shown.getY() - rowOnScreen.getBottom()),
                                         std::abs (shown.getBottom() - rowOnScreen.getY()));
            EXPECT_LE (gap, 3) << "menu " << shown.toString() << ", row " << rowOnScreen.toString();
            EXPECT_NEAR (shown.getX(), clickOnScreen.x, 3) << "menu " << shown.toString();

            mouse.send (at, 0);
            juce::PopupMenu::dismissAllActiveMenus();
            pump (10);
        }

        e.removeFromDesktop();
    }
}

//==============================================================================
// The ring menu, the LOAD SHAPE menu and the browser's row menu are drawn by the window's own
// look-and-feel, on its dark menu background, edged in the window's palette: green in a green
// window and red in an alert window, both open at once.
TEST_F (BrowserInTheWindow, MenusAreDrawnInTheWindowsLookAndPalette)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    auto& green = openAt (0.75f);
    QuorvelAudioProcessor otherProcessor;
    otherProcessor.setStateProperty ("alert", true);
    auto red = std::make_unique<Editor> (otherProcessor);
    red->setSize (735, 657);
    ASSERT_NE (show (green), nullptr);
    ASSERT_NE (show (*red), nullptr);
    red->setTopLeftPosition (300, 200);

    for (auto* window : { &green, red.get() })
    {
        auto& e = *window;
        const auto alert = &e == red.get();
        SCOPED_TRACE (alert ? "alert window" : "green window");

        // A routed link gives the DAMP ring its menu; a user row gives the browser its menu.
        for (auto [id, value] : { std::pair<const char*, float> { "mod1src", 2.0f }, { "mod1dst", (float) qv::ModDest::Damp },
                                  { "mod1amt", 0.3f } })
            if (auto* p = e.audioProcessor.apvts.getParameter (id))
                p->setValueNotifyingHost (p->convertTo0to1 (value));

        Editor::Knob* damp = nullptr;
        for (auto& k : e.knobs)
            if (k->dest == qv::ModDest::Damp)
                damp = k.get();
        ASSERT_TRUE (damp != nullptr && damp->ring != nullptr);

        const std::pair<const char*, std::function<void()>> menus[] {
            { "ring menu", [&] { damp->ring->showMenu(); } },
            { "LOAD SHAPE menu", [&] { e.loadShapeButton.onClick(); } },
            { "row menu", [&]
              {
                  e.browseClicked();
                  settle (e.presetBrowser);
                  auto& b = e.presetBrowser;
                  for (int row = 0; row < (int) b.rows.size(); ++row)
                      if (! b.rows[(size_t) row].isFactory)
                      {
                          b.showRowMenu (row, 40);
                          return;
                      }
              } },
        };

        for (const auto& [name, openMenu] : menus)
        {
            juce::PopupMenu::dismissAllActiveMenus();
            openMenu();
            auto* menu = openMenuWindow();
            ASSERT_NE (menu, nullptr) << name;
            EXPECT_EQ (&menu->getLookAndFeel(), static_cast<juce::LookAndFeel*> (&e.lnf)) << name;

            const auto picture = menu->createComponentSnapshot (menu->getLocalBounds(), true, 1.0f);
            const auto w = picture.getWidth(), h = picture.getHeight();
            ASSERT_GT (h, 20) << name;

            // The background right of every item's text is our near-black, not JUCE's grey-blue.
            const auto background = picture.getPixelAt (w - 5, h / 2);
            EXPECT_LT (juce::jmax (background.getRed(), background.getGreen(), background.getBlue()), 0x24)
                << name << " background " << background.toDisplayString (true);

            // The edge takes the window's accent: more green than red, or more red than green.
            float redSum = 0.0f, greenSum = 0.0f;
            for (int y = h / 4; y < 3 * h / 4; ++y)
            {
                const auto edge = picture.getPixelAt (0, y);
                redSum += edge.getFloatRed();
                greenSum += edge.getFloatGreen();
            }
            const auto lean = (alert ? redSum - greenSum : greenSum - redSum) / (float) (h / 2);
            EXPECT_GT (lean, 0.05f) << name << " edge " << picture.getPixelAt (0, h / 2).toDisplayString (true);

            juce::PopupMenu::dismissAllActiveMenus();
            pump (5);
        }
    }

    red->removeFromDesktop();
    red.reset();
}
