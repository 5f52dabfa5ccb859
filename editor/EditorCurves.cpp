// The curve section (chips, the selected curve's view, knobs, EDIT and MUTE) and the curve
// editor overlay.
#include "PluginEditor.h"

// Shows the controls of curve index (clamped to 0..4) and hides the others'. Not built yet:
// until it is, all five curves' controls stay visible on the same places.
void QuorvelAudioProcessorEditor::selectCurve (int) {}

// Opens the overlay on a curve (EDIT, and the ring menu's edit entry). Not built yet.
void QuorvelAudioProcessorEditor::openCurveEditor (int) {}

// A small view's edit goes to the processor. Not built yet: until it is, edits stay in the view.
void QuorvelAudioProcessorEditor::curveViewEdited (int, const qv::Curve&) {}

// The big view's edit goes to the processor and to the small view of the curve it edits.
// Not built yet.
void QuorvelAudioProcessorEditor::bigCurveEdited (const qv::Curve&) {}

// The interpolation box sets the edited curve's mode. Not built yet.
void QuorvelAudioProcessorEditor::interpChanged() {}

// The overlay's DONE closes it. Not built yet.
void QuorvelAudioProcessorEditor::curveDoneClicked() {}
