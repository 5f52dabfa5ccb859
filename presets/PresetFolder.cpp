#include "PresetFolder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace qv::PresetFolder
{
namespace
{
// The path with every link resolved; empty when it does not exist.
juce::String realPath (const juce::String& path)
{
    char resolved[PATH_MAX + 1];
    if (path.isEmpty() || ::realpath (path.toRawUTF8(), resolved) == nullptr)
        return {};
    return juce::String::fromUTF8 (resolved);
}

bool isWithin (const juce::String& path, const juce::String& folder)
{
    if (path == folder)
        return true;
    const auto prefix = folder.endsWithChar ('/') ? folder : folder + "/";
    return path.startsWith (prefix);
}

// The names in a folder, sorted so that the walk is the same every time.
std::vector<juce::String> namesIn (const juce::String& folder, int& budget)
{
    std::vector<juce::String> names;
    auto* dir = ::opendir (folder.toRawUTF8());
    if (dir == nullptr)
        return names;
    while (budget > 0)
    {
        const auto* entry = ::readdir (dir);
        if (entry == nullptr)
            break;
        const juce::String name = juce::String::fromUTF8 (entry->d_name);
        if (name == "." || name == "..")
            continue;
        --budget;
        names.push_back (name);
    }
    ::closedir (dir);
    std::sort (names.begin(), names.end());
    return names;
}

struct Folder
{
    juce::String path, relative;
    int depth = 0;
    std::pair<std::uint64_t, std::uint64_t> identity;
};
} // namespace

Listing walk (const juce::File& root, const Limits& limits)
{
    Listing listing;
    const auto rootPath = root.getFullPathName();
    const auto realRoot = realPath (rootPath);
    struct stat rootInfo {};
    if (realRoot.isEmpty() || ::stat (rootPath.toRawUTF8(), &rootInfo) != 0 || ! S_ISDIR (rootInfo.st_mode))
        return listing;

    const std::pair<std::uint64_t, std::uint64_t> rootIdentity { (std::uint64_t) rootInfo.st_dev, (std::uint64_t) rootInfo.st_ino };
    std::set<std::pair<std::uint64_t, std::uint64_t>> visited { rootIdentity };
    // The tree's own folders first, breadth first, each marked as visited when found; folders
    // reached through links after them, visited only when no other way has reached them by then.
    std::deque<Folder> ownFolders { { rootPath, {}, 0, rootIdentity } }, linkedFolders;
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

        const auto base = folder.path.endsWithChar ('/') ? folder.path : folder.path + "/";
        for (const auto& name : namesIn (folder.path, budget))
        {
            const auto path = base + name;
            const auto relative = folder.relative.isEmpty() ? name : folder.relative + "/" + name;

            struct stat own {}, info {};
            if (::lstat (path.toRawUTF8(), &own) != 0)
                continue;
            const auto isLink = S_ISLNK (own.st_mode);
            if (isLink)
            {
                // Followed only into the folder itself, never out of it.
                if (::stat (path.toRawUTF8(), &info) != 0 || ! isWithin (realPath (path), realRoot))
                    continue;
            }
            else
            {
                info = own;
            }

            if (S_ISDIR (info.st_mode))
            {
                if (folder.depth >= limits.depth)
                {
                    listing.complete = false;
                    continue;
                }
                const std::pair<std::uint64_t, std::uint64_t> identity { (std::uint64_t) info.st_dev, (std::uint64_t) info.st_ino };
                if (isLink || throughLink)
                {
                    if (visited.count (identity) == 0)
                        linkedFolders.push_back ({ path, relative, folder.depth + 1, identity });
                }
                else if (visited.insert (identity).second)
                {
                    listing.folders.add (relative);
                    ownFolders.push_back ({ path, relative, folder.depth + 1, identity });
                }
            }
            else if (S_ISREG (info.st_mode) && name.endsWith (extension) && name.length() > (int) std::strlen (extension))
            {
                if ((int) listing.presets.size() >= limits.presets)
                {
                    listing.complete = false;
                    return listing;
                }
                listing.presets.push_back ({ relative.dropLastCharacters ((int) std::strlen (extension)), juce::File (path),
                                             (std::uint64_t) info.st_dev, (std::uint64_t) info.st_ino, (juce::int64) info.st_size });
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
    const auto realRoot = realPath (root.getFullPathName());
    if (realRoot.isEmpty())
        return false;

    // The deepest part of the path that exists, links resolved, and the rest as written.
    auto existing = file.getFullPathName();
    juce::String rest;
    for (;;)
    {
        if (const auto real = realPath (existing); real.isNotEmpty())
            return isWithin (rest.isEmpty() ? real : real + rest, realRoot);
        const auto slash = existing.lastIndexOfChar ('/');
        if (slash <= 0)
            return false;
        rest = existing.substring (slash) + rest;
        existing = existing.substring (0, slash);
    }
}
} // namespace qv::PresetFolder
