// The ring menu, dragging curve chips onto knobs, and the matrix rows of the drawer.
#include "PluginEditor.h"

// The menu of the link that drives dest, opened at the ring. Not built yet.
void QuorvelAudioProcessorEditor::showRingMenu (qv::ModDest, juce::Component*) {}

// Restyles the ten rows: a row without source or destination is dimmed and its amount, bypass
// and clear are disabled. Not built yet.
void QuorvelAudioProcessorEditor::refreshMatrixRows() {}

// X: the row's source, destination, amount and bypass back to 0, each as its own gesture.
// Not built yet.
void QuorvelAudioProcessorEditor::clearMatrixRow (int) {}

//==============================================================================
// The canvas as the target of a curve chip's drag: it takes a drag whose description is the
// chip's curve index, marks the destination knob under it and routes the curve there on drop.
// Not built yet: until it is, the canvas takes no drag.
bool QuorvelAudioProcessorEditor::Content::isInterestedInDragSource (const SourceDetails&)
{
    return false;
}

void QuorvelAudioProcessorEditor::Content::itemDragEnter (const SourceDetails&) {}
void QuorvelAudioProcessorEditor::Content::itemDragExit (const SourceDetails&) {}
void QuorvelAudioProcessorEditor::Content::itemDragMove (const SourceDetails&) {}
void QuorvelAudioProcessorEditor::Content::itemDropped (const SourceDetails&) {}
