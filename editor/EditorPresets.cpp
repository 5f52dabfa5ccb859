// The preset bar (list, arrows, SAVE, SAVE AS) and the preset browser's hookup.
#include "PluginEditor.h"

// Refills the list: the factory presets (ids 1 to 8), a separator, the user presets (from 1000).
// Not built yet.
void QuorvelAudioProcessorEditor::rebuildPresetMenu() {}

// Shows the manager's current preset in the list, without notification. Not built yet.
void QuorvelAudioProcessorEditor::selectPresetInBox() {}

// Curve views and the impulse-response section follow a newly loaded state. Not built yet.
void QuorvelAudioProcessorEditor::afterPresetLoad() {}

// The "Save preset" dialog. Not built yet.
void QuorvelAudioProcessorEditor::showSaveAsDialog() {}

// The user's choice in the list loads that preset. Not built yet.
void QuorvelAudioProcessorEditor::presetBoxChanged() {}

// "<" and ">": the previous or next preset, wrapping. Not built yet.
void QuorvelAudioProcessorEditor::stepPreset (int) {}

// SAVE: overwrites the current user preset; a factory preset or no name asks for one. Not built yet.
void QuorvelAudioProcessorEditor::saveClicked() {}

// BROWSE: opens the browser growing out of the button. Not built yet.
void QuorvelAudioProcessorEditor::browseClicked() {}

// The browser's DONE: hides it with the CRT push-through. Not built yet.
void QuorvelAudioProcessorEditor::browserClosedAnimated() {}

// Escape in the browser: hides it. Not built yet.
void QuorvelAudioProcessorEditor::browserClosed() {}

// A double-clicked row: loads that preset and hides the browser. Not built yet.
void QuorvelAudioProcessorEditor::browserPicked (const juce::String&) {}
