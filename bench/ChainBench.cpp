#include "BenchBlocks.h"

// The processor's whole block at 48 kHz stereo, in host blocks of the given length, with the filter
// switched on and the output stages after it (OutputStagesBench.cpp times those alone). "prepared"
// is the block length announced to prepareToPlay: a host that splits its blocks at automation
// points announces its usual length and then delivers pieces as short as one sample.
namespace
{
using namespace qvbench;

void chain (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto prepared = (int) state.range (1);

    QuorvelAudioProcessor processor;
    processor.prepareToPlay (sampleRate, prepared);
    setParameter (processor, "flton", 1.0f);
    setParameter (processor, "flttype", 1.0f);
    setParameter (processor, "fltfreq", 2000.0f);

    juce::MidiBuffer midi;
    runBlocks (state, blockSize, 0.25f, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
}

// The default patch, and a busy one: every stage on (the response at half mix, the gate), the
// resonator blended in and a curve moving the filter, so that Auto Level hears every stage.
void patch (benchmark::State& state)
{
    const auto busy = state.range (1) != 0;
    QuorvelAudioProcessor processor;
    processor.prepareToPlay (sampleRate, (int) state.range (0));
    if (busy)
    {
        for (const auto& [id, value] : { std::pair { "flton", 1.0f }, { "fltfreq", 2000.0f }, { "mix", 0.6f }, { "iron", 1.0f },
                                         { "irmix", 0.5f }, { "envon", 1.0f }, { "envthr", -30.0f }, { "mod1src", 1.0f },
                                         { "mod1dst", 7.0f }, { "mod1amt", 0.5f } })
            setParameter (processor, id, value);
    }

    juce::MidiBuffer midi;
    runBlocks (state, (int) state.range (0), 0.25f, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
}
} // namespace

BENCHMARK (chain)->ArgNames ({ "block", "prepared" })->Args ({ 64, 64 })->Args ({ 512, 512 })->Args ({ 64, 512 })->Args ({ 1, 512 })->Unit (benchmark::kMillisecond);
BENCHMARK (patch)->ArgNames ({ "block", "busy" })->Args ({ 256, 0 })->Args ({ 256, 1 })->Unit (benchmark::kMillisecond);
