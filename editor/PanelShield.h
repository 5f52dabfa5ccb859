#pragma once

#include <JuceHeader.h>

namespace qv
{
// A cover over the whole window, right behind a panel that shows over it (the preset browser),
// for as long as that panel is visible: every press, drag, wheel turn and hover meant for what
// lies behind the panel lands on the cover and does nothing, in the panel's margins as much as
// beneath it. The keys stay with the panel: a press on the cover leaves the focus where it is
// and gives the panel the keyboard when nothing in it had it.
//
// The owner gives it the window's bounds; it follows the panel's visibility by itself. Message
// thread only; the panel outlives it.
class PanelShield : public juce::Component,
                    private juce::ComponentListener
{
public:
    explicit PanelShield (juce::Component& panelToGuard);
    ~PanelShield() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void mouseMagnify (const juce::MouseEvent&, float) override {}

private:
    void componentVisibilityChanged (juce::Component& component) override;

    juce::Component& panel;

    JUCE_DECLARE_NON_COPYABLE (PanelShield)
};
} // namespace qv
