#pragma once

namespace qvtest
{
// The loudest sample the plug-in may ever hand a host, whatever comes in: the chain's final
// ceiling keeps the output under -1 dBFS (10^(-1/20) = 0.8912509). The bound allows the float
// rounding of that figure and nothing more.
inline constexpr float outputCeiling = 0.8912509f + 1.0e-6f;
} // namespace qvtest
