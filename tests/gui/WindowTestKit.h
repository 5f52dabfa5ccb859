#pragma once

#include <JuceHeader.h>

// For the tests that put a real window on screen (under Xvfb): whether there is a display, the
// message loop turned for a while, input through the window's own peer, and a menu's sub-menu.
namespace qv::test
{
inline bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

inline void pump (int ms = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Drives a real window's mouse input, so JUCE's own mouse source is down while a component asks
// for a drag, as it is for a user.
struct WindowMouse
{
    juce::ComponentPeer& peer;
    juce::int64 time = 10000;

    void send (juce::Point<float> at, int mods)
    {
        time += 40;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (mods),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    void move (juce::Point<float> at) { send (at, 0); }
    void press (juce::Point<float> at) { send (at, juce::ModifierKeys::leftButtonModifier); }
    void drag (juce::Point<float> at) { send (at, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Point<float> at) { send (at, 0); }

    // A click of its own, never the second of a double click.
    void click (juce::Point<float> at)
    {
        time += 1000;
        move (at);
        press (at);
        release (at);
    }
};

inline const juce::PopupMenu* subMenuOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().subMenu.get();
    return nullptr;
}
} // namespace qv::test
