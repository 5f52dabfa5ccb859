/*
 * Delays a stereo block by writing it into a power-of-two ring, then reading two interpolated taps
 * and blending them with the fade. prepare sizes the ring, and must run before process.
 * writePosition carries on from one block to the next, so each call continues the same line. A
 * fade that is not ramping reads one channel at a time; a ramping fade is read sample by sample,
 * so every channel shares each fade step.
 */
#include "PreDelay.h"

#include <cmath>

namespace qv
{
void PreDelay::prepare (int maxDelaySamples, int maxBlockSize)
{
    // A negative maximum delay becomes 0.
    maximumDelay = juce::jmax (0, maxDelaySamples);
    // A whole block is written before it is read, so the ring holds the block and the longest
    // delay behind it.
    const auto length = juce::nextPowerOfTwo (maximumDelay + juce::jmax (1, maxBlockSize) + 2);
    ring.setSize (2, length);
    mask = length - 1;
    reset();
}

void PreDelay::reset() noexcept
{
    ring.clear();
    writePosition = 0;
}

PreDelay::Tap PreDelay::tapFor (float delay) const noexcept
{
    const auto limited = juce::jlimit (0.0f, (float) maximumDelay, delay);
    const auto whole = (int) std::floor (limited);
    return { whole, limited - (float) whole };
}

void PreDelay::process (float* const* channels, int numChannels, int numSamples,
                        float oldDelay, float newDelay, LinearSmoother& fade) noexcept
{
    numChannels = juce::jmin (numChannels, ring.getNumChannels());
    // A block too long for the ring is neither written nor changed, so it passes through dry.
    if (numSamples <= 0 || numChannels <= 0 || numSamples > ring.getNumSamples() - maximumDelay - 1)
        return;

    const auto start = writePosition;
    // For example, with a 2048-sample ring, 100 samples starting at 2000 are written as 48 at the
    // end and 52 at the front.
    const auto firstPart = juce::jmin (numSamples, ring.getNumSamples() - start);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* line = ring.getWritePointer (ch);
        juce::FloatVectorOperations::copy (line + start, channels[ch], firstPart);
        juce::FloatVectorOperations::copy (line, channels[ch] + firstPart, numSamples - firstPart);
    }

    // Since the block is written before any read, a tap of 0 at start + i returns input sample i.
    writePosition = (start + numSamples) & mask;

    const auto a = tapFor (oldDelay), b = tapFor (newDelay);

    if (! fade.isRamping())
    {
        const auto f = fade.next(); // the target, for every sample of the block

        if (a.whole == b.whole && a.fraction == b.fraction)
        {
            // Both taps read the same sample: a + f (b - a) is a.
            if (a.whole == 0 && a.fraction == 0.0f)
                return; // and with no delay, that is the input itself

            for (int ch = 0; ch < numChannels; ++ch)
            {
                const auto* line = ring.getReadPointer (ch);
                auto* out = channels[ch];
                for (int i = 0; i < numSamples; ++i)
                    out[i] = read (line, start + i, a);
            }
            return;
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* line = ring.getReadPointer (ch);
            auto* out = channels[ch];
            for (int i = 0; i < numSamples; ++i)
            {
                const auto va = read (line, start + i, a);
                out[i] = va + f * (read (line, start + i, b) - va);
            }
        }
        return;
    }

    // The fade advances once per sample, outside the channel loop, so both channels use the same
    // f.
    const float* lines[2] { ring.getReadPointer (0), ring.getReadPointer (1) };

    for (int i = 0; i < numSamples; ++i)
    {
        const auto f = fade.next();
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto va = read (lines[ch], start + i, a);
            channels[ch][i] = va + f * (read (lines[ch], start + i, b) - va);
        }
    }
}
} // namespace qv
