#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv
{
// A linear ramp from the current value to the target over a fixed number of samples.
// Unlike JUCE 7's SmoothedValue it ignores every target approximately equal to the present one,
// so the float round trip of a parameter that did not move never restarts a ramp.
class LinearSmoother
{
public:
    // Ramp length floor(seconds x rate); the value lands on the target and no ramp runs.
    void reset (double sampleRate, double rampSeconds) noexcept
    {
        rampLength = (int) std::floor (rampSeconds * sampleRate);
        setCurrentAndTarget (target);
    }

    void setCurrentAndTarget (float value) noexcept
    {
        current = target = value;
        stepsLeft = 0;
    }

    void setTarget (float newTarget) noexcept { setTarget (newTarget, rampLength); }

    // A ramp of its own length, for this target only (the ramp length stays).
    void setTarget (float newTarget, int length) noexcept
    {
        if (approximatelyEqual (newTarget, target))
            return;

        if (length <= 0)
        {
            setCurrentAndTarget (newTarget);
            return;
        }

        target = newTarget;
        stepsLeft = length;
        step = (target - current) / (float) stepsLeft;
    }

    // Advances one sample; the last step lands exactly on the target.
    float next() noexcept
    {
        if (stepsLeft <= 0)
            return target;

        if (--stepsLeft > 0)
            current += step;
        else
            current = target;

        return current;
    }

    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }
    bool isRamping() const noexcept { return stepsLeft > 0; }
    int getStepsLeft() const noexcept { return stepsLeft; }
    int getRampLength() const noexcept { return rampLength; }

    // Equal within float resolution of the larger magnitude, or both next to zero;
    // infinities and NaN only equal themselves exactly.
    static bool approximatelyEqual (float a, float b) noexcept
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;

        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<float>::min()
            || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

private:
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int rampLength = 0, stepsLeft = 0;
};
} // namespace qv
