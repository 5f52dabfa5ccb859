// What the render tool's output names survives as it was: a device or a FIFO is written straight
// through, a link is written through to its file, and an interrupted render leaves no trace.
#include "PresetTestFixture.h"
#include "RenderToolRunner.h"
#include "Signals.h"
#include "TempFolder.h"
#include "WavFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
mode_t typeOf (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

mode_t permissionsOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// The tool's temporary files are hidden, beside the file they become.
int temporaryFilesIn (const juce::File& folder)
{
    int count = 0;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (file.getFileName().contains (".render-"))
            ++count;
    return count;
}

// True once the tool has ended (it is left for waitForRenderTool to collect).
bool hasEnded (const qvtest::RenderProcess& process)
{
    siginfo_t info {};
    return ::waitid (P_PID, (id_t) process.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == process.pid;
}

// Waits for the tool's temporary file to appear in `folder`, then stops the tool (SIGSTOP) while it
// writes. False when the render ended before it could be stopped.
bool stopWhileWriting (const qvtest::RenderProcess& process, const juce::File& folder)
{
    while (temporaryFilesIn (folder) == 0)
    {
        if (hasEnded (process))
            return false;
        ::usleep (1000);
    }
    ::kill (process.pid, SIGSTOP);
    siginfo_t info {};
    while (::waitid (P_PID, (id_t) process.pid, &info, WSTOPPED | WEXITED | WNOWAIT) != 0 && errno == EINTR)
        ;
    return info.si_code == CLD_STOPPED;
}

class RenderOutputPaths : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = qvtest::makeTempFolder ("quorvel-output");
        ASSERT_TRUE (folder.isDirectory());
        homeVariable.set (folder.getFullPathName());
        xdgVariable.unset();
        input = folder.getChildFile ("in.wav");
        ASSERT_TRUE (qvtest::writeWav (input, qvtest::sine (440.0, 0.25f, 48000.0, 4800, 2), 48000.0, 16));

        // What a plain new file receives: every other output must receive the same bytes.
        const auto plain = folder.getChildFile ("plain.wav");
        ASSERT_EQ (render (plain).exitCode, 0);
        expected = bytesOf (plain);
        ASSERT_GT (expected.getSize(), 4800u * 6u);
        plain.deleteFile();
    }

    void TearDown() override { qvtest::removeTree (folder); }

    qvtest::RenderRun render (const juce::File& out, const juce::StringArray& options = { "--tail", "0" })
    {
        juce::StringArray args { input.getFullPathName(), out.getFullPathName() };
        args.addArray (options);
        return qvtest::runRenderTool (args);
    }

    bool makeNode (const juce::File& file, mode_t type, unsigned major, unsigned minor)
    {
        return ::mknod (file.getFullPathName().toRawUTF8(), type | 0666, makedev (major, minor)) == 0;
    }

    ScopedEnvironmentVariable homeVariable { "HOME" };
    ScopedEnvironmentVariable xdgVariable { "XDG_CONFIG_HOME" };
    juce::File folder, input;
    juce::MemoryBlock expected;
};
} // namespace

TEST_F (RenderOutputPaths, FilesAndLinksAreWrittenWhereTheyLead)
{
    struct Case
    {
        const char* what;
        // Lays out the case in the folder and returns the output to name.
        std::function<juce::File()> setUp;
        const char* written; // the regular file that must hold the render
        mode_t outputType;   // what the named output still is afterwards
    };
    const auto link = [this] (const char* name, const char* target)
    {
        const auto path = folder.getChildFile (name);
        EXPECT_EQ (::symlink (target, path.getFullPathName().toRawUTF8()), 0);
        return path;
    };
    const auto file = [this] (const char* name, const char* text, mode_t mode)
    {
        const auto path = folder.getChildFile (name);
        EXPECT_TRUE (path.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (path.replaceWithText (text));
        ::chmod (path.getFullPathName().toRawUTF8(), mode);
        return path;
    };

    // The longest names a file system takes: the temporary name beside them is cut to fit.
    const auto longName = juce::String::repeatedString ("n", 236) + ".wav";
    const auto longestName = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 125) + "n.wav";
    const Case cases[] {
        { "a new file", [this] { return folder.getChildFile ("new.wav"); }, "new.wav", S_IFREG },
        { "a name of 240 bytes", [&] { return folder.getChildFile (longName); }, longName.toRawUTF8(), S_IFREG },
        { "a name of 255 bytes", [&] { return folder.getChildFile (longestName); }, longestName.toRawUTF8(), S_IFREG },
        { "a file replaced, keeping its permissions", [&] { return file ("old.wav", "old", 0640); }, "old.wav", S_IFREG },
        { "a link to a file", [&] { file ("target.wav", "old", 0644); return link ("link.wav", "target.wav"); }, "target.wav", S_IFLNK },
        { "a chain of links into a folder", [&] {
              file ("sub/deep.wav", "old", 0644);
              link ("middle.wav", "sub/deep.wav");
              return link ("chain.wav", "middle.wav"); }, "sub/deep.wav", S_IFLNK },
        { "a link to nothing yet", [&] { return link ("dangling.wav", "made.wav"); }, "made.wav", S_IFLNK },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto out = c.setUp();
        const auto run = render (out);
        ASSERT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_EQ (typeOf (out), c.outputType);
        const auto written = folder.getChildFile (c.written);
        EXPECT_EQ (typeOf (written), (mode_t) S_IFREG);
        EXPECT_TRUE (bytesOf (written) == expected);
        EXPECT_EQ (temporaryFilesIn (written.getParentDirectory()), 0);
    }
    EXPECT_EQ (permissionsOf (folder.getChildFile ("old.wav")), (mode_t) 0640);

    // A folder, a loop of links, or a name longer than the file system takes is refused in one
    // line and left as it was.
    ASSERT_TRUE (folder.getChildFile ("dir.wav").createDirectory().wasOk());
    const auto loop = link ("loop-a.wav", "loop-b.wav");
    link ("loop-b.wav", "loop-a.wav");
    for (const auto& out : { folder.getChildFile ("dir.wav"), loop, folder.getChildFile (juce::String::repeatedString ("n", 252) + ".wav") })
    {
        const auto run = render (out);
        EXPECT_EQ (run.exitCode, 2) << out.getFileName();
        EXPECT_EQ (run.errorLines(), 1) << run.errors;
    }
    EXPECT_EQ (typeOf (folder.getChildFile ("dir.wav")), (mode_t) S_IFDIR);
    EXPECT_EQ (typeOf (loop), (mode_t) S_IFLNK);
    EXPECT_EQ (temporaryFilesIn (folder), 0);
}

TEST_F (RenderOutputPaths, AFifoIsWrittenStraightThroughWithTheLengthInItsHeader)
{
    const auto fifo = folder.getChildFile ("player.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0666), 0);

    // A player at the other end reads until the tool closes it.
    juce::MemoryBlock heard;
    std::thread player ([&]
    {
        const auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY);
        ASSERT_GE (fd, 0);
        char buffer[65536];
        for (;;)
        {
            const auto n = ::read (fd, buffer, sizeof (buffer));
            if (n <= 0)
                break;
            heard.append (buffer, (size_t) n);
        }
        ::close (fd);
    });
    const auto run = render (fifo);
    player.join();

    EXPECT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_EQ (typeOf (fifo), (mode_t) S_IFIFO);
    // The stream is the file byte for byte: its header announced the length before the audio.
    EXPECT_TRUE (heard == expected) << heard.getSize() << " bytes heard, " << expected.getSize() << " expected";
}

TEST_F (RenderOutputPaths, DevicesSurviveAsOutputs)
{
    const auto null = folder.getChildFile ("my-null"), full = folder.getChildFile ("my-full"), disk = folder.getChildFile ("my-disk");
    if (! makeNode (null, S_IFCHR, 1, 3))
        GTEST_SKIP() << "device nodes cannot be made here (mknod needs root)";
    ASSERT_TRUE (makeNode (full, S_IFCHR, 1, 7));
    ASSERT_TRUE (makeNode (disk, S_IFBLK, 7, 250));
    const auto linkToNull = folder.getChildFile ("null-link.wav");
    ASSERT_EQ (::symlink ("my-null", linkToNull.getFullPathName().toRawUTF8()), 0);

    struct Case
    {
        juce::File output;
        int exitCode;
        const char* says; // in the one line of a refusal
    };
    const Case cases[] {
        { null, 0, "" },
        { linkToNull, 0, "" },
        { full, 2, "No space left" },      // a write that fails is a failure, not a success
        { disk, 2, "disk device" },       // never written over
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output.getFileName());
        const auto run = render (c.output);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.errors;
        EXPECT_EQ (run.errorLines(), c.exitCode == 0 ? 0 : 1) << run.errors;
        EXPECT_TRUE (run.errors.contains (c.says)) << run.errors;
    }

    EXPECT_EQ (typeOf (null), (mode_t) S_IFCHR);
    EXPECT_EQ (typeOf (full), (mode_t) S_IFCHR);
    EXPECT_EQ (typeOf (disk), (mode_t) S_IFBLK);
    EXPECT_EQ (typeOf (linkToNull), (mode_t) S_IFLNK);
    EXPECT_EQ (temporaryFilesIn (folder), 0);
}

TEST_F (RenderOutputPaths, AnInterruptedRenderLeavesTheOldFileAndNoTemporary)
{
    const auto out = folder.getChildFile ("out.wav");
    for (const auto signal : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (signal);
        ASSERT_TRUE (out.replaceWithText ("what was there"));

        // A render long enough to be caught while it writes: ten minutes of tail.
        const auto process = qvtest::startRenderTool ({ input.getFullPathName(), out.getFullPathName(), "--tail", "600" });
        ASSERT_GT (process.pid, 0);

        // Waits for the temporary file to appear (or for the tool to end on its own, a failure).
        bool ended = false;
        while (temporaryFilesIn (folder) == 0)
        {
            if (hasEnded (process))
            {
                ended = true;
                break;
            }
            ::usleep (10'000);
        }
        ::kill (process.pid, signal);
        const auto run = qvtest::waitForRenderTool (process);
        ASSERT_FALSE (ended) << "the render ended before it was interrupted";
        EXPECT_EQ (run.signal, signal) << "exit code " << run.exitCode;
        EXPECT_EQ (temporaryFilesIn (folder), 0);
        EXPECT_EQ (out.loadFileAsString(), "what was there");
    }
}

TEST_F (RenderOutputPaths, NoFileTheRenderReadsOrThePatchNamesIsWrittenOver)
{
    const auto response = folder.getChildFile ("room.wav");
    ASSERT_TRUE (qvtest::writeWav (response, qvtest::sine (1000.0, 0.5f, 48000.0, 480, 1), 48000.0, 16));
    const auto state = folder.getChildFile ("state.xml"), oldState = folder.getChildFile ("old-state.xml");
    ASSERT_TRUE (state.replaceWithText ("<QUORVEL irRef=\"file:" + response.getFullPathName() + "\"/>"));
    // A state from before "irRef" names its response by "irPath".
    ASSERT_TRUE (oldState.replaceWithText ("<QUORVEL irPath=\"" + response.getFullPathName() + "\"/>"));
    const auto preset = folder.getChildFile (".config/Audio/Presets/pelquin/Quorvel/Mine.quorvel");
    ASSERT_TRUE (preset.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (preset.replaceWithText ("<QUORVEL presetName=\"Mine\"/>"));

    const auto path = [this] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
    ASSERT_EQ (::symlink ("state.xml", path ("state-link.xml").toRawUTF8()), 0);
    ASSERT_EQ (::link (state.getFullPathName().toRawUTF8(), path ("state-hard.xml").toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("room.wav", path ("room-link.wav").toRawUTF8()), 0);
    ASSERT_TRUE (state.copyFileTo (folder.getChildFile ("state-copy.xml")));

    struct Case
    {
        const char* what;
        juce::StringArray options;
        juce::String output;
        int exitCode;
        const char* says; // in the one line of a refusal
    };
    const Case cases[] {
        { "the state file", { "--state", state.getFullPathName() }, state.getFullPathName(), 2, "overwrite the state file" },
        { "a link to the state file", { "--state", state.getFullPathName() }, path ("state-link.xml"), 2, "overwrite the state file" },
        { "a hard link to the state file", { "--state", state.getFullPathName() }, path ("state-hard.xml"), 2, "overwrite the state file" },
        { "the user preset", { "--preset", "Mine" }, preset.getFullPathName(), 2, "overwrite the preset file" },
        { "the response the state names", { "--state", state.getFullPathName() }, response.getFullPathName(), 2, "overwrite the impulse response" },
        { "a link to the response an old state names", { "--state", oldState.getFullPathName() }, path ("room-link.wav"), 2, "overwrite the impulse response" },
        { "a new folder's name", {}, path ("new") + "/", 2, "names a folder" },
        { "a folder's own entry", {}, path ("new") + "/.", 2, "names a folder" },
        // Only the file itself is kept from the output, not a copy of it.
        { "a copy of the state file", { "--state", state.getFullPathName() }, path ("state-copy.xml"), 0, "" },
    };

    const juce::File kept[] { state, oldState, preset, response };
    std::vector<juce::MemoryBlock> before;
    for (const auto& file : kept)
        before.push_back (bytesOf (file));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::StringArray args { input.getFullPathName(), c.output, "--tail", "0" };
        args.addArray (c.options);
        const auto run = qvtest::runRenderTool (args);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.errors;
        EXPECT_EQ (run.errorLines(), c.exitCode == 0 ? 0 : 1) << run.errors;
        EXPECT_TRUE (run.errors.contains (c.says)) << run.errors;

        for (size_t i = 0; i < std::size (kept); ++i)
            EXPECT_TRUE (bytesOf (kept[i]) == before[i]) << kept[i].getFullPathName() << " changed";
        EXPECT_EQ (typeOf (folder.getChildFile ("state-link.xml")), (mode_t) S_IFLNK);
        EXPECT_EQ (typeOf (folder.getChildFile ("room-link.wav")), (mode_t) S_IFLNK);
        EXPECT_FALSE (folder.getChildFile ("new").exists());
        EXPECT_EQ (temporaryFilesIn (folder), 0);
    }
    EXPECT_TRUE (bytesOf (folder.getChildFile ("state-copy.xml")).getSize() > 4800u * 6u);
}

TEST_F (RenderOutputPaths, AFileSizeLimitEndsTheRenderInOneLineWithNoTemporary)
{
    const auto out = folder.getChildFile ("out.wav");
    ASSERT_TRUE (out.replaceWithText ("what was there"));

    // 64 blocks of the shell's (512 or 1024 bytes): far less than the two seconds of audio.
    const auto run = qvtest::runRenderTool ({ input.getFullPathName(), out.getFullPathName(), "--tail", "2" },
                                            { "/bin/sh", "-c", "ulimit -f 64 && exec \"$0\" \"$@\"" });
    EXPECT_EQ (run.exitCode, 2) << run.errors;
    EXPECT_EQ (run.errorLines(), 1) << run.errors;
    EXPECT_TRUE (run.errors.contains ("file-size limit")) << run.errors;
    EXPECT_EQ (out.loadFileAsString(), "what was there");
    EXPECT_EQ (temporaryFilesIn (folder), 0);
}

TEST_F (RenderOutputPaths, AFolderMovedOrReplacedWhileRenderingIsNotWrittenAndKeepsNoTemporary)
{
    const auto sub = folder.getChildFile ("sub"), moved = folder.getChildFile ("moved"), other = folder.getChildFile ("other");
    const auto rename = [] (const juce::File& from, const juce::File& to)
    { EXPECT_EQ (::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()), 0); };

    struct Case
    {
        const char* what;
        std::function<void()> meanwhile; // done while the render is stopped
        bool interrupted;                // then ended by SIGTERM
        int exitCode;
        const char* says;
        juce::File oldFile; // where the file that was there is afterwards
    };
    const Case cases[] {
        { "moved away", [&] { rename (sub, moved); }, false, 2, "was moved or replaced", moved },
        { "replaced by a link to another folder", [&] {
              rename (sub, moved);
              EXPECT_EQ (::symlink ("other", sub.getFullPathName().toRawUTF8()), 0); }, false, 2, "was moved or replaced", moved },
        { "moved away, then the render interrupted", [&] { rename (sub, moved); }, true, 128 + SIGTERM, "", moved },
        // The folder itself, wherever its name has been meanwhile, takes the render.
        { "moved away and back", [&] { rename (sub, moved); rename (moved, sub); }, false, 0, "", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const auto& f : { sub, moved, other })
            f.deleteRecursively (false);
        ASSERT_TRUE (sub.createDirectory().wasOk());
        ASSERT_TRUE (other.createDirectory().wasOk());
        const auto out = sub.getChildFile ("out.wav");
        ASSERT_TRUE (out.replaceWithText ("what was there"));

        // Stopped while it writes; a render that ends before that is tried again, longer.
        qvtest::RenderProcess process;
        for (int tail = 30;; tail *= 2)
        {
            process = qvtest::startRenderTool ({ input.getFullPathName(), out.getFullPathName(), "--tail", juce::String (tail) });
            ASSERT_GT (process.pid, 0);
            if (stopWhileWriting (process, sub))
                break;
            qvtest::waitForRenderTool (process);
            ASSERT_LT (tail, 600) << "the render always ended before it could be stopped";
        }

        c.meanwhile();
        if (c.interrupted)
            ::kill (process.pid, SIGTERM);
        ::kill (process.pid, SIGCONT);
        const auto run = qvtest::waitForRenderTool (process);

        EXPECT_EQ (run.exitCode, c.exitCode) << run.errors;
        EXPECT_EQ (run.errorLines(), c.exitCode == 2 ? 1 : 0) << run.errors;
        EXPECT_TRUE (run.errors.contains (c.says)) << run.errors;
        for (const auto& f : { sub, moved, other })
            EXPECT_EQ (temporaryFilesIn (f), 0) << f.getFileName();
        EXPECT_FALSE (other.getChildFile ("out.wav").exists());
        if (c.oldFile.exists())
            EXPECT_EQ (c.oldFile.getChildFile ("out.wav").loadFileAsString(), "what was there");
        else
            EXPECT_TRUE (bytesOf (out).getSize() > expected.getSize()) << "the render is not in place";
    }
}

//==============================================================================
// Arguments that are not UTF-8 are refused in one line (the tool could not name the file they
// mean); a name that is not UTF-8 past the arguments, where a link leads, is written to.
TEST_F (RenderOutputPaths, NamesThatAreNotUtf8AreRefusedOrWrittenTo)
{
    const auto base = folder.getFullPathName().toStdString() + "/";
    const std::string stray = "\xe0 la carte du soir" + std::string (120, 'x');
    const auto in = input.getFullPathName().toStdString(), out = base + "out.wav";

    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
    };
    const Case refused[] {
        { "the input", { base + stray + ".wav", out } },
        { "the output", { in, base + stray + ".wav" } },
        { "a preset", { in, out, "--preset", stray } },
        { "a state file", { in, out, "--state", base + stray } },
        { "a setting", { in, out, "--set", "mix=" + stray } },
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.what);
        auto arguments = c.arguments;
        arguments.insert (arguments.end(), { "--tail", "0" });
        const auto run = qvtest::runRenderTool (arguments);
        EXPECT_EQ (run.exitCode, 2) << run.errors;
        EXPECT_EQ (run.errorLines(), 1) << run.errors;
        EXPECT_TRUE (run.errors.contains ("is not UTF-8 text")) << run.errors;
    }
    EXPECT_FALSE (folder.getChildFile ("out.wav").exists());

    // Through a link into a folder so named, and a link to a file there: the render lands there.
    ASSERT_EQ (::mkdir ((base + stray).c_str(), 0755), 0);
    ASSERT_EQ (::symlink (stray.c_str(), (base + "into").c_str()), 0);
    ASSERT_EQ (::symlink ((stray + "/" + stray + ".wav").c_str(), (base + "to.wav").c_str()), 0);
    for (const auto* name : { "into/new.wav", "to.wav" })
    {
        const auto run = render (folder.getChildFile (name));
        EXPECT_EQ (run.exitCode, 0) << run.errors;
    }
    for (const auto& written : { base + stray + "/new.wav", base + stray + "/" + stray + ".wav" })
    {
        std::ifstream file (written, std::ios::binary);
        const std::string data ((std::istreambuf_iterator<char> (file)), {});
        EXPECT_TRUE (juce::MemoryBlock (data.data(), data.size()) == expected);
    }

    // A relative name from a folder whose own name is not UTF-8: refused, an absolute one taken.
    const std::vector<std::string> fromThere { "/bin/sh", "-c", "cd '" + base + stray + "' && exec \"$0\" \"$@\"" };
    auto run = qvtest::runRenderTool (std::vector<std::string> { in, "here.wav", "--tail", "0" }, fromThere);
    EXPECT_EQ (run.exitCode, 2) << run.errors;
    EXPECT_EQ (run.errorLines(), 1) << run.errors;
    EXPECT_TRUE (run.errors.contains ("current folder")) << run.errors;
    run = qvtest::runRenderTool (std::vector<std::string> { in, out, "--tail", "0" }, fromThere);
    EXPECT_EQ (run.exitCode, 0) << run.errors;
}

// Standard output named as the output is the shell's: written through as a stream where the shell
// put it (after a log's text with >>), with every message on standard error.
TEST_F (RenderOutputPaths, StandardOutputIsWrittenWhereTheShellOpenedIt)
{
    const auto log = folder.getChildFile ("log.txt");
    const auto piped = folder.getChildFile ("piped.wav");
    const juce::String earlier ("earlier lines\n");

    struct Case
    {
        const char* output;
        const char* shell; // how the shell runs the tool ("$0" "$@")
        juce::File written;
        bool appended;
    };
    const Case cases[] {
        { "/dev/stdout", "exec \"$0\" \"$@\" >> log.txt", log, true },
        { "/dev/fd/1", "exec \"$0\" \"$@\" >> log.txt", log, true },
        { "/proc/self/fd/3", "exec \"$0\" \"$@\" 3>> log.txt", log, true },
        { "/dev/stdout", "exec \"$0\" \"$@\" > log.txt", log, false },
        { "/dev/stdout", "set -o pipefail; \"$0\" \"$@\" | cat > piped.wav", piped, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.output) + " " + c.shell);
        ASSERT_TRUE (log.replaceWithText (earlier, false, false, nullptr));
        piped.deleteFile();
        const auto run = qvtest::runRenderTool ({ input.getFullPathName(), c.output, "--tail", "0" },
                                                { "/bin/bash", "-c", "cd '" + folder.getFullPathName().toStdString() + "' && " + c.shell });
        EXPECT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_EQ (typeOf (c.written), (mode_t) S_IFREG);

        auto want = c.appended ? juce::MemoryBlock (earlier.toRawUTF8(), earlier.getNumBytesAsUTF8()) : juce::MemoryBlock();
        want.append (expected.getData(), expected.getSize());
        EXPECT_TRUE (bytesOf (c.written) == want) << bytesOf (c.written).getSize() << " bytes, " << want.getSize() << " expected";
        EXPECT_EQ (temporaryFilesIn (folder), 0);
        // The line that says what was written is not in the sound.
        EXPECT_EQ (run.errors.contains ("wrote"), juce::String (c.output) != "/proc/self/fd/3") << run.errors;
    }

    // A descriptor that is not open, or open for reading only, is refused in one line.
    for (const auto* shell : { "exec \"$0\" \"$@\" 3>&-", "exec \"$0\" \"$@\" 3< log.txt" })
    {
        const auto run = qvtest::runRenderTool ({ input.getFullPathName(), "/dev/fd/3", "--tail", "0" },
                                                { "/bin/bash", "-c", "cd '" + folder.getFullPathName().toStdString() + "' && " + shell });
        EXPECT_EQ (run.exitCode, 2) << run.errors;
        EXPECT_EQ (run.errorLines(), 1) << run.errors;
        EXPECT_TRUE (run.errors.contains ("descriptor 3")) << run.errors;
    }
    EXPECT_EQ (log.loadFileAsString(), earlier);
}
