#include "StateVariableFilter.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace qv
{
void StateVariableFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    cachedCutoff = cachedResonance = std::numeric_limits<float>::quiet_NaN();
    reset();
}

void StateVariableFilter::reset() noexcept
{
    for (auto& s : sections)
        s.clear();
}

void StateVariableFilter::updateCoefficients (float cutoffHz, float resonance) noexcept
{
    cachedCutoff = cutoffHz;
    cachedResonance = resonance;

    const auto q = 0.5f + 9.5f * resonance;
    const auto k = q <= 0.35f ? 1.0f / 0.35f : 1.0f / q;

    const auto rate = (float) sampleRate;
    const auto fc = cutoffHz < 15.0f ? 15.0f : juce::jmin (cutoffHz, 0.48f * rate);
    const auto g = std::tan (juce::MathConstants<float>::pi * fc / rate);

    sections[0].setCoefficients (g, k);
    sections[1].copyCoefficients (sections[0]);
    sections[2].setCoefficients (g, secondStageK);
    sections[3].copyCoefficients (sections[2]);
}

void StateVariableFilter::process (float& left, float& right, Type type, float cutoffHz, float resonance) noexcept
{
    if (! (cutoffHz == cachedCutoff && resonance == cachedResonance))
        updateCoefficients (cutoffHz, resonance);

    const auto l = sections[0].process (left);
    const auto r = sections[1].process (right);

    switch (type)
    {
        case lowPass12:
            left = l.low;
            right = r.low;
            break;
        case lowPass24:
            left = sections[2].process (l.low).low;
            right = sections[3].process (r.low).low;
            break;
        case highPass12:
            left = l.high;
            right = r.high;
            break;
        case highPass24:
            left = sections[2].process (l.high).high;
            right = sections[3].process (r.high).high;
            break;
        case bandPass:
            left = l.band;
            right = r.band;
            break;
        case notch:
            left = l.notch;
            right = r.notch;
            break;
    }
}
} // namespace qv
