// Nothing behind the open preset browser takes the mouse or the keys: presses, drags and wheel
// turns in its margins and on what shows there (the drawer's X buttons, the wordmark, the MATRIX
// tab) change nothing, through a real window on a small and a large display, with the drawer open
// and closed; the keys stay with the browser, and once it is closed the window works again.
#include "Clock.h"
#include "EditorTestKit.h"
#include "OpenGLTestKit.h"
#include "PluginProcessor.h"
#include "WindowTestKit.h"

#include <gtest/gtest.h>

namespace
{
using qv::test::hasDisplay;
using qv::test::pump;
using Editor = QuorvelAudioProcessorEditor;
using Area = juce::Rectangle<float>;

using qvtest::areaInEditor;

// What the window shows and the processor holds, as far as a stray click could change it.
struct Behind
{
    std::vector<float> parameters;
    bool alert = false, drawerOpen = false, tabOn = false, helpMode = false, curveEditor = false;
    float drawerProgress = 0.0f, scale = 0.0f;
    juce::Rectangle<int> bounds;
    juce::String presetText;

    static Behind of (Editor& e, QuorvelAudioProcessor& p)
    {
        Behind b;
        for (auto* parameter : p.getParameters())
            b.parameters.push_back (parameter->getValue());
        b.alert = (bool) p.getStateProperty ("alert");
        b.drawerOpen = e.drawerOpen;
        b.tabOn = e.matrixTab.getToggleState();
        b.helpMode = e.helpMode;
        b.curveEditor = e.curveOverlay.isVisible();
        b.drawerProgress = e.drawerProgress;
        b.scale = e.uiScale;
        b.bounds = e.getBounds();
        b.presetText = e.presetBox.getText();
        return b;
    }

    bool operator== (const Behind& o) const
    {
        return parameters == o.parameters && alert == o.alert && drawerOpen == o.drawerOpen && tabOn == o.tabOn
               && helpMode == o.helpMode && curveEditor == o.curveEditor && drawerProgress == o.drawerProgress
               && scale == o.scale && bounds == o.bounds && presetText == o.presetText;
    }
};

// A point of the area that the browser leaves uncovered, in the window; none when it covers it all.
std::optional<juce::Point<float>> uncoveredPoint (Area area, Area browser, Area window)
{
    for (auto y = area.getY() + 2.0f; y < area.getBottom() - 1.0f; y += 2.0f)
        for (auto x = area.getX() + 2.0f; x < area.getRight() - 1.0f; x += 2.0f)
            if (! browser.contains (x, y) && window.contains (x, y))
                return juce::Point<float> (x, y);
    return std::nullopt;
}

class BrowserShieldFixture : public EditorFixture
{
protected:
    void TearDown() override
    {
        if (editor != nullptr && editor->isOnDesktop())
            editor->removeFromDesktop();
        EditorFixture::TearDown();
    }

    Editor& showOn (juce::Rectangle<int> displayArea)
    {
        auto& e = open (displayArea);
        e.setTopLeftPosition (displayArea.getPosition());
        e.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        e.setVisible (true);
        for (int i = 0; i < 5; ++i)
            pump (10);
        return e;
    }

    void settleDrawer()
    {
        for (int i = 0; i < 100 && editor->drawerMoving; ++i)
        {
            clock.advance (16.0);
            editor->drawerAnim.timerCallback();
        }
    }

    void settleBrowser()
    {
        for (int i = 0; i < 100 && editor->presetBrowser.isTimerRunning(); ++i)
        {
            clock.advance (16.0);
            editor->presetBrowser.timerCallback();
        }
    }

    qv::Clock::Manual clock { 1000.0 };
};
} // namespace

TEST_F (BrowserShieldFixture, NothingBehindTheOpenBrowserTakesTheMouseOrTheKeys)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    struct Case
    {
        const char* what;
        juce::Rectangle<int> display;
        bool drawer;
    };
    const Case cases[] {
        { "1366 x 768, drawer closed", { 0, 0, 1366, 768 }, false },
        { "1366 x 768, drawer open", { 0, 0, 1366, 768 }, true },
        { "the default size, drawer closed", { 0, 0, 1920, 1200 }, false },
        { "the default size, drawer open", { 0, 0, 1920, 1200 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.setStateProperty ("alert", false);
        auto& e = showOn (c.display);
        auto* peer = e.getPeer();
        ASSERT_NE (peer, nullptr);
        qv::test::WindowMouse mouse { *peer };
        const auto click = [&] (juce::Point<float> at)
        { mouse.click (at); };
        const auto centreOf = [&] (juce::Component& part)
        { return areaInEditor (e, part).getCentre(); };

        // CURVE 4 drives CUTOFF by 56 % in row 1: its X clears it.
        parameter ("mod1src").setValueNotifyingHost (parameter ("mod1src").convertTo0to1 (4.0f));
        parameter ("mod1dst").setValueNotifyingHost (parameter ("mod1dst").convertTo0to1 (1.0f));
        parameter ("mod1amt").setValueNotifyingHost (parameter ("mod1amt").convertTo0to1 (0.56f));

        if (c.drawer)
        {
            click (centreOf (e.matrixTab));
            pump (5);
            settleDrawer();
            ASSERT_TRUE (e.drawerOpen);
            ASSERT_FALSE (e.drawerMoving);
        }

        click (centreOf (e.browseButton));
        pump (5);
        settleBrowser();
        auto& browser = e.presetBrowser;
        ASSERT_TRUE (browser.isVisible());
        ASSERT_EQ (browser.pose, 1.0f);
        // Test windows of other processes share the display and may take its focus, which leaves
        // no component focused here: then nothing behind the browser has the keys either.
        const auto keysWithBrowser = [&]
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            return focused == nullptr ? ! peer->isFocused() : (focused == &browser || browser.isParentOf (focused));
        };
        EXPECT_TRUE (keysWithBrowser());

        const auto before = Behind::of (e, processor);
        const auto covered = areaInEditor (e, browser);
        const auto window = e.getLocalBounds().toFloat();

        // What shows in the margins, pressed where the browser leaves it uncovered.
        std::vector<std::pair<juce::String, juce::Point<float>>> targets;
        const auto addTarget = [&] (const juce::String& name, juce::Component& part)
        {
            if (const auto at = uncoveredPoint (areaInEditor (e, part), covered, window))
                targets.emplace_back (name, *at);
        };
        addTarget ("the wordmark", e.logoButton);
        addTarget ("the MATRIX tab", e.matrixTab);
        if (c.drawer)
            for (int row = 0; row < (int) e.matrixRows.size(); ++row)
                addTarget ("X of row " + juce::String (row + 1), e.matrixRows[(size_t) row].clear);

        const auto targetsNamed = [&targets] (const char* start)
        {
            return std::count_if (targets.begin(), targets.end(), [start] (const auto& t)
                                  { return t.first.startsWith (start); });
        };
        EXPECT_EQ (targetsNamed ("the wordmark"), 1);
        EXPECT_EQ (targetsNamed ("X of row"), c.drawer ? 10 : 0) << "every X shows in the margin";
        EXPECT_EQ (targetsNamed ("the MATRIX tab"), c.drawer ? 0 : 1) << "the tab shows beside the browser";

        // And every point of the margins, away from the resize corner (the window's own).
        const auto corner = window.withTrimmedLeft (window.getWidth() - 20.0f).withTrimmedTop (window.getHeight() - 20.0f);
        for (auto y = 3.0f; y < window.getBottom(); y += 20.0f)
            for (auto x = 3.0f; x < window.getRight(); x += 20.0f)
                if (! covered.expanded (1.0f).contains (x, y) && ! corner.contains (x, y))
                    targets.emplace_back ("the margin at " + juce::Point<float> (x, y).toString(), juce::Point<float> (x, y));

        int pressed = 0;
        for (const auto& [name, at] : targets)
        {
            SCOPED_TRACE (name);
            click (at);
            mouse.time += 1000;
            mouse.press (at);
            mouse.drag (at + juce::Point<float> (0.0f, -30.0f));
            mouse.drag (at + juce::Point<float> (25.0f, -60.0f));
            mouse.release (at + juce::Point<float> (25.0f, -60.0f));
            peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, mouse.time += 40,
                                    juce::MouseWheelDetails { 0.0f, 0.5f, false, false, false });
            // What a press leaves for the message loop (a box's list opens later) runs now and then.
            if (++pressed % 8 == 0)
                pump (1);

            ASSERT_TRUE (Behind::of (e, processor) == before) << "something behind the browser changed";
            ASSERT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "a menu opened";
            ASSERT_TRUE (browser.isVisible());
        }

        pump (5);
        EXPECT_TRUE (Behind::of (e, processor) == before);
        EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
        EXPECT_EQ (parameter ("mod1src").convertFrom0to1 (parameter ("mod1src").getValue()), 4.0f);
        EXPECT_TRUE (keysWithBrowser()) << "a press in the margin leaves the keys with the browser";

        // Tab round every field, and the arrows, keep to the browser's own parts.
        std::vector<int> keys (12, juce::KeyPress::tabKey);
        keys.insert (keys.end(), { juce::KeyPress::downKey, juce::KeyPress::rightKey });
        for (const auto key : keys)
        {
            if (juce::Component::getCurrentlyFocusedComponent() == nullptr)
                browser.grabKeyboardFocus(); // the display's focus went to another test's window
            peer->handleKeyPress (juce::KeyPress (key));
            pump (2);
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            EXPECT_TRUE (focused == nullptr || focused == &browser || browser.isParentOf (focused))
                << (focused != nullptr ? focused->getName() : juce::String());
        }
        EXPECT_TRUE (Behind::of (e, processor) == before);

        // Escape closes it, and the window takes the mouse again: the wordmark switches the palette.
        ASSERT_TRUE (keysWithBrowser());
        if (! browser.hasKeyboardFocus (true))
            browser.grabKeyboardFocus();
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        pump (5);
        EXPECT_FALSE (browser.isVisible());
        EXPECT_FALSE (e.browserShield.isVisible());
        click (centreOf (e.logoButton));
        pump (5);
        EXPECT_TRUE ((bool) processor.getStateProperty ("alert"));

        e.removeFromDesktop();
        editor.reset();
    }
}

// Nor while the browser opens or closes: its picture stands over the window until the transition
// has ended. Clicks on SOFT CLIP (and a double click on DONE, over curve 1's MUTE) while the
// browser grows, while its closing picture plays on the stepped clock, and keys and the wheel
// then, change nothing; once the picture is gone the window takes them again.
TEST_F (BrowserShieldFixture, NothingBehindTheBrowserTakesTheMouseWhileItOpensOrCloses)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    auto& e = showOn ({ 0, 0, 1920, 1200 });
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);
    qv::test::WindowMouse mouse { *peer };
    const auto click = [&] (juce::Point<float> at)
    {
        mouse.click (at);
        pump (2);
    };
    const auto centreOf = [&] (juce::Component& part)
    { return areaInEditor (e, part).getCentre(); };
    auto& browser = e.presetBrowser;

    click (centreOf (e.browseButton));
    ASSERT_TRUE (browser.isVisible());
    ASSERT_LT (browser.pose, 1.0f) << "still opening";
    const auto before = Behind::of (e, processor);
    const auto softClip = centreOf (e.clipButton);
    click (softClip);
    EXPECT_TRUE (Behind::of (e, processor) == before) << "a click while the browser opens";
    settleBrowser();

    // DONE lies over curve 1's MUTE: the second click of a double click lands where MUTE is.
    const auto done = centreOf (browser.doneButton);
    ASSERT_TRUE (areaInEditor (e, e.curves[0].mute).contains (done));
    mouse.time += 1000;
    mouse.move (done);
    mouse.press (done);
    qvtest::attaching ([&]
                       { mouse.release (done); }); // the transition's OpenGL context comes up
    ASSERT_FALSE (browser.isVisible());
    ASSERT_TRUE (e.crtOverlay.isRunning());
    mouse.press (done);
    mouse.release (done);
    pump (5);
    EXPECT_TRUE (Behind::of (e, processor) == before) << "the second click of a double click on DONE";

    // 300 ms into the transition: a click, a drag, the wheel and keys.
    clock.advance (300.0);
    e.crtOverlay.timerCallback();
    ASSERT_TRUE (e.crtOverlay.isRunning());
    click (softClip);
    const auto cutoff = centreOf (e.cutoffKnob->slider);
    mouse.time += 1000;
    mouse.press (cutoff);
    mouse.drag (cutoff + juce::Point<float> (0.0f, -40.0f));
    mouse.release (cutoff + juce::Point<float> (0.0f, -40.0f));
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, cutoff, mouse.time += 40,
                            juce::MouseWheelDetails { 0.0f, 0.5f, false, false, false });
    for (const auto key : { juce::KeyPress::spaceKey, juce::KeyPress::returnKey, juce::KeyPress::tabKey, juce::KeyPress::downKey })
        peer->handleKeyPress (juce::KeyPress (key));
    pump (5);
    EXPECT_TRUE (Behind::of (e, processor) == before) << "input while the closing picture plays";
    EXPECT_TRUE (e.browserShield.isVisible());

    // The picture gone (here by the time limit: no frame need be drawn), the window works again.
    clock.advance (CrtPushThroughGL::limitMs);
    e.crtOverlay.timerCallback();
    ASSERT_FALSE (e.crtOverlay.isVisible());
    EXPECT_FALSE (e.browserShield.isVisible());
    const auto clipOn = parameter ("clip").getValue();
    click (softClip);
    EXPECT_NE (parameter ("clip").getValue(), clipOn) << "SOFT CLIP takes the click again";
    qvtest::keepOpenGLDriversLoaded();
}
