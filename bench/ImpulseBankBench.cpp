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

namespace
{
// 10 s of decaying stereo noise at 44.1 kHz: a long user room, which a stage at 192 kHz resamples.
struct LongUserFile
{
    LongUserFile()
    {
        juce::AudioBuffer<float> audio (2, 441000);
        juce::Random random (3);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < audio.getNumSamples(); ++n)
                audio.setSample (ch, n, std::exp (-(float) n / 100000.0f) * (random.nextFloat() - 0.5f));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    ~LongUserFile() { file.deleteFile(); }

    juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quorvel-long-ir", ".wav", false);
};

// A processor at 192 kHz with the long file as its response, on our engine (arg 0) or JUCE's (1).
struct LongFileProcessor
{
    explicit LongFileProcessor (bool juceEngine)
    {
        if (juceEngine)
            processor.convolver.convolution.setKind (qv::ConvolutionEngine::Kind::juce);
        processor.loadImpulseResponse (user.file);
        processor.prepareToPlay (192000.0, 512);
    }

    LongUserFile user;
    QuorvelAudioProcessor processor;
};
} // namespace

// The message thread's part of loading the long file: reading it whole, outside the processor's
// state lock, and the request; the loader thread's resampling after it is not timed (a few
// iterations: each waits for it).
static void BM_LoadLongUserFileAt192k (benchmark::State& state)
{
    LongFileProcessor p (state.range (0) != 0);
    for (auto _ : state)
    {
        p.processor.loadImpulseResponse (p.user.file);
        state.PauseTiming();
        while (p.processor.convolver.convolution.isBuilding())
            juce::Thread::sleep (1);
        state.ResumeTiming();
    }
}
BENCHMARK (BM_LoadLongUserFileAt192k)->Arg (0)->Arg (1)->Iterations (4)->Unit (benchmark::kMillisecond);

// prepareToPlay at 192 kHz with the long file as the state's response: the stage reads and
// resamples it once.
static void BM_PrepareToPlayWithLongUserFileAt192k (benchmark::State& state)
{
    LongFileProcessor p (state.range (0) != 0);
    for (auto _ : state)
        p.processor.prepareToPlay (192000.0, 512);
}
BENCHMARK (BM_PrepareToPlayWithLongUserFileAt192k)->Arg (0)->Arg (1)->Iterations (4)->Unit (benchmark::kMillisecond);
