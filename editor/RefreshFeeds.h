#pragma once

#include <vector>

// What the refresh timer remembers of the pictures it feeds, so that a tick which finds nothing
// new repaints nothing: the rings and the envelope meter draw from values that change while
// audio plays and stand still when it stops.
namespace qv
{
// What a modulation ring draws, read through its callbacks.
struct RingLook
{
    bool assigned = false;
    bool bypassed = false;
    bool bipolar = false;
    float base = 0.0f, amount = 0.0f, modulated = 0.0f, activity = 0.0f;

    // Whether a ring drawn from other would look different from one drawn from this: any flag,
    // a position moved by more than a few thousandths of the arc, or a glow step of about one
    // level of eight-bit alpha. An unassigned ring draws nothing, whatever its values.
    bool differsVisiblyFrom (const RingLook& other) const noexcept;
};

// The envelope meter's level after one tick: towards the envelope's level by 0.55 of the gap
// when it rises, 0.22 when it falls.
float envMeterStep (float shown, float envelope) noexcept;

// What the last repaint of each fed picture showed.
struct RefreshMemory
{
    std::vector<RingLook> rings;       // by knob, in the order of the editor's knobs
    float meterPainted = -1.0f;        // the meter's level at its last repaint (-1: never)
    bool meterActivePainted = false;

    // Whether the meter must be repainted to show level and active (the level counts only while
    // active), and if so remembers them.
    // The bar is a hundred-odd pixels wide; a step below 0.002 of it is invisible even at scale 2.
    bool meterNeedsRepaint (float level, bool active) noexcept;
};
} // namespace qv
