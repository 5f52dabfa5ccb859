#include "RegularFile.h"

#if ! JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qv
{
#if JUCE_WINDOWS
bool isRegularFile (const juce::File& file)
{
    return file.existsAsFile();
}

std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return nullptr;
    auto stream = std::make_unique<juce::FileInputStream> (file);
    return stream->openedOk() ? std::move (stream) : nullptr;
}
#else
namespace
{
// Reads at an explicit offset (pread), so a position set past the end simply reads nothing, as
// JUCE's own file stream behaves, which its audio readers rely on.
class RegularFileStream final : public juce::InputStream
{
public:
    RegularFileStream (int descriptor, juce::int64 size) : fd (descriptor), length (size) {}
    ~RegularFileStream() override { ::close (fd); }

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
        if (maxBytesToRead <= 0)
            return 0;

        auto* dest = static_cast<char*> (destBuffer);
        int done = 0;
        while (done < maxBytesToRead)
        {
            const auto got = ::pread (fd, dest + done, (size_t) (maxBytesToRead - done), (off_t) position);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += (int) got;
            position += got;
        }
        return done;
    }

private:
    const int fd;
    const juce::int64 length;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (RegularFileStream)
};
} // namespace

bool isRegularFile (const juce::File& file)
{
    struct stat info = {};
    const auto path = file.getFullPathName();
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file)
{
    // A device is not even opened (opening some has effects of its own); O_NONBLOCK covers a
    // pipe put in the file's place after this look: its open returns at once instead of waiting
    // for a writer.
    if (! isRegularFile (file))
        return nullptr;

    const auto path = file.getFullPathName();
    int fd = -1;
    do
        fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;

    struct stat info = {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return nullptr;
    }
    // From here on reads wait for the disk as any reads do.
    if (const auto flags = ::fcntl (fd, F_GETFL); flags != -1)
        ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::make_unique<RegularFileStream> (fd, (juce::int64) info.st_size);
}
#endif
} // namespace qv
