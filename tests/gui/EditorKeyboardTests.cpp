// The keyboard in a real window (under Xvfb): a click on the panel, a knob or a button takes no
// keyboard focus, so Return, Tab and the arrows change nothing and go on to the host; a text
// field takes the focus and gives it up on a click elsewhere.
#include "Clock.h"
#include "EditorTestKit.h"
#include "WindowTestKit.h"

#include <gtest/gtest.h>

namespace
{
using qv::test::hasDisplay;
using qv::test::pump;

class KeyboardFixture : public EditorFixture
{
protected:
    void TearDown() override
    {
        if (editor != nullptr && editor->isOnDesktop())
            editor->removeFromDesktop();
        EditorFixture::TearDown();
    }

    // The editor as a window of its own, its peer focused as a user's click would focus it.
    juce::ComponentPeer& show()
    {
        auto& e = open();
        e.setTopLeftPosition (40, 40);
        e.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        e.setVisible (true);
        for (int i = 0; i < 5; ++i)
            pump (10);
        auto* peer = e.getPeer();
        EXPECT_NE (peer, nullptr);
        peer->grabFocus();
        pump (20);
        return *peer;
    }

    // A press and a release at a point of the window, far apart in time from the last click.
    void click (juce::Point<float> at)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        time += 2000;
        send (*peer, at, {});
        send (*peer, at, left);
        time += 60;
        send (*peer, at, {});
        pump (20);
    }

    void click (juce::Component& target, juce::Point<int> local)
    {
        click (editor->getLocalPoint (&target, local).toFloat());
    }

    // A key through the window, as the system delivers it; true when something in the window used it.
    bool press (int keyCode, int mods = 0, juce::juce_wchar character = 0)
    {
        auto* peer = editor->getPeer();
        if (peer == nullptr)
            return false;
        const auto used = peer->handleKeyPress (juce::KeyPress (keyCode, juce::ModifierKeys (mods), character));
        pump (20);
        return used;
    }

    // A point of the window where only the panel itself lies.
    juce::Point<float> panelBackground() const
    {
        auto& e = *editor;
        for (int y = 60; y < e.getHeight() - 20; y += 7)
            for (int x = 20; x < e.getWidth() - 20; x += 7)
                if (e.getComponentAt (x, y) == &e.content)
                    return { (float) x, (float) y };
        ADD_FAILURE() << "no bare panel in the window";
        return {};
    }

    // Everything the keys could change: every parameter, the palette and the preset.
    juce::String everything()
    {
        juce::String text;
        for (auto* parameter : processor.getParameters())
            text << juce::String (parameter->getValue(), 6) << " ";
        text << "alert " << (int) editor->ownPalette.alert << " " << (int) (bool) processor.getStateProperty ("alert");
        text << " preset " << editor->presetManager.currentName << " drawer " << (int) editor->drawerOpen;
        return text;
    }

    bool focusInWindow() const
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr && editor->isParentOf (focused);
    }

private:
    void send (juce::ComponentPeer& peer, juce::Point<float> at, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace

// A click on the panel, a knob or a button, then the keys a host uses: nothing changes, the
// palette least of all, and the window reports every key as unused.
TEST_F (KeyboardFixture, ClicksTakeNoFocusAndKeysGoToTheHost)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    show();
    auto& e = *editor;
    ASSERT_FALSE (e.ownPalette.alert);

    struct Key
    {
        const char* name;
        int code;
        int mods;
    };
    const Key keys[] { { "Return", juce::KeyPress::returnKey, 0 },
                       { "Space", juce::KeyPress::spaceKey, 0 },
                       { "Tab", juce::KeyPress::tabKey, 0 },
                       { "Tab", juce::KeyPress::tabKey, 0 },
                       { "Tab", juce::KeyPress::tabKey, 0 },
                       { "Down", juce::KeyPress::downKey, 0 },
                       { "Shift-Tab", juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier },
                       { "Up", juce::KeyPress::upKey, 0 },
                       { "Return", juce::KeyPress::returnKey, 0 } };

    const std::pair<const char*, std::function<void()>> clicks[] {
        { "the panel", [&] { click (panelBackground()); } },
        { "a knob", [&] { click (e.driveKnob->slider, e.driveKnob->slider.getLocalBounds().getCentre()); } },
        { "the preset arrow", [&] { click (e.presetNextButton, e.presetNextButton.getLocalBounds().getCentre()); } },
        { "KEY", [&] { click (e.keyButton, e.keyButton.getLocalBounds().getCentre()); } },
    };

    for (const auto& [what, doClick] : clicks)
    {
        SCOPED_TRACE (what);
        doClick();
        EXPECT_FALSE (focusInWindow()) << "focus on " << juce::Component::getCurrentlyFocusedComponent()->getName();
        const auto before = everything();

        for (const auto& key : keys)
            EXPECT_FALSE (press (key.code, key.mods)) << key.name << " was used";

        EXPECT_EQ (everything(), before);
        EXPECT_FALSE (e.ownPalette.alert);
    }

    // The clicks themselves did what they do: KEY went on once, the arrow stepped once.
    EXPECT_EQ (valueOf ("keyon"), 1.0f);
    EXPECT_NE (e.presetManager.currentName, "Init");
}

// The same once the window is on screen and after the palette switch: both make the boxes'
// text parts anew.
TEST_F (KeyboardFixture, ThePaletteSwitchKeepsItSo)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    show();
    auto& e = *editor;
    const auto boxPartsTakeNoFocus = [&e]
    {
        for (auto* box : { &e.filterTypeBox, &e.presetBox, &e.irBox, &e.interpBox })
            for (auto* part : box->getChildren())
            {
                EXPECT_FALSE (part->getWantsKeyboardFocus());
                EXPECT_FALSE (part->getMouseClickGrabsKeyboardFocus());
            }
    };
    {
        SCOPED_TRACE ("on screen");
        boxPartsTakeNoFocus();
    }

    click (e.logoButton, e.logoButton.getLocalBounds().getCentre());
    ASSERT_TRUE (e.ownPalette.alert);
    {
        SCOPED_TRACE ("after the palette switch");
        boxPartsTakeNoFocus();
    }

    click (panelBackground());
    EXPECT_FALSE (press (juce::KeyPress::returnKey));
    EXPECT_TRUE (e.ownPalette.alert);
    EXPECT_TRUE ((bool) processor.getStateProperty ("alert"));
}

// A matrix amount's text field takes the keys while it is open; a click on the panel closes it,
// keeps what was typed and leaves the keyboard to the host again.
TEST_F (KeyboardFixture, ATextFieldGivesUpTheFocusOnAClickElsewhere)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    qv::Clock::Manual clock;
    show();
    auto& e = *editor;
    setValue ("mod2src", 1.0f);
    setValue ("mod2dst", 4.0f);
    setValue ("mod2amt", 0.16f);
    e.refreshMatrixRows();

    e.setDrawerOpen (true);
    for (int i = 0; i < 40 && e.drawerMoving; ++i)
    {
        clock.advance (16.0);
        e.drawerAnim.timerCallback();
    }
    ASSERT_TRUE (e.matrixOverlay.isShowing());
    pump (30);

    auto& amount = e.matrixRows[1].amount;
    juce::Label* box = nullptr;
    for (auto* child : amount.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);

    // Typed as a user types: a click into the box, the digits, and a click elsewhere.
    click (*box, box->getLocalBounds().getCentre());
    ASSERT_NE (box->getCurrentTextEditor(), nullptr) << "a click opens the text field";
    // Test windows of other processes share the display and may take its focus, which closes
    // the field as any focus loss does; then this test has nothing to say.
    if (! box->getCurrentTextEditor()->hasKeyboardFocus (true))
        GTEST_SKIP() << "another window has the display's focus";

    box->getCurrentTextEditor()->selectAll();
    for (auto digit : { '5', '0' })
        if (box->getCurrentTextEditor() == nullptr || ! press (digit, 0, (juce::juce_wchar) digit))
            GTEST_SKIP() << "another window took the display's focus";
    ASSERT_NE (box->getCurrentTextEditor(), nullptr);
    EXPECT_EQ (box->getCurrentTextEditor()->getText(), "50");

    click (panelBackground());
    pump (50);
    EXPECT_EQ (box->getCurrentTextEditor(), nullptr) << "the field stays open";
    EXPECT_FALSE (focusInWindow());
    EXPECT_NEAR (valueOf ("mod2amt"), 0.5f, 1.0e-6f);
    EXPECT_EQ (box->getText(), "50 %");

    const auto before = everything();
    EXPECT_FALSE (press (juce::KeyPress::returnKey));
    EXPECT_FALSE (press (juce::KeyPress::downKey));
    EXPECT_EQ (everything(), before);

    e.setDrawerOpen (false);
    for (int i = 0; i < 40 && e.drawerMoving; ++i)
    {
        clock.advance (16.0);
        e.drawerAnim.timerCallback();
    }
}
