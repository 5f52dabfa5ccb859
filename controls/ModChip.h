#pragma once

#include <JuceHeader.h>

#include <functional>

// A small labelled chip that stands for one curve ("CURVE 1" .. "CURVE 5"). Clicking it selects
// the curve; dragging it 6 px or more starts a drag and drop whose description is the curve
// index, on the nearest parent drag-and-drop container. A press is either one click or one drag,
// never both.
class ModChip : public juce::Component
{
public:
    ModChip (int sourceIndex, const juce::String& label);
    ~ModChip() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // How far the pointer moves before a press becomes a drag, in pixels.
    static constexpr int dragThreshold = 6;

    std::function<void()> onClick;
    bool selected = false;      // the owner sets it and repaints
    int sourceIndex = 0;        // the curve, 0..4
    juce::String label;
    bool hover = false;
    bool dragStarted = false;   // since the last press

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModChip)
};
