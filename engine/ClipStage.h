#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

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
    int oversamplerBlockSize = 0;

private:
    void processPiece (float* const* channels, int numChannels, int start, int numSamples, bool softClip) noexcept;
};
} // namespace qv
