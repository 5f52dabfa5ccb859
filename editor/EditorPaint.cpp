// Painting: the editor's chassis, the canvas through paintContent, and the envelope meter.
#include "PluginEditor.h"

// Shows only where the canvas does not cover the window.
void QuorvelAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (QuorColours::chassis);
}

void QuorvelAudioProcessorEditor::Content::paint (juce::Graphics& g)
{
    owner.paintContent (g);
}

// The panel art (cached backdrop and furniture layers), the roll pulses between them and the
// wordmark on top. Not built yet: until it is, the canvas draws nothing of its own.
void QuorvelAudioProcessorEditor::paintContent (juce::Graphics&) {}

// The furniture layer: panel frames, backdrops, titles, hairlines, credit and knob captions.
// Not built yet.
void QuorvelAudioProcessorEditor::paintPanelFurniture (juce::Graphics&) {}

// One panel's backdrop picture, clipped to the panel's rounded rectangle. Not built yet.
void QuorvelAudioProcessorEditor::drawPanelBackdrop (juce::Graphics&, const juce::Image&, juce::Rectangle<int>, float,
                                                     float, float) const
{
}

// The envelope level bar, or "OFF". Not built yet.
void QuorvelAudioProcessorEditor::EnvMeter::paint (juce::Graphics&) {}
