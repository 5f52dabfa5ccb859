/*
 * Keeps a ring of the latest stereo input and, after a start, replays part of it through a second
 * resonator faster than real time, then runs that resonator beside the live loops and crossfades
 * into it. keep writes each block into the ring after everything else in process, so start
 * measures `behind` back from the sample after the last one kept. While behind, process spends a
 * budget of speed times the block length in catchUp. Once nothing is left, it mixes sample by
 * sample and, at full fade, hands the warm state to the caller's resonator. prepare must come
 * first.
 */
#include "LoopWarmer.h"

namespace qv
{
namespace
{
constexpr int piece = 64; // samples the warm loops take at a time
} // namespace

void LoopWarmer::prepare (double sampleRate, int maximumBlockSize)
{
    warm.prepare (sampleRate, maximumBlockSize);
    // At 48000 Hz this is 2 * 0.5 * 48000 = 48000 samples; start limits a replay to half of it, so
    // the oldest sample a replay needs is not overwritten while it catches up.
    history.setSize (2, juce::jmax (1, (int) (2.0 * historySeconds * sampleRate)));
    // At 48000 Hz the step is 1/1440, so the fade takes 1440 samples; the jmax keeps the step at 1
    // or below.
    fadeStep = (float) (1.0 / juce::jmax (1.0, fadeSeconds * sampleRate));
    reset();
}

void LoopWarmer::reset() noexcept
{
    history.clear();
    writeAt = filled = 0;
    running = false;
}

void LoopWarmer::keep (const float* left, const float* right, int numSamples) noexcept
{
    const auto size = history.getNumSamples();
    if (size <= 0 || history.getNumChannels() < 2)
        return; // not prepared
    auto* l = history.getWritePointer (0);
    auto* r = history.getWritePointer (1);
    for (int i = 0; i < numSamples; ++i)
    {
        l[writeAt] = left[i];
        r[writeAt] = right[i];
        writeAt = writeAt + 1 == size ? 0 : writeAt + 1;
    }
    // A block longer than the ring wraps over its own start, leaving the latest `size` samples.
    filled = juce::jmin (size, filled + numSamples);
}

void LoopWarmer::start (const ResonatorParams& values, int samples) noexcept
{
    const auto size = history.getNumSamples();
    // With samples 24000, filled 10000 after a reset and size 48000, behind is 10000.
    behind = juce::jmin (samples, filled, size / 2);
    running = behind > 0 && values.drive <= Resonator::driveOff;
    if (! running)
        return;
    warm.reset();
    startValues = values;
    // With writeAt 100, behind 1000 and size 48000, readAt is 47100.
    readAt = (writeAt - behind + size) % size;
    fade = 0.0f;
}

void LoopWarmer::catchUp (int budget) noexcept
{
    ResonatorParams values[piece];
    // The replay runs on the start values alone, in fixed stack arrays, so nothing is allocated.
    std::fill (std::begin (values), std::end (values), startValues);
    float l[piece], r[piece];
    const auto size = history.getNumSamples();
    const auto* keptLeft = history.getReadPointer (0);
    const auto* keptRight = history.getReadPointer (1);

    while (budget > 0 && behind > 0)
    {
        const auto n = juce::jmin (budget, piece, behind);
        for (int i = 0; i < n; ++i)
        {
            l[i] = keptLeft[readAt];
            r[i] = keptRight[readAt];
            readAt = readAt + 1 == size ? 0 : readAt + 1;
        }
        warm.process (l, r, values, n);
        behind -= n;
        budget -= n;
    }
}

void LoopWarmer::process (Resonator& loops, const float* inLeft, const float* inRight, float* left, float* right,
                          const ResonatorParams* values, int numSamples) noexcept
{
    if (running && behind > 0)
    {
        catchUp (speed * numSamples);
        // The block just played is written by keep below, so it is added to what remains. For
        // example, behind 40000 with 512-sample blocks gives 40000 - 32768 + 512 = 7744, and the
        // next block clears it. When behind reaches 0, nothing is added: the warm loops hear this
        // block in the branch below.
        behind += behind > 0 ? numSamples : 0;
    }

    if (running && behind == 0)
    {
        // Beside the new loops, on their input and values.
        for (int start = 0; start < numSamples; start += piece)
        {
            const auto n = juce::jmin (piece, numSamples - start);
            float l[piece], r[piece];
            std::copy_n (inLeft + start, n, l);
            std::copy_n (inRight + start, n, r);
            warm.process (l, r, values + start, n);
            for (int i = 0; i < n; ++i)
            {
                fade = juce::jmin (1.0f, fade + fadeStep);
                // Moves the output from the loops' value toward the warm one by `fade`.
                left[start + i] += fade * (l[i] - left[start + i]);
                right[start + i] += fade * (r[i] - right[start + i]);
            }
        }
        if (fade >= 1.0f)
        {
            loops.swapState (warm);
            running = false;
        }
    }

    // Kept last, so the history ends just before the next block, as start assumes.
    keep (inLeft, inRight, numSamples);
}
} // namespace qv
