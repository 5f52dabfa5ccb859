#pragma once

#include <juce_core/juce_core.h>

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>

namespace qvtest
{
// A fresh, empty folder that belongs to this process alone. CTest runs test processes in
// parallel: a name picked because it "does not exist yet" can be picked by two of them, and the
// first to finish then deletes the other's files.
inline juce::File makeTempFolder (const char* prefix)
{
    auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile (juce::String (prefix) + "-XXXXXX")
                    .getFullPathName()
                    .toStdString();
    if (::mkdtemp (path.data()) == nullptr)
        return {};
    return juce::File (juce::String (path));
}
// Removes a folder and everything in it. JUCE's own File::deleteRecursively lists the folder with
// its DirectoryIterator, which overflows a heap block on a name that is not UTF-8.
inline void removeTree (const juce::File& folder)
{
    const auto path = folder.getFullPathName().toStdString();
    if (path.empty() || path == "/")
        return;
    const auto removeEntry = [] (const char* entry, const struct stat*, int, FTW*)
    {
        ::remove (entry);
        return 0;
    };
    ::nftw (path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}
} // namespace qvtest
