#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Opening a file whose path comes from outside (a state, a preset, the command line, a folder
// listing). open() on a pipe blocks until a writer comes, and reading a device may never end: only
// regular files are read, and they are opened so that the open itself cannot block.
namespace qv
{
// True when the path names a regular file, following links: false for a missing file, a folder,
// a pipe, a device or a socket. Never blocks.
bool isRegularFile (const juce::File& file);

// A stream on the file, or nullptr when it is not a regular file or cannot be opened. The type is
// checked on the opened file itself, so a pipe put in the file's place after a check is refused
// too. The stream's length is the file's size when it was opened.
std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file);
} // namespace qv
