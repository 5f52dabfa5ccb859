#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Replaces the program's global operator new and delete. The standard library's array and nothrow
// forms call these, so every ordinary allocation passes through here; over-aligned allocations
// keep the library's own functions and are not counted.
namespace
{
std::atomic<std::int64_t> live { 0 };
std::atomic<std::int64_t> total { 0 };
} // namespace

std::int64_t qvtest::liveAllocations() noexcept { return live.load(); }
std::int64_t qvtest::totalAllocations() noexcept { return total.load(); }

void* operator new (std::size_t size)
{
    for (;;)
    {
        if (auto* p = std::malloc (size == 0 ? 1 : size))
        {
            live.fetch_add (1, std::memory_order_relaxed);
            total.fetch_add (1, std::memory_order_relaxed);
            return p;
        }

        if (auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

void operator delete (void* p) noexcept
{
    if (p == nullptr)
        return;

    live.fetch_sub (1, std::memory_order_relaxed);
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    ::operator delete (p);
}
