#pragma once

#include "PluginProcessor.h"
#include "OutputCeiling.h"
#include "TempFolder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// What every fuzz target shares: JUCE started once, a private home for the files the plug-in
// writes, and the checks that turn a quiet misbehaviour into a crash libFuzzer can report.
namespace qvfuzz
{
[[noreturn]] inline void fail (const char* what, const juce::String& detail = {})
{
    std::fprintf (stderr, "\nquorvel fuzz check failed: %s %s\n", what, detail.toRawUTF8());
    std::abort();
}

// Started before the first input and never shut down: the process ends without tearing JUCE's
// singletons down after the statics they use have gone.
inline void startJuce()
{
    static const auto* init = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (init);
}

// The plug-in's user files (presets, config.xml) go into a fresh folder, never the real home.
inline juce::File privateHome()
{
    static const juce::File home = []
    {
        auto folder = qvtest::makeTempFolder ("quorvel-fuzz-home");
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        return folder;
    }();
    return home;
}

// The lowest rate a host offers keeps the level match of each restore cheap.
constexpr double sampleRate = 22050.0;
constexpr int blockSize = 128;

inline QuorvelAudioProcessor& processor()
{
    static QuorvelAudioProcessor* p = []
    {
        startJuce();
        privateHome();
        auto* made = new QuorvelAudioProcessor();
        made->setRateAndBufferSizeDetails (sampleRate, blockSize);
        made->prepareToPlay (sampleRate, blockSize);
        return made;
    }();
    return *p;
}

// Whatever was read, every parameter holds a value a host can use.
inline void checkParameters (QuorvelAudioProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        const auto v = param->getValue();
        if (! (v >= 0.0f && v <= 1.0f))
            fail ("parameter outside 0 ... 1:", param->getName (64) + " = " + juce::String (v));
    }
}

// A few blocks of loud noise: the output stays finite and under the ceiling.
inline void checkAudio (QuorvelAudioProcessor& p, int blocks = 3)
{
    static juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);

    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        p.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (const auto y = buffer.getSample (ch, i); ! (std::abs (y) <= qvtest::outputCeiling))
                    fail ("output sample not finite or above the ceiling:", juce::String (y));
    }
}
} // namespace qvfuzz
