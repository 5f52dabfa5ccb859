/*
 * Runs a stereo filter one sample at a time. Coefficients are worked out again only when the
 * cut-off or resonance differs from the last call. Sections 0 and 1 run the first stage, and
 * output picks the type's tap, sending the 24 dB types through their second stage. secondStagesRan
 * records as bits which second stages ran at the previous sample, so a stage left idle restarts
 * from cleared state rather than from stale integrators. The crossfading process takes two types'
 * outputs from one first-stage run and blends them.
 */
#include "StateVariableFilter.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace qv
{
void StateVariableFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // NaN compares unequal to everything, so the next process always recomputes the coefficients
    // for the new rate.
    cachedCutoff = cachedResonance = std::numeric_limits<float>::quiet_NaN();
    reset();
}

void StateVariableFilter::reset() noexcept
{
    for (auto& s : sections)
        s.clear();
    secondStagesRan = 0;
}

void StateVariableFilter::updateCoefficients (float cutoffHz, float resonance) noexcept
{
    cachedCutoff = cutoffHz;
    cachedResonance = resonance;

    const auto q = 0.5f + 9.5f * resonance;
    // Resonance 0 gives Q 0.5 and k 2; resonance 1 gives Q 10 and k 0.1. The 0.35 floor caps k
    // only for resonance below about -0.016.
    const auto k = q <= 0.35f ? 1.0f / 0.35f : 1.0f / q;

    const auto rate = (float) sampleRate;
    // At 48000 Hz a 30 kHz cut-off is held to 23040 Hz, which keeps tan's argument below pi / 2.
    const auto fc = cutoffHz < 15.0f ? 15.0f : juce::jmin (cutoffHz, 0.48f * rate);
    const auto g = std::tan (juce::MathConstants<float>::pi * fc / rate);

    sections[0].setCoefficients (g, k);
    sections[1].copyCoefficients (sections[0]);
    sections[2].setCoefficients (g, secondStageK);
    for (size_t i = 3; i < sections.size(); ++i)
        sections[i].copyCoefficients (sections[2]);
}

template <int stage>
void StateVariableFilter::runSecondStage (float& left, float& right) noexcept
{
    auto& sl = sections[2 + 2 * stage];
    auto& sr = sections[3 + 2 * stage];
    // A clear bit means this stage sat idle at the previous sample.
    if ((secondStagesRan & (1 << stage)) == 0)
    {
        sl.clear();
        sr.clear();
    }

    const auto l = sl.process (left);
    const auto r = sr.process (right);
    left = stage == 0 ? l.low : l.high;
    right = stage == 0 ? r.low : r.high;
}

int StateVariableFilter::output (Type type, const FilterSection::Outputs& l, const FilterSection::Outputs& r,
                                 float& left, float& right) noexcept
{
    // The 24 dB slopes run their own second stage on the first stage's low or high output.
    switch (type)
    {
        case lowPass12:
            left = l.low;
            right = r.low;
            return 0;
        case lowPass24:
            left = l.low;
            right = r.low;
            runSecondStage<0> (left, right);
            return 1;
        case highPass12:
            left = l.high;
            right = r.high;
            return 0;
        case highPass24:
            left = l.high;
            right = r.high;
            runSecondStage<1> (left, right);
            return 2;
        case bandPass:
            left = l.band;
            right = r.band;
            return 0;
        case notch:
            left = l.notch;
            right = r.notch;
            return 0;
    }
    return 0;
}

void StateVariableFilter::process (float& left, float& right, Type type, float cutoffHz, float resonance) noexcept
{
    if (! (cutoffHz == cachedCutoff && resonance == cachedResonance))
        updateCoefficients (cutoffHz, resonance);

    const auto l = sections[0].process (left);
    const auto r = sections[1].process (right);
    secondStagesRan = output (type, l, r, left, right);
}

void StateVariableFilter::process (float& left, float& right, Type from, Type to, float weight, float cutoffHz,
                                   float resonance) noexcept
{
    if (! (cutoffHz == cachedCutoff && resonance == cachedResonance))
        updateCoefficients (cutoffHz, resonance);

    const auto l = sections[0].process (left);
    const auto r = sections[1].process (right);
    float fromLeft = 0.0f, fromRight = 0.0f;
    // Bitwise or, so both calls run and both stages count as having run: a crossfade from
    // lowPass24 to highPass24 gives 3.
    const auto ran = output (from, l, r, fromLeft, fromRight) | output (to, l, r, left, right);
    left = fromLeft + weight * (left - fromLeft);
    right = fromRight + weight * (right - fromRight);
    secondStagesRan = ran;
}
} // namespace qv
