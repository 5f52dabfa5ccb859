/*
 * Exercises the configuration file and the folders resolved from the user's library folder. It
 * checks where the preset, application-support and curve folders land, and how factory ratings are
 * parsed, clamped and written back while user ratings go into each preset's own file. It also
 * covers how a presetDirectory entry picks the preset root or is ignored yet kept, and how an
 * unreadable config or a failed write leaves everything on disk as it was. Each test writes the
 * config text first, then builds a PresetManager, which reads it on construction or on refresh.
 * The last tests check curve-shape names and the files they map to.
 */
#include "CurveLibrary.h"
#include "Platform.h"
#include "PresetTestFixture.h"

namespace
{
using PresetConfig = PresetFixture;

// Builds a config with any root name; an empty directory still writes the attribute, so tests can
// check that it survives a rewrite.
juce::String configText (const juce::String& root, const juce::String& ratings, const juce::String& directory)
{
    juce::XmlElement config (root);
    config.setAttribute ("factoryRatings", ratings);
    config.setAttribute ("presetDirectory", directory);
    return config.toString();
}

// juce::parseXML gives nullptr for text that is not XML.
std::unique_ptr<juce::XmlElement> readConfig (const juce::File& file)
{
    return juce::parseXML (file.loadFileAsString());
}
} // namespace

//==============================================================================
TEST_F (PresetConfig, LibraryFolderIsTheXdgConfigFolder)
{
    // With the variable as the fixture leaves it, the library folder is .config under home, and
    // every other folder hangs below it.
    EXPECT_EQ (qv::userLibraryFolder(), home.getChildFile (".config"));
    EXPECT_EQ (PresetManager::getDefaultPresetDirectory(), home.getChildFile (".config/Audio/Presets/pelquin/Quorvel"));
    EXPECT_EQ (PresetManager::appSupportDirectory(), home.getChildFile (".config/Application Support/pelquin/Quorvel"));
    EXPECT_EQ (qv::CurveLibrary::directory(), home.getChildFile (".config/Application Support/pelquin/Quorvel/Curves"));

    // An absolute value replaces .config for the library folder and everything under it.
    xdgVariable.set (home.getFullPathName() + "/xdg");
    EXPECT_EQ (qv::userLibraryFolder(), home.getChildFile ("xdg"));
    EXPECT_EQ (PresetManager::getDefaultPresetDirectory(), home.getChildFile ("xdg/Audio/Presets/pelquin/Quorvel"));

    // The XDG rules ignore a relative or empty value.
    for (auto* ignored : { "relative/config", "" })
    {
        xdgVariable.set (ignored);
        EXPECT_EQ (qv::userLibraryFolder(), home.getChildFile (".config")) << ignored;
    }
}

TEST_F (PresetConfig, FactoryRatingsAreReadWithTheirRules)
{
    // Keys ignore case and are trimmed, values are not clamped, a piece without "=" is skipped,
    // a later duplicate replaces the value, and any root element name is accepted.
    writeText (configFile(), configText ("Anything", " init = 3 ,Chamber=9,junk,Steel Comb=2 stars,Tuned Body=x,DARK WOOD=1,dark wood=4", ""));
    PresetManager manager (processor.apvts);

    // Traced: " init = 3 " gives Init 3; Chamber keeps 9 unclamped; junk is skipped; "2 stars"
    // reads as 2; "x" as 0; "dark wood=4" replaces the earlier 1. The three factory rows not named
    // stay 0.
    const int expected[] { 3, 9, 2, 0, 4, 0, 0, 0 };
    ASSERT_EQ (manager.infos.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ (manager.infos[i].rating, expected[i]) << manager.infos[i].name;
}

TEST_F (PresetConfig, RatingAFactoryRowClampsAndWritesConfig)
{
    writeText (configFile(), configText ("QuorvelConfig", "init=3,Wide Bloom=1", ""));
    PresetManager manager (processor.apvts);

    // Ratings are clamped to 0..5 when set, so 7 is stored as 5 and -4 as 0.
    EXPECT_TRUE (manager.setRating ("factory:Chamber", 7));
    EXPECT_EQ (manager.infos[1].rating, 5);
    EXPECT_TRUE (manager.setRating ("factory:Init", -4));
    EXPECT_EQ (manager.infos[0].rating, 0);

    const auto text = configFile().loadFileAsString();
    // The file is rewritten with a UTF-8 declaration, a blank CRLF line and the root name it was
    // read with.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<QuorvelConfig ")) << text;
    auto config = readConfig (configFile());
    ASSERT_NE (config, nullptr);
    // Existing keys keep their place and spelling ("init" stays lower case) and only change value;
    // a new key is appended under the factory row's own name.
    EXPECT_EQ (config->getStringAttribute ("factoryRatings"), "init=0,Wide Bloom=1,Chamber=5");
    EXPECT_TRUE (config->hasAttribute ("presetDirectory"));
    // An empty directory entry is written back as an empty attribute rather than dropped.
    EXPECT_EQ (config->getStringAttribute ("presetDirectory"), "");

    // A new manager reads back what was written.
    PresetManager again (processor.apvts);
    EXPECT_EQ (again.infos[0].rating, 0);
    EXPECT_EQ (again.infos[1].rating, 5);
    // Row 7 is Wide Bloom, whose rating was carried through the rewrite untouched.
    EXPECT_EQ (again.infos[7].rating, 1);
}

TEST_F (PresetConfig, RatingCreatesTheConfigurationWhenMissing)
{
    PresetManager manager (processor.apvts);
    // With no config at all, setting a rating creates the file with the QuorvelConfig root and a
    // single entry.
    ASSERT_FALSE (configFile().exists());
    EXPECT_TRUE (manager.setRating ("factory:Dark Wood", 2));
    auto config = readConfig (configFile());
    ASSERT_NE (config, nullptr);
    EXPECT_EQ (config->getTagName(), "QuorvelConfig");
    EXPECT_EQ (config->getStringAttribute ("factoryRatings"), "Dark Wood=2");
}

TEST_F (PresetConfig, RatingAUserRowWritesItsFile)
{
    PresetManager manager (processor.apvts);
    // The preset lands under the default root, in a Rooms subfolder, with the .quorvel extension.
    ASSERT_TRUE (manager.save ("Rooms/Rated"));
    const auto file = defaultRoot().getChildFile ("Rooms/Rated.quorvel");

    // Each pair is the rating requested and the text stored after clamping to 0..5.
    const std::pair<int, const char*> cases[] { { -2, "0" }, { 0, "0" }, { 3, "3" }, { 5, "5" }, { 9, "5" } };
    for (const auto& [rating, stored] : cases)
    {
        SCOPED_TRACE (rating);
        EXPECT_TRUE (manager.setRating ("Rooms/Rated", rating));
        EXPECT_EQ (readConfig (file)->getStringAttribute ("rating"), stored);
        // Row 8 is the first row after the eight factory rows, the one user preset saved above.
        EXPECT_EQ (manager.infos[8].rating, juce::String (stored).getIntValue());
    }
    EXPECT_FALSE (configFile().exists()) << "user ratings live in the preset file";

    // Out-of-range and non-numeric ratings in a file are read as the leading integer, clamped.
    for (const auto& [text, shown] : std::vector<std::pair<const char*, int>> { { "9", 5 }, { "-1", 0 }, { "4 stars", 4 }, { "x", 0 } })
    {
        // writeAttribute stores the raw text, so refresh has to read it back as the leading
        // integer, clamped.
        ASSERT_TRUE (manager.writeAttribute ("Rooms/Rated", "rating", text));
        manager.refresh();
        EXPECT_EQ (manager.infos[8].rating, shown) << text;
    }
}

TEST_F (PresetConfig, UnparsableConfigIsKeptAndDefaultsAreUsed)
{
    const auto custom = home.getChildFile ("Custom");
    ASSERT_TRUE (custom.createDirectory().wasOk());

    // Cut off inside the root tag, not XML at all, and empty.
    const juce::String texts[] { "<QuorvelConfig factoryRatings=\"Init=5\" presetDirectory=\"" + custom.getFullPathName() + "\"",
                                 "Init=5\npresetDirectory=" + custom.getFullPathName(),
                                 "" };
    for (const auto& garbage : texts)
    {
        SCOPED_TRACE (garbage);
        writeText (configFile(), garbage);
        const auto bytes = readBytes (configFile());

        PresetManager manager (processor.apvts);
        // None of the broken texts yields a rating or a root, so the defaults apply even though
        // each one names the custom folder.
        EXPECT_EQ (manager.infos[0].rating, 0);
        EXPECT_EQ (manager.presetRoot(), defaultRoot());

        // Writing is refused rather than replacing the unreadable file, so its bytes stay exactly
        // as they were.
        EXPECT_FALSE (manager.setRating ("factory:Init", 4));
        EXPECT_EQ (manager.infos[0].rating, 0) << "the row keeps what is stored";
        EXPECT_EQ (manager.factoryRatings.size(), 0);
        EXPECT_EQ (readBytes (configFile()), bytes);
    }
}

TEST_F (PresetConfig, FailedRatingLeavesTheRowAsStored)
{
    // A file where the application-support folder should be.
    writeText (library().getChildFile ("Application Support"), "in the way");
    PresetManager manager (processor.apvts);
    EXPECT_FALSE (manager.setRating ("factory:Chamber", 4));
    EXPECT_EQ (manager.infos[1].rating, 0);

    // An unknown name fails for both calls and creates no preset file.
    EXPECT_FALSE (manager.setRating ("No Such Preset", 4));
    EXPECT_FALSE (manager.writeAttribute ("No Such Preset", "rating", "4"));
    EXPECT_FALSE (defaultRoot().getChildFile ("No Such Preset.quorvel").exists());
}

//==============================================================================
TEST_F (PresetConfig, PresetDirectoryNamesTheRootWhenItIsAnAbsoluteFolder)
{
    const auto custom = home.getChildFile ("Elsewhere/My Presets");
    ASSERT_TRUE (custom.createDirectory().wasOk());
    writeText (custom.getChildFile ("Rooms/Found.quorvel"), juce::String());
    // The trailing slash is dropped: presetDirectory holds the path without it.
    writeText (configFile(), configText ("QuorvelConfig", "", custom.getFullPathName() + "/"));

    PresetManager manager (processor.apvts);
    EXPECT_EQ (manager.presetDirectory, custom.getFullPathName());
    EXPECT_EQ (manager.presetRoot(), custom);
    EXPECT_FALSE (defaultRoot().exists()) << "the default root is made only when it is the root in force";
    // Names are relative to the root without the extension, and folders lists the subfolders that
    // hold them.
    EXPECT_EQ (manager.names, juce::StringArray ("Rooms/Found"));
    EXPECT_EQ (manager.folders, juce::StringArray ("Rooms"));

    ASSERT_TRUE (manager.save ("Saved"));
    EXPECT_TRUE (custom.getChildFile ("Saved.quorvel").existsAsFile());

    ASSERT_TRUE (manager.setRating ("factory:Init", 1));
    // The config is rewritten with the folder in use, so the slash it was read with is gone.
    EXPECT_EQ (readConfig (configFile())->getStringAttribute ("presetDirectory"), custom.getFullPathName());
}

TEST_F (PresetConfig, UnusablePresetDirectoryIsIgnoredButNeverLost)
{
    // A drive that is not mounted just now, a relative path, "~" paths other than "~/" (the home
    // folder itself, another account's home) and an ordinary file.
    writeText (home.getChildFile ("plain-file"), "x");
    ASSERT_TRUE (home.getChildFile ("Relative").createDirectory().wasOk());
    // Each entry here is either missing, not absolute, a "~" form other than "~/", or not a
    // folder.
    const juce::String entries[] { "/media/unmounted-drive/Quorvel", "Relative", "~", "~root", "~root/",
                                   home.getChildFile ("plain-file").getFullPathName() };

    for (const auto& entry : entries)
    {
        SCOPED_TRACE (entry);
        writeText (configFile(), configText ("QuorvelConfig", "Init=2", entry));
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        // With home as the working folder, "Relative" would resolve to the existing home/Relative,
        // yet it must still be ignored.
        home.setAsCurrentWorkingDirectory();

        PresetManager manager (processor.apvts);
        EXPECT_EQ (manager.presetDirectory, "");
        EXPECT_EQ (manager.presetRoot(), defaultRoot());
        EXPECT_TRUE (defaultRoot().isDirectory());

        // The root falls back to the default, which is created because it is now the root in
        // force.
        ASSERT_TRUE (manager.setRating ("factory:Chamber", 3));
        cwd.setAsCurrentWorkingDirectory();

        auto config = readConfig (configFile());
        ASSERT_NE (config, nullptr);
        // The unusable entry is written back exactly as read, so it works again once usable.
        EXPECT_EQ (config->getStringAttribute ("presetDirectory"), entry) << "written back as it stood";
        EXPECT_EQ (config->getStringAttribute ("factoryRatings"), "Init=2,Chamber=3");
    }
}

// "~/" is the user's home folder whatever folder the host runs in.
TEST_F (PresetConfig, PresetDirectoryInTheHomeFolderIsUsed)
{
    const auto custom = home.getChildFile ("Music/Quorvel Presets");
    writeText (custom.getChildFile ("Found.quorvel"), juce::String());
    writeText (configFile(), configText ("QuorvelConfig", "", "~/Music/Quorvel Presets"));

    const auto elsewhere = home.getChildFile ("elsewhere");
    // A literal "~" folder under the working folder, so resolving "~/" against the working folder
    // would find a real folder.
    ASSERT_TRUE (elsewhere.getChildFile ("~/Music/Quorvel Presets").createDirectory().wasOk());
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    elsewhere.setAsCurrentWorkingDirectory();

    PresetManager manager (processor.apvts);
    // The working folder is restored as soon as the manager has resolved its root.
    cwd.setAsCurrentWorkingDirectory();
    EXPECT_EQ (manager.presetDirectory, custom.getFullPathName());
    EXPECT_EQ (manager.presetRoot(), custom);
    EXPECT_EQ (manager.names, juce::StringArray ("Found"));
    EXPECT_FALSE (defaultRoot().exists());

    ASSERT_TRUE (manager.setRating ("factory:Init", 4));
    EXPECT_EQ (readConfig (configFile())->getStringAttribute ("presetDirectory"), custom.getFullPathName())
        << "a folder in use is written as its full path";
}

TEST_F (PresetConfig, PresetDirectoryThatVanishesFallsBackToTheDefaultRoot)
{
    const auto custom = home.getChildFile ("Removable");
    ASSERT_TRUE (custom.createDirectory().wasOk());
    writeText (configFile(), configText ("QuorvelConfig", "", custom.getFullPathName()));

    PresetManager manager (processor.apvts);
    ASSERT_TRUE (manager.save ("On Drive"));
    ASSERT_TRUE (custom.deleteRecursively());

    // After the custom folder is deleted, refresh finds no user presets but keeps the eight
    // factory rows, and the root falls back to the default.
    manager.refresh();
    EXPECT_TRUE (manager.names.isEmpty());
    EXPECT_EQ (manager.infos.size(), 8u);
    EXPECT_EQ (manager.presetRoot(), defaultRoot());

    ASSERT_TRUE (manager.setRating ("factory:Init", 5));
    // The vanished folder stays in the config, so it is used again if it comes back.
    EXPECT_EQ (readConfig (configFile())->getStringAttribute ("presetDirectory"), custom.getFullPathName());
}

//==============================================================================
struct NameCase
{
    juce::String name;
    bool valid;
};

TEST (CurveLibrary, ValidNameFollowsTheRule)
{
    const NameCase cases[] {
        { "Wobble", true },
        { juce::String::repeatedString ("a", 80), true },
        { juce::String::repeatedString ("a", 81), false },
        { juce::String::fromUTF8 ("\xc3\xa9") + juce::String::repeatedString ("a", 79), true }, // 80 code points, 81 bytes
        { "", false },
        { ".hidden", false },
        { "a..b", false },
        { "a.b", true },
        { "end.", true },
        { "~Wobble", true },
        { "with space", true },
        { " leading", false },
        { "trailing ", false },
        { "tab\there", false },
        { "new\nline", false },
        { juce::String::charToString (127) + "x", false },
        { "a/b", false },
        { "a\\b", false },
        { "a:b", false },
        { "a*b", false },
        { "a?b", false },
        { "a\"b", false },
        { "a<b", false },
        { "a>b", false },
        { "a|b", false },
        { "a#b,c;d@e", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (qv::CurveLibrary::validName (c.name), c.valid) << "'" << c.name << "'";
}

TEST_F (PresetConfig, CurveShapeFilesStayInsideTheirFolder)
{
    const auto folder = qv::CurveLibrary::directory();
    // Asking for the folder or a file path never creates the folder.
    EXPECT_FALSE (folder.exists()) << "the folder is made by whoever writes a shape";
    EXPECT_EQ (qv::CurveLibrary::fileForName ("Wobble"), folder.getChildFile ("Wobble.quorcurve"));
    // A leading "~" is kept literally inside the folder and never read as the home folder.
    EXPECT_EQ (qv::CurveLibrary::fileForName ("~Wobble").getFullPathName(), folder.getFullPathName() + "/~Wobble.quorcurve");
    EXPECT_EQ (qv::CurveLibrary::fileForName ("~"), juce::File (folder.getFullPathName() + "/~.quorcurve"));
    // An invalid name maps to a default juce::File, so no path outside the folder is ever given
    // back.
    for (auto* bad : { "", "..", "../x", "a/b", "/etc/passwd", " x" })
        EXPECT_EQ (qv::CurveLibrary::fileForName (bad), juce::File()) << bad;
}
