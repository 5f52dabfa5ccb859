#pragma once

#include <cstdint>

// Counts the test program's heap allocations made through operator new, so a test can show
// that creating and destroying objects leaves nothing behind in any build type.
namespace qvtest
{
// Blocks allocated and not yet freed, across all threads.
std::int64_t liveAllocations() noexcept;
// Blocks allocated since the program started, across all threads.
std::int64_t totalAllocations() noexcept;
} // namespace qvtest
