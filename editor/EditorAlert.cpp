// The alert palette: the state's "alert" flag, restored without animation when the window opens.
#include "PluginEditor.h"

#include "PluginProcessor.h"

bool QuorvelAudioProcessorEditor::storedAlert() const
{
    return (bool) audioProcessor.getStateProperty ("alert");
}

void QuorvelAudioProcessorEditor::storeAlert (bool on)
{
    audioProcessor.setStateProperty ("alert", on);
}

void QuorvelAudioProcessorEditor::restoreAlertPalette()
{
    const auto on = storedAlert();
    Phosphor::setAlert (on);

    // The window opens in the saved look: no blend and no morph to play.
    const auto blend = on ? 1.0f : 0.0f;
    alertBlend = alertBlendFrom = alertBlendTo = blend;
    brandMorph.position = brandMorph.startPosition = brandMorph.targetPosition = blend;

    lnf.applyColours();
}

// The LOGO click: flips the palette, starts the blend and the morph, and keeps the new flag in the
// state through storeAlert. Not built yet: until it is, a click does nothing.
void QuorvelAudioProcessorEditor::logoClicked() {}
