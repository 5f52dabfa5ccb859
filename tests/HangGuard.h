#pragma once

#include <chrono>

// A test that waits for something that will happen (another thread's work, a posted message, a
// frame from the OpenGL thread) waits until it has happened. The limit only turns a hang into a
// failure that says which wait hung: it times nothing, and is long enough for a sanitizer build
// on a machine loaded many times over.
namespace qvtest
{
constexpr int hangGuardMs = 120'000;

// Calls step() until done() holds; false only when the guard ran out first.
template <typename Done, typename Step>
bool waitUntil (Done&& done, Step&& step, int guardMs = hangGuardMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (guardMs);

    while (! done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        step();
    }

    return true;
}

// A thread that stops making progress (blocks played, steps taken) is taken for gone after this
// long: a test waiting on it fails within seconds rather than at the guard. No build stands still
// this long while it works.
constexpr int stallGuardMs = 10'000;

// waitUntil for a wait on another thread's work: false also as soon as progress() has not moved
// for stallMs.
template <typename Done, typename Step, typename Progress>
bool waitWhileProgressing (Done&& done, Step&& step, Progress&& progress, int stallMs = stallGuardMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (hangGuardMs);
    auto last = progress();
    auto movedAt = Clock::now();

    while (! done())
    {
        const auto now = Clock::now();
        if (const auto p = progress(); p != last)
        {
            last = p;
            movedAt = now;
        }
        else if (now - movedAt > std::chrono::milliseconds (stallMs))
        {
            return false;
        }

        if (now > deadline)
            return false;

        step();
    }

    return true;
}
} // namespace qvtest
