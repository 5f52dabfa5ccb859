#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

namespace qv
{
// The clip stage: the block is up-sampled 4x, bent by Soft Clip's knee when asked, held under the
// ceiling, and down-sampled again. Clipping at the higher rate keeps most of the harmonics it makes
// above the audible band, where the down-sampling filter removes them.
class ClipStage
{
public:
    // Builds a new oversampler for blocks of up to blockSize samples (allocates).
    void prepare (int blockSize);
    void reset() noexcept;

    // The first two channels, in pieces of the prepared block length; does nothing before the
    // first prepare.
    void process (juce::AudioBuffer<float>& buffer, int numSamples, bool softClip) noexcept;

    bool isPrepared() const noexcept { return oversampler != nullptr; }
    // The delay the filters add, in samples at the base rate (fractional).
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

    std::array<HalfBand, 2> halfBands;

    void processPiece (float* const* channels, int numChannels, int start, int numSamples, bool softClip) noexcept;
};
} // namespace qv
