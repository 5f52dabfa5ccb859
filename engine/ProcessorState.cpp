#include "PluginProcessor.h"

#include "XmlInput.h"

#include <cmath>
#include <set>

// Saving and restoring the plug-in state: the tree's XML in JUCE's binary wrapping.

namespace
{
constexpr auto paramType = "PARAM";
constexpr auto idProperty = "id";
constexpr auto valueProperty = "value";

// The parameters the impulse-response stage added; older states lack them.
const char* const impulseParameterIds[] { qv::ids::iron, qv::ids::irmix, qv::ids::irpre, qv::ids::irwidth };

float realDefault (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

void appendParam (juce::ValueTree& tree, const juce::String& id, float value)
{
    juce::ValueTree param (paramType);
    param.setProperty (idProperty, id, nullptr);
    param.setProperty (valueProperty, value, nullptr);
    tree.appendChild (param, nullptr);
}

// A "nan" or "inf" from a damaged project or a hand-edited preset would pass straight into the
// parameter; it gets the parameter's default.
void replaceNonFiniteValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto child : tree)
        if (child.hasProperty (valueProperty) && ! std::isfinite ((double) child.getProperty (valueProperty)))
            if (auto* parameter = apvts.getParameter (child.getProperty (idProperty).toString()))
                child.setProperty (valueProperty, realDefault (*parameter), nullptr);
}

// States from before the impulse-response stage get its parameters at their defaults.
void addImpulseParameters (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto* id : impulseParameterIds)
        if (! tree.getChildWithProperty (idProperty, id).isValid())
            if (auto* parameter = apvts.getParameter (id))
                appendParam (tree, id, realDefault (*parameter));
}

// The stage stays on only when the state names a response.
void switchOffImpulseStageWithoutResponse (juce::ValueTree& tree)
{
    if (tree.getProperty ("irRef").toString().isNotEmpty() || tree.getProperty ("irPath").toString().isNotEmpty())
        return;

    for (auto child : tree)
        if (child.getProperty (idProperty).toString() == qv::ids::iron)
            child.setProperty (valueProperty, 0.0f, nullptr);
}

// A state saved while the patch was a roll's says so, so that it comes back as no preset's.
// The mark is the saved state's alone: the tree never holds it, nor a preset file or a history entry.
constexpr auto standingProperty = "presetStanding";
constexpr auto rolledStanding = "rolled";

// JUCE resets a parameter that the new tree has no child for to its default; it keeps its
// current value instead, written into the tree so that the next save carries it.
void keepValuesOfMissingParameters (juce::ValueTree& tree, juce::AudioProcessor& processor,
                                    juce::AudioProcessorValueTreeState& apvts)
{
    std::set<juce::String> ids;
    for (const auto& child : tree)
        ids.insert (child.getProperty (idProperty).toString());

    for (auto* p : processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (const auto id = parameter->getParameterID(); ids.count (id) == 0)
                appendParam (tree, id, apvts.getRawParameterValue (id)->load());
}
} // namespace

//==============================================================================
void QuorvelAudioProcessor::setStateProperty (const juce::Identifier& key, const juce::var& value)
{
    const juce::ScopedLock sl (stateLock);
    apvts.state.setProperty (key, value, nullptr);
}

void QuorvelAudioProcessor::removeStateProperty (const juce::Identifier& key)
{
    const juce::ScopedLock sl (stateLock);
    apvts.state.removeProperty (key, nullptr);
}

juce::var QuorvelAudioProcessor::getStateProperty (const juce::Identifier& key) const
{
    const juce::ScopedLock sl (stateLock);
    return apvts.state.getProperty (key);
}

juce::ValueTree QuorvelAudioProcessor::copyStateTree()
{
    const juce::ScopedLock sl (stateLock);
    return apvts.copyState();
}

void QuorvelAudioProcessor::replaceWholeState (const juce::ValueTree& newState)
{
    const juce::ScopedLock sl (stateLock);
    apvts.replaceState (newState.createCopy());
}

//==============================================================================
QuorvelAudioProcessor::PatchWrite::PatchWrite (QuorvelAudioProcessor& processorToWrite)
    : processor (processorToWrite), write (processor.playedParameters)
{
    processor.wholePatchWrites.fetch_add (1, std::memory_order_acq_rel);
}

QuorvelAudioProcessor::PatchWrite::~PatchWrite()
{
    // A write that made no new patch (the same state again) leaves its response to play at once.
    if (! madeNewPatch)
    {
        auto tied = processor.patchesWritten.load (std::memory_order_relaxed) + 1;
        processor.responsePatch.compare_exchange_strong (tied, 0, std::memory_order_acq_rel);
    }
    publish();
    processor.wholePatchWrites.fetch_sub (1, std::memory_order_acq_rel);
}

void QuorvelAudioProcessor::PatchWrite::publish()
{
    if (! write.finishesPatch())
        return;

    // The patch as it now stands, for the audio thread to play while the next write is under way.
    auto& finished = processor.finishedPatches.back();
    processor.playedParameters.readSources (finished.values);
    {
        const juce::ScopedLock sl (processor.curveWriteLock);
        for (size_t i = 0; i < finished.curves.size(); ++i)
        {
            finished.curves[i] = processor.curveSlots[i].curve;
            finished.curveSequences[i] = processor.curveSlots[i].sequence.load (std::memory_order_relaxed);
        }
    }
    finished.serial = write.serial();
    finished.patches = processor.patchesWritten.load (std::memory_order_relaxed);
    processor.finishedPatches.publish();
}

void QuorvelAudioProcessor::PatchWrite::newPatch() noexcept
{
    madeNewPatch = true;
    // Cleared before the patch is counted and the flag raised.
    processor.levelCorrectionDb.store (0.0f, std::memory_order_relaxed);
    processor.patchesWritten.fetch_add (1, std::memory_order_relaxed);
    processor.patchChanged.store (true, std::memory_order_release);
}

void QuorvelAudioProcessor::notePresetApplied()
{
    setPresetStanding (PresetStanding::preset);
}

bool QuorvelAudioProcessor::loadPresetState (const juce::XmlElement& preset)
{
    // The file's own settings give way to the window's; a file without them loads the same way.
    auto state = preset;
    for (const auto& key : windowSettings())
    {
        const auto live = getStateProperty (key);
        if (live.isVoid())
            state.removeAttribute (key);
        else
            state.setAttribute (key, live.toString());
    }

    juce::MemoryBlock block;
    copyXmlToBinary (state, block);
    return restoreState (block.getData(), (int) block.getSize());
}

void QuorvelAudioProcessor::applyFactoryPatch (const std::vector<std::pair<const char*, float>>& values)
{
    PatchWrite write (*this);

    std::vector<float> before;
    for (auto* parameter : getParameters())
        before.push_back (parameter->getValue());

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
    for (const auto& [id, value] : values)
        if (auto* parameter = apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    // The trim found for the patch before would play this one several dB off its level.
    matchOutputLevel();

    // The same preset again keeps its sound and its level, as the same state restored does.
    auto index = 0;
    for (auto* parameter : getParameters())
        if (parameter->getValue() != before[(size_t) index++])
        {
            write.newPatch();
            return;
        }
}

//==============================================================================
void QuorvelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = copyStateTree();
    if (! state.isValid())
        return;

    if (const auto xml = state.createXml())
    {
        if (presetStanding() == PresetStanding::rolled)
            xml->setAttribute (standingProperty, rolledStanding);

        copyXmlToBinary (*xml, destData);
    }
}

void QuorvelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool QuorvelAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    // A blob that does not unwrap, parse or carry our root changes nothing. The root is compared
    // ignoring case, without XmlElement::hasTagName, which asserts on a case difference.
    auto xml = qv::xmlFromStateBlob (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType))
        return false;

    // The tree keeps its own type whatever case the file used.
    xml->setTagName (stateType);
    auto tree = juce::ValueTree::fromXml (*xml);
    const auto savedRolled = tree.getProperty (standingProperty).toString() == rolledStanding;
    tree.removeProperty (standingProperty, nullptr);
    replaceNonFiniteValues (tree, apvts);
    addImpulseParameters (tree, apvts);
    switchOffImpulseStageWithoutResponse (tree);

    // The response the state names (without one, the first factory response, loaded while the stage
    // stays off) is made ready before the lock is taken: a user file is read here, once, so that a
    // slow disk or a large file never holds the state lock.
    auto ref = impulseRefOf (tree);
    if (ref.isEmpty() && ! factoryImpulseNames().isEmpty())
        ref = "factory:" + factoryImpulseNames()[0];
    const auto response = prepareImpulseRef (ref);

    // The audio thread plays the patch before until this one is in whole and levelled (the response
    // read above stays out of the wait). Taken before stateLock, as every whole-patch write takes them.
    PatchWrite write (*this);
    auto samePatch = false;
    {
        // Held through the reloads, so that the curve slots and the response follow the tree that
        // was put in, even while another thread writes properties.
        const juce::ScopedLock sl (stateLock);

        const auto before = currentPatch();

        keepValuesOfMissingParameters (tree, *this, apvts);

        // Held to the limit as the next save will write it (escaped characters take more room than
        // the blob gave them), so that what is applied can be saved and restored again.
        if (const auto saved = tree.createXml(); saved == nullptr || qv::savedStateBytes (*saved) > qv::maxStateBytes)
            return false;

        replaceWholeState (tree);
        loadCurvesFromState();

        if (ref.isNotEmpty())
            applyImpulse (response);

        // A roll saved as one comes back as one. Otherwise the same state again (some hosts restore
        // what they just saved) leaves the standing as it was; another is no longer the preset it
        // came from. A preset load says so right after.
        samePatch = currentPatch().isEquivalentTo (before);
        if (savedRolled)
            setPresetStanding (PresetStanding::rolled);
        else if (! samePatch)
            setPresetStanding (PresetStanding::restored);

        noteStateReplaced();
    }

    // The patch that plays again keeps its sound and its level: no crossfade, no new match.
    if (samePatch)
        return true;

    matchOutputLevel();
    write.newPatch();
    return true;
}
