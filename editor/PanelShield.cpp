/*
 * Keeps a mouse-taking cover visible while the panel or its picture is visible, stacked right
 * behind the panel each time the panel appears. A press on it gives the panel keyboard focus only
 * when the focus is not already inside it.
 */
#include "PanelShield.h"

namespace qv
{
PanelShield::PanelShield (juce::Component& panelToGuard, juce::Component& panelPicture)
    : panel (panelToGuard), picture (panelPicture)
{
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    panel.addComponentListener (this);
    picture.addComponentListener (this);
}

PanelShield::~PanelShield()
{
    picture.removeComponentListener (this);
    panel.removeComponentListener (this);
}

void PanelShield::mouseDown (const juce::MouseEvent&)
{
    // hasKeyboardFocus (true) counts a focused child, so a focused control in the panel keeps the
    // focus.
    if (panel.isShowing() && ! panel.hasKeyboardFocus (true))
        panel.grabKeyboardFocus();
}

void PanelShield::componentVisibilityChanged (juce::Component& component)
{
    if (&component != &panel && &component != &picture)
        return;

    // The cover goes only once neither shows.
    setVisible (panel.isVisible() || picture.isVisible());

    // Right behind the panel, in front of everything the panel covers.
    if (&component == &panel && panel.isVisible() && getParentComponent() == panel.getParentComponent())
        toBehind (&panel);
}
} // namespace qv
