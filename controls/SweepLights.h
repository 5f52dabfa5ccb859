#pragma once

#include <JuceHeader.h>

// A transparent layer of soft glows over the knobs that follows the roll's wave: each light
// swells as the wave passes its knob and fades after it, and each tick tells the owner how far
// the wave has swept past every light (the editor glides its knobs with that).
//
// The owner keeps centres (one light each, in this component's coordinates) and levels (one
// glow level each, zeros when it sets the centres) the same length, sets the four callbacks and
// starts the timer at 16 ms when a roll starts; the lights stop the timer themselves once no
// sweep runs and every light has faded. Clicks go through to what lies below.
class SweepLights : public juce::Component,
                    public juce::Timer
{
public:
    SweepLights();
    ~SweepLights() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    std::function<float (juce::Point<float>)> glowAt;   // target glow at a point while a sweep runs
    std::function<float (juce::Point<float>)> sweptAt;  // how far the sweep has passed a point, 0..1
    std::function<void (int, float)> onSwept;           // light index, swept amount (1 once the sweep is over)
    std::function<bool()> sweepActive;

    std::vector<juce::Point<float>> centres;
    std::vector<float> levels;

    static constexpr float glowRadius = 39.0f;

    // The square repainted when light i changes: 78 x 78 about its centre, whole pixels, clipped.
    juce::Rectangle<int> lightArea (juce::Point<float> centre) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SweepLights)
};
