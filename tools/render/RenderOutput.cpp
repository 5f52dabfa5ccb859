#include "RenderOutput.h"

#include "OutsideText.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The temporary file's folder and name for the signal handler: a descriptor, a fixed buffer and a
// flag, since a handler may only use what is safe in it (unlinkat, signal, raise).
char temporaryNameForSignals[NAME_MAX + 1] {};
volatile std::sig_atomic_t temporaryFolderForSignals = -1;
volatile std::sig_atomic_t temporaryExists = 0;

const int endingSignals[] { SIGINT, SIGTERM, SIGHUP };

// The descriptors the tool was started with: the only ones an output may name. Those it opens
// itself (the input, JUCE's own) are never the shell's to hand out.
constexpr int inheritedLimit = 1024;
std::bitset<inheritedLimit> inherited;

extern "C" void removeTemporaryAndEnd (int signal)
{
    if (temporaryExists != 0)
        ::unlinkat (temporaryFolderForSignals, temporaryNameForSignals, 0);
    // The handler was reset on entry (SA_RESETHAND): the signal, raised again, ends the tool as it
    // would have, once this handler returns.
    ::raise (signal);
}

// The ending signals held off while the temporary file and the flag change together.
class SignalsHeld
{
public:
    SignalsHeld()
    {
        sigset_t set;
        sigemptyset (&set);
        for (auto s : endingSignals)
            sigaddset (&set, s);
        ::pthread_sigmask (SIG_BLOCK, &set, &previous);
    }
    ~SignalsHeld() { ::pthread_sigmask (SIG_SETMASK, &previous, nullptr); }

private:
    sigset_t previous;
};

juce::String errorText (int error)
{
    // A file-size limit stops a write with EFBIG (the tool ignores SIGXFSZ, so as to say so).
    const auto* text = std::strerror (error);
    const auto message = qv::readableText (text, std::strlen (text));
    if (error == EFBIG)
        return message + " (the file-size limit, ulimit -f, or the file system's largest file)";
    return message;
}

bool sameIdentity (const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Paths past the name given are kept as the file system takes them: a link may lead to a name
// that is not UTF-8, which is written to all the same and shown readably.
using NativePath = std::string;

NativePath parentOf (const NativePath& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == NativePath::npos || slash == 0 ? NativePath ("/") : path.substr (0, slash);
}

NativePath nameOf (const NativePath& path)
{
    return path.substr (path.find_last_of ('/') + 1);
}

// Where a link leads, or nothing when the path is no link.
std::optional<NativePath> linkTarget (const NativePath& path)
{
    char target[PATH_MAX + 1];
    const auto length = ::readlink (path.c_str(), target, PATH_MAX);
    if (length < 0)
        return {};
    const NativePath next (target, (size_t) length);
    return ! next.empty() && next[0] == '/' ? next : parentOf (path) + "/" + next;
}

// The name a chain of links ends at when nothing is there yet: the file a "dangling" link names.
NativePath endOfLinks (NativePath path)
{
    for (int hops = 0; hops < 40; ++hops)
    {
        const auto next = linkTarget (path);
        if (! next)
            return path;
        path = *next;
    }
    throw RenderError { "too many symbolic links lead from the output" };
}

// The descriptor of this process that the path names through /proc (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N, or links to them), or -1.
int descriptorNamedBy (NativePath path)
{
    const auto pid = std::to_string (::getpid());
    const NativePath ownFolders[] { "/proc/" + pid + "/fd", "/proc/" + pid + "/task/" + pid + "/fd" };
    for (int hops = 0; hops < 40; ++hops)
    {
        char real[PATH_MAX + 1];
        const auto name = nameOf (path);
        const auto isNumber = ! name.empty() && name.size() < 10 && name.find_first_not_of ("0123456789") == NativePath::npos;
        if (isNumber && ::realpath (parentOf (path).c_str(), real) != nullptr
            && std::find (std::begin (ownFolders), std::end (ownFolders), NativePath (real)) != std::end (ownFolders))
            return std::stoi (name);

        const auto next = linkTarget (path);
        if (! next)
            return -1;
        path = *next;
    }
    return -1;
}

// The start of a name, cut to at most `bytes` without splitting a UTF-8 character.
NativePath startOf (const NativePath& name, size_t bytes)
{
    if (name.size() <= bytes)
        return name;
    while (bytes > 0 && (name[bytes] & 0xc0) == 0x80)
        --bytes;
    return name.substr (0, bytes);
}

void writeLittleEndian32 (void* at, juce::uint32 value)
{
    auto* bytes = static_cast<juce::uint8*> (at);
    for (int i = 0; i < 4; ++i)
        bytes[i] = (juce::uint8) (value >> (8 * i));
}
} // namespace

//==============================================================================
// The output's file descriptor as a stream for JUCE's WAV writer. A file seeks as any file does.
// A stream cannot go back, so bytes that were already sent are not sent again: the writer's last
// rewrite of its header is dropped, and the first header is held back until the length it
// announces is known.
class RenderOutput::Stream final : public juce::OutputStream
{
public:
    // The descriptor and the first error stay with the output, which outlives the writer that owns this.
    Stream (int descriptor, bool canSeek, juce::String& firstFailure)
        : failure (firstFailure), fd (descriptor), seekable (canSeek), holding (! canSeek)
    {
    }

    bool write (const void* data, size_t bytes) override
    {
        if (failure.isNotEmpty())
            return false;
        const auto* from = static_cast<const char*> (data);

        if (seekable)
            return send (from, bytes) && advance (bytes);

        if (holding)
        {
            const auto end = (size_t) position + bytes;
            if (held.getSize() < end)
                held.setSize (end, true);
            held.copyFrom (from, (int) position, bytes);
            return advance (bytes);
        }

        if (position > sent)
            return fail ("cannot skip ahead in a stream");
        // What was sent already stays as it was.
        const auto repeated = (size_t) juce::jmin ((juce::int64) bytes, sent - position);
        if (! send (from + repeated, bytes - repeated))
            return false;
        advance (bytes);
        sent = juce::jmax (sent, position);
        return true;
    }

    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (seekable)
        {
            if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
                return fail (errorText (errno));
            position = newPosition;
            return true;
        }
        const auto end = holding ? (juce::int64) held.getSize() : sent;
        if (newPosition < 0 || newPosition > end)
            return false;
        position = newPosition;
        return true;
    }

    void flush() override {}

    // The held header, its RIFF and data sizes set for this many bytes of audio, goes out.
    void release (juce::uint64 audioBytes)
    {
        if (! holding)
            return;
        holding = false;

        auto* header = static_cast<char*> (held.getData());
        const auto length = held.getSize();
        if (length >= 20 && std::memcmp (header, "RIFF", 4) == 0 && std::memcmp (header + length - 8, "data", 4) == 0)
        {
            // Beyond what 32 bits hold, the sizes say "unknown": a reader then reads to the end.
            const auto riff = (juce::uint64) length - 8 + audioBytes + (audioBytes & 1);
            const auto fits = riff <= 0xffffffffu;
            writeLittleEndian32 (header + 4, fits ? (juce::uint32) riff : 0xffffffffu);
            writeLittleEndian32 (header + length - 4, fits ? (juce::uint32) audioBytes : 0xffffffffu);
        }

        position = 0;
        write (header, length);
        held.reset();
    }

private:
    bool advance (size_t bytes)
    {
        position += (juce::int64) bytes;
        return true;
    }

    bool fail (const juce::String& why)
    {
        if (failure.isEmpty())
            failure = why;
        return false;
    }

    bool send (const char* data, size_t bytes)
    {
        while (bytes > 0)
        {
            const auto n = ::write (fd, data, bytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return fail (n < 0 ? errorText (errno) : juce::String ("nothing could be written"));
            data += n;
            bytes -= (size_t) n;
        }
        return true;
    }

    juce::String& failure;
    const int fd;
    const bool seekable;
    bool holding;
    juce::int64 position = 0, sent = 0;
    juce::MemoryBlock held;
};

//==============================================================================
RenderOutput::RenderOutput (const juce::File& name) : named (name)
{
    const auto path = named.getFullPathName();
    const auto cannotWrite = [&path] (int error) { return RenderError { "cannot write " + path + ": " + errorText (error) }; };

    // What the shell opened (> out.wav, >> log.txt, | player) and named to us as /dev/stdout and
    // the like: written through that descriptor as a stream, where the shell put it, never by
    // replacing the file behind it.
    if (const auto fd = descriptorNamedBy (path.toStdString()); fd >= 0)
    {
        struct stat info {};
        const auto flags = ::fcntl (fd, F_GETFL);
        const auto which = "descriptor " + juce::String (fd);
        if (fd >= inheritedLimit || ! inherited[(size_t) fd] || flags < 0 || ::fstat (fd, &info) != 0)
            throw RenderError { "the output names " + which + ", which is not open: " + path };
        if ((flags & O_ACCMODE) == O_RDONLY)
            throw RenderError { "the output names " + which + ", which is open for reading only: " + path };
        if (S_ISBLK (info.st_mode))
            throw RenderError { "the output is a disk device, not written: " + path };
        descriptor = ::fcntl (fd, F_DUPFD_CLOEXEC, 3);
        if (descriptor < 0)
            throw cannotWrite (errno);
        streaming = true;
        owned = std::make_unique<Stream> (descriptor, false, failure);
        stream = owned.get();
        notePlace();
        return;
    }

    struct stat link {}, info {};
    const auto linkMissing = ::lstat (path.toRawUTF8(), &link) != 0;
    if (linkMissing && errno != ENOENT)
        throw cannotWrite (errno);
    const auto targetMissing = ! linkMissing && ::stat (path.toRawUTF8(), &info) != 0;
    if (targetMissing && errno != ENOENT)
        throw errno == ELOOP ? RenderError { "the output is a loop of symbolic links: " + path } : cannotWrite (errno);

    if (! linkMissing && ! targetMissing && ! S_ISREG (info.st_mode))
    {
        if (S_ISDIR (info.st_mode))
            throw RenderError { "the output is a folder: " + path };
        if (! (S_ISCHR (info.st_mode) || S_ISFIFO (info.st_mode)))
            throw RenderError { juce::String ("the output is ") + (S_ISBLK (info.st_mode) ? "a disk device" : "not a file") + ", not written: " + path };

        // Straight through, through any links. Opening a FIFO without blocking fails until
        // something reads it: wait for that a little, never for ever.
        streaming = true;
        int fd = -1;
        for (int tries = 0;; ++tries)
        {
            fd = ::open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0 || errno != ENXIO || tries >= 1000)
                break;
            ::usleep (10'000);
        }
        if (fd < 0)
            throw errno == ENXIO ? RenderError { "nothing reads the FIFO " + path + " (waited 10 s)" } : cannotWrite (errno);
        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
        descriptor = fd;
        owned = std::make_unique<Stream> (fd, false, failure);
        stream = owned.get();
        notePlace();
        return;
    }

    // A file: the one at the end of the links, a new one where a dangling link points.
    NativePath finalPath = path.toStdString();
    if (targetMissing)
    {
        finalPath = endOfLinks (finalPath);
    }
    else if (! linkMissing)
    {
        char real[PATH_MAX + 1];
        if (::realpath (finalPath.c_str(), real) == nullptr)
            throw cannotWrite (errno);
        finalPath = real;
    }

    // Hidden, beside the final file, so that the move is a rename within one folder. The folder is
    // held open and everything happens relative to it: the temporary file is removed, or moved into
    // place, in the folder it was made in, wherever that folder goes while the render runs.
    folderPath = parentOf (finalPath);
    finalName = nameOf (finalPath);
    folder = ::open (folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::fstat (folder, &folderIdentity) != 0)
        throw cannotWrite (errno);

    // The temporary name keeps as much of the final one as fits beside ".", ".render-" and 16 hex
    // digits, so any name the file system takes is taken.
    const auto longest = ::fpathconf (folder, _PC_NAME_MAX);
    const auto nameLimit = longest > 0 ? (size_t) longest : (size_t) NAME_MAX;
    if (finalName.size() > nameLimit)
        throw RenderError { "the output's name is longer than its file system takes (" + juce::String ((juce::int64) nameLimit) + " bytes): " + path };
    const auto room = std::min (nameLimit, (size_t) NAME_MAX);
    const auto base = "." + startOf (finalName, room > 25 ? room - 25 : 0) + ".render-";

    for (int attempt = 0; descriptor < 0; ++attempt)
    {
        const auto candidate = base + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).paddedLeft ('0', 16).toStdString();
        SignalsHeld held;
        descriptor = ::openat (folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (descriptor < 0)
        {
            if (errno == EEXIST && attempt < 16)
                continue;
            throw cannotWrite (errno);
        }
        temporaryName = candidate;
        std::strcpy (temporaryNameForSignals, temporaryName.c_str());
        temporaryFolderForSignals = folder;
        temporaryExists = 1;
    }

    // The file that is replaced keeps its permissions (and, for root, its owner).
    if (! linkMissing && ! targetMissing)
    {
        ::fchmod (descriptor, info.st_mode & 07777);
        if (::geteuid() == 0 && ::fchown (descriptor, info.st_uid, info.st_gid) != 0)
        {
            // Not fatal: the file then belongs to whoever renders.
        }
    }

    owned = std::make_unique<Stream> (descriptor, true, failure);
    stream = owned.get();
}

void RenderOutput::notePlace()
{
    // The sound goes to standard output when the stream is the very file or pipe it is.
    struct stat out {}, ours {};
    toStandardOutput = ::fstat (STDOUT_FILENO, &out) == 0 && ::fstat (descriptor, &ours) == 0 && sameIdentity (out, ours);
}

RenderOutput::~RenderOutput()
{
    if (! temporaryName.empty() && ! committed)
    {
        SignalsHeld held;
        ::unlinkat (folder, temporaryName.c_str(), 0);
        temporaryExists = 0;
    }
    if (descriptor >= 0)
        ::close (descriptor);
    if (folder >= 0)
        ::close (folder);
}

std::unique_ptr<juce::OutputStream> RenderOutput::takeStream()
{
    return std::move (owned);
}

void RenderOutput::headerWritten (juce::uint64 audioBytes)
{
    if (streaming && stream != nullptr)
        stream->release (audioBytes);
}

juce::String RenderOutput::failureText() const
{
    return failure.isNotEmpty() ? failure : juce::String ("the writer failed");
}

void RenderOutput::commit()
{
    const auto path = named.getFullPathName();
    if (failure.isNotEmpty())
        throw RenderError { "failed writing " + path + ": " + failure };

    // A full disk may show only here.
    if (! streaming && ::fsync (descriptor) != 0)
        throw RenderError { "failed writing " + path + ": " + errorText (errno) };
    const auto closed = ::close (descriptor);
    descriptor = -1;
    if (closed != 0 && errno != EINTR)
        throw RenderError { "failed writing " + path + ": " + errorText (errno) };

    if (! streaming)
    {
        // The output goes where it was named, or nowhere: a folder moved away, or replaced (by a link
        // to another), while the render ran is not followed. The temporary file goes with this error.
        struct stat now;
        if (::stat (folderPath.c_str(), &now) != 0 || ! sameIdentity (now, folderIdentity))
            throw RenderError { "the output's folder " + qv::readableText (folderPath) + " was moved or replaced while rendering; " + path
                                + " is not written" };
        if (::renameat (folder, temporaryName.c_str(), folder, finalName.c_str()) != 0)
            throw RenderError { "cannot write " + path + ": " + errorText (errno) };
        // Once moved, the temporary name is gone: a signal from here on unlinks nothing.
        temporaryExists = 0;
    }
    committed = true;
}

void RenderOutput::noteInheritedDescriptors()
{
    for (int fd = 0; fd < inheritedLimit; ++fd)
        inherited[(size_t) fd] = ::fcntl (fd, F_GETFD) != -1;
}

void RenderOutput::installSignalHandlers()
{
    for (auto s : endingSignals)
    {
        struct sigaction current {};
        if (::sigaction (s, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = removeTemporaryAndEnd;
        action.sa_flags = SA_RESETHAND;
        sigemptyset (&action.sa_mask);
        ::sigaction (s, &action, nullptr);
    }
    // A reader that goes away, or a file-size limit (ulimit -f), makes a write fail with a message
    // rather than end the tool unseen, its temporary file left behind.
    ::signal (SIGPIPE, SIG_IGN);
    ::signal (SIGXFSZ, SIG_IGN);
}
