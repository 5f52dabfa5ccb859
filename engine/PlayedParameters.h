#pragma once

#include <juce_core/juce_core.h>

#include "LiveValue.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace qv
{
// The parameter values the audio thread plays: its own copy of the tree's values, taken whole.
//
// A host's automation and the user's moves reach the copy at the next take, as they reach the
// tree. A whole new patch (a roll, a step through the history, a restored state) is written to the
// tree inside a Write, together with the gain that matches it; the audio thread goes on playing the
// copy it has until the Write is over, then takes every value at once. It never waits: a take that
// finds a Write under way, or sees one begin while it copies, keeps the copy as it was.
class PlayedParameters
{
public:
    static constexpr int capacity = 128;

    // Before audio runs: `value` is read from the copy from now on, and the take copies its
    // parameter's own value into it (LiveValue::inTree still reads that). A value without a
    // parameter, or one past the capacity, stays as it is.
    void play (LiveValue& value) noexcept;

    // Writers of whole patches (message thread, or a host's thread restoring a state) wait for each
    // other, never for the audio thread. Writes may nest; the outermost one counts.
    class Write
    {
    public:
        explicit Write (PlayedParameters& owner);
        ~Write();

    private:
        PlayedParameters& owner;
        const juce::ScopedLock lock;

        JUCE_DECLARE_NON_COPYABLE (Write)
    };

    // Audio thread: a take in three steps. begin() answers false while a Write is under way;
    // otherwise the caller copies what else goes with the values (see readOwnValues), and finish()
    // answers whether no Write began meanwhile. Only then may commit() make the copies the played
    // values. unchangedSince() tells whether a Write has begun since begin().
    bool begin() noexcept;
    void readOwnValues() noexcept;
    bool finish() noexcept;
    bool unchangedSince() const noexcept { return sequence.load (std::memory_order_acquire) == takenAt; }
    void commit() noexcept;

private:
    std::array<const std::atomic<float>*, capacity> sources {};
    std::array<std::atomic<float>, capacity> values {};
    std::array<float, capacity> pending {};
    int count = 0;

    // Odd while a Write is under way.
    std::atomic<std::uint32_t> sequence { 0 };
    std::uint32_t takenAt = 0;
    juce::CriticalSection writeLock;
    int writeDepth = 0; // under writeLock
};
} // namespace qv
