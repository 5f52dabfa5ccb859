#pragma once

#include "Curve.h"
#include "Parameters.h"

#include <juce_core/juce_core.h>

#include <array>

// The pieces of a dice roll that need no processor: the characters, the pick, the blend, the
// steering, the curve shapes, the matrix rows and the resonance headroom. Those that draw take
// the dice's generator, so a seeded generator gives the same result every time.
namespace qv::dice
{
// A kind of sound: ranges of normalised parameter values, chances of switching sections on, and
// how many matrix rows a roll fills. The resonance is bounded by its sharpness y (res = 1 - 1/y).
struct DiceCharacter
{
    const char* name;
    float cutoffLo, cutoffHi, qLo, qHi, dampLo, dampHi, driveLo, driveHi, spreadLo, spreadHi, mixLo, mixHi;
    float keyChance, filterChance, envChance, irChance;
    int minRows, maxRows;
};

inline constexpr int numCharacters = 8;
inline constexpr int gatedSlam = 4;

extern const std::array<DiceCharacter, numCharacters> characters;

// Three characters close in sound to each one, by index.
extern const std::array<std::array<int, 3>, numCharacters> neighbours;

// Sync divisions a synced roll draws from: indexes of the curves' sync choice list.
inline constexpr std::array<int, 7> curveDivisions { 2, 3, 4, 6, 8, 9, 12 };

// The sharpest resonance a character may ask for: y = 1 / (1 - 0.93).
inline constexpr float maxSharpness = 14.285716f;
inline constexpr float minResonance = 0.05f;
inline constexpr float maxResonance = 0.93f;

//==============================================================================
// The weights of the eight characters: 1 each, scaled down for the last three picks
// (entry 0 the most recent; -1 for none).
std::array<float, numCharacters> characterWeights (const std::array<int, 3>& lastCharacters) noexcept;

// The character at which r (in [0, 1)) times the sum of the weights falls; 7 when none does.
int pickCharacter (const std::array<float, numCharacters>& weights, float r) noexcept;

// Pushes a pick into the memory of the last three; the oldest drops out.
void rememberCharacter (std::array<int, 3>& lastCharacters, int pick) noexcept;

// a moved towards b by weight (0 gives a): every range and chance, and the row counts rounded.
DiceCharacter blendCharacters (const DiceCharacter& a, const DiceCharacter& b, float weight) noexcept;

// A steering value from a uniform r: crowds towards 0 and 1.
float steer (float r) noexcept;

// A value in [lo, hi) mostly placed by the steering s and a little by the fresh draw r.
float steered (float lo, float hi, float s, float r) noexcept;

// The resonance for sharpness bounds qLo, qHi (each capped at maxSharpness), steered log-uniformly,
// within minResonance ... maxResonance.
float resonanceFor (float qLo, float qHi, float s, float r) noexcept;

//==============================================================================
// The base of a curve shape over t in [0, 1]: 0 falls, 1 rises, 2 a hump, 3 a smooth hump.
float shapeBase (int shapeKind, float t) noexcept;

// A smooth shape of 3 to 5 points that follows the shape kind, or is random where the wildness
// wins. A shape that closes ends where it starts, so a looping curve does not jump.
Curve rollCurveShape (juce::Random& random, int shapeKind, float wildness, bool closes);

// Base modulation amount for a destination.
float baseAmount (int dest) noexcept;

// The destinations a roll may modulate, ascending: the resonator always, the filter and the
// envelope when the roll switched them on; never the output.
juce::Array<int> allowedDestinations (bool filterOn, bool envOn);

struct RowSetting
{
    int source = 0; // curve number 1 ... 5, 0 for none
    int dest = 0;   // qv::ModDest value, 0 for none
    float amount = 0.0f;
};

// minRows to maxRows active rows, the rest empty. Active rows spread over the shuffled allowed
// destinations; no two share both source and destination; rows that share a destination share
// its base amount.
std::array<RowSetting, numModRows> rollMatrixRows (juce::Random& random, bool filterOn, bool envOn, int minRows, int maxRows);

//==============================================================================
// What the headroom step needs of one row and one curve, in real units.
struct HeadroomRow
{
    int source = 0;
    int dest = 0;
    float amount = 0.0f;
};

struct HeadroomCurve
{
    float depth = 1.0f;
    bool bipolar = false;
};

// The factor (0 ... 1) for the amounts of the rows on the resonance so that the modulated
// resonance stays within minResonance ... maxResonance around res.
float resonanceHeadroomScale (float res, const std::array<HeadroomRow, numModRows>& rows,
                              const std::array<HeadroomCurve, numCurves>& curves) noexcept;
} // namespace qv::dice
