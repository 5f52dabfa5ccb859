#pragma once

#include <JuceHeader.h>

#include <array>
#include <functional>

// The ring drawn around a knob whose destination can be modulated. It shows the range the
// modulation sweeps, the live modulated position, the link's activity as a glow, a dashed range
// when the link is bypassed and, while the user works on it, the amount in percent.
//
// The ring knows neither the processor nor the editor: it asks its callbacks for everything it
// shows and does. An empty callback counts as not assigned, amount 0, base position 0, a
// modulated value at the base position, not bypassed, not bipolar, activity 0, and no action.
//
// Only the band just outside the knob takes the mouse, and only while the knob is assigned, so
// the knob inside keeps its own handling and an unassigned ring lets every click through. A plain
// press and vertical drag sets the amount (70 px per unit), a double-click clears the link, and a
// right-click or control-click opens the menu. There is no timer: the owner repaints.
class ModRing : public juce::Component
{
public:
    ModRing();
    ~ModRing() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    std::function<bool()> isAssigned;
    std::function<float()> getBasePosition;     // 0..1, the knob's own position
    std::function<float()> getAmount;           // -1..1
    std::function<float()> getModulatedValue;   // 0..1, as the audio thread publishes it
    std::function<void (float)> setAmount;      // -1..1
    std::function<void()> clearLink;
    std::function<void()> showMenu;
    std::function<bool()> isLinkBypassed;
    std::function<bool()> isBipolar;            // the source swings to both sides of the base
    std::function<float()> getActivity;         // used clamped to 0..1: the glow's strength

    // A drag's first step and its end, so the owner can make the amounts it writes one change
    // gesture, as a host recording automation expects. A press that never moves reports neither.
    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;

    // Ends a drag now (the mouse-up does it otherwise): onDragEnd when onDragStart was called.
    void endDrag();

    // Where the label goes, in the ring's own coordinates: the owner lays it over the knob's value
    // readout, which it hides while the label stands in for it. Empty: centred at the bottom of
    // the ring's bounds.
    juce::Rectangle<int> labelArea;

    // Whether the label shows (the link is assigned and the ring hovered or dragged), and a report
    // each time that changes through the mouse, so the owner can hide what the label stands in for.
    bool showsLabel() const;
    std::function<void (bool shown)> onLabelShown;

    float radius = 30.0f;                       // the knob body's radius about the centre
    bool hover = false;
    bool dragging = false;
    bool dragReported = false;                  // onDragStart called, onDragEnd still due
    float dragStartAmount = 0.0f;
    bool labelReported = false;                 // what onLabelShown last said

    //==============================================================================
    // The drawing's pieces, for the paint and for tests.

    // The ring line's radius and the angle of a position on it: a 288-degree arc open at the
    // bottom, the knob's own sweep (radians clockwise from twelve o'clock).
    static float ringRadius (float knobRadius) noexcept { return knobRadius + 4.5f; }
    static float angleOf (float position) noexcept;
    static juce::Point<float> pointOn (juce::Point<float> centre, float ringR, float position) noexcept;

    // The part of the ring the modulation sweeps: from base by amount upwards or downwards, or
    // by |amount| to both sides when the source is bipolar; limited to 0..1.
    struct Range
    {
        float lo = 0.0f, hi = 0.0f;
    };
    static Range rangeOf (float base, float amount, bool bipolar) noexcept;

    // One glow band along the ring: from..to in positions, half width in pixels, peak alpha.
    struct Band
    {
        float from = 0.0f, to = 0.0f, width = 0.0f, alpha = 0.0f;
        bool isDrawn() const noexcept { return from < to; }
    };
    // The range band and the two bands around the modulated value, which only show where they
    // overlap the range. activity is 0..1; emphasis 1 under the mouse, else 0.8.
    static std::array<Band, 3> glowBands (Range range, float modulated, float activity, float emphasis) noexcept;

    // "OFF" for a bypassed link, else the amount in whole percent ("-35%").
    static juce::String labelText (float amount, bool bypassed);

    // The amount a vertical drag of dy pixels (down positive) sets, from the amount at the press.
    static float draggedAmount (float startAmount, int dy) noexcept;

private:
    // The halo at the few strengths the link's activity wanders between, rendered at device
    // resolution: a frame blits it instead of filling a large radial gradient again.
    struct HaloLayer
    {
        juce::ColourGradient gradient;
        juce::Rectangle<float> disc;
        float scale = 0.0f;
        juce::Image image;
        juce::uint32 lastUse = 0;
    };
    std::array<HaloLayer, 4> halos;
    juce::uint32 haloUses = 0;

    void drawHalo (juce::Graphics&, const juce::ColourGradient&, juce::Rectangle<float> disc);
    bool assigned() const;
    float amountNow() const;
    void paintLabel (juce::Graphics&, const juce::String& text, juce::Colour colour);
    void reportLabel();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModRing)
};
