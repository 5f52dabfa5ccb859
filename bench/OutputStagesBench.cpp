#include "PluginProcessor.h"
#include "BinaryData.h"
#include "FinalCeiling.h"
#include "BenchBlocks.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

// The output stages alone and in the whole chain, at 48 kHz stereo, with JUCE's bare convolution
// on the same responses as the reference. The counter "realtime" is the real-time factor: seconds
// of audio per second of CPU. Each run processes one second of noise in blocks of the given length.
namespace
{
using namespace qvbench;

const char* const responses[] { "Block_Inside_wav", "St_Nicolaes_Church_wav" };
const char* const responseRefs[] { "factory:Block Inside", "factory:St Nicolaes Church" };

template <typename Engine>
void loadFactoryResponse (Engine& engine, int response)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (responses[response], size);
    engine.loadImpulseResponse (data, (size_t) size, juce::dsp::Convolution::Stereo::yes, juce::dsp::Convolution::Trim::yes, 0,
                                juce::dsp::Convolution::Normalise::yes);
}

// Feeds silence until the loader thread's engine is in and its crossfade is over.
template <typename Process>
void settle (Process&& process, int blockSize, const std::function<bool()>& loaded)
{
    juce::AudioBuffer<float> silence (2, blockSize);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (! loaded() && std::chrono::steady_clock::now() < deadline)
    {
        silence.clear();
        process (silence);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    for (int i = 0; i < (int) (0.2 * sampleRate) / blockSize + 1; ++i)
    {
        silence.clear();
        process (silence);
    }
}

//==============================================================================
// JUCE's convolution as it comes (uniform partitions), and with the head our stage uses.
void bareConvolution (benchmark::State& state, bool nonUniform)
{
    const auto blockSize = (int) state.range (0);
    const auto response = (int) state.range (1);

    auto engine = nonUniform ? std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { qv::Convolver::headSamples })
                             : std::make_unique<juce::dsp::Convolution>();
    loadFactoryResponse (*engine, response);
    engine->prepare ({ sampleRate, (juce::uint32) blockSize, 2 });

    auto process = [&] (juce::AudioBuffer<float>& block)
    {
        juce::dsp::AudioBlock<float> audio (block);
        engine->process (juce::dsp::ProcessContextReplacing<float> (audio));
    };
    settle (process, blockSize, [&] { return engine->getCurrentIRSize() > 1000; });
    runBlocks (state, blockSize, 0.25f, process);
}

void bareConvolutionUniform (benchmark::State& state) { bareConvolution (state, false); }
void bareConvolutionWithHead (benchmark::State& state) { bareConvolution (state, true); }

// Our stage: pre-delay, the engine, width and wet mix, switched on.
void convolutionStage (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto response = (int) state.range (1);
    const auto preDelayMs = (float) state.range (2);

    std::atomic<float> on { 1.0f }, mix { 0.7f }, preDelay { preDelayMs }, width { 1.3f };
    qv::Convolver convolver;
    convolver.ironValue = { &on, 0.0f };
    convolver.irmixValue = { &mix, 1.0f };
    convolver.irpreValue = { &preDelay, 0.0f };
    convolver.irwidthValue = { &width, 1.0f };
    loadFactoryResponse (convolver.convolution, response);
    convolver.irLoaded = true;
    convolver.prepare (sampleRate, blockSize);

    auto process = [&] (juce::AudioBuffer<float>& block) { convolver.process (block, block.getNumSamples()); };
    settle (process, blockSize, [&] { return convolver.convolution.getCurrentIRSize() > 1000; });
    runBlocks (state, blockSize, 0.25f, process);
}

// Noise peaking at 1.2 keeps the knee and the ceiling busy; at 0.25 only the filters work.
void clipStage (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto amplitude = (float) state.range (1) / 100.0f;
    qv::ClipStage clip;
    clip.prepare (blockSize);
    runBlocks (state, blockSize, amplitude, [&] (juce::AudioBuffer<float>& block) { clip.process (block, block.getNumSamples(), true); });
}

void envelopeGate (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    qv::EnvelopeGate gate;
    gate.prepare (sampleRate);
    qv::EnvelopeGate::Settings settings;
    settings.thresholdDb = -12.0f;
    settings.sustain = 0.5f;
    runBlocks (state, blockSize, 0.5f, [&] (juce::AudioBuffer<float>& block) { gate.process (block, block.getNumSamples(), true, settings); });
}

// A new patch's gate forecast on the last 0.4 s of noise, once per patch change, at the rate.
void gateForecast (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    qv::GateForecast forecast;
    forecast.prepare (rate);
    const auto noise = makeNoise (0.3f);
    for (int done = 0; done < (int) (qv::GateForecast::historySeconds * rate);)
    {
        const auto n = juce::jmin (noise.getNumSamples(), (int) (qv::GateForecast::historySeconds * rate) - done);
        forecast.keep (noise.getReadPointer (0), noise.getReadPointer (1), n);
        done += n;
    }
    qv::EnvelopeGate::Settings settings;
    settings.thresholdDb = -12.0f;
    settings.sustain = 0.5f;
    for (auto _ : state)
        benchmark::DoNotOptimize (forecast.powerGain (settings, 1.0f));
}

void autoLevel (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    qv::AutoLevel level;
    level.prepare (sampleRate, blockSize);
    const auto dry = makeNoise (0.1f);
    runBlocks (state, blockSize, 0.25f, [&] (juce::AudioBuffer<float>& block)
    {
        const juce::AudioBuffer<float> dryBlock (const_cast<float* const*> (dry.getArrayOfReadPointers()), 2, block.getNumSamples());
        level.process (dryBlock, block, block.getNumSamples());
    });
}

// Noise peaking at 1.2 keeps the gain busy.
void finalCeiling (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    qv::FinalCeiling ceiling;
    ceiling.prepare (sampleRate);
    runBlocks (state, blockSize, 1.2f, [&] (juce::AudioBuffer<float>& block)
               { benchmark::DoNotOptimize (ceiling.process (block, block.getNumSamples())); });
}

void levelCorrection (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    qv::LevelCorrection measurement;
    const auto dry = makeNoise (0.1f);
    runBlocks (state, blockSize, 0.25f, [&] (juce::AudioBuffer<float>& block)
    {
        if (! measurement.isMeasuring())
            measurement.start (sampleRate);
        const juce::AudioBuffer<float> dryBlock (const_cast<float* const*> (dry.getArrayOfReadPointers()), 2, block.getNumSamples());
        float correction = 0.0f;
        benchmark::DoNotOptimize (measurement.process (dryBlock, block, block.getNumSamples(), true, correction));
    });
}

//==============================================================================
// The whole chain: the default patch (its response loaded, IR On off, so the engine runs under a
// wet mix of 0), then with IR On.
void wholeChain (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto response = (int) state.range (1);
    const auto irOn = state.range (2) != 0;

    QuorvelAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    if (response > 0)
        processor.loadImpulseRef (responseRefs[response]);
    setParameter (processor, "iron", irOn ? 1.0f : 0.0f);

    juce::MidiBuffer midi;
    auto process = [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); };

    // The state's response is reloaded by prepareToPlay and crossfaded in on the first blocks.
    const auto start = std::chrono::steady_clock::now();
    const auto wanted = response == 0 ? 1000 : 300000;
    settle (process, blockSize, [&]
    {
        return (response < 0 || processor.convolver.convolution.getCurrentIRSize() > wanted)
            && std::chrono::steady_clock::now() - start > std::chrono::milliseconds (1500);
    });
    // ir -1: as if no response had ever been asked for, so the convolution stage is skipped.
    if (response < 0)
        processor.convolver.irLoaded = false;
    runBlocks (state, blockSize, 0.25f, process);
}
} // namespace

BENCHMARK (bareConvolutionUniform)->ArgNames ({ "block", "ir" })->Args ({ 512, 0 })->Args ({ 64, 1 })->Unit (benchmark::kMillisecond);
BENCHMARK (bareConvolutionWithHead)->ArgNames ({ "block", "ir" })->Args ({ 512, 0 })->Args ({ 64, 1 })->Unit (benchmark::kMillisecond);
BENCHMARK (convolutionStage)->ArgNames ({ "block", "ir", "predelay" })->Args ({ 512, 0, 0 })->Args ({ 512, 0, 35 })->Args ({ 64, 1, 35 })->Unit (benchmark::kMillisecond);
BENCHMARK (clipStage)->ArgNames ({ "block", "peak%" })->Args ({ 512, 120 })->Args ({ 512, 25 })->Unit (benchmark::kMillisecond);
BENCHMARK (envelopeGate)->ArgName ("block")->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (gateForecast)->ArgName ("rate")->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);
BENCHMARK (autoLevel)->ArgName ("block")->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (finalCeiling)->ArgName ("block")->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (levelCorrection)->ArgName ("block")->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (wholeChain)->ArgNames ({ "block", "ir", "iron" })->Args ({ 512, -1, 0 })->Args ({ 512, 0, 0 })->Args ({ 512, 0, 1 })->Args ({ 64, 0, 0 })->Args ({ 64, 1, 1 })->Unit (benchmark::kMillisecond);
