// The ring menu, dragging curve chips onto knobs, and the matrix rows of the drawer. All three
// act only by writing the matrix's parameters, so each shows what the others did at the next
// repaint; the menu and the drop find their row by its destination, the drawer by position.
#include "PluginEditor.h"

#include "EditorShared.h"

#include "PluginProcessor.h"

#include <cmath>

namespace
{
// Item ids of the ring menu: the results it hands back.
enum RingMenuItem
{
    bypassLinkItem = 1,
    invertItem = 2,
    bypassCurveItem = 3,
    editCurveItem = 4,
    unassignItem = 5,
    firstSourceItem = 100 // 100 + k drives the link from curve k + 1
};

// How far a chip's drop zone reaches past a knob, in canvas units.
constexpr int dropZoneMargin = 8;

// One discrete edit, heard by the host as a gesture of its own.
void writeAsGesture (juce::RangedAudioParameter* parameter, float value)
{
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
}

// The link that drives a destination, read from the parameters as they are now.
struct Link
{
    int row = -1;          // 0 ... 9
    int source = 0;        // 1 ... 5
    float amount = 0.0f;   // -1 ... 1
    bool bypassed = false;
};

std::optional<Link> currentLink (QuorvelAudioProcessor& p, qv::ModDest dest)
{
    const auto row = p.findModulationRow (dest);
    if (row < 0)
        return std::nullopt;

    const auto n = row + 1;
    Link link;
    link.row = row;
    link.source = (int) qv::rawParameterValue (p, qv::modParamId (n, "src"));
    link.amount = qv::rawParameterValue (p, qv::modParamId (n, "amt"));
    link.bypassed = qv::rawParameterValue (p, qv::modParamId (n, "off")) > 0.5f;

    if (link.source <= 0 || link.source > qv::numCurves)
        return std::nullopt;

    return link;
}

juce::String curveName (int source)
{
    return "CURVE " + juce::String (source);
}

juce::String destinationName (QuorvelAudioProcessor& p, int row, qv::ModDest dest)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter (qv::modParamId (row + 1, "dst"))))
        return choice->choices[(int) dest];

    return {};
}

bool isCurveIndex (const juce::var& description)
{
    if (! description.isInt())
        return false;

    const auto index = (int) description;
    return index >= 0 && index < qv::numCurves;
}
} // namespace

//==============================================================================
juce::PopupMenu QuorvelAudioProcessorEditor::buildRingMenu (qv::ModDest dest)
{
    juce::PopupMenu menu;
    const auto link = currentLink (audioProcessor, dest);
    if (! link.has_value())
        return menu;

    const auto source = curveName (link->source);
    menu.addSectionHeader (source + "  ->  " + destinationName (audioProcessor, link->row, dest) + "   ("
                           + juce::String (juce::roundToInt (link->amount * 100.0f)) + "%)");

    menu.addItem (bypassLinkItem, "Bypass this link", true, link->bypassed);
    menu.addItem (invertItem, "Invert amount", std::abs (link->amount) > 0.001f, false);

    juce::PopupMenu drivers;
    for (int k = 0; k < qv::numCurves; ++k)
        drivers.addItem (firstSourceItem + k, curveName (k + 1), k + 1 != link->source, k + 1 == link->source);
    menu.addSubMenu ("Driven by", drivers);

    menu.addSeparator();
    const auto curveMuted = qv::rawParameterValue (audioProcessor, qv::curveParamId (link->source, "off")) > 0.5f;
    menu.addItem (bypassCurveItem, "Bypass " + source + " everywhere", true, curveMuted);
    menu.addItem (editCurveItem, "Edit " + source + "...", true, false);

    menu.addSeparator();
    menu.addItem (unassignItem, "Unassign");
    return menu;
}

void QuorvelAudioProcessorEditor::showRingMenu (qv::ModDest dest, juce::Component* ring)
{
    auto menu = buildRingMenu (dest);
    if (menu.getNumItems() == 0)
        return;

    // In the window's own look and palette, as its combo boxes' lists are.
    menu.setLookAndFeel (&lnf);
    juce::Component::SafePointer<QuorvelAudioProcessorEditor> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (ring),
                        [safeThis, dest] (int id)
                        {
                            if (safeThis != nullptr)
                                safeThis->ringMenuChosen (dest, id);
                        });
}

void QuorvelAudioProcessorEditor::ringMenuChosen (qv::ModDest dest, int id)
{
    if (id == 0)
        return;

    // The matrix may have changed while the menu was open (another control, the host's
    // automation): the link is read again rather than trusted from when the menu opened.
    const auto link = currentLink (audioProcessor, dest);
    if (! link.has_value())
        return;

    auto& p = audioProcessor;
    const auto n = link->row + 1;

    switch (id)
    {
        case bypassLinkItem:
            writeAsGesture (p.apvts.getParameter (qv::modParamId (n, "off")), link->bypassed ? 0.0f : 1.0f);
            return;

        case invertItem:
            writeAsGesture (p.apvts.getParameter (qv::modParamId (n, "amt")), -link->amount);
            return;

        case bypassCurveItem:
        {
            const auto muteId = qv::curveParamId (link->source, "off");
            writeAsGesture (p.apvts.getParameter (muteId), qv::rawParameterValue (p, muteId) > 0.5f ? 0.0f : 1.0f);
            return;
        }

        case editCurveItem:
            openCurveEditor (link->source - 1);
            return;

        case unassignItem:
            p.clearModulation (dest);
            return;

        default:
            break;
    }

    if (id >= firstSourceItem && id < firstSourceItem + qv::numCurves)
        writeAsGesture (p.apvts.getParameter (qv::modParamId (n, "src")), (float) (id - firstSourceItem + 1));
}

//==============================================================================
void QuorvelAudioProcessorEditor::refreshMatrixRows()
{
    auto& apvts = audioProcessor.apvts;

    for (int i = 0; i < (int) matrixRows.size(); ++i)
    {
        auto& row = matrixRows[(size_t) i];
        const auto active = row.source.getSelectedId() >= 2 && row.destination.getSelectedId() >= 2;

        row.amount.setEnabled (active);
        row.bypass.setEnabled (active);

        // X clears whatever the row holds, a half-made link included.
        auto anySet = false;
        for (const auto* suffix : { "src", "dst", "amt", "off" })
            if (auto* parameter = apvts.getParameter (qv::modParamId (i + 1, suffix)))
                anySet = anySet || parameter->getValue() != parameter->getDefaultValue();
        row.clear.setEnabled (anySet);

        const auto alpha = active ? 1.0f : 0.5f;
        row.source.setAlpha (alpha);
        row.destination.setAlpha (alpha);
        row.amount.setAlpha (alpha);

        row.source.setColour (juce::ComboBox::textColourId, active ? ownPalette.ink : QuorColours::inkOnDarkDim);
        row.destination.setColour (juce::ComboBox::textColourId, active ? QuorColours::inkOnDark : QuorColours::inkOnDarkDim);
    }
}

void QuorvelAudioProcessorEditor::clearMatrixRow (int row)
{
    if (row < 0 || row >= (int) matrixRows.size())
        return;

    for (const auto* suffix : { "src", "dst", "amt", "off" })
        writeAsGesture (audioProcessor.apvts.getParameter (qv::modParamId (row + 1, suffix)), 0.0f);

    // The attachments have followed already; the look follows now rather than a tick later.
    refreshMatrixRows();
}

//==============================================================================
QuorvelAudioProcessorEditor::Knob* QuorvelAudioProcessorEditor::dropTargetAt (juce::Point<int> position) const
{
    // The first knob made wins where zones overlap.
    for (const auto& knob : knobs)
        if (knob->dest != qv::ModDest::None && knob->knobBounds.expanded (dropZoneMargin).contains (position))
            return knob.get();

    return nullptr;
}

// The canvas as the target of a curve chip's drag: the description is the chip's curve index.
bool QuorvelAudioProcessorEditor::Content::isInterestedInDragSource (const SourceDetails& details)
{
    return isCurveIndex (details.description);
}

void QuorvelAudioProcessorEditor::Content::itemDragEnter (const SourceDetails&)
{
    owner.dragActive = true;
    repaint();
}

void QuorvelAudioProcessorEditor::Content::itemDragExit (const SourceDetails&)
{
    owner.dragActive = false;
    owner.dragHoverKnob = nullptr;
    repaint();
}

void QuorvelAudioProcessorEditor::Content::itemDragMove (const SourceDetails& details)
{
    auto* target = owner.dropTargetAt (details.localPosition);
    if (target == owner.dragHoverKnob)
        return;

    owner.dragHoverKnob = target;
    repaint();
}

void QuorvelAudioProcessorEditor::Content::itemDropped (const SourceDetails& details)
{
    // The knob found by the last move: the drop makes no hit test of its own.
    auto* target = owner.dragHoverKnob;
    if (target != nullptr && target->dest != qv::ModDest::None && isCurveIndex (details.description))
        owner.audioProcessor.assignModulation ((int) details.description, target->dest, 0.5f);

    owner.dragActive = false;
    owner.dragHoverKnob = nullptr;
    repaint();
}
