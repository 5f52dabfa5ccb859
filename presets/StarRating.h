#pragma once

#include <JuceHeader.h>

// Five stars for a rating of 0 to 5. A click on a star sets that many; a click on the star that
// is already the rating clears it. The stars under the mouse light up while it hovers. Disabled
// (nothing to rate), they show the rating and answer no mouse.
class StarRating : public juce::Component
{
public:
    StarRating() = default;
    ~StarRating() override = default;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // The star (1 to 5) under a horizontal position in this component.
    int starAt (float x) const;

    std::function<void (int)> onChange;
    int rating = 0; // 0..5
    int hover = 0;  // 0..5, 0 while the mouse is over no star

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StarRating)
};
