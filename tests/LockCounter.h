#pragma once

// Counts, on the calling thread while a counter is alive, the calls that can block on a lock:
// pthread_mutex_lock (behind std::mutex and JUCE's CriticalSection), the read and write locks of
// pthread_rwlock, condition waits and semaphore waits. Where the test program wraps them (Linux)
// every such call from the program's own code and JUCE, which is linked in statically, is seen.
// Try-locks never wait and are counted apart. JUCE's SpinLock is made of atomics and not seen.
//
//     qvtest::LockCounter locks;
//     processor.processBlock (buffer, midi);
//     const auto taken = locks.blockingLocks(); // check it after the counter's scope
namespace qvtest
{
class LockCounter
{
public:
    LockCounter() noexcept;
    ~LockCounter() noexcept;

    LockCounter (const LockCounter&) = delete;
    LockCounter& operator= (const LockCounter&) = delete;

    long blockingLocks() const noexcept;
    long tryLocks() const noexcept;

    // Whether this build sees the calls at all.
    static bool countsLocks() noexcept;

private:
    long blockingAtStart, tryAtStart;
};
} // namespace qvtest
