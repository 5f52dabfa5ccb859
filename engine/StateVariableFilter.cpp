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
    secondStageRan = {};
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
    for (size_t i = 3; i < sections.size(); ++i)
        sections[i].copyCoefficients (sections[2]);
}

void StateVariableFilter::runFirstStage (float left, float right, float cutoffHz, float resonance) noexcept
{
    if (! (cutoffHz == cachedCutoff && resonance == cachedResonance))
        updateCoefficients (cutoffHz, resonance);

    first[0] = sections[0].process (left);
    first[1] = sections[1].process (right);
}

void StateVariableFilter::output (Type type, float& left, float& right, std::array<bool, 2>& ran) noexcept
{
    const auto& l = first[0];
    const auto& r = first[1];

    // The 24 dB slopes run their own second stage on the first stage's low or high output.
    const auto secondStage = [this, &ran, &left, &right] (size_t stage, float inLeft, float inRight, bool high)
    {
        auto& sl = sections[2 + 2 * stage];
        auto& sr = sections[3 + 2 * stage];
        if (! secondStageRan[stage])
        {
            sl.clear();
            sr.clear();
        }
        ran[stage] = true;
        const auto ol = sl.process (inLeft);
        const auto orr = sr.process (inRight);
        left = high ? ol.high : ol.low;
        right = high ? orr.high : orr.low;
    };

    switch (type)
    {
        case lowPass12:
            left = l.low;
            right = r.low;
            break;
        case lowPass24:
            secondStage (0, l.low, r.low, false);
            break;
        case highPass12:
            left = l.high;
            right = r.high;
            break;
        case highPass24:
            secondStage (1, l.high, r.high, true);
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

void StateVariableFilter::process (float& left, float& right, Type type, float cutoffHz, float resonance) noexcept
{
    runFirstStage (left, right, cutoffHz, resonance);
    std::array<bool, 2> ran {};
    output (type, left, right, ran);
    secondStageRan = ran;
}

void StateVariableFilter::process (float& left, float& right, Type from, Type to, float weight, float cutoffHz,
                                   float resonance) noexcept
{
    runFirstStage (left, right, cutoffHz, resonance);
    std::array<bool, 2> ran {};
    float fromLeft = 0.0f, fromRight = 0.0f;
    output (from, fromLeft, fromRight, ran);
    output (to, left, right, ran);
    left = fromLeft + weight * (left - fromLeft);
    right = fromRight + weight * (right - fromRight);
    secondStageRan = ran;
}
} // namespace qv
