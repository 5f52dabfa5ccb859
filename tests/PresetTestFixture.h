/*
 * Gives each preset test a processor and a temporary home folder of its own, and puts the
 * environment back afterwards. The two ScopedEnvironmentVariable members are declared before the
 * processor, so they record the old HOME and XDG_CONFIG_HOME before SetUp changes either. gtest
 * builds the fixture, and with it the processor, before SetUp runs, so the processor is
 * constructed while the old HOME is still set. TearDown deletes the folder; only afterwards do the
 * member destructors destroy the processor and then restore both variables.
 */
#pragma once

#include "ParameterKit.h"
#include "PluginProcessor.h"
#include "PresetManager.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

// Sets or unsets one environment variable and puts the old value back when it goes.
class ScopedEnvironmentVariable
{
public:
    explicit ScopedEnvironmentVariable (const char* variableName) : name (variableName)
    {
        // An old value is kept only if the variable existed, so the destructor can tell an unset
        // variable from an empty one.
        if (const auto* value = std::getenv (name))
            previous = std::string (value);
    }

    ~ScopedEnvironmentVariable()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

    void set (const juce::String& value) { ::setenv (name, value.toRawUTF8(), 1); }
    void unset() { ::unsetenv (name); }

private:
    const char* name;
    std::optional<std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
};

// A processor and a home folder of its own: HOME points into a fresh temporary folder and
// XDG_CONFIG_HOME is unset, so the user library folder is <home>/.config.
class PresetFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The Uuid suffix gives each test its own folder, so repeated runs never share a library.
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("quorvel-home-" + juce::Uuid().toString());
        // The assert stops SetUp before HOME would point at a folder that does not exist.
        ASSERT_TRUE (home.createDirectory().wasOk());
        homeVariable.set (home.getFullPathName());
        xdgVariable.unset();
    }

    void TearDown() override
    {
        qvtest::removeTree (home);
    }

    juce::File library() const { return home.getChildFile (".config"); }
    // For example, <home>/.config/Audio/Presets/pelquin/Quorvel.
    juce::File defaultRoot() const { return library().getChildFile ("Audio/Presets/pelquin/Quorvel"); }
    juce::File supportFolder() const { return library().getChildFile ("Application Support/pelquin/Quorvel"); }
    juce::File configFile() const { return supportFolder().getChildFile ("config.xml"); }

    // The file's bytes; empty for a missing file.
    static std::string readBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        // Building the string from the block's size keeps any zero bytes in the file.
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    static void writeText (const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
    }

    float valueOf (const char* id) { return qvtest::paramValue (processor, id); }
    void setValue (const char* id, float value) { qvtest::setParam (processor, id, value); }

    juce::String stateProperty (const char* name) const { return processor.apvts.state.getProperty (name).toString(); }

    // These must stay above processor so that they are destroyed after it.
    ScopedEnvironmentVariable homeVariable { "HOME" };
    ScopedEnvironmentVariable xdgVariable { "XDG_CONFIG_HOME" };
    juce::File home;
    QuorvelAudioProcessor processor;
};
