#include "Platform.h"

#include <cstdlib>

namespace qv
{
juce::File userLibraryFolder()
{
   #if JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library");
   #else
    // JUCE's own lookup reads only ~/.config/user-dirs.dirs, so the environment's XDG_CONFIG_HOME
    // comes first; the XDG rules ignore a relative one. Read at each call.
    if (const auto* xdg = std::getenv ("XDG_CONFIG_HOME"))
    {
        const auto path = juce::String (juce::CharPointer_UTF8 (xdg));
        if (path.startsWithChar ('/'))
            return juce::File (path);
    }

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #endif
}
} // namespace qv
