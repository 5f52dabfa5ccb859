#pragma once

#include <cmath>

namespace qv
{
// Soft Clip's knee: unchanged up to 0.85, then a tanh bend towards full scale, never past it.
// Odd, continuous, and with slope 1 at the threshold, so the bend adds no corner.
inline float softKnee (float x) noexcept
{
    constexpr float threshold = 0.85f;
    constexpr float range = 1.0f - threshold;

    const auto magnitude = std::abs (x);
    if (! (magnitude > threshold))
        return x;

    return std::copysign (threshold + range * std::tanh ((magnitude - threshold) / range), x);
}
} // namespace qv
