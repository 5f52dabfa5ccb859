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
} // namespace

BENCHMARK (chain)->ArgNames ({ "block", "prepared" })->Args ({ 64, 64 })->Args ({ 512, 512 })->Args ({ 64, 512 })->Args ({ 1, 512 })->Unit (benchmark::kMillisecond);
