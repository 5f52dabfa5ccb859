// The impulse-response section: IR switch, LOAD, the list of responses and its arrows.
#include "PluginEditor.h"

// Refills the list from the engine (factory responses, a separator, the files of the current
// file's folder) and selects the loaded one. Not built yet.
void QuorvelAudioProcessorEditor::rebuildIrList() {}

// Disables and dims IR MIX, PRE-DELAY and WIDTH while the stage is off. Not built yet.
void QuorvelAudioProcessorEditor::updateIrEnablement() {}

// LOAD: a file chooser for an audio file. Not built yet.
void QuorvelAudioProcessorEditor::chooseImpulseResponse() {}

// IR's click: the enablement, the drawer panel's transform and a repaint. Not built yet.
void QuorvelAudioProcessorEditor::irToggleClicked() {}

// The user's choice in the list loads that response. Not built yet.
void QuorvelAudioProcessorEditor::irBoxChanged() {}

// "<" and ">": the previous or next response, wrapping. Not built yet.
void QuorvelAudioProcessorEditor::stepIr (int) {}
