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
}

void ClipStage::reset() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();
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

    juce::dsp::AudioBlock<float> block (channels, (size_t) numChannels, (size_t) start, (size_t) numSamples);
    auto up = oversampler->processSamplesUp (block);

    for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
    {
        auto* samples = up.getChannelPointer (ch);
        const auto n = (int) up.getNumSamples();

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

    oversampler->processSamplesDown (block);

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
