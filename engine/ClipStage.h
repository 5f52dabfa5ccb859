#pragma once

#include <juce_dsp/juce_dsp.h>

#include "Ceiling.h"

#include <array>
#include <memory>
#include <vector>

namespace qv
{
// The clip stage's bend (Soft Clip's knee, then the ceiling; or the ceiling alone), taken between
// consecutive samples as the bend's mean over the straight line that joins them: the difference of
// its integral over the difference of the samples (first-order antiderivative anti-aliasing). A
// hard-driven sine's harmonics reach far above any oversampled rate, and those that fold back are
// attenuated by the mean, which is a one-sample box filter on the bent signal before it is sampled.
// Under the ceiling's knee it is the mean of the two samples: half a sample of delay, which the
// clip stage adds at 8x whether or not anything is bent, so that nothing steps when a bend starts.
class ClipShaper
{
public:
    // The bend's integral, tabulated once for |x| from the ceiling's knee to where the bend has
    // reached its limit; built on first use (allocates), so call it before the audio thread does.
    static void prepareTables();

    // One sample through the bend, per channel; a switch of Soft Clip takes effect at once.
    float process (float x, bool softClip) noexcept;
    void reset() noexcept
    {
        previous = 0.0f;
        previousIntegral = 0.0;
        previousSoft = false;
    }
    // A stretch known to lie under the knee, as process() would take it.
    bool isUnderTheKnee() const noexcept { return std::abs (previous) <= ceilingKnee; }
    void averageUnderTheKnee (float* samples, int n, bool softClip) noexcept;

    // The bend itself and its integral from 0, for |x| of any size.
    static double bend (double x, bool softClip) noexcept;
    static double integral (double x, bool softClip) noexcept;

private:
    float previous = 0.0f;
    double previousIntegral = 0.0;
    bool previousSoft = false;
};

// The clip stage: the block is up-sampled 8x, bent by Soft Clip's knee when asked, held under the
// ceiling (both through ClipShaper), and down-sampled again. Clipping at the higher rate keeps most
// of the harmonics it makes above the audible band, where the down-sampling filters remove them;
// the shaper's mean takes down those that reach beyond even 8x.
class ClipStage
{
public:
    // Builds a new oversampler for blocks of up to blockSize samples (allocates). The filters of
    // the three 2x stages, from the base rate up: (transition up, stopband up, transition down,
    // stopband down).
    struct StageDesign
    {
        float transitionUp, stopbandUp, transitionDown, stopbandDown;
    };
    static constexpr StageDesign stageDesigns[] { { 0.06f, -70.0f, 0.075f, -70.0f },
                                                  { 0.12f, -62.0f, 0.15f, -60.0f },
                                                  { 0.25f, -60.0f, 0.3f, -60.0f } };
    static constexpr int numStages = 3, factor = 8;
    void prepare (int blockSize);
    void reset() noexcept;

    // The first two channels, in pieces of the prepared block length; does nothing before the
    // first prepare.
    void process (juce::AudioBuffer<float>& buffer, int numSamples, bool softClip) noexcept;

    bool isPrepared() const noexcept { return oversampler != nullptr; }
    // The delay the filters and the shaper add, in samples at the base rate (fractional).
    float getLatencyInSamples() const noexcept;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    static constexpr int maxHalfBandStages = 16;
    int oversamplerBlockSize = 0;

private:
    // One 2x stage of half-band polyphase allpass filters, computed as JUCE's oversampler computes
    // it (the same design, the same arithmetic in the same order, the same snapping of tiny
    // states), with each block's filter states held in registers rather than re-read from memory
    // for every sample. `oversampler` still gives the latency.
    class HalfBand
    {
    public:
        void design (float transitionUp, float stopbandUp, float transitionDown, float stopbandDown, int maxInput);
        void reset() noexcept;

        // n samples per channel in, 2n into this stage's buffer.
        void up (const float* const* input, int numChannels, int n) noexcept;
        // 2n samples per channel of this stage's buffer down to n.
        void down (float* const* output, int numChannels, int n) noexcept;

        float* const* samples() noexcept { return pointers.data(); }

    private:
        std::array<float, maxHalfBandStages> coefficientsUp {}, coefficientsDown {};
        int stagesUp = 0, stagesDown = 0;
        std::array<std::array<float, maxHalfBandStages>, 2> statesUp {}, statesDown {};
        std::array<float, 2> delayDown {};
        std::array<std::vector<float>, 2> buffer;
        std::array<float*, 2> pointers {};
    };

    std::array<HalfBand, numStages> halfBands;
    std::array<ClipShaper, 2> shapers;

    void processPiece (float* const* channels, int numChannels, int start, int numSamples, bool softClip) noexcept;
};
} // namespace qv
