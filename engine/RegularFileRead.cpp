/*
 * Reads at most cap bytes of a regular file into a memory block, returning an empty string on
 * success or a short reason otherwise. The file is opened without blocking, its type and size are
 * checked on the opened descriptor, and it is read until end of file. isRegularFile checks a path
 * with stat or lstat, depending on links.
 */
#include "RegularFileRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String sizeText (juce::int64 bytes)
{
    return bytes >= 1024 * 1024 ? juce::String (bytes / (1024 * 1024)) + " MB" : juce::String (bytes / 1024) + " KB";
}

// Closes the descriptor whatever way the read ends.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
};
} // namespace

juce::String qv::readRegularFile (const juce::File& file, juce::int64 cap, juce::MemoryBlock& data, Links links)
{
    data.reset();
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return "not a readable file";

    // Without blocking: opening a pipe for reading waits for a writer.
    auto flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::refuse)
        flags |= O_NOFOLLOW;
    Descriptor in;
    in.fd = ::open (path.toRawUTF8(), flags);
    if (in.fd < 0)
        return errno == ELOOP && links == Links::refuse ? "a symbolic link" : "not a readable file";

    struct stat info {};
    // The check is made on the opened descriptor, so a pipe or device put in the path's place is
    // refused here too.
    if (::fstat (in.fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return "not a regular file";
    if ((juce::int64) info.st_size > cap)
        return "larger than " + sizeText (cap);

    // One byte past the measured size lets growth be seen: a size of 100 gives 101 bytes, and a
    // 101st byte read means the file grew.
    data.setSize ((size_t) info.st_size + 1);
    size_t got = 0;
    for (;;)
    {
        if (got == data.getSize())
        {
            if ((juce::int64) got > cap)
                break;
            // Growth stops at cap + 1 bytes, so a file that keeps growing ends one byte over the
            // limit and is refused below.
            data.setSize (juce::jmin ((size_t) cap + 1, got * 2 + 4096));
        }
        const auto n = ::read (in.fd, static_cast<char*> (data.getData()) + got, data.getSize() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            data.reset();
            return "not a readable file";
        }
        if (n == 0)
            break;
        got += (size_t) n;
    }

    // Trims to what was read, so a file cut short after fstat gives its shorter contents.
    data.setSize (got);
    if ((juce::int64) got > cap)
    {
        data.reset();
        return "larger than " + sizeText (cap);
    }
    return {};
}

bool qv::isRegularFile (const juce::File& file, Links links)
{
    struct stat info {};
    const auto path = file.getFullPathName().toRawUTF8();
    const auto result = links == Links::follow ? ::stat (path, &info) : ::lstat (path, &info);
    return result == 0 && S_ISREG (info.st_mode);
}
