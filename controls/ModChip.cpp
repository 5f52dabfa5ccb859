/*
 * Turns a press on the chip into either a click or a drag and drop of its curve index, and paints
 * it at three brightness levels: idle, hover and selected. mouseDown clears dragStarted. mouseDrag
 * sets it once the pointer has moved dragThreshold pixels and a parent container accepts a new
 * drag. mouseUp then fires onClick only when no drag began during that press.
 */
#include "ModChip.h"

#include "Phosphor.h"
#include "QuorLookAndFeel.h"

ModChip::ModChip (int index, const juce::String& text)
    : sourceIndex (index), label (text)
{
}

ModChip::~ModChip() = default;

void ModChip::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void ModChip::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void ModChip::mouseDown (const juce::MouseEvent&)
{
    dragStarted = false;
}

void ModChip::mouseDrag (const juce::MouseEvent& e)
{
    // A press starts at most one drag: once dragStarted is set, later drag events of the same
    // press return here.
    if (dragStarted || e.getDistanceFromDragStart() < dragThreshold)
        return;

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    if (container == nullptr || container->isDragAndDropActive())
        return;

    dragStarted = true;
    // No image of our own: JUCE makes one from the chip.
    container->startDragging (juce::var (sourceIndex), this, juce::ScaledImage(), false);
}

void ModChip::mouseUp (const juce::MouseEvent&)
{
    if (! dragStarted && onClick)
        onClick();
}

void ModChip::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f); // never below zero size

    // Fill alpha rises from 0x1f idle to 0x47 hovered to 0x6b selected, and selected wins over
    // hover.
    g.setColour (Phosphor::ink.withAlpha ((juce::uint8) (selected ? 0x6b : hover ? 0x47 : 0x1f)));
    g.fillRoundedRectangle (area, 3.0f);

    const juce::Rectangle<float> edge (1.5f, 1.5f, juce::jmax (0.0f, area.getWidth() - 1.0f),
                                       juce::jmax (0.0f, area.getHeight() - 1.0f));
    g.setColour (Phosphor::ink.withAlpha ((juce::uint8) (selected ? 0xff : hover ? 0xd9 : 0x66)));
    g.drawRoundedRectangle (edge, 3.0f, selected ? 1.6f : 1.0f);

    g.setColour (selected ? Phosphor::ink : Phosphor::ink.withAlpha ((juce::uint8) 0xbf));
    g.setFont (QuorLookAndFeel::panelFont (8.5f, true, 0.08f));
    g.drawText (label, getLocalBounds(), juce::Justification::centred, false);
}
