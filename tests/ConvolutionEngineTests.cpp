#include "AllocationCounter.h"
#include "BinaryData.h"
#include "ConvolutionEngine.h"
#include "LockCounter.h"
#include "ProcessorHarness.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// The convolution engines on their own: the exact response at every block size, with no latency,
// for both kinds; the worker threads' lives; the late-partition policy; offline renders.

namespace
{
using Conv = juce::dsp::Convolution;
using Kind = qv::ConvolutionEngine::Kind;
constexpr double rate = 48000.0;

// A scratch folder for the whole test program: the unit impulse and the 20 s user file.
const juce::File& scratchFolder()
{
    static const struct Folder
    {
        ~Folder() { folder.deleteRecursively(); }
        juce::File folder = qvtest::makeTempFolder ("quorvel-engine-test");
    } scratch;
    return scratch.folder;
}

juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double fileRate, int bits)
{
    auto file = scratchFolder().getChildFile (name);
    if (file.existsAsFile())
        return file;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), fileRate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

juce::File unitImpulseFile()
{
    juce::AudioBuffer<float> impulse (2, 16);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, -0.5f);
    return writeWav ("unit.wav", impulse, rate, 32);
}

// 20 s of decaying noise, different on each side, at 44.1 kHz (so it is resampled too).
juce::File longUserFile()
{
    const auto fileRate = 44100.0;
    juce::AudioBuffer<float> audio (2, (int) (20.0 * fileRate));
    juce::Random random (5);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < audio.getNumSamples(); ++n)
            audio.setSample (ch, n, (0.01f + 0.8f * std::exp (-(float) n / (ch == 0 ? 30000.0f : 50000.0f)))
                                        * (random.nextFloat() * 2.0f - 1.0f));
    return writeWav ("long.wav", audio, fileRate, 24);
}

struct Response
{
    const char* name;
    const char* resource; // a factory response, or else
    juce::File (*file)();
};

const Response responses[] {
    { "unit", nullptr, unitImpulseFile },
    { "room", "Nice_Drum_Room_wav", nullptr },
    { "church", "St_Nicolaes_Church_wav", nullptr },
    { "user20s", nullptr, longUserFile },
};

void load (qv::ConvolutionEngine& engine, const Response& r)
{
    if (r.resource != nullptr)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (r.resource, size);
        engine.loadImpulseResponse (data, (size_t) size, Conv::Stereo::yes, Conv::Trim::yes, 0, Conv::Normalise::yes);
    }
    else
    {
        engine.loadImpulseResponse (r.file(), Conv::Stereo::yes, Conv::Trim::yes, 0, Conv::Normalise::yes);
    }
}

// What either engine should play: the response read, trimmed, resampled and normalised.
juce::AudioBuffer<float> expectedResponse (const Response& r)
{
    std::unique_ptr<juce::InputStream> stream;
    if (r.resource != nullptr)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (r.resource, size);
        stream = std::make_unique<juce::MemoryInputStream> (data, (size_t) size, false);
    }
    else
    {
        stream = r.file().createInputStream();
    }
    return qv::responseAtRate (qv::readImpulseSource (std::move (stream), 0, Conv::Stereo::yes, Conv::Trim::yes, Conv::Normalise::yes), rate);
}

// Block sizes: a fixed size, or (0) sizes drawn from 1 to 1024, as hosts split blocks.
std::vector<int> blockSizes (int fixed, int total)
{
    std::vector<int> sizes;
    juce::Random random (17);
    for (int done = 0; done < total;)
    {
        const auto n = std::min (total - done, fixed > 0 ? fixed : 1 + random.nextInt (1024));
        sizes.push_back (n);
        done += n;
    }
    return sizes;
}

void run (qv::ConvolutionEngine& engine, juce::AudioBuffer<float>& audio, const std::vector<int>& sizes, int start = 0)
{
    for (auto n : sizes)
    {
        juce::dsp::AudioBlock<float> block (audio.getArrayOfWritePointers(), 2, (size_t) start, (size_t) n);
        engine.process (juce::dsp::ProcessContextReplacing<float> (block));
        start += n;
    }
}

// The gain that fits b to a best, and what is left, relative to a.
struct Fit
{
    double gain, error;
};

Fit fit (const float* a, const float* b, int n)
{
    double ab = 0.0, bb = 0.0, aa = 0.0;
    for (int i = 0; i < n; ++i)
    {
        ab += (double) a[i] * b[i];
        bb += (double) b[i] * b[i];
        aa += (double) a[i] * a[i];
    }
    const auto gain = bb > 0.0 ? ab / bb : 0.0;
    double rest = 0.0;
    for (int i = 0; i < n; ++i)
        rest += ((double) a[i] - gain * b[i]) * ((double) a[i] - gain * b[i]);
    return { gain, aa > 0.0 ? std::sqrt (rest / aa) : 1.0 };
}

int threadsOfThisProcess()
{
    return (int) juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

// Joined threads can take a moment to leave the process's list.
bool threadCountReturnsTo (int wanted)
{
    for (int i = 0; i < 200 && threadsOfThisProcess() != wanted; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    return threadsOfThisProcess() == wanted;
}

//==============================================================================
struct ImpulseCase
{
    Kind kind;
    int response;
    int blockSize; // 0: irregular
};

class ImpulseIn : public ::testing::TestWithParam<ImpulseCase>
{
};

TEST_P (ImpulseIn, ResponseOutWithNoLatencyOnBothChannels)
{
    const auto c = GetParam();
    const auto& response = responses[c.response];
    const auto expected = expectedResponse (response);
    ASSERT_GT (expected.getNumSamples(), 0);

    qv::ConvolutionEngine engine (c.kind);
    load (engine, response);
    const auto maxBlock = c.blockSize > 0 ? c.blockSize : 1024;
    engine.prepare ({ rate, (juce::uint32) maxBlock, 2 });
    engine.setNonRealtime (true);
    ASSERT_EQ (engine.getCurrentIRSize(), expected.getNumSamples()) << "the response was not built by prepare";

    // JUCE's engine does a whole FFT per block: at tiny blocks only the start of a long response.
    auto length = expected.getNumSamples() + 256;
    if (c.kind == Kind::juce && c.blockSize > 0 && c.blockSize < 64)
        length = std::min (length, 12000);

    juce::AudioBuffer<float> audio (2, length);
    audio.clear();
    audio.setSample (0, 0, 1.0f);
    audio.setSample (1, 0, 1.0f);
    run (engine, audio, blockSizes (c.blockSize, length));

    for (int ch = 0; ch < 2; ++ch)
    {
        juce::AudioBuffer<float> wanted (1, length);
        wanted.clear();
        const auto n = std::min (length, expected.getNumSamples());
        wanted.copyFrom (0, 0, expected, std::min (ch, expected.getNumChannels() - 1), 0, n);

        const auto f = fit (audio.getReadPointer (ch), wanted.getReadPointer (0), length);
        EXPECT_LT (f.error, 1.0e-5) << "channel " << ch;
        EXPECT_NEAR (f.gain, 1.0, 1.0e-4) << "channel " << ch << ": the response's level";
    }
    EXPECT_EQ (engine.getLatePartitions(), 0u);
}

std::vector<ImpulseCase> impulseCases()
{
    std::vector<ImpulseCase> cases;
    for (auto kind : { Kind::partitioned, Kind::juce })
        for (int r = 0; r < (int) std::size (responses); ++r)
            for (auto block : { 1, 37, 64, 512, 4096, 0 })
                cases.push_back ({ kind, r, block });
    return cases;
}

std::string impulseCaseName (const ::testing::TestParamInfo<ImpulseCase>& info)
{
    const auto& c = info.param;
    return std::string (c.kind == Kind::juce ? "juce_" : "partitioned_") + responses[c.response].name + "_"
         + (c.blockSize > 0 ? "block" + std::to_string (c.blockSize) : std::string ("irregular"));
}

INSTANTIATE_TEST_SUITE_P (Engines, ImpulseIn, ::testing::ValuesIn (impulseCases()), impulseCaseName);
} // namespace

//==============================================================================
TEST (ConvolutionEngine, JuceKindIsTheFallbackWhereThePartitionedOneIsNotBuilt)
{
    qv::ConvolutionEngine engine;
    EXPECT_EQ (engine.getKind(), qv::ConvolutionEngine::partitionedAvailable ? Kind::partitioned : Kind::juce);
    engine.setKind (Kind::juce);
    EXPECT_EQ (engine.getKind(), Kind::juce);
    EXPECT_FALSE (engine.takesLoadsFromAnyThread());
}

TEST (ConvolutionEngine, PrepareReleaseAndDestructionLeaveNoThreadRunning)
{
    if (! qv::ConvolutionEngine::partitionedAvailable)
        GTEST_SKIP() << "no partitioned engine in this build";

    const auto before = threadsOfThisProcess();
    {
        qv::ConvolutionEngine engine;
        load (engine, responses[2]); // the church: segments up to 8192
        EXPECT_EQ (threadsOfThisProcess(), before) << "nothing runs before prepare";

        for (auto block : { 64, 512, 64 })
        {
            engine.prepare ({ rate, (juce::uint32) block, 2 });
            EXPECT_GE (engine.getNumThreads(), 2) << "the loader and the worker of the long segment";
            EXPECT_EQ (threadsOfThisProcess(), before + engine.getNumThreads());

            // A response switch: the old one's workers end with it.
            load (engine, responses[1]);
            juce::AudioBuffer<float> audio (2, block);
            for (int i = 0; i < 200; ++i)
            {
                audio.clear();
                run (engine, audio, { block });
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }

            engine.release();
            EXPECT_EQ (engine.getNumThreads(), 0);
            EXPECT_TRUE (threadCountReturnsTo (before)) << threadsOfThisProcess() - before << " threads left after release";
            load (engine, responses[2]);
        }

        engine.prepare ({ rate, 64, 2 });
        EXPECT_GT (threadsOfThisProcess(), before);
    }
    EXPECT_TRUE (threadCountReturnsTo (before)) << threadsOfThisProcess() - before << " threads left after destruction";

    // Through the processor: its prepare starts them, releaseResources stops them.
    {
        QuorvelAudioProcessor processor;
        for (int i = 0; i < 3; ++i)
        {
            processor.prepareToPlay (rate, 128);
            EXPECT_GT (threadsOfThisProcess(), before);
            processor.releaseResources();
            EXPECT_TRUE (threadCountReturnsTo (before)) << "cycle " << i;
        }
        processor.prepareToPlay (rate, 128);
    }
    EXPECT_TRUE (threadCountReturnsTo (before));
}

TEST (ConvolutionEngine, StarvedWorkersLeaveTheirPartOutAndNeverPlayLouder)
{
    if (! qv::ConvolutionEngine::partitionedAvailable)
        GTEST_SKIP() << "no partitioned engine in this build";

    // The room at 48 kHz, whole and without what the worker computes (from 16384 samples on),
    // as files the engine reads unchanged.
    const auto room = expectedResponse (responses[1]);
    const auto workerStart = 16384;
    ASSERT_GT (room.getNumSamples(), 2 * workerStart);
    auto head = room;
    head.setSize (room.getNumChannels(), workerStart, true);
    const auto whole = writeWav ("room-whole.wav", room, rate, 32), headOnly = writeWav ("room-head.wav", head, rate, 32);

    const auto input = qvtest::noise (0.3f, (int) (4.0 * rate), 3);
    const auto held = (int) (1.5 * rate);

    auto render = [&] (const juce::File& response, bool starve, std::uint64_t& late)
    {
        qv::ConvolutionEngine engine;
        engine.loadImpulseResponse (response, Conv::Stereo::yes, Conv::Trim::no, 0, Conv::Normalise::no);
        engine.prepare ({ rate, 64, 2 });
        auto audio = input;
        engine.setNonRealtime (! starve);
        engine.holdWorkers (starve);
        run (engine, audio, blockSizes (64, held));
        late = engine.getLatePartitions();

        // The machine recovers: the rest is rendered offline.
        engine.holdWorkers (false);
        engine.setNonRealtime (true);
        run (engine, audio, blockSizes (64, audio.getNumSamples() - held), held);
        return audio;
    };

    std::uint64_t late = 0, none = 0;
    const auto reference = render (whole, false, none);
    const auto withoutTail = render (headOnly, false, none);
    const auto starved = render (whole, true, late);
    EXPECT_EQ (none, 0u);
    EXPECT_EQ (late, (std::uint64_t) ((held - workerStart) / 8192 + 1)) << "each late block counts once";
    ASSERT_TRUE (qvtest::allFinite (starved));

    // While starved, the output is the convolution with the late part left out: nothing else
    // changes, nothing is played twice or out of place.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < held; ++i)
            ASSERT_NEAR (starved.getSample (ch, i), withoutTail.getSample (ch, i), 1e-5f) << "channel " << ch << ", sample " << i;
    EXPECT_GT (qvtest::rms (reference, 0, held / 2, held), 0.0);

    // Once the response's length has passed since the worker came back, nothing differs.
    const auto settled = held + room.getNumSamples() + 8192;
    ASSERT_LT (settled, input.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = settled; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (starved.getSample (ch, i), reference.getSample (ch, i), 1e-5f) << "channel " << ch << ", sample " << i;
}

TEST (ConvolutionEngine, AudioThreadNeitherAllocatesNorLocksWithWorkersRunning)
{
    qvtest::ProcessorHarness h (rate, 64);
    h.set ("iron", 1.0f);
    h.processor.loadImpulseRef ("factory:St Nicolaes Church");
    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;
    long allocations = 0, locks = 0;
    juce::Random random (4);

    for (int block = 0; block < 3000; ++block)
    {
        if (block % 1000 == 500)
            h.processor.loadImpulseRef (block % 2000 == 500 ? "factory:Block Inside" : "factory:St Nicolaes Church");
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                audio.setSample (ch, i, 0.2f * (random.nextFloat() - 0.5f));

        {
            qvtest::AllocationCounter counter;
            qvtest::LockCounter lockCounter;
            h.processor.processBlock (audio, midi);
            allocations += counter.allocations() + counter.deallocations();
            locks += lockCounter.blockingLocks();
        }
        // Roughly real time, so the workers keep up, with the loader switching responses.
        if (block % 8 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

TEST (ConvolutionEngine, OfflineRendersAreTheSameEveryTime)
{
    const auto input = qvtest::noise (0.2f, (int) (3.0 * rate), 8);

    auto render = [&] (juce::int64 seed)
    {
        QuorvelAudioProcessor processor;
        processor.setNonRealtime (true);
        processor.setRateAndBufferSizeDetails (rate, 256);
        processor.seedDice (seed);
        processor.randomisePatch();
        processor.prepareToPlay (rate, 256);
        processor.apvts.getParameter ("iron")->setValueNotifyingHost (1.0f);

        auto audio = input;
        juce::MidiBuffer midi;
        for (int start = 0; start < audio.getNumSamples(); start += 256)
        {
            // A response change half way, as a user's pick while a bounce runs.
            if (start == 256 * 200)
                processor.loadImpulseRef ("factory:Large Wide Echo Hall");
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, std::min (256, audio.getNumSamples() - start));
            processor.processBlock (block, midi);
        }
        return audio;
    };

    for (juce::int64 seed : { 1, 2, 3 })
    {
        const auto first = render (seed), second = render (seed);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (first.getReadPointer (ch), second.getReadPointer (ch), sizeof (float) * (size_t) first.getNumSamples()), 0)
                << "seed " << seed << ", channel " << ch;
    }
}
