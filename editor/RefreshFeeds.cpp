#include "RefreshFeeds.h"

#include <cmath>

namespace qv
{
namespace
{
constexpr float positionStep = 0.002f;   // of the ring's arc: under half a pixel at scale 2
constexpr float glowStep = 0.004f;       // about one level of eight-bit alpha

bool moved (float a, float b, float step) noexcept
{
    // A value that turns into or out of a number is a change too.
    return ! (std::abs (a - b) < step);
}
} // namespace

bool RingLook::differsVisiblyFrom (const RingLook& other) const noexcept
{
    if (assigned != other.assigned)
        return true;

    if (! assigned)
        return false;

    return bypassed != other.bypassed || bipolar != other.bipolar
        || moved (base, other.base, positionStep) || moved (amount, other.amount, positionStep)
        || moved (modulated, other.modulated, positionStep) || moved (activity, other.activity, glowStep);
}

float envMeterStep (float shown, float envelope) noexcept
{
    return shown + (envelope - shown) * (envelope > shown ? 0.55f : 0.22f);
}

bool RefreshMemory::meterNeedsRepaint (float level, bool active) noexcept
{
    // The bar is drawn only while the envelope is on.
    if (active == meterActivePainted && (! active || ! moved (level, meterPainted, positionStep)))
        return false;

    meterPainted = level;
    meterActivePainted = active;
    return true;
}
} // namespace qv
