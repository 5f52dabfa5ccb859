/*
 * Counts memory blocks in two ways. Program-wide atomics live and total are shared by all threads.
 * Per-thread counts grow only while at least one AllocationCounter is alive on that thread. Build
 * flags decide what feeds them: the sanitizer's hooks; linker-wrapped C functions plus replaced
 * operator new and delete; or replaced new and delete alone, over std::malloc. Counters nest,
 * because each one snapshots the running thread counts and takes differences rather than resetting
 * them.
 */
#include "AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// Replaces the program's global operator new and delete in all their forms, or, under
// ThreadSanitizer, whose runtime brings its own, counts through the sanitizer's allocation hooks. The
// thread's own counts live in thread-local storage of trivial type, which needs no allocation of its own.
namespace
{
std::atomic<std::int64_t> live { 0 };
std::atomic<std::int64_t> total { 0 };

struct ThreadCounts
{
    // The number of AllocationCounters alive on this thread; counting happens only while it is
    // above zero, so nested counters share one set of totals.
    int armed = 0;
    long allocations = 0;
    long deallocations = 0;
    // The largest size seen since the innermost live counter was made; the constructor resets it
    // and the destructor merges the saved value back.
    size_t largest = 0;
};

thread_local ThreadCounts counts;

void countThreadAllocation (size_t size) noexcept
{
    if (counts.armed > 0)
    {
        ++counts.allocations;
        counts.largest = std::max (counts.largest, size);
    }
}

void countThreadDeallocation() noexcept
{
    if (counts.armed > 0)
        ++counts.deallocations;
}
} // namespace

#if QUORVEL_ALLOCATION_HOOKS
// The runtime calls these for every allocation and release of the program, through operator new or
// malloc alike, from inside its allocator: they must not allocate.
extern "C"
{
void __sanitizer_malloc_hook (const volatile void*, size_t size)
{
    live.fetch_add (1, std::memory_order_relaxed);
    total.fetch_add (1, std::memory_order_relaxed);
    countThreadAllocation (size);
}

void __sanitizer_free_hook (const volatile void* p)
{
    // A release of null frees no block, so it must not lower live.
    if (p == nullptr)
        return;
    live.fetch_sub (1, std::memory_order_relaxed);
    countThreadDeallocation();
}
}
#else
#if QUORVEL_WRAP_MALLOC
// The linker sends every malloc, calloc, realloc and free of the program's own code (JUCE
// included, which is linked in statically) here; __real_* are the library's functions.
extern "C"
{
void* __real_malloc (size_t);
void* __real_calloc (size_t, size_t);
void* __real_realloc (void*, size_t);
void __real_free (void*);

void* __wrap_malloc (size_t size)
{
    countThreadAllocation (size);
    return __real_malloc (size);
}

void* __wrap_calloc (size_t count, size_t size)
{
    // When count times size would wrap past SIZE_MAX, SIZE_MAX is recorded instead of the wrapped
    // product. Example: calloc (16, 64) records 1024.
    countThreadAllocation (size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size);
    return __real_calloc (count, size);
}

void* __wrap_realloc (void* p, size_t size)
{
    countThreadAllocation (size);
    return __real_realloc (p, size);
}

void __wrap_free (void* p)
{
    // free (nullptr) frees nothing, so it is not counted as a deallocation.
    if (p != nullptr)
        countThreadDeallocation();
    __real_free (p);
}
}

namespace
{
// operator new reaches the library's malloc directly, not through __wrap_malloc, so one new is
// counted once, not twice.
void* rawAllocate (size_t size) noexcept { return __real_malloc (size); }
void rawFree (void* p) noexcept { __real_free (p); }
} // namespace
#else
namespace
{
void* rawAllocate (size_t size) noexcept { return std::malloc (size); }
void rawFree (void* p) noexcept { std::free (p); }
} // namespace
#endif

namespace
{
void counted (size_t size) noexcept
{
    live.fetch_add (1, std::memory_order_relaxed);
    total.fetch_add (1, std::memory_order_relaxed);
    countThreadAllocation (size);
}

// A zero-sized request asks for 1 byte so that a unique non-null pointer comes back, but it is
// counted with the requested size. On failure the installed new-handler runs and the loop retries;
// with no handler, bad_alloc is thrown.
void* allocate (size_t size)
{
    for (;;)
    {
        if (auto* p = rawAllocate (size == 0 ? 1 : size))
        {
            counted (size);
            return p;
        }

        if (auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

void* allocate (size_t size, std::align_val_t alignment)
{
    // Alignment is raised to at least pointer size, and the size is rounded up to a multiple of
    // it. Example: size 10 with alignment 16 becomes (10 + 15) / 16 * 16 = 16. The count still
    // records 10.
    const auto align = std::max ((size_t) alignment, sizeof (void*));
    // aligned_alloc wants a size that is a multiple of the alignment.
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

    for (;;)
    {
        if (auto* p = std::aligned_alloc (align, rounded))
        {
            counted (size);
            return p;
        }

        if (auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

// Every operator delete form ends here and ignores its size and alignment arguments.
void release (void* p) noexcept
{
    if (p == nullptr)
        return;

    live.fetch_sub (1, std::memory_order_relaxed);
    countThreadDeallocation();
    rawFree (p);
}

// The nothrow forms catch whatever allocate throws, bad_alloc or a new-handler's exception, and
// return null instead.
template <typename Allocate>
void* orNull (Allocate&& allocateBlock) noexcept
{
    try
    {
        return allocateBlock();
    }
    catch (...)
    {
        return nullptr;
    }
}
} // namespace

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void* operator new (size_t size, std::align_val_t a) { return allocate (size, a); }
void* operator new[] (size_t size, std::align_val_t a) { return allocate (size, a); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return orNull ([=] { return allocate (size); }); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return orNull ([=] { return allocate (size); }); }

void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return orNull ([=] { return allocate (size, a); });
}

void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return orNull ([=] { return allocate (size, a); });
}

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, size_t) noexcept { release (p); }
void operator delete[] (void* p, size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
#endif

//==============================================================================
std::int64_t qvtest::liveAllocations() noexcept { return live.load(); }
std::int64_t qvtest::totalAllocations() noexcept { return total.load(); }

namespace qvtest
{
// The starting snapshot makes allocations() and deallocations() cover only this counter's
// lifetime, even inside an enclosing counter.
AllocationCounter::AllocationCounter() noexcept
    : allocationsAtStart (counts.allocations), deallocationsAtStart (counts.deallocations), largestBefore (counts.largest)
{
    ++counts.armed;
    counts.largest = 0;
}

AllocationCounter::~AllocationCounter() noexcept
{
    --counts.armed;
    // An enclosing counter sees the larger of its own earlier maximum and anything seen during
    // this counter's lifetime.
    counts.largest = std::max (counts.largest, largestBefore);
}

long AllocationCounter::allocations() const noexcept { return counts.allocations - allocationsAtStart; }
long AllocationCounter::deallocations() const noexcept { return counts.deallocations - deallocationsAtStart; }
size_t AllocationCounter::largestAllocation() const noexcept { return counts.largest; }

bool AllocationCounter::countsMalloc() noexcept
{
    // True in either build where C allocation calls reach countThreadAllocation.
    return QUORVEL_WRAP_MALLOC != 0 || QUORVEL_ALLOCATION_HOOKS != 0;
}
} // namespace qvtest
