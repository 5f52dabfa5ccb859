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
} // namespace qvtest
