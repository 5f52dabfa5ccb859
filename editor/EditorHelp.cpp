// Help mode: the "?" switch and the bubble that explains what lies under the mouse.
#include "PluginEditor.h"

// Finds the help text under the pointer and shows, moves or hides the bubble. Not built yet.
void QuorvelAudioProcessorEditor::updateHelpUnderMouse() {}

// "?": help mode follows the button; switching it off hides the bubble. Not built yet.
void QuorvelAudioProcessorEditor::helpClicked() {}
