#include "PresetFolder.h"

#include "OutsideText.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace qv::PresetFolder
{
namespace
{
// Paths are kept as the file system takes them, bytes that need not be text.
using Path = std::string;

// The path with every link resolved; empty when it does not exist.
Path realPath (const Path& path)
{
    char resolved[PATH_MAX + 1];
    if (path.empty() || ::realpath (path.c_str(), resolved) == nullptr)
        return {};
    return resolved;
}

bool isWithin (const Path& path, const Path& folder)
{
    if (path == folder)
        return true;
    const auto prefix = ! folder.empty() && folder.back() == '/' ? folder : folder + "/";
    return path.compare (0, prefix.size(), prefix) == 0;
}

struct Folder
{
    Path path;
    juce::File file; // the same
    juce::String relative;
    int depth = 0;
    std::pair<std::uint64_t, std::uint64_t> identity;
};

bool endsWith (const Path& name, const char* ending)
{
    const auto n = std::strlen (ending);
    return name.size() >= n && name.compare (name.size() - n, n, ending) == 0;
}
} // namespace

Listing walk (const juce::File& root, const Limits& limits)
{
    Listing listing;
    const auto rootPath = root.getFullPathName().toStdString();
    const auto realRoot = realPath (rootPath);
    struct stat rootInfo {};
    if (realRoot.empty() || ::stat (rootPath.c_str(), &rootInfo) != 0 || ! S_ISDIR (rootInfo.st_mode))
        return listing;

    const std::pair<std::uint64_t, std::uint64_t> rootIdentity { (std::uint64_t) rootInfo.st_dev, (std::uint64_t) rootInfo.st_ino };
    std::set<std::pair<std::uint64_t, std::uint64_t>> visited { rootIdentity };
    // The tree's own folders first, breadth first, each marked as visited when found; folders
    // reached through links after them, visited only when no other way has reached them by then.
    std::deque<Folder> ownFolders { { rootPath, root, {}, 0, rootIdentity } }, linkedFolders;
    int budget = limits.entries;

    while (! ownFolders.empty() || ! linkedFolders.empty())
    {
        const auto throughLink = ownFolders.empty();
        auto& queue = throughLink ? linkedFolders : ownFolders;
        const auto folder = queue.front();
        queue.pop_front();
        if (throughLink)
        {
            if (! visited.insert (folder.identity).second)
                continue;
            listing.folders.add (folder.relative);
        }

        const auto base = ! folder.path.empty() && folder.path.back() == '/' ? folder.path : folder.path + "/";
        for (const auto& name : folderEntries (folder.path, budget))
        {
            const auto path = base + name.bytes;
            const auto relative = folder.relative.isEmpty() ? name.name : folder.relative + "/" + name.name;

            struct stat own {}, info {};
            if (::lstat (path.c_str(), &own) != 0)
                continue;
            const auto isLink = S_ISLNK (own.st_mode);
            if (isLink)
            {
                // Followed only into the folder itself, never out of it.
                if (::stat (path.c_str(), &info) != 0 || ! isWithin (realPath (path), realRoot))
                    continue;
            }
            else
            {
                info = own;
            }

            if (S_ISDIR (info.st_mode))
            {
                // Every preset below would carry the stand-in in its id, and a folder by that
                // name could not be made, moved to or told from another one alike.
                if (! name.isUtf8)
                {
                    listing.skipped.add (relative);
                    continue;
                }
                if (folder.depth >= limits.depth)
                {
                    listing.complete = false;
                    continue;
                }
                const std::pair<std::uint64_t, std::uint64_t> identity { (std::uint64_t) info.st_dev, (std::uint64_t) info.st_ino };
                const Folder found { path, childFile (folder.file, name.name), relative, folder.depth + 1, identity };
                if (isLink || throughLink)
                {
                    if (visited.count (identity) == 0)
                        linkedFolders.push_back (found);
                }
                else if (visited.insert (identity).second)
                {
                    listing.folders.add (relative);
                    ownFolders.push_back (found);
                }
            }
            else if (S_ISREG (info.st_mode) && endsWith (name.bytes, extension) && name.bytes.size() > std::strlen (extension))
            {
                if ((int) listing.presets.size() >= limits.presets)
                {
                    listing.complete = false;
                    return listing;
                }
                listing.presets.push_back ({ relative.dropLastCharacters ((int) std::strlen (extension)), path, folder.file,
                                             name.isUtf8, (std::uint64_t) info.st_dev, (std::uint64_t) info.st_ino,
                                             (juce::int64) info.st_size });
            }
        }

        if (budget <= 0)
        {
            listing.complete = false;
            break;
        }
    }
    return listing;
}

bool staysInside (const juce::File& file, const juce::File& root)
{
    return staysInside (file.getFullPathName().toStdString(), root);
}

bool staysInside (const std::string& path, const juce::File& root)
{
    const auto realRoot = realPath (root.getFullPathName().toStdString());
    if (realRoot.empty())
        return false;

    // The deepest part of the path that exists, links resolved, and the rest as written.
    auto existing = path;
    Path rest;
    for (;;)
    {
        if (const auto real = realPath (existing); ! real.empty())
            return isWithin (rest.empty() ? real : real + rest, realRoot);
        const auto slash = existing.find_last_of ('/');
        if (slash == Path::npos || slash == 0)
            return false;
        rest = existing.substr (slash) + rest;
        existing = existing.substr (0, slash);
    }
}
} // namespace qv::PresetFolder
