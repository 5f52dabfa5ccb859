// The wave of the newest roll pulse, as the pulses, the ripple's software lens and the sweep
// lights ask for it. Not built yet: until it is, each answers as when no pulse runs.
#include "PluginEditor.h"

// A pulse's repaint request, clipped to the canvas; nothing while the OpenGL ripple covers it.
void QuorvelAudioProcessorEditor::rollPulseRepaint (juce::Rectangle<int>) {}

float QuorvelAudioProcessorEditor::waveShift (float) const
{
    return 0.0f;
}

float QuorvelAudioProcessorEditor::waveSlope (float) const
{
    return 0.0f;
}

juce::AffineTransform QuorvelAudioProcessorEditor::waveRingTransform (float, juce::Point<float>) const
{
    return {};
}

bool QuorvelAudioProcessorEditor::waveRunning() const
{
    return false;
}

float QuorvelAudioProcessorEditor::waveGlowAt (juce::Point<float>) const
{
    return 0.0f;
}

float QuorvelAudioProcessorEditor::waveArrivalAt (juce::Point<float>) const
{
    return 1.0f;
}
