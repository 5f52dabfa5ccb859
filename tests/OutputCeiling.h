#pragma once

namespace qvtest
{
// The loudest sample the plug-in may ever hand a host, whatever comes in. The chain's final
// ceiling keeps the output under full scale; this is the bound every robustness check holds it to.
inline constexpr float outputCeiling = 1.0f;
} // namespace qvtest
