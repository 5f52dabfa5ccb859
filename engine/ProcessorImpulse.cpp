#include "PluginProcessor.h"

#include "AudioFileLimits.h"
#include "BinaryData.h"
#include "RegularFile.h"

#include <algorithm>
#include <cmath>

// The impulse-response bank: factory responses built into the plug-in and the user's own files.

namespace
{
constexpr auto factoryPrefix = "factory:";
constexpr auto filePrefix = "file:";
constexpr auto userFilePatterns = "*.wav;*.aiff;*.aif;*.flac";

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

juce::String QuorvelAudioProcessor::currentImpulseRefFromState() const
{
    const juce::ScopedLock sl (stateLock);
    const auto ref = getStateProperty (irRefProperty).toString();
    return ref.isNotEmpty() ? ref : getStateProperty (irPathProperty).toString();
}

juce::String QuorvelAudioProcessor::currentIrRef() const
{
    const juce::ScopedLock sl (stateLock);
    return convolver.currentIrRef;
}

bool QuorvelAudioProcessor::loadImpulseRef (const juce::String& ref)
{
    if (ref.isEmpty())
        return false;

    if (ref.startsWith (factoryPrefix))
    {
        // The engine request, currentIrRef and "irRef" change together, also against a state
        // restore on another thread.
        const juce::ScopedLock sl (stateLock);

        int size = 0;
        const auto* data = findFactoryResponse (ref.substring (juce::String (factoryPrefix).length()), size);
        if (data == nullptr)
            return false;

        if (size > 0)
        {
            // Read in place by the loader thread: the bytes are static and never copied.
            convolver.requestResponse (data, (size_t) size);
            convolver.currentIrRef = ref;
            convolver.irLoaded = true;
        }

        setStateProperty (irRefProperty, ref);
        return size > 0;
    }

    const auto path = ref.startsWith (filePrefix) ? ref.substring (juce::String (filePrefix).length()) : ref;
    return isAcceptedPath (path) && loadImpulseResponse (juce::File (path));
}

bool QuorvelAudioProcessor::loadImpulseResponse (const juce::File& file)
{
    // A file that is missing, a folder, not a regular file, or that the engine would refuse
    // changes nothing: the engine keeps its response and the state keeps naming it, so what plays
    // and what is saved agree. (A restored state that names a missing file still names it: the
    // restore put it there.) It is checked as the engine will read it, its floating-point samples
    // a block at a time, outside the state lock; a pipe or a device is never read.
    const auto fileRate = qv::impulseFileRate (file);
    if (fileRate <= 0.0)
        return false;

    const juce::ScopedLock sl (stateLock);

    // Longer files are cut at 20 s: beyond that a response costs memory and CPU for nothing.
    const auto ref = filePrefix + file.getFullPathName();
    const auto maxFrames = (size_t) std::max (1.0, std::floor (qv::longestResponseSeconds * fileRate));
    convolver.requestResponse (file, maxFrames);
    convolver.currentIrRef = ref;
    convolver.irLoaded = true;
    setStateProperty (irRefProperty, ref);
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
    // lead out of the folder.
    auto files = folder.findChildFiles (juce::File::findFiles, false, userFilePatterns);
    files.removeIf ([] (const juce::File& file) { return ! qv::isRegularFile (file, qv::Links::refuse); });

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
