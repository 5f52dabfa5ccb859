#pragma once

#include "ModDest.h"

#include <array>
#include <cstddef>

namespace qv
{
// The parameter IDs, each spelled once. They are stored data: hosts keep automation and projects
// by them and preset files hold values by them, so a string here never changes.
namespace ids
{
inline constexpr const char* cutoff = "cutoff";
inline constexpr const char* res = "res";
inline constexpr const char* damp = "damp";
inline constexpr const char* drive = "drive";
inline constexpr const char* spread = "spread";
inline constexpr const char* mix = "mix";
inline constexpr const char* clip = "clip";
inline constexpr const char* autolevel = "autolevel";
inline constexpr const char* autogain = "autogain";
inline constexpr const char* keyon = "keyon";
inline constexpr const char* flton = "flton";
inline constexpr const char* flttype = "flttype";
inline constexpr const char* fltfreq = "fltfreq";
inline constexpr const char* fltres = "fltres";
inline constexpr const char* fltmix = "fltmix";
inline constexpr const char* output = "output";

inline constexpr const char* iron = "iron";
inline constexpr const char* irmix = "irmix";
inline constexpr const char* irpre = "irpre";
inline constexpr const char* irwidth = "irwidth";

inline constexpr const char* envon = "envon";
inline constexpr const char* envthr = "envthr";
inline constexpr const char* enva = "enva";
inline constexpr const char* envd = "envd";
inline constexpr const char* envs = "envs";
inline constexpr const char* envr = "envr";
inline constexpr const char* envdepth = "envdepth";
inline constexpr const char* envretrig = "envretrig";

inline constexpr const char* padx = "padx";
inline constexpr const char* pady = "pady";

// Curve n's parameters: "c", n, then one of these (curveParamId).
namespace curve
{
inline constexpr const char* rate = "rate";
inline constexpr const char* div = "div";
inline constexpr const char* loop = "loop";
inline constexpr const char* depth = "depth";
inline constexpr const char* polar = "polar";
inline constexpr const char* off = "off";
inline constexpr const char* trig = "trig";
} // namespace curve

// Matrix row n's parameters: "mod", n, then one of these (modParamId).
namespace row
{
inline constexpr const char* src = "src";
inline constexpr const char* dst = "dst";
inline constexpr const char* amt = "amt";
inline constexpr const char* off = "off";
} // namespace row
} // namespace ids

inline constexpr int numCurves = 5;
inline constexpr int numModRows = 10;
inline constexpr int numParameters = 105;

// The modulation destinations, indexed by qv::ModDest: each one's parameter and its entry in a
// matrix row's destination menu. Entry 0 is "none".
struct Destination
{
    ModDest dest;
    const char* id;
    const char* menuName;
};

inline constexpr int numDestinations = 17;

inline constexpr std::array<Destination, numDestinations> destinations { {
    { ModDest::None, "", "-" },
    { ModDest::Cutoff, ids::cutoff, "CUTOFF" },
    { ModDest::Resonance, ids::res, "RESONANCE" },
    { ModDest::Damp, ids::damp, "DAMP" },
    { ModDest::Drive, ids::drive, "DRIVE" },
    { ModDest::Spread, ids::spread, "SPREAD" },
    { ModDest::Mix, ids::mix, "MIX" },
    { ModDest::FilterFreq, ids::fltfreq, "FLT FREQ" },
    { ModDest::FilterRes, ids::fltres, "FLT RES" },
    { ModDest::FilterMix, ids::fltmix, "FLT MIX" },
    { ModDest::Output, ids::output, "OUTPUT" },
    { ModDest::EnvThreshold, ids::envthr, "ENV THRESH" },
    { ModDest::EnvAttack, ids::enva, "ENV ATTACK" },
    { ModDest::EnvDecay, ids::envd, "ENV DECAY" },
    { ModDest::EnvSustain, ids::envs, "ENV SUSTAIN" },
    { ModDest::EnvRelease, ids::envr, "ENV RELEASE" },
    { ModDest::EnvDepth, ids::envdepth, "ENV DEPTH" },
} };

// The table is indexed by its own ModDest: a row out of place would route to the wrong parameter.
inline constexpr bool destinationsInOrder()
{
    for (std::size_t d = 0; d < destinations.size(); ++d)
        if ((std::size_t) destinations[d].dest != d)
            return false;
    return true;
}
static_assert (destinationsInOrder(), "qv::destinations must be listed in qv::ModDest order");

// The destinations' parameter IDs alone, indexed by qv::ModDest ("" for none).
inline constexpr std::array<const char*, numDestinations> destinationIds = []
{
    std::array<const char*, numDestinations> table {};
    for (std::size_t d = 0; d < table.size(); ++d)
        table[d] = destinations[d].id;
    return table;
}();
} // namespace qv
