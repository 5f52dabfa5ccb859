#include "Convolver.h"

#include <cmath>

namespace qv
{
// Out of line, so the engine's heavy templates are built once, here.
Convolver::Convolver() = default;
Convolver::~Convolver() = default;

using Conv = juce::dsp::Convolution;

void Convolver::requestResponse (const void* data, size_t size)
{
    convolution.loadImpulseResponse (data, size, Conv::Stereo::yes, Conv::Trim::yes, 0, Conv::Normalise::yes);
}

void Convolver::requestResponse (const juce::File& file, size_t maxFrames)
{
    convolution.loadImpulseResponse (file, Conv::Stereo::yes, Conv::Trim::yes, maxFrames, Conv::Normalise::yes);
}

void Convolver::requestResponse (std::shared_ptr<const ImpulseSource> response)
{
    convolution.loadImpulseResponse (std::move (response));
}

void Convolver::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    const juce::dsp::ProcessSpec spec { newSampleRate, (juce::uint32) blockSize, 2 };

    convolution.prepare (spec);
    preDelay.prepare ((int) (0.5 * newSampleRate) + 4, blockSize);
    workBuffer.setSize (2, blockSize);
    reset();
}

void Convolver::release()
{
    convolution.release();
}

void Convolver::reset() noexcept
{
    convolution.reset();
    preDelay.reset();
    resetSmoothers();
}

void Convolver::resetSmoothers() noexcept
{
    for (auto* smoother : { &wetSmoother, &widthSmoother, &delayFade })
        smoother->reset (sampleRate, 0.05);

    wetSmoother.setCurrentAndTarget (0.0f);
    widthSmoother.setCurrentAndTarget (1.0f);
    delayFade.setCurrentAndTarget (1.0f);
    oldDelay = newDelay = 0.0f;
}

void Convolver::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // JUCE's engine holds a one-sample impulse resampled from 44.1 kHz until a response is
    // loaded, which is not transparent at other rates: the stage stays out of the way until then.
    if (! irLoaded.load (std::memory_order_acquire))
        return;

    // Switching the stage off fades the wet part out; the engine keeps running, so switching
    // it on again fades in a tail that is already there.
    const auto on = ironValue.isOn();
    wetSmoother.setTarget (on ? juce::jlimit (0.0f, 1.0f, irmixValue.get()) : 0.0f);
    widthSmoother.setTarget (juce::jlimit (0.0f, 2.0f, irwidthValue.get()));

    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto capacity = workBuffer.getNumSamples();
    if (numChannels <= 0 || capacity <= 0)
        return;

    for (int start = 0; start < numSamples; start += capacity)
    {
        const auto length = juce::jmin (numSamples - start, capacity);

        // A NaN or infinity would stay in the pre-delay for half a second and in the engine
        // for the length of the response.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* in = buffer.getReadPointer (ch, start);
            auto* work = workBuffer.getWritePointer (ch);
            for (int i = 0; i < length; ++i)
                work[i] = std::isfinite (in[i]) ? in[i] : 0.0f;
        }

        // A new pre-delay fades over from the old one; a change asked for during a fade waits
        // for its end.
        const auto delay = juce::jlimit (0.0f, (float) (0.5 * sampleRate),
                                         (float) (irpreValue.get() * 0.001 * sampleRate));
        if (! delayFade.isRamping() && std::abs (delay - newDelay) > 0.001f)
        {
            oldDelay = newDelay;
            newDelay = delay;
            delayFade.setCurrentAndTarget (0.0f);
            delayFade.setTarget (1.0f);
        }

        preDelay.process (workBuffer.getArrayOfWritePointers(), numChannels, length, oldDelay, newDelay, delayFade);

        juce::dsp::AudioBlock<float> block (workBuffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) length);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));

        applyWidthAndMix (buffer, start, length, numChannels);
    }
}

void Convolver::applyWidthAndMix (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels) noexcept
{
    auto* wetLeft = workBuffer.getWritePointer (0);
    auto* wetRight = workBuffer.getWritePointer (1);
    auto* outLeft = buffer.getWritePointer (0, start);
    auto* outRight = numChannels > 1 ? buffer.getWritePointer (1, start) : nullptr;

    if (dryMid != nullptr && wetMid != nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            dryMid[start + i] = outRight != nullptr ? 0.5f * (outLeft[i] + outRight[i]) : outLeft[i];
            wetMid[start + i] = outRight != nullptr ? 0.5f * (wetLeft[i] + wetRight[i]) : wetLeft[i];
        }
    }

    // Switched off and faded out: x + 0 (wet - x) is x, so only the width moves on.
    if (! wetSmoother.isRamping() && wetSmoother.getTarget() == 0.0f)
    {
        for (int i = 0; i < numSamples; ++i)
            widthSmoother.next();
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto width = widthSmoother.next();
        const auto mix = wetSmoother.next();

        if (outRight != nullptr)
        {
            const auto mid = (wetLeft[i] + wetRight[i]) / 2.0f;
            const auto side = (wetLeft[i] - wetRight[i]) / 2.0f * width;
            outLeft[i] += mix * (mid + side - outLeft[i]);
            outRight[i] += mix * (mid - side - outRight[i]);
        }
        else
        {
            outLeft[i] += mix * (wetLeft[i] - outLeft[i]);
        }
    }
}
} // namespace qv
