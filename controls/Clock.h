#pragma once

#include <JuceHeader.h>

#include <atomic>

namespace qv
{
// The millisecond clock every animation of the interface steps from. It reads JUCE's
// high-resolution counter, except while a Clock::Manual exists: then it reads that clock's time,
// which a test sets and advances by hand to step animations frame by frame.
//
//     qv::Clock::Manual clock;          // time stands still at 1000 ms
//     widget.trigger();                 // reads qv::Clock::nowMs()
//     clock.advance (16.0);             // one frame later
//     widget.timerCallback();
//
// Safe to read from any thread (the OpenGL render threads read it too).
struct Clock
{
    static double nowMs() noexcept;

    // Installs itself as the clock's source for its lifetime. One at a time.
    class Manual
    {
    public:
        explicit Manual (double startMs = 1000.0) noexcept;
        ~Manual();

        void set (double ms) noexcept { time.store (ms, std::memory_order_relaxed); }
        void advance (double ms) noexcept { set (now() + ms); }
        double now() const noexcept { return time.load (std::memory_order_relaxed); }

    private:
        std::atomic<double> time;
        Manual* previous = nullptr;

        JUCE_DECLARE_NON_COPYABLE (Manual)
    };

private:
    static std::atomic<Manual*> manual;
};
} // namespace qv
