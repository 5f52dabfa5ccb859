// JUCE's own code makes Strings from C strings with no length: folder entries in its directory walk
// (its file browser), $HOME and the current folder. Bytes that are not UTF-8 become U+FFFD there,
// as our own names do, and never a String sized by one count and filled by another.
#include "HangGuard.h"
#include "OutsideText.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace
{
const std::string latin1 = "\xe0 la carte du soir.quorvel";
const std::string longTail = "\xe0" + std::string (120, 'x') + ".wav";

juce::String utf8 (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

std::string repeated (const std::string& bytes, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += bytes;
    return out;
}
} // namespace

TEST (JuceText, ACStringWithoutItsLengthIsReadAsOurOwnNames)
{
    const std::string fffd = "\xef\xbf\xbd";
    const struct
    {
        const char* what;
        std::string bytes, text;
    } cases[] {
        { "plain", "Steel Comb", "Steel Comb" },
        { "accents, CJK and a four-byte character", "Caf\xc3\xa9 \xe9\x9b\xaa \xf0\x9f\x98\x80", "Caf\xc3\xa9 \xe9\x9b\xaa \xf0\x9f\x98\x80" },
        { "Latin-1", latin1, fffd + latin1.substr (1) },
        { "a lead byte before a long tail", longTail, fffd + longTail.substr (1) },
        { "a lead byte of no value before a long tail", "\xc0" + std::string (200, 'y'), fffd + std::string (200, 'y') },
        { "overlong forms", repeated ("\xc1\x81", 100), repeated (fffd + fffd, 100) },
        { "lone continuation bytes", repeated ("\x80\xbf", 60) + "z", repeated (fffd + fffd, 60) + "z" },
        { "a four-byte lead before one continuation", repeated ("\xf0\x80", 60), repeated (fffd + fffd, 60) },
        { "encoded surrogates", repeated ("\xed\xa0\x80", 40), repeated (fffd + fffd + fffd, 40) },
        { "past U+10FFFF", "\xf4\x90\x80\x80", fffd + fffd + fffd + fffd },
        { "bytes that lead nothing", "\xf5\xf8\xfe\xff", fffd + fffd + fffd + fffd },
        { "a sequence cut off by the end", "ab\xe2\x82", "ab" + fffd + fffd },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto* bytes = c.bytes.c_str();
        const auto expected = utf8 (c.text);
        ASSERT_EQ (qv::readableText (c.bytes), expected);

        // Every way JUCE takes a C string without its length.
        juce::String assigned;
        assigned = juce::CharPointer_UTF8 (bytes); // as its directory walk takes an entry's name
        const juce::String made[] { juce::String (juce::CharPointer_UTF8 (bytes)), juce::String (juce::StringRef (bytes)),
                                    juce::String::fromUTF8 (bytes), assigned };
        for (const auto& text : made)
        {
            EXPECT_EQ (text, expected);
            EXPECT_TRUE (qv::isUtf8 (text));
            EXPECT_EQ (text.getNumBytesAsUTF8(), c.text.size());
            EXPECT_EQ (text.length(), expected.length());
        }
    }
}

//==============================================================================
// A folder as a user's may hold it: names from another system beside UTF-8 ones.
class JuceFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.isDirectory());
        for (const auto& name : { latin1, longTail, std::string ("plain.wav") })
        {
            const auto fd = ::open ((base + name).c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE (fd, 0);
            ASSERT_EQ (::write (fd, "1234", 4), 4);
            ::close (fd);
        }
        ASSERT_EQ (::mkdir ((base + "\xe9t\xe9").c_str(), 0755), 0);
        ASSERT_EQ (::mkdir ((base + "sub").c_str(), 0755), 0);
        const auto fd = ::open ((base + "sub/" + latin1).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE (fd, 0);
        ::close (fd);
    }

    void TearDown() override { qvtest::removeTree (folder); }

    // What a user is shown, by the name's path below the folder: the names that are not UTF-8 with
    // U+FFFD for each such byte, and only what is UTF-8 opened (the folder "été" is a name, not a folder).
    static juce::StringArray expectedNames (bool recursive)
    {
        juce::StringArray names { qv::readableText (latin1), qv::readableText (longTail), "plain.wav",
                                  qv::readableText (std::string ("\xe9t\xe9")), "sub" };
        if (recursive)
            names.add ("sub/" + qv::readableText (latin1));
        names.sort (false);
        return names;
    }

    const juce::File folder = qvtest::makeTempFolder ("quorvel-juce-names");
    const std::string base = folder.getFullPathName().toStdString() + "/";
};

TEST_F (JuceFolders, TheDirectoryWalkNamesEveryEntryReadably)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto name = entry.getFile().getRelativePathFrom (folder);
        EXPECT_TRUE (qv::isUtf8 (name)) << name;
        if (name == "plain.wav")
        {
            EXPECT_EQ (entry.getFileSize(), 4);
        }
        names.add (name);
    }
    names.sort (false);
    EXPECT_EQ (names, expectedNames (true));
}

// The list behind JUCE's file browser (its file chooser where the desktop has none).
TEST_F (JuceFolders, TheBrowsersListShowsEveryEntryReadably)
{
    juce::TimeSliceThread thread ("listing");
    thread.startThread();
    juce::DirectoryContentsList list (nullptr, thread);
    list.setDirectory (folder, true, true);
    const auto loaded = [&]
    {
        juce::Thread::sleep (5);
        return ! list.isStillLoading();
    };
    ASSERT_TRUE (qvtest::waitUntil (loaded, [] {}));

    juce::StringArray names;
    for (int i = 0; i < list.getNumFiles(); ++i)
        names.add (list.getFile (i).getFileName());
    names.sort (false);
    EXPECT_EQ (names, expectedNames (false));
    for (const auto& name : names)
        EXPECT_TRUE (qv::isUtf8 (name)) << name;
}
