#pragma once

#include <JuceHeader.h>

namespace qv::test
{
// Mouse events made by hand and handed straight to a component's handlers, for widgets whose
// mouse logic needs no window. The press position is carried in every event, as JUCE does, so
// drag distances come out as in a real drag.
class SyntheticMouse
{
public:
    explicit SyntheticMouse (juce::Component& target) : component (target) {}

    static constexpr int left = juce::ModifierKeys::leftButtonModifier;
    static constexpr int right = juce::ModifierKeys::rightButtonModifier;
    static constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
    static constexpr int alt = juce::ModifierKeys::altModifier;

    void press (juce::Point<float> at, int mods = left, int clicks = 1)
    {
        downAt = at;
        buttons = mods;
        component.mouseDown (event (at, mods, clicks, false));
    }

    void drag (juce::Point<float> to) { component.mouseDrag (event (to, buttons, 1, true)); }

    // Releases where the pointer is; a double-click is reported after the second release. As in
    // JUCE, both events still carry the buttons that were down.
    void release (juce::Point<float> at, int clicks = 1)
    {
        component.mouseUp (event (at, buttons, clicks, at != downAt));

        if (clicks >= 2)
            component.mouseDoubleClick (event (at, buttons, clicks, false));
    }

    void click (juce::Point<float> at, int mods = left)
    {
        press (at, mods);
        release (at);
    }

    // As JUCE delivers one: press, release, press, release, then the double-click.
    void doubleClick (juce::Point<float> at, int mods = left)
    {
        click (at, mods);
        press (at, mods, 2);
        release (at, 2);
    }

    void move (juce::Point<float> at) { component.mouseMove (event (at, 0, 1, false)); }
    void enter (juce::Point<float> at) { component.mouseEnter (event (at, 0, 1, false)); }
    void exit (juce::Point<float> at) { component.mouseExit (event (at, 0, 1, false)); }

private:
    juce::MouseEvent event (juce::Point<float> at, int mods, int clicks, bool dragged) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (mods),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, downAt, now, clicks,
                                 dragged);
    }

    juce::Component& component;
    juce::Point<float> downAt;
    int buttons = 0;
};
} // namespace qv::test
