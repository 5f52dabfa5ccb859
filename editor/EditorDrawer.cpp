// The matrix drawer's slide: pictures of the canvas and the drawer moved against each other
// while the window widens or narrows.
#include "PluginEditor.h"

// Starts opening or closing the drawer (MATRIX and the drawer's DONE). Not built yet.
void QuorvelAudioProcessorEditor::setDrawerOpen (bool) {}

// One 16 ms step of the slide (drawerAnim's tick). Not built yet.
void QuorvelAudioProcessorEditor::drawerStep() {}

// The drawer's DONE: MATRIX off without its handler, and the drawer closes. Not built yet.
void QuorvelAudioProcessorEditor::drawerDoneClicked() {}
