/*
 * Keeps a rolling history of the gate's followed peaks and the mid's power, one slot per group of
 * samples, and replays it through a second gate to forecast what new settings pass. prepare must
 * run first: it derives the group length, the follower coefficients and the ring size from the
 * rate. keep fills the ring at the audio rate. powerGain reads it oldest first, and only once it
 * is full. writeAt is both the next slot to write and, once the ring has wrapped, the oldest slot
 * held.
 */
#include "GateForecast.h"

namespace qv
{
void GateForecast::prepare (double sampleRate)
{
    // At 44.1 kHz, 44100 / 12000 = 3.675 rounds to 4 samples a group; jmax keeps at least one
    // sample at very low rates.
    groupLength = juce::jmax (1, juce::roundToInt (sampleRate / groupRate));
    rise = EnvelopeGate::followCoefficient (sampleRate, EnvelopeGate::followRiseSeconds);
    fall = EnvelopeGate::followCoefficient (sampleRate, EnvelopeGate::followFallSeconds);
    const auto groupsRate = sampleRate / groupLength;
    // Example: groups at 44100 / 4 = 11025 a second make 0.4 s hold 4410 slots.
    const auto length = juce::jmax (1, (int) (historySeconds * groupsRate));
    peaks.assign ((size_t) length, 0.0f);
    powers.assign ((size_t) length, 0.0f);
    scratch.setSize (1, length);
    // The gate runs at the group rate, since powerGain feeds it one value per group.
    gate.prepare (groupsRate);
    // The resized history starts empty; filled at 0 keeps powerGain at 0 until a whole history has
    // been heard again.
    reset();
}

void GateForecast::reset() noexcept
{
    std::fill (peaks.begin(), peaks.end(), 0.0f);
    std::fill (powers.begin(), powers.end(), 0.0f);
    writeAt = filled = inGroup = 0;
    groupPeak = groupPower = follower = 0.0f;
}

void GateForecast::keep (const float* left, const float* right, int numSamples) noexcept
{
    // Infinity and NaN both fail the comparison and become 0, so one bad sample cannot poison the
    // follower or the sums.
    const auto finite = [] (float x) { return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f; };
    const auto length = (int) peaks.size();
    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = finite (left[i]), r = finite (right[i]), mid = 0.5f * (l + r);
        follower = EnvelopeGate::followStep (follower, l, r, rise, fall);
        groupPeak = juce::jmax (groupPeak, follower);
        groupPower += mid * mid;
        if (++inGroup < groupLength)
            continue;
        peaks[(size_t) writeAt] = groupPeak;
        powers[(size_t) writeAt] = groupPower;
        // Wrapping makes writeAt the oldest slot once the ring is full.
        writeAt = writeAt + 1 < length ? writeAt + 1 : 0;
        filled = juce::jmin (length, filled + 1);
        inGroup = 0;
        groupPeak = groupPower = 0.0f;
    }
}

float GateForecast::powerGain (const EnvelopeGate::Settings& settings, float level) noexcept
{
    const auto length = (int) peaks.size();
    // A NaN level fails the greater-than test and gives no forecast.
    if (filled < length || ! (level > 0.0f) || ! std::isfinite (level))
        return 0.0f;

    gate.reset();
    auto* s = scratch.getWritePointer (0);
    // Oldest first.
    const auto copy = [&]
    {
        // Example: length 4410, writeAt 10: slots 10 to 4409 fill s[0] to s[4399], then slots 0 to
        // 9 fill the rest.
        const auto older = length - writeAt;
        for (int i = 0; i < older; ++i)
            s[i] = level * peaks[(size_t) (writeAt + i)];
        for (int i = 0; i < writeAt; ++i)
            s[older + i] = level * peaks[(size_t) i];
    };
    copy();
    gate.process (scratch, length, true, settings);
    // Scratch is refilled, so the second run starts from the same peaks but with the gate's state
    // left by the first.
    copy();
    gate.process (scratch, length, true, settings);

    auto given = 0.0, passed = 0.0;
    for (int i = 0; i < length; ++i)
    {
        // Same oldest-first order as copy, so s[i] lines up with this slot.
        const auto at = (size_t) ((writeAt + i) % length);
        const auto peak = level * peaks[at];
        const auto power = (double) powers[at];
        given += power;
        // Each group's power is weighted by the square of the gain the gate gave its peak, s[i] /
        // peak.
        if (peak > 0.0f)
            passed += power * (double) (s[i] / peak) * (double) (s[i] / peak);
    }
    // A gate that stays shut is told apart from no forecast.
    return given > 0.0 ? juce::jmax (1.0e-6f, (float) (passed / given)) : 0.0f;
}
} // namespace qv
