/*
 * Removes aliasing from a hard output ceiling by running it at a higher sample rate. Each block is
 * cleaned of non-finite samples and raised through three cascaded 2x half-band polyphase allpass
 * filters. It is then shaped per channel by a ClipShaper, which takes each sample's mean of the
 * bend over the segment from the previous sample, computed as a difference of the bend's integral.
 * Finally it is lowered back through the same filters in reverse order. Each HalfBand's buffer
 * holds the signal at its own rate in both directions. prepare must run before process, which
 * otherwise passes audio through untouched.
 */
#include "ClipStage.h"

#include "Ceiling.h"

#include <cmath>
#include <limits>

namespace qv
{
//==============================================================================
namespace
{
// The bend's integral from the ceiling's knee up to where the bend no longer moves (to double
// precision), at a step fine enough that cubic Hermite interpolation through the integral and the
// bend (its derivative) stays within 1e-11 of it.
constexpr double tableStart = (double) ceilingKnee, tableEnd = 3.0, tableStep = 1.0 / 512.0;
// With a step of 1/512 this gives 1118 + 2 = 1120 entries. The last sits at about 3.0018, just
// past tableEnd, so the whole range to 3.0 has a point on each side.
constexpr int tableSize = (int) ((tableEnd - tableStart) / tableStep) + 2;

// Built once, on first use of shaperTables. The tables hold the bend and its running integral at
// every grid point from the knee up.
struct ShaperTables
{
    // Index 0 is for softClip false, index 1 for true. Integral and bend share the grid, so
    // Hermite interpolation can pair each value with its slope.
    std::array<std::vector<double>, 2> integral, bend; // [0] the ceiling alone, [1] with Soft Clip

    ShaperTables()
    {
        // Five-point Gauss-Legendre on each step: exact for a polynomial of degree 9, and the
        // bend is smooth there.
        const double nodes[] { 0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640, 0.9061798459386640 };
        const double weights[] { 0.5688888888888889, 0.4786286704993665, 0.4786286704993665, 0.2369268850561891, 0.2369268850561891 };
        for (int soft = 0; soft < 2; ++soft)
        {
            auto& f = bend[(size_t) soft];
            auto& integ = integral[(size_t) soft];
            f.resize ((size_t) tableSize);
            integ.resize ((size_t) tableSize);
            // Below the knee the bend is the identity for both curves (the soft knee starts at
            // 0.85, above tableStart), so the integral from 0 to the knee is tableStart²/2.
            integ[0] = 0.5 * tableStart * tableStart;
            for (int i = 0; i < tableSize; ++i)
            {
                const auto x = tableStart + i * tableStep;
                // The bend at each grid point is the slope that integral() uses for Hermite
                // interpolation.
                f[(size_t) i] = ClipShaper::bend (x, soft != 0);
                if (i == 0)
                    continue;
                double sum = 0.0;
                for (int k = 0; k < 5; ++k)
                    sum += weights[k] * ClipShaper::bend (x - 0.5 * tableStep + 0.5 * tableStep * nodes[k], soft != 0);
                // The nodes live on [-1, 1], mapped onto the step's interval. Hence the midpoint x
                // - step/2, the half-step scale on the nodes, and the factor step/2 on the
                // weighted sum.
                integ[(size_t) i] = integ[(size_t) i - 1] + 0.5 * tableStep * sum;
            }
        }
    }
};

const ShaperTables& shaperTables()
{
    // A function-local static is built once, on the first call, and built safely if two threads
    // race to that call.
    static const ShaperTables tables;
    return tables;
}
} // namespace

// Calling this from prepare moves the table's allocation and its roughly 13,000 bend evaluations
// out of the audio thread's first call to integral.
void ClipShaper::prepareTables()
{
    shaperTables();
}

double ClipShaper::bend (double x, bool softClip) noexcept
{
    // As ceiling (softKnee (x)), or ceiling (x), in double.
    auto m = std::abs (x);
    // The soft clip maps everything above 0.85 towards 0.85 + 0.15 = 1.0, before the ceiling's own
    // bend.
    if (softClip && m > 0.85)
        m = 0.85 + 0.15 * std::tanh ((m - 0.85) / 0.15);
    // The same curve as ceiling() in Ceiling.h, but with no cap just under the level, because its
    // integral must stay smooth.
    if (m > (double) ceilingKnee)
    {
        const auto range = (double) ceilingLevel - (double) ceilingKnee;
        m = (double) ceilingKnee + range * std::tanh ((m - (double) ceilingKnee) / range);
    }
    return std::copysign (m, x);
}

// Returns the integral of the bend from 0 to x, which is what process differences to get the mean
// of the bend between two samples.
double ClipShaper::integral (double x, bool softClip) noexcept
{
    // Even, as the bend is odd.
    const auto m = std::abs (x);
    // Under the knee the bend is y = x, whose integral is x²/2. This matches integ[0] exactly at
    // the boundary.
    if (m <= tableStart)
        return 0.5 * m * m;

    const auto& t = shaperTables();
    const auto& integ = t.integral[softClip ? 1 : 0];
    const auto& f = t.bend[softClip ? 1 : 0];
    // The position is fractional in table steps. For example, m = 1.0 gives (1.0 - 0.81625) × 512
    // ≈ 94.08, so i = 94 and s ≈ 0.08.
    const auto position = (m - tableStart) / tableStep;
    const auto last = tableSize - 1;
    // Past the table the bend is taken as constant at its last value, so the integral grows
    // linearly with that slope.
    if (position >= last)
        return integ[(size_t) last] + f[(size_t) last] * (m - (tableStart + last * tableStep)); // the bend is flat there

    const auto i = (int) position;
    const auto s = position - i;
    const auto s2 = s * s, s3 = s2 * s;
    // The cubic Hermite basis, with the end slopes scaled by tableStep because s runs over one
    // step. At s = 0 it returns integ[i], and at s = 1 it returns integ[i + 1].
    return (2.0 * s3 - 3.0 * s2 + 1.0) * integ[(size_t) i] + (s3 - 2.0 * s2 + s) * tableStep * f[(size_t) i]
           + (3.0 * s2 - 2.0 * s3) * integ[(size_t) i + 1] + (s3 - s2) * tableStep * f[(size_t) i + 1];
}

// The fast path for a block known to stay under the knee. There each output is the mean of a
// sample and the one before it, as process would give.
void ClipShaper::averageUnderTheKnee (float* samples, int n, bool softClip) noexcept
{
    auto before = previous;
    for (int i = 0; i < n; ++i)
    {
        const auto x = samples[i];
        samples[i] = 0.5f * (before + x);
        before = x;
    }
    previous = before;
    // This leaves the state exactly as process would: for a previous value under the knee,
    // integral() returns x²/2.
    previousIntegral = 0.5 * (double) before * (double) before;
    previousSoft = softClip;
}

// Processes one oversampled sample as (F(x1) − F(x0)) / (x1 − x0), where F is integral(). This is
// the bend's average over the straight line between the two samples. It keeps previous and
// previousIntegral for the next call.
float ClipShaper::process (float x, bool softClip) noexcept
{
    const auto x0 = (double) previous, x1 = (double) x;
    // The stored integral belongs to the old curve. Recomputing it for the new curve keeps the
    // difference from mixing two different integrals.
    if (softClip != previousSoft)
        previousIntegral = integral (x0, softClip);

    double y, integral1;
    // For example, x0 = 0.2 and x1 = 0.4 give (0.08 − 0.02) / 0.2 = 0.3, the plain average, with
    // no table lookup.
    if (std::abs (x0) <= tableStart && std::abs (x1) <= tableStart)
    {
        // Both under the knee: the straight line's mean.
        integral1 = 0.5 * x1 * x1;
        y = 0.5 * (x0 + x1);
    }
    else
    {
        integral1 = integral (x1, softClip);
        // Below a step of 1e-4 the subtraction of two nearly equal integrals would lose precision,
        // so the midpoint bend is used instead.
        const auto step = x1 - x0;
        // Too close for the difference of the integrals: the bend at the midpoint, which differs
        // from the mean by far less than the table's error would.
        y = std::abs (step) > 1.0e-4 ? (integral1 - previousIntegral) / step : bend (0.5 * (x0 + x1), softClip);
    }

    previous = x;
    previousIntegral = integral1;
    previousSoft = softClip;

    // Clamped to just inside the ceiling level, so a mean that rounds past the bend's own range
    // still stays below it.
    constexpr auto limit = (double) ceilingLevel * (1.0 - 1.0e-7);
    return (float) juce::jlimit (-limit, limit, y);
}

//==============================================================================
void ClipStage::prepare (int blockSize)
{
    using Oversampling = juce::dsp::Oversampling<float>;
    // Builds the shaper tables here, on the preparing thread, before any audio arrives.
    ClipShaper::prepareTables();

    // Three 2x stages of half-band polyphase IIR filters, with the fractional latency left as it is.
    auto newOversampler = std::make_unique<Oversampling> (2);
    // The oversampler gets the same stage designs as halfBands. Here its latency is what
    // getLatencyInSamples reports, and its presence tells process that prepare has run, while the
    // samples themselves go through halfBands.
    newOversampler->clearOversamplingStages();
    for (const auto& d : stageDesigns)
        newOversampler->addOversamplingStage (Oversampling::filterHalfBandPolyphaseIIR, d.transitionUp, d.stopbandUp,
                                              d.transitionDown, d.stopbandDown);
    newOversampler->initProcessing ((size_t) blockSize);
    newOversampler->reset();

    oversampler = std::move (newOversampler);
    oversamplerBlockSize = blockSize;

    // Stage k receives blockSize × 2^k input samples. For example, a block size of 512 gives
    // buffers of 1024, 2048 and 4096 samples.
    for (int k = 0; k < numStages; ++k)
    {
        const auto& d = stageDesigns[k];
        halfBands[(size_t) k].design (d.transitionUp, d.stopbandUp, d.transitionDown, d.stopbandDown, (1 << k) * blockSize);
    }
    // The shapers restart from silence so the first sample's mean does not reach back to stale
    // audio.
    for (auto& s : shapers)
        s.reset();
}

// Clears every piece of filter and shaper memory, keeping coefficients and buffer sizes.
void ClipStage::reset() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();
    for (auto& h : halfBands)
        h.reset();
    for (auto& s : shapers)
        s.reset();
}

//==============================================================================
namespace
{
// One sample through a cascade of allpass sections; S is the number of sections, so the loop
// unrolls and the states stay in registers. T is a float, or a vector of channels as lanes.
template <int S, typename T>
inline T allpasses (const T* alpha, T* state, T input) noexcept
{
    // Each section is the first-order allpass (a + z⁻¹) / (1 + a·z⁻¹) in its own rate. Its state
    // holds x − a·y for the next sample.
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
    // Alphas and states are copied into locals for the loop and written back at the end, so they
    // can sit in registers across the block.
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
            // Each input sample yields two output samples: the direct path fills the even slot and
            // the delayed path the odd slot.
            out[ch][2 * i] = allpasses<Direct> (a, s[ch], x);
            out[ch][2 * i + 1] = allpasses<Delayed> (a + Direct, s[ch] + Direct, x);
        }
    }
    for (int k = 0; k < S; ++k)
        for (int ch = 0; ch < Channels; ++ch)
            state[ch][k] = s[ch][k];
}

// This is the decimating counterpart of upKernel: even inputs go through the direct path and odd
// inputs through the delayed path.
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
            // The delayed path's output from the previous pair is added to this pair's direct
            // output, giving the one-sample offset between the two polyphase branches.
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
        // Lanes 2 and 3 are padded with zeros and never read back.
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
        // The halving is the same operation as in downKernel, applied lane-wise.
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
// Marks that the vector versions exist, so upKernels and downKernels pick them for stereo.
#define QV_HALFBAND_LANES 1
#endif

template <int Direct, int Delayed>
void upKernels (const float* alpha, float* const* state, const float* const* in, float* const* out, int numChannels, int n) noexcept
{
    // Any channel count other than 2 is treated as mono.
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
    // The first ceil(stages/2) coefficients form the direct path. For example, 5 stages give 3
    // direct and 2 delayed, the same split as the unrolled case <3, 2>.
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

// Computes the same arithmetic as downKernel, for one channel, with the delay held by reference
// across calls.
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
        // The previous pair's delayed result is combined with this pair's direct result.
        out[i] = (delay + result[0]) * 0.5f;
        delay = result[1];
    }
}

using Stages = std::array<float, ClipStage::maxHalfBandStages>;

// Packs the direct path's allpass coefficients first and the delayed path's after them, into the
// layout the kernels split at Direct. It returns how many were stored, never more than the array
// holds.
int designStages (float transition, float stopband, Stages& coefficients)
{
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transition, stopband);
    int count = 0;
    for (int i = 0; i < structure.directPath.size() && count < (int) coefficients.size(); ++i)
        coefficients[(size_t) count++] = structure.directPath.getObjectPointer (i)->coefficients[0];
    // The delayed path is read from its second entry on.
    for (int i = 1; i < structure.delayedPath.size() && count < (int) coefficients.size(); ++i)
        coefficients[(size_t) count++] = structure.delayedPath.getObjectPointer (i)->coefficients[0];
    return count;
}

// snapToZero clears state values too small to matter, so a fading tail does not leave denormal
// numbers in the filter states.
void snap (std::array<Stages, 2>& states, int stages) noexcept
{
    for (auto& channel : states)
        for (int k = 0; k < stages; ++k)
            juce::dsp::util::snapToZero (channel[(size_t) k]);
}
} // namespace

// Sizes each channel's buffer for twice the largest input count, since up writes two samples per
// input. pointers then lets the kernels address the buffer as an array of channels.
void ClipStage::HalfBand::design (float transitionUp, float stopbandUp, float transitionDown, float stopbandDown, int maxInput)
{
    stagesUp = designStages (transitionUp, stopbandUp, coefficientsUp);
    stagesDown = designStages (transitionDown, stopbandDown, coefficientsDown);
    for (size_t ch = 0; ch < buffer.size(); ++ch)
    {
        // jmax(1, …) keeps the buffer at two samples or more even when maxInput is zero or
        // negative.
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

// Writes 2n samples per channel into this half-band's buffer, which the next stage up or the
// shaper reads through samples().
void ClipStage::HalfBand::up (const float* const* input, int numChannels, int n) noexcept
{
    const auto* alpha = coefficientsUp.data();
    float* state[2] { statesUp[0].data(), statesUp[1].data() };
    // Cascades of 2 to 7 sections use the unrolled kernels. Other lengths use the generic loop,
    // which keeps its states in memory.
    switch (stagesUp)
    {
        case 2: upKernels<1, 1> (alpha, state, input, pointers.data(), numChannels, n); break;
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

// Reads 2n samples per channel from this half-band's own buffer and writes n samples to output.
void ClipStage::HalfBand::down (float* const* output, int numChannels, int n) noexcept
{
    const auto* alpha = coefficientsDown.data();
    float* state[2] { statesDown[0].data(), statesDown[1].data() };
    auto* delay = delayDown.data();
    const float* in[2] { pointers[0], pointers[1] };
    switch (stagesDown)
    {
        case 2: downKernels<1, 1> (alpha, state, delay, in, output, numChannels, n); break;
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

// Half a sample at the oversampled rate is 0.5 / factor of a sample at the host rate.
float ClipStage::getLatencyInSamples() const noexcept
{
    // The shaper's mean lags half a sample at the oversampled rate.
    return oversampler != nullptr ? oversampler->getLatencyInSamples() + 0.5f / (float) factor : 0.0f;
}

void ClipStage::process (juce::AudioBuffer<float>& buffer, int numSamples, bool softClip) noexcept
{
    // Until prepare has run, the buffer passes through unchanged.
    if (oversampler == nullptr || oversamplerBlockSize <= 0)
        return;

    // Only the first two channels are processed, because every half-band holds state for two. Any
    // further channels pass through untouched.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);

    // Each piece is at most the prepared block size, so every half-band buffer can hold its share.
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

    // For mono the second pointer is null, and the kernels never read it when numChannels is 1.
    const float* in[2] { channels[0] + start, numChannels > 1 ? channels[1] + start : nullptr };
    halfBands[0].up (in, numChannels, numSamples);
    // Each stage reads the buffer the stage below filled and doubles the count: n, then 2n, then
    // 4n in, giving 8n at the top.
    halfBands[1].up (halfBands[0].samples(), numChannels, 2 * numSamples);
    halfBands[2].up (halfBands[1].samples(), numChannels, 4 * numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // The shaper works in place on the top stage's buffer.
        auto* samples = halfBands[2].samples()[ch];
        auto& shaper = shapers[(size_t) ch];
        const auto n = factor * numSamples;

        // Under the ceiling's knee (the lower knee) the shaper is the mean of each sample and the
        // one before it.
        const auto range = juce::FloatVectorOperations::findMinAndMax (samples, n);
        // The fast path needs the whole block inside the knee and the shaper's own state to allow
        // it.
        if (range.getStart() >= -ceilingKnee && range.getEnd() <= ceilingKnee && shaper.isUnderTheKnee())
        {
            shaper.averageUnderTheKnee (samples, n, softClip);
            continue;
        }

        for (int i = 0; i < n; ++i)
            samples[i] = shaper.process (samples[i], softClip);
    }

    // Going down, each stage writes into the buffer of the stage below, overwriting its up-sampled
    // data, which is no longer needed.
    halfBands[2].down (halfBands[1].samples(), numChannels, 4 * numSamples);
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
