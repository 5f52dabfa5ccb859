// DICE, UNDO and REDO, and the knob glide after a roll.
#include "PluginEditor.h"

// Kick, freeze the knobs' drawn positions, pulse and ripple, sweep lights, then the roll posted
// to the message queue. Not built yet.
void QuorvelAudioProcessorEditor::diceClicked() {}

// One step back through the rolled patches, then the sync with "RANDOM". Not built yet.
void QuorvelAudioProcessorEditor::undoClicked() {}

// One step forward, then the sync with "RANDOM". Not built yet.
void QuorvelAudioProcessorEditor::redoClicked() {}

// After a roll or a history step: curve views, the preset box's text, UNDO and REDO, the
// impulse-response list. Not built yet.
void QuorvelAudioProcessorEditor::syncAfterPatchChange (const juce::String&) {}

// The sweep lights' report for knob index: its drawn position glides from the frozen one to its
// value as the wave passes it. Not built yet.
void QuorvelAudioProcessorEditor::knobGlide (int, float) {}
