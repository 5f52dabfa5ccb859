// Help mode: the "?" switch and the bubble that explains what lies under the mouse.
//
// The lookup works on the controls' rectangles on the canvas, in a fixed order: the knobs (with a
// margin), then the widgets, the two output switches, the curves' controls and the section
// switches (editor/HelpLookup.h). It explains only what the user can see: over an overlay in
// front of the canvas (the curve editor, the preset browser and its transition) or over another
// window in front of this one nothing is explained, and the overlapping dice and history arrows
// answer only over the squares that really take their clicks.
#include "PluginEditor.h"

#include "CurveComponent.h"
#include "HelpLookup.h"
#include "ModChip.h"

namespace
{
using Editor = QuorvelAudioProcessorEditor;
using quorvel::HelpTarget;

// Visible up to the editor: what isShowing means inside the window, without asking whether the
// window is on screen (an editor rendered for a picture is not).
bool visibleWithin (const juce::Component& c, const juce::Component& editor)
{
    for (auto* p = &c; p != &editor; p = p->getParentComponent())
        if (p == nullptr || ! p->isVisible())
            return false;

    return true;
}

// True when the canvas is the front-most layer of the editor at the point. The bubble, the
// drawer's slide frame and the browser's shield don't count: the bubble takes no clicks and sits
// beside the pointer, the frame shows the canvas where it is while the drawer slides out from
// behind it, and the shield hides nothing of what shows in the browser's margins.
bool canvasInFront (Editor& e, juce::Point<float> editorPoint)
{
    for (int i = e.getNumChildComponents(); --i >= 0;)
    {
        auto* child = e.getChildComponent (i);

        if (child == &e.helpBubble || child == &e.drawerFrame || child == &e.browserShield || ! child->isVisible())
            continue;

        if (child->getBoundsInParent().toFloat().contains (editorPoint))
            return child == &e.content;
    }

    return false;
}

// Another window of this process in front of the editor at the pointer (a dialog, a menu, a
// box's list) hides the canvas beneath it.
bool otherWindowInFront (Editor& e, juce::Point<float> screenPoint)
{
    auto* under = juce::Desktop::getInstance().findComponentAt (screenPoint.roundToInt());
    return under != nullptr && under != &e && ! e.isParentOf (under) && ! under->isParentOf (&e);
}

void addTarget (Editor& e, std::vector<HelpTarget>& targets, HelpTarget::Kind kind, juce::Component& c,
                const juce::String& key)
{
    if (visibleWithin (c, e))
        targets.push_back ({ kind, key, e.content.getLocalArea (&c, c.getLocalBounds()), {} });
}

void addWidget (Editor& e, std::vector<HelpTarget>& targets, juce::Component* c, const juce::String& key)
{
    if (c != nullptr)
        addTarget (e, targets, HelpTarget::Kind::widget, *c, key);
}

void addSwitch (Editor& e, std::vector<HelpTarget>& targets, juce::Component& c, const juce::String& id)
{
    addTarget (e, targets, HelpTarget::Kind::param, c, id);
}

// A button that takes clicks only in part of its bounds answers only there.
void addHitTested (Editor& e, std::vector<HelpTarget>& targets, juce::Component& c, const juce::String& key)
{
    if (! visibleWithin (c, e))
        return;

    auto hits = [&content = e.content, &c] (juce::Point<int> p)
    {
        const auto local = c.getLocalPoint (&content, p);
        return c.hitTest (local.x, local.y);
    };

    targets.push_back ({ HelpTarget::Kind::widget, key, e.content.getLocalArea (&c, c.getLocalBounds()), hits });
}

// Everything on the canvas that help can explain, in the order in which it answers.
std::vector<HelpTarget> canvasTargets (Editor& e)
{
    std::vector<HelpTarget> targets;

    // Only the selected curve's six knobs are showing, so a curve knob answers for that curve.
    for (auto& knob : e.knobs)
        if (visibleWithin (knob->slider, e))
            targets.push_back ({ HelpTarget::Kind::knob, knob->paramID,
                                 e.content.getLocalArea (&knob->slider, knob->slider.getLocalBounds()).expanded (6),
                                 {} });

    addWidget (e, targets, &e.responseDisplay, "display");
    addWidget (e, targets, &e.presetBox, "preset");
    addWidget (e, targets, &e.saveButton, "save");
    addWidget (e, targets, &e.saveAsButton, "saveas");
    // The arrows overlap the dice's bounds on both sides; they go first and, like the dice,
    // answer only over their hit squares, so each part of the row shows what a click there does.
    addHitTested (e, targets, e.undoButton, "undo");
    addHitTested (e, targets, e.redoButton, "redo");
    addHitTested (e, targets, e.diceButton, "dice");
    addWidget (e, targets, &e.helpButton, "help");
    addWidget (e, targets, &e.matrixTab, "matrix");
    addWidget (e, targets, &e.irLoadButton, "irload");
    addWidget (e, targets, &e.irBox, "irbox");

    addSwitch (e, targets, e.clipButton, "clip");
    addSwitch (e, targets, e.autoLevelButton, "autolevel");

    // MUTE asks with curve 1's ID for every curve: the text is the same by its ending.
    for (auto& c : e.curves)
    {
        addWidget (e, targets, c.chip.get(), "chip");
        addWidget (e, targets, c.view.get(), "curve");
        addWidget (e, targets, &c.edit, "edit");
        addSwitch (e, targets, c.mute, "c1off");
    }

    addSwitch (e, targets, e.keyButton, "keyon");
    addSwitch (e, targets, e.filterButton, "flton");
    addSwitch (e, targets, e.filterTypeBox, "flttype");
    addSwitch (e, targets, e.envButton, "envon");
    addSwitch (e, targets, e.retrigButton, "envretrig");
    addSwitch (e, targets, e.irOnButton, "iron");
    return targets;
}

// Shows the text in the bubble beside the pointer, or hides the bubble for no text. The bubble is
// measured only for a new text and moved only when the text under the pointer changes.
void showHelp (Editor& e, const juce::String& text, juce::Point<float> editorPoint)
{
    if (text == e.helpKey)
        return;

    e.helpKey = text;

    if (text.isEmpty())
    {
        e.helpBubble.setVisible (false);
        return;
    }

    if (text != e.helpBubble.text)
    {
        e.helpBubble.text = text;
        const auto size = quorvel::helpBubbleSize (e.helpBubble.attributed());
        e.helpBubble.setSize (size.x, size.y);
        e.helpBubble.repaint();
    }

    const juce::Point<int> mouse ((int) editorPoint.x, (int) editorPoint.y);
    const auto at = quorvel::helpBubblePosition (mouse, { e.helpBubble.getWidth(), e.helpBubble.getHeight() },
                                                 { e.getWidth(), e.getHeight() });
    e.helpBubble.setTopLeftPosition (at);
    e.helpBubble.setVisible (true);
    e.helpBubble.toFront (false);
}
} // namespace

juce::String QuorvelAudioProcessorEditor::helpTextAt (juce::Point<float> editorPoint)
{
    if (! canvasInFront (*this, editorPoint))
        return {};

    const auto p = content.getLocalPoint (this, editorPoint);
    return quorvel::helpTextAt (canvasTargets (*this), { (int) p.x, (int) p.y });
}

void QuorvelAudioProcessorEditor::updateHelpAt (juce::Point<float> editorPoint)
{
    if (helpMode)
        showHelp (*this, helpTextAt (editorPoint), editorPoint);
}

void QuorvelAudioProcessorEditor::updateHelpUnderMouse()
{
    if (! helpMode)
        return;

    const auto screen = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    const auto point = getLocalPoint (nullptr, screen);

    if (otherWindowInFront (*this, screen))
        showHelp (*this, {}, point);
    else
        updateHelpAt (point);
}

// "?": help mode follows the button. Switching it off hides the bubble at once; the bubble keeps
// its text and size, so the same control shows again without being measured again.
void QuorvelAudioProcessorEditor::helpClicked()
{
    helpMode = helpButton.getToggleState();

    if (! helpMode)
    {
        helpBubble.setVisible (false);
        helpKey.clear();
    }
}
