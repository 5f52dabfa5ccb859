#include "PluginProcessor.h"

#include "BinaryData.h"
#include "OutsideText.h"
#include "RegularFile.h"

#include <algorithm>

// The impulse-response bank: factory responses built into the plug-in and the user's own files.

namespace
{
constexpr auto factoryPrefix = "factory:";
constexpr auto filePrefix = "file:";
constexpr const char* userFileEndings[] { ".wav", ".aiff", ".aif", ".flac" };

constexpr auto irRefProperty = "irRef";
constexpr auto irPathProperty = "irPath";

bool isImpulseResponseEntry (int index)
{
    return juce::String (BinaryData::originalFilenames[index]).endsWithIgnoreCase (".wav");
}

// Factory name to resource name: blanks and dashes become underscores, then "_wav".
juce::String resourceNameFor (const juce::String& factoryName)
{
    return factoryName.replaceCharacter (' ', '_').replaceCharacter ('-', '_') + "_wav";
}

// The bytes of a factory response: the exact resource name first, then the original file names
// of the impulse responses (never the images) ignoring case.
const char* findFactoryResponse (const juce::String& name, int& size)
{
    if (auto* data = BinaryData::getNamedResource (resourceNameFor (name).toRawUTF8(), size))
        return data;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (isImpulseResponseEntry (i)
            && juce::String (BinaryData::originalFilenames[i]).dropLastCharacters (4).equalsIgnoreCase (name))
            return BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);

    size = 0;
    return nullptr;
}

// Paths from a state or a preset count only when absolute: a relative or "~" path would resolve
// against whatever folder the host happens to run in.
bool isAcceptedPath (const juce::String& path)
{
    return path.isNotEmpty() && ! path.startsWithChar ('~') && juce::File::isAbsolutePath (path);
}
} // namespace

const juce::StringArray& QuorvelAudioProcessor::factoryImpulseNames()
{
    static const juce::StringArray names = []
    {
        juce::StringArray list;
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
            if (isImpulseResponseEntry (i))
                list.add (juce::String (BinaryData::originalFilenames[i]).dropLastCharacters (4));

        list.sortNatural();
        return list;
    }();

    return names;
}

juce::String QuorvelAudioProcessor::impulseRefOf (const juce::ValueTree& state)
{
    const auto ref = state.getProperty (irRefProperty).toString();
    return ref.isNotEmpty() ? ref : state.getProperty (irPathProperty).toString();
}

juce::String QuorvelAudioProcessor::currentImpulseRefFromState() const
{
    const juce::ScopedLock sl (stateLock);
    return impulseRefOf (apvts.state);
}

juce::String QuorvelAudioProcessor::currentIrRef() const
{
    const juce::ScopedLock sl (stateLock);
    return convolver.currentIrRef;
}

juce::String QuorvelAudioProcessor::impulseRefusal (const juce::String& ref) const
{
    const juce::ScopedLock sl (stateLock);
    return ref == refusedImpulseRef ? impulseRefusalReason : juce::String();
}

bool QuorvelAudioProcessor::loadImpulseRef (const juce::String& ref)
{
    return ref.isNotEmpty() && applyImpulse (prepareImpulseRef (ref));
}

bool QuorvelAudioProcessor::loadImpulseResponse (const juce::File& file)
{
    return applyImpulse (prepareImpulseFile (file));
}

QuorvelAudioProcessor::PreparedImpulse QuorvelAudioProcessor::prepareImpulseRef (const juce::String& ref)
{
    if (ref.isEmpty())
        return {};

    if (ref.startsWith (factoryPrefix))
    {
        PreparedImpulse prepared;
        prepared.asked = prepared.ref = ref;
        prepared.data = findFactoryResponse (ref.substring (juce::String (factoryPrefix).length()), prepared.size);
        if (prepared.data == nullptr)
            prepared.problem = "there is no factory response of that name";
        return prepared;
    }

    const auto path = ref.startsWith (filePrefix) ? ref.substring (juce::String (filePrefix).length()) : ref;
    auto prepared = isAcceptedPath (path) ? prepareImpulseFile (juce::File (path)) : PreparedImpulse();
    prepared.asked = ref;
    if (! isAcceptedPath (path))
        prepared.problem = "its path is not absolute";
    return prepared;
}

QuorvelAudioProcessor::PreparedImpulse QuorvelAudioProcessor::prepareImpulseFile (const juce::File& file)
{
    // A path JUCE took unchecked (a file chooser's answer) could be saved in the state but never
    // read back from it as text.
    if (! qv::isUtf8 (file.getFullPathName()))
    {
        PreparedImpulse refused;
        refused.asked = filePrefix + qv::readableText (file.getFullPathName());
        refused.problem = "its name is not UTF-8";
        return refused;
    }

    // Read whole, here, once: the engine is handed the response itself, never the file again.
    PreparedImpulse prepared;
    prepared.asked = prepared.ref = filePrefix + file.getFullPathName();
    prepared.response = qv::readImpulseFile (file, &prepared.problem);
    return prepared;
}

bool QuorvelAudioProcessor::applyImpulse (const PreparedImpulse& prepared)
{
    // The engine request, currentIrRef and "irRef" change together, also against a state restore
    // on another thread.
    const juce::ScopedLock sl (stateLock);

    if (prepared.data != nullptr)
    {
        if (prepared.size > 0)
        {
            // Read in place by the loader thread: the bytes are static and never copied.
            tieResponseToPatch();
            convolver.requestResponse (prepared.data, (size_t) prepared.size);
            convolver.currentIrRef = prepared.ref;
            convolver.irLoaded = true;
        }

        setStateProperty (irRefProperty, prepared.ref);
        return prepared.size > 0;
    }

    // An unknown factory name, a path that is not absolute, or a file that is missing, a folder,
    // not a regular file, or that the engine would refuse changes nothing: the engine keeps its
    // response and the state keeps naming it, so what plays and what is saved agree. (A restored
    // state that names a missing file still names it: the restore put it there.)
    if (prepared.response == nullptr)
    {
        refusedImpulseRef = prepared.asked;
        impulseRefusalReason = prepared.problem;
        return false;
    }

    // Cut at 20 s when it was read: beyond that a response costs memory and CPU for nothing.
    tieResponseToPatch();
    convolver.requestResponse (prepared.response);
    convolver.currentIrRef = prepared.ref;
    convolver.irLoaded = true;
    setStateProperty (irRefProperty, prepared.ref);
    return true;
}

juce::StringArray QuorvelAudioProcessor::allImpulseRefs() const
{
    juce::StringArray refs;
    for (const auto& name : factoryImpulseNames())
        refs.add (factoryPrefix + name);

    const auto current = currentImpulseRefFromState();
    if (! current.startsWith (filePrefix))
        return refs;

    const auto path = current.substring (juce::String (filePrefix).length());
    if (! isAcceptedPath (path))
        return refs;

    const auto folder = juce::File (path).getParentDirectory();
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return refs;

    // A pipe or a device named like an audio file is no response to offer, nor a link, which may
    // lead out of the folder. A name that is not UTF-8 could not be kept in the state as text.
    std::vector<juce::File> files;
    const auto caseMatters = juce::File::areFileNamesCaseSensitive();
    for (const auto& entry : qv::folderEntries (folder))
    {
        const auto file = qv::childFile (folder, entry.name);
        if (std::none_of (std::begin (userFileEndings), std::end (userFileEndings), [&entry, caseMatters] (const char* ending)
                          { return caseMatters ? entry.name.endsWith (ending) : entry.name.endsWithIgnoreCase (ending); }))
            continue;
        if (! entry.isUtf8)
        {
            qv::warnOnce ("Quorvel Sarnet: the response \"" + file.getFullPathName() + "\" is not listed: its name is not UTF-8");
            continue;
        }
        if (qv::isRegularFile (file, qv::Links::refuse))
            files.push_back (file);
    }

    // By name ignoring case; names equal but for case are ordered exactly, so the list is stable.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        const auto byCase = a.getFileName().compareIgnoreCase (b.getFileName());
        return byCase != 0 ? byCase < 0 : a.getFileName().compare (b.getFileName()) < 0;
    });

    for (const auto& file : files)
        refs.add (filePrefix + file.getFullPathName());

    return refs;
}
