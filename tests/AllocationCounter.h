#pragma once

#include <cstddef>
#include <cstdint>

// The test program's one replacement of the global allocator, seen two ways:
// - program-wide counts of operator new across all threads, so a test can show that creating
//   and destroying objects leaves nothing behind;
// - AllocationCounter, the calling thread's calls to the allocator while it is alive: operator
//   new and delete in all their forms and, where the test program wraps them (Linux), malloc,
//   calloc, realloc and free too, which JUCE's own buffers use. Other threads are not counted,
//   so a background thread cannot make an audio-thread test fail.
// Under ThreadSanitizer both are seen through the sanitizer's allocation hooks, which do not tell
// operator new from malloc: there the program-wide counts hold malloc's blocks too.
//
//     qvtest::AllocationCounter counter;
//     processor.processBlock (buffer, midi);
//     const auto allocations = counter.allocations(); // check it after the counter's scope
namespace qvtest
{
// Blocks allocated through operator new and not yet freed, across all threads.
std::int64_t liveAllocations() noexcept;
// Blocks allocated through operator new since the program started, across all threads.
std::int64_t totalAllocations() noexcept;

class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter() noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    // Since this counter was made, on this thread.
    long allocations() const noexcept;
    long deallocations() const noexcept;
    // The largest block asked for (a claimed size that reaches an allocation shows here).
    std::size_t largestAllocation() const noexcept;

    // Whether the C allocation functions are counted in this build, not only operator new.
    static bool countsMalloc() noexcept;

private:
    long allocationsAtStart, deallocationsAtStart;
    std::size_t largestBefore; // an enclosing counter's, restored at the end
};
} // namespace qvtest
