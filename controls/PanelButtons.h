#pragma once

#include <JuceHeader.h>

// The three-bar menu button (the editor's "BROWSE"): the look-and-feel's button background with
// three short bars, lit in the accent while under the mouse.
class MenuButton : public juce::Button
{
public:
    explicit MenuButton (const juce::String& name);
    ~MenuButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuButton)
};

// A filled button in a muted accent with dark bold text (the preset browser's "DONE").
class SolidButton : public juce::Button
{
public:
    explicit SolidButton (const juce::String& name);
    ~SolidButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The fill for the button's state, from the accent at paint time.
    static juce::Colour fillColour (bool over, bool down);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SolidButton)
};
