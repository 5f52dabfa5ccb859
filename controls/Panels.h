#pragma once

#include <JuceHeader.h>

#include "ImageReduction.h"

// The floating help text of help mode: a dark rounded bubble with an accent outline. The owner
// sets text, sizes the bubble from attributed() laid out at width 260 (278 wide, the layout's
// height rounded up plus 18 tall), places and shows it. Clicks go through.
class HelpBubble : public juce::Component
{
public:
    HelpBubble();
    ~HelpBubble() override;

    void paint (juce::Graphics& g) override;

    // The text as it is set in the bubble; the owner measures the bubble with it.
    juce::AttributedString attributed() const;

    static constexpr float textWidth = 260.0f;
    static constexpr float inset = 9.0f;

    juce::String text;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpBubble)
};

// The opaque backdrop of the curve editor and of the matrix drawer: a rounded inner panel
// (covered by the backdrop image, darkened, when there is one), its outline, a title and a
// subtitle. The owner places its own controls on it.
class OverlayPanel : public juce::Component
{
public:
    OverlayPanel();
    ~OverlayPanel() override;

    void paint (juce::Graphics& g) override;

    juce::String title { "CURVE EDITOR" };
    juce::String subtitle;
    juce::Image backdrop;

private:
    // The backdrop as the panel shows it, reduced from its larger stored size.
    qv::ImageReductions backdropReductions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayPanel)
};

// The still picture that stands in for the whole window while the matrix drawer slides: the
// drawer's snapshot slid out from behind the main panel's snapshot by slide pixels. The owner
// fills the snapshots and widths, moves slide and hides the frame at the end. Clicks go through.
class DrawerSlideFrame : public juce::Component
{
public:
    DrawerSlideFrame();
    ~DrawerSlideFrame() override;

    void paint (juce::Graphics& g) override;

    juce::Image baseSnapshot;
    juce::Image drawerSnapshot;
    float baseWidth = 980.0f;
    float drawerWidth = 480.0f;
    float slide = 0.0f;           // 0 drawer hidden behind the base .. drawerWidth fully out

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawerSlideFrame)
};
