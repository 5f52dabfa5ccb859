#pragma once

#include <JuceHeader.h>

#include <cstdint>
#include <string>
#include <vector>

// The walk through the preset folder, bounded whatever the folder holds: each real folder is
// visited once (links that branch back into the tree, a link to "/", a preset folder that is "/"
// itself), no link is followed out of the folder, and the depth and the number of entries looked at
// are limited. Folders reached through a link come after every folder of the tree itself, so a
// folder is listed under its own name rather than under a link's. Only regular files are listed.
// A file whose name is not UTF-8 is listed by a readable stand-in (U+FFFD for each stray byte) and
// reached by its bytes; a folder whose name is not UTF-8 is not walked.
namespace qv::PresetFolder
{
struct Limits
{
    int depth = 16;          // folders below the root
    int entries = 50'000;    // directory entries looked at, in all
    int presets = 10'000;    // preset files listed
};

struct Entry
{
    juce::String id;               // path below the root, "/" separated, without ".quorvel"
    std::string path;              // as reached, through the links the walk took, as the file system takes it
    juce::File folder;             // the folder that holds it, as reached (a walked folder's name is UTF-8)
    bool isUtf8 = true;            // false when the file's own name is not UTF-8: only `path` names it
    std::uint64_t device = 0, inode = 0; // the real file, the same for every link to it
    juce::int64 bytes = 0;
};

struct Listing
{
    std::vector<Entry> presets;    // in the order found; the caller sorts
    juce::StringArray folders;     // folders below the root, "/" separated; never "" or the root
    juce::StringArray skipped;     // folders left unwalked as their names are not UTF-8, as readable text
    bool complete = true;          // false when a limit cut the walk short
};

inline constexpr const char* extension = ".quorvel";

Listing walk (const juce::File& root, const Limits& limits = {});

// True when the file, with every link on its path resolved, lies inside the root (with its links
// resolved), or is the root. A path whose end does not exist yet is judged by the part that does.
bool staysInside (const juce::File& file, const juce::File& root);
bool staysInside (const std::string& path, const juce::File& root);
} // namespace qv::PresetFolder
