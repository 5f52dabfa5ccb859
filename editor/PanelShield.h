#pragma once

#include <JuceHeader.h>

namespace qv
{
// A cover over the whole window, right behind a panel that shows over it (the preset browser),
// for as long as that panel or its picture shows: every press, drag, wheel turn and hover meant
// for what lies behind the panel lands on the cover and does nothing, in the panel's margins as
// much as beneath it. The picture is what stands in for the panel while it goes (the browser's
// closing transition): until it is gone too, what lies under it takes nothing either. The keys
// stay with the panel: a press on the cover leaves the focus where it is and gives the panel the
// keyboard when nothing in it had it.
//
// The owner gives it the window's bounds; it follows the panel's and the picture's visibility by
// itself. Message thread only; the panel and the picture outlive it.
class PanelShield : public juce::Component,
                    private juce::ComponentListener
{
public:
    PanelShield (juce::Component& panelToGuard, juce::Component& panelPicture);
    ~PanelShield() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void mouseMagnify (const juce::MouseEvent&, float) override {}

private:
    void componentVisibilityChanged (juce::Component& component) override;

    juce::Component& panel;
    juce::Component& picture;

    JUCE_DECLARE_NON_COPYABLE (PanelShield)
};
} // namespace qv
