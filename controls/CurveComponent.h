#pragma once

#include <JuceHeader.h>

#include "Curve.h"

#include <functional>

// Shows one drawn curve on a small phosphor screen and edits it with the mouse: drag a point,
// double-click to add one, right-click (or control- or option-click) an inner point to remove
// it, drag a segment up or down to bend it and double-click it to straighten it. A play-head line
// and dot follow the curve's position in the engine.
//
// After every edit the points are sorted with the curve's own order and the whole curve goes to
// onChange. The setters (setCurve, setGrid, setPlayhead) never call it, so the owner can copy a
// curve in without it being written back. Views 161 px high or more use the large geometry
// (wider margins, bigger points and grab radius); smaller ones the small geometry.
//
// No timer: the owner feeds the play-head, which repaints only two narrow strips.
class CurveComponent : public juce::Component
{
public:
    CurveComponent();
    ~CurveComponent() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Position 0..1 of the play-head; repaints the strips around the old and the new column, and
    // nothing when it moved less than a quarter pixel. A value below 0 means none.
    void setPlayhead (float position);

    // The first point (by index) within the grab radius, or -1.
    int nodeAt (juce::Point<float> position) const;

    // The segment whose stretch of the trace passes near the position, or -1.
    int segmentAt (juce::Point<float> position) const;

    // Replaces the curve and repaints; onChange is not called.
    void setCurve (const qv::Curve& newCurve);

    // The screen grid's divisions; repaints.
    void setGrid (int columns, int rows);

    std::function<void (const qv::Curve&)> onChange;
    qv::Curve curve;            // the owner may write it at any time, then repaint
    float playhead = -1.0f;
    int gridColumns = 8;
    int gridRows = 4;
    int hoverPoint = -1, hoverSegment = -1, dragPoint = -1, dragSegment = -1;
    float dragStartY = 0.0f, dragStartBend = 0.0f;

    //==============================================================================
    // Where things are on the screen for the current size.
    struct Geometry
    {
        bool large = false;
        float pad = 0.0f;           // margin on every side
        float iw = 0.0f, ih = 0.0f; // the inner area
        float grabRadius = 0.0f;
        float pointRadius = 0.0f;

        // A curve position on the screen: x left to right, y bottom to top, both limited to 0..1.
        juce::Point<float> toScreen (float x, float y) const noexcept;
        // The playhead's column at a position (not limited).
        float columnX (float position) const noexcept { return pad + iw * position; }
    };

    static constexpr int largeFromHeight = 161;
    Geometry geometry() const noexcept;

    // The columns that setPlayhead repaints around a position: empty when none lies in the view.
    juce::Rectangle<int> playheadStrip (float position) const noexcept;

private:
    int pointCount() const noexcept { return curve.pointsInUse(); }
    void edited();
    void paintTrace (juce::Graphics&, const Geometry&, juce::Colour trace);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveComponent)
};
