#include "ClipStage.h"

#include "Ceiling.h"
#include "SoftKnee.h"

#include <cmath>
#include <limits>

namespace qv
{
void ClipStage::prepare (int blockSize)
{
    using Oversampling = juce::dsp::Oversampling<float>;

    // Two 2x stages of half-band polyphase IIR filters (JUCE's normal rather than maximum quality),
    // with the fractional latency left as it is.
    auto newOversampler = std::make_unique<Oversampling> (2);
    newOversampler->clearOversamplingStages();
    newOversampler->addOversamplingStage (Oversampling::filterHalfBandPolyphaseIIR, 0.06f, -70.0f, 0.075f, -60.0f);
    newOversampler->addOversamplingStage (Oversampling::filterHalfBandPolyphaseIIR, 0.12f, -62.0f, 0.15f, -52.0f);
    newOversampler->initProcessing ((size_t) blockSize);
    newOversampler->reset();

    oversampler = std::move (newOversampler);
    oversamplerBlockSize = blockSize;

    halfBands[0].design (0.06f, -70.0f, 0.075f, -60.0f, blockSize);
    halfBands[1].design (0.12f, -62.0f, 0.15f, -52.0f, 2 * blockSize);
}

void ClipStage::reset() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();
    for (auto& h : halfBands)
        h.reset();
}

//==============================================================================
namespace
{
// One sample through a cascade of allpass sections; S is the number of sections, so the loop
// unrolls and the states stay in registers.
template <int S>
inline float allpasses (const float* alpha, float* state, float input) noexcept
{
    for (int k = 0; k < S; ++k)
    {
        const auto output = alpha[k] * input + state[k];
        state[k] = input - alpha[k] * output;
        input = output;
    }
    return input;
}

template <int Direct, int Delayed>
void upKernel (const float* alpha, float* state, const float* in, float* out, int n) noexcept
{
    float a[Direct + Delayed], s[Direct + Delayed];
    for (int k = 0; k < Direct + Delayed; ++k)
    {
        a[k] = alpha[k];
        s[k] = state[k];
    }
    for (int i = 0; i < n; ++i)
    {
        const auto x = in[i];
        out[2 * i] = allpasses<Direct> (a, s, x);
        out[2 * i + 1] = allpasses<Delayed> (a + Direct, s + Direct, x);
    }
    for (int k = 0; k < Direct + Delayed; ++k)
        state[k] = s[k];
}

template <int Direct, int Delayed>
void downKernel (const float* alpha, float* state, float& delay, const float* in, float* out, int n) noexcept
{
    float a[Direct + Delayed], s[Direct + Delayed];
    for (int k = 0; k < Direct + Delayed; ++k)
    {
        a[k] = alpha[k];
        s[k] = state[k];
    }
    auto d = delay;
    for (int i = 0; i < n; ++i)
    {
        const auto direct = allpasses<Direct> (a, s, in[2 * i]);
        const auto delayed = allpasses<Delayed> (a + Direct, s + Direct, in[2 * i + 1]);
        out[i] = (d + direct) * 0.5f;
        d = delayed;
    }
    delay = d;
    for (int k = 0; k < Direct + Delayed; ++k)
        state[k] = s[k];
}

// Any other length of cascade, with the states in memory.
void upGeneric (const float* alpha, float* state, int stages, const float* in, float* out, int n) noexcept
{
    const auto direct = stages - stages / 2;
    for (int i = 0; i < n; ++i)
    {
        for (int path = 0; path < 2; ++path)
        {
            auto input = in[i];
            for (int k = path == 0 ? 0 : direct; k < (path == 0 ? direct : stages); ++k)
            {
                const auto output = alpha[k] * input + state[k];
                state[k] = input - alpha[k] * output;
                input = output;
            }
            out[2 * i + path] = input;
        }
    }
}

void downGeneric (const float* alpha, float* state, int stages, float& delay, const float* in, float* out, int n) noexcept
{
    const auto direct = stages - stages / 2;
    for (int i = 0; i < n; ++i)
    {
        float result[2];
        for (int path = 0; path < 2; ++path)
        {
            auto input = in[2 * i + path];
            for (int k = path == 0 ? 0 : direct; k < (path == 0 ? direct : stages); ++k)
            {
                const auto output = alpha[k] * input + state[k];
                state[k] = input - alpha[k] * output;
                input = output;
            }
            result[path] = input;
        }
        out[i] = (delay + result[0]) * 0.5f;
        delay = result[1];
    }
}

using Stages = std::array<float, ClipStage::maxHalfBandStages>;

int designStages (float transition, float stopband, Stages& coefficients)
{
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transition, stopband);
    int count = 0;
    for (int i = 0; i < structure.directPath.size() && count < (int) coefficients.size(); ++i)
        coefficients[(size_t) count++] = structure.directPath.getObjectPointer (i)->coefficients[0];
    for (int i = 1; i < structure.delayedPath.size() && count < (int) coefficients.size(); ++i)
        coefficients[(size_t) count++] = structure.delayedPath.getObjectPointer (i)->coefficients[0];
    return count;
}

void snap (std::array<Stages, 2>& states, int stages) noexcept
{
    for (auto& channel : states)
        for (int k = 0; k < stages; ++k)
            juce::dsp::util::snapToZero (channel[(size_t) k]);
}
} // namespace

void ClipStage::HalfBand::design (float transitionUp, float stopbandUp, float transitionDown, float stopbandDown, int maxInput)
{
    stagesUp = designStages (transitionUp, stopbandUp, coefficientsUp);
    stagesDown = designStages (transitionDown, stopbandDown, coefficientsDown);
    for (size_t ch = 0; ch < buffer.size(); ++ch)
    {
        buffer[ch].assign ((size_t) (2 * juce::jmax (1, maxInput)), 0.0f);
        pointers[ch] = buffer[ch].data();
    }
    reset();
}

void ClipStage::HalfBand::reset() noexcept
{
    for (auto& channel : statesUp)
        channel.fill (0.0f);
    for (auto& channel : statesDown)
        channel.fill (0.0f);
    delayDown.fill (0.0f);
    for (auto& b : buffer)
        std::fill (b.begin(), b.end(), 0.0f);
}

void ClipStage::HalfBand::up (const float* const* input, int numChannels, int n) noexcept
{
    const auto* alpha = coefficientsUp.data();
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* state = statesUp[(size_t) ch].data();
        auto* out = pointers[(size_t) ch];
        switch (stagesUp)
        {
            case 3: upKernel<2, 1> (alpha, state, input[ch], out, n); break;
            case 4: upKernel<2, 2> (alpha, state, input[ch], out, n); break;
            case 5: upKernel<3, 2> (alpha, state, input[ch], out, n); break;
            case 6: upKernel<3, 3> (alpha, state, input[ch], out, n); break;
            case 7: upKernel<4, 3> (alpha, state, input[ch], out, n); break;
            default: upGeneric (alpha, state, stagesUp, input[ch], out, n); break;
        }
    }
    snap (statesUp, stagesUp);
}

void ClipStage::HalfBand::down (float* const* output, int numChannels, int n) noexcept
{
    const auto* alpha = coefficientsDown.data();
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* state = statesDown[(size_t) ch].data();
        auto& delay = delayDown[(size_t) ch];
        const auto* in = pointers[(size_t) ch];
        switch (stagesDown)
        {
            case 3: downKernel<2, 1> (alpha, state, delay, in, output[ch], n); break;
            case 4: downKernel<2, 2> (alpha, state, delay, in, output[ch], n); break;
            case 5: downKernel<3, 2> (alpha, state, delay, in, output[ch], n); break;
            case 6: downKernel<3, 3> (alpha, state, delay, in, output[ch], n); break;
            case 7: downKernel<4, 3> (alpha, state, delay, in, output[ch], n); break;
            default: downGeneric (alpha, state, stagesDown, delay, in, output[ch], n); break;
        }
    }
    snap (statesDown, stagesDown);
}

float ClipStage::getLatencyInSamples() const noexcept
{
    return oversampler != nullptr ? oversampler->getLatencyInSamples() : 0.0f;
}

void ClipStage::process (juce::AudioBuffer<float>& buffer, int numSamples, bool softClip) noexcept
{
    if (oversampler == nullptr || oversamplerBlockSize <= 0)
        return;

    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);

    for (int start = 0; start < numSamples; start += oversamplerBlockSize)
        processPiece (buffer.getArrayOfWritePointers(), numChannels, start, juce::jmin (numSamples - start, oversamplerBlockSize), softClip);
}

void ClipStage::processPiece (float* const* channels, int numChannels, int start, int numSamples, bool softClip) noexcept
{
    // A NaN or infinity reaching the up-sampling filters would stay in their state for good.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = channels[ch] + start;
        for (int i = 0; i < numSamples; ++i)
            samples[i] = std::abs (samples[i]) <= std::numeric_limits<float>::max() ? samples[i] : 0.0f;
    }

    const float* in[2] { channels[0] + start, numChannels > 1 ? channels[1] + start : nullptr };
    halfBands[0].up (in, numChannels, numSamples);
    halfBands[1].up (halfBands[0].samples(), numChannels, 2 * numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = halfBands[1].samples()[ch];
        const auto n = 4 * numSamples;

        // Under both knees (the ceiling's is the lower) every sample passes as it is.
        const auto range = juce::FloatVectorOperations::findMinAndMax (samples, n);
        if (range.getStart() >= -ceilingKnee && range.getEnd() <= ceilingKnee)
            continue;

        if (softClip)
            for (int i = 0; i < n; ++i)
                samples[i] = ceiling (softKnee (samples[i]));
        else
            for (int i = 0; i < n; ++i)
                samples[i] = ceiling (samples[i]);
    }

    halfBands[1].down (halfBands[0].samples(), numChannels, 2 * numSamples);
    float* out[2] { channels[0] + start, numChannels > 1 ? channels[1] + start : nullptr };
    halfBands[0].down (out, numChannels, numSamples);

    // The filters' tails fade far below anything audible before they reach 0; silence is let out
    // as true zeros rather than as a -400 dB residue of whatever played before.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = channels[ch] + start;
        for (int i = 0; i < numSamples; ++i)
            samples[i] = std::abs (samples[i]) < 1.0e-15f ? 0.0f : samples[i];
    }
}
} // namespace qv
