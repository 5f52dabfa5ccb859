#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace qv
{
// One point of a drawn curve: position in the cycle, value, and the bend of the segment it starts.
struct CurvePoint
{
    float x = 0.0f;    // 0 ... 1
    float y = 0.0f;    // 0 ... 1
    float bend = 0.0f; // -1 ... 1, 0 is straight
};

// A drawn modulation shape: 2 to 32 points sorted by x, played once per cycle.
// Plain data, so the audio thread can copy it whole.
struct Curve
{
    enum Mode
    {
        linear = 0,
        smooth = 1,
        step = 2
    };

    static constexpr int maxPoints = 32;

    // The default curve: a smooth fall from 1 to 0 over the cycle.
    Curve() noexcept;

    // Orders the points in use by ascending x (equal x keep no defined order).
    void sort() noexcept;

    // The value at position t of the cycle (t limited to 0 ... 1).
    float valueAt (float t) const noexcept;

    // "mode|x,y,bend;x,y,bend;..." as stored in the state and in shape files.
    juce::String toString() const;

    // Never fails: text that does not parse gives the default curve, bad items are skipped.
    static Curve fromString (const juce::String& text);

    // The number of points a reader may touch: numPoints kept inside the array.
    int pointsInUse() const noexcept { return juce::jlimit (0, maxPoints, numPoints); }

    std::array<CurvePoint, maxPoints> points {};
    int numPoints = 2;
    int mode = smooth;
};

// Cycle length in beats of each item of a curve's sync choice; 0 for "FREE".
double curveDivBeats (int div) noexcept;
} // namespace qv
