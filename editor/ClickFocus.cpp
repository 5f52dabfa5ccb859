#include "ClickFocus.h"

#include "PanelShield.h"

namespace qv
{
namespace
{
// Inside a part that takes keys itself (a text field, a list, the browser panel) a click may
// still hand the focus up to that part, as JUCE does; elsewhere a click hands it to nobody.
void keepClicksFromFocus (juce::Component& parent, bool insideKeyTaker)
{
    for (auto* child : parent.getChildren())
    {
        if (ClickFocus::isControl (*child))
        {
            child->setWantsKeyboardFocus (false);
            child->setMouseClickGrabsKeyboardFocus (false);
            keepClicksFromFocus (*child, insideKeyTaker);
        }
        else if (child->getWantsKeyboardFocus())
        {
            keepClicksFromFocus (*child, true);
        }
        else
        {
            if (! insideKeyTaker)
                child->setMouseClickGrabsKeyboardFocus (false);

            keepClicksFromFocus (*child, insideKeyTaker);
        }
    }
}
// The controls of the window around the watched one, which is left alone.
void keepOuterControlsFromKeys (juce::Component& parent, const juce::Component& watched)
{
    for (auto* child : parent.getChildren())
    {
        if (child == &watched)
            continue;

        if (ClickFocus::isControl (*child))
        {
            child->setWantsKeyboardFocus (false);
            child->setMouseClickGrabsKeyboardFocus (false);

            if (child->hasKeyboardFocus (true))
                child->giveAwayKeyboardFocus();
        }

        keepOuterControlsFromKeys (*child, watched);
    }
}
} // namespace

ClickFocus::ClickFocus (juce::Component& windowToWatch, bool ownsOuter)
    : window (windowToWatch), ownsOuterWindow (ownsOuter)
{
    window.addMouseListener (this, true);
    window.addComponentListener (this);
}

ClickFocus::~ClickFocus()
{
    cancelPendingUpdate();
    window.removeComponentListener (this);
    window.removeMouseListener (this);
}

void ClickFocus::componentParentHierarchyChanged (juce::Component&)
{
    triggerAsyncUpdate();
}

void ClickFocus::handleAsyncUpdate()
{
    apply();
}

void ClickFocus::apply()
{
    window.setMouseClickGrabsKeyboardFocus (false);
    keepClicksFromFocus (window, false);

    if (auto* outer = window.getTopLevelComponent(); ownsOuterWindow && outer != &window)
        keepOuterControlsFromKeys (*outer, window);
}

bool ClickFocus::isControl (const juce::Component& c)
{
    return dynamic_cast<const juce::Button*> (&c) != nullptr || dynamic_cast<const juce::ComboBox*> (&c) != nullptr
           || dynamic_cast<const juce::Slider*> (&c) != nullptr || dynamic_cast<const juce::Label*> (&c) != nullptr;
}

// Runs after JUCE's own handling of the press: a part that takes keys has taken the focus by now.
void ClickFocus::mouseDown (const juce::MouseEvent& e)
{
    // The program's own window may have made its buttons anew since apply ran (and a new one may
    // have taken the focus): they are kept from the keys again.
    if (auto* outer = window.getTopLevelComponent(); ownsOuterWindow && outer != &window)
        keepOuterControlsFromKeys (*outer, window);

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* clicked = e.eventComponent;

    if (focused == nullptr || clicked == nullptr || ! window.isParentOf (focused))
        return;

    if (focused == clicked || focused->isParentOf (clicked))
        return;

    // A press on the cover behind an open panel is none of the window's: the keys stay where they are.
    if (dynamic_cast<PanelShield*> (clicked) != nullptr)
        return;

    // A click elsewhere: the focus goes to the part around the click that takes keys (the browser
    // panel, say), or away from the window's parts.
    for (auto* c = clicked; c != nullptr && c != &window; c = c->getParentComponent())
        if (c->getWantsKeyboardFocus() && ! isControl (*c) && c->isShowing())
        {
            c->grabKeyboardFocus();
            return;
        }

    focused->giveAwayKeyboardFocus();
}
} // namespace qv
