#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qvtest
{
// What one run of quorvel-render left: its exit code (128 + the signal when it crashed) and its
// error output, less the greeting line of a debug build of JUCE.
struct RenderRun
{
    int exitCode = -1;
    int signal = 0; // the signal that ended it, if one did
    juce::String errors;

    int errorLines() const { return errors.isEmpty() ? 0 : juce::StringArray::fromLines (errors).size(); }
};

// The render tool started as a user would, in this process's environment, with its output thrown
// away and its error output a pipe (not a terminal, so it shows no progress). SIGINT, SIGTERM and
// SIGXFSZ are at their defaults in it, whatever this process does with them. `launcher` runs the
// tool through another program first, e.g. { "/bin/sh", "-c", "ulimit -f 64 && exec \"$0\" \"$@\"" }.
struct RenderProcess
{
    pid_t pid = -1;
    int errors = -1; // the read end of its error output
};

// The arguments as bytes, which need not be UTF-8.
inline RenderProcess startRenderTool (const std::vector<std::string>& arguments, const std::vector<std::string>& launcher = {})
{
    RenderProcess process;
    std::vector<std::string> words (launcher);
    words.push_back (QUORVEL_RENDER_PATH);
    words.insert (words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back (w.data());
    argv.push_back (nullptr);

    int errorPipe[2];
    if (::pipe (errorPipe) != 0)
        return process;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, errorPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose (&actions, errorPipe[0]);
    posix_spawn_file_actions_addclose (&actions, errorPipe[1]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t defaults;
    sigemptyset (&defaults);
    for (const auto s : { SIGINT, SIGTERM, SIGXFSZ })
        sigaddset (&defaults, s);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const auto spawned = ::posix_spawn (&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    ::close (errorPipe[1]);
    if (spawned != 0)
    {
        ::close (errorPipe[0]);
        return process;
    }
    process.pid = pid;
    process.errors = errorPipe[0];
    return process;
}

inline RenderProcess startRenderTool (const juce::StringArray& arguments, const std::vector<std::string>& launcher = {})
{
    std::vector<std::string> bytes;
    for (const auto& a : arguments)
        bytes.push_back (a.toStdString());
    return startRenderTool (bytes, launcher);
}

// What one run of the tool left, once it has ended: its exit code (128 + the signal when it
// crashed) and its error output, less the greeting line of a debug build of JUCE. (JUCE's
// ChildProcess reports a crash as exit code 0, which would let an abort pass for success.)
inline RenderRun waitForRenderTool (RenderProcess process)
{
    RenderRun run;
    if (process.pid < 0)
        return run;

    // A render that hangs is stopped, and fails as one.
    const auto deadline = juce::Time::getMillisecondCounter() + 300'000u;
    bool timedOut = false;
    juce::MemoryOutputStream text;
    char buffer[4096];
    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
        {
            ::kill (process.pid, SIGKILL);
            timedOut = true;
            break;
        }
        pollfd ready { process.errors, POLLIN, 0 };
        if (::poll (&ready, 1, (int) (deadline - now)) <= 0)
            continue;
        const auto n = ::read (process.errors, buffer, sizeof (buffer));
        if (n > 0)
            text.write (buffer, (size_t) n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close (process.errors);

    int status = 0;
    while (::waitpid (process.pid, &status, 0) < 0 && errno == EINTR)
        ;
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    run.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    if (timedOut)
        text << "(the render was stopped after five minutes)";

    auto lines = juce::StringArray::fromLines (text.toString().trimEnd());
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].startsWith ("JUCE v"))
            lines.remove (i);
    run.errors = lines.joinIntoString ("\n").trim();
    return run;
}

// A launcher for startRenderTool that runs the tool under an address space of that many
// kilobytes, as `ulimit -v` sets it.
inline std::vector<std::string> underAddressSpace (long kilobytes)
{
    return { "/bin/sh", "-c", "ulimit -v " + std::to_string (kilobytes) + " && exec \"$0\" \"$@\"" };
}

// Runs the render tool to its end.
inline RenderRun runRenderTool (const juce::StringArray& arguments, const std::vector<std::string>& launcher = {})
{
    return waitForRenderTool (startRenderTool (arguments, launcher));
}

inline RenderRun runRenderTool (const std::vector<std::string>& arguments, const std::vector<std::string>& launcher = {})
{
    return waitForRenderTool (startRenderTool (arguments, launcher));
}
} // namespace qvtest
