#pragma once

#include "RenderOptions.h"

#include <memory>
#include <string>
#include <sys/stat.h>

// Where a render's WAV goes, as the output's name says:
// - a regular file, or a name not yet taken: written beside it under a hidden temporary name and
//   moved over it once complete, so a render that fails or is interrupted leaves what was there;
//   the folder is held open meanwhile, and one moved or replaced while the render runs is not
//   written to;
// - a symbolic link: the same for the file it leads to, so the link stays a link;
// - a character device or a FIFO (/dev/null, a pipe to a player): written straight through, with a
//   header that announces the length the render will have, since a stream cannot be rewound;
// - one of the tool's own open descriptors (/dev/stdout, /dev/fd/N): written through it as a
//   stream, wherever the shell opened it (appended to a log after >>);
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

    // True when the output is written straight through (a device, a FIFO or a descriptor).
    bool isStream() const noexcept { return streaming; }

    // True when the sound goes where standard output goes: the tool's messages then go to standard error.
    bool sharesStandardOutput() const noexcept { return toStandardOutput; }

    // Notes the descriptors the tool was started with, before it opens any of its own: an output
    // may name only those (/dev/stdout, /dev/fd/N).
    static void noteInheritedDescriptors();

    // Removes the temporary file when SIGINT, SIGTERM or SIGHUP ends the tool, then ends it as that
    // signal would have. Signals that were ignored stay ignored.
    static void installSignalHandlers();

private:
    class Stream;

    void notePlace();

    juce::File named;
    bool streaming = false, committed = false, toStandardOutput = false;
    int descriptor = -1;
    juce::String failure; // the first write error, kept here since the writer owns the stream
    std::unique_ptr<Stream> owned;
    Stream* stream = nullptr;

    // A file's folder, held open, and the names in it of the temporary and the final file.
    int folder = -1;
    std::string folderPath;
    struct stat folderIdentity = {};
    std::string temporaryName, finalName;

    JUCE_DECLARE_NON_COPYABLE (RenderOutput)
};
