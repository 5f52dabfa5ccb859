#pragma once

#include <juce_core/juce_core.h>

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
} // namespace qvtest
