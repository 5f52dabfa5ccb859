#pragma once

#include <JuceHeader.h>

// The DICE button: a slowly tumbling die whose colour cycles through the hues and whose glow
// breathes; every 16 seconds it fades into the brand mark and back. A roll makes it flash.
//
// The editor sets onClick (the roll), sets flash to 1 (and repaints) when a roll starts, reads
// hue for the colour of the roll effects, and hands over the mark image with setMark. Time comes
// from qv::Clock; the timer runs for the button's whole life but does nothing while it is hidden.
class DiceButton : public juce::Button,
                   public juce::Timer
{
public:
    DiceButton();
    ~DiceButton() override;

    // Stores the image drawn in place of the die and the bounds of its ink: the pixels whose
    // alpha is not zero (every pixel of an RGB image; the non-zero ones of a single-channel
    // image), or the whole image when none counts. A null image leaves markArea empty.
    void setMark (const juce::Image& image);

    // Clicks count only inside the 30 x 30 square centred in the bounds.
    bool hitTest (int x, int y) override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void timerCallback() override;

    // The die/mark crossfade over one 16-second cycle at time t (seconds into the cycle): the die
    // until 5.8 s, fading into the mark until 7.9 s, the mark until 13.9 s, fading back until 16 s.
    static float markAmountAt (float t) noexcept;

    double lastTick = 0.0;        // ms, of qv::Clock
    float angle = 0.0f;           // radians; one turn every 20 s, growing without bound
    float pulsePhase = 0.0f;      // 0..1, one breath every 3.4 s
    float hue = 0.0f;             // 0..1, once round the hues every 17 s
    juce::Image mark;
    juce::Rectangle<int> markArea;
    float markAmount = 0.0f;      // 0 die .. 1 mark
    float cycleTime = 0.0f;       // 0..16 s
    float flash = 0.0f;           // 1 at a roll, decaying by 2.7 per second

    static constexpr float hitSize = 30.0f;
    static constexpr float faceSide = 14.56f;

private:
    // The ink area of the mark and successive halvings of it. The mark is drawn some fifty times
    // smaller than it is stored; JUCE's software renderer samples bilinearly without mipmaps, so
    // drawing from the level just above the drawn size keeps the thin strokes from aliasing.
    std::vector<juce::Image> markLevels;
    juce::ImagePixelData* markLevelsSource = nullptr;   // the pixels the levels were made from
    juce::Rectangle<int> markLevelsArea;

    void makeMarkLevels();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiceButton)
};
