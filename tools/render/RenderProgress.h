#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdio>
#include <unistd.h>

// How far a long render has come, on one line of standard error that rewrites itself. Only a
// person watching a terminal wants it: a render that goes to a pipe or a log, or that is done
// within a few seconds, shows nothing.
class RenderProgress
{
public:
    RenderProgress() : shown (isatty (STDERR_FILENO) != 0) {}
    ~RenderProgress() { endLine(); }

    void update (juce::int64 done, juce::int64 total)
    {
        if (! shown || total <= 0)
            return;
        const auto now = Clock::now();
        if (now - started < std::chrono::seconds (3) || now - lastShown < std::chrono::milliseconds (250))
            return;
        lastShown = now;
        const auto percent = (int) juce::jlimit ((juce::int64) 0, (juce::int64) 100, done * 100 / total);
        std::fprintf (stderr, "\rquorvel-render: %3d%% rendered", percent);
        std::fflush (stderr);
        lineOpen = true;
    }

    // Shows the whole render done, where the progress was shown at all.
    void finish()
    {
        if (lineOpen)
            std::fprintf (stderr, "\rquorvel-render: 100%% rendered");
        endLine();
    }

    // Finishes the progress line, so whatever comes next on standard error starts a line of its own.
    void endLine()
    {
        if (lineOpen)
            std::fputc ('\n', stderr);
        lineOpen = false;
    }

private:
    using Clock = std::chrono::steady_clock;

    const bool shown;
    const Clock::time_point started = Clock::now();
    Clock::time_point lastShown {};
    bool lineOpen = false;
};
