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
} // namespace

void EnvelopeGate::prepare (double sampleRate) noexcept
{
    envSampleRate = sampleRate;
    fadeLength = juce::jmax (1, (int) std::floor (fadeOutSeconds * sampleRate));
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
}

void EnvelopeGate::switchOn (const Settings& settings) noexcept
{
    // The gate takes over from the gain passing now: fully open, or what is left of the cut it is
    // still fading out. Closed, so it releases from there unless the follower opens it at once.
    const auto depth = settings.depth;
    const auto cut = fadingCut * (float) fadeLeft / (float) fadeLength;
    envLevel = depth > cut ? 1.0f - cut / depth : 0.0f;
    depthGlide.setCurrentAndTarget (depth);
    sustainGlide.setCurrentAndTarget (juce::jlimit (0.0f, 1.0f, settings.sustain));
    envStage = release;
    envGateOpen = false;
    envFollower = 0.0f;
    fadingCut = 0.0f;
    fadeLeft = 0;
}

void EnvelopeGate::fadeOut (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples && fadeLeft > 0; ++i)
    {
        --fadeLeft;
        const auto gain = 1.0f - fadingCut * (float) fadeLeft / (float) fadeLength;
        left[i] *= gain;
        if (right != nullptr)
            right[i] *= gain;
    }
}

float EnvelopeGate::process (juce::AudioBuffer<float>& buffer, int numSamples, bool on, const Settings& settings) noexcept
{
    if (! on)
    {
        // Whatever the gate was cutting when it went off is let back in over the fade.
        if (envWasOn)
        {
            fadingCut = juce::jlimit (0.0f, 1.0f, depthGlide.getCurrent() * (1.0f - envLevel));
            fadeLeft = fadingCut > 0.0f ? fadeLength : 0;
        }
        envWasOn = false;
        if (fadeLeft > 0 && buffer.getNumChannels() > 0)
            fadeOut (buffer, numSamples);
        return 1.0f;
    }

    if (! envWasOn)
        switchOn (settings);
    envWasOn = true;

    depthGlide.setTarget (settings.depth);
    sustainGlide.setTarget (juce::jlimit (0.0f, 1.0f, settings.sustain));

    // So shallow a gate is no gate: the audio and the gate's state stay exactly as they are.
    if ((settings.depth <= 0.0005f && ! depthGlide.isRamping()) || buffer.getNumChannels() <= 0)
    {
        depthGlide.setCurrentAndTarget (settings.depth);
        envLevel = 1.0f;
        return envLevel;
    }

    const auto attackStep = stepFor (envSampleRate, settings.attackMs);
    const auto decayStep = stepFor (envSampleRate, settings.decayMs);
    const auto releaseStep = stepFor (envSampleRate, settings.releaseMs);

    // The follower rises in 0.5 ms and falls in 30 ms.
    const auto riseCoefficient = (float) std::exp (-1.0 / (envSampleRate * 0.0005));
    const auto fallCoefficient = (float) std::exp (-1.0 / (envSampleRate * 0.03));

    const auto threshold = settings.thresholdDb <= -100.0f ? 0.0f : std::pow (10.0f, settings.thresholdDb / 20.0f);
    const auto closeBelow = 0.708f * threshold;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto depth = depthGlide.next();
        const auto sustainLevel = sustainGlide.next();

        auto peak = std::max (std::abs (left[i]), right != nullptr ? std::abs (right[i]) : 0.0f);
        if (! (peak <= std::numeric_limits<float>::max()))
            peak = 0.0f; // a NaN or infinity must not stick in the follower

        const auto coefficient = peak > envFollower ? riseCoefficient : fallCoefficient;
        envFollower = peak + coefficient * (envFollower - peak);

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
                envLevel += attackStep;
                if (envLevel >= 1.0f)
                {
                    envLevel = 1.0f;
                    envStage = decay;
                }
                break;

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

        const auto gain = 1.0f - depth * (1.0f - envLevel);
        left[i] *= gain;
        if (right != nullptr)
            right[i] *= gain;
    }

    return envLevel;
}
} // namespace qv
