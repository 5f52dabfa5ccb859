#include "ConvolutionFixtures.h"
#include "HangGuard.h"

#include <gtest/gtest.h>

// The engines' threads: where a response is read and resampled, the partitioned engine's threads'
// lives and its late-partition policy, and offline renders that wait for them.

using namespace qvtest::convolution;

namespace
{
class EngineThreads : public ::testing::TestWithParam<Kind>
{
};

// Whoever asks for a response only queues it: the engine reads it on its own thread (or its
// prepare does), never under the caller's locks. Asked for while the stage is released, the file
// read is the one on disk when the stage is prepared again.
TEST_P (EngineThreads, AResponseIsReadByTheEngineNotByTheThreadThatAsksForIt)
{
    // Noise on both sides: no frame is quiet enough for trimming to cut it.
    const auto frames = [] (int n) { return qvtest::noise (0.5f, n, n); };
    const auto file = scratchFolder().getChildFile ("rewritten.wav");
    ASSERT_TRUE (qvtest::writeWav (file, frames (100), rate, 24));

    qv::Convolver stage;
    stage.convolution.setKind (GetParam());
    stage.prepare (rate, 256);
    stage.release();

    stage.requestResponse (file, 0);
    ASSERT_TRUE (qvtest::writeWav (file, frames (300), rate, 24));
    stage.prepare (rate, 256);
    EXPECT_EQ (stage.convolution.getCurrentIRSize(), 300);
}

// A preparation reads and resamples the state's response once, itself: when prepareToPlay returns,
// the response plays at the new rate and nothing is left for the loader to build again.
TEST_P (EngineThreads, APreparationBuildsTheStatesResponseOnceAtTheNewRate)
{
    QuorvelAudioProcessor processor;
    processor.convolver.convolution.setKind (GetParam());
    processor.loadImpulseRef ("factory:Direct Cabinet N3");

    int size = 0;
    const auto* data = BinaryData::getNamedResource ("Direct_Cabinet_N3_wav", size);
    const auto source = qv::readImpulseSource (std::make_unique<juce::MemoryInputStream> (data, (size_t) size, false), 0,
                                               Conv::Stereo::yes, Conv::Trim::yes, Conv::Normalise::yes);
    for (auto sampleRate : { 44100.0, 96000.0, 48000.0 })
    {
        processor.prepareToPlay (sampleRate, 256);
        EXPECT_FALSE (processor.convolver.convolution.isLoading()) << sampleRate << " Hz";
        EXPECT_EQ (processor.convolver.convolution.getCurrentIRSize(), qv::responseAtRate (source, sampleRate).getNumSamples())
            << sampleRate << " Hz";
    }
    processor.releaseResources();
}

// Responses asked for one after another while another thread processes: each is read on the
// loader and handed over to the audio thread, and the last one asked for is the one that plays.
TEST_P (EngineThreads, ResponsesAskedForWhileAudioRunsEndWithTheLastOne)
{
    qv::ConvolutionEngine engine (GetParam());
    engine.prepare ({ rate, 256, 2 });

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        while (! stop.load())
        {
            block.clear();
            run (engine, block, { 256 });
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    for (int i = 0; i < 6; ++i)
    {
        load (engine, responses[(size_t) (i % 2)]); // the unit impulse, the room
        std::this_thread::sleep_for (std::chrono::milliseconds (3));
    }
    const auto wanted = expectedResponse (responses[1]).getNumSamples();
    const auto played = qvtest::waitUntil ([&] { return engine.getCurrentIRSize() == wanted && ! engine.isLoading(); },
                                           [] { std::this_thread::sleep_for (std::chrono::milliseconds (5)); });

    stop = true;
    audio.join();
    EXPECT_TRUE (played) << "the last response asked for never played; the engine holds " << engine.getCurrentIRSize() << " samples";
}

INSTANTIATE_TEST_SUITE_P (Kinds, EngineThreads, ::testing::Values (Kind::partitioned, Kind::juce),
                          [] (const ::testing::TestParamInfo<Kind>& info)
                          { return std::string (info.param == Kind::juce ? "juce" : "partitioned"); });
} // namespace

TEST (ConvolutionEngine, PrepareReleaseAndDestructionLeaveNoThreadRunning)
{
    if (! qv::ConvolutionEngine::partitionedAvailable)
        GTEST_SKIP() << "no partitioned engine in this build";

    // A thread started and joined first, so helpers that a runtime starts with the first thread
    // (ThreadSanitizer's) are already counted.
    std::thread ([] {}).join();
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

    // The room at 48 kHz, whole and without what the workers compute (the partitions of 1024 from
    // 2048 samples on, those of 8192 from 16384 on), as files the engine reads unchanged.
    const auto& room = expectedResponse (responses[1]);
    const auto workerStart = 2048;
    ASSERT_GT (room.getNumSamples(), 2 * 16384);
    auto head = room;
    head.setSize (room.getNumChannels(), workerStart, true);
    const auto whole = writeWav ("room-whole.wav", room, rate, 32), headOnly = writeWav ("room-head.wav", head, rate, 32);

    const auto input = qvtest::noise (0.3f, (int) (4.0 * rate), 3);
    const auto held = (int) (1.5 * rate);

    auto render = [&] (const juce::File& response, bool starve, std::uint64_t& late)
    {
        qv::ConvolutionEngine engine;
        engine.loadImpulseResponse (response, Conv::Stereo::yes, Conv::Trim::no, 0, Conv::Normalise::no);
        engine.prepare ({ rate, 256, 2 }); // blocks of 256: the partitions of 1024 and up are on workers
        auto audio = input;
        engine.setNonRealtime (! starve);
        engine.holdWorkers (starve);
        run (engine, audio, blockSizes (256, held));
        late = engine.getLatePartitions();

        // The machine recovers: the rest is rendered offline.
        engine.holdWorkers (false);
        engine.setNonRealtime (true);
        run (engine, audio, blockSizes (256, audio.getNumSamples() - held), held);
        return audio;
    };

    std::uint64_t late = 0, none = 0;
    const auto reference = render (whole, false, none);
    const auto withoutTail = render (headOnly, false, none);
    const auto starved = render (whole, true, late);
    EXPECT_EQ (none, 0u);
    const auto lateBlocks = [&] (int partition, int start) { return (std::uint64_t) ((held - start) / partition + 1); };
    EXPECT_EQ (late, lateBlocks (1024, workerStart) + lateBlocks (8192, 16384)) << "each late block counts once";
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
            // A response change half way, as a user's pick while a bounce runs. (JUCE's engine, where
            // ours is not built, builds a new response on its own thread, which a render cannot wait for.)
            if (start == 256 * 200 && qv::ConvolutionEngine::partitionedAvailable)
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
