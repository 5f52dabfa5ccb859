// The 16 ms refresh timer and the section enablement.
#include "PluginEditor.h"

// One tick: the display fit check, the alert blend, play-heads, rings, the response display and
// the envelope meter every tick; help, the resonator field, readouts, section enablement, the
// impulse-response list and the matrix rows every other tick. Not built yet: until it is,
// nothing on screen follows the engine.
void QuorvelAudioProcessorEditor::timerCallback() {}

// Dims and disables the filter controls when FILTER is switched off (alpha 0.45; rings 0.55).
// Not built yet.
void QuorvelAudioProcessorEditor::updateFilterEnablement() {}

// Dims and disables RETRIG and the envelope knobs when ENVELOPE is switched off. Not built yet.
void QuorvelAudioProcessorEditor::updateEnvEnablement() {}

// FILTER's click: the filter enablement, the drawer panel's transform (placeMatrixOverlay) and a
// repaint. Not built yet.
void QuorvelAudioProcessorEditor::filterClicked() {}

// ENVELOPE's click: as FILTER's, for the envelope. Not built yet.
void QuorvelAudioProcessorEditor::envClicked() {}
