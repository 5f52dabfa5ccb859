#include "RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv
{
namespace
{
// Closes the descriptor whatever way its user ends.
struct Descriptor
{
    int fd = -1;

    Descriptor() = default;
    explicit Descriptor (int d) : fd (d) {}
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }

    int release() noexcept { return std::exchange (fd, -1); }
};

// Reads at an explicit offset (pread), so a position set past the end simply reads nothing, as
// JUCE's own file stream behaves, which its audio readers rely on. Its end is where its reads end
// when that comes before the size measured at the open (a file in /sys, a file cut short while it
// is read): a reader that waits for the end, such as FLAC's decoder, then finds it.
class RegularFileStream final : public juce::InputStream
{
public:
    RegularFileStream (int descriptor, juce::int64 size) : fd (descriptor), length (size) {}

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jmax ((juce::int64) 0, newPosition);
        return true;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        // No more than was measured at the open, even from a file that grew since.
        const auto wanted = (int) juce::jmin ((juce::int64) maxBytesToRead, length - position);
        auto* dest = static_cast<char*> (destBuffer);
        int done = 0;
        while (done < wanted)
        {
            const auto got = ::pread (fd.fd, dest + done, (size_t) (wanted - done), (off_t) position);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                length = position;
                break;
            }
            done += (int) got;
            position += got;
        }
        return done;
    }

private:
    Descriptor fd;
    juce::int64 length;
    juce::int64 position = 0;
};

// The opened regular file and its size, or an empty descriptor and the reason. A device is not
// even opened (opening some has effects of its own); O_NONBLOCK covers a pipe put in the file's
// place after that look: its open returns at once instead of waiting for a writer.
Descriptor openChecked (const std::string& path, Links links, juce::int64& size, juce::String& problem)
{
    if (path.empty() || ! isRegularFile (path, links))
    {
        struct stat own {};
        const auto isLink = ! path.empty() && ::lstat (path.c_str(), &own) == 0 && S_ISLNK (own.st_mode);
        problem = links == Links::refuse && isLink ? "a symbolic link" : "not a regular file";
        return {};
    }

    auto flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::refuse)
        flags |= O_NOFOLLOW;
    Descriptor in;
    do
        in.fd = ::open (path.c_str(), flags);
    while (in.fd < 0 && errno == EINTR);
    if (in.fd < 0)
    {
        problem = errno == ELOOP && links == Links::refuse ? "a symbolic link" : "not a readable file";
        return {};
    }

    struct stat info {};
    if (::fstat (in.fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        problem = "not a regular file";
        return {};
    }
    // From here on reads wait for the disk as any reads do.
    if (const auto fileFlags = ::fcntl (in.fd, F_GETFL); fileFlags != -1)
        ::fcntl (in.fd, F_SETFL, fileFlags & ~O_NONBLOCK);
    size = (juce::int64) info.st_size;
    return Descriptor (in.release());
}
} // namespace

juce::String sizeText (juce::int64 bytes)
{
    return bytes >= 1024 * 1024 ? juce::String (bytes / (1024 * 1024)) + " MB" : juce::String (bytes / 1024) + " KB";
}

bool isRegularFile (const std::string& path, Links links)
{
    struct stat info {};
    if (path.empty())
        return false;
    const auto result = links == Links::follow ? ::stat (path.c_str(), &info) : ::lstat (path.c_str(), &info);
    return result == 0 && S_ISREG (info.st_mode);
}

bool isRegularFile (const juce::File& file, Links links)
{
    return isRegularFile (file.getFullPathName().toStdString(), links);
}

std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file)
{
    juce::int64 size = 0;
    juce::String problem;
    auto in = openChecked (file.getFullPathName().toStdString(), Links::follow, size, problem);
    if (in.fd < 0)
        return nullptr;
    return std::make_unique<RegularFileStream> (in.release(), size);
}

juce::String readRegularFile (const juce::File& file, juce::int64 cap, juce::MemoryBlock& data, Links links)
{
    return readRegularFile (file.getFullPathName().toStdString(), cap, data, links);
}

juce::String readRegularFile (const std::string& path, juce::int64 cap, juce::MemoryBlock& data, Links links)
{
    data.reset();
    juce::int64 size = 0;
    juce::String problem;
    auto in = openChecked (path, links, size, problem);
    if (in.fd < 0)
        return problem;
    if (size > cap)
        return "larger than " + sizeText (cap);

    data.setSize ((size_t) size + 1);
    size_t got = 0;
    for (;;)
    {
        if (got == data.getSize())
        {
            if ((juce::int64) got > cap)
                break;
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

    data.setSize (got);
    if ((juce::int64) got > cap)
    {
        data.reset();
        return "larger than " + sizeText (cap);
    }
    return {};
}
} // namespace qv
