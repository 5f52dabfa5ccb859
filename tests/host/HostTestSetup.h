#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

namespace qvhost
{
// Where the build put the plug-in binaries, and the identity they must carry.
inline constexpr const char* vst3Bundle = QUORVEL_VST3_BUNDLE;
inline constexpr const char* lv2Bundle = QUORVEL_LV2_BUNDLE;
inline constexpr const char* lv2Uri = "https://pelquin.audio/plugins/quorvel-sarnet";
inline constexpr const char* pluginName = "Quorvel Sarnet";
} // namespace qvhost
