/*
 * Counts blocking and try-lock calls per thread. When built with lock wrapping, the linker routes
 * the program's pthread and semaphore calls through wrappers that bump thread-local totals and
 * then call the library. A call is counted only while at least one counter is alive on that
 * thread. Each counter snapshots the totals when it is made and reports how far they have grown
 * since.
 */
#include "LockCounter.h"

#include <pthread.h>
#include <semaphore.h>

namespace
{
struct ThreadCounts
{
    int armed = 0;
    long blocking = 0;
    long tries = 0;
};

// Thread-local, so locks taken on other threads never reach a counter.
thread_local ThreadCounts counts;

void countBlocking() noexcept
{
    // armed counts the living counters, so calls made outside every counter's life leave the
    // totals unchanged.
    if (counts.armed > 0)
        ++counts.blocking;
}

void countTry() noexcept
{
    if (counts.armed > 0)
        ++counts.tries;
}
} // namespace

#if QUORVEL_WRAP_LOCKS
// The linker sends these calls of the program's own code here; __real_* are the library's.
extern "C"
{
int __real_pthread_mutex_lock (pthread_mutex_t*);
int __real_pthread_mutex_trylock (pthread_mutex_t*);
int __real_pthread_rwlock_rdlock (pthread_rwlock_t*);
int __real_pthread_rwlock_wrlock (pthread_rwlock_t*);
int __real_pthread_cond_wait (pthread_cond_t*, pthread_mutex_t*);
int __real_pthread_cond_timedwait (pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
int __real_sem_wait (sem_t*);

// Each wrapper counts first and then returns the library's result unchanged.
int __wrap_pthread_mutex_lock (pthread_mutex_t* m) { countBlocking(); return __real_pthread_mutex_lock (m); }
int __wrap_pthread_mutex_trylock (pthread_mutex_t* m) { countTry(); return __real_pthread_mutex_trylock (m); }
int __wrap_pthread_rwlock_rdlock (pthread_rwlock_t* l) { countBlocking(); return __real_pthread_rwlock_rdlock (l); }
int __wrap_pthread_rwlock_wrlock (pthread_rwlock_t* l) { countBlocking(); return __real_pthread_rwlock_wrlock (l); }
int __wrap_pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m) { countBlocking(); return __real_pthread_cond_wait (c, m); }
int __wrap_pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
{
    countBlocking();
    return __real_pthread_cond_timedwait (c, m, t);
}
int __wrap_sem_wait (sem_t* s) { countBlocking(); return __real_sem_wait (s); }
}
#endif

namespace qvtest
{
LockCounter::LockCounter() noexcept
    : blockingAtStart (counts.blocking), tryAtStart (counts.tries)
{
    ++counts.armed;
}

LockCounter::~LockCounter() noexcept
{
    --counts.armed;
}

// This includes calls seen while any nested counter was also alive.
long LockCounter::blockingLocks() const noexcept { return counts.blocking - blockingAtStart; }
long LockCounter::tryLocks() const noexcept { return counts.tries - tryAtStart; }

bool LockCounter::countsLocks() noexcept
{
    // Without wrapping nothing raises the totals, so both counts read 0.
    return QUORVEL_WRAP_LOCKS != 0;
}
} // namespace qvtest
