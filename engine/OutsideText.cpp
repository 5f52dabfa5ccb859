/*
 * Checks byte strings as UTF-8 by walking them with sequenceAt, and builds a juce::String from
 * them only through fromUTF8 with an explicit length once they pass. readableText uses the same
 * walker, putting U+FFFD in place of each byte that starts no valid sequence. folderEntries lists
 * a directory with opendir and readdir, pairing each raw name with its readable text.
 * readArguments stops at the first argument that fails. warnOnce removes repeated log lines under
 * a mutex.
 */
#include "OutsideText.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <mutex>
#include <set>

namespace qv
{
namespace
{
// The length of the well-formed sequence that starts at p, or 0 when none does.
size_t sequenceAt (const juce::uint8* p, const juce::uint8* end) noexcept
{
    const auto lead = *p;
    // A zero byte fails: it matches no branch below and reaches the final else.
    if (lead != 0 && lead < 0x80)
        return 1;

    size_t extra = 0;
    juce::uint32 code = 0, lowest = 0;
    // 0xc0 and 0xc1 are left out because they could only begin overlong two-byte forms.
    if (lead >= 0xc2 && lead <= 0xdf)
    {
        extra = 1;
        code = lead & 0x1fu;
        lowest = 0x80;
    }
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        extra = 2;
        code = lead & 0x0fu;
        lowest = 0x800;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        extra = 3;
        code = lead & 0x07u;
        lowest = 0x10000;
    }
    else
    {
        return 0;
    }

    // The lead needs `extra` bytes after it; for example 0xe2 with only two bytes left in all
    // gives 2 <= 2, a cut-off sequence.
    if ((size_t) (end - p) <= extra)
        return 0;
    for (size_t i = 1; i <= extra; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3fu);
    }
    // `lowest` catches overlong forms: E0 80 80 decodes to 0, below 0x800, and F4 90 80 80 goes
    // past 0x10ffff.
    if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return extra + 1;
}

// Bytes already checked as UTF-8.
juce::String fromCheckedBytes (const char* bytes, size_t length)
{
    // An empty input gives an empty String without calling fromUTF8.
    return length == 0 ? juce::String() : juce::String::fromUTF8 (bytes, (int) length);
}
} // namespace

bool isUtf8 (const char* bytes, size_t length) noexcept
{
    const auto* p = reinterpret_cast<const juce::uint8*> (bytes);
    const auto* end = p + length;
    while (p < end)
    {
        const auto n = sequenceAt (p, end);
        if (n == 0)
            return false;
        p += n;
    }
    return true;
}

bool isUtf8 (const juce::String& text) noexcept
{
    const auto* raw = text.toRawUTF8();
    // strlen stops at the first zero byte, so anything after it is not checked.
    return isUtf8 (raw, std::strlen (raw));
}

std::optional<juce::String> utf8Text (const char* bytes, size_t length)
{
    if (! isUtf8 (bytes, length))
        return {};
    return fromCheckedBytes (bytes, length);
}

std::optional<juce::String> utf8Text (const std::string& bytes)
{
    return utf8Text (bytes.data(), bytes.size());
}

juce::String readableText (const char* bytes, size_t length)
{
    if (isUtf8 (bytes, length))
        return fromCheckedBytes (bytes, length);

    static constexpr char replacement[] = "\xef\xbf\xbd"; // U+FFFD
    std::string text;
    text.reserve (length + length / 2);
    const auto* p = reinterpret_cast<const juce::uint8*> (bytes);
    const auto* end = p + length;
    while (p < end)
    {
        if (const auto n = sequenceAt (p, end); n > 0)
        {
            text.append (reinterpret_cast<const char*> (p), n);
            p += n;
        }
        else
        {
            text.append (replacement, 3);
            // A bad byte advances by one, so a cut-off E2 82 at the end becomes two U+FFFD: E2
            // fails as cut off, then 82 fails as a lead.
            ++p;
        }
    }
    return fromCheckedBytes (text.data(), text.size());
}

juce::String readableText (const std::string& bytes)
{
    return readableText (bytes.data(), bytes.size());
}

juce::String readableText (const juce::String& unchecked)
{
    const auto* raw = unchecked.toRawUTF8();
    return readableText (raw, std::strlen (raw));
}

std::vector<FolderEntry> folderEntries (const std::string& folder, int& budget)
{
    std::vector<FolderEntry> entries;
    // An empty path is never opened and gives no entries.
    auto* dir = folder.empty() ? nullptr : ::opendir (folder.c_str());
    if (dir == nullptr)
        return entries;
    while (budget > 0)
    {
        const auto* entry = ::readdir (dir);
        if (entry == nullptr)
            break;
        // strnlen is bounded by d_name's size, so a name with no zero inside the array is not read
        // past it.
        const std::string bytes (entry->d_name, ::strnlen (entry->d_name, sizeof (entry->d_name)));
        if (bytes == "." || bytes == "..")
            continue;
        // The budget is shared by reference, so several calls can draw on one limit; "." and ".."
        // do not use it.
        --budget;
        const auto exact = isUtf8 (bytes.data(), bytes.size());
        entries.push_back ({ bytes, readableText (bytes), exact });
    }
    ::closedir (dir);
    // readdir's order is not defined, so sorting on the raw bytes gives the same order on every
    // call.
    std::sort (entries.begin(), entries.end(), [] (const FolderEntry& a, const FolderEntry& b)
               { return a.bytes < b.bytes; });
    return entries;
}

std::vector<FolderEntry> folderEntries (const juce::File& folder)
{
    // The largest int leaves the listing in effect unlimited.
    int budget = std::numeric_limits<int>::max();
    return folderEntries (folder.getFullPathName().toStdString(), budget);
}

juce::File childFile (const juce::File& folder, const juce::String& name)
{
    return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
}

juce::String readArguments (int argc, const char* const* argv, juce::StringArray& arguments)
{
    arguments.clear();
    for (int i = 1; i < argc; ++i)
    {
        const auto length = std::strlen (argv[i]);
        const auto text = utf8Text (argv[i], length);
        // The first argument that fails ends the loop; `arguments` keeps the ones before it.
        if (! text)
            return "argument " + juce::String (i) + " is not UTF-8 text: '" + readableText (argv[i], length)
                   + "' (a file so named can be given through a link whose name is UTF-8)";
        arguments.add (*text);
    }
    return {};
}

void warnOnce (const juce::String& text)
{
    static std::mutex lock;
    static std::set<juce::String> said;
    {
        const std::lock_guard<std::mutex> held (lock);
        // A text already in the set returns here, and the log write happens outside the lock.
        if (! said.insert (text).second)
            return;
    }
    juce::Logger::writeToLog (text);
}
} // namespace qv
