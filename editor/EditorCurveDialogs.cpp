// Saving the shape of a curve to the shape library, and loading a saved shape into a curve.
#include "PluginEditor.h"

// The "Save curve shape" dialog for a curve. Not built yet.
void QuorvelAudioProcessorEditor::showSaveCurveDialog (int) {}

// The menu of saved shapes, opened under target. Not built yet.
void QuorvelAudioProcessorEditor::showLoadCurveMenu (int, juce::Component&) {}
