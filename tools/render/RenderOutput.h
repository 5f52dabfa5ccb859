#pragma once

#include "RenderOptions.h"

#include <memory>
#include <sys/stat.h>

// Where a render's WAV goes, as the output's name says:
// - a regular file, or a name not yet taken: written beside it under a hidden temporary name and
//   moved over it once complete, so a render that fails or is interrupted leaves what was there;
//   the folder is held open meanwhile, and one moved or replaced while the render runs is not
//   written to;
// - a symbolic link: the same for the file it leads to, so the link stays a link;
// - a character device or a FIFO (/dev/null, a pipe to a player): written straight through, with a
//   header that announces the length the render will have, since a stream cannot be rewound;
// - a folder, a disk device or a socket: refused.
class RenderOutput
{
public:
    // Throws RenderError when the output cannot be written. A FIFO is waited for until something
    // reads it, for a few seconds at most.
    explicit RenderOutput (const juce::File& named);
    // Removes the temporary file unless commit() moved it into place.
    ~RenderOutput();

    // The stream to write to, for the writer to own. Once only.
    std::unique_ptr<juce::OutputStream> takeStream();

    // Call once the writer has written its header: a stream announces this many bytes of audio.
    void headerWritten (juce::uint64 audioBytes);

    // Everything on the disk and the file in place; throws RenderError when writing failed.
    // The writer must be gone (its last header written) before this is called.
    void commit();

    // Why the last write failed.
    juce::String failureText() const;

    // True when the output is written straight through (a device or a FIFO).
    bool isStream() const noexcept { return streaming; }

    // Removes the temporary file when SIGINT, SIGTERM or SIGHUP ends the tool, then ends it as that
    // signal would have. Signals that were ignored stay ignored.
    static void installSignalHandlers();

private:
    class Stream;

    juce::File named, finalFile;
    bool streaming = false, committed = false;
    int descriptor = -1;
    juce::String failure; // the first write error, kept here since the writer owns the stream
    std::unique_ptr<Stream> owned;
    Stream* stream = nullptr;

    // A file's folder, held open, and the names in it of the temporary and the final file.
    int folder = -1;
    juce::String folderPath;
    struct stat folderIdentity = {};
    std::string temporaryName, finalName;

    JUCE_DECLARE_NON_COPYABLE (RenderOutput)
};
