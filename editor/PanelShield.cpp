#include "PanelShield.h"

namespace qv
{
PanelShield::PanelShield (juce::Component& panelToGuard) : panel (panelToGuard)
{
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    panel.addComponentListener (this);
}

PanelShield::~PanelShield()
{
    panel.removeComponentListener (this);
}

void PanelShield::mouseDown (const juce::MouseEvent&)
{
    if (panel.isShowing() && ! panel.hasKeyboardFocus (true))
        panel.grabKeyboardFocus();
}

void PanelShield::componentVisibilityChanged (juce::Component& component)
{
    if (&component != &panel)
        return;

    setVisible (panel.isVisible());

    // Right behind the panel, in front of everything the panel covers.
    if (panel.isVisible() && getParentComponent() == panel.getParentComponent())
        toBehind (&panel);
}
} // namespace qv
