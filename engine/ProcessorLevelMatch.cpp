#include "PluginProcessor.h"

// The processor's side of the offline level match: the patch it reads and the trim it sets.

qv::LevelMatchPatch QuorvelAudioProcessor::levelMatchPatch() const
{
    // The live values: just after a roll or a restore the tree's stored properties can still
    // hold the previous patch.
    auto live = [] (const qv::LiveValue& value, float fallback) { return value.exists() ? value.get() : fallback; };
    auto dest = [&] (qv::ModDest d, float fallback) { return live (destValues[(size_t) d], fallback); };

    qv::LevelMatchPatch p;
    p.resonator = { dest (qv::ModDest::Cutoff, 400.0f), dest (qv::ModDest::Resonance, 0.5f),
                    dest (qv::ModDest::Damp, 0.0f), dest (qv::ModDest::Drive, 0.0f),
                    dest (qv::ModDest::Spread, 0.35f) };
    if (live (keyonValue, 0.0f) > 0.5f)
        p.resonator.freq = qv::snapToSemitone (p.resonator.freq);

    p.mix = dest (qv::ModDest::Mix, 1.0f);
    p.outputDb = dest (qv::ModDest::Output, 0.0f);
    p.filterOn = live (fltonValue, 0.0f) > 0.5f;
    p.filterType = (qv::StateVariableFilter::Type) juce::jlimit (0, qv::StateVariableFilter::numTypes - 1,
                                                                 (int) live (flttypeValue, 0.0f));
    p.filterFreq = dest (qv::ModDest::FilterFreq, 8000.0f);
    p.filterRes = dest (qv::ModDest::FilterRes, 0.2f);
    p.filterMix = dest (qv::ModDest::FilterMix, 0.0f);
    p.softClip = live (clipValue, 0.0f) > 0.5f;
    p.envelopeAllowanceDb = qv::envelopeAllowanceDb (live (envonValue, 0.0f) > 0.5f,
                                                     dest (qv::ModDest::EnvSustain, 1.0f),
                                                     dest (qv::ModDest::EnvDepth, 1.0f));
    return p;
}

void QuorvelAudioProcessor::matchOutputLevel()
{
    const auto rate = hostSampleRate();

    // Pure arithmetic; deterministic whatever the calling thread's floating-point mode.
    juce::ScopedNoDenormals noDenormals;
    const auto trim = qv::findLevelMatchTrim (levelMatchPatch(), rate);

    if (autogainParam != nullptr)
        autogainParam->setValueNotifyingHost (autogainParam->convertTo0to1 ((float) trim));
}
