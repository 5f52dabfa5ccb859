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
// tree. A whole new patch (a roll, a step through the history, a restored state, a factory preset)
// is written to the tree inside a Write, together with the gain that matches it; a take that finds
// a Write under way, or sees one begin while it copies, takes nothing from the tree. The owner
// keeps the values each Write finished (readSources at its end, known by its serial), and the audio
// thread plays those instead while the next Write is under way: writes made back to back never keep
// it from a whole patch. It never waits.
class PlayedParameters
{
public:
    static constexpr int capacity = 128;
    using Values = std::array<float, capacity>;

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

        // Whether this Write finishes the patch when it ends (it is the outermost one).
        bool finishesPatch() const noexcept { return outermost; }
        // The serial a patch this Write finishes is known by: the sequence once it has ended.
        std::uint32_t serial() const noexcept { return owner.sequence.load (std::memory_order_relaxed) + 1; }

    private:
        PlayedParameters& owner;
        const juce::ScopedLock lock;
        const bool outermost;

        JUCE_DECLARE_NON_COPYABLE (Write)
    };

    // Inside a Write: every played parameter's value as the tree holds it now.
    void readSources (Values& into) const noexcept;

    // Audio thread: a take. It copies the tree's values and calls `alongside` to copy what else
    // goes with them (the curves, the count of new patches) in the same take; it answers true when
    // no Write was under way and none began while it copied. Only then may commit() make the
    // copies the played values.
    template <typename Alongside>
    bool take (Alongside&& alongside) noexcept
    {
        if (! begin())
            return false;
        readOwnValues();
        alongside();
        return finish();
    }
    void commit() noexcept;

    // Audio thread: the values a Write finished, played when they are newer than those playing.
    bool isNewer (std::uint32_t serial) const noexcept { return (std::int32_t) (serial - playedSerial) > 0; }
    void commit (const Values& finished, std::uint32_t serial) noexcept;

private:
    std::array<const std::atomic<float>*, capacity> sources {};
    std::array<std::atomic<float>, capacity> values {};
    std::array<float, capacity> pending {};
    int count = 0;

    // Odd while a Write is under way.
    std::atomic<std::uint32_t> sequence { 0 };
    std::uint32_t takenAt = 0; // the sequence of the take under way
    std::uint32_t playedSerial = 0; // the sequence the played values were written by
    juce::CriticalSection writeLock;
    int writeDepth = 0; // under writeLock

    bool begin() noexcept;
    void readOwnValues() noexcept;
    bool finish() noexcept;
    void copyIntoPlayed (const float* from) noexcept;
};
} // namespace qv
