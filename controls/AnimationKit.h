#pragma once

#include <JuceHeader.h>

#include "Clock.h"

// What the animated buttons and the sweep lights share: the soft glow disc, the time step of an
// animation tick, phase wrapping and the centred hit square.

// The soft glow disc: a radial Gaussian of the colour, alpha at the centre falling to exactly 0
// at the rim.
void drawSoftGlow (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float alpha);

namespace qv
{
// One animation tick's step in seconds: the clock's time since lastTickMs, limited to 1 to 100 ms
// so that a late, paused or hidden component never jumps. Stores the clock's time in lastTickMs.
inline float animationStep (double& lastTickMs) noexcept
{
    const auto now = Clock::nowMs();
    const auto dt = juce::jlimit (0.001, 0.1, (now - lastTickMs) / 1000.0);
    lastTickMs = now;
    return (float) dt;
}

// A phase in 0..1 after a step forward: past 1 it starts again from the start.
inline float wrapPhase (float phase) noexcept
{
    return phase > 1.0f ? phase - 1.0f : phase;
}

// Component::isShowing for a timer that ticks many times a second: the same answer, but the
// window's minimised state, which costs a round trip to the display server on Linux, is asked
// at most every quarter of a second per window. A hidden component or parent counts at once.
bool isShowingOnScreen (const juce::Component& c);

// True when (x, y) lies in the side x side square centred in the component's bounds (left and
// top edges inside, right and bottom edges outside).
inline bool insideCentredSquare (const juce::Component& c, int x, int y, float side) noexcept
{
    const auto left = ((float) c.getWidth() - side) / 2.0f;
    const auto top = ((float) c.getHeight() - side) / 2.0f;
    return left <= (float) x && (float) x < left + side && top <= (float) y && (float) y < top + side;
}
} // namespace qv
