#include "PluginProcessor.h"

#include <chrono>
#include <thread>

#include <cmath>

// The output stages, after the per-sample section of the chain: convolution, clip, envelope gate,
// automatic level, final ceiling, meters and the level-correction measurement.

namespace
{
// A peak on the meters' -48 ... 0 dB scale, 0 ... 1.
float meterPosition (float peak) noexcept
{
    if (! (peak > 0.0f))
        return 0.0f;
    if (! std::isfinite (peak))
        return 1.0f;
    return juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (peak) + 48.0f) / 48.0f);
}

// Meters rise fast and fall slowly.
void moveMeter (std::atomic<float>& meter, float peak) noexcept
{
    const auto target = meterPosition (peak);
    auto value = meter.load (std::memory_order_relaxed);
    value += (target - value) * (target > value ? 0.4f : 0.085f);
    meter.store (value, std::memory_order_relaxed);
}
} // namespace

void QuorvelAudioProcessor::releaseResources()
{
    convolver.release();
}

void QuorvelAudioProcessor::processOutputStages (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // A host's offline bounce waits for the convolution's workers, so it is the same every time.
    convolver.setNonRealtime (isNonRealtime());
    // Auto Level hears the response's input and wet, and the gate's input and output.
    qv::AutoLevel::Stages stages;
    if (convolver.irLoaded.load (std::memory_order_acquire))
    {
        stages.responseDry = convolver.dryMid = stageMids.getWritePointer (0);
        stages.responseWet = convolver.wetMid = stageMids.getWritePointer (1);
    }
    convolver.process (buffer, numSamples);
    stages.gateIn = stageMids.getReadPointer (2);
    stages.gateOut = stageMids.getReadPointer (3);

    clipStage.process (buffer, numSamples, clipValue.isOn());

    runEnvelopeGate (buffer, numSamples);

    if (autolevelValue.isOn())
        autoLevel.process (dryBuffer, buffer, numSamples, stages);
    else
        autoLevel.bypass (buffer, numSamples);

    // Whatever happened before, the host gets finite samples under -1 dBFS.
    const auto finalPeak = finalCeiling.process (buffer, numSamples);

    updateMeters (finalPeak);
    measureLevelCorrection (buffer, numSamples);
}

void QuorvelAudioProcessor::runEnvelopeGate (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // Auto Level hears what the gate does to the mid; while the gate is off, a shadow of it runs on
    // the mid alone, so that switched on its effect is known at once.
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0);
    auto* in = stageMids.getWritePointer (2);
    auto* out = stageMids.getWritePointer (3);
    for (int i = 0; i < numSamples; ++i)
        in[i] = out[i] = 0.5f * (left[i] + right[i]);
    gateForecast.keep (left, right, numSamples);

    // Each segment with the settings of the control tick that began it.
    auto level = 1.0f;
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto gating = envonValue.isOn();
    for (int i = 0; i < numGateSegments; ++i)
    {
        const auto& segment = gateSegments[(size_t) i];
        const auto end = i + 1 < numGateSegments ? gateSegments[(size_t) i + 1].start : numSamples;
        if (end <= segment.start)
            continue;

        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), numChannels, segment.start, end - segment.start);
        level = envelopeGate.process (piece, end - segment.start, segment.on, segment.settings);
        if (! gating)
        {
            juce::AudioBuffer<float> shadow (stageMids.getArrayOfWritePointers() + 3, 1, segment.start, end - segment.start);
            shadowGate.process (shadow, end - segment.start, true, segment.settings);
        }
    }
    envelopeLevel.store (level, std::memory_order_relaxed);

    if (gating)
        for (int i = 0; i < numSamples; ++i)
            out[i] = 0.5f * (left[i] + right[i]);
}

qv::EnvelopeGate::Settings QuorvelAudioProcessor::envelopeSettings() const noexcept
{
    auto value = [this] (qv::ModDest d)
    { return tickValues[(size_t) d]; };

    qv::EnvelopeGate::Settings s;
    s.thresholdDb = value (qv::ModDest::EnvThreshold);
    s.attackMs = value (qv::ModDest::EnvAttack);
    s.decayMs = value (qv::ModDest::EnvDecay);
    s.sustain = value (qv::ModDest::EnvSustain);
    s.releaseMs = value (qv::ModDest::EnvRelease);
    s.depth = value (qv::ModDest::EnvDepth);
    return s;
}

void QuorvelAudioProcessor::updateMeters (float finalPeak) noexcept
{
    moveMeter (resonatorLevel, resonatorPeak);
    moveMeter (outputLevel, finalPeak);

    // How far the stages after the filter lowered the peak; a louder result shows as 0.
    auto reduction = 0.0f;
    if (filterPeak > 0.0001f && finalPeak > 0.000001f)
        reduction = juce::jlimit (-100.0f, 0.0f, 20.0f * std::log10 (finalPeak / filterPeak));
    clipReductionDb.store (reduction, std::memory_order_relaxed);
}

void QuorvelAudioProcessor::takePatchChange() noexcept
{
    // Taken before a stretch rather than after it, so that a measurement asked for before
    // playback starts with the first sample whatever the host's blocks. A patch that comes while
    // the chain still crossfades to the last one waits for the stretch after its end.
    const auto taken = takePlayedValues (! patchCrossfading() && ! waitsForResponse());
    holdResponseForPatch();
    if (taken != Take::newPatch)
        return;

    levelCorrection.start (hostSampleRate());
    levelCorrectionDb.store (0.0f, std::memory_order_relaxed);
    startPatchCrossfade();
    // The windows heard the response the patch before played; a new patch may bring another.
    // Offline the engine waits in this block for a response being built anyway: waited for here,
    // its loudness is known from the patch's first tick, as it is in real time. (Unprepared, or
    // released, nothing builds it.)
    const auto building = [this]
    { return convolver.convolution.isBuilding() && convolver.convolution.getNumThreads() > 0; };
    for (int spins = 0; isNonRealtime() && building(); ++spins)
    {
        if (spins < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for (std::chrono::microseconds (50));
    }
    responseLoudness = &convolver.convolution.latestLoudness();
    autoLevel.restart (patchFade.getStepsLeft(), responseLoudness->serial != heardResponseSerial);
    heardResponseSerial = responseLoudness->serial;
    predictCorrection = true;
    envelopeGate.startPatch();

    // A control tick at the stretch's first sample: the new chain plays the new patch, at the gain
    // that matches it, from the first sample of the crossfade.
    samplesToNextTick = 0;
}

void QuorvelAudioProcessor::tieResponseToPatch() noexcept
{
    // Writes follow each other one at a time: the patch this one writes, if it is new, comes next.
    const auto inWrite = wholePatchWrites.load (std::memory_order_acquire) > 0;
    responsePatch.store (inWrite ? patchesWritten.load (std::memory_order_relaxed) + 1 : 0, std::memory_order_release);
}

bool QuorvelAudioProcessor::responseAwaitsPatch() const noexcept
{
    const auto patch = responsePatch.load (std::memory_order_acquire);
    return patch != 0 && (std::int32_t) (patch - patchesTaken) > 0
           && responseWaitSamples < (int) (responseWaitLimit * hostSampleRate());
}

bool QuorvelAudioProcessor::waitsForResponse() const noexcept
{
    // Offline the engine itself waits for the response, at the block that takes the patch.
    return ! isNonRealtime() && convolver.convolution.isBuilding() && responseAwaitsPatch();
}

void QuorvelAudioProcessor::holdResponseForPatch() noexcept
{
    convolver.convolution.holdNewResponse (responseAwaitsPatch());
}

void QuorvelAudioProcessor::countResponseWait (int numSamples) noexcept
{
    responseWaitSamples = convolver.convolution.isLoading() ? responseWaitSamples + numSamples : 0;
}

void QuorvelAudioProcessor::measureLevelCorrection (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const auto autoLevelOn = autolevelValue.isOn();

    if (auto correction = playedCorrectionDb; levelCorrection.process (dryBuffer, buffer, numSamples, autoLevelOn, correction))
        levelCorrectionDb.store (correction, std::memory_order_relaxed);
}
