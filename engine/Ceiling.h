#pragma once

#include <algorithm>
#include <cmath>

namespace qv
{
// The output ceiling, -1 dBFS: samples up to the knee pass untouched, louder ones bend smoothly
// towards the ceiling over its last 0.075. Non-finite samples become 0, so nothing a stage does
// can hand the host a NaN or an infinity.
constexpr float ceilingLevel = 0.8912509381f;          // 10^(-1/20), rounded to the nearest float
constexpr float ceilingKnee = ceilingLevel - 0.075f;   // 0.8162509

inline float ceiling (float x) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;

    const auto magnitude = std::abs (x);
    if (magnitude <= ceilingKnee)
        return x;

    constexpr auto range = ceilingLevel - ceilingKnee;
    // tanh rounds to 1 for large inputs; the largest float under the ceiling keeps it unreached.
    const auto bent = std::min (ceilingKnee + range * std::tanh ((magnitude - ceilingKnee) / range),
                                std::nextafter (ceilingLevel, 0.0f));
    return std::copysign (bent, x);
}
} // namespace qv
