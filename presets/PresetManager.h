#pragma once

#include <JuceHeader.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

// The preset library on disk: user preset files in nested folders under the preset root, the
// eight factory presets, metadata and ratings, and the per-user config.xml. Message thread only.
class PresetManager
{
public:
    // One row of the browser. The list keeps what its columns, sources and search need; a user
    // row's description and notes stay on disk until loadDetails reads them for the one row shown,
    // and its author, category and tags are cut at listedLength characters until then.
    struct PresetInfo
    {
        juce::String id;
        juce::String name;
        juce::String folder;
        bool isFactory = false;
        int rating = 0;
        juce::String category, author, description, notes;
        juce::StringArray tags;
    };
    static constexpr int listedLength = 256;

    // One built-in preset: parameter values in each parameter's own units.
    struct Factory
    {
        const char* name;
        std::vector<std::pair<const char*, float>> params;
        const char* category;
        const char* tags; // comma-joined
    };

    explicit PresetManager (juce::AudioProcessorValueTreeState& state);

    // Walks the preset folder again (bounded: see qv::PresetFolder) and rebuilds the rows. The
    // files' metadata are read up to a total of listedBytes; rows past that show their names only
    // until loadDetails reads them. A file whose path an id cannot spell (a name that is not
    // UTF-8, or holds a character ids leave out, such as '#', or blanks around it) is listed under
    // a stand-in: U+FFFD for each byte that is not UTF-8, U+A789 for each ':' (a user id never
    // reads as a factory one), and reached by its own path. A stand-in that another preset's id
    // already takes is left out, with a one-line warning, as is a folder whose name is not UTF-8.
    void refresh();
    static constexpr juce::int64 listedBytes = 64 * 1024 * 1024;

    // Reads one user row's metadata whole from its file (description and notes included), and
    // drops the description and notes of the row read before. False when the row is not there or
    // its file does not read; factory rows have nothing more to read.
    bool loadDetails (const juce::String& id);

    void loadFactory (int index);
    // What loadFactory does to the state, without a manager: a factory preset never waits for the
    // walk through the user's preset folder. False for an index outside the table.
    static bool applyFactory (juce::AudioProcessorValueTreeState& state, int index);
    // True when the processor applied the file's state; false when the file does not read or the
    // processor refuses the state (larger than a state may be once saved), and nothing changed.
    bool loadUser (const juce::String& id);
    bool save (const juce::String& path);
    // The previous (-1) or next (+1) preset, the factory ones first, wrapping. A user preset that
    // cannot be read is stepped over; false, and nothing loaded, when no other preset loads.
    bool step (int delta);

    // Moves a user preset into a folder below the root ("" for the root itself); never overwrites.
    // On success newId, when given, gets the id the preset has now.
    bool moveUser (const juce::String& id, const juce::String& folderPath, juce::String* newId = nullptr);
    // Removes a user preset's file for good.
    bool deleteUser (const juce::String& id);
    // Gives a user preset a new name in its own folder; never overwrites, never moves.
    bool renameUser (const juce::String& id, const juce::String& newName, juce::String* newId = nullptr);
    // The file renameUser would move id's file to; an empty File when newName has no usable part.
    juce::File renameTarget (const juce::String& id, const juce::String& newName) const;
    // Whether a typed name or path is used as typed (blanks around its parts aside): each part is
    // cut at 128 characters and loses the characters a file name cannot hold.
    static bool keepsTypedName (const juce::String& path);
    // That rule, as the window tells it after a name was changed.
    static constexpr const char* nameRule = "a preset name keeps at most 128 characters and none of \" # @ , ; : < > * ^ | ?";
    bool createFolder (const juce::String& path);

    // Each reports whether the value reached disk; on failure the row keeps what is stored.
    bool setRating (const juce::String& id, int rating);
    bool setField (const juce::String& id, const juce::String& field, const juce::String& value);
    // Rewrites one root attribute of a user preset's file. A metadata attribute of the current
    // preset is also set in the live state, so that the next save keeps it.
    bool writeAttribute (const juce::String& id, const juce::String& attribute, const juce::String& value);

    // The current preset, known by where it lives: "factory:" and a factory name, or a user
    // preset's id (a user id never holds a ':', whatever its file is called: see refresh). Empty
    // when there is none. A factory preset and a
    // user preset at the root may share a name; their ids differ.
    juce::String currentId() const;
    // Makes a preset id the current one: currentName and the state's "presetName" take its name
    // (the factory name, or the user id), "presetId" the id itself.
    void setCurrentId (const juce::String& id);
    // A name as "presetName" stores it, read as states saved before "presetId" were: a factory
    // preset's name is that factory preset.
    void setCurrentName (const juce::String& name);
    // Takes the current preset from the state's "presetName" and "presetId", as a restored state,
    // an undo or a redo left them.
    void readCurrentFromState();

    // The preset a stored name and id name: the id when it agrees with the name, else the name
    // read as states saved before "presetId" were (a factory preset's name first, else a user id).
    static juce::String idOfStoredName (const juce::String& name, const juce::String& storedId);
    static bool isFactoryId (const juce::String& id);
    // Whether an id names a preset that is there: a factory preset, or a user preset whose file
    // is (not one deleted since, here or outside). Empty names none.
    bool isStored (const juce::String& id) const;
    // The row of a factory preset of exactly that name in factoryPresets(), or -1.
    static int factoryIndexOf (const juce::String& name);

    // The file of a user id, always inside the preset root; an empty File when the id has no usable path.
    juce::File fileForRelativePath (const juce::String& id) const;
    // The file of a user id as the file system names it: for a listed preset whose name the id
    // only stands in for (see refresh), the file listed; else fileForRelativePath's. Empty when none.
    std::string pathOf (const juce::String& id) const;
    // The preset root in force at this moment.
    juce::File presetRoot() const;

    static juce::StringArray splitPath (const juce::String& path);
    // Tags as typed ("a, b,,c"): split at commas, trimmed, empty ones dropped.
    static juce::StringArray splitTags (const juce::String& text);
    static juce::String relativePathOf (const juce::File& folder, const juce::File& root, const juce::String& name);
    static juce::File getDefaultPresetDirectory();
    static juce::File appSupportDirectory();
    static const std::vector<Factory>& factoryPresets();

    //==============================================================================
    juce::AudioProcessorValueTreeState& apvts;
    juce::String presetDirectory;   // from config.xml; empty unless it named an existing folder
    juce::StringArray names;        // user ids, natural order
    juce::StringArray folders;      // relative folder paths, natural order
    juce::String currentName; // the current preset's factory name or user id, as "presetName" holds it
    std::vector<PresetInfo> infos;
    juce::StringPairArray factoryRatings { true };

private:
    // The current preset's id as last set; currentId() trusts it only while it agrees with
    // currentName, which callers may set on their own.
    juce::String currentIdSet;

    // The listed presets that fileForRelativePath cannot find by their ids, by id: their paths as
    // the walk found them, and the folder that holds each.
    struct StandIn
    {
        std::string path;
        juce::File folder;
    };
    std::map<juce::String, StandIn> standIns;
    const StandIn* standInFor (const juce::String& id) const;
    std::unique_ptr<juce::XmlElement> readPreset (const juce::String& id, bool rootOnly = false) const;
    // Over a stand-in's own file, else over `file`.
    bool writePreset (const juce::String& id, const juce::File& file, const juce::XmlElement& xml) const;

    // "presetDirectory" exactly as config.xml held it, written back as it stood while it cannot be used.
    juce::String configuredPresetDirectory;

    juce::File configFile() const;
    bool writeConfig (const juce::StringPairArray& ratings) const;
    PresetInfo* findInfo (const juce::String& id);
    juce::String detailedId; // the row whose description and notes are in memory
    // Patches the current name after the current preset's file got another id; returns that id.
    juce::String followRename (const juce::String& oldId, const juce::String& newId);

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
