// The window on the screen, in a real window under Xvfb on a work area of 1920 x 1200: the resize
// corner grows it no further than the area from where it stands, and the matrix drawer keeps it
// whole on the area (in the Standalone by moving the window, in a host by the scale). And the
// Standalone's own buttons around the editor take no keys after a click on the panel.
#include "Clock.h"
#include "EditorTestKit.h"
#include "WindowTestKit.h"

#include <gtest/gtest.h>

namespace
{
using qv::test::hasDisplay;
using qv::test::pump;
using Sizing = qv::EditorSizing;

const juce::Rectangle<int> workArea { 0, 0, 1920, 1200 };

// A processor as the Standalone makes it.
std::unique_ptr<QuorvelAudioProcessor> standaloneProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto p = std::make_unique<QuorvelAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

// The program's own window around the editor, as the Standalone's is: a title bar with a button
// of its own above the editor, and a border.
struct OuterWindow : juce::Component
{
    OuterWindow (juce::Component& editorToHold) : editor (editorToHold)
    {
        addAndMakeVisible (options);
        addAndMakeVisible (editor);
        options.onClick = [this]
        { ++optionsClicks; };
        fit();
    }

    void fit() { setSize (editor.getWidth() + 8, editor.getHeight() + 64); }

    void resized() override
    {
        options.setBounds (8, 6, 60, 20);
        editor.setTopLeftPosition (4, 60);
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child == &editor)
            fit();
    }

    juce::Component& editor;
    juce::TextButton options { "Options" };
    int optionsClicks = 0;
};

class WindowPlaceFixture : public EditorFixture
{
protected:
    void TearDown() override
    {
        closeWindow (false);
        EditorFixture::TearDown();
        ownProcessor.reset();
    }

    // The window around the editor first, then the editor off the desktop, and, unless the
    // fixture's teardown does it, the editor itself.
    void closeWindow (bool deleteEditor = true)
    {
        outer.reset();
        if (editor != nullptr && editor->isOnDesktop())
            editor->removeFromDesktop();
        if (deleteEditor)
            editor.reset();
    }

    // The editor on processor p (the fixture's own when null), on the work area.
    Editor& make (QuorvelAudioProcessor* p = nullptr)
    {
        display.reset(); // one display override at a time
        display = std::make_unique<Sizing::ScopedDisplayArea> (workArea);
        editor = std::make_unique<Editor> (p != nullptr ? *p : processor);
        return *editor;
    }

    // The editor as a window of its own (a host's frame adds nothing around it), its top-left there.
    Editor& showAt (juce::Point<int> topLeft, QuorvelAudioProcessor* p = nullptr)
    {
        auto& e = make (p);
        e.setTopLeftPosition (topLeft);
        e.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        e.setVisible (true);
        pump (50);
        return e;
    }

    struct WindowCase
    {
        const char* what;
        bool inOuterWindow;
        juce::Point<int> topLeft;
    };

    // The editor as the case puts it: in the Standalone's window, on the processor the Standalone
    // made (ownProcessor), or as a host's window, on the fixture's processor.
    Editor& showAs (const WindowCase& c)
    {
        if (! c.inOuterWindow)
            return showAt (c.topLeft);

        showInOuterWindow (c.topLeft, ownProcessor.get());
        return *editor;
    }

    // The editor inside the program's own window, that window's top-left there.
    OuterWindow& showInOuterWindow (juce::Point<int> topLeft, QuorvelAudioProcessor* p)
    {
        auto& e = make (p);
        outer = std::make_unique<OuterWindow> (e);
        outer->setTopLeftPosition (topLeft);
        outer->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        outer->setVisible (true);
        for (int i = 0; i < 5; ++i)
            pump (10);
        return *outer;
    }

    void settleDrawer()
    {
        for (int i = 0; i < 100 && editor->drawerMoving; ++i)
        {
            clock.advance (16.0);
            editor->drawerAnim.timerCallback();
        }
    }

    // Where a part of the window is on the screen.
    static juce::Rectangle<int> onScreen (juce::Component& c) { return c.getScreenBounds(); }

    static juce::Component* cornerOf (Editor& e)
    {
        for (auto* child : e.getChildren())
            if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                return child;
        return nullptr;
    }

    // A drag of the editor's resize corner by that far, in steps, as the mouse does it.
    static void dragCorner (Editor& e, juce::Point<float> by)
    {
        auto& window = *e.getTopLevelComponent();
        auto* corner = cornerOf (e);
        ASSERT_NE (corner, nullptr);
        qv::test::WindowMouse mouse { *window.getPeer() };
        const auto grip = window.getLocalPoint (corner, corner->getLocalBounds().getCentre()).toFloat();
        mouse.press (grip);
        for (int i = 1; i <= 8; ++i)
            mouse.drag (grip + by * ((float) i / 8.0f));
        mouse.release (grip + by);
        pump (30);
    }

    // Enough refresh ticks for every look the display fit takes after the window appeared.
    static void runDisplayFitChecks (Editor& e)
    {
        for (int i = 0; i < 15 * 6; ++i)
            e.timerCallback();
        pump (20);
    }

    qv::Clock::Manual clock { 1000.0 };
    std::unique_ptr<QuorvelAudioProcessor> ownProcessor;
    std::unique_ptr<OuterWindow> outer;
};
} // namespace

// With its top at y 243, the corner grows the window to the bottom of the work area and stops
// there, the corner itself in reach; it still shrinks, and grows again up to the same edge.
TEST_F (WindowPlaceFixture, TheResizeCornerStopsAtTheWorkArea)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    ownProcessor = standaloneProcessor();

    const WindowCase cases[] { { "a host's window", false, { 596, 243 } },
                               { "the Standalone's window", true, { 592, 243 } },
                               { "the Standalone's window near the right edge", true, { 1100, 100 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ownProcessor->setStateProperty ("uiScale", 0.75);
        auto& e = showAs (c);
        auto& window = *e.getTopLevelComponent();
        auto* corner = cornerOf (e);
        ASSERT_NE (corner, nullptr);

        // A drag of the corner far past the screen's corner.
        dragCorner (e, { 1200.0f, 1200.0f });

        const auto bounds = onScreen (window);
        EXPECT_LE (bounds.getBottom(), workArea.getBottom()) << bounds.toString();
        EXPECT_LE (bounds.getRight(), workArea.getRight()) << bounds.toString();
        EXPECT_GE (juce::jmax (bounds.getBottom() - workArea.getBottom(), bounds.getRight() - workArea.getRight()), -2)
            << "it grew up to the area's edge: " << bounds.toString();
        EXPECT_TRUE (workArea.contains (onScreen (*corner))) << "the corner is in reach";
        EXPECT_NEAR ((float) e.getWidth() / (float) e.getHeight(), 980.0f / 876.0f, 0.01f);

        // Smaller again, then once more to the edge.
        const auto grownWidth = e.getWidth();
        qv::test::WindowMouse mouse { *window.getPeer() };
        const auto grip2 = window.getLocalPoint (corner, corner->getLocalBounds().getCentre()).toFloat();
        mouse.press (grip2);
        mouse.drag (grip2 - juce::Point<float> (200.0f, 200.0f));
        mouse.release (grip2 - juce::Point<float> (200.0f, 200.0f));
        EXPECT_LT (e.getWidth(), grownWidth);
        const auto grip3 = window.getLocalPoint (corner, corner->getLocalBounds().getCentre()).toFloat();
        mouse.press (grip3);
        mouse.drag (grip3 + juce::Point<float> (900.0f, 900.0f));
        mouse.release (grip3 + juce::Point<float> (900.0f, 900.0f));
        EXPECT_EQ (e.getWidth(), grownWidth);

        closeWindow();
    }
}

// Near the right edge, MATRIX keeps the whole window on the work area, DONE and the title bar's
// button included: the Standalone moves its window left at the scale it had; a host's window,
// which only the host moves, gets the scale that fits where it stands, and its own back on DONE.
TEST_F (WindowPlaceFixture, TheDrawerKeepsTheWindowOnTheWorkArea)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    ownProcessor = standaloneProcessor();

    for (const auto standalone : { true, false })
    {
        SCOPED_TRACE (standalone ? "Standalone" : "host");
        auto& e = standalone ? (showInOuterWindow ({ 1150, 243 }, ownProcessor.get()), *editor) : showAt ({ 1176, 243 });
        auto& window = *e.getTopLevelComponent();
        const auto closed = onScreen (window);
        const auto scale = e.uiScale;
        ASSERT_NEAR (scale, 0.75f, 1.0e-6f);
        ASSERT_GT (closed.getRight() + (int) (480 * scale), workArea.getRight()) << "the drawer would not fit where it stands";

        e.setDrawerOpen (true);
        settleDrawer();
        pump (20);

        const auto open = onScreen (window);
        EXPECT_TRUE (workArea.contains (open)) << open.toString();
        EXPECT_TRUE (workArea.contains (onScreen (e.drawerDoneButton))) << onScreen (e.drawerDoneButton).toString();

        if (standalone)
        {
            EXPECT_TRUE (workArea.contains (onScreen (outer->options)));
            EXPECT_NEAR (e.uiScale, scale, 1.0e-6f) << "the Standalone keeps its scale and moves";
            EXPECT_EQ (open.getRight(), workArea.getRight()) << "moved no further than needed";
            EXPECT_EQ (open.getY(), closed.getY());
        }
        else
        {
            EXPECT_EQ (open.getPosition(), closed.getPosition()) << "a host's window is not moved";
            EXPECT_LT (e.uiScale, scale);
            EXPECT_GE (open.getRight(), workArea.getRight() - 2) << "as large as the room allows";
        }

        e.drawerDoneClicked();
        settleDrawer();
        EXPECT_NEAR (e.uiScale, scale, 1.0e-6f);

        closeWindow();
    }
}

// In the Standalone, Return and Space after a click on the panel press none of the program's
// own buttons around the editor, even one that took the focus before (a button it made anew);
// in a host the window's surroundings are not the editor's to change.
TEST_F (WindowPlaceFixture, TheStandalonesOwnButtonsTakeNoKeys)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    ownProcessor = standaloneProcessor();
    auto& window = showInOuterWindow ({ 300, 100 }, ownProcessor.get());
    auto& e = *editor;
    auto& options = window.options;
    EXPECT_FALSE (options.getWantsKeyboardFocus());
    EXPECT_FALSE (options.getMouseClickGrabsKeyboardFocus());

    qv::test::WindowMouse mouse { *window.getPeer() };
    const auto clickAt = [&] (juce::Point<float> at)
    {
        mouse.press (at);
        mouse.release (at);
        pump (20);
    };
    const auto press = [&] (int key)
    {
        const auto used = window.getPeer()->handleKeyPress (juce::KeyPress (key));
        pump (20);
        return used;
    };

    // The button as the user clicks it: it works and takes no focus.
    clickAt (window.getLocalPoint (&options, options.getLocalBounds().getCentre()).toFloat());
    EXPECT_EQ (window.optionsClicks, 1);
    EXPECT_FALSE (options.hasKeyboardFocus (false));

    // A button of the window that holds the focus anyway, then a click on the panel.
    options.setWantsKeyboardFocus (true);
    options.grabKeyboardFocus();
    ASSERT_TRUE (options.hasKeyboardFocus (false));
    const auto panel = [&e]
    {
        for (int y = 60; y < e.getHeight() - 20; y += 7)
            for (int x = 20; x < e.getWidth() - 20; x += 7)
                if (e.getComponentAt (x, y) == &e.content)
                    return juce::Point<int> (x, y);
        return juce::Point<int>();
    }();
    clickAt (window.getLocalPoint (&e, panel).toFloat());
    EXPECT_FALSE (options.hasKeyboardFocus (false));

    for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey, juce::KeyPress::returnKey })
        EXPECT_FALSE (press (key));
    EXPECT_EQ (window.optionsClicks, 1);

    // A host's window around the editor keeps its own ways.
    outer.reset();
    editor.reset();
    auto& hosted = showInOuterWindow ({ 300, 100 }, nullptr);
    EXPECT_TRUE (hosted.options.getWantsKeyboardFocus());
}

// The corner's limit is where the window stands when it is dragged: after MATRIX opened and
// closed near the right edge (the Standalone moved its window left to fit the drawer), the window
// dragged away by its title bar grows with the corner up to the work area's edge, not to the room
// it had by the right edge.
TEST_F (WindowPlaceFixture, TheCornersLimitIsTakenWhereTheWindowStandsWhenDragged)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    ownProcessor = standaloneProcessor();
    ownProcessor->setStateProperty ("uiScale", 0.45);
    auto& window = showInOuterWindow ({ 1450, 300 }, ownProcessor.get());
    auto& e = *editor;
    ASSERT_EQ (e.getWidth(), 441);

    e.matrixTab.setToggleState (true, juce::sendNotificationSync);
    settleDrawer();
    ASSERT_LT (onScreen (window).getX(), 1450) << "the Standalone moved its window to fit the drawer";
    e.drawerDoneClicked();
    settleDrawer();
    pump (20);
    ASSERT_EQ (e.getWidth(), 441);

    window.setTopLeftPosition (200, 300);
    pump (20);
    dragCorner (e, { 1500.0f, 1500.0f });

    const auto bounds = onScreen (window);
    EXPECT_LE (bounds.getBottom(), workArea.getBottom()) << bounds.toString();
    EXPECT_GE (bounds.getBottom(), workArea.getBottom() - 2) << "it grew up to the area's bottom edge: " << bounds.toString();
    EXPECT_NEAR ((float) e.getWidth() / (float) e.getHeight(), 980.0f / 876.0f, 0.01f);
}

// A window sized with the corner until it touches the work area's edge fits: the display fit,
// which looks at it after it opens, leaves it alone, and a window opened again at the same place
// on the scale it saved comes out at the same size.
TEST_F (WindowPlaceFixture, AWindowThatFitsIsOpenedAgainAtTheSameSize)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    ownProcessor = standaloneProcessor();

    const WindowCase cases[] { { "the Standalone's window", true, { 500, 288 } }, { "a host's window", false, { 500, 348 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (auto* p : { ownProcessor.get(), &processor })
            p->setStateProperty ("uiScale", 0.75);

        auto* e = &showAs (c);
        dragCorner (*e, { 0.0f, 1000.0f });
        const auto sized = onScreen (*e->getTopLevelComponent());
        ASSERT_GE (sized.getBottom(), workArea.getBottom() - 2) << "it touches the bottom: " << sized.toString();
        const auto size = e->getBounds().getBottomRight();
        const auto scale = e->uiScale;

        runDisplayFitChecks (*e);
        EXPECT_EQ (e->getBounds().getBottomRight(), size) << "the display fit keeps a window that fits";

        closeWindow();
        e = &showAs (c);
        runDisplayFitChecks (*e);
        EXPECT_EQ (e->getBounds().getBottomRight(), size) << "opened again at the size it was closed at";
        EXPECT_NEAR (e->uiScale, scale, 1.0e-4f);
        closeWindow();
    }
}

// The largest window, dragged half off the bottom and closed, is placed again by the Standalone
// by the size it had before its border grew: a few pixels past the work area's bottom. The
// window is moved up onto the area, at its size, and the saved scale stays the one chosen.
TEST_F (WindowPlaceFixture, TheLargestWindowReopenedPastTheBottomKeepsItsSize)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    ownProcessor = standaloneProcessor();
    ownProcessor->setStateProperty ("uiScale", 0.75);
    auto* e = &(showInOuterWindow ({ 400, 0 }, ownProcessor.get()), *editor);
    dragCorner (*e, { 1000.0f, 1000.0f });
    const auto largest = e->getBounds().getBottomRight();
    const auto chosen = ownProcessor->getStateProperty ("uiScale").toString();
    ASSERT_NEAR ((float) e->getHeight(), (float) (workArea.getHeight() - Sizing::marginY), 1.0f) << "the largest the area allows";
    closeWindow();

    for (const auto past : { 6, 40 })
    {
        SCOPED_TRACE (past);
        auto& window = showInOuterWindow ({ 400, 0 }, ownProcessor.get());
        window.setTopLeftPosition (400, workArea.getBottom() - window.getHeight() + past);
        pump (20);
        e = editor.get();
        runDisplayFitChecks (*e);

        EXPECT_EQ (e->getBounds().getBottomRight(), largest) << "at its size";
        EXPECT_EQ (onScreen (window).getBottom(), workArea.getBottom()) << "moved up onto the area";
        EXPECT_EQ (ownProcessor->getStateProperty ("uiScale").toString(), chosen);
        closeWindow();
    }
}
