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
    juce::String errors;

    int errorLines() const { return errors.isEmpty() ? 0 : juce::StringArray::fromLines (errors).size(); }
};

// Runs the render tool as a user would, in this process's environment, with its output thrown
// away. Its error output is a pipe, not a terminal, so it shows no progress. (JUCE's ChildProcess
// reports a crash as exit code 0, which would let an abort pass for success.) With an address
// space in kilobytes, under that limit, as `ulimit -v` sets it.
inline RenderRun runRenderTool (const juce::StringArray& arguments, long addressSpaceKB = 0)
{
    RenderRun run;
    std::vector<std::string> words;
    if (addressSpaceKB > 0)
        words = { "/bin/sh", "-c", "ulimit -v " + std::to_string (addressSpaceKB) + " && exec \"$0\" \"$@\"" };
    words.push_back (QUORVEL_RENDER_PATH);
    for (const auto& a : arguments)
        words.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back (w.data());
    argv.push_back (nullptr);

    int errorPipe[2];
    if (::pipe (errorPipe) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, errorPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose (&actions, errorPipe[0]);
    posix_spawn_file_actions_addclose (&actions, errorPipe[1]);
    pid_t pid = 0;
    const auto spawned = ::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (errorPipe[1]);

    // A render that hangs is stopped, and fails as one.
    const auto deadline = juce::Time::getMillisecondCounter() + 300'000u;
    bool timedOut = false;
    juce::MemoryOutputStream text;
    char buffer[4096];
    while (spawned == 0)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
        {
            ::kill (pid, SIGKILL);
            timedOut = true;
            break;
        }
        pollfd ready { errorPipe[0], POLLIN, 0 };
        if (::poll (&ready, 1, (int) (deadline - now)) <= 0)
            continue;
        const auto n = ::read (errorPipe[0], buffer, sizeof (buffer));
        if (n > 0)
            text.write (buffer, (size_t) n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close (errorPipe[0]);
    if (spawned != 0)
        return run;

    int status = 0;
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
        ;
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    if (timedOut)
        text << "(the render was stopped after five minutes)";

    auto lines = juce::StringArray::fromLines (text.toString().trimEnd());
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].startsWith ("JUCE v"))
            lines.remove (i);
    run.errors = lines.joinIntoString ("\n").trim();
    return run;
}
} // namespace qvtest
