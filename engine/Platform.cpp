#include "Platform.h"

namespace qv
{
juce::File userLibraryFolder()
{
   #if JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library");
   #else
    // $XDG_CONFIG_HOME, else ~/.config, read from the environment at each call.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #endif
}
} // namespace qv
