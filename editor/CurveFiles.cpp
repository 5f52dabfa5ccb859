#include "CurveFiles.h"

#include "CurveLibrary.h"
#include "OutsideText.h"
#include "Platform.h"
#include "RegularFile.h"
#include "XmlInput.h"

#if JUCE_LINUX || JUCE_BSD
 #include <sys/types.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif
#include <sys/stat.h>

namespace qv::CurveFiles
{
namespace
{
constexpr const char* rootTag = "QUORVEL_CURVE";

// The file's own type and size, without following a link.
struct Status
{
    bool regular = false;
    juce::int64 size = 0;
};

Status statusOf (const juce::File& file)
{
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    return { S_ISREG (info.st_mode), (juce::int64) info.st_size };
}

// Text from an outside file: parsed from memory, so nothing in it can pull in another file. JUCE's
// parser accepts a document cut off inside its root tag; a whole document ends with '>'.
std::unique_ptr<juce::XmlElement> parseDocument (const juce::MemoryBlock& data)
{
    const auto text = qv::textOfBytes (data);
    if (! text || ! text->trimEnd().endsWithChar ('>'))
        return {};
    return qv::parseXmlText (*text, qv::XmlSource::curveShape);
}

juce::String homeRelative (const juce::File& folder)
{
    const auto home = qv::userHomeFolder();
    if (home != juce::File() && folder.isAChildOf (home))
        return "~/" + folder.getRelativePathFrom (home);
    return folder.getFullPathName();
}
} // namespace

//==============================================================================
juce::Array<juce::File> listShapes (const juce::File& folder)
{
    juce::Array<juce::File> shapes;
    if (! folder.isDirectory())
        return shapes;

    // Any case of the extension (JUCE matches wildcards case-sensitively on Linux). A name that is
    // not UTF-8 could only be listed by a stand-in that no file has: it is left out, and said so.
    for (const auto& entry : qv::folderEntries (folder))
    {
        const auto file = qv::childFile (folder, entry.name);
        if (! entry.name.endsWithIgnoreCase (extension) || file.isDirectory())
            continue;
        if (entry.isUtf8)
            shapes.add (file);
        else
            qv::warnOnce ("Quorvel Sarnet: the curve shape \"" + file.getFullPathName() + "\" is not listed: its name is not UTF-8");
    }

    struct ByPathIgnoringCase
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        }
    } order;
    shapes.sort (order, true);
    return shapes;
}

//==============================================================================
ReadResult readShape (const juce::File& file, const juce::File& folder)
{
    const auto rejected = [] (Rejection why) { return ReadResult { why, qv::Curve() }; };

    if (! file.getParentDirectory().getFullPathName().equalsIgnoreCase (folder.getFullPathName()))
        return rejected (Rejection::outsideFolder);
    if (file.getFileExtension() != extension)
        return rejected (Rejection::wrongExtension);
    if (! file.existsAsFile())
        return rejected (Rejection::notAFile);
    if (file.isSymbolicLink())
        return rejected (Rejection::symbolicLink);

    const auto status = statusOf (file);
    if (! status.regular)
        return rejected (Rejection::notRegular);
    if (status.size > maxFileBytes)
        return rejected (Rejection::tooLarge);

    // Checked again on what is opened: the file may have been swapped for a link or a pipe since.
    juce::MemoryBlock data;
    const auto problem = qv::readRegularFile (file, maxFileBytes, data, qv::Links::refuse);
    if (problem.isNotEmpty())
        return rejected (problem.startsWith ("larger")  ? Rejection::tooLarge
                         : problem == "a symbolic link" ? Rejection::symbolicLink
                                                        : Rejection::notRegular);

    const auto xml = parseDocument (data);
    if (xml == nullptr)
        return rejected (Rejection::notXml);
    if (! xml->getTagName().equalsIgnoreCase (rootTag))
        return rejected (Rejection::wrongRoot);
    if (xml->getIntAttribute ("version", 0) != 1)
        return rejected (Rejection::wrongVersion);

    const auto shape = xml->getStringAttribute ("shape");
    if (shape.isEmpty() || shape.length() > maxShapeLength)
        return rejected (Rejection::badShapeLength);

    const auto curve = qv::Curve::fromString (shape);
    if (curve.toString() != shape)
        return rejected (Rejection::notCanonical);

    return { Rejection::none, curve };
}

//==============================================================================
juce::String shapeDocument (const qv::Curve& curve)
{
    juce::XmlElement element (rootTag);
    element.setAttribute ("version", "1");
    element.setAttribute ("shape", curve.toString());
    return element.toString();
}

juce::File shapeFileFor (const juce::File& folder, const juce::String& name)
{
    const auto file = qv::CurveLibrary::fileForName (folder, name);
    return file.getParentDirectory() == folder ? file : juce::File();
}

bool writeShape (const juce::File& folder, const juce::String& name, const qv::Curve& curve)
{
    const auto target = shapeFileFor (folder, name);
    if (target == juce::File() || target.isDirectory())
        return false;
    if (folder.exists() && ! folder.isDirectory())
        return false;
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    // A hidden name outside the listing's pattern: a crash mid-write leaves nothing the menu shows.
    const auto temporary = folder.getNonexistentChildFile (".quorcurve-save-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()),
                                                           ".tmp", false);
    juce::TemporaryFile swap (target, temporary);   // deletes the temporary file in every case

    juce::MemoryBlock expected;
    {
        juce::MemoryOutputStream text (expected, false);
        text.writeText (shapeDocument (curve), false, false, "\r\n");
    }

    {
        juce::FileOutputStream out (temporary);
        if (out.failedToOpen())
            return false;
        out.write (expected.getData(), expected.getSize());
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    // JUCE's stream drops a short write without a word: believe only what reads back.
    juce::MemoryBlock written;
    if (! temporary.loadFileAsData (written) || written != expected)
        return false;

    return swap.overwriteTargetFileWithTemporary();
}

//==============================================================================
juce::String saveFailureMessage (const juce::File& folder)
{
   #if JUCE_MAC
    juce::ignoreUnused (folder);
    return "Check access to the Quorvel/Curves folder in Application Support.";
   #else
    const auto quorvel = folder.getParentDirectory();
    return "Check access to the " + quorvel.getFileName() + "/" + folder.getFileName() + " folder in "
           + homeRelative (quorvel.getParentDirectory()) + ".";
   #endif
}

void showFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        (void) folder.createDirectory();
    if (revealHook)
        revealHook (folder);
}

std::function<void (const juce::File&)> revealHook = revealInFileBrowser;

void revealInFileBrowser (const juce::File& folder)
{
   #if JUCE_LINUX || JUCE_BSD
    // JUCE's own route passes the path through a shell command line: run the desktop's opener
    // with the path as its one argument instead. The intermediate child exits at once, so the
    // opener is nobody's child to wait for.
    if (! folder.isDirectory())
        return;
    const auto path = folder.getFullPathName().toStdString();
    const char* const argv[] = { "xdg-open", path.c_str(), nullptr };

    const auto child = ::fork();
    if (child == 0)
    {
        ::setsid();
        if (::fork() == 0)
            ::execvp (argv[0], const_cast<char* const*> (argv));
        ::_exit (0);
    }
    if (child > 0)
        ::waitpid (child, nullptr, 0);
   #else
    folder.revealToUser();
   #endif
}
} // namespace qv::CurveFiles
