#include "PluginProcessor.h"

#include <cmath>
#include <complex>

// The signal chain: preparation, reset and the audio callback up to the output stages.

namespace
{
float decibelsToGain (float db) noexcept
{
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

// An input sample beyond +48 dBFS is no audio a host means (a floating-point mix peaks far below
// it) but a damaged buffer's, as NaN is, and goes the same way. Let in, a sample of 1e30 held the
// output at the ceiling for seconds while the resonator rang down from it, and the reverb and the
// level stages took it in too.
constexpr float loudestInput = 256.0f;

float usableInput (float x) noexcept
{
    return std::abs (x) <= loudestInput ? x : 0.0f;
}

float absMax (float peak, float a, float b) noexcept
{
    return juce::jmax (peak, std::abs (a), std::abs (b));
}
} // namespace

//==============================================================================
void QuorvelAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // A host that announces no block size still gets processed, in pieces of one sample.
    const auto blockSize = juce::jmax (1, maximumBlockSize);

    resonatorStage.prepare (sampleRate, blockSize);
    outgoingResonator.prepare (sampleRate, blockSize);
    loopWarmer.prepare (sampleRate, blockSize);
    warmNewLoops = warmingOutgoing = false;
    filter.prepare (sampleRate);
    outgoingFilter.prepare (sampleRate);
    envelopeGate.prepare (sampleRate);
    shadowGate.prepare (sampleRate);
    gateForecast.prepare (sampleRate);
    autoLevel.prepare (sampleRate, blockSize);
    finalCeiling.prepare (sampleRate);
    levelCorrection.prepare (sampleRate);

    if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != blockSize)
        dryBuffer.setSize (2, blockSize);
    if (stageMids.getNumSamples() != blockSize)
        stageMids.setSize (4, blockSize);
    prepareControlRate (sampleRate, blockSize);

    // The state's response at the new rate. The stage keeps the response it was last given and
    // resamples it in its preparation, so a file is read again only when the state names another
    // response than the stage has (one refused before, say): a render or a host that restores a
    // state and then prepares reads the file once. Asked for while the stage's loader is stopped,
    // a response is read and resampled once, by the stage's preparation, outside the state lock.
    convolver.release();
    if (const auto ref = currentImpulseRefFromState(); ref.isNotEmpty() && ref != currentIrRef())
        loadImpulseRef (ref);
    convolver.prepare (sampleRate, blockSize);

    prepareCurveRunners (sampleRate);
    seedAudioRandom();

    // Blocks never exceed the prepared length here: longer host blocks are taken in pieces.
    clipStage.prepare (blockSize);
    setLatencySamples (juce::roundToInt (clipStage.getLatencyInSamples()));

    const struct
    {
        qv::LinearSmoother& smoother;
        double seconds;
    } ramps[] {
        { smoothCutoff, 0.06 },
        { smoothRes, 0.02 },
        { smoothDamp, 0.02 },
        { smoothDrive, 0.02 },
        { smoothSpread, 0.05 },
        { smoothMix, 0.01 },
        { smoothOutput, 0.01 },
        { smoothTrim, 0.06 },
        { smoothFilterFreq, 0.03 },
        { smoothFilterRes, 0.02 },
        { smoothFilterMix, 0.01 },
    };
    for (const auto& r : ramps)
        r.smoother.reset (sampleRate, r.seconds);

    smoothTrim.setCurrentAndTarget (1.0f);
    cutoffAtRest = true;

    filterTypeFade.reset (sampleRate, 0.01);
    filterTypeFade.setCurrentAndTarget (1.0f);
    patchFade.reset (sampleRate, patchFadeSeconds);
    patchFade.setCurrentAndTarget (1.0f);
    outgoingDrop.reset (sampleRate, patchDropSeconds);
    outgoingDrop.setCurrentAndTarget (patchDropTo);
}

void QuorvelAudioProcessor::prepareControlRate (double sampleRate, int blockSize)
{
    controlPeriod = juce::jmax (1, juce::roundToInt (controlPeriodSeconds * sampleRate));
    ticksPerHeardModel = juce::jmax (1, juce::roundToInt (heardModelSeconds * sampleRate / controlPeriod));
    ticksSinceHeardModel = 0;
    samplesToNextTick = 0;
    forgetTargets(); // the smoothers were just reset

    // At most one segment per tick of a stretch, and the one the stretch starts with.
    const auto segments = (size_t) (blockSize / controlPeriod + 2);
    if (gateSegments.size() != segments)
        gateSegments.resize (segments);
}

void QuorvelAudioProcessor::reset()
{
    resonatorStage.reset();
    filter.reset();
    outgoingResonator.reset();
    loopWarmer.reset();
    warmNewLoops = warmingOutgoing = false;
    outgoingFilter.reset();
    patchFade.setCurrentAndTarget (1.0f);
    outgoingDrop.setCurrentAndTarget (patchDropTo);
    envelopeGate.reset();
    shadowGate.reset();
    gateForecast.reset();
    autoLevel.reset();
    finalCeiling.reset();
    convolver.reset();
    resetCurveRunners();
    clipStage.reset();

    // The control ticks start again with the curves.
    samplesToNextTick = 0;
}

void QuorvelAudioProcessor::resetLoudnessFilters() noexcept
{
    autoLevel.resetFilters();
}

//==============================================================================
void QuorvelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);

    for (auto ch = getTotalNumInputChannels(); ch < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, numSamples);

    if (numSamples <= 0 || numChannels <= 0)
        return;

    double bpm = 120.0, ppq = 0.0;
    bool playing = false;

    if (auto* playHead = getPlayHead())
    {
        if (const auto position = playHead->getPosition())
        {
            bpm = position->getBpm().orFallback (120.0);
            ppq = position->getPpqPosition().orFallback (0.0);
            playing = position->getIsPlaying();
        }
    }

    // A host's broken tempo or position must not reach the curves.
    if (! (std::isfinite (bpm) && bpm > 0.0))
        bpm = 120.0;
    bpm = juce::jmax (bpm, 20.0);
    if (! std::isfinite (ppq))
        ppq = 0.0;

    // The parameters first, so that the triggers fire with the block's settings.
    takePatchChange();
    if (playing && ! wasPlaying)
        fireCurveTriggers();
    wasPlaying = playing;

    // Everything after this point is sized for the prepared block length: a longer host block
    // is processed in pieces of that length rather than growing anything on this thread.
    const auto chunkLength = dryBuffer.getNumSamples();
    const auto quartersPerSample = bpm / (60.0 * resonatorStage.getSampleRate());

    for (int start = 0; start < numSamples;)
    {
        if (start > 0)
            takePatchChange();

        // A measurement that ends mid-chunk would reach the trim at whichever control tick follows
        // the chunk: the chunk ends where it can end instead, so the next tick is the same at every
        // block size.
        const auto length = juce::jmin (chunkLength, numSamples - start, levelCorrection.samplesUntilItCanEnd());
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), numChannels, start, length);
        processChunk (chunk, length, bpm, ppq + start * quartersPerSample, playing);
        countResponseWait (length);
        start += length;
    }
}

void QuorvelAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int numSamples,
                                          double bpm, double ppq, bool playing) noexcept
{
    copyDryInput (buffer, numSamples);
    processSamples (buffer, numSamples, bpm, ppq, playing);
    processOutputStages (buffer, numSamples);
}

void QuorvelAudioProcessor::copyDryInput (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // One NaN or infinity let into the loops would circulate until reset and silence everything;
    // an absurd finite sample would ring in them for seconds (usableInput).
    const auto* inLeft = buffer.getReadPointer (0);
    const auto* inRight = buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0);
    auto* dryLeft = dryBuffer.getWritePointer (0);
    auto* dryRight = dryBuffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        dryLeft[i] = usableInput (inLeft[i]);
        dryRight[i] = usableInput (inRight[i]);
    }
}

void QuorvelAudioProcessor::controlTick (int position, double bpm, double ppq, bool playing) noexcept
{
    // A new patch is taken at the start of a stretch only (takePatchChange).
    takePlayedValues (false);
    responseLoudness = &convolver.convolution.latestLoudness();
    runCurvesAndMatrix (controlPeriod, bpm, ppq, playing);

    const auto on = fltonValue.isOn();
    const auto filterWasRunning = filterOn;
    if (on && ! filterWasRunning)
    {
        filter.reset();
        smoothFilterMix.setCurrentAndTarget (0.0f);
    }
    filterWasOn = on;
    const auto changed = watchLoudness();
    updateTargets();
    if (predictCorrection)
        predictLevelCorrection();
    jumpToTargets = false;
    filterOn = on || smoothFilterMix.isRamping();
    const auto type = (qv::StateVariableFilter::Type) flttypeValue.index (qv::StateVariableFilter::numTypes - 1);
    if (type != filterType && ! filterTypeFade.isRamping())
    {
        filterFromType = filterType;
        filterType = type;
        // Only a filter that is sounding needs the crossfade.
        filterTypeFade.setCurrentAndTarget (filterWasRunning && filterOn ? 0.0f : 1.0f);
        filterTypeFade.setTarget (1.0f);
    }
    if (changed != 0)
    {
        autoLevel.noteChange (position, changeLength (changed), (changed & ~modelledBits) != 0, chainModel());
        autoLevel.noteRingIn (resonatorRingIn());
    }
    else if (modelWanted || autoLevel.takeNewModelPoints())
        autoLevel.noteModel (chainModel());
    else if (++ticksSinceHeardModel >= ticksPerHeardModel && curvesMoveTheChain())
    {
        ticksSinceHeardModel = 0;
        autoLevel.hearModel (chainModel(), ticksPerHeardModel * controlPeriod);
    }
    modelWanted = false;
    // A response built for a patch still to come is not played until that patch is.
    if (! responseAwaitsPatch())
        heardResponseSerial = responseLoudness->serial;
    if (warmNewLoops && ! warmingOutgoing)
    {
        warmNewLoops = false;
        const qv::ResonatorParams values { cutoffTargetHz, smoothRes.getCurrent(), smoothDamp.getCurrent(), smoothDrive.getCurrent(),
                                           smoothSpread.getCurrent() };
        loopWarmer.start (values, resonatorRingIn() > 0 ? (int) (qv::LoopWarmer::historySeconds * getSampleRate()) : 0);
    }

    // The gate's settings for the samples from here on; a tick that changes nothing adds no segment.
    GateSegment gate { position, envonValue.isOn(), envelopeSettings() };
    const auto& s = gate.settings;
    const auto& c = currentGate.settings;
    const auto same = gate.on == currentGate.on && s.thresholdDb == c.thresholdDb && s.attackMs == c.attackMs
                   && s.decayMs == c.decayMs && s.sustain == c.sustain && s.releaseMs == c.releaseMs && s.depth == c.depth;
    if (same)
        return;

    currentGate = gate;
    auto& last = gateSegments[(size_t) numGateSegments - 1];
    if (last.start == position)
        last = gate;
    else if (numGateSegments < (int) gateSegments.size())
        gateSegments[(size_t) numGateSegments++] = gate;
}

int QuorvelAudioProcessor::resonatorRingIn() const noexcept
{
    // A loop fills as 1 - g^n over its n-th pass: within a tenth of its ring, in amplitude, after
    // log 0.1 / log g passes of the longest line.
    const auto value = [this] (qv::ModDest d) { return tickValues[(size_t) d]; };
    const auto feedback = qv::Resonator::feedback (value (qv::ModDest::Resonance));
    if (value (qv::ModDest::Mix) < 0.01f || feedback < 0.05f)
        return 0;
    const auto passes = std::log (0.1f) / std::log (feedback);
    const auto rate = resonatorStage.getSampleRate();
    const auto longest = qv::Resonator::lineDelay ((float) rate * qv::Resonator::loopSeconds (cutoffTargetHz), qv::Resonator::numLines - 1, 1,
                                                   value (qv::ModDest::Spread));
    return (int) juce::jmin (maxRingInSeconds * rate, (double) (passes * longest));
}

void QuorvelAudioProcessor::predictLevelCorrection() noexcept
{
    // A new patch that Auto Level cannot bring to its level within its range gets the rest from
    // the trim at once, as its level correction would give it only 1.85 s later; the measurement
    // then moves it by what it hears. Nothing found for the patch before carries over: the model
    // is the new patch's, weighed against what the stage heard of the old one.
    predictCorrection = false;
    if (! autolevelValue.isOn())
        return;
    // The model once: the gate's forecast needs the chain's level before the gate, and the model
    // then takes the forecast.
    auto model = chainModel();
    gateForecastGain = model.gate ? gateForecast.powerGain (envelopeSettings(), autoLevel.levelBeforeGate (model)) : 0.0f;
    model.gateGain = gateForecastGain;
    autoLevel.noteRingIn (resonatorRingIn());
    const auto predicted = juce::jlimit (qv::LevelCorrection::lowestDb, qv::LevelCorrection::highestDb,
                                         autoLevel.beyondRangeDb (model));
    if (predicted == playedCorrectionDb)
        return;
    playedCorrectionDb = predicted;
    levelCorrectionDb.store (predicted, std::memory_order_relaxed);
    updateTargets();
    // The trim's move is part of the change, not one of its own.
    watchLoudness();
}

QuorvelAudioProcessor::Take QuorvelAudioProcessor::takePlayedValues (bool mayTakeNewPatch) noexcept
{
    // What comes with the values is read inside the same take: a new patch counted, or the flag
    // raised, is seen together with the values it came with, never with those before it.
    std::uint32_t patches = 0;
    auto raised = false;
    auto correction = 0.0f;
    const auto taken = playedParameters.take ([&]
                                              {
                                                  readCurveSlots();
                                                  patches = patchesWritten.load (std::memory_order_relaxed);
                                                  raised = patchChanged.load (std::memory_order_relaxed);
                                                  correction = levelCorrectionDb.load (std::memory_order_relaxed); });
    if (! taken)
        return takeFinishedPatch (mayTakeNewPatch);

    const auto newPatch = patches != patchesTaken || raised;
    if (newPatch && ! mayTakeNewPatch)
        return Take::held;

    playedParameters.commit();
    playPendingCurves();
    return arrive (newPatch, patches, correction);
}

QuorvelAudioProcessor::Take QuorvelAudioProcessor::takeFinishedPatch (bool mayTakeNewPatch) noexcept
{
    // A write is under way: the patch the latest one finished, when the copy is older than it.
    const auto& finished = finishedPatches.read();
    if (! playedParameters.isNewer (finished.serial))
        return Take::held;

    const auto newPatch = finished.patches != patchesTaken;
    if (newPatch && ! mayTakeNewPatch)
        return Take::held;

    playedParameters.commit (finished.values, finished.serial);
    for (size_t i = 0; i < curveSlots.size(); ++i)
    {
        audioCurves[i] = pendingCurves[i] = finished.curves[i];
        audioCurveSequences[i] = pendingCurveSequences[i] = finished.curveSequences[i];
    }
    return arrive (newPatch, finished.patches, playedCorrectionDb);
}

QuorvelAudioProcessor::Take QuorvelAudioProcessor::arrive (bool newPatch, std::uint32_t patches, float correction) noexcept
{
    if (! newPatch)
    {
        playedCorrectionDb = finiteOrZero (correction);
        return Take::values;
    }

    // A new patch starts without a correction; its measurement sets one.
    patchesTaken = patches;
    patchChanged.store (false, std::memory_order_relaxed);
    playedCorrectionDb = 0.0f;
    return Take::newPatch;
}

void QuorvelAudioProcessor::forgetTargets() noexcept
{
    // The next control tick converts every destination and sets every target.
    convertedBase.fill (std::numeric_limits<float>::quiet_NaN());
    targetKeyOn = -1;
    targetTrimFrom.fill (std::numeric_limits<float>::quiet_NaN());
    watchedRaw.fill (std::numeric_limits<float>::quiet_NaN());
    watchedTaken = false;
    modelWanted = true;
}

bool QuorvelAudioProcessor::curvesMoveTheChain() const noexcept
{
    for (const auto d : { qv::ModDest::Cutoff, qv::ModDest::Resonance, qv::ModDest::Damp, qv::ModDest::Drive, qv::ModDest::Spread,
                          qv::ModDest::Mix, qv::ModDest::FilterFreq, qv::ModDest::FilterRes, qv::ModDest::FilterMix, qv::ModDest::Output })
        if (modOffsets[(size_t) d] != 0.0f)
            return true;
    return false;
}

qv::AutoLevel::Model QuorvelAudioProcessor::chainModel() const noexcept
{
    const auto value = [this] (qv::ModDest d)
    { return tickValues[(size_t) d]; };
    const auto gain = smoothOutput.getTarget() * smoothTrim.getTarget();
    const qv::ResonatorParams resonator { cutoffTargetHz, value (qv::ModDest::Resonance), value (qv::ModDest::Damp),
                                          value (qv::ModDest::Drive), value (qv::ModDest::Spread) };
    const auto theta = value (qv::ModDest::Mix) * juce::MathConstants<float>::pi / 2.0f;
    const auto dry = std::cos (theta), wet = std::sin (theta);

    // The filter as its trapezoidal sections respond: s = j tan (pi f / rate) / g.
    const auto rate = (float) resonatorStage.getSampleRate();
    const auto filtering = fltonValue.isOn();
    const auto type = (qv::StateVariableFilter::Type) flttypeValue.index (qv::StateVariableFilter::numTypes - 1);
    const auto q = 0.5f + 9.5f * value (qv::ModDest::FilterRes);
    const auto k = q <= 0.35f ? 1.0f / 0.35f : 1.0f / q;
    const auto g = std::tan (juce::MathConstants<float>::pi * juce::jlimit (15.0f, 0.48f * rate, filterFreqTargetHz) / rate);
    const auto filterMix = value (qv::ModDest::FilterMix);
    using Complex = std::complex<float>;
    const auto filterAt = [&] (float hz) -> Complex
    {
        const Complex s (0.0f, std::tan (juce::MathConstants<float>::pi * juce::jmin (hz, 0.49f * rate) / rate) / g);
        const auto first = 1.0f / (s * s + k * s + 1.0f);
        const auto second = 1.0f / (s * s + qv::StateVariableFilter::secondStageK * s + 1.0f);
        switch (type)
        {
            case qv::StateVariableFilter::lowPass12: return first;
            case qv::StateVariableFilter::lowPass24: return first * second;
            case qv::StateVariableFilter::highPass12: return s * s * first;
            case qv::StateVariableFilter::highPass24: return s * s * first * s * s * second;
            case qv::StateVariableFilter::bandPass: return s * first;
            case qv::StateVariableFilter::notch: return (s * s + 1.0f) * first;
        }
        return 1.0f;
    };

    // The drive's make-up gain counts whole; what the saturator takes back where the loops ring
    // loud shows as a lower resonance, for the input as loud as it has been.
    const auto driven = qv::Resonator::makeUpGain (resonator.drive);
    auto played = resonator;
    {
        std::array<float, qv::AutoLevel::numBands> centres;
        for (int b = 0; b < qv::AutoLevel::numBands; ++b)
            centres[(size_t) b] = qv::AutoLevel::bandFrequency (b, qv::AutoLevel::pointsPerBand / 2);
        played.res = resonatorStage.drivenResonance (resonator, autoLevel.modelInputRms(), centres.data(),
                                                     autoLevel.modelInputShares().data(), qv::AutoLevel::numBands);
    }

    // The clip is taken as passing the level: it bends peaks only.
    const auto coherence = autoLevel.modelCoherence();
    qv::AutoLevel::Model model;
    model.wet = convolver.ironValue.isOn() ? juce::jlimit (0.0f, 1.0f, convolver.irmixValue.get()) : 0.0f;
    model.gate = envonValue.isOn();
    model.gateGain = model.gate ? gateForecastGain : 0.0f;
    // On a tone every point lies at it, and the resonator's part is worked out once.
    auto lastHz = -1.0f, lastWidth = -1.0f, resonated = 1.0f;
    qv::AutoLevel::Points gains;
    for (int b = 0; b < qv::AutoLevel::numBands; ++b)
    {
        for (int p = 0; p < qv::AutoLevel::pointsPerBand; ++p)
        {
            const auto hz = autoLevel.modelFrequency (b, p), width = autoLevel.modelWidth (b, p);
            if (hz != lastHz || width != lastWidth)
                resonated = resonatorStage.midPowerGain (hz, width, played, dry, wet * driven, coherence);
            lastHz = hz;
            lastWidth = width;
            auto power = resonated;
            if (filtering)
                power *= std::norm (1.0f + filterMix * (filterAt (hz) - 1.0f));
            gains[(size_t) (b * qv::AutoLevel::pointsPerBand + p)] = gain * gain * power;
        }
    }
    autoLevel.bandsFromPoints (gains, model.bands);

    // The response's mix at each point as its measured loudness tells it, for a response the stage
    // has not heard; on a tone, at the point that holds it.
    if (responseLoudness != nullptr && model.wet > 0.0f && responseLoudness->serial != 0)
    {
        const auto& response = *responseLoudness;
        const auto x = model.wet;
        const auto delaySeconds = 0.001f * convolver.irpreValue.get();
        for (int q = 0; q < qv::AutoLevel::numPoints; ++q)
        {
            const auto hz = autoLevel.modelFrequency (q / qv::AutoLevel::pointsPerBand, q % qv::AutoLevel::pointsPerBand);
            const auto at = (size_t) (autoLevel.modelWidth (0, 0) > 0.0f ? q : qv::AutoLevel::pointAt (hz));
            const auto cross = (response.mid[at] * std::polar (1.0f, -2.0f * juce::MathConstants<float>::pi * hz * delaySeconds)).real();
            const auto wetPower = (response.power[at] + coherence * response.alike[at]) / (1.0f + coherence);
            gains[(size_t) q] *= (1.0f - x) * (1.0f - x) + 2.0f * x * (1.0f - x) * cross + x * x * wetPower;
        }
        autoLevel.bandsFromPoints (gains, model.responded);
        model.responseKnown = true;
    }
    return model;
}

std::uint32_t QuorvelAudioProcessor::watchLoudness() noexcept
{
    // Each value on a scale where largeMove is a large move; switches and choices step by 1.
    const auto& c = convolver;
    const std::array<float, numWatched - watchedFilterOn> others {
        fltonValue.get(),
        (float) flttypeValue.index (qv::StateVariableFilter::numTypes - 1),
        c.ironValue.get(),
        envonValue.get(),
        clipValue.get(),
        keyonValue.get(),
        c.irmixValue.get(),
        0.5f * c.irwidthValue.get(),
        (autogainValue.get() + playedCorrectionDb) * (largeMove / 0.5f),
    };

    for (int d = 1; d < qv::numDestinations; ++d)
    {
        // Converted only when it moved: the conversion of a skewed range costs a power.
        const auto raw = destValues[(size_t) d].get();
        if (destParams[(size_t) d] != nullptr && ! (raw == watchedRaw[(size_t) d]))
        {
            watchedRaw[(size_t) d] = raw;
            watchedNow[(size_t) d] = destParams[(size_t) d]->convertTo0to1 (raw);
        }
    }
    std::copy (others.begin(), others.end(), watchedNow.begin() + watchedFilterOn);

    std::uint32_t changed = 0;
    for (size_t i = 0; i < watchedNow.size(); ++i)
        if (! (std::abs (watchedNow[i] - watchedAtChange[i]) <= largeMove))
            changed |= 1u << i;

    const auto told = watchedTaken && autolevelValue.isOn() ? changed : 0u;
    if (changed != 0 || ! watchedTaken)
        watchedAtChange = watchedNow;
    watchedTaken = true;
    return told;
}

int QuorvelAudioProcessor::changeLength (std::uint32_t changed) const noexcept
{
    // The longest glide or fade the change has just started, from the tick on.
    auto length = 0;
    for (const auto* s : { &smoothCutoff, &smoothRes, &smoothDamp, &smoothDrive, &smoothSpread, &smoothMix, &smoothOutput,
                           &smoothTrim, &smoothFilterFreq, &smoothFilterRes, &smoothFilterMix, &filterTypeFade, &patchFade })
        length = juce::jmax (length, s->getStepsLeft());

    const auto rate = resonatorStage.getSampleRate();
    // The response's wet mix fades over its own ramp once the stage sees the change.
    if ((changed & responseBits) != 0)
        length = juce::jmax (length, convolver.wetSmoother.getRampLength());
    // The gate, switched on or set anew, makes its attack and decay (or glides) before it holds;
    // switched off, it fades its effect out.
    const auto gateSettings = watchedBit (qv::numDestinations) - watchedBit ((int) qv::ModDest::EnvThreshold);
    const auto gateSwitched = (changed & watchedBit (watchedEnvelopeOn)) != 0;
    if (envonValue.isOn() && ((changed & gateSettings) != 0 || gateSwitched))
    {
        const auto seconds = 0.001 * (tickValues[(size_t) qv::ModDest::EnvAttack] + tickValues[(size_t) qv::ModDest::EnvDecay]);
        length = juce::jmax (length, (int) (juce::jlimit (qv::EnvelopeGate::glideSeconds, 0.3, seconds) * rate));
    }
    else if (gateSwitched)
    {
        length = juce::jmax (length, (int) (qv::EnvelopeGate::fadeOutSeconds * rate));
    }
    return length;
}

void QuorvelAudioProcessor::updateTargets() noexcept
{
    std::array<bool, qv::numDestinations> moved {};

    for (int d = 1; d < qv::numDestinations; ++d)
    {
        auto* param = destParams[(size_t) d];
        if (param == nullptr)
            continue;

        // Modulation adds in the parameter's normalised, skewed range. Both parts are finite (the
        // live value counts NaN as the default; curves and amounts are finite), and so is the sum.
        const auto base = destValues[(size_t) d].get();
        const auto offset = modOffsets[(size_t) d];
        if (base == convertedBase[(size_t) d] && offset == convertedOffset[(size_t) d])
            continue;

        convertedBase[(size_t) d] = base;
        convertedOffset[(size_t) d] = offset;
        auto norm = param->convertTo0to1 (base) + offset;
        norm = std::isfinite (norm) ? juce::jlimit (0.0f, 1.0f, norm) : param->getDefaultValue();
        tickNorms[(size_t) d] = norm;
        tickValues[(size_t) d] = param->convertFrom0to1 (norm);
        moved[(size_t) d] = true;
    }

    auto value = [this] (qv::ModDest d)
    { return tickValues[(size_t) d]; };

    const auto keyOn = keyonValue.isOn() ? 1 : 0;
    if (moved[(size_t) qv::ModDest::Cutoff] || keyOn != targetKeyOn)
    {
        targetKeyOn = keyOn;
        auto cutoff = value (qv::ModDest::Cutoff);
        if (keyOn != 0)
            cutoff = qv::snapToSemitone (cutoff);
        cutoffTargetHz = cutoff;
        // A loop that shortens raises the pitch of all that rings in it, and again on every pass:
        // a glide from the bottom of the range takes longer than the usual ramp, so that the loops
        // never shorten faster than maxLoopShortening. Every other glide keeps its ramp time.
        // Just prepared, the lines hold nothing to glide: the tuning is there at once.
        const auto loop = qv::Resonator::loopSeconds (cutoff);
        const auto shortening = smoothCutoff.getCurrent() - loop;
        auto length = smoothCutoff.getRampLength();
        if (length > 0 && shortening > 0.0f)
            length = juce::jmax (length, (int) std::ceil (shortening / maxLoopShortening * resonatorStage.getSampleRate()));
        if (cutoffAtRest)
            smoothCutoff.setCurrentAndTarget (loop);
        else
            smoothCutoff.setTarget (loop, length);
        cutoffAtRest = false;
    }

    const struct
    {
        qv::ModDest dest;
        qv::LinearSmoother& smoother;
    } plain[] {
        { qv::ModDest::Resonance, smoothRes },
        { qv::ModDest::Damp, smoothDamp },
        { qv::ModDest::Drive, smoothDrive },
        { qv::ModDest::Spread, smoothSpread },
        { qv::ModDest::Mix, smoothMix },
        { qv::ModDest::FilterRes, smoothFilterRes },
    };
    const auto setTarget = [this] (qv::LinearSmoother& smoother, float target)
    {
        if (jumpToTargets)
            smoother.setCurrentAndTarget (target);
        else
            smoother.setTarget (target);
    };

    for (const auto& p : plain)
        if (moved[(size_t) p.dest])
            setTarget (p.smoother, value (p.dest));

    // The filter glides in octaves: a glide in Hz from the bottom of the range would cross the
    // lowest octaves, where the tone is, in its first millisecond.
    if (moved[(size_t) qv::ModDest::FilterFreq])
    {
        filterFreqTargetHz = value (qv::ModDest::FilterFreq);
        const auto octaves = std::log2 (juce::jmax (1.0f, filterFreqTargetHz));
        if (jumpToTargets)
        {
            smoothFilterFreq.setCurrentAndTarget (octaves);
        }
        else
        {
            // A sweep across much of the range takes longer than the ramp: a resonant filter
            // swept through the tone faster than maxFilterSweep octaves a second zips.
            const auto sweep = std::abs (octaves - smoothFilterFreq.getCurrent());
            const auto length = juce::jmax (smoothFilterFreq.getRampLength(),
                                            (int) std::ceil (sweep / maxFilterSweep * resonatorStage.getSampleRate()));
            smoothFilterFreq.setTarget (octaves, length);
        }
    }

    // A filter that does not sound has nothing to glide from: its frequency and resonance wait at
    // their targets, so that switched on it fades in where it is set rather than sweeping there.
    if (! filterOn)
    {
        smoothFilterFreq.setCurrentAndTarget (smoothFilterFreq.getTarget());
        smoothFilterRes.setCurrentAndTarget (smoothFilterRes.getTarget());
    }

    // Switched off, the filter's mix fades to 0 (a target equal to the present one starts nothing).
    setTarget (smoothFilterMix, filterWasOn ? value (qv::ModDest::FilterMix) : 0.0f);

    if (moved[(size_t) qv::ModDest::Output])
        setTarget (smoothOutput, decibelsToGain (value (qv::ModDest::Output)));

    const std::array<float, 3> trimFrom { autolevelValue.isOn() ? 1.0f : 0.0f, autogainValue.get(), playedCorrectionDb };
    if (trimFrom != targetTrimFrom)
    {
        targetTrimFrom = trimFrom;
        setTarget (smoothTrim, qv::isSwitchOn (trimFrom[0]) ? decibelsToGain (trimFrom[1] + trimFrom[2]) : 1.0f);
    }
}

void QuorvelAudioProcessor::processSamples (juce::AudioBuffer<float>& buffer, int numSamples,
                                            double bpm, double ppq, bool playing) noexcept
{
    resonatorPeak = filterPeak = 0.0f;

    // The stretch starts with the gate settings of the last tick.
    currentGate.start = 0;
    gateSegments[0] = currentGate;
    numGateSegments = 1;

    const auto quartersPerSample = bpm / (60.0 * resonatorStage.getSampleRate());

    for (int position = 0; position < numSamples;)
    {
        if (samplesToNextTick <= 0)
        {
            controlTick (position, bpm, ppq + position * quartersPerSample, playing);
            samplesToNextTick = controlPeriod;
        }

        const auto length = juce::jmin (samplesToNextTick, numSamples - position);
        renderSamples (buffer, position, length);
        samplesToNextTick -= length;
        position += length;
    }

    for (int d = 1; d < qv::numDestinations; ++d)
        modulatedValues[(size_t) d].store (tickNorms[(size_t) d], std::memory_order_relaxed);
}

void QuorvelAudioProcessor::renderSamples (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    const auto* dryLeft = dryBuffer.getReadPointer (0, start);
    const auto* dryRight = dryBuffer.getReadPointer (1, start);
    auto* outLeft = buffer.getWritePointer (0, start);
    auto* outRight = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, start) : nullptr;

    // Held in locals over the loop: the calls inside it could otherwise make the compiler reload them.
    auto resPeak = resonatorPeak, postFilterPeak = filterPeak;
    auto angle = mixAngle, dry = dryGain, wet = wetGain;
    const auto filtering = filterOn;
    const auto type = filterType;

    // The resonator takes a stretch at a time with its values for every sample (its states stay in
    // registers); the rest follows sample by sample. Each smoother steps once per sample either way.
    constexpr int stretch = renderStretch;
    qv::ResonatorParams params[stretch];
    float wetLefts[stretch], wetRights[stretch];
    // While a new patch fades in, its chain takes the input as it fades in.
    float fadedLefts[stretch], fadedRights[stretch], shares[stretch], drops[stretch];

    for (int base = 0; base < numSamples; base += stretch)
    {
        const auto count = juce::jmin (stretch, numSamples - base);
        const auto crossfading = patchCrossfading();
        const auto* inLeft = dryLeft + base;
        const auto* inRight = dryRight + base;
        if (crossfading)
        {
            // Smoothstep: no corner where a fade starts or ends.
            auto smooth = [] (float x)
            { return x * x * (3.0f - 2.0f * x); };
            for (int j = 0; j < count; ++j)
            {
                const auto in = smooth (patchFade.next());
                shares[j] = 1.0f - in;
                drops[j] = outgoingDrop.next();
                fadedLefts[j] = inLeft[j] * in;
                fadedRights[j] = inRight[j] * in;
            }
            inLeft = fadedLefts;
            inRight = fadedRights;
        }

        for (int j = 0; j < count; ++j)
        {
            // The tuning in Hz from the gliding loop length; exactly the target once there.
            const auto loop = smoothCutoff.next();
            const auto cutoff = smoothCutoff.isRamping() ? qv::Resonator::tuningForLoop (loop) : cutoffTargetHz;
            params[j] = { cutoff, smoothRes.next(), smoothDamp.next(), smoothDrive.next(), smoothSpread.next() };
            wetLefts[j] = inLeft[j];
            wetRights[j] = inRight[j];
        }
        resonatorStage.process (wetLefts, wetRights, params, count);
        if (! warmingOutgoing)
            loopWarmer.process (resonatorStage, dryLeft + base, dryRight + base, wetLefts, wetRights, params, count);

        for (int j = 0; j < count; ++j)
        {
            const auto i = base + j;
            const auto wetLeft = wetLefts[j], wetRight = wetRights[j];
            resPeak = absMax (resPeak, wetLeft, wetRight);

            // Equal-power blend of dry and resonator; one sin and cos per change of the mix.
            const auto theta = smoothMix.next() * juce::MathConstants<float>::pi / 2.0f;
            if (! (theta == angle))
            {
                angle = theta;
                dry = std::cos (theta);
                wet = std::sin (theta);
            }

            const auto gain = smoothOutput.next() * smoothTrim.next();
            auto left = (dry * inLeft[j] + wet * wetLeft) * gain;
            auto right = (dry * inRight[j] + wet * wetRight) * gain;

            if (filtering)
            {
                const auto octaves = smoothFilterFreq.next();
                const auto cutoff = smoothFilterFreq.isRamping() ? std::exp2 (octaves) : filterFreqTargetHz;
                const auto resonance = smoothFilterRes.next();
                const auto mix = smoothFilterMix.next();
                const auto crossfading = filterTypeFade.isRamping();
                const auto typeWeight = filterTypeFade.next();

                // A mix this close to 0 leaves the signal and the filter's states untouched.
                if (mix > 0.0005f)
                {
                    auto filteredLeft = left, filteredRight = right;
                    if (crossfading)
                        filter.process (filteredLeft, filteredRight, filterFromType, type, typeWeight, cutoff, resonance);
                    else
                        filter.process (filteredLeft, filteredRight, type, cutoff, resonance);
                    left += mix * (filteredLeft - left);
                    right += mix * (filteredRight - right);
                }
            }

            outLeft[i] = left;
            if (outRight != nullptr)
                outRight[i] = right;
            postFilterPeak = absMax (postFilterPeak, left, right);
        }

        if (crossfading)
        {
            renderOutgoing (dryLeft + base, dryRight + base, shares, drops, outLeft + base, outRight != nullptr ? outRight + base : nullptr, count);
            if (warmingOutgoing && ! patchCrossfading())
            {
                loopWarmer.stop();
                warmingOutgoing = false;
            }
            for (int j = 0; j < count; ++j)
                postFilterPeak = absMax (postFilterPeak, outLeft[base + j], outRight != nullptr ? outRight[base + j] : 0.0f);
        }
    }

    resonatorPeak = resPeak;
    filterPeak = postFilterPeak;
    mixAngle = angle;
    dryGain = dry;
    wetGain = wet;
}

//==============================================================================
void QuorvelAudioProcessor::startPatchCrossfade() noexcept
{
    // The chain as it sounds now, held where it stands.
    outgoing.params = { smoothCutoff.isRamping() ? qv::Resonator::tuningForLoop (smoothCutoff.getCurrent()) : cutoffTargetHz,
                        smoothRes.getCurrent(), smoothDamp.getCurrent(), smoothDrive.getCurrent(), smoothSpread.getCurrent() };
    const auto theta = smoothMix.getCurrent() * juce::MathConstants<float>::pi / 2.0f;
    outgoing.dry = std::cos (theta);
    outgoing.wet = std::sin (theta);
    outgoing.gain = smoothOutput.getCurrent() * smoothTrim.getCurrent();
    outgoing.filtering = filterOn;
    outgoing.typeCrossfade = filterTypeFade.isRamping();
    outgoing.fromType = filterFromType;
    outgoing.type = filterType;
    outgoing.typeWeight = filterTypeFade.getCurrent();
    outgoing.cutoff = smoothFilterFreq.isRamping() ? std::exp2 (smoothFilterFreq.getCurrent()) : filterFreqTargetHz;
    outgoing.resonance = smoothFilterRes.getCurrent();
    outgoing.mix = smoothFilterMix.getCurrent();

    // What rings in it goes with it; the new chain starts from rest, and its loops hear the input
    // before the change again once the first tick has given them their values.
    warmingOutgoing = loopWarmer.isHeard();
    if (! warmingOutgoing)
        loopWarmer.stop();
    warmNewLoops = true;
    outgoingResonator.swapState (resonatorStage);
    std::swap (outgoingFilter, filter);
    resonatorStage.reset();
    filter.reset();

    // The new chain takes the new settings at once: the tick that follows converts every
    // destination and sets every smoother where it should be.
    filterOn = false;
    filterTypeFade.setCurrentAndTarget (1.0f);
    cutoffAtRest = true;
    forgetTargets();
    jumpToTargets = true;

    patchFade.setCurrentAndTarget (0.0f);
    patchFade.setTarget (1.0f);
    outgoingDrop.setCurrentAndTarget (1.0f);
    outgoingDrop.setTarget (patchDropTo);
}

void QuorvelAudioProcessor::renderOutgoing (const float* dryLeft, const float* dryRight, const float* shares,
                                            const float* drops, float* left, float* right, int numSamples) noexcept
{
    constexpr int stretch = renderStretch;
    jassert (numSamples <= stretch);
    qv::ResonatorParams params[stretch];
    float wetLefts[stretch], wetRights[stretch];
    for (int j = 0; j < numSamples; ++j)
    {
        params[j] = outgoing.params;
        wetLefts[j] = dryLeft[j];
        wetRights[j] = dryRight[j];
    }
    outgoingResonator.process (wetLefts, wetRights, params, numSamples);
    if (warmingOutgoing)
        loopWarmer.process (outgoingResonator, dryLeft, dryRight, wetLefts, wetRights, params, numSamples);

    const auto& o = outgoing;
    const auto filtered = o.filtering && o.mix > 0.0005f;
    const auto keepsDry = ! filtered;
    for (int j = 0; j < numSamples; ++j)
    {
        auto l = (o.dry * dryLeft[j] + o.wet * wetLefts[j]) * o.gain;
        auto r = (o.dry * dryRight[j] + o.wet * wetRights[j]) * o.gain;

        if (filtered)
        {
            auto filteredLeft = l, filteredRight = r;
            if (o.typeCrossfade)
                outgoingFilter.process (filteredLeft, filteredRight, o.fromType, o.type, o.typeWeight, o.cutoff, o.resonance);
            else
                outgoingFilter.process (filteredLeft, filteredRight, o.type, o.cutoff, o.resonance);
            l += o.mix * (filteredLeft - l);
            r += o.mix * (filteredRight - r);
        }

        // Unfiltered, its plain dry part fades out as the new chain's fades in, so that a dry
        // signal both patches pass keeps its level; what the patch made of it is dropped at once.
        // A filter's colour on the dry is dropped with the rest: kept apart from it, the dry would
        // lose the filter within a millisecond.
        const auto dryLeftPart = keepsDry ? o.dry * dryLeft[j] * o.gain : 0.0f;
        const auto dryRightPart = keepsDry ? o.dry * dryRight[j] * o.gain : 0.0f;
        left[j] += shares[j] * (dryLeftPart + drops[j] * (l - dryLeftPart));
        if (right != nullptr)
            right[j] += shares[j] * (dryRightPart + drops[j] * (r - dryRightPart));
    }
}
