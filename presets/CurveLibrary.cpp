/*
 * Maps a curve-shape name to its file in the application-support "Curves" folder, refusing names
 * that could leave that folder or trouble the file system; every refusal, of the name or of a
 * missing folder, gives an empty File.
 */
#include "CurveLibrary.h"

#include "PresetManager.h"

namespace qv::CurveLibrary
{
juce::File directory()
{
    const auto folder = PresetManager::appSupportDirectory();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("Curves");
}

bool validName (const juce::String& name)
{
    // A leading dot or ".." would make a hidden file or point outside the folder.
    if (name.isEmpty() || name.length() > 80 || name.startsWithChar ('.') || name.contains (".."))
        return false;
    if (name.containsAnyOf ("/\\:*?\"<>|"))
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 32 || *p == 127)
            return false;

    // A name with spaces at either end is refused rather than trimmed.
    return name == name.trim();
}

juce::File fileForName (const juce::String& name)
{
    return fileForName (directory(), name);
}

juce::File fileForName (const juce::File& folder, const juce::String& name)
{
    if (! validName (name) || folder == juce::File())
        return {};

    // Joined as text, not through getChildFile; isAChildOf then confirms the result still lies in
    // the folder.
    const juce::File file (juce::File::addTrailingSeparator (folder.getFullPathName()) + name + ".quorcurve");
    return file.isAChildOf (folder) ? file : juce::File();
}
} // namespace qv::CurveLibrary
