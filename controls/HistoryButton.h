#pragma once

#include <JuceHeader.h>

// The UNDO and REDO arrows of the patch history: an arc arrow in blue (back) or red (forward)
// with a breathing glow that fades in while the button is enabled and out while it is disabled.
// Once a disabled button has faded out, its timer ticks on but it no longer repaints.
//
// The editor makes one of each, sets onClick and enables them from the history.
class HistoryButton : public juce::Button,
                      public juce::Timer
{
public:
    explicit HistoryButton (bool forward);
    ~HistoryButton() override;

    // Clicks count only inside the 30 x 30 square centred in the bounds.
    bool hitTest (int x, int y) override;
    void enablementChanged() override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void timerCallback() override;

    // The arrow's accent: red for forward, blue for back.
    juce::Colour accent() const noexcept;

    bool forward = false;
    double lastTick = 0.0;        // ms, of qv::Clock
    float enabledAmount = 0.0f;   // 0..1, eased towards the enabled state with a 0.35 s time constant
    float pulsePhase = 0.0f;      // 0..1, one breath every 3.4 s

    static constexpr float hitSize = 30.0f;
    static constexpr float arcRadius = 6.76f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryButton)
};
