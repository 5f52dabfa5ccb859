/*
 * Checks the curve file helpers against a scratch folder made fresh for each test. The tests cover
 * the exact bytes written, shape text round trips, the ordered checks the reader uses to refuse a
 * file, listing, name rules, failed saves and folder messages. SetUp makes a temporary base with a
 * Curves folder inside it, and TearDown deletes the whole base, so files from one test never reach
 * another. Most cases write bytes with writeBytes, call a helper, then compare raw bytes through
 * bytesOf or folder contents through entries.
 */
#include "CurveFiles.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
using qv::CurveFiles::Rejection;

class CurveFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The base sits above the shape folder so the reader tests can put a sibling folder beside
        // it, and files outside the folder still stay inside the scratch area.
        base = qvtest::makeTempFolder ("quorvel-curve-files");
        ASSERT_TRUE (base.isDirectory());
        folder = base.getChildFile ("Curves");
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    // Removing the base rather than the folder also clears the sibling and freshly created folders
    // that tests make beside it.
    void TearDown() override { base.deleteRecursively(); }

    // Reads the whole file as raw bytes, so a comparison catches any change in line endings or
    // padding.
    static std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block.toString().toStdString();
    }

    static void writeBytes (const juce::File& file, const std::string& bytes)
    {
        // An ASSERT in a void helper returns only from the helper and the calling test goes on, so
        // the streamed path names which write failed.
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size())) << file.getFullPathName();
    }

    // Every name in the folder, hidden ones too, in order.
    juce::StringArray entries() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        // A case-sensitive sort, so the result does not depend on the order the file system lists
        // entries in.
        names.sort (false);
        return names;
    }

    // Four points with a non-round x of 0.71234, bends of both signs and step mode, so any loss of
    // precision, sign or mode shows in the written text.
    static qv::Curve bentCurve()
    {
        qv::Curve c;
        c.numPoints = 4;
        c.points[0] = { 0.0f, 0.1f, 0.6f };
        c.points[1] = { 0.3f, 0.9f, -0.35f };
        c.points[2] = { 0.71234f, 0.4f, 0.0f };
        c.points[3] = { 1.0f, 0.0f, 0.0f };
        c.mode = qv::Curve::step;
        return c;
    }

    juce::File base, folder;
};

// The exact text a save of bentCurve must produce: CRLF line endings and a blank line after the
// declaration. Mode 2 comes first, then x and y to five decimals and bend to four, with every
// point ended by a semicolon.
const std::string bentDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "\r\n"
    "<QUORVEL_CURVE version=\"1\" shape=\"2|0.00000,0.10000,0.6000;0.30000,0.90000,-0.3500;"
    "0.71234,0.40000,0.0000;1.00000,0.00000,0.0000;\"/>\r\n";

// Builds a document in the same layout as bentDocument but with any root name and attribute text,
// so each case can change one thing at a time.
std::string documentWith (const std::string& root, const std::string& attributes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<" + root + attributes + "/>\r\n";
}
} // namespace

//==============================================================================
TEST_F (CurveFiles, WrittenBytesAreExactAndReadBackIntoTheSameCurve)
{
    // Saving under the bare name must add the extension itself, since the next line looks for
    // Bent.quorcurve.
    ASSERT_TRUE (qv::CurveFiles::writeShape (folder, "Bent", bentCurve()));
    const auto file = folder.getChildFile ("Bent.quorcurve");
    EXPECT_EQ (bytesOf (file), bentDocument);
    // The document builder and the file writer must agree byte for byte.
    EXPECT_EQ (qv::CurveFiles::shapeDocument (bentCurve()).toStdString(), bentDocument);

    const auto read = qv::CurveFiles::readShape (file, folder);
    ASSERT_TRUE (read.loaded());
    EXPECT_EQ (read.curve.toString(), bentCurve().toString());
    EXPECT_EQ (read.curve.mode, qv::Curve::step);

    // Saving what was loaded writes the same text again, over the old file.
    ASSERT_TRUE (qv::CurveFiles::writeShape (folder, "Bent", read.curve));
    // A second save over an existing file must replace it, not append to it or leave a second file
    // beside it.
    EXPECT_EQ (bytesOf (file), bentDocument);
    EXPECT_EQ (entries(), juce::StringArray ("Bent.quorcurve"));
}

TEST_F (CurveFiles, AnyCurveItselfWroteRoundTripsToFiveAndFourDecimals)
{
    // A fixed seed keeps the fifty trials the same from run to run.
    juce::Random random (26);
    for (int trial = 0; trial < 50; ++trial)
    {
        qv::Curve c;
        // nextInt (31) gives 0 to 30, so each curve has 2 to 32 points.
        c.numPoints = 2 + random.nextInt (31);
        for (int i = 0; i < c.numPoints; ++i)
            c.points[(size_t) i] = { random.nextFloat(), random.nextFloat(), random.nextFloat() * 2.0f - 1.0f };
        // Sorting first makes this a curve the writer could produce itself, which matters because
        // unsorted shapes are refused as not canonical.
        c.sort();
        c.mode = random.nextInt (3);

        ASSERT_TRUE (qv::CurveFiles::writeShape (folder, "Random", c));
        const auto read = qv::CurveFiles::readShape (folder.getChildFile ("Random.quorcurve"), folder);
        ASSERT_TRUE (read.loaded()) << c.toString();
        EXPECT_EQ (read.curve.toString(), c.toString());
        for (int i = 0; i < c.numPoints; ++i)
        {
            // Each tolerance is half of the last written digit: 0.000005 for five-decimal x and
            // 0.00005 for four-decimal bend. Truncating instead of rounding could miss by a whole
            // digit and fail.
            EXPECT_NEAR (read.curve.points[(size_t) i].x, c.points[(size_t) i].x, 0.000005f);
            EXPECT_NEAR (read.curve.points[(size_t) i].bend, c.points[(size_t) i].bend, 0.00005f);
        }
    }
}

TEST_F (CurveFiles, ReaderRefusesEachBadFileWithTheFirstCheckThatFails)
{
    const auto good = bentCurve().toString().toStdString();
    // Wraps a shape string in version 1 attributes, so the cases differ only in the shape.
    const auto shapeAttr = [] (const std::string& shape) { return " version=\"1\" shape=\"" + shape + "\""; };

    // Away sits beside the folder and Deep sits below it; the reader must take only files directly
    // inside the folder.
    auto sibling = base.getChildFile ("Elsewhere");
    ASSERT_TRUE (sibling.createDirectory().wasOk());
    auto nested = folder.getChildFile ("Nested");
    ASSERT_TRUE (nested.createDirectory().wasOk());
    writeBytes (sibling.getChildFile ("Away.quorcurve"), bentDocument);
    writeBytes (nested.getChildFile ("Deep.quorcurve"), bentDocument);
    writeBytes (folder.getChildFile ("Upper.QUORCURVE"), bentDocument);
    writeBytes (folder.getChildFile ("Target.quorcurve"), bentDocument);
    // A link inside the folder that points at a valid file, so only the link check can refuse it.
    ASSERT_TRUE (folder.getChildFile ("Target.quorcurve").createSymbolicLink (folder.getChildFile ("Link.quorcurve"), false));
    ASSERT_TRUE (folder.getChildFile ("Folder.quorcurve").createDirectory().wasOk());
    // A named pipe with the right extension exists and is not a folder, so it reaches the
    // regular-file check. Opening a pipe for reading waits for a writer, so a read reaching it
    // would hang the test.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("Pipe.quorcurve").getFullPathName().toRawUTF8(), 0600), 0);

    // Whitespace after the root element pads a valid document to an exact size.
    const auto padded = [&] (size_t size) { auto d = bentDocument; d.append (size - d.size(), ' '); return d; };

    struct Case
    {
        const char* name;
        std::string bytes;   // empty: the file is set up above
        Rejection expected;
    };
    // Each file holds one fault, so the expected rejection also shows which check comes first. The
    // checks run as folder, extension, existence, link, file type, size, XML, root, version, shape
    // length, then canonical form. Long is good plus semicolons up to 4097 characters, one over
    // the limit.
    const Case cases[] {
        { "Elsewhere/Away.quorcurve", {}, Rejection::outsideFolder },
        { "Curves/Nested/Deep.quorcurve", {}, Rejection::outsideFolder },
        { "Curves/Upper.QUORCURVE", {}, Rejection::wrongExtension },
        { "Curves/Missing.quorcurve", {}, Rejection::notAFile },
        { "Curves/Folder.quorcurve", {}, Rejection::notAFile },
        { "Curves/Link.quorcurve", {}, Rejection::symbolicLink },
        { "Curves/Pipe.quorcurve", {}, Rejection::notRegular },
        { "Curves/Huge.quorcurve", padded (65537), Rejection::tooLarge },
        { "Curves/Text.quorcurve", "just some words", Rejection::notXml },
        { "Curves/Cut.quorcurve", bentDocument.substr (0, 80), Rejection::notXml },
        { "Curves/Root.quorcurve", documentWith ("PRESET", shapeAttr (good)), Rejection::wrongRoot },
        { "Curves/V2.quorcurve", documentWith ("QUORVEL_CURVE", " version=\"2\" shape=\"" + good + "\""), Rejection::wrongVersion },
        { "Curves/NoVersion.quorcurve", documentWith ("QUORVEL_CURVE", " shape=\"" + good + "\""), Rejection::wrongVersion },
        { "Curves/Empty.quorcurve", documentWith ("QUORVEL_CURVE", shapeAttr ("")), Rejection::badShapeLength },
        { "Curves/NoShape.quorcurve", documentWith ("QUORVEL_CURVE", " version=\"1\""), Rejection::badShapeLength },
        { "Curves/Long.quorcurve", documentWith ("QUORVEL_CURVE", shapeAttr (good + std::string (4097 - good.size(), ';'))), Rejection::badShapeLength },
        { "Curves/Space.quorcurve", documentWith ("QUORVEL_CURVE", shapeAttr ("1|0.00000,1.00000,0.0000; 1.00000,0.00000,0.0000;")), Rejection::notCanonical },
        { "Curves/Decimals.quorcurve", documentWith ("QUORVEL_CURVE", shapeAttr ("1|0.0,1.0,0.0;1.0,0.0,0.0;")), Rejection::notCanonical },
        { "Curves/Unsorted.quorcurve", documentWith ("QUORVEL_CURVE", shapeAttr ("1|1.00000,0.00000,0.0000;0.00000,1.00000,0.0000;")), Rejection::notCanonical },
        { "Curves/OnePoint.quorcurve", documentWith ("QUORVEL_CURVE", shapeAttr ("1|0.50000,1.00000,0.0000;")), Rejection::notCanonical },
        { "Curves/Mode9.quorcurve", documentWith ("QUORVEL_CURVE", shapeAttr ("9|0.00000,1.00000,0.0000;1.00000,0.00000,0.0000;")), Rejection::notCanonical },
        // Those that load: lower-case root, extra attributes and children, a size of exactly 64 KB.
        { "Curves/Lower.quorcurve", documentWith ("quorvel_curve", shapeAttr (good)), Rejection::none },
        { "Curves/Extra.quorcurve", "<QUORVEL_CURVE version=\"1\" colour=\"red\" shape=\"" + good + "\"><NOTE/></QUORVEL_CURVE>", Rejection::none },
        { "Curves/Limit.quorcurve", padded (65536), Rejection::none },
    };

    for (const auto& c : cases)
    {
        const auto file = base.getChildFile (c.name);
        // Empty bytes mean the case uses a file made above, or, for Missing, no file at all.
        if (! c.bytes.empty())
            writeBytes (file, c.bytes);

        const auto read = qv::CurveFiles::readShape (file, folder);
        EXPECT_EQ (read.rejection, c.expected) << c.name;
        // A refused read must hand back the default curve, not a partly parsed one.
        if (c.expected == Rejection::none)
            EXPECT_EQ (read.curve.toString(), bentCurve().toString()) << c.name;
        else
            EXPECT_EQ (read.curve.toString(), qv::Curve().toString()) << c.name;
    }
}

TEST_F (CurveFiles, ShapeLengthCountsCharactersNotBytes)
{
    // 4096 two-byte characters pass the length check (and then fail as not canonical); one more
    // fails the length check.
    const auto text = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 4096);
    writeBytes (folder.getChildFile ("Wide.quorcurve"), documentWith ("QUORVEL_CURVE", " version=\"1\" shape=\"" + text.toStdString() + "\""));
    EXPECT_EQ (qv::CurveFiles::readShape (folder.getChildFile ("Wide.quorcurve"), folder).rejection, Rejection::notCanonical);

    // One more character makes 4097 characters, one past the limit.
    const auto longer = text + "e";
    writeBytes (folder.getChildFile ("Wider.quorcurve"), documentWith ("QUORVEL_CURVE", " version=\"1\" shape=\"" + longer.toStdString() + "\""));
    EXPECT_EQ (qv::CurveFiles::readShape (folder.getChildFile ("Wider.quorcurve"), folder).rejection, Rejection::badShapeLength);
}

//==============================================================================
TEST_F (CurveFiles, ListingTakesFilesOfAnyExtensionCaseInPlainCaseFreeOrder)
{
    // A folder that does not exist lists nothing instead of failing.
    EXPECT_TRUE (qv::CurveFiles::listShapes (base.getChildFile ("Missing")).isEmpty());
    EXPECT_TRUE (qv::CurveFiles::listShapes (folder).isEmpty());

    // The names are written in a jumbled order and include some that must be dropped: a .txt file,
    // a name with a suffix after the extension, and a folder carrying the extension with a file
    // inside it.
    for (auto* name : { "c.quorcurve", "b.quorcurve", "A.quorcurve", "Shape2.quorcurve", "Shape10.quorcurve",
                        ".hidden.quorcurve", "Upper.QUORCURVE", "notes.txt", "shape.quorcurve.tmp" })
        writeBytes (folder.getChildFile (name), bentDocument);
    ASSERT_TRUE (folder.getChildFile ("Dir.quorcurve").createDirectory().wasOk());
    writeBytes (folder.getChildFile ("Dir.quorcurve/Inner.quorcurve"), bentDocument);

    juce::StringArray listed;
    for (const auto& f : qv::CurveFiles::listShapes (folder))
        listed.add (f.getFileName());
    // The order is case-insensitive and character by character, so Shape10 comes before Shape2 and
    // A falls between .hidden and b.
    EXPECT_EQ (listed.joinIntoString (" "),
               ".hidden.quorcurve A.quorcurve b.quorcurve c.quorcurve Shape10.quorcurve Shape2.quorcurve Upper.QUORCURVE");
}

//==============================================================================
TEST_F (CurveFiles, TypedNamesKeepTheRuleAndStayDirectlyInTheFolder)
{
    // Eighty characters is the longest name accepted; the cases check 80 and 81.
    const auto eighty = juce::String::repeatedString ("x", 80);
    // A name with non-ASCII characters and a space, which must be kept as typed.
    const juce::String accented (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe5\xbd\xa2"));
    struct Case
    {
        juce::String typed;
        juce::String savedAs;   // empty: refused
    };
    // Refused names include path separators, dot names, a double dot anywhere, reserved
    // punctuation, control characters and DEL. A leading tilde and a single inner dot are kept.
    const Case cases[] {
        { "Curve 3 Shape", "Curve 3 Shape" },
        { "  Padded  ", "Padded" },
        { eighty, eighty },
        { eighty + "x", {} },
        { "", {} },
        { "    ", {} },
        { "a/b", {} },
        { "a\\b", {} },
        { "../up", {} },
        { "..", {} },
        { ".hidden", {} },
        { "a..b", {} },
        { "c:d", {} },
        { "what?", {} },
        { "star*", {} },
        { "quote\"", {} },
        { "<tag>", {} },
        { "pipe|", {} },
        { "tab\tin", {} },
        { "line\nbreak", {} },
        { juce::String ("del") + juce::String::charToString (127), {} },
        { "~", "~" },
        { "~root", "~root" },
        { "a.b", "a.b" },
        { accented, accented },
    };

    for (const auto& c : cases)
    {
        // The dialog trims what was typed before anything else.
        const auto name = c.typed.trim();
        // An empty File signals refusal, and writeShape must then refuse too.
        const auto file = qv::CurveFiles::shapeFileFor (folder, name);
        if (c.savedAs.isEmpty())
        {
            EXPECT_EQ (file, juce::File()) << c.typed;
            EXPECT_FALSE (qv::CurveFiles::writeShape (folder, name, bentCurve())) << c.typed;
        }
        else
        {
            // The path is built by hand with a slash, so it must be exactly the folder, the
            // trimmed name and the lower-case extension.
            EXPECT_EQ (file.getFullPathName(), folder.getFullPathName() + "/" + c.savedAs + ".quorcurve") << c.typed;
            EXPECT_TRUE (qv::CurveFiles::writeShape (folder, name, bentCurve())) << c.typed;
            EXPECT_TRUE (qv::CurveFiles::readShape (file, folder).loaded()) << c.typed;
        }
    }

    // Eighty characters counts characters, not bytes.
    const auto wide = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xe5\xbd\xa2")), 80);
    // Eighty characters of three UTF-8 bytes each make 240 bytes, which is still accepted.
    EXPECT_NE (qv::CurveFiles::shapeFileFor (folder, wide), juce::File());
    EXPECT_EQ (qv::CurveFiles::shapeFileFor (folder, wide + "x"), juce::File());

    // Nothing was ever written anywhere but directly into the folder.
    for (const auto& f : base.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        EXPECT_TRUE (f == folder || f.getParentDirectory() == folder) << f.getFullPathName();
}

//==============================================================================
TEST_F (CurveFiles, FailedSavesKeepTheOldFileAndLeaveNoTemporaryFile)
{
    const auto target = folder.getChildFile ("Keep.quorcurve");
    const std::string old = "old bytes the user cares about";
    writeBytes (target, old);

    // A file system that takes only part of the text: the short write is caught before the swap.
    {
        // The soft file size limit stops writes past 40 bytes. Ignoring SIGXFSZ keeps the process
        // alive, so the save sees a short or failed write instead.
        struct rlimit previous {};
        ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &previous), 0);
        const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        struct rlimit small = previous;
        // Forty bytes is less than bentDocument, so the text can only be written in part.
        small.rlim_cur = 40;
        ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);

        const auto saved = qv::CurveFiles::writeShape (folder, "Keep", bentCurve());

        ::setrlimit (RLIMIT_FSIZE, &previous);
        // The limit and the handler are restored before any expectation, so a failure cannot leave
        // later tests limited.
        std::signal (SIGXFSZ, oldHandler);
        EXPECT_FALSE (saved);
    }
    // The old file keeps its bytes and no temporary file is left beside it.
    EXPECT_EQ (bytesOf (target), old);
    EXPECT_EQ (entries(), juce::StringArray ("Keep.quorcurve"));

    // A folder where the file should go.
    ASSERT_TRUE (folder.getChildFile ("Taken.quorcurve").createDirectory().wasOk());
    // A save must not replace a folder standing at the target path.
    EXPECT_FALSE (qv::CurveFiles::writeShape (folder, "Taken", bentCurve()));
    EXPECT_TRUE (folder.getChildFile ("Taken.quorcurve").isDirectory());

    // A plain file where the folder should be.
    const auto blocked = base.getChildFile ("Blocked");
    writeBytes (blocked, "not a folder");
    // The folder path is a plain file, and the save must fail without writing into or over it.
    EXPECT_FALSE (qv::CurveFiles::writeShape (blocked, "Any", bentCurve()));
    EXPECT_EQ (bytesOf (blocked), "not a folder");

    // The good case: a missing folder is made, with its parents, and nothing else is left.
    const auto fresh = base.getChildFile ("New/Deep/Curves");
    // All three missing levels are created.
    EXPECT_TRUE (qv::CurveFiles::writeShape (fresh, "Made", bentCurve()));
    // A leftover temporary file would make this count two.
    EXPECT_EQ (fresh.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
    EXPECT_EQ (bytesOf (fresh.getChildFile ("Made.quorcurve")), bentDocument);
}

//==============================================================================
TEST_F (CurveFiles, FailureMessageNamesTheFolderWhereShapesAreKept)
{
    // The home folder is looked up at run time, so the expected text uses ~ rather than a fixed
    // path.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto inHome = home.getChildFile (".config/Application Support/pelquin/Quorvel/Curves");
    // The last two path parts are named as the folder and the path above them as its place, with
    // the home prefix written as ~.
    EXPECT_EQ (qv::CurveFiles::saveFailureMessage (inHome),
               "Check access to the Quorvel/Curves folder in ~/.config/Application Support/pelquin.");

    // Outside the home folder, the full parent path is shown.
    const juce::File outside ("/srv/shared/pelquin/Quorvel/Curves");
    EXPECT_EQ (qv::CurveFiles::saveFailureMessage (outside),
               "Check access to the Quorvel/Curves folder in /srv/shared/pelquin.");
}

TEST_F (CurveFiles, ShowingTheFolderCreatesItFirst)
{
    // revealHook is static and shared, so it is saved and put back to keep this stub out of other
    // tests.
    const auto previousHook = qv::CurveFiles::revealHook;
    juce::Array<juce::File> shown;
    // The stub checks that the folder already exists when it is shown.
    qv::CurveFiles::revealHook = [&] (const juce::File& f) { shown.add (f); EXPECT_TRUE (f.isDirectory()); };

    const auto missing = base.getChildFile ("Not/Yet/Curves");
    qv::CurveFiles::showFolder (missing);
    qv::CurveFiles::showFolder (folder);

    qv::CurveFiles::revealHook = previousHook;
    // Each folder is shown once, in call order, and the folder made on the way stays.
    EXPECT_EQ (shown, juce::Array<juce::File> ({ missing, folder }));
    EXPECT_TRUE (missing.isDirectory());
}
