#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include "PluginProcessor.h"

// Message-thread costs of the impulse-response bank, in milliseconds per call.

namespace
{
// A folder of 40 short stereo WAV files beside the current one, as a user's IR folder might be.
struct UserFolder
{
    UserFolder()
    {
        folder.createDirectory();
        juce::AudioBuffer<float> audio (2, 4410);
        audio.clear();
        audio.setSample (0, 0, 0.5f);
        audio.setSample (1, 0, 0.5f);
        for (int i = 0; i < 40; ++i)
        {
            auto file = folder.getChildFile ("ir " + juce::String (i) + ".wav");
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 16, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
    }

    ~UserFolder() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("quorvel-ir-bench", "", false);
};
} // namespace

static void BM_LoadFactoryImpulseRef (benchmark::State& state)
{
    QuorvelAudioProcessor p;
    const auto& names = QuorvelAudioProcessor::factoryImpulseNames();
    int i = 0;
    for (auto _ : state)
        p.loadImpulseRef ("factory:" + names[i++ % names.size()]);
}
BENCHMARK (BM_LoadFactoryImpulseRef)->Unit (benchmark::kMillisecond);

static void BM_LoadUserImpulseFile (benchmark::State& state)
{
    UserFolder user;
    QuorvelAudioProcessor p;
    int i = 0;
    for (auto _ : state)
        p.loadImpulseResponse (user.folder.getChildFile ("ir " + juce::String (i++ % 40) + ".wav"));
}
BENCHMARK (BM_LoadUserImpulseFile)->Unit (benchmark::kMillisecond);

static void BM_AllImpulseRefsWithFortyUserFiles (benchmark::State& state)
{
    UserFolder user;
    QuorvelAudioProcessor p;
    p.apvts.state.setProperty ("irRef", "file:" + user.folder.getChildFile ("ir 0.wav").getFullPathName(), nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize (p.allImpulseRefs());
}
BENCHMARK (BM_AllImpulseRefsWithFortyUserFiles)->Unit (benchmark::kMillisecond);
