/*
 * Tests PresetManager's store of user presets on disk, using the PresetFixture (here named
 * PresetStore). The fixture supplies a processor, a home folder, the default preset root, a config
 * file and helpers that set and read parameters and state properties. Each test builds a
 * PresetManager over processor.apvts and calls save, load, step, move, rename, createFolder or the
 * metadata writers. It then checks the files on disk, the manager's names, folders and infos
 * lists, and the live state tree. In infos the eight factory rows come first and user rows follow
 * in the order of names; expectFactoryRows checks those first eight rows.
 */
#include "PresetTestFixture.h"

#include <algorithm>
#include <functional>
#include <map>

namespace
{
using PresetStore = PresetFixture;

// One expected factory row. It is compared with manager.infos by position, so the row's index in
// factoryRows must match its index in infos.
struct FactoryRowExpectation
{
    const char* name;
    const char* category;
    // Order matters: the tags are compared as a StringArray, element by element.
    std::vector<const char*> tags;
};

// The factory presets in listed order. Later tests depend on this same order: loadFactory (1)
// gives Chamber, loadFactory (5) gives Driven Ring, and stepping past Wide Bloom leaves the
// factory rows.
const FactoryRowExpectation factoryRows[] {
    { "Init", "Utility", { "Clean", "Neutral", "Starting Point" } },
    { "Chamber", "Space", { "Room", "Long", "Wide", "Natural" } },
    { "Steel Comb", "Metallic", { "Bright", "Ringing", "Comb", "Aggressive" } },
    { "Tuned Body", "Melodic", { "Pitched", "Low", "Resonant", "Playable" } },
    { "Dark Wood", "Space", { "Dark", "Damped", "Warm", "Natural" } },
    { "Driven Ring", "Metallic", { "Saturated", "Thick", "Aggressive", "Ringing" } },
    { "Subtle Colour", "Utility", { "Gentle", "Tone Shaping", "Send" } },
    { "Wide Bloom", "Space", { "Wide", "Stereo", "Long", "Lush" } },
};

// Checks the first eight rows of infos against factoryRows. A failed ASSERT returns from this
// helper only, not from the calling test, but it stops the loop before it reads past the end of a
// short infos.
void expectFactoryRows (const PresetManager& manager)
{
    ASSERT_GE (manager.infos.size(), std::size (factoryRows));
    for (size_t i = 0; i < std::size (factoryRows); ++i)
    {
        const auto& row = manager.infos[i];
        const auto& expected = factoryRows[i];
        SCOPED_TRACE (expected.name);
        // Factory ids carry the "factory:" prefix, which separates factory:Init from a user preset
        // saved as Init.
        EXPECT_EQ (row.id, juce::String ("factory:") + expected.name);
        EXPECT_EQ (row.name, expected.name);
        EXPECT_EQ (row.folder, "Factory");
        EXPECT_TRUE (row.isFactory);
        EXPECT_EQ (row.category, expected.category);
        EXPECT_EQ (row.author, "FENWIX");
        // Factory rows have no description or notes of their own, so both stay empty.
        EXPECT_TRUE (row.description.isEmpty());
        EXPECT_TRUE (row.notes.isEmpty());
        // Built as a StringArray so the comparison with row.tags checks both order and count.
        juce::StringArray tags;
        for (auto* tag : expected.tags)
            tags.add (tag);
        EXPECT_EQ (row.tags, tags);
    }
}

// Every preset file under `folder`, as paths relative to it.
juce::StringArray presetFilesUnder (const juce::File& folder)
{
    // Searches recursively for *.quorvel files and does not follow symlinks. The paths are
    // relative to the folder and sorted case-sensitively, so two lists built this way compare
    // without depending on directory order.
    juce::StringArray found;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*.quorvel", juce::File::FollowSymlinks::no))
        found.add (f.getRelativePathFrom (folder));
    found.sort (false);
    return found;
}
} // namespace

//==============================================================================
TEST_F (PresetStore, FreshInstallCreatesTheRootAndListsTheEightFactoryRows)
{
    // Precondition: there is no library folder yet, so constructing the manager is the only thing
    // that can create the root.
    ASSERT_FALSE (library().exists());
    PresetManager manager (processor.apvts);

    EXPECT_TRUE (defaultRoot().isDirectory()) << defaultRoot().getFullPathName();
    EXPECT_EQ (manager.presetRoot(), defaultRoot());
    EXPECT_FALSE (configFile().exists()) << "reading the configuration must not write it";
    // names and folders list user presets only. Factory presets appear only as rows in infos.
    EXPECT_TRUE (manager.names.isEmpty());
    EXPECT_TRUE (manager.folders.isEmpty());
    ASSERT_EQ (manager.infos.size(), 8u);
    expectFactoryRows (manager);
    for (const auto& row : manager.infos)
        EXPECT_EQ (row.rating, 0);
    // With no presetName in the state, the current name falls back to the first factory preset. An
    // empty presetDirectory means the default root is in use.
    EXPECT_EQ (manager.currentName, "Init");
    EXPECT_EQ (manager.presetDirectory, "");
}

TEST_F (PresetStore, CurrentNameComesFromTheState)
{
    // The name is set before the manager is constructed, because the manager reads it from the
    // state when it is built.
    processor.apvts.state.setProperty ("presetName", "Rooms/Big Hall", nullptr);
    PresetManager manager (processor.apvts);
    EXPECT_EQ (manager.currentName, "Rooms/Big Hall");
}

// A plain file at library/Audio sits on the root's path, so neither the root nor any folder below
// it can be created.
TEST_F (PresetStore, FactoryRowsAreListedWhenTheRootCannotBeMade)
{
    // A file where a folder of the root's path should be: the root can be neither made nor read.
    writeText (library().getChildFile ("Audio"), "in the way");
    PresetManager manager (processor.apvts);

    EXPECT_FALSE (defaultRoot().exists());
    ASSERT_EQ (manager.infos.size(), 8u);
    expectFactoryRows (manager);

    // Writes fail cleanly: the current name stays, infos keeps only the factory rows, and the
    // blocking file keeps its bytes.
    EXPECT_FALSE (manager.save ("Anything"));
    EXPECT_FALSE (manager.createFolder ("Rooms"));
    EXPECT_EQ (manager.currentName, "Init");
    EXPECT_EQ (manager.infos.size(), 8u);
    EXPECT_EQ (library().getChildFile ("Audio").loadFileAsString(), "in the way");
}

//==============================================================================
TEST_F (PresetStore, SaveAndLoadRoundTripThroughNestedFolders)
{
    PresetManager manager (processor.apvts);
    setValue ("cutoff", 1234.0f);
    setValue ("output", -5.0f);
    setValue ("flttype", 3.0f);

    // A nested save creates each missing folder on the way, and both Drums and Drums/Rooms then
    // appear in folders.
    ASSERT_TRUE (manager.save ("Drums/Rooms/Big Hall"));
    const auto file = defaultRoot().getChildFile ("Drums/Rooms/Big Hall.quorvel");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (manager.currentName, "Drums/Rooms/Big Hall");
    EXPECT_EQ (stateProperty ("presetName"), "Drums/Rooms/Big Hall");
    EXPECT_EQ (manager.names, juce::StringArray ("Drums/Rooms/Big Hall"));
    EXPECT_EQ (manager.folders, juce::StringArray ({ "Drums", "Drums/Rooms" }));
    ASSERT_EQ (manager.infos.size(), 9u);
    // Index 8 is the first user row, just after the eight factory rows. Its name is the last
    // component of the id and its folder is everything before it.
    EXPECT_EQ (manager.infos[8].id, "Drums/Rooms/Big Hall");
    EXPECT_EQ (manager.infos[8].name, "Big Hall");
    EXPECT_EQ (manager.infos[8].folder, "Drums/Rooms");
    EXPECT_FALSE (manager.infos[8].isFactory);
    EXPECT_EQ (manager.fileForRelativePath ("Drums/Rooms/Big Hall"), file);

    // Chamber's cutoff is far from the saved 1234, so the later load can be seen to put the saved
    // value back.
    manager.loadFactory (1);
    EXPECT_EQ (manager.currentName, "Chamber");
    EXPECT_NEAR (valueOf ("cutoff"), 22.0f, 0.01f);

    ASSERT_TRUE (manager.loadUser ("Drums/Rooms/Big Hall"));
    EXPECT_EQ (manager.currentName, "Drums/Rooms/Big Hall");
    // The tolerances allow for the values' round trip through the file text and the parameters'
    // normalised range.
    EXPECT_NEAR (valueOf ("cutoff"), 1234.0f, 0.05f);
    EXPECT_NEAR (valueOf ("output"), -5.0f, 1.0e-4f);
    EXPECT_EQ (valueOf ("flttype"), 3.0f);

    // Saving again under the same path replaces the file.
    setValue ("cutoff", 99.0f);
    // Saving under an existing id replaces the file: names still holds one entry, and a later load
    // brings back 99 rather than the live 400.
    ASSERT_TRUE (manager.save ("Drums/Rooms/Big Hall"));
    EXPECT_EQ (manager.names.size(), 1);
    setValue ("cutoff", 400.0f);
    ASSERT_TRUE (manager.loadUser ("Drums/Rooms/Big Hall"));
    EXPECT_NEAR (valueOf ("cutoff"), 99.0f, 0.01f);
}

TEST_F (PresetStore, UserRowsTakeTheirFolderAndNameFromTheId)
{
    PresetManager manager (processor.apvts);
    ASSERT_TRUE (manager.save ("Top"));
    ASSERT_TRUE (manager.save ("Rooms/Small/Closet"));
    // createFolder adds empty folders to folders. They add nothing to names or infos, so the count
    // is 8 factory rows plus 2 user rows.
    ASSERT_TRUE (manager.createFolder ("Empty/Inner"));

    EXPECT_EQ (manager.names, juce::StringArray ({ "Rooms/Small/Closet", "Top" }));
    EXPECT_EQ (manager.folders, juce::StringArray ({ "Empty", "Empty/Inner", "Rooms", "Rooms/Small" }));
    ASSERT_EQ (manager.infos.size(), 10u);
    EXPECT_EQ (manager.infos[8].folder, "Rooms/Small");
    EXPECT_EQ (manager.infos[8].name, "Closet");
    // A preset at the root has no folder part, so its row is shown under "User".
    EXPECT_EQ (manager.infos[9].folder, "User");
    EXPECT_EQ (manager.infos[9].name, "Top");
}

TEST_F (PresetStore, NamesAreSortedNaturally)
{
    PresetManager manager (processor.apvts);
    // Natural sorting compares the numbers in names by value, so "Pad 10" comes after "Pad 2". A
    // plain character-by-character sort would put it between "Pad 1" and "Pad 2".
    for (auto* name : { "Pad 10", "Pad 2", "Pad 1" })
        ASSERT_TRUE (manager.save (name));
    EXPECT_EQ (manager.names, juce::StringArray ({ "Pad 1", "Pad 2", "Pad 10" }));
}

TEST_F (PresetStore, FileIsTheStateInJucesDefaultXmlTextFormat)
{
    PresetManager manager (processor.apvts);
    // State properties such as author are written as attributes of the root element.
    processor.apvts.state.setProperty ("author", "Someone", nullptr);
    ASSERT_TRUE (manager.save ("Rooms/Format"));

    const auto file = defaultRoot().getChildFile ("Rooms/Format.quorvel");
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<QUORVEL ")) << text.substring (0, 80);

    // CR LF line ends only.
    const auto lf = text.replace ("\r\n", "");
    EXPECT_FALSE (lf.containsChar ('\n'));
    EXPECT_FALSE (lf.containsChar ('\r'));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "QUORVEL");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Rooms/Format");
    EXPECT_EQ (xml->getStringAttribute ("author"), "Someone");
    EXPECT_FALSE (xml->hasAttribute ("version"));
    // There is one PARAM child per parameter, and nothing else sits among the children.
    EXPECT_EQ (xml->getNumChildElements(), qv::numParameters);
    for (auto* param : xml->getChildIterator())
        EXPECT_EQ (param->getTagName(), "PARAM");

    // Written exactly as JUCE's default text format writes this element (header, 60-column wrap, CR LF).
    EXPECT_EQ (text, xml->toString());
}

TEST_F (PresetStore, MetadataWithNewlinesAndXmlCharactersSurvives)
{
    PresetManager manager (processor.apvts);
    ASSERT_TRUE (manager.save ("Meta"));

    // Mixes LF, CR LF, the XML special characters, both quote kinds and non-ASCII UTF-8. All of
    // them must survive escaping on write and reading back.
    const auto notes = juce::String::fromUTF8 ("first line\nsecond line\r\nthird <&> \"quoted\" 'single' \xc3\xa9t\xc3\xa9");
    const juce::String description = "  padded, with, commas  ";
    ASSERT_TRUE (manager.setField ("Meta", "notes", notes));
    ASSERT_TRUE (manager.setField ("Meta", "description", description));
    ASSERT_TRUE (manager.setField ("Meta", "author", "A & B <co>"));
    ASSERT_TRUE (manager.setField ("Meta", "category", "Odd\tSpace"));
    // Through writeAttribute the raw text goes in unchanged. When read back, the tags are trimmed
    // and empty items are dropped, so " Warm , Big,, Dark ," becomes Warm, Big, Dark.
    ASSERT_TRUE (manager.writeAttribute ("Meta", "tags", " Warm , Big,, Dark ,"));
    ASSERT_TRUE (manager.setRating ("Meta", 4));

    // The list reads the description and notes of the row it shows.
    manager.refresh();
    ASSERT_EQ (manager.infos.size(), 9u);
    EXPECT_TRUE (manager.infos[8].notes.isEmpty());
    ASSERT_TRUE (manager.loadDetails ("Meta"));
    const auto& row = manager.infos[8];
    EXPECT_EQ (row.notes, notes);
    EXPECT_EQ (row.description, description);
    EXPECT_EQ (row.author, "A & B <co>");
    EXPECT_EQ (row.category, "Odd\tSpace");
    EXPECT_EQ (row.tags, juce::StringArray ({ "Warm", "Big", "Dark" }));
    EXPECT_EQ (row.rating, 4);

    // Loading turns the metadata into state properties, and a save from there carries them on.
    ASSERT_TRUE (manager.loadUser ("Meta"));
    EXPECT_EQ (stateProperty ("notes"), notes);
    ASSERT_TRUE (manager.save ("Copy"));

    ASSERT_TRUE (manager.loadDetails ("Copy"));
    // Looked up by id because adding "Copy" changes which row sits at index 8.
    const auto copy = std::find_if (manager.infos.begin(), manager.infos.end(), [] (const auto& r) { return r.id == "Copy"; });
    ASSERT_NE (copy, manager.infos.end());
    EXPECT_EQ (copy->notes, notes);
    EXPECT_EQ (copy->author, "A & B <co>");
    EXPECT_EQ (copy->rating, 4);
    auto xml = juce::parseXML (defaultRoot().getChildFile ("Copy.quorvel"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Copy");
}

// A factory preset has no metadata of its own: what a preset loaded before it had must not pass
// into a preset saved from it (a new preset carried another's rating, author and notes).
TEST_F (PresetStore, APresetSavedAfterAnyLoadStartsWithThatPresetsOwnMetadata)
{
    // Zed gets every kind of metadata. Bare has none and is written without going through the
    // manager, so refresh is needed for it to be listed.
    PresetManager manager (processor.apvts);
    ASSERT_TRUE (manager.save ("Zed"));
    ASSERT_TRUE (manager.setRating ("Zed", 5));
    ASSERT_TRUE (manager.setField ("Zed", "author", "Me"));
    ASSERT_TRUE (manager.setField ("Zed", "notes", "keep this"));
    ASSERT_TRUE (manager.writeAttribute ("Zed", "tags", "Mine"));
    writeText (defaultRoot().getChildFile ("Bare.quorvel"), "<QUORVEL><PARAM id=\"mix\" value=\"0.5\"/></QUORVEL>");
    manager.refresh();

    const char* const metadata[] { "rating", "category", "author", "description", "notes", "tags" };
    // Each entry leaves Zed in a different way. User names sort as Bare, Zed, so stepping +1 from
    // the last user preset wraps to factory Init.
    const std::function<void()> loads[] {
        [&] { manager.loadFactory (0); },
        [&] { EXPECT_TRUE (manager.step (+1)); },   // Zed to "Init", a factory one again
        [&] { EXPECT_TRUE (manager.loadUser ("Bare")); },
        // A rolled patch is no longer Zed's sound: it is saved as a preset of its own.
        [&] { processor.randomisePatch(); },
    };

    // Every round reloads Zed and checks its author reached the state before leaving it. After the
    // load or roll, the overwritten Fresh must carry none of the six metadata attributes.
    for (const auto& load : loads)
    {
        ASSERT_TRUE (manager.loadUser ("Zed"));
        ASSERT_EQ (stateProperty ("author"), "Me");
        load();
        ASSERT_TRUE (manager.save ("Fresh"));

        const auto xml = juce::parseXML (defaultRoot().getChildFile ("Fresh.quorvel"));
        ASSERT_NE (xml, nullptr);
        for (auto* name : metadata)
            EXPECT_FALSE (xml->hasAttribute (name)) << name << " after loading " << manager.currentName;
    }
}

//==============================================================================
struct PathCase
{
    // The text given to save and splitPath.
    const char* typed;
    // The components splitPath must return; empty when the path is refused.
    std::vector<const char*> components;
    const char* savedAs; // relative to the preset root; nullptr when the save must fail
};

// Each component is trimmed, either slash separates components, and components typed empty are
// dropped. Characters such as : * ? # @ , are removed, so "Bad:Name*?" becomes BadName. A
// component that is "." or "..", or that becomes empty once characters are removed, refuses the
// whole path. So ".#." turns into ".." and fails, and "Rooms/:*" fails, while "..." is kept as a
// name.
const PathCase pathCases[] {
    { "Big Hall", { "Big Hall" }, "Big Hall.quorvel" },
    { "  Rooms /  Big Hall  ", { "Rooms", "Big Hall" }, "Rooms/Big Hall.quorvel" },
    { "Rooms\\Small\\Tiny", { "Rooms", "Small", "Tiny" }, "Rooms/Small/Tiny.quorvel" },
    { "a//b/", { "a", "b" }, "a/b.quorvel" },
    { "/abs/path", { "abs", "path" }, "abs/path.quorvel" },
    { "Bad:Name*?", { "BadName" }, "BadName.quorvel" },
    { "Hash#Tag@Home", { "HashTagHome" }, "HashTagHome.quorvel" },
    { "...", { "..." }, "....quorvel" },
    { "a.b", { "a.b" }, "a.b.quorvel" },
    // "~" is a plain name inside the root: it never reaches the home folder.
    { "~", { "~" }, "~.quorvel" },
    { "~/x", { "~", "x" }, "~/x.quorvel" },
    { "~root/y", { "~root", "y" }, "~root/y.quorvel" },
    { ".", {}, nullptr },
    { "..", {}, nullptr },
    { "./x", {}, nullptr },
    { "Rooms/../x", {}, nullptr },
    { "x/..", {}, nullptr },
    { "..\\x", {}, nullptr },
    { "", {}, nullptr },
    { "   ", {}, nullptr },
    { " / \\ / ", {}, nullptr },
    { "#@,", {}, nullptr },
    { ".#.", {}, nullptr },
    { "Rooms/:*", {}, nullptr },
};

TEST_F (PresetStore, PathsAreSplitAndSavedInsideTheRoot)
{
    PresetManager manager (processor.apvts);
    juce::StringArray expectedFiles;

    for (const auto& c : pathCases)
    {
        SCOPED_TRACE (std::string ("typed: '") + c.typed + "'");
        juce::StringArray components;
        for (auto* part : c.components)
            components.add (part);
        // splitPath is checked on its own, separately from whether the save succeeds.
        EXPECT_EQ (PresetManager::splitPath (c.typed), components);

        const auto before = manager.currentName;
        // The current name is recorded first, so a refused save can be seen to leave it alone.
        const auto saved = manager.save (c.typed);
        EXPECT_EQ (saved, c.savedAs != nullptr);

        if (c.savedAs != nullptr)
        {
            const auto file = juce::File (defaultRoot().getFullPathName() + "/" + c.savedAs);
            EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
            EXPECT_EQ (manager.fileForRelativePath (c.typed), file);
            // Dropping 8 characters removes ".quorvel": "Rooms/Big Hall.quorvel" becomes
            // "Rooms/Big Hall".
            EXPECT_EQ (manager.currentName, juce::String (c.savedAs).dropLastCharacters (8));
            EXPECT_TRUE (manager.names.contains (manager.currentName));
            // Only one entry is kept should two typed paths reach the same file.
            expectedFiles.addIfNotAlreadyThere (c.savedAs);
        }
        else
        {
            EXPECT_EQ (manager.currentName, before);
            // For a refused path, fileForRelativePath returns a default File rather than any
            // location.
            EXPECT_EQ (manager.fileForRelativePath (c.typed), juce::File());
        }
    }

    // Nothing was written anywhere but in the root.
    expectedFiles.sort (false);
    // The files in the root must be exactly the expected ones. The count across all of home must
    // be the same, so no preset file was written anywhere else in home.
    EXPECT_EQ (presetFilesUnder (defaultRoot()), expectedFiles);
    EXPECT_EQ (presetFilesUnder (home).size(), expectedFiles.size());
    EXPECT_FALSE (home.getChildFile ("x.quorvel").exists());
}

TEST_F (PresetStore, RelativePathsAndIdsStaySlashSeparated)
{
    const auto root = defaultRoot();
    // The folder's path relative to the root is joined to the name with '/', and a folder that is
    // the root adds nothing.
    EXPECT_EQ (PresetManager::relativePathOf (root, root, "Top"), "Top");
    EXPECT_EQ (PresetManager::relativePathOf (root.getChildFile ("Rooms/Small"), root, "Closet"), "Rooms/Small/Closet");

    PresetManager manager (processor.apvts);
    // As a user path, the ':' of a factory id is removed, so it maps to an ordinary file in the
    // root.
    EXPECT_EQ (manager.fileForRelativePath ("factory:Init"), root.getChildFile ("factoryInit.quorvel"));
    EXPECT_EQ (manager.fileForRelativePath ("Rooms\\Big Hall"), root.getChildFile ("Rooms/Big Hall.quorvel"));
}

TEST_F (PresetStore, FailedSaveLeavesTheCurrentName)
{
    PresetManager manager (processor.apvts);
    ASSERT_TRUE (manager.save ("Kept"));

    // A folder where the file should go, and a file where a folder should go.
    ASSERT_TRUE (defaultRoot().getChildFile ("Blocked.quorvel").createDirectory().wasOk());
    writeText (defaultRoot().getChildFile ("Plain"), "not a folder");

    for (auto* path : { "Blocked", "Plain/Inside" })
    {
        SCOPED_TRACE (path);
        // Each failed save must leave both the current name and presetName in the state as "Kept".
        EXPECT_FALSE (manager.save (path));
        EXPECT_EQ (manager.currentName, "Kept");
        EXPECT_EQ (stateProperty ("presetName"), "Kept");
    }
    EXPECT_TRUE (defaultRoot().getChildFile ("Blocked.quorvel").isDirectory());
    EXPECT_EQ (defaultRoot().getChildFile ("Plain").loadFileAsString(), "not a folder");
}

//==============================================================================
TEST_F (PresetStore, MovesNeverOverwriteAndTheCurrentPresetFollowsItsFile)
{
    PresetManager manager (processor.apvts);
    setValue ("cutoff", 111.0f);
    ASSERT_TRUE (manager.save ("Hall"));
    setValue ("cutoff", 222.0f);
    ASSERT_TRUE (manager.save ("Rooms/Hall"));
    ASSERT_TRUE (manager.save ("Other"));
    // A folder named like the file blocks a move of Other into Folders, just as an existing file
    // would.
    ASSERT_TRUE (defaultRoot().getChildFile ("Folders/Other.quorvel").createDirectory().wasOk());

    const auto top = defaultRoot().getChildFile ("Hall.quorvel");
    const auto inRooms = defaultRoot().getChildFile ("Rooms/Hall.quorvel");
    // The bytes are kept so every refused move can be shown to leave both files untouched.
    const auto topBytes = readBytes (top);
    const auto roomsBytes = readBytes (inRooms);

    struct Refused
    {
        const char* id;
        const char* folder;
    };
    const Refused refused[] {
        { "Hall", "Rooms" },          // a file of that name is there
        { "Rooms/Hall", "" },         // the same, towards the root
        { "Other", "Folders" },       // a folder of that name is there
        { "Hall", "." },              // paths with no usable part
        { "Hall", "Rooms/../.." },
        { "Hall", " / " },
        { "Rooms/Hall", "Rooms" },    // already there
        { "Missing", "Rooms" },       // no such preset
        { "~/Hall", "Rooms" },
    };

    for (const auto& r : refused)
    {
        SCOPED_TRACE (std::string (r.id) + " -> '" + r.folder + "'");
        EXPECT_FALSE (manager.moveUser (r.id, r.folder));
        EXPECT_EQ (readBytes (top), topBytes);
        EXPECT_EQ (readBytes (inRooms), roomsBytes);
        // "Other" was saved last and stays current through every refusal.
        EXPECT_EQ (manager.currentName, "Other");
    }
    EXPECT_TRUE (defaultRoot().getChildFile ("Folders/Other.quorvel").isDirectory());
    EXPECT_TRUE (defaultRoot().getChildFile ("Other.quorvel").existsAsFile());

    // A move of the current preset takes the current name along; a move into a new folder creates it.
    ASSERT_TRUE (manager.moveUser ("Other", "New/Deep"));
    EXPECT_EQ (manager.currentName, "New/Deep/Other");
    EXPECT_EQ (stateProperty ("presetName"), "New/Deep/Other");
    EXPECT_TRUE (defaultRoot().getChildFile ("New/Deep/Other.quorvel").existsAsFile());
    EXPECT_TRUE (manager.names.contains ("New/Deep/Other"));
    EXPECT_FALSE (manager.names.contains ("Other"));

    // Moving another preset leaves the current name alone.
    ASSERT_TRUE (manager.moveUser ("Hall", "Elsewhere"));
    EXPECT_EQ (manager.currentName, "New/Deep/Other");
    EXPECT_EQ (readBytes (defaultRoot().getChildFile ("Elsewhere/Hall.quorvel")), topBytes);

    // An empty folder means the root.
    ASSERT_TRUE (manager.moveUser ("New/Deep/Other", ""));
    EXPECT_EQ (manager.currentName, "Other");
}

TEST_F (PresetStore, RenamesNeverOverwriteNorMove)
{
    PresetManager manager (processor.apvts);
    setValue ("cutoff", 111.0f);
    ASSERT_TRUE (manager.save ("Rooms/Small"));
    setValue ("cutoff", 222.0f);
    ASSERT_TRUE (manager.save ("Rooms/Large"));
    ASSERT_TRUE (manager.save ("Rooms/Current"));

    const auto small = defaultRoot().getChildFile ("Rooms/Small.quorvel");
    const auto large = defaultRoot().getChildFile ("Rooms/Large.quorvel");
    const auto smallBytes = readBytes (small);
    const auto largeBytes = readBytes (large);

    // Refused new names: those of existing siblings, blank names, names with dot components, and
    // "#", which becomes empty once the character is removed.
    for (auto* name : { "Large", "Small", "", "  ", "..", "a/..", "#" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (manager.renameUser ("Rooms/Small", name));
        EXPECT_EQ (readBytes (small), smallBytes);
        EXPECT_EQ (readBytes (large), largeBytes);
    }
    EXPECT_FALSE (manager.renameUser ("Rooms/Missing", "Anything"));

    // Only the last component counts: a rename stays in the preset's folder.
    ASSERT_TRUE (manager.renameUser ("Rooms/Small", "Elsewhere/Tiny"));
    EXPECT_EQ (readBytes (defaultRoot().getChildFile ("Rooms/Tiny.quorvel")), smallBytes);
    EXPECT_FALSE (small.exists());
    EXPECT_EQ (manager.currentName, "Rooms/Current");

    ASSERT_TRUE (manager.renameUser ("Rooms/Current", "~"));
    // Renaming the current preset carries the current name along, as a move does.
    EXPECT_EQ (manager.currentName, "Rooms/~");
    EXPECT_TRUE (juce::File (defaultRoot().getFullPathName() + "/Rooms/~.quorvel").existsAsFile());
    EXPECT_EQ (manager.names, juce::StringArray ({ "Rooms/~", "Rooms/Large", "Rooms/Tiny" }));
}

TEST_F (PresetStore, CreateFolderStaysInsideTheRoot)
{
    PresetManager manager (processor.apvts);
    EXPECT_TRUE (manager.createFolder ("A/B/C"));
    // An existing folder counts as success, so the call can be repeated.
    EXPECT_TRUE (manager.createFolder ("A/B")); // an existing folder counts as success
    // "~" is an ordinary folder name under the root; the check at 787 shows nothing was made in
    // home.
    EXPECT_TRUE (manager.createFolder ("~/Mine"));
    EXPECT_TRUE (juce::File (defaultRoot().getFullPathName() + "/~/Mine").isDirectory());
    EXPECT_FALSE (home.getChildFile ("Mine").exists());
    for (auto* path : { "", "..", "A/../..", "." })
        EXPECT_FALSE (manager.createFolder (path)) << path;
    EXPECT_EQ (manager.folders, juce::StringArray ({ "~", "~/Mine", "A", "A/B", "A/B/C" }));
}

//==============================================================================
TEST_F (PresetStore, MalformedFilesAreListedButNeverLoadedNorRewritten)
{
    // The files are: not XML, empty, cut off before the tag closes, and a well-formed file whose
    // root is not QUORVEL.
    const juce::String texts[] { "not xml at all <<", "", "<QUORVEL rating=\"4\"", "<OTHER rating=\"4\" author=\"Foreign\"/>" };
    const char* ids[] { "Broken", "Empty", "Cut", "Other" };
    for (int i = 0; i < 4; ++i)
        writeText (defaultRoot().getChildFile (juce::String (ids[i]) + ".quorvel"), texts[i]);

    PresetManager manager (processor.apvts);
    EXPECT_EQ (manager.names, juce::StringArray ({ "Broken", "Cut", "Empty", "Other" }));
    // All four are still listed: 8 factory rows plus 4.
    ASSERT_EQ (manager.infos.size(), 12u);

    setValue ("cutoff", 777.0f);
    processor.apvts.state.setProperty ("curve1", "kept", nullptr);
    // Name, parameter and state are all set to known values, so a partial load would show.
    manager.setCurrentName ("Before");

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (ids[i]);
        const auto file = defaultRoot().getChildFile (juce::String (ids[i]) + ".quorvel");
        const auto bytes = readBytes (file);

        EXPECT_FALSE (manager.loadUser (ids[i]));
        EXPECT_FALSE (manager.setRating (ids[i], 3));
        EXPECT_FALSE (manager.setField (ids[i], "author", "Me"));
        EXPECT_FALSE (manager.writeAttribute (ids[i], "notes", "x"));
        // A failed write must not touch the file's bytes.
        EXPECT_EQ (readBytes (file), bytes);
        EXPECT_EQ (manager.currentName, "Before");
        EXPECT_NEAR (valueOf ("cutoff"), 777.0f, 0.05f);
        EXPECT_EQ (stateProperty ("curve1"), "kept");
    }

    // The row of a file that does not parse is blank; a foreign root still shows its attributes.
    const auto rowOf = [&manager] (const char* id) { return *std::find_if (manager.infos.begin(), manager.infos.end(), [id] (const auto& r) { return r.id == id; }); };
    EXPECT_EQ (rowOf ("Broken").rating, 0);
    EXPECT_EQ (rowOf ("Cut").rating, 0);
    // The foreign root still yields its attributes in the list, although it is never loaded.
    EXPECT_EQ (rowOf ("Other").rating, 4);
    EXPECT_EQ (rowOf ("Other").author, "Foreign");
    // The setRating (3) above failed, so the row keeps the stored 4.
    EXPECT_EQ (rowOf ("Other").rating, 4) << "a failed rating leaves the row as stored";

    // Stepping steps over every preset that cannot be read, to the next that loads.
    manager.setCurrentName ("Wide Bloom");
    EXPECT_TRUE (manager.step (+1));
    EXPECT_EQ (manager.currentName, "Init");
    manager.setCurrentName ("Init");
    EXPECT_TRUE (manager.step (-1));
    EXPECT_EQ (manager.currentName, "Wide Bloom");
}

TEST_F (PresetStore, RootTagIsComparedIgnoringCase)
{
    PresetManager manager (processor.apvts);
    setValue ("cutoff", 321.0f);
    ASSERT_TRUE (manager.save ("Lower"));
    const auto file = defaultRoot().getChildFile ("Lower.quorvel");
    writeText (file, file.loadFileAsString().replace ("<QUORVEL", "<quorvel").replace ("</QUORVEL>", "</quorvel>"));
    // Built from the lowercased text, so the two files differ only in a root tag that is one
    // character longer.
    writeText (defaultRoot().getChildFile ("Longer.quorvel"), file.loadFileAsString().replace ("<quorvel", "<quorvelx").replace ("</quorvel>", "</quorvelx>"));
    manager.refresh();

    setValue ("cutoff", 400.0f);
    // The tag is compared as a whole, ignoring case, so "quorvelx" is refused even though it
    // starts with the expected tag.
    EXPECT_FALSE (manager.loadUser ("Longer"));
    EXPECT_NEAR (valueOf ("cutoff"), 400.0f, 0.01f);
    EXPECT_TRUE (manager.loadUser ("Lower"));
    EXPECT_NEAR (valueOf ("cutoff"), 321.0f, 0.05f);
}

//==============================================================================
TEST_F (PresetStore, SetFieldWritesOnlyTheSixMetadataAttributes)
{
    PresetManager manager (processor.apvts);
    ASSERT_TRUE (manager.save ("Target"));
    const auto file = defaultRoot().getChildFile ("Target.quorvel");
    const auto bytes = readBytes (file);

    // Refused: state properties that are not metadata, a different case of "author", an empty
    // name, and one with a space. The file must keep its bytes each time.
    for (auto* field : { "presetName", "irRef", "curve1", "Author", "uiScale", "", "bad name" })
    {
        SCOPED_TRACE (field);
        EXPECT_FALSE (manager.setField ("Target", field, "x"));
        EXPECT_EQ (readBytes (file), bytes);
    }
    // writeAttribute takes other names (irRef below), but not a name XML cannot hold.
    EXPECT_FALSE (manager.writeAttribute ("Target", "bad name", "x")) << "a name XML cannot carry";
    EXPECT_EQ (readBytes (file), bytes);

    for (auto* field : { "rating", "category", "author", "description", "notes", "tags" })
    {
        SCOPED_TRACE (field);
        // The same text "3" works for every field, rating included, and the row in infos is
        // updated in memory as well.
        EXPECT_TRUE (manager.setField ("Target", field, "3"));
        EXPECT_EQ (juce::parseXML (file)->getStringAttribute (field), "3");
    }
    ASSERT_EQ (manager.infos.size(), 9u);
    EXPECT_EQ (manager.infos[8].author, "3");
    EXPECT_EQ (manager.infos[8].category, "3");
}

TEST_F (PresetStore, MetadataWrittenForTheCurrentPresetAlsoGoesIntoTheLiveState)
{
    // A save writes the live state's metadata: an edit of the current preset's file must reach it,
    // or the next save would put the old values back.
    PresetManager manager (processor.apvts);
    ASSERT_TRUE (manager.save ("Other"));
    ASSERT_TRUE (manager.save ("Current"));
    ASSERT_EQ (manager.currentName, "Current");

    EXPECT_TRUE (manager.setField ("Current", "notes", "kept"));
    EXPECT_TRUE (manager.setRating ("Current", 5));
    EXPECT_TRUE (manager.writeAttribute ("Current", "tags", "A,B"));
    EXPECT_EQ (stateProperty ("notes"), "kept");
    EXPECT_EQ (stateProperty ("rating"), "5");
    EXPECT_EQ (stateProperty ("tags"), "A,B");

    // Another preset, an attribute that is no metadata, and a write that fails leave the state alone.
    EXPECT_TRUE (manager.setField ("Other", "notes", "other"));
    EXPECT_TRUE (manager.setRating ("Other", 1));
    EXPECT_TRUE (manager.writeAttribute ("Current", "irRef", "factory:Nowhere"));
    EXPECT_NE (stateProperty ("irRef"), "factory:Nowhere");
    // Truncating the file makes the next write fail, and the state then keeps the values written
    // before.
    ASSERT_TRUE (defaultRoot().getChildFile ("Current.quorvel").replaceWithText ("<QUORVEL"));
    EXPECT_FALSE (manager.setField ("Current", "notes", "lost"));
    EXPECT_EQ (stateProperty ("notes"), "kept");
    EXPECT_EQ (stateProperty ("rating"), "5");

    // A save keeps what was written.
    ASSERT_TRUE (manager.save ("Current"));
    const auto saved = juce::parseXML (defaultRoot().getChildFile ("Current.quorvel"));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("notes"), "kept");
    EXPECT_EQ (saved->getStringAttribute ("rating"), "5");
    EXPECT_EQ (saved->getStringAttribute ("tags"), "A,B");
}

TEST_F (PresetStore, FactoryFieldsChangeOnlyTheRowInMemory)
{
    PresetManager manager (processor.apvts);
    // Factory rows have no file, so the edit stays in infos. No config file or preset file is
    // written, and refresh restores "Space".
    EXPECT_TRUE (manager.setField ("factory:Chamber", "category", "Mine"));
    EXPECT_EQ (manager.infos[1].category, "Mine");
    EXPECT_FALSE (configFile().exists());
    EXPECT_TRUE (presetFilesUnder (home).isEmpty());
    manager.refresh();
    EXPECT_EQ (manager.infos[1].category, "Space");
}

//==============================================================================
struct StepCase
{
    const char* from;
    int delta;
    const char* to;
};

TEST_F (PresetStore, StepWrapsThroughFactoryThenUserPresets)
{
    PresetManager manager (processor.apvts);
    ASSERT_TRUE (manager.save ("A"));
    ASSERT_TRUE (manager.save ("Rooms/B"));

    // The cycle runs Init to Wide Bloom, then A and Rooms/B, then wraps. An empty or unknown name
    // steps to Init in either direction. Names compare case-sensitively, so "init" counts as
    // unknown.
    const StepCase cases[] {
        { "Init", +1, "Chamber" },
        { "Init", -1, "Rooms/B" },
        { "Rooms/B", +1, "Init" },
        { "Wide Bloom", +1, "A" },
        { "A", -1, "Wide Bloom" },
        { "A", +1, "Rooms/B" },
        { "", +1, "Init" },
        { "", -1, "Init" },
        { "Unknown", -1, "Init" },
        { "init", +1, "Init" }, // names compare case-sensitively
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.from) + " " + std::to_string (c.delta));
        manager.setCurrentName (c.from);
        manager.step (c.delta);
        EXPECT_EQ (manager.currentName, c.to);
    }
}

TEST_F (PresetStore, StepWithoutUserPresetsAndWithAUserPresetNamedInit)
{
    PresetManager manager (processor.apvts);
    manager.setCurrentName ("Init");
    // With no user presets, -1 from Init wraps to the last factory preset.
    manager.step (-1);
    EXPECT_EQ (manager.currentName, "Wide Bloom");

    ASSERT_TRUE (manager.save ("Init"));
    EXPECT_EQ (manager.currentName, "Init");
    EXPECT_EQ (manager.currentId(), "Init");
    // User Init is the only user preset and so the last one. currentId, not the shared name, shows
    // that the step wrapped to factory:Init.
    manager.step (+1);
    EXPECT_EQ (manager.currentId(), "factory:Init") << "the user Init is the last preset: the step wraps";
}

// A factory preset and a user preset at the root may share a name: the arrows, the state and
// the file operations know each by where it lives.
TEST_F (PresetStore, SameNamePresetsAreKnownByWhereTheyLive)
{
    PresetManager manager (processor.apvts);
    setValue ("drive", 0.3f);
    for (auto* id : { "A", "Init", "Rooms/B" })
        ASSERT_TRUE (manager.save (id));

    // setCurrentId stores both the bare name and the full id, so the two Inits share presetName
    // but differ in presetId.
    const std::pair<const char*, const char*> stored[] { { "factory:Init", "Init" }, { "Init", "Init" } };
    for (const auto& [id, name] : stored)
    {
        manager.setCurrentId (id);
        EXPECT_EQ (manager.currentName, name) << id;
        EXPECT_EQ (stateProperty ("presetName"), name) << id;
        EXPECT_EQ (stateProperty ("presetId"), id);
    }

    struct Case
    {
        const char* from;
        int delta;
        const char* to;
    };
    // User names sort as A, Init, Rooms/B. Each step starts from the id, so the two Inits step to
    // different neighbours.
    const Case cases[] {
        { "Init", +1, "Rooms/B" },
        { "Init", -1, "A" },
        { "factory:Init", +1, "factory:Chamber" },
        { "factory:Init", -1, "Rooms/B" },
        { "A", +1, "Init" },
        { "factory:Wide Bloom", +1, "A" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.from) + " " + std::to_string (c.delta));
        manager.setCurrentId (c.from);
        ASSERT_TRUE (manager.step (c.delta));
        EXPECT_EQ (manager.currentId(), c.to);
    }

    // Loading either one says which it is.
    manager.loadFactory (0);
    EXPECT_EQ (stateProperty ("presetId"), "factory:Init");
    // drive tells the two apart: factory Init leaves it at 0, while user Init was saved with 0.3.
    EXPECT_NEAR (valueOf ("drive"), 0.0f, 1.0e-6f);
    ASSERT_TRUE (manager.loadUser ("Init"));
    EXPECT_EQ (stateProperty ("presetName"), "Init");
    EXPECT_EQ (stateProperty ("presetId"), "Init");
    EXPECT_NEAR (valueOf ("drive"), 0.3f, 1.0e-4f);

    // An edit, a rename or a delete of the user Init leaves the factory Init current, and its
    // state without the user preset's metadata.
    manager.loadFactory (0);
    ASSERT_TRUE (manager.setField ("Init", "author", "Someone"));
    EXPECT_FALSE (processor.apvts.state.hasProperty ("author"));
    ASSERT_TRUE (manager.renameUser ("Init", "Renamed"));
    EXPECT_EQ (manager.currentId(), "factory:Init");
    EXPECT_EQ (stateProperty ("presetName"), "Init");
}

// What a state names: "presetId" when it agrees with "presetName"; a state saved before the id
// was kept (or with a name set on its own) names a factory preset by a factory name. An empty
// name, as the deletion of the loaded preset leaves it, names none.
TEST_F (PresetStore, AStateNamesItsPresetByNameAndId)
{
    struct Case
    {
        const char* name;
        const char* id; // nullptr: no "presetId"
        const char* current;
    };
    // The id is trusted only when it agrees with the name. Chamber with the id Rooms/B falls back
    // to the factory preset of that name. Rooms/B, which is no factory name, stays the user preset
    // whatever id comes with it. An empty name names nothing.
    const Case cases[] {
        { "Init", nullptr, "factory:Init" },
        { "Init", "Init", "Init" },
        { "Init", "factory:Init", "factory:Init" },
        { "Chamber", "Rooms/B", "factory:Chamber" },
        { "Rooms/B", nullptr, "Rooms/B" },
        { "Rooms/B", "factory:Init", "Rooms/B" },
        { "", "Init", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.name) + " " + (c.id != nullptr ? c.id : "-"));
        processor.apvts.state.setProperty ("presetName", c.name, nullptr);
        if (c.id != nullptr)
            processor.apvts.state.setProperty ("presetId", c.id, nullptr);
        else
            processor.apvts.state.removeProperty ("presetId", nullptr);

        // A new manager for each case, because the current id is read from the state when the
        // manager is constructed.
        PresetManager manager (processor.apvts);
        EXPECT_EQ (manager.currentId(), c.current);
    }

    // The user Init saved with a project comes back as itself.
    juce::MemoryBlock saved;
    {
        QuorvelAudioProcessor other;
        PresetManager manager (other.apvts);
        ASSERT_TRUE (manager.save ("Init"));
        other.getStateInformation (saved);
    }
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (PresetManager (processor.apvts).currentId(), "Init");
}

TEST_F (PresetStore, LoadFactorySetsEveryOtherParameterToItsDefault)
{
    PresetManager manager (processor.apvts);
    processor.apvts.state.setProperty ("curve2", "shape", nullptr);
    processor.apvts.state.setProperty ("irRef", "factory:Somewhere", nullptr);

    // Each parameter is moved away from its default, to 0.9 when the default is below half and to
    // 0.1 otherwise. Any parameter that loadFactory fails to reset then shows.
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (p->getDefaultValue() < 0.5f ? 0.9f : 0.1f);

    manager.loadFactory (5); // Driven Ring
    EXPECT_EQ (manager.currentName, "Driven Ring");
    EXPECT_EQ (stateProperty ("presetName"), "Driven Ring");
    // State properties that are not parameters survive a factory load.
    EXPECT_EQ (stateProperty ("curve2"), "shape");
    EXPECT_EQ (stateProperty ("irRef"), "factory:Somewhere");

    const std::map<juce::String, float> expected { { "cutoff", 520.0f }, { "res", 0.92f }, { "damp", 0.2f }, { "drive", 0.7f },
                                                   { "spread", 0.4f },  { "mix", 0.85f }, { "output", -4.0f }, { "clip", 1.0f } };
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        const auto id = ranged->getParameterID();
        const auto real = ranged->convertFrom0to1 (ranged->getValue());
        if (const auto it = expected.find (id); it != expected.end())
        {
            // The tolerance scales with size: 0.52 for a cutoff of 520, but 0.001 for a res of
            // 0.92.
            EXPECT_NEAR (real, it->second, 1.0e-3f * std::max (1.0f, std::abs (it->second))) << id;
        }
        else if (id != "autogain")
        {
            EXPECT_FLOAT_EQ (ranged->getValue(), ranged->getDefaultValue()) << id;
        }
    }

    // The hidden trim is the level match's, as for the same patch restored as a state.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    QuorvelAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (valueOf ("autogain"), restored.apvts.getRawParameterValue ("autogain")->load());
    EXPECT_LT (valueOf ("autogain"), -0.5f) << "Driven Ring plays louder than its input unlevelled";

    // Indexes outside 0 to 7 (8 is one past the last) are ignored, and Driven Ring stays current.
    for (auto index : { -1, 8, 100 })
    {
        manager.loadFactory (index);
        EXPECT_EQ (manager.currentName, "Driven Ring");
    }
}

TEST_F (PresetStore, EveryFactoryRowListsTheSameEightParameters)
{
    const char* ids[] { "cutoff", "res", "damp", "drive", "spread", "mix", "output", "clip" };
    ASSERT_EQ (PresetManager::factoryPresets().size(), 8u);
    // Every factory preset lists the same eight ids in the same order, each value within its
    // parameter's range.
    for (const auto& factory : PresetManager::factoryPresets())
    {
        ASSERT_EQ (factory.params.size(), 8u) << factory.name;
        for (size_t i = 0; i < 8; ++i)
        {
            EXPECT_STREQ (factory.params[i].first, ids[i]) << factory.name;
            auto* parameter = processor.apvts.getParameter (ids[i]);
            ASSERT_NE (parameter, nullptr);
            const auto range = parameter->getNormalisableRange();
            EXPECT_GE (factory.params[i].second, range.start) << factory.name << " " << ids[i];
            EXPECT_LE (factory.params[i].second, range.end) << factory.name << " " << ids[i];
        }
    }
}
