#pragma once

namespace qv
{
// A modulation destination: the index of a matrix row's destination choice.
enum class ModDest : int
{
    None = 0,
    Cutoff,
    Resonance,
    Damp,
    Drive,
    Spread,
    Mix,
    FilterFreq,
    FilterRes,
    FilterMix,
    Output,
    EnvThreshold,
    EnvAttack,
    EnvDecay,
    EnvSustain,
    EnvRelease,
    EnvDepth
};
} // namespace qv
