#pragma once

#include <array>
#include <limits>

namespace qv
{
// One trapezoidal state-variable section: its two integrator states and the coefficients it ran with.
struct FilterSection
{
    float ic1eq = 0.0f, ic2eq = 0.0f;
    float g = 0.1f, k = 1.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;

    struct Outputs
    {
        float low, band, high, notch;
    };

    void setCoefficients (float newG, float newK) noexcept
    {
        g = newG;
        k = newK;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    void copyCoefficients (const FilterSection& other) noexcept
    {
        g = other.g;
        k = other.k;
        a1 = other.a1;
        a2 = other.a2;
        a3 = other.a3;
    }

    Outputs process (float x) noexcept
    {
        const auto d = x - ic2eq;
        const auto bp = a1 * ic1eq + a2 * d;
        const auto lp = ic2eq + a2 * ic1eq + a3 * d;
        ic1eq = 2.0f * bp - ic1eq;
        ic2eq = 2.0f * lp - ic2eq;
        return { lp, bp, x - k * bp - lp, x - k * bp };
    }

    void clear() noexcept { ic1eq = ic2eq = 0.0f; }
};

// The stereo multi-mode filter: a resonant first stage and, for the 24 dB slopes, a second
// Butterworth-damped stage fed from the first (one for the low-pass, one for the high-pass, so
// that the two can play side by side while one type crossfades to another). Coefficients follow
// the cut-off and resonance given with each sample, so smoothed values take effect at once.
class StateVariableFilter
{
public:
    enum Type
    {
        lowPass12 = 0,
        lowPass24,
        highPass12,
        highPass24,
        bandPass,
        notch
    };

    static constexpr int numTypes = 6;
    static constexpr float secondStageK = 1.4144272f; // 1 / 0.707

    // Sets the rate and clears the states.
    void prepare (double newSampleRate) noexcept;

    // Clears the states of all the sections; coefficients stay.
    void reset() noexcept;

    // One stereo sample in place. cutoffHz is held to 15 Hz ... 0.48 x rate; resonance 0 to 1
    // gives Q 0.5 to 10 on the first stage.
    void process (float& left, float& right, Type type, float cutoffHz, float resonance) noexcept;

    // The same, the output blended from type `from` (weight 0) to type `to` (weight 1). A second
    // stage that did not run at the previous sample starts from rest.
    void process (float& left, float& right, Type from, Type to, float weight, float cutoffHz, float resonance) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }

    double sampleRate = 48000.0;
    // Left and right first stage, then left and right second stage of the low-pass, then of the high-pass.
    std::array<FilterSection, 6> sections;

private:
    // The second stages (bit 0 the low-pass one, bit 1 the high-pass one) that ran at the previous sample.
    int secondStagesRan = 0;

    // The output of one type from the first stage's outputs; returns the second stages it ran.
    int output (Type type, const FilterSection::Outputs& l, const FilterSection::Outputs& r, float& left, float& right) noexcept;
    template <int stage>
    void runSecondStage (float& left, float& right) noexcept;

    // The coefficients hold while cut-off and resonance hold: no tan per sample at rest.
    float cachedCutoff = std::numeric_limits<float>::quiet_NaN();
    float cachedResonance = std::numeric_limits<float>::quiet_NaN();

    void updateCoefficients (float cutoffHz, float resonance) noexcept;
};
} // namespace qv
