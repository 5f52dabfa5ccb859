#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

// Opening a file whose path comes from outside (a state, a preset, config.xml, a curve shape, the
// command line, a folder listing). open() on a pipe blocks until a writer comes, and reading a
// device may never end: only regular files are read, they are opened so that the open itself
// cannot block, and the type is checked again on the opened descriptor, so a pipe put in the
// file's place after a check is refused too.
namespace qv
{
enum class Links
{
    follow,
    refuse // a symbolic link itself is refused, even to a regular file
};

// True when the path names a regular file (through links when they are followed): false for a
// missing file, a folder, a pipe, a device or a socket. Never blocks. Only for choosing what to
// list: a reader still checks what it opens.
bool isRegularFile (const juce::File& file, Links links = Links::follow);
// The same for a path as the file system takes it, bytes that need not be UTF-8.
bool isRegularFile (const std::string& path, Links links = Links::follow);

// A stream on the file, or nullptr when it is not a regular file or cannot be opened. The
// stream's length is the file's size when it was opened, or less once a read finds that it holds
// less; it never reads beyond that length.
std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file);

// A size limit as a message gives it: "16 MB", "512 KB".
juce::String sizeText (juce::int64 bytes);

// At most cap bytes of a regular file into data (one more is read, so a file that grew after it
// was measured is still refused). Empty when the bytes are there, else a short reason why not.
juce::String readRegularFile (const juce::File& file, juce::int64 cap, juce::MemoryBlock& data,
                              Links links = Links::follow);
juce::String readRegularFile (const std::string& path, juce::int64 cap, juce::MemoryBlock& data,
                              Links links = Links::follow);
} // namespace qv
