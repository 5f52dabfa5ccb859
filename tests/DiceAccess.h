#pragma once

#include "ParameterKit.h"
#include "PluginProcessor.h"

#include <map>

// What the dice tests read of a processor.
struct DiceAccess
{
    static const std::array<int, 3>& lastCharacters (const QuorvelAudioProcessor& p) { return p.lastCharacters; }
    // Whether the chain crossfades to a new patch: the audio thread's own state, read on it.
    static bool crossfading (const QuorvelAudioProcessor& p) { return p.patchCrossfading(); }

    // Calls fn with every parameter value the audio thread plays: LiveValue::get reads its copy,
    // inTree the tree's. It allocates nothing, so the audio thread may call it.
    template <typename Fn>
    static void forEachPlayed (const QuorvelAudioProcessor& p, Fn&& fn)
    {
        for (const auto& v : p.destValues)
            if (v.exists())
                fn (v);
        for (const auto& c : p.curveParams)
            for (const auto* v : { &c.rate, &c.div, &c.loop, &c.depth, &c.polar, &c.off, &c.trig })
                fn (*v);
        for (const auto& r : p.rowParams)
            for (const auto* v : { &r.src, &r.dst, &r.amt, &r.off })
                fn (*v);
        for (const auto* v : { &p.padxValue, &p.padyValue, &p.clipValue, &p.autolevelValue, &p.autogainValue, &p.keyonValue,
                               &p.flttypeValue, &p.fltonValue, &p.envonValue, &p.envretrigValue, &p.convolver.ironValue,
                               &p.convolver.irmixValue, &p.convolver.irpreValue, &p.convolver.irwidthValue })
            fn (*v);
    }
};

namespace qvtest
{
// Every parameter's live value by ID.
inline std::map<juce::String, float> allValues (QuorvelAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values[ranged->getParameterID()] = paramValue (p, ranged->getParameterID());
    return values;
}

// The patch as the history sees it: the whole tree but the user's window settings.
// The parameters whose values differ, with both values, for failure messages; empty when equal.
// A restored value passes once more through its parameter's normalisation, which on a skewed range
// can move it a few float steps: `relative` allows for that.
inline juce::String differences (const std::map<juce::String, float>& a, const std::map<juce::String, float>& b,
                                 float relative = 0.0f)
{
    juce::String text;
    for (const auto& [id, value] : a)
        if (const auto it = b.find (id); it == b.end() || std::abs (it->second - value) > relative * std::abs (value))
            text << id << " " << juce::String (value, 9) << " / " << (it == b.end() ? juce::String ("none") : juce::String (it->second, 9)) << "; ";
    return text;
}

inline juce::ValueTree patchOf (QuorvelAudioProcessor& p)
{
    auto tree = p.apvts.copyState();
    tree.removeProperty ("uiScale", nullptr);
    tree.removeProperty ("alert", nullptr);
    return tree;
}

inline juce::StringArray curveTexts (QuorvelAudioProcessor& p)
{
    juce::StringArray texts;
    for (int i = 0; i < qv::numCurves; ++i)
        texts.add (p.readCurve (i).toString());
    return texts;
}
} // namespace qvtest
