/*
 * Checks the per-thread counter first, then drives processBlock through hundreds of blocks of
 * changing length. Parameters, play head, impulse responses and bad samples change between blocks.
 * Allocations and deallocations must stay at zero inside every block. Message-thread work always
 * happens outside each counter's scope. The whole-chain run is repeated for the default
 * convolution engine and for JUCE's.
 */
#include "AllocationCounter.h"
#include "HangGuard.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using qvtest::AllocationCounter;

TEST (AllocationCounter, CountsTheCallingThreadsAllocationsOnly)
{
    std::atomic<bool> go { false }, done { false };
    // The other thread waits for go, which is set only inside the counter's lifetime, so its
    // allocation falls in the window being measured.
    std::thread other ([&]
    {
        while (! go)
            std::this_thread::yield();
        delete new int (1);
        done = true;
    });

    // Counted into plain locals first: a failing check allocates for its message.
    long newCalls = 0, deleteCalls = 0, mallocCalls = 0, freeCalls = 0, otherThread = 0;
    size_t largestNew = 0, largestMalloc = 0;
    {
        AllocationCounter counter;
        // Volatile pointers keep the compiler from removing the new and delete pairs, which would
        // leave nothing to count.
        int* volatile one = new int (2);
        delete one;
        float* volatile many = new float[8];
        delete[] many;
        // One new int and one new float[8] give 2; the largest block is the 8 floats, 32 bytes
        // with 4-byte floats.
        newCalls = counter.allocations();
        deleteCalls = counter.deallocations();
        largestNew = counter.largestAllocation();

        void* volatile raw = std::malloc (64);
        std::free (raw);
        // Subtracting the operator new count leaves only the malloc and free calls.
        mallocCalls = counter.allocations() - newCalls;
        freeCalls = counter.deallocations() - deleteCalls;

        void* volatile zeroed = std::calloc (16, 64);
        std::free (zeroed);
        // The 1024-byte calloc exceeds every earlier request, so it becomes the largest block.
        largestMalloc = counter.largestAllocation();

        const auto before = counter.allocations();
        go = true;
        while (! done)
            std::this_thread::yield();
        otherThread = counter.allocations() - before;
    }

    EXPECT_EQ (newCalls, 2);
    EXPECT_EQ (deleteCalls, 2);
    EXPECT_EQ (largestNew, 8 * sizeof (float));
    if (AllocationCounter::countsMalloc())
    {
        EXPECT_EQ (mallocCalls, 1) << "JUCE's buffers allocate with malloc";
        EXPECT_EQ (freeCalls, 1);
        EXPECT_EQ (largestMalloc, 16u * 64u);
    }
    EXPECT_EQ (otherThread, 0) << "another thread's allocation was counted";
    other.join();
}

TEST (AudioThread, ProcessBlockNeverAllocatesWhileEveryParameterMoves)
{
    qvtest::ProcessorHarness h (48000.0, 512, qvtest::ProcessorHarness::Timing::realtime);
    auto& processor = h.processor;
    juce::Random random (2024);
    juce::MidiBuffer midi;

    // Longer than prepared, shorter, one sample and none at all.
    const int blockSizes[] { 512, 64, 1, 4096, 0, 777, 512, 2048, 33 };
    // 4096 samples is the longest entry in blockSizes, so every host block fits inside this
    // buffer.
    juce::AudioBuffer<float> audio (2, 4096);

    long allocations = 0, deallocations = 0;

    for (int block = 0; block < 300; ++block)
    {
        // Every parameter moves somewhere new; the host does this outside the audio callback.
        for (auto* param : processor.getParameters())
            if (random.nextInt (3) == 0)
                param->setValueNotifyingHost (random.nextFloat());

        // The transport is stopped for blocks 0 to 6, plays for 7 to 13, and so on.
        h.playHead.playing = (block / 7) % 2 == 1;
        h.playHead.bpm = 40.0 + 200.0 * random.nextDouble();
        h.playHead.ppq += 1.0;
        processor.levelCorrectionDb = random.nextFloat() * 6.0f - 3.0f;

        // The sizes cycle, so block 3 is 4096 samples (longer than prepared) and block 4 is empty.
        const auto length = blockSizes[block % (int) std::size (blockSizes)];
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                audio.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        // Blocks 10, 60, 110 and so on start channel 0 with a NaN.
        if (block % 50 == 10)
            audio.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());

        // The block wraps the first length samples of audio's channels and is built before the
        // counter, so nothing it does is counted.
        juce::AudioBuffer<float> hostBlock (audio.getArrayOfWritePointers(), 2, 0, length);
        {
            AllocationCounter counter;
            processor.processBlock (hostBlock, midi);
            // The counts are summed into plain locals and checked after the counter's scope,
            // because a failing assertion allocates for its message.
            allocations += counter.allocations();
            deallocations += counter.deallocations();
        }

        // ASSERT stops the loop at the first block that allocated and reports its length.
        ASSERT_EQ (allocations, 0) << "block " << block << " of " << length << " samples allocated";
        ASSERT_EQ (deallocations, 0) << "block " << block << " of " << length << " samples freed memory";
    }
}

namespace
{
void runTheWholeChainWithEveryStageOn (qv::ConvolutionEngine::Kind kind)
{
    qvtest::ProcessorHarness h (48000.0, 512, qvtest::ProcessorHarness::Timing::realtime);
    auto& processor = h.processor;
    // Changing the engine kind needs a fresh prepareToPlay before any block is played.
    if (kind != processor.convolver.convolution.getKind())
    {
        processor.convolver.convolution.setKind (kind);
        processor.prepareToPlay (48000.0, 512);
    }
    h.set ("iron", 1.0f);
    h.set ("irmix", 0.6f);
    h.set ("irwidth", 1.5f);
    h.set ("clip", 1.0f);
    h.set ("envon", 1.0f);
    h.set ("envthr", -30.0f);
    h.set ("envdepth", 0.8f);
    h.set ("autolevel", 1.0f);
    h.set ("flton", 1.0f);
    h.set ("mix", 0.5f);

    const auto& names = QuorvelAudioProcessor::factoryImpulseNames();
    juce::Random random (7);
    juce::MidiBuffer midi;
    const int blockSizes[] { 512, 64, 1, 4096, 0, 777, 512, 2048, 33 };
    juce::AudioBuffer<float> audio (2, 4096);

    long allocations = 0, deallocations = 0;
    std::set<int> responseSizes;

    // Between blocks: loads at blocks 5, 45, 85 and so on; pre-delay every 25; threshold every 30;
    // and a patch change at 50, 150 and so on.
    for (int block = 0; block < 400; ++block)
    {
        // Between blocks, as a host's message thread would: new responses (built and swapped in by
        // the engine's own thread), pre-delay moves, gate thresholds, switches, large moves and
        // patch changes.
        if (block % 40 == 5)
            processor.loadImpulseRef ("factory:" + names[random.nextInt (names.size())]);
        if (block % 25 == 0)
            h.set ("irpre", random.nextFloat() * 250.0f);
        if (block % 30 == 0)
            h.set ("envthr", -60.0f + 60.0f * random.nextFloat());
        if (block % 100 == 50)
        {
            processor.levelCorrectionDb = 0.0f;
            processor.patchChanged = true;
        }
        // The response is switched off at 89, 269 and so on, and back on at 179, 359 and so on.
        if (block % 90 == 89)
            h.set ("iron", block % 180 == 89 ? 0.0f : 1.0f);
        // Switches and large moves that Auto Level follows at once, by its model of the chain and
        // what it hears (the gate's shadow while the gate is off), with the filter's sweep and fade.
        if (block % 60 == 30)
        {
            h.set ("fltfreq", 100.0f + 8000.0f * random.nextFloat());
            h.set ("flttype", (float) random.nextInt (6));
            h.set ("output", -12.0f * random.nextFloat());
            h.set ("mix", random.nextFloat());
            h.set ("cutoff", 50.0f + 4000.0f * random.nextFloat());
        }
        if (block % 70 == 15)
            h.set ("envon", block % 140 == 15 ? 0.0f : 1.0f);
        if (block % 45 == 20)
            h.set ("clip", block % 90 == 20 ? 0.0f : 1.0f);

        const auto length = blockSizes[block % (int) std::size (blockSizes)];
        // Blocks 40 to 59, 100 to 119 and so on use 0.0005, since (block / 20) % 3 is 2 there.
        const auto level = (block / 20) % 3 == 2 ? 0.0005f : 0.5f; // quiet stretches for the gate and Auto Level
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                audio.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));
        // Blocks 10, 60, 110 and so on start channel 0 with infinity; blocks 35, 85 and so on
        // start channel 1 with 1e30.
        if (block % 50 == 10)
            audio.setSample (0, 0, std::numeric_limits<float>::infinity());
        if (block % 50 == 35)
            audio.setSample (1, 0, 1.0e30f);

        juce::AudioBuffer<float> hostBlock (audio.getArrayOfWritePointers(), 2, 0, length);
        {
            AllocationCounter counter;
            processor.processBlock (hostBlock, midi);
            allocations += counter.allocations();
            deallocations += counter.deallocations();
        }

        ASSERT_EQ (allocations, 0) << "block " << block << " of " << length << " samples allocated";
        ASSERT_EQ (deallocations, 0) << "block " << block << " of " << length << " samples freed memory";

        // Give the engine's loader thread time to build a response now and then (on a busy
        // machine a long one can take longer).
        if (block % 40 == 6)
        {
            // This runs one block after each load, giving the loader time to start, then polls
            // until the engine is no longer building.
            juce::Thread::sleep (20);
            qvtest::waitUntil ([&]
                               { return ! processor.convolver.convolution.isBuilding(); },
                               []
                               { juce::Thread::sleep (5); });
        }
        // Each distinct response size seen marks a response that was swapped in; at least three
        // must appear.
        responseSizes.insert (processor.convolver.convolution.getCurrentIRSize());
    }

    EXPECT_GE (responseSizes.size(), 3u) << "the engine should have swapped responses during the run";
}
} // namespace

TEST (AudioThread, TheWholeChainWithEveryStageOnNeverAllocates)
{
    // Runs the chain with the engine the processor uses by default.
    runTheWholeChainWithEveryStageOn (qv::ConvolutionEngine::defaultKind);
}

// JUCE's engine takes each new response from the audio thread, read and resampled by its loader.
TEST (AudioThread, TheWholeChainWithJucesConvolutionNeverAllocates)
{
    // Runs the same chain with the processor switched to JUCE's convolution engine.
    runTheWholeChainWithEveryStageOn (qv::ConvolutionEngine::Kind::juce);
}
