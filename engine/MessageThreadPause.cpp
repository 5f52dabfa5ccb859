#include "MessageThreadPause.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qv
{
bool MessageThreadPause::engage (int timeoutMs)
{
    release();

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager())
        return false;

    auto candidate = std::make_unique<juce::MessageManager::Lock>();

    // JUCE's lock waits without limit; a watchdog aborts the wait when the message thread never
    // comes round. An abort that arrives after the lock was gained is ignored by JUCE.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog ([&]
    {
        std::unique_lock<std::mutex> hold (mutex);
        if (! finished.wait_for (hold, std::chrono::milliseconds (timeoutMs), [&] { return done; }))
            candidate->abort();
    });

    const auto gained = candidate->tryEnter();
    {
        const std::lock_guard<std::mutex> hold (mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();

    if (gained)
        lock = std::move (candidate);
    return gained;
}

void MessageThreadPause::release()
{
    if (lock != nullptr)
    {
        lock->exit();
        lock.reset();
    }
}
} // namespace qv
