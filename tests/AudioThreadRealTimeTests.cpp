#include "AllocationCounter.h"
#include "LockCounter.h"
#include "ParameterKit.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

using qvtest::AllocationCounter;
using qvtest::LockCounter;

TEST (LockCounter, CountsTheCallingThreadsLocksOnly)
{
    if (! LockCounter::countsLocks())
        GTEST_SKIP() << "this build does not wrap the lock calls";

    std::mutex mutex;
    juce::CriticalSection section;
    long blocking = 0, tries = 0, otherThread = 0;
    {
        LockCounter locks;
        {
            const std::lock_guard<std::mutex> guard (mutex);
        }
        {
            const juce::ScopedLock sl (section);
        }
        {
            const juce::ScopedTryLock stl (section);
        }
        std::thread ([&] { const std::lock_guard<std::mutex> guard (mutex); }).join();
        blocking = locks.blockingLocks();
        tries = locks.tryLocks();
    }
    {
        LockCounter locks;
        std::thread ([&] { const juce::ScopedLock sl (section); }).join();
        otherThread = locks.blockingLocks();
    }

    EXPECT_EQ (blocking, 2);
    EXPECT_EQ (tries, 1);
    EXPECT_EQ (otherThread, 0) << "another thread's lock was counted";
}

// Everything the chain has switched on and moving, with the message thread doing what an editor
// and a host do between blocks: new curves, new impulse responses, whole states restored, dice
// rolled and undone (each starts a level measurement), parameters moved. The audio thread may neither allocate, free,
// nor wait on a lock.
namespace
{
void runEveryFeatureOn (qv::ConvolutionEngine::Kind kind)
{
    qvtest::ProcessorHarness h (48000.0, 512, qvtest::ProcessorHarness::Timing::realtime);
    auto& processor = h.processor;
    if (kind != processor.convolver.convolution.getKind())
    {
        processor.convolver.convolution.setKind (kind);
        processor.prepareToPlay (48000.0, 512);
    }
    juce::Random random (91);
    juce::MidiBuffer midi;

    for (const auto* id : { "flton", "envon", "autolevel", "iron", "keyon", "clip", "envretrig" })
        h.set (id, 1.0f);
    h.set ("envthr", -50.0f);
    h.set ("envs", 0.4f);

    // Ten rows, each a curve on a destination, all five curves synced or free and in every mode.
    for (int row = 1; row <= qv::numModRows; ++row)
    {
        h.set (qv::modParamId (row, "src"), (float) (1 + (row - 1) % qv::numCurves));
        h.set (qv::modParamId (row, "dst"), (float) row);
        h.set (qv::modParamId (row, "amt"), row % 2 == 0 ? 0.6f : -0.45f);
    }
    for (int c = 1; c <= qv::numCurves; ++c)
    {
        h.set (qv::curveParamId (c, "div"), (float) (c * 3 % 17));
        h.set (qv::curveParamId (c, "loop"), (float) (c % 3));
        h.set (qv::curveParamId (c, "polar"), (float) (c % 2));
        h.set (qv::curveParamId (c, "trig"), (float) (c % 3));
        h.set (qv::curveParamId (c, "rate"), 0.05f * (float) c);
    }

    processor.loadImpulseRef ("factory:" + QuorvelAudioProcessor::factoryImpulseNames()[0]);
    juce::MemoryBlock savedState;
    processor.getStateInformation (savedState);

    const int blockSizes[] { 512, 64, 1, 0, 333, 512, 4096, 512, 200 };
    juce::AudioBuffer<float> audio (2, 4096);
    long allocations = 0, deallocations = 0, locks = 0;
    const auto& irNames = QuorvelAudioProcessor::factoryImpulseNames();

    for (int block = 0; block < 400; ++block)
    {
        // The message thread's work, between blocks.
        if (block % 40 == 5)
        {
            processor.loadImpulseRef ("factory:" + irNames[(block / 40 + 1) % irNames.size()]);
            // JUCE's loader thread builds the engine; the audio thread takes it over in a later block.
            std::this_thread::sleep_for (std::chrono::milliseconds (25));
        }
        if (block % 7 == 0)
        {
            qv::Curve curve;
            curve.numPoints = 2 + random.nextInt (qv::Curve::maxPoints - 1);
            for (int i = 0; i < curve.numPoints; ++i)
                curve.points[(size_t) i] = { random.nextFloat(), random.nextFloat(), random.nextFloat() * 2.0f - 1.0f };
            curve.mode = random.nextInt (3);
            curve.sort();
            processor.setCurve (random.nextInt (qv::numCurves), curve);
        }
        if (block % 90 == 45)
            processor.setStateInformation (savedState.getData(), (int) savedState.getSize());
        if (block % 60 == 30)
            processor.randomisePatch(); // a new impulse response, curves, rows and a level measurement
        if (block % 60 == 50)
            processor.undoPatch();
        if (block % 3 == 0)
            for (const auto* id : { "cutoff", "res", "fltfreq", "fltres", "envthr", "irmix", "irpre", "irwidth", "mix" })
                processor.apvts.getParameter (id)->setValueNotifyingHost (random.nextFloat());
        if (block % 50 == 20)
            h.set ("flttype", (float) random.nextInt (6));

        h.playHead.playing = (block / 30) % 2 == 0;
        h.playHead.ppq += 0.5;

        const auto length = blockSizes[block % (int) std::size (blockSizes)];
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                audio.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

        juce::AudioBuffer<float> hostBlock (audio.getArrayOfWritePointers(), 2, 0, length);
        {
            AllocationCounter allocationCounter;
            LockCounter lockCounter;
            processor.processBlock (hostBlock, midi);
            allocations += allocationCounter.allocations();
            deallocations += allocationCounter.deallocations();
            locks += lockCounter.blockingLocks();
        }

        ASSERT_EQ (allocations, 0) << "block " << block << " of " << length << " samples allocated";
        ASSERT_EQ (deallocations, 0) << "block " << block << " of " << length << " samples freed memory";
        ASSERT_EQ (locks, 0) << "block " << block << " of " << length << " samples waited on a lock";
    }

    EXPECT_TRUE (processor.convolver.irLoaded.load());
}
} // namespace

TEST (AudioThread, EveryFeatureOnNeitherAllocatesNorLocks)
{
    runEveryFeatureOn (qv::ConvolutionEngine::defaultKind);
}

// JUCE's engine takes each new response from the audio thread, read and resampled by its loader.
TEST (AudioThread, EveryFeatureOnWithJucesConvolutionNeitherAllocatesNorLocks)
{
    runEveryFeatureOn (qv::ConvolutionEngine::Kind::juce);
}

// The convolution's worker computing the long partitions of an 8 s response, the loader switching
// responses: the audio thread only posts to them and reads what they finished.
TEST (AudioThread, ConvolutionWorkersRunningNeitherAllocateNorLockOnIt)
{
    qvtest::ProcessorHarness h (48000.0, 64, qvtest::ProcessorHarness::Timing::realtime);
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

// A roll, a history step and a restored state write a whole patch while the audio thread may run:
// the blocks it plays meanwhile keep the patch before (DiceRoll), and neither wait for the writer
// nor allocate.
TEST (AudioThread, BlocksPlayedWhileAPatchIsWrittenNeitherAllocateNorLock)
{
    qvtest::ProcessorHarness h (48000.0, 512, qvtest::ProcessorHarness::Timing::realtime);
    h.processor.seedDice (4);
    juce::MemoryBlock state;
    h.processor.getStateInformation (state);

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (6);
    long blocks = 0, allocations = 0, locks = 0;
    {
        const qvtest::AfterEveryWrite player (h.processor, [&]
                                              {
                                                  for (int ch = 0; ch < 2; ++ch)
                                                      for (int i = 0; i < 512; ++i)
                                                          audio.setSample (ch, i, 0.2f * (random.nextFloat() - 0.5f));
                                                  AllocationCounter allocationCounter;
                                                  LockCounter lockCounter;
                                                  h.processor.processBlock (audio, midi);
                                                  allocations += allocationCounter.allocations() + allocationCounter.deallocations();
                                                  locks += lockCounter.blockingLocks();
                                                  ++blocks;
                                              });
        h.processor.randomisePatch();
        EXPECT_TRUE (h.processor.undoPatch());
        EXPECT_TRUE (h.processor.redoPatch());
        EXPECT_TRUE (h.processor.restoreState (state.getData(), (int) state.getSize()));
    }

    EXPECT_GT (blocks, 100);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}
