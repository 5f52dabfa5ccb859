#include "Clock.h"

namespace qv
{
std::atomic<Clock::Manual*> Clock::manual { nullptr };

double Clock::nowMs() noexcept
{
    if (auto* m = manual.load (std::memory_order_acquire))
        return m->now();

    return juce::Time::getMillisecondCounterHiRes();
}

Clock::Manual::Manual (double startMs) noexcept
    : time (startMs)
{
    previous = manual.exchange (this, std::memory_order_acq_rel);
    // Nested manual clocks would make a test's time depend on which one it holds.
    jassert (previous == nullptr);
}

Clock::Manual::~Manual()
{
    manual.store (previous, std::memory_order_release);
}
} // namespace qv
