#pragma once

#include <array>
#include <atomic>

namespace qv
{
// Hands whole values from a writer to the audio thread, neither side ever waiting for the other:
// the writer fills a slot of its own and publishes it as the latest; the reader swaps the latest
// for its own slot when a newer one is there, and reads it for as long as it likes. Three slots,
// so that each side always holds one the other never touches. One writer at a time: writers on
// several threads take turns under a lock of their own.
template <typename T>
class TripleBuffer
{
public:
    // Writer: the slot to fill, then publish() makes it the latest.
    T& back() noexcept { return slots[(size_t) backIndex]; }
    void publish() noexcept { backIndex = latest.exchange (backIndex | fresh, std::memory_order_acq_rel) & indexBits; }

    // Reader: the latest value published, or the one read before while nothing newer came; a
    // default T before the first publish.
    const T& read() noexcept
    {
        if ((latest.load (std::memory_order_relaxed) & fresh) != 0)
            frontIndex = latest.exchange (frontIndex, std::memory_order_acq_rel) & indexBits;
        return slots[(size_t) frontIndex];
    }

private:
    static constexpr int fresh = 4, indexBits = 3;
    std::array<T, 3> slots {};
    std::atomic<int> latest { 1 };
    int backIndex = 0; // the writers'
    int frontIndex = 2; // the reader's
};
} // namespace qv
