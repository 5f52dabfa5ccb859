// The wave of the newest roll pulse, as the pulses, the ripple's software lens and the sweep
// lights ask for it. Every answer comes from the pulse triggered last: a new roll takes the
// lights, the lens and the glide over at once, even while older pulses still run.
#include "PluginEditor.h"

#include "RollWave.h"

namespace wave = qv::rollwave;

namespace
{
const RollPulse& newestPulse (const QuorvelAudioProcessorEditor& e)
{
    const auto count = (int) e.rollPulses.size();
    return e.rollPulses[(size_t) ((e.nextRollPulse + count - 1) % count)];
}
} // namespace

// A pulse's repaint request, clipped to the canvas; nothing while the OpenGL ripple covers it.
void QuorvelAudioProcessorEditor::rollPulseRepaint (juce::Rectangle<int> area)
{
    if (rippleOverlay.isActive())
        return;

    const auto visible = area.getIntersection (content.getLocalBounds());

    if (! visible.isEmpty())
        content.repaint (visible);
}

float QuorvelAudioProcessorEditor::waveShift (float r) const
{
    return wave::shift (newestPulse (*this), r);
}

float QuorvelAudioProcessorEditor::waveSlope (float r) const
{
    return wave::slope (newestPulse (*this), r);
}

juce::AffineTransform QuorvelAudioProcessorEditor::waveRingTransform (float r, juce::Point<float> centre) const
{
    return wave::ringTransform (newestPulse (*this), r, centre);
}

bool QuorvelAudioProcessorEditor::waveRunning() const
{
    return wave::active (newestPulse (*this));
}

float QuorvelAudioProcessorEditor::waveGlowAt (juce::Point<float> point) const
{
    return wave::glow (newestPulse (*this), point);
}

float QuorvelAudioProcessorEditor::waveArrivalAt (juce::Point<float> point) const
{
    return wave::arrival (newestPulse (*this), point);
}
