#include "FuzzSupport.h"

// The bytes a host hands back as the plug-in's saved state: any project file, however damaged.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = qvfuzz::processor();
    p.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
    qvfuzz::checkParameters (p);
    qvfuzz::checkAudio (p);
    return 0;
}
