#pragma once

#include "PluginProcessor.h"

#include <functional>
#include <string>
#include <vector>

// Setting and reading the processor's parameters as a host does, for every test.
namespace qvtest
{
// Sets a parameter in its real units (a choice by index, a switch 0 or 1), as the host would.
inline void setParam (QuorvelAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    jassert (param != nullptr);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// A parameter's live value in its real units.
inline float paramValue (QuorvelAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

inline float normalisedOf (QuorvelAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getParameter (id)->getValue();
}

// Records value changes and gestures of every parameter, by ID, in the order they arrive:
// "set cutoff", "begin mod1src", "end mod1src".
struct ParameterLog : juce::AudioProcessorParameter::Listener
{
    explicit ParameterLog (QuorvelAudioProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }

    ~ParameterLog() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    void parameterValueChanged (int index, float) override { events.push_back ("set " + idOf (index)); }
    void parameterGestureChanged (int index, bool starting) override
    {
        events.push_back ((starting ? "begin " : "end ") + idOf (index));
    }

    // How many gestures began or ended.
    int gestures() const
    {
        int count = 0;
        for (const auto& e : events)
            count += e.rfind ("set ", 0) == 0 ? 0 : 1;
        return count;
    }

    std::string idOf (int index) const
    {
        auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
        return p != nullptr ? p->paramID.toStdString() : "?";
    }

    QuorvelAudioProcessor& processor;
    std::vector<std::string> events;
};

// Calls `onWrite` right after every value written to one of the processor's parameters, while it
// lives: where a whole patch is written, the moments an audio thread could play a block.
struct AfterEveryWrite : juce::AudioProcessorParameter::Listener
{
    AfterEveryWrite (QuorvelAudioProcessor& p, std::function<void()> callback) : processor (p), onWrite (std::move (callback))
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }

    ~AfterEveryWrite() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    void parameterValueChanged (int, float) override { onWrite(); }
    void parameterGestureChanged (int, bool) override {}

    QuorvelAudioProcessor& processor;
    std::function<void()> onWrite;
};

// Runs `write` on the processor with playBlock called after each value it writes; playBlock answers
// whether the block it played differs from what it should. How many were played, and differed.
struct BlocksPlayed
{
    int blocks = 0, differing = 0;
};

inline BlocksPlayed playWhileWritten (QuorvelAudioProcessor& p, const std::function<bool()>& playBlock,
                                      const std::function<void (QuorvelAudioProcessor&)>& write)
{
    BlocksPlayed played;
    const AfterEveryWrite between (p, [&]
                                   {
                                       played.differing += playBlock() ? 1 : 0;
                                       ++played.blocks;
                                   });
    write (p);
    return played;
}
} // namespace qvtest
