// Names that arrive as bytes: exact text when they are UTF-8, a readable stand-in when not, and
// never a String that JUCE sizes by one count and fills by another.
#include "OutsideText.h"
#include "Platform.h"
#include "PresetTestFixture.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace
{
// A stray byte followed by more than the small block JUCE would size for it.
const std::string longTail = "\xe0" + std::string (120, 'x');

// Builds expected values with fromUTF8, so the escaped multi-byte text in each case compares as
// the characters it encodes.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

// Each case pairs raw bytes with the readable text expected from them. A case counts as
// well-formed exactly when the two are equal, since only valid UTF-8 comes back byte for byte.
TEST (OutsideText, BytesAreTextOnlyWhenWellFormedUtf8)
{
    struct Case
    {
        const char* what;
        std::string bytes, readable; // readable: UTF-8
    };
    // Malformed input is replaced byte by byte. The overlong slash's two bytes give two
    // replacement sequences, the surrogate's three give three, and the cut-off tail's two give
    // two. A lone lead byte gives one and keeps the 120 'x' after it.
    const Case cases[] {
        { "plain", "Steel Comb", "Steel Comb" },
        { "accents and CJK", "Caf\xc3\xa9 \xe9\x9b\xaa", "Caf\xc3\xa9 \xe9\x9b\xaa" },
        { "a four-byte character", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80" },
        { "Latin-1", "\xe0 la carte", "\xef\xbf\xbd la carte" },
        { "a lead byte before a long tail", longTail, "\xef\xbf\xbd" + std::string (120, 'x') },
        { "an overlong slash", "a\xc0\xaf", "a\xef\xbf\xbd\xef\xbf\xbd" },
        { "an encoded surrogate", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "past U+10FFFF", "\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "a sequence cut off", "ab\xe2\x82", "ab\xef\xbf\xbd\xef\xbf\xbd" },
        { "a zero byte", std::string ("a\0b", 3), std::string ("a\xef\xbf\xbd") + "b" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Whatever the input, the readable form must itself pass the UTF-8 check.
        const auto readable = qv::readableText (c.bytes);
        EXPECT_EQ (readable, utf8 (c.readable.c_str()));
        EXPECT_TRUE (qv::isUtf8 (readable));

        const auto exact = qv::utf8Text (c.bytes);
        const auto wellFormed = c.bytes == c.readable;
        EXPECT_EQ (exact.has_value(), wellFormed);
        // The pointer-and-size overload sees every byte, so the embedded zero byte is judged too.
        EXPECT_EQ (qv::isUtf8 (c.bytes.data(), c.bytes.size()), wellFormed);
        if (exact)
        {
            // When exact text exists, it must match the readable form, so callers can use either.
            EXPECT_EQ (*exact, readable);
        }
    }
}

// Files are created through open() with raw bytes, so names that are not UTF-8 reach the disk
// unchanged.
TEST (OutsideText, AFolderListsEveryEntryByItsBytesAndAReadableName)
{
    const auto folder = qvtest::makeTempFolder ("quorvel-names");
    ASSERT_TRUE (folder.isDirectory());
    const auto base = folder.getFullPathName().toStdString() + "/";
    for (const auto& name : { longTail, std::string ("b.wav"), std::string ("~home.wav"), std::string ("\xe9t\xe9") })
    {
        const auto fd = ::open ((base + name).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE (fd, 0);
        ::close (fd);
    }

    const auto entries = qv::folderEntries (folder);
    ASSERT_EQ (entries.size(), 4u);
    // In the order of their bytes, each with its own bytes back.
    EXPECT_EQ (entries[0].bytes, "b.wav");
    EXPECT_EQ (entries[1].bytes, "~home.wav");
    EXPECT_EQ (entries[2].bytes, longTail);
    EXPECT_EQ (entries[3].bytes, "\xe9t\xe9");
    EXPECT_TRUE (entries[0].isUtf8 && entries[1].isUtf8);
    EXPECT_FALSE (entries[2].isUtf8 || entries[3].isUtf8);
    // Each stray byte in the name becomes its own replacement sequence, while the readable 't'
    // between them stays.
    EXPECT_EQ (entries[3].name, utf8 ("\xef\xbf\xbdt\xef\xbf\xbd"));

    // A name is a name, not a home folder.
    EXPECT_EQ (qv::childFile (folder, entries[1].name).getFullPathName(), folder.getFullPathName() + "/~home.wav");

    // The budget is passed by reference: asking with 2 yields two entries and leaves it at 0.
    int budget = 2;
    EXPECT_EQ (qv::folderEntries (base, budget).size(), 2u);
    EXPECT_EQ (budget, 0);
    qvtest::removeTree (folder);
}

TEST (OutsideText, ACommandLineIsRefusedAtItsFirstArgumentThatIsNotUtf8)
{
    const std::string bad = longTail + ".wav";
    const char* good[] { "tool", "in.wav", "Caf\xc3\xa9.wav" };
    const char* mixed[] { "tool", "in.wav", bad.c_str(), "\xff" };

    juce::StringArray args;
    // An empty String means success. The program name is not copied into args.
    EXPECT_EQ (qv::readArguments (3, good, args), juce::String());
    EXPECT_EQ (args, juce::StringArray (juce::String ("in.wav"), utf8 ("Caf\xc3\xa9.wav")));

    const auto problem = qv::readArguments (4, mixed, args);
    // Only the first bad argument is reported, by its argv index (2 here), so the trailing byte
    // after it is never named. The message quotes the readable form and stays UTF-8.
    EXPECT_TRUE (problem.startsWith ("argument 2 is not UTF-8 text: '" + utf8 ("\xef\xbf\xbd") + "xxx")) << problem;
    EXPECT_TRUE (qv::isUtf8 (problem));
}

//==============================================================================
using OutsideFolders = PresetFixture;

TEST_F (OutsideFolders, AnEnvironmentThatIsNotUtf8IsPassedOver)
{
    // A library folder that cannot be named is not used: ~/.config is, as for a relative one.
    const auto unreadable = home.getFullPathName().toStdString() + "/" + longTail;
    ::setenv ("XDG_CONFIG_HOME", unreadable.c_str(), 1);
    // An unreadable XDG_CONFIG_HOME is treated as unset, so the library folder falls back to
    // .config under home.
    EXPECT_EQ (qv::userLibraryFolder(), home.getChildFile (".config"));
    EXPECT_EQ (PresetManager::getDefaultPresetDirectory(), home.getChildFile (".config/Audio/Presets/pelquin/Quorvel"));

    // A home folder that cannot be named gives way to the account's own.
    xdgVariable.unset();
    ::setenv ("HOME", unreadable.c_str(), 1);
    const auto* account = ::getpwuid (::getuid());
    ASSERT_NE (account, nullptr);
    // With HOME unreadable, the home folder comes from the password database entry for the current
    // user.
    EXPECT_EQ (qv::userHomeFolder(), juce::File (utf8 (account->pw_dir)));
    EXPECT_EQ (qv::userLibraryFolder(), juce::File (utf8 (account->pw_dir)).getChildFile (".config"));

    ::setenv ("TMPDIR", unreadable.c_str(), 1);
    // An unreadable TMPDIR falls back to /tmp.
    EXPECT_EQ (qv::temporaryFolder(), juce::File ("/tmp"));
    ::unsetenv ("TMPDIR");
}

TEST_F (OutsideFolders, ATypedPathStartsFromTheRightFolder)
{
    // The working folder is saved here and restored at the end, so later tests start where they
    // expect.
    const auto previous = qv::currentFolder();
    ASSERT_TRUE (previous.has_value());
    ASSERT_EQ (::chdir (home.getFullPathName().toRawUTF8()), 0);

    EXPECT_EQ (qv::fileFromTypedPath ("/abs/x.wav"), juce::File ("/abs/x.wav"));
    EXPECT_EQ (qv::fileFromTypedPath ("~"), home);
    EXPECT_EQ (qv::fileFromTypedPath ("~/x.wav"), home.getChildFile ("x.wav"));
    // A tilde followed by a name is not a user lookup; it stays a literal folder name relative to
    // the working folder.
    EXPECT_EQ (qv::fileFromTypedPath ("~other/x.wav"), juce::File (home.getFullPathName() + "/~other/x.wav"));
    EXPECT_EQ (qv::fileFromTypedPath ("~/~other"), juce::File (home.getFullPathName() + "/~other"));
    // Dot-dot parts are resolved, so the result names the same file as a direct child.
    EXPECT_EQ (qv::fileFromTypedPath ("sub/../x.wav"), home.getChildFile ("x.wav"));

    // From a folder whose own name is not UTF-8 only an absolute path can be told.
    const auto unreadable = home.getFullPathName().toStdString() + "/" + longTail;
    ASSERT_EQ (::mkdir (unreadable.c_str(), 0755), 0);
    ASSERT_EQ (::chdir (unreadable.c_str()), 0);
    // Once the working folder's path cannot be read as UTF-8, relative paths give no file, while
    // absolute paths still resolve.
    EXPECT_FALSE (qv::currentFolder().has_value());
    EXPECT_FALSE (qv::fileFromTypedPath ("x.wav").has_value());
    EXPECT_EQ (qv::fileFromTypedPath ("/abs/x.wav"), juce::File ("/abs/x.wav"));

    ASSERT_EQ (::chdir (previous->getFullPathName().toRawUTF8()), 0);
}
