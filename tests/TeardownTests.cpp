#include "HangGuard.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// Some hosts (LV2 on Linux) destroy the plug-in on a thread of their own while JUCE's message
// thread goes on dispatching, the parameter tree's timer included. This file's tests run on the
// message thread and play such a host thread.
namespace
{
// Dispatches messages on this (the message) thread until the worker has finished.
void dispatchUntilDone (std::thread& worker, const std::atomic<bool>& done)
{
    while (! done.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    worker.join();
}
} // namespace

TEST (MessageThreadPause, HoldsTheMessageThreadBetweenMessagesThenLetsItGo)
{
    std::atomic<bool> ran { false }, ranWhileHeld { false }, engaged { false }, done { false };

    std::thread host ([&]
    {
        // The message thread dispatches all along: however late it comes round, it comes.
        qv::MessageThreadPause pause;
        engaged = pause.engage (qvtest::hangGuardMs);
        juce::MessageManager::callAsync ([&] { ran = true; });
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        ranWhileHeld = ran.load();
        pause.release();
        done = true;
    });
    dispatchUntilDone (host, done);

    EXPECT_TRUE (engaged.load());
    EXPECT_FALSE (ranWhileHeld.load()) << "a message ran while the pause held the message thread";

    // Once released, the message thread takes up its queue again.
    EXPECT_TRUE (qvtest::waitUntil ([&] { return ran.load(); },
                                    [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }));
}

TEST (MessageThreadPause, GivesUpWhenTheMessageThreadDoesNotDispatch)
{
    // The message thread blocks in join() without dispatching: the pause must give up, not hang
    // (a hang here ends in the test's time-out).
    bool engaged = true;
    std::thread host ([&]
    {
        qv::MessageThreadPause pause;
        engaged = pause.engage (100);
    });
    host.join();

    EXPECT_FALSE (engaged);

    // The abandoned request does not leave the message thread stuck.
    bool ran = false;
    juce::MessageManager::callAsync ([&] { ran = true; });
    EXPECT_TRUE (qvtest::waitUntil ([&] { return ran; }, [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }));

    // And on the message thread itself it does nothing.
    qv::MessageThreadPause onMessageThread;
    EXPECT_FALSE (onMessageThread.engage());
}

// Lengthens the parameter tree's timer callback: the first property it writes on the message
// thread takes a while, so the host thread's teardown falls inside the callback.
struct SlowTreeListener : juce::ValueTree::Listener
{
    std::atomic<bool> entered { false };

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
    {
        if (juce::MessageManager::existsAndIsCurrentThread() && ! entered.exchange (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (60));
    }
};

TEST (Teardown, AHostThreadDestroysTheProcessorDuringTheTreeTimer)
{
    // Without holding the message thread, the callback would go on in a destroyed tree: a crash
    // here, and an address-sanitizer report in CI.
    for (int round = 0; round < 3; ++round)
    {
        SlowTreeListener listener;
        auto processor = std::make_unique<QuorvelAudioProcessor>();
        processor->apvts.state.addListener (&listener);
        for (auto* p : processor->getParameters())
            p->setValueNotifyingHost (p->getValue() < 0.5f ? 0.75f : 0.25f);

        std::atomic<bool> done { false };
        std::thread host ([&]
        {
            while (! listener.entered.load())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            processor.reset();
            done = true;
        });
        dispatchUntilDone (host, done);
        EXPECT_EQ (processor, nullptr);
    }
}
