#include "PluginProcessor.h"

// The processor's side of the offline level match: the patch it reads and the trim it sets.

qv::LevelMatchPatch QuorvelAudioProcessor::levelMatchPatch() const
{
    // The live values: just after a roll or a restore the tree's stored properties can still
    // hold the previous patch, and the audio thread's copy does until the patch is levelled.
    auto dest = [this] (qv::ModDest d) { return destValues[(size_t) d].inTree().get(); };

    qv::LevelMatchPatch p;
    p.resonator = { dest (qv::ModDest::Cutoff), dest (qv::ModDest::Resonance), dest (qv::ModDest::Damp),
                    dest (qv::ModDest::Drive), dest (qv::ModDest::Spread) };
    if (keyonValue.inTree().isOn())
        p.resonator.freq = qv::snapToSemitone (p.resonator.freq);

    p.mix = dest (qv::ModDest::Mix);
    p.outputDb = dest (qv::ModDest::Output);
    p.filterOn = fltonValue.inTree().isOn();
    p.filterType = (qv::StateVariableFilter::Type) flttypeValue.inTree().index (qv::StateVariableFilter::numTypes - 1);
    p.filterFreq = dest (qv::ModDest::FilterFreq);
    p.filterRes = dest (qv::ModDest::FilterRes);
    p.filterMix = dest (qv::ModDest::FilterMix);
    p.softClip = clipValue.inTree().isOn();
    p.envelopeAllowanceDb = qv::envelopeAllowanceDb (envonValue.inTree().isOn(), dest (qv::ModDest::EnvSustain),
                                                     dest (qv::ModDest::EnvDepth));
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
