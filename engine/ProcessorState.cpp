#include "PluginProcessor.h"

#include <cmath>
#include <cstring>
#include <set>

// Saving and restoring the plug-in state: the tree's XML in JUCE's binary wrapping.

namespace
{
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

// The parameters the impulse-response stage added; older states lack them.
const char* const impulseParameterIds[] { "iron", "irmix", "irpre", "irwidth" };

// The XML of a state blob, or null when it does not unwrap or parse. JUCE's parser accepts a
// document cut off inside its root tag; a whole document ends with '>'.
std::unique_ptr<juce::XmlElement> unwrapState (const void* data, int sizeInBytes)
{
    constexpr char magic[] { 'V', 'C', '2', '!' };

    if (data == nullptr || sizeInBytes < 9 || std::memcmp (data, magic, sizeof (magic)) != 0)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8, std::min (length, sizeInBytes - 8));
    if (text.isEmpty() || ! text.trimEnd().endsWithChar ('>'))
        return {};

    return juce::parseXML (text);
}

float realDefault (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

bool hasChildWithId (const juce::ValueTree& tree, const juce::String& id)
{
    return tree.getChildWithProperty (idProperty, id).isValid();
}
} // namespace

//==============================================================================
void QuorvelAudioProcessor::setStateProperty (const juce::Identifier& key, const juce::var& value)
{
    const juce::ScopedLock sl (stateLock);
    apvts.state.setProperty (key, value, nullptr);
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
void QuorvelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = copyStateTree();
    if (! state.isValid())
        return;

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void QuorvelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A blob that does not unwrap, parse or carry our root changes nothing. The root is compared
    // ignoring case, without XmlElement::hasTagName, which asserts on a case difference.
    auto xml = unwrapState (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType))
        return;

    // The tree keeps its own type whatever case the file used.
    xml->setTagName (stateType);
    auto tree = juce::ValueTree::fromXml (*xml);

    // A "nan" or "inf" from a damaged project would pass straight into the parameter.
    for (auto child : tree)
    {
        if (! child.hasProperty (valueProperty))
            continue;

        if (auto* parameter = apvts.getParameter (child.getProperty (idProperty).toString()))
            if (! std::isfinite ((double) child.getProperty (valueProperty)))
                child.setProperty (valueProperty, realDefault (*parameter), nullptr);
    }

    // States from before the impulse-response stage: its parameters at their defaults.
    for (auto* id : impulseParameterIds)
    {
        if (hasChildWithId (tree, id))
            continue;

        if (auto* parameter = apvts.getParameter (id))
        {
            juce::ValueTree param (paramType);
            param.setProperty (idProperty, id, nullptr);
            param.setProperty (valueProperty, realDefault (*parameter), nullptr);
            tree.appendChild (param, nullptr);
        }
    }

    // The stage stays on only when the state names a response.
    if (tree.getProperty ("irRef").toString().isEmpty() && tree.getProperty ("irPath").toString().isEmpty())
        for (auto child : tree)
            if (child.getProperty (idProperty).toString() == "iron")
                child.setProperty (valueProperty, 0.0f, nullptr);

    {
        const juce::ScopedLock sl (stateLock);

        // JUCE resets a parameter the new tree has no child for to its default; it keeps its
        // current value instead, written into the tree so that the next save carries it.
        std::set<juce::String> ids;
        for (const auto& child : tree)
            ids.insert (child.getProperty (idProperty).toString());

        for (auto* p : getParameters())
        {
            if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
            {
                const auto& id = parameter->getParameterID();
                if (ids.count (id) != 0)
                    continue;

                juce::ValueTree param (paramType);
                param.setProperty (idProperty, id, nullptr);
                param.setProperty (valueProperty, apvts.getRawParameterValue (id)->load(), nullptr);
                tree.appendChild (param, nullptr);
            }
        }

        // Held through the reloads, so that the curve slots and the response follow the tree that
        // was put in, even while another thread writes properties.
        replaceWholeState (tree);
        loadCurvesFromState();

        const auto ref = currentImpulseRefFromState();
        if (ref.isNotEmpty())
            loadImpulseRef (ref);
        else if (! factoryImpulseNames().isEmpty())
            loadImpulseRef ("factory:" + factoryImpulseNames()[0]); // loaded, but the stage stays off
    }

    matchOutputLevel();

    // The correction is cleared before the flag that the audio thread takes is raised.
    levelCorrectionDb.store (0.0f, std::memory_order_relaxed);
    patchChanged.store (true, std::memory_order_release);
}
