#include "PlayedParameters.h"

namespace qv
{
void PlayedParameters::play (LiveValue& value) noexcept
{
    const auto* source = value.ownValue();
    if (source == nullptr || count >= capacity)
    {
        jassert (source == nullptr); // every parameter fits
        return;
    }

    auto& copy = values[(size_t) count];
    copy.store (source->load (std::memory_order_relaxed), std::memory_order_relaxed);
    sources[(size_t) count++] = source;
    value = value.readingFrom (&copy);
}

// A sequence lock with the writers as its writer: odd from the first store of a Write until its
// last. The fence after the odd count orders it before the Write's stores, so a take that copied
// any of them sees the count move.
PlayedParameters::Write::Write (PlayedParameters& ownerToWrite)
    : owner (ownerToWrite), lock (ownerToWrite.writeLock), outermost (ownerToWrite.writeDepth == 0)
{
    if (owner.writeDepth++ > 0)
        return;

    owner.sequence.store (owner.sequence.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
}

PlayedParameters::Write::~Write()
{
    if (--owner.writeDepth > 0)
        return;

    owner.sequence.store (owner.sequence.load (std::memory_order_relaxed) + 1, std::memory_order_release);
}

void PlayedParameters::readSources (Values& into) const noexcept
{
    for (int i = 0; i < count; ++i)
        into[(size_t) i] = sources[(size_t) i]->load (std::memory_order_relaxed);
}

bool PlayedParameters::begin() noexcept
{
    takenAt = sequence.load (std::memory_order_acquire);
    return (takenAt & 1) == 0;
}

void PlayedParameters::readOwnValues() noexcept
{
    for (int i = 0; i < count; ++i)
        pending[(size_t) i] = sources[(size_t) i]->load (std::memory_order_relaxed);
}

bool PlayedParameters::finish() noexcept
{
    std::atomic_thread_fence (std::memory_order_acquire);
    return sequence.load (std::memory_order_relaxed) == takenAt;
}

void PlayedParameters::commit() noexcept
{
    copyIntoPlayed (pending.data());
    playedSerial = takenAt;
}

void PlayedParameters::commit (const Values& finished, std::uint32_t serial) noexcept
{
    copyIntoPlayed (finished.data());
    playedSerial = serial;
}

void PlayedParameters::copyIntoPlayed (const float* from) noexcept
{
    for (int i = 0; i < count; ++i)
        values[(size_t) i].store (from[i], std::memory_order_relaxed);
}
} // namespace qv
