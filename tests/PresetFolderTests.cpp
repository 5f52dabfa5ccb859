// The walk through the preset folder, whatever the folder holds: links that loop, lead out of it or
// to "/", pipes named like presets, deep nesting. Each real folder once, no link out, bounded, and a
// factory preset never waits for it.
#include "PresetFolder.h"
#include "PresetTestFixture.h"
#include "RenderToolRunner.h"
#include "Signals.h"
#include "WavFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class PresetFolderWalk : public PresetFixture
{
protected:
    void SetUp() override
    {
        PresetFixture::SetUp();
        ASSERT_TRUE (defaultRoot().createDirectory().wasOk());
        writeText (defaultRoot().getChildFile ("Plain.quorvel"), preset ("0.25"));
    }

    static juce::String preset (const char* mix, const juce::String& rootAttributes = {})
    {
        return "<QUORVEL" + rootAttributes + "><PARAM id=\"mix\" value=\"" + juce::String (mix) + "\"/></QUORVEL>";
    }

    void link (const char* name, const juce::String& target)
    {
        ASSERT_EQ (::symlink (target.toRawUTF8(), defaultRoot().getChildFile (name).getFullPathName().toRawUTF8()), 0) << name;
    }

    juce::File outside() const { return home.getChildFile ("Outside"); }

    // A path below the root as the file system takes it: bytes that need not be UTF-8.
    std::string rootPath (const std::string& below) const { return defaultRoot().getFullPathName().toStdString() + "/" + below; }

    void writeBytesNamed (const std::string& below, const juce::String& text)
    {
        std::ofstream out (rootPath (below), std::ios::binary);
        out << text.toStdString();
        ASSERT_TRUE (out.good()) << below;
    }

    std::string bytesOf (const std::string& below) const
    {
        std::ifstream in (rootPath (below), std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (in), {});
    }

    bool exists (const std::string& below) const { return ::access (rootPath (below).c_str(), F_OK) == 0; }

    // Runs the tool with this fixture's HOME; its exit code.
    int render (const juce::StringArray& options, juce::String& errors)
    {
        const auto input = home.getChildFile ("in.wav"), output = home.getChildFile ("out.wav");
        if (! input.existsAsFile())
            qvtest::writeWav (input, qvtest::sine (440.0, 0.25f, 48000.0, 480, 2), 48000.0, 16);
        juce::StringArray args { input.getFullPathName(), output.getFullPathName(), "--tail", "0" };
        args.addArray (options);
        const auto run = qvtest::runRenderTool (args);
        errors = run.errors;
        return run.exitCode;
    }
};
} // namespace

TEST_F (PresetFolderWalk, LinksPipesAndDepthAreBounded)
{
    // A folder of the tree itself, with a link to it beside it and a link to one of its presets.
    writeText (defaultRoot().getChildFile ("Rooms/Hall.quorvel"), preset ("0.5"));
    link ("Alias", "Rooms");
    link ("Fav.quorvel", "Rooms/Hall.quorvel");
    // Links back into the folder, branching, and links out of it.
    link ("b", ".");
    link ("a1", "b");
    link ("a2", "b");
    link ("a3", "b");
    link ("root", "/");
    writeText (outside().getChildFile ("Secret.quorvel"), preset ("0.75"));
    link ("out", outside().getFullPathName());
    link ("out.quorvel", outside().getChildFile ("Secret.quorvel").getFullPathName());
    // A pipe named like a preset, and presets nested deeper than the walk goes.
    ASSERT_EQ (::mkfifo (defaultRoot().getChildFile ("x.quorvel").getFullPathName().toRawUTF8(), 0666), 0);
    juce::String deep ("Deep");
    for (int level = 2; level <= 20; ++level)
    {
        deep << "/" << level;
        if (level == 10 || level == 20)
            writeText (defaultRoot().getChildFile (deep + "/At" + juce::String (level) + ".quorvel"), preset ("0.5"));
    }

    PresetManager manager (processor.apvts);
    EXPECT_EQ (manager.names, juce::StringArray ({ "Deep/2/3/4/5/6/7/8/9/10/At10", "Fav", "Plain", "Rooms/Hall" }));
    EXPECT_TRUE (manager.folders.contains ("Rooms"));
    for (const auto* unlisted : { "Alias", "b", "a1", "root", "out" })
        EXPECT_FALSE (manager.folders.contains (unlisted)) << unlisted;

    // Loads follow the same rule as the walk: a link inside the folder is a preset, one out is not.
    struct Load
    {
        const char* id;
        bool loads;
    };
    for (const auto& l : { Load { "Fav", true }, Load { "Alias/Hall", true }, Load { "out/Secret", false },
                           Load { "out", false }, Load { "x", false } })
        EXPECT_EQ (manager.loadUser (l.id), l.loads) << l.id;

    // Nothing is written through a link out of the folder.
    EXPECT_FALSE (manager.save ("out/New"));
    EXPECT_FALSE (manager.createFolder ("out/Sub"));
    EXPECT_FALSE (outside().getChildFile ("New.quorvel").exists());
    EXPECT_FALSE (outside().getChildFile ("Sub").exists());
}

TEST_F (PresetFolderWalk, EachLimitCutsTheWalkShort)
{
    for (int i = 0; i < 10; ++i)
        link (("L" + juce::String (i) + ".quorvel").toRawUTF8(), "Plain.quorvel");

    const auto whole = qv::PresetFolder::walk (defaultRoot());
    EXPECT_EQ (whole.presets.size(), 11u);
    EXPECT_TRUE (whole.complete);
    // Every link leads to the one file: the same identity, for one read of its metadata.
    for (const auto& entry : whole.presets)
        EXPECT_EQ (std::make_pair (entry.device, entry.inode), std::make_pair (whole.presets[0].device, whole.presets[0].inode));

    qv::PresetFolder::Limits few;
    few.presets = 4;
    EXPECT_EQ (qv::PresetFolder::walk (defaultRoot(), few).presets.size(), 4u);
    EXPECT_FALSE (qv::PresetFolder::walk (defaultRoot(), few).complete);
    few = {};
    few.entries = 5;
    EXPECT_LE (qv::PresetFolder::walk (defaultRoot(), few).presets.size(), 5u);
    EXPECT_FALSE (qv::PresetFolder::walk (defaultRoot(), few).complete);
}

TEST_F (PresetFolderWalk, TheListHoldsNoNotesUntilARowIsShown)
{
    const auto longAuthor = juce::String::repeatedString ("a", 1000);
    writeText (defaultRoot().getChildFile ("Noted.quorvel"),
               preset ("0.5", " rating=\"4\" notes=\"Long notes\" description=\"Desc\" author=\"" + longAuthor + "\""));
    writeText (defaultRoot().getChildFile ("Other.quorvel"), preset ("0.5", " notes=\"Other notes\""));

    PresetManager manager (processor.apvts);
    const auto row = [&manager] (const char* id)
    {
        for (const auto& info : manager.infos)
            if (info.id == id)
                return info;
        return PresetManager::PresetInfo {};
    };

    EXPECT_EQ (row ("Noted").rating, 4);
    EXPECT_EQ (row ("Noted").author.length(), PresetManager::listedLength);
    EXPECT_TRUE (row ("Noted").notes.isEmpty());
    EXPECT_TRUE (row ("Noted").description.isEmpty());

    ASSERT_TRUE (manager.loadDetails ("Noted"));
    EXPECT_EQ (row ("Noted").notes, "Long notes");
    EXPECT_EQ (row ("Noted").description, "Desc");
    EXPECT_EQ (row ("Noted").author, longAuthor);

    // Only the row shown holds its notes.
    ASSERT_TRUE (manager.loadDetails ("Other"));
    EXPECT_EQ (row ("Other").notes, "Other notes");
    EXPECT_TRUE (row ("Noted").notes.isEmpty());
}

//==============================================================================
// Files whose names no id spells as they are: a Latin-1 name (bytes that are not UTF-8), a name
// with ':' that would read as a factory preset's id, and one with a character ids leave out.
namespace
{
const juce::String fffd = juce::String::fromUTF8 ("\xef\xbf\xbd"), colon = juce::String::fromUTF8 ("\xea\x9e\x89");

struct StandIn
{
    std::string file; // below the root, without ".quorvel"
    juce::String id;
    const char* mix;
};

const StandIn standIns[] {
    { "\xe0 la carte du soir", fffd + " la carte du soir", "0.125" },
    { "factory:Steel Comb", "factory" + colon + "Steel Comb", "0.25" },
    { "Bass #1", "Bass #1", "0.375" },
    { "Rooms/\xff\xfe", "Rooms/" + fffd + fffd, "0.625" },
};
} // namespace

TEST_F (PresetFolderWalk, AFileNoIdSpellsIsListedUnderAStandInAndLoads)
{
    ASSERT_TRUE (defaultRoot().getChildFile ("Rooms").createDirectory().wasOk());
    for (const auto& s : standIns)
        writeBytesNamed (s.file + ".quorvel", preset (s.mix));
    // A second Latin-1 name that reads the same is left out; so is a folder that is not UTF-8.
    writeBytesNamed ("\xe1 la carte du soir.quorvel", preset ("0.875"));
    ASSERT_EQ (::mkdir (rootPath ("\xe9t\xe9").c_str(), 0755), 0);
    writeBytesNamed ("\xe9t\xe9/Inner.quorvel", preset ("0.875"));

    PresetManager manager (processor.apvts);
    juce::StringArray expected { "Plain" };
    for (const auto& s : standIns)
        expected.add (s.id);
    expected.sortNatural();
    EXPECT_EQ (manager.names, expected);
    EXPECT_FALSE (manager.folders.joinIntoString ("|").contains (fffd));

    for (const auto& s : standIns)
    {
        SCOPED_TRACE (s.file);
        ASSERT_TRUE (manager.loadUser (s.id));
        EXPECT_FLOAT_EQ (valueOf ("mix"), juce::String (s.mix).getFloatValue());
        EXPECT_EQ (manager.currentId(), s.id);
        EXPECT_FALSE (PresetManager::isFactoryId (manager.currentId()));
    }

    // The arrows step from the user preset's own place, never from the factory preset's.
    manager.loadUser (standIns[1].id);
    ASSERT_TRUE (manager.step (+1));
    EXPECT_EQ (manager.currentId(), manager.names[manager.names.indexOf (standIns[1].id) + 1]);
    ASSERT_TRUE (manager.step (-1));
    EXPECT_EQ (manager.currentId(), standIns[1].id);
    EXPECT_FLOAT_EQ (valueOf ("mix"), 0.25f);
}

TEST_F (PresetFolderWalk, EveryFileOperationReachesAStandInsOwnFile)
{
    ASSERT_TRUE (defaultRoot().getChildFile ("Rooms").createDirectory().wasOk());
    for (const auto& s : standIns)
        writeBytesNamed (s.file + ".quorvel", preset (s.mix));
    PresetManager manager (processor.apvts);
    const auto& latin1 = standIns[0];
    const auto& factoryLike = standIns[1];

    // Metadata, and a save over the current preset, go into the file itself.
    ASSERT_TRUE (manager.setRating (latin1.id, 4));
    ASSERT_TRUE (manager.setField (latin1.id, "author", "Someone"));
    EXPECT_NE (bytesOf (latin1.file + ".quorvel").find ("rating=\"4\""), std::string::npos);
    ASSERT_TRUE (manager.loadDetails (latin1.id));
    ASSERT_TRUE (manager.loadUser (factoryLike.id));
    setValue ("mix", 0.5f);
    ASSERT_TRUE (manager.save (manager.currentName));
    EXPECT_NE (bytesOf (factoryLike.file + ".quorvel").find ("value=\"0.5\""), std::string::npos);
    EXPECT_FALSE (exists (factoryLike.id.toStdString() + ".quorvel"));
    EXPECT_EQ (manager.names.size(), 5);

    // A rename gives the file a name of its own; a move keeps the name it has.
    ASSERT_TRUE (manager.renameUser (latin1.id, "A la carte du soir"));
    EXPECT_FALSE (exists (latin1.file + ".quorvel"));
    EXPECT_NE (bytesOf ("A la carte du soir.quorvel").find ("rating=\"4\""), std::string::npos);
    ASSERT_TRUE (manager.moveUser ("Bass #1", "Rooms"));
    EXPECT_TRUE (exists ("Rooms/Bass #1.quorvel"));
    ASSERT_TRUE (manager.moveUser (standIns[3].id, ""));
    EXPECT_TRUE (exists ("\xff\xfe.quorvel"));
    EXPECT_EQ (manager.currentId(), factoryLike.id);

    // The current preset, deleted, is no longer current.
    ASSERT_TRUE (manager.deleteUser (factoryLike.id));
    EXPECT_FALSE (exists (factoryLike.file + ".quorvel"));
    EXPECT_EQ (manager.currentId(), juce::String());
    EXPECT_EQ (manager.names.joinIntoString ("|"), fffd + fffd + "|A la carte du soir|Plain|Rooms/Bass #1");
}

TEST_F (PresetFolderWalk, TheRenderToolGetsThroughAHostileFolder)
{
    link ("b", ".");
    link ("a1", "b");
    link ("a2", "b");
    link ("root", "/");
    ASSERT_EQ (::mkfifo (defaultRoot().getChildFile ("x.quorvel").getFullPathName().toRawUTF8(), 0666), 0);

    // Names that are not UTF-8, beside the preset asked for and as the preset itself.
    writeBytesNamed ("\xe0 la carte du soir.quorvel", preset ("0.5"));
    writeBytesNamed ("\xe0" + std::string (120, 'x') + ".quorvel", preset ("0.5"));

    juce::String errors;
    EXPECT_EQ (render ({ "--preset", "Steel Comb" }, errors), 0) << errors;
    EXPECT_EQ (render ({ "--preset", "Plain" }, errors), 0) << errors;
    EXPECT_EQ (render ({ "--preset", juce::String::fromUTF8 ("\xef\xbf\xbd la carte du soir") }, errors), 0) << errors;
    EXPECT_EQ (render ({ "--preset", "x" }, errors), 2) << errors;
    EXPECT_EQ (render ({ "--dice", "7" }, errors), 0) << errors;

    // A preset folder that is "/" itself: a factory preset never looks, a user id walks no further
    // than the limits.
    writeText (configFile(), "<QuorvelConfig presetDirectory=\"/\"/>");
    EXPECT_EQ (render ({ "--preset", "Steel Comb" }, errors), 0) << errors;
    EXPECT_EQ (render ({ "--preset", "No Such Preset" }, errors), 2) << errors;
}
