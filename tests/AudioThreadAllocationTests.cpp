#include "AllocationCounter.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using qvtest::AllocationCounter;

TEST (AllocationCounter, CountsTheCallingThreadsAllocationsOnly)
{
    std::atomic<bool> go { false }, done { false };
    std::thread other ([&]
    {
        while (! go)
            std::this_thread::yield();
        delete new int (1);
        done = true;
    });

    // Counted into plain locals first: a failing check allocates for its message.
    long newCalls = 0, deleteCalls = 0, mallocCalls = 0, freeCalls = 0, otherThread = 0;
    {
        AllocationCounter counter;
        int* volatile one = new int (2);
        delete one;
        float* volatile many = new float[8];
        delete[] many;
        newCalls = counter.allocations();
        deleteCalls = counter.deallocations();

        void* volatile raw = std::malloc (64);
        std::free (raw);
        mallocCalls = counter.allocations() - newCalls;
        freeCalls = counter.deallocations() - deleteCalls;

        const auto before = counter.allocations();
        go = true;
        while (! done)
            std::this_thread::yield();
        otherThread = counter.allocations() - before;
    }

    EXPECT_EQ (newCalls, 2);
    EXPECT_EQ (deleteCalls, 2);
    if (AllocationCounter::countsMalloc())
    {
        EXPECT_EQ (mallocCalls, 1) << "JUCE's buffers allocate with malloc";
        EXPECT_EQ (freeCalls, 1);
    }
    EXPECT_EQ (otherThread, 0) << "another thread's allocation was counted";
    other.join();
}

TEST (AudioThread, ProcessBlockNeverAllocatesWhileEveryParameterMoves)
{
    qvtest::ProcessorHarness h (48000.0, 512);
    auto& processor = h.processor;
    juce::Random random (2024);
    juce::MidiBuffer midi;

    // Longer than prepared, shorter, one sample and none at all.
    const int blockSizes[] { 512, 64, 1, 4096, 0, 777, 512, 2048, 33 };
    juce::AudioBuffer<float> audio (2, 4096);

    long allocations = 0, deallocations = 0;

    for (int block = 0; block < 300; ++block)
    {
        // Every parameter moves somewhere new; the host does this outside the audio callback.
        for (auto* param : processor.getParameters())
            if (random.nextInt (3) == 0)
                param->setValueNotifyingHost (random.nextFloat());

        h.playHead.playing = (block / 7) % 2 == 1;
        h.playHead.bpm = 40.0 + 200.0 * random.nextDouble();
        h.playHead.ppq += 1.0;
        processor.levelCorrectionDb = random.nextFloat() * 6.0f - 3.0f;

        const auto length = blockSizes[block % (int) std::size (blockSizes)];
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                audio.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        if (block % 50 == 10)
            audio.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());

        juce::AudioBuffer<float> hostBlock (audio.getArrayOfWritePointers(), 2, 0, length);
        {
            AllocationCounter counter;
            processor.processBlock (hostBlock, midi);
            allocations += counter.allocations();
            deallocations += counter.deallocations();
        }

        ASSERT_EQ (allocations, 0) << "block " << block << " of " << length << " samples allocated";
        ASSERT_EQ (deallocations, 0) << "block " << block << " of " << length << " samples freed memory";
    }
}
