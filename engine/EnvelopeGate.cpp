#include "EnvelopeGate.h"

#include <cmath>
#include <limits>

namespace qv
{
namespace
{
// The level change per sample of a linear segment that takes `seconds` for a full swing of 1;
// at most 1, so a segment never takes less than one sample.
float stepFor (double sampleRate, float milliseconds) noexcept
{
    const auto samples = sampleRate * std::max ((double) milliseconds, 0.1) * 0.001;
    return samples <= 1.0 ? 1.0f : (float) (1.0 / samples);
}

float thresholdGain (float thresholdDb) noexcept
{
    return thresholdDb <= -100.0f ? 0.0f : std::pow (10.0f, thresholdDb / 20.0f);
}
} // namespace

void EnvelopeGate::prepare (double sampleRate) noexcept
{
    envSampleRate = sampleRate;
    // The follower rises in 0.5 ms and falls in 30 ms.
    riseCoefficient = followCoefficient (sampleRate, followRiseSeconds);
    fallCoefficient = followCoefficient (sampleRate, followFallSeconds);
    fadeLength = juce::jmax (1, (int) std::floor (fadeOutSeconds * sampleRate));
    bridgeLength = juce::jmax (1, (int) std::floor (bridgeSeconds * sampleRate));
    transitionLength = (int) std::floor (transitionSeconds * sampleRate);
    transitionStep = stepFor (sampleRate, (float) (transitionAttackSeconds * 1000.0));
    depthGlide.reset (sampleRate, glideSeconds);
    sustainGlide.reset (sampleRate, glideSeconds);
    reset();
}

void EnvelopeGate::reset() noexcept
{
    envStage = idle;
    envLevel = 0.0f;
    envFollower = 0.0f;
    envGateOpen = false;
    fadingCut = 0.0f;
    fadeLeft = 0;
    transitionLeft = 0;
    bridgeLeft = 0;
}

void EnvelopeGate::switchOn (const Settings& settings) noexcept
{
    // The gate takes over from the gain passing now: fully open, or what is left of the cut it is
    // still fading out. Closed, so it releases from there unless the follower, which has followed
    // the signal all along, opens it at once: a gate switched on over a signal above its threshold
    // stays open instead of dipping until the follower has caught up and snapping back on its attack.
    const auto depth = settings.depth;
    const auto cut = fadingCut * (float) fadeLeft / (float) fadeSpan;
    envLevel = depth > cut ? 1.0f - cut / depth : 0.0f;
    depthGlide.setCurrentAndTarget (depth);
    sustainGlide.setCurrentAndTarget (juce::jlimit (0.0f, 1.0f, settings.sustain));
    envStage = release;
    envGateOpen = false;
    fadingCut = 0.0f;
    fadeLeft = 0;
}

void EnvelopeGate::follow (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : nullptr;
    for (int i = 0; i < numSamples; ++i)
        followPeak (left[i], right != nullptr ? right[i] : 0.0f);
}

void EnvelopeGate::fadeOut (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples && fadeLeft > 0; ++i)
    {
        --fadeLeft;
        const auto gain = 1.0f - fadingCut * (float) fadeLeft / (float) fadeSpan;
        left[i] *= gain;
        if (right != nullptr)
            right[i] *= gain;
    }
}

float EnvelopeGate::passingGain() const noexcept
{
    if (envWasOn)
        return 1.0f - depthGlide.getCurrent() * (1.0f - envLevel);
    return 1.0f - fadingCut * (float) fadeLeft / (float) fadeSpan;
}

void EnvelopeGate::takePatchState (bool on, const Settings& settings) noexcept
{
    const auto passing = passingGain();
    patchStarting = false;
    transitionLeft = transitionLength;
    fadingCut = 0.0f;
    fadeLeft = 0;
    bridgeLeft = 0;

    if (! on)
    {
        // No gate in the new patch: the cut passing now goes at once.
        fadingCut = juce::jlimit (0.0f, 1.0f, 1.0f - passing);
        fadeSpan = bridgeLength;
        fadeLeft = fadingCut > 0.0f ? fadeSpan : 0;
        envWasOn = false;
        return;
    }

    depthGlide.setCurrentAndTarget (settings.depth);
    sustainGlide.setCurrentAndTarget (juce::jlimit (0.0f, 1.0f, settings.sustain));
    envGateOpen = envFollower >= thresholdGain (settings.thresholdDb);
    envStage = envGateOpen ? sustain : idle;
    envLevel = envGateOpen ? sustainGlide.getCurrent() : 0.0f;
    envWasOn = true;
    bridgeFrom = passing;
    bridgeLeft = bridgeLength;
}

float EnvelopeGate::process (juce::AudioBuffer<float>& buffer, int numSamples, bool on, const Settings& settings) noexcept
{
    if (patchStarting)
        takePatchState (on, settings);

    if (! on)
    {
        // Whatever the gate was cutting when it went off is let back in over the fade.
        if (envWasOn)
        {
            fadingCut = juce::jlimit (0.0f, 1.0f, depthGlide.getCurrent() * (1.0f - envLevel));
            fadeSpan = fadeLength;
            fadeLeft = fadingCut > 0.0f ? fadeSpan : 0;
        }
        envWasOn = false;
        transitionLeft = juce::jmax (0, transitionLeft - numSamples);
        if (buffer.getNumChannels() > 0)
        {
            follow (buffer, numSamples);
            if (fadeLeft > 0)
                fadeOut (buffer, numSamples);
        }
        return 1.0f;
    }

    if (! envWasOn)
        switchOn (settings);
    envWasOn = true;

    depthGlide.setTarget (settings.depth);
    sustainGlide.setTarget (juce::jlimit (0.0f, 1.0f, settings.sustain));

    // So shallow a gate is no gate: the audio and the gate's state stay exactly as they are.
    if ((settings.depth <= 0.0005f && ! depthGlide.isRamping() && bridgeLeft == 0) || buffer.getNumChannels() <= 0)
    {
        depthGlide.setCurrentAndTarget (settings.depth);
        envLevel = 1.0f;
        transitionLeft = juce::jmax (0, transitionLeft - numSamples);
        return envLevel;
    }

    const auto attackStep = stepFor (envSampleRate, settings.attackMs);
    const auto decayStep = stepFor (envSampleRate, settings.decayMs);
    const auto releaseStep = stepFor (envSampleRate, settings.releaseMs);

    const auto threshold = thresholdGain (settings.thresholdDb);
    const auto closeBelow = 0.708f * threshold;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto depth = depthGlide.next();
        const auto sustainLevel = sustainGlide.next();

        followPeak (left[i], right != nullptr ? right[i] : 0.0f);

        if (envGateOpen && envFollower < closeBelow)
        {
            envGateOpen = false;
            envStage = release;
        }
        else if (! envGateOpen && envFollower >= threshold)
        {
            envGateOpen = true;
            envStage = attack; // from wherever the level is now
        }

        switch (envStage)
        {
            case attack:
            {
                const auto top = transitionLeft > 0 ? sustainLevel : 1.0f;
                envLevel += transitionLeft > 0 ? std::min (attackStep, transitionStep) : attackStep;
                if (envLevel >= top)
                {
                    envLevel = top;
                    envStage = transitionLeft > 0 ? sustain : decay;
                }
                break;
            }

            case decay:
                envLevel -= decayStep;
                if (envLevel <= sustainLevel)
                {
                    envLevel = sustainLevel;
                    envStage = sustain;
                }
                break;

            case sustain:
                envLevel = sustainLevel;
                break;

            case release:
                envLevel -= releaseStep;
                if (envLevel <= 0.0f)
                {
                    envLevel = 0.0f;
                    envStage = idle;
                }
                break;

            default:
                envLevel = 0.0f;
                break;
        }

        if (transitionLeft > 0)
            --transitionLeft;

        auto gain = 1.0f - depth * (1.0f - envLevel);
        if (bridgeLeft > 0)
            gain += (bridgeFrom - gain) * (float) bridgeLeft-- / (float) bridgeLength;
        left[i] *= gain;
        if (right != nullptr)
            right[i] *= gain;
    }

    return envLevel;
}
} // namespace qv
