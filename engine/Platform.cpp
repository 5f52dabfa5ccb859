/*
 * Finds the user's folders and turns typed paths into files, accepting a path from the environment
 * or the account database only when it is UTF-8 text that starts with '/'. userHomeFolder is the
 * base that the library and music folders are built on, and fileFromTypedPath uses it for "~" and
 * currentFolder otherwise. Off macOS, userMusicFolder reads user-dirs.dirs from the library
 * folder, so it follows whatever userLibraryFolder answers. Nothing is cached: each call reads the
 * environment again.
 */
#include "Platform.h"

#include "OutsideText.h"
#include "RegularFile.h"
#include "XmlInput.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace qv
{
namespace
{
// An environment variable that holds an absolute path in UTF-8.
std::optional<juce::String> absolutePathIn (const char* variable)
{
    const auto* value = std::getenv (variable);
    if (value == nullptr)
        return {};
    const auto text = utf8Text (value, std::strlen (value));
    // Only bytes that fail to decode are reported; UTF-8 text that is relative is dropped without
    // a warning.
    if (! text)
        warnOnce ("Quorvel Sarnet: $" + juce::String (variable) + " is not UTF-8 text and is not used: " + readableText (value, std::strlen (value)));
    if (! text || ! text->startsWithChar ('/'))
        return {};
    return text;
}
} // namespace

juce::File userHomeFolder()
{
    if (const auto home = absolutePathIn ("HOME"))
        return juce::File (*home);

    // The buffer has a fixed size: if the entry needs more, getpwuid_r fails, there is no retry
    // with a bigger buffer, and the answer is empty.
    std::vector<char> buffer (16384);
    passwd entry {}, *found = nullptr;
    // found stays null when the uid has no entry, which also gives an empty folder.
    if (::getpwuid_r (::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr && found->pw_dir != nullptr)
        if (const auto home = utf8Text (found->pw_dir, std::strlen (found->pw_dir)); home && home->startsWithChar ('/'))
            return juce::File (*home);
    return {};
}

juce::File userLibraryFolder()
{
   #if JUCE_MAC
    const auto home = userHomeFolder();
    return home == juce::File() ? juce::File() : home.getChildFile ("Library");
   #else
    // JUCE's own lookup reads only ~/.config/user-dirs.dirs, so the environment's XDG_CONFIG_HOME
    // comes first; the XDG rules ignore a relative one. Read at each call.
    if (const auto xdg = absolutePathIn ("XDG_CONFIG_HOME"))
        return juce::File (*xdg);

    const auto home = userHomeFolder();
    return home == juce::File() ? juce::File() : home.getChildFile (".config");
   #endif
}

juce::File userMusicFolder()
{
    const auto home = userHomeFolder();
    if (home == juce::File())
        return {};

   #if ! JUCE_MAC
    // Lines such as XDG_MUSIC_DIR="$HOME/Musik", as xdg-user-dirs writes them.
    const auto library = userLibraryFolder();
    juce::MemoryBlock bytes;
    // An empty answer from readRegularFile counts as success; a missing, unreadable or
    // larger-than-64-KiB file falls through to ~/Music.
    if (library != juce::File() && readRegularFile (library.getChildFile ("user-dirs.dirs"), 64 * 1024, bytes).isEmpty())
    {
        if (const auto text = textOfBytes (bytes))
        {
            for (const auto& line : juce::StringArray::fromLines (*text))
            {
                const auto trimmed = line.trim();
                if (! trimmed.startsWith ("XDG_MUSIC_DIR="))
                    continue;
                // XDG_MUSIC_DIR="$HOME/Musik" gives $HOME/Musik once unquoted, and with home
                // /home/u that becomes /home/u/Musik.
                auto path = trimmed.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
                // substring (5) drops the five characters of "$HOME".
                if (path.startsWith ("$HOME"))
                    path = home.getFullPathName() + path.substring (5);
                // A line naming a folder that does not exist is skipped, so a later line may still
                // win; if none does, ~/Music is used.
                if (path.startsWithChar ('/') && juce::File (path).isDirectory())
                    return juce::File (path);
            }
        }
    }
   #endif
    return home.getChildFile ("Music");
}

juce::File temporaryFolder()
{
    return juce::File (absolutePathIn ("TMPDIR").value_or ("/tmp"));
}

std::optional<juce::File> currentFolder()
{
    std::vector<char> buffer (4096);
    // getcwd fails with ERANGE when the buffer is too short, so the buffer doubles from 4096 bytes
    // until it passes 1 MiB; any other error, such as a removed folder, gives nothing.
    while (::getcwd (buffer.data(), buffer.size()) == nullptr)
    {
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return {};
        buffer.resize (buffer.size() * 2);
    }
    const auto path = utf8Text (buffer.data(), std::strlen (buffer.data()));
    if (! path || ! path->startsWithChar ('/'))
        return {};
    return juce::File (*path);
}

std::optional<juce::File> fileFromTypedPath (const juce::String& typed)
{
    if (typed.startsWithChar ('/'))
        return juce::File (typed);

    // A "~name" below a folder is a name: File::getChildFile would take it for another account's home.
    const auto below = [] (const juce::File& folder, const juce::String& relative)
    { return folder.getChildFile (relative.startsWithChar ('~') ? "./" + relative : relative); };

    if (typed == "~" || typed.startsWith ("~/"))
    {
        const auto home = userHomeFolder();
        if (home == juce::File())
            return {};
        // "~/a" becomes "a" and "~" becomes "", which is the home folder itself; extra leading
        // slashes, as in "~//a", are trimmed too.
        return below (home, typed.substring (1).trimCharactersAtStart ("/"));
    }

    // "~name" ends up here too and is read as the entry "./~name" of the current folder, not as
    // another account's home.
    const auto folder = currentFolder();
    if (! folder)
        return {};
    return below (*folder, typed);
}
} // namespace qv
