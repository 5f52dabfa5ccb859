#pragma once

#include <juce_core/juce_core.h>

// Reading a file named from outside (a preset, a state, config.xml, a curve shape) when only a
// regular file will do. A pipe named like one would block its reader for ever, and a device would
// never end. The check is made on the opened descriptor, so nothing can swap the file in between.
namespace qv
{
enum class Links
{
    follow,
    refuse // a symbolic link itself is refused, even to a regular file
};

// At most cap bytes of a regular file into data (one more is read, so a file that grew after it
// was measured is still refused). Empty when the bytes are there, else a short reason why not.
juce::String readRegularFile (const juce::File& file, juce::int64 cap, juce::MemoryBlock& data,
                              Links links = Links::follow);

// True when the path names a regular file (through links when they are followed). Only for
// choosing what to list: a reader still checks what it opens.
bool isRegularFile (const juce::File& file, Links links = Links::follow);
} // namespace qv
