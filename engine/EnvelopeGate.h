#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "LinearSmoother.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv
{
// The envelope gate on the master output: a peak follower opens the gate at the threshold and
// closes it 3 dB under it; each opening runs a linear attack, decay, sustain and release, and the
// output is turned down by depth x (1 - level). Switched on, it starts fully open (the gain it
// passes at that moment) and moves from there on its own attack and release; switched off, its
// effect fades out over 0.05 s. Changes of depth and sustain glide over 0.02 s, as the resonator's
// settings do, so that a new value never steps the gain.
class EnvelopeGate
{
public:
    enum Stage
    {
        idle = 0,
        attack,
        decay,
        sustain,
        release
    };

    // The gate's controls, held for one block.
    struct Settings
    {
        float thresholdDb = -40.0f;
        float attackMs = 5.0f, decayMs = 200.0f;
        float sustain = 1.0f;
        float releaseMs = 300.0f;
        float depth = 1.0f;
    };

    static constexpr double fadeOutSeconds = 0.05;
    // The detector's peak follower: how fast it rises to a peak and falls from it, its
    // coefficient at a rate, and one step of it on a sample of both channels (the gate's own, and
    // anything that must follow as it does).
    static constexpr double followRiseSeconds = 0.0005, followFallSeconds = 0.03;
    static float followCoefficient (double sampleRate, double seconds) noexcept
    {
        return (float) std::exp (-1.0 / (sampleRate * seconds));
    }
    static float followStep (float follower, float left, float right, float rise, float fall) noexcept
    {
        auto peak = std::max (std::abs (left), std::abs (right));
        if (! (peak <= std::numeric_limits<float>::max()))
            peak = 0.0f; // a NaN or infinity must not stick in the follower
        return peak + (peak > follower ? rise : fall) * (follower - peak);
    }
    static constexpr double glideSeconds = 0.02;

    // A new patch. The gate takes the state the new patch's settings (those of the next process
    // call) give the signal now, rather than running on with the old patch's: open at its sustain
    // when the follower, which has followed the signal all along, is at or above the threshold,
    // else closed; no cut at all when the new patch has the gate off. Run on, or started fully open,
    // a deep gate would play the new patch up to its depth over its level until it decayed. The gain
    // passing reaches the new one within bridgeSeconds, about as fast as the patch before drops out
    // of the crossfade. For the next transitionSeconds an opening rises no faster than a full swing
    // in transitionAttackSeconds, and only to the sustain: held, the patch would have opened long
    // before and be sustaining now, and its own attack (often a fraction of a millisecond) would
    // click where the change of patch is what opens it.
    void startPatch() noexcept { patchStarting = true; }
    static constexpr double bridgeSeconds = 0.001;
    static constexpr double transitionSeconds = 0.1, transitionAttackSeconds = 0.005;

    void prepare (double sampleRate) noexcept;
    // Back to idle: level 0, follower 0, closed, no fade. Whether the gate was on is kept.
    void reset() noexcept;

    // Runs the gate over the first two channels when on; returns the level to show (1 while off).
    float process (juce::AudioBuffer<float>& buffer, int numSamples, bool on, const Settings& settings) noexcept;

    double envSampleRate = 48000.0;
    int envStage = idle;
    float envLevel = 0.0f;     // 0 ... 1
    float envFollower = 0.0f;  // the detector's peak follower
    bool envGateOpen = false;
    bool envWasOn = false;     // Env On at the previous block

private:
    // After switching off: the cut the gate made then (depth x (1 - level)), let back in over
    // fadeSpan samples (fadeLength, or bridgeLength for a new patch); fadeLeft of them remain.
    float fadingCut = 0.0f;
    int fadeLength = 2400, fadeSpan = 2400, fadeLeft = 0;
    LinearSmoother depthGlide, sustainGlide;
    int transitionLength = 4800, transitionLeft = 0;
    float transitionStep = 1.0f / 240.0f;

    // A new patch: taken at the next process call, its gain reached from bridgeFrom over
    // bridgeLength samples, bridgeLeft of which remain.
    bool patchStarting = false;
    float bridgeFrom = 1.0f;
    int bridgeLength = 48, bridgeLeft = 0;
    float passingGain() const noexcept;
    void takePatchState (bool on, const Settings& settings) noexcept;

    // The detector: a peak follower that runs whether the gate is on or off.
    // 48 kHz until prepared.
    float riseCoefficient = 0.9591895f, fallCoefficient = 0.9993058f;
    void followPeak (float left, float right) noexcept
    {
        envFollower = followStep (envFollower, left, right, riseCoefficient, fallCoefficient);
    }
    void follow (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    void switchOn (const Settings& settings) noexcept;
    void fadeOut (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
};
} // namespace qv
