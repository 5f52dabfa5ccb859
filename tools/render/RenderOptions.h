#pragma once

#include "Parameters.h"

#include <optional>
#include <vector>

// Something the user asked for that cannot be done: reported in one line, exit code 2.
struct RenderError
{
    juce::String message;
};

// The sample rates the plug-in is run at; a file at another rate needs --rate.
constexpr double lowestRenderRate = 8000.0, highestRenderRate = 384000.0;

// The command line of quorvel-render, parsed and checked before any audio is touched.
struct RenderOptions
{
    juce::File input, output;
    int blockSize = 512;
    std::optional<double> sampleRate;
    std::optional<juce::File> stateFile;
    std::optional<juce::String> preset; // a factory preset's name or a user preset's id
    std::optional<juce::int64> diceSeed; // roll the dice once with this seed
    std::vector<std::pair<juce::String, juce::String>> settings; // ID, value text in real units
    double tailSeconds = 2.0;
};

// Returns an error message, or an empty string when the options are usable.
juce::String parseRenderOptions (const juce::StringArray& args, RenderOptions& options);

// Sets one parameter from a value in its own units ("440", "2 kHz", "on", "LP 24").
// Returns an error message, or an empty string on success.
juce::String applySetting (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, const juce::String& value);

extern const char* const renderUsage;
