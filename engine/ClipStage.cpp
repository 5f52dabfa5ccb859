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
// unrolls and the states stay in registers. T is a float, or a vector of channels as lanes.
template <int S, typename T>
inline T allpasses (const T* alpha, T* state, T input) noexcept
{
    for (int k = 0; k < S; ++k)
    {
        const auto output = alpha[k] * input + state[k];
        state[k] = input - alpha[k] * output;
        input = output;
    }
    return input;
}

// Both channels in one loop: each channel's arithmetic is as it would be alone (the same order,
// so the same result), but the two independent chains of allpasses overlap in the processor
// instead of running one after the other, each bound by its own latency.
template <int Direct, int Delayed, int Channels>
void upKernel (const float* alpha, float* const* state, const float* const* in, float* const* out, int n) noexcept
{
    constexpr int S = Direct + Delayed;
    float a[S], s[Channels][S];
    for (int k = 0; k < S; ++k)
    {
        a[k] = alpha[k];
        for (int ch = 0; ch < Channels; ++ch)
            s[ch][k] = state[ch][k];
    }
    for (int i = 0; i < n; ++i)
    {
        for (int ch = 0; ch < Channels; ++ch)
        {
            const auto x = in[ch][i];
            out[ch][2 * i] = allpasses<Direct> (a, s[ch], x);
            out[ch][2 * i + 1] = allpasses<Delayed> (a + Direct, s[ch] + Direct, x);
        }
    }
    for (int k = 0; k < S; ++k)
        for (int ch = 0; ch < Channels; ++ch)
            state[ch][k] = s[ch][k];
}

template <int Direct, int Delayed, int Channels>
void downKernel (const float* alpha, float* const* state, float* delay, const float* const* in, float* const* out, int n) noexcept
{
    constexpr int S = Direct + Delayed;
    float a[S], s[Channels][S], d[Channels];
    for (int k = 0; k < S; ++k)
    {
        a[k] = alpha[k];
        for (int ch = 0; ch < Channels; ++ch)
            s[ch][k] = state[ch][k];
    }
    for (int ch = 0; ch < Channels; ++ch)
        d[ch] = delay[ch];
    for (int i = 0; i < n; ++i)
    {
        for (int ch = 0; ch < Channels; ++ch)
        {
            const auto direct = allpasses<Direct> (a, s[ch], in[ch][2 * i]);
            const auto delayed = allpasses<Delayed> (a + Direct, s[ch] + Direct, in[ch][2 * i + 1]);
            out[ch][i] = (d[ch] + direct) * 0.5f;
            d[ch] = delayed;
        }
    }
    for (int ch = 0; ch < Channels; ++ch)
        delay[ch] = d[ch];
    for (int k = 0; k < S; ++k)
        for (int ch = 0; ch < Channels; ++ch)
            state[ch][k] = s[ch][k];
}

#if defined(__GNUC__) || defined(__clang__)
// Two channels as two lanes of one vector: every lane takes exactly the scalar operations (no
// fused multiply-add is formed from separate vector operations), in half the instructions.
typedef float Lanes __attribute__ ((vector_size (16)));

template <int Direct, int Delayed>
void upLanes (const float* alpha, float* const* state, const float* const* in, float* const* out, int n) noexcept
{
    constexpr int S = Direct + Delayed;
    Lanes a[S], s[S];
    for (int k = 0; k < S; ++k)
    {
        a[k] = Lanes { alpha[k], alpha[k], 0.0f, 0.0f };
        s[k] = Lanes { state[0][k], state[1][k], 0.0f, 0.0f };
    }
    const auto* left = in[0];
    const auto* right = in[1];
    auto* outLeft = out[0];
    auto* outRight = out[1];
    for (int i = 0; i < n; ++i)
    {
        const Lanes x { left[i], right[i], 0.0f, 0.0f };
        const auto direct = allpasses<Direct> (a, s, x);
        const auto delayed = allpasses<Delayed> (a + Direct, s + Direct, x);
        outLeft[2 * i] = direct[0];
        outRight[2 * i] = direct[1];
        outLeft[2 * i + 1] = delayed[0];
        outRight[2 * i + 1] = delayed[1];
    }
    for (int k = 0; k < S; ++k)
    {
        state[0][k] = s[k][0];
        state[1][k] = s[k][1];
    }
}

template <int Direct, int Delayed>
void downLanes (const float* alpha, float* const* state, float* delay, const float* const* in, float* const* out, int n) noexcept
{
    constexpr int S = Direct + Delayed;
    Lanes a[S], s[S];
    for (int k = 0; k < S; ++k)
    {
        a[k] = Lanes { alpha[k], alpha[k], 0.0f, 0.0f };
        s[k] = Lanes { state[0][k], state[1][k], 0.0f, 0.0f };
    }
    Lanes d { delay[0], delay[1], 0.0f, 0.0f };
    const Lanes half { 0.5f, 0.5f, 0.5f, 0.5f };
    const auto* left = in[0];
    const auto* right = in[1];
    auto* outLeft = out[0];
    auto* outRight = out[1];
    for (int i = 0; i < n; ++i)
    {
        const auto direct = allpasses<Direct> (a, s, Lanes { left[2 * i], right[2 * i], 0.0f, 0.0f });
        const auto delayed = allpasses<Delayed> (a + Direct, s + Direct, Lanes { left[2 * i + 1], right[2 * i + 1], 0.0f, 0.0f });
        const auto y = (d + direct) * half;
        outLeft[i] = y[0];
        outRight[i] = y[1];
        d = delayed;
    }
    delay[0] = d[0];
    delay[1] = d[1];
    for (int k = 0; k < S; ++k)
    {
        state[0][k] = s[k][0];
        state[1][k] = s[k][1];
    }
}
#define QV_HALFBAND_LANES 1
#endif

template <int Direct, int Delayed>
void upKernels (const float* alpha, float* const* state, const float* const* in, float* const* out, int numChannels, int n) noexcept
{
    if (numChannels == 2)
#if QV_HALFBAND_LANES
        upLanes<Direct, Delayed> (alpha, state, in, out, n);
#else
        upKernel<Direct, Delayed, 2> (alpha, state, in, out, n);
#endif
    else
        upKernel<Direct, Delayed, 1> (alpha, state, in, out, n);
}

template <int Direct, int Delayed>
void downKernels (const float* alpha, float* const* state, float* delay, const float* const* in, float* const* out, int numChannels, int n) noexcept
{
    if (numChannels == 2)
#if QV_HALFBAND_LANES
        downLanes<Direct, Delayed> (alpha, state, delay, in, out, n);
#else
        downKernel<Direct, Delayed, 2> (alpha, state, delay, in, out, n);
#endif
    else
        downKernel<Direct, Delayed, 1> (alpha, state, delay, in, out, n);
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
    float* state[2] { statesUp[0].data(), statesUp[1].data() };
    switch (stagesUp)
    {
        case 3: upKernels<2, 1> (alpha, state, input, pointers.data(), numChannels, n); break;
        case 4: upKernels<2, 2> (alpha, state, input, pointers.data(), numChannels, n); break;
        case 5: upKernels<3, 2> (alpha, state, input, pointers.data(), numChannels, n); break;
        case 6: upKernels<3, 3> (alpha, state, input, pointers.data(), numChannels, n); break;
        case 7: upKernels<4, 3> (alpha, state, input, pointers.data(), numChannels, n); break;
        default:
            for (int ch = 0; ch < numChannels; ++ch)
                upGeneric (alpha, state[ch], stagesUp, input[ch], pointers[(size_t) ch], n);
            break;
    }
    snap (statesUp, stagesUp);
}

void ClipStage::HalfBand::down (float* const* output, int numChannels, int n) noexcept
{
    const auto* alpha = coefficientsDown.data();
    float* state[2] { statesDown[0].data(), statesDown[1].data() };
    auto* delay = delayDown.data();
    const float* in[2] { pointers[0], pointers[1] };
    switch (stagesDown)
    {
        case 3: downKernels<2, 1> (alpha, state, delay, in, output, numChannels, n); break;
        case 4: downKernels<2, 2> (alpha, state, delay, in, output, numChannels, n); break;
        case 5: downKernels<3, 2> (alpha, state, delay, in, output, numChannels, n); break;
        case 6: downKernels<3, 3> (alpha, state, delay, in, output, numChannels, n); break;
        case 7: downKernels<4, 3> (alpha, state, delay, in, output, numChannels, n); break;
        default:
            for (int ch = 0; ch < numChannels; ++ch)
                downGeneric (alpha, state[ch], stagesDown, delayDown[(size_t) ch], in[ch], output[ch], n);
            break;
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
