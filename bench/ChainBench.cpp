#include "BenchBlocks.h"

// The processor's whole block at 48 kHz stereo, in host blocks of the given length, with the filter
// switched on and the output stages after it (OutputStagesBench.cpp times those alone).
namespace
{
using namespace qvbench;

void chain (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);

    QuorvelAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    setParameter (processor, "flton", 1.0f);
    setParameter (processor, "flttype", 1.0f);
    setParameter (processor, "fltfreq", 2000.0f);

    juce::MidiBuffer midi;
    runBlocks (state, blockSize, 0.25f, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
}
} // namespace

BENCHMARK (chain)->ArgName ("block")->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
