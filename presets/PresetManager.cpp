#include "PresetManager.h"

#include "OutsideText.h"
#include "Platform.h"
#include "PluginProcessor.h"
#include "PresetFolder.h"
#include "XmlInput.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const factoryPrefix = "factory:";
const char* const presetExtension = ".quorvel";

// The state keeps the current preset twice: "presetName" as it always has (a factory name or a
// user id), and "presetId", which tells a factory preset from a user preset of the same name.
const char* const presetNameProperty = "presetName";
const char* const presetIdProperty = "presetId";

// The metadata a preset file carries on its root; nothing else is edited in place.
bool isMetadata (const juce::String& attribute)
{
    for (auto* name : QuorvelAudioProcessor::presetMetadata)
        if (attribute == name)
            return true;
    return false;
}

juce::File descend (juce::File folder, const juce::StringArray& components, int count)
{
    for (int i = 0; i < count; ++i)
        folder = qv::childFile (folder, components[i]);
    return folder;
}

bool isInside (const juce::File& file, const juce::File& root)
{
    return file == root || file.isAChildOf (root);
}

// Parsed from text, so that nothing inside the file can pull in another file, and through the
// guard every outside document passes (a size cap, a nesting limit).
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, qv::XmlSource source = qv::XmlSource::preset)
{
    return qv::readXmlFile (file, source);
}

// The manager lives on our processor's tree; the tree's properties go through the processor, which
// guards them against a host saving or restoring on another thread.
QuorvelAudioProcessor& processorOf (juce::AudioProcessorValueTreeState& state)
{
    return dynamic_cast<QuorvelAudioProcessor&> (state.processor);
}

bool isStateRoot (const juce::XmlElement& xml)
{
    return xml.getTagName().equalsIgnoreCase (QuorvelAudioProcessor::stateType);
}

// A user row's metadata from its file's root: whole, or cut for the list.
void readMetadata (PresetManager::PresetInfo& info, const juce::XmlElement& root, bool whole)
{
    const auto cut = [whole] (const juce::String& text, bool isList = false)
    {
        if (whole || text.length() <= PresetManager::listedLength)
            return text;
        const auto start = text.substring (0, PresetManager::listedLength);
        // A list is cut after its last whole item.
        return isList ? start.upToLastOccurrenceOf (",", false, false) : start;
    };

    info.rating = juce::jlimit (0, 5, root.getStringAttribute ("rating").getIntValue());
    info.category = cut (root.getStringAttribute ("category"));
    info.author = cut (root.getStringAttribute ("author"));
    info.tags = PresetManager::splitTags (cut (root.getStringAttribute ("tags"), true));
    info.description = whole ? root.getStringAttribute ("description") : juce::String();
    info.notes = whole ? root.getStringAttribute ("notes") : juce::String();
}

// What a save or an edit would write stays within what a load reads: the state as it is saved,
// and the file's laid-out text.
bool fitsAsPreset (const juce::XmlElement& xml)
{
    return qv::savedStateBytes (xml) <= qv::maxStateBytes && qv::fileTextBytes (xml) <= qv::maxXmlBytes (qv::XmlSource::preset);
}

// Absolute paths, and "~/" for the user's home folder: a relative path would depend on the host's
// working folder, and "~name" would name another account's home.
bool isUsableFolderPath (const juce::String& path)
{
    if (path.startsWithChar ('~'))
        return path.startsWith ("~/");
    return juce::File::isAbsolutePath (path);
}

// A folder below the user's library folder; none when that cannot be named, rather than one below "/".
juce::File inLibrary (const char* path)
{
    const auto library = qv::userLibraryFolder();
    return library == juce::File() ? juce::File() : library.getChildFile (path);
}

// What File::existsAsFile and File::exists || File::isSymbolicLink tell, for a path as the file
// system takes it.
bool isFileAt (const std::string& path)
{
    struct stat info {};
    return ! path.empty() && ::stat (path.c_str(), &info) == 0 && ! S_ISDIR (info.st_mode);
}

bool anythingAt (const std::string& path)
{
    struct stat info {};
    return ::lstat (path.c_str(), &info) == 0;
}

juce::String lastPartOf (const juce::String& id)
{
    return id.fromLastOccurrenceOf ("/", false, false);
}

// The XML written over a file named by its bytes, as XmlElement::writeTo writes over a File: into
// a new file beside it, moved over it once whole.
bool replaceFile (const std::string& path, const juce::XmlElement& xml)
{
    juce::MemoryOutputStream text;
    xml.writeTo (text, {});
    const auto folder = path.substr (0, path.find_last_of ('/') + 1);
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto temporary = folder + ".quorvel-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).toStdString();
        const auto fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return false;

        const auto* data = static_cast<const char*> (text.getData());
        auto left = text.getDataSize();
        while (left > 0)
        {
            const auto n = ::write (fd, data, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            data += n;
            left -= (size_t) n;
        }
        if (::close (fd) == 0 && left == 0 && ::rename (temporary.c_str(), path.c_str()) == 0)
            return true;
        ::unlink (temporary.c_str());
        return false;
    }
    return false;
}
} // namespace

//==============================================================================
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state)
    : apvts (state),
      currentName ("Init")
{
    if (auto config = parseFile (configFile(), qv::XmlSource::config))
    {
        juce::StringArray pieces;
        pieces.addTokens (config->getStringAttribute ("factoryRatings"), ",", "");

        for (const auto& piece : pieces)
            if (piece.containsChar ('='))
                factoryRatings.set (piece.upToFirstOccurrenceOf ("=", false, false).trim(),
                                    piece.fromFirstOccurrenceOf ("=", false, false).trim());

        configuredPresetDirectory = config->getStringAttribute ("presetDirectory");
        if (isUsableFolderPath (configuredPresetDirectory))
        {
            const auto folder = qv::fileFromTypedPath (configuredPresetDirectory);
            if (folder && folder->isDirectory())
                presetDirectory = folder->getFullPathName();
        }
    }

    // An empty name is a state whose preset was deleted: it names none, not "Init".
    if (! processorOf (apvts).getStateProperty (presetNameProperty).isVoid())
        readCurrentFromState();

    const auto root = presetRoot();
    if (root.getFullPathName().isNotEmpty() && ! root.exists())
        root.createDirectory();

    refresh();
}

//==============================================================================
juce::File PresetManager::getDefaultPresetDirectory()
{
    return inLibrary ("Audio/Presets/pelquin/Quorvel");
}

juce::File PresetManager::appSupportDirectory()
{
    return inLibrary ("Application Support/pelquin/Quorvel");
}

juce::File PresetManager::presetRoot() const
{
    if (presetDirectory.isNotEmpty())
    {
        const juce::File folder (presetDirectory);
        if (folder.isDirectory())
            return folder;
    }
    return getDefaultPresetDirectory();
}

juce::File PresetManager::configFile() const
{
    const auto folder = appSupportDirectory();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("config.xml");
}

juce::StringArray PresetManager::splitTags (const juce::String& text)
{
    juce::StringArray tags;
    tags.addTokens (text, ",", "");
    tags.trim();
    tags.removeEmptyStrings();
    return tags;
}

juce::StringArray PresetManager::splitPath (const juce::String& path)
{
    juce::StringArray tokens;
    tokens.addTokens (path.trim(), "/\\", "");

    juce::StringArray components;
    for (auto token : tokens)
    {
        token = token.trim();
        if (token.isEmpty())
            continue;
        if (token == "." || token == "..")
            return {};

        const auto legal = juce::File::createLegalFileName (token);
        if (legal.isEmpty() || legal == "." || legal == "..")
            return {};
        components.add (legal);
    }
    return components;
}

juce::String PresetManager::relativePathOf (const juce::File& folder, const juce::File& root, const juce::String& name)
{
    const auto relative = folder.getRelativePathFrom (root).replaceCharacter ('\\', '/');
    if (relative.isEmpty() || relative == ".")
        return name;
    return relative + "/" + name;
}

juce::File PresetManager::fileForRelativePath (const juce::String& id) const
{
    const auto components = splitPath (id);
    if (components.isEmpty())
        return {};

    // A link inside the folder may lead to another of its folders, never out of it.
    const auto root = presetRoot();
    const auto folder = descend (root, components, components.size() - 1);
    const auto file = qv::childFile (folder, components[components.size() - 1] + presetExtension);
    return file.isAChildOf (root) && qv::PresetFolder::staysInside (file, root) ? file : juce::File();
}

const PresetManager::StandIn* PresetManager::standInFor (const juce::String& id) const
{
    const auto found = standIns.find (id);
    return found != standIns.end() ? &found->second : nullptr;
}

std::string PresetManager::pathOf (const juce::String& id) const
{
    // The listed file, as long as it still lies inside the folder.
    if (const auto* standIn = standInFor (id))
        return qv::PresetFolder::staysInside (standIn->path, presetRoot()) ? standIn->path : std::string();
    return fileForRelativePath (id).getFullPathName().toStdString();
}

std::unique_ptr<juce::XmlElement> PresetManager::readPreset (const juce::String& id, bool rootOnly) const
{
    const auto path = pathOf (id);
    return rootOnly ? qv::readXmlFileRoot (path, qv::XmlSource::preset) : qv::readXmlFile (path, qv::XmlSource::preset);
}

bool PresetManager::writePreset (const juce::String& id, const juce::File& file, const juce::XmlElement& xml) const
{
    if (standInFor (id) == nullptr)
        return xml.writeTo (file);
    const auto path = pathOf (id);
    return ! path.empty() && replaceFile (path, xml);
}

//==============================================================================
void PresetManager::refresh()
{
    names.clear();
    folders.clear();
    standIns.clear();
    detailedId = {};

    const auto listing = qv::PresetFolder::walk (presetRoot());
    for (const auto& folder : listing.skipped)
        qv::warnOnce ("Quorvel Sarnet: the preset folder \"" + folder + "\" is not listed: its name is not UTF-8");

    // Ids that lead back to their files first; a stand-in takes its id only when that is free.
    std::map<juce::String, const qv::PresetFolder::Entry*> entries;
    for (const auto exact : { true, false })
    {
        for (const auto& entry : listing.presets)
        {
            const auto id = entry.id.replaceCharacter (':', (juce::juce_wchar) 0xa789);
            const auto leadsBack = entry.isUtf8 && id == entry.id && splitPath (id).joinIntoString ("/") == id;
            if (leadsBack != exact)
                continue;
            if (entries.count (id) != 0)
            {
                qv::warnOnce ("Quorvel Sarnet: the preset \"" + entry.id + presetExtension + "\" is not listed: another one's name reads the same");
                continue;
            }
            entries[id] = &entry;
            names.add (id);
            if (! leadsBack)
                standIns[id] = { entry.path, entry.folder };
        }
    }
    names.sortNatural();
    folders = listing.folders;
    folders.sortNatural();

    // The factory rows are listed even when the root cannot be made or read.
    infos.clear();
    for (const auto& factory : factoryPresets())
    {
        PresetInfo info;
        info.id = factoryPrefix + juce::String (factory.name);
        info.name = factory.name;
        info.folder = "Factory";
        info.isFactory = true;
        info.rating = factoryRatings.getValue (factory.name, {}).getIntValue();
        info.category = factory.category;
        info.author = "FENWIX";
        info.tags = splitTags (factory.tags);
        infos.push_back (std::move (info));
    }

    // Each real file is read once, however many links lead to it, and the reading stops at a
    // total: the rows past it show their names until loadDetails reads them.
    std::map<std::pair<std::uint64_t, std::uint64_t>, PresetInfo> read;
    auto budget = listedBytes;
    for (const auto& id : names)
    {
        PresetInfo info;
        const auto& entry = *entries[id];
        const auto key = std::make_pair (entry.device, entry.inode);
        if (const auto known = read.find (key); known != read.end())
        {
            info = known->second;
        }
        else if (budget > 0)
        {
            budget -= entry.bytes;
            if (auto xml = qv::readXmlFileRoot (entry.path, qv::XmlSource::preset))
                readMetadata (info, *xml, false);
            read[key] = info;
        }

        info.id = id;
        info.name = id.containsChar ('/') ? id.fromLastOccurrenceOf ("/", false, false) : id;
        info.folder = id.containsChar ('/') ? id.upToLastOccurrenceOf ("/", false, false) : juce::String ("User");
        infos.push_back (std::move (info));
    }
}

bool PresetManager::loadDetails (const juce::String& id)
{
    auto* info = findInfo (id);
    if (info == nullptr)
        return false;
    if (info->isFactory)
        return true;

    if (detailedId.isNotEmpty() && detailedId != id)
    {
        if (auto* previous = findInfo (detailedId))
        {
            previous->description = {};
            previous->notes = {};
        }
    }
    detailedId = {};

    const auto xml = readPreset (id, true);
    if (xml == nullptr)
        return false;
    readMetadata (*info, *xml, true);
    detailedId = id;
    return true;
}

//==============================================================================
void PresetManager::loadFactory (int index)
{
    if (applyFactory (apvts, index))
        readCurrentFromState();
}

bool PresetManager::applyFactory (juce::AudioProcessorValueTreeState& state, int index)
{
    const auto& table = factoryPresets();
    if (index < 0 || index >= (int) table.size())
        return false;

    // One change, at its own level, as a roll is.
    const auto& factory = table[(size_t) index];
    auto& processor = processorOf (state);
    processor.applyFactoryPatch (factory.params);

    // The metadata of a preset loaded before is not this one's: a preset saved from here starts
    // with none, rather than with another preset's rating, author and notes.
    for (auto* name : QuorvelAudioProcessor::presetMetadata)
        processor.removeStateProperty (name);

    processor.setStateProperty (presetNameProperty, juce::String (factory.name));
    processor.setStateProperty (presetIdProperty, factoryPrefix + juce::String (factory.name));
    processor.notePresetApplied();
    return true;
}

bool PresetManager::loadUser (const juce::String& id)
{
    auto xml = readPreset (id);
    if (xml == nullptr || ! isStateRoot (*xml))
        return false;

    // A state the processor refuses (larger than a state may be once saved) is not loaded.
    if (! processorOf (apvts).loadPresetState (*xml))
        return false;
    setCurrentId (id);
    processorOf (apvts).notePresetApplied();
    return true;
}

bool PresetManager::save (const juce::String& path)
{
    // A preset listed under a stand-in is saved over its own file, not beside it under the stand-in.
    auto newId = path.trim();
    juce::File file;
    if (standInFor (newId) == nullptr)
    {
        const auto components = splitPath (path);
        if (components.isEmpty())
            return false;

        const auto root = presetRoot();
        if (root.getFullPathName().isEmpty() || ! root.createDirectory().wasOk())
            return false;

        const auto folder = descend (root, components, components.size() - 1);
        if (! isInside (folder, root) || ! qv::PresetFolder::staysInside (folder, root) || ! folder.createDirectory().wasOk())
            return false;

        file = qv::childFile (folder, components[components.size() - 1] + presetExtension);
        if (! file.isAChildOf (root) || file.isDirectory())
            return false;
        newId = relativePathOf (folder, root, file.getFileNameWithoutExtension());
    }

    // The file names the id it is saved under; the live name changes only once it is written.
    auto state = processorOf (apvts).copyStateTree();
    if (! state.isValid())
        return false;
    state.setProperty (presetNameProperty, newId, nullptr);
    state.setProperty (presetIdProperty, newId, nullptr);

    const auto xml = state.createXml();
    if (xml == nullptr || ! fitsAsPreset (*xml) || ! writePreset (newId, file, *xml))
        return false;

    setCurrentId (newId);
    processorOf (apvts).notePresetApplied();
    refresh();
    return true;
}

bool PresetManager::step (int delta)
{
    // By id, so that a user preset named like a factory one steps from its own place.
    juce::StringArray all;
    for (const auto& factory : factoryPresets())
        all.add (factoryPrefix + juce::String (factory.name));
    all.addArray (names);

    const auto count = all.size();
    if (count == 0)
        return false;

    const auto load = [this, &all] (int target)
    {
        if (target < (int) factoryPresets().size())
        {
            loadFactory (target);
            return true;
        }
        return loadUser (all[target]);
    };

    // An unknown current preset starts again from the first factory preset, whatever the delta.
    const auto index = all.indexOf (currentId());
    if (index < 0)
        return load (0);

    // A preset that cannot be read is stepped over, so the arrows never stick at one.
    for (int k = 1; k < count; ++k)
        if (load (((index + k * delta) % count + count) % count))
            return true;

    return false;
}

//==============================================================================
bool PresetManager::moveUser (const juce::String& id, const juce::String& folderPath, juce::String* newId)
{
    const auto source = fileForRelativePath (id);
    const auto sourcePath = pathOf (id);
    if (! isFileAt (sourcePath))
        return false;

    // Only an empty path means the root; a typed path with no usable part is no destination.
    const auto components = splitPath (folderPath);
    if (components.isEmpty() && folderPath.trim().isNotEmpty())
        return false;

    const auto root = presetRoot();
    const auto folder = descend (root, components, components.size());
    if (! isInside (folder, root) || ! qv::PresetFolder::staysInside (folder, root) || ! folder.createDirectory().wasOk())
        return false;

    // A preset under a stand-in keeps its own name, whatever its bytes.
    if (standInFor (id) != nullptr)
    {
        const auto destination = juce::File::addTrailingSeparator (folder.getFullPathName()).toStdString()
                                 + sourcePath.substr (sourcePath.find_last_of ('/') + 1);
        if (destination == sourcePath || anythingAt (destination) || ::rename (sourcePath.c_str(), destination.c_str()) != 0)
            return false;
        const auto movedId = followRename (id, relativePathOf (folder, root, lastPartOf (id)));
        if (newId != nullptr)
            *newId = movedId;
        return true;
    }

    const auto destination = qv::childFile (folder, source.getFileName());
    if (destination.getFullPathName().equalsIgnoreCase (source.getFullPathName()))
        return false;
    // File::moveFileTo deletes whatever is at the destination first.
    if (destination.exists() || destination.isSymbolicLink() || ! source.moveFileTo (destination))
        return false;

    const auto movedId = followRename (id, relativePathOf (folder, root, destination.getFileNameWithoutExtension()));
    if (newId != nullptr)
        *newId = movedId;
    return true;
}

bool PresetManager::deleteUser (const juce::String& id)
{
    const auto path = pathOf (id);
    if (! isFileAt (path) || ::unlink (path.c_str()) != 0)
        return false;

    refresh();
    if (currentId() == id)
        setCurrentId ({});
    return true;
}

juce::File PresetManager::renameTarget (const juce::String& id, const juce::String& newName) const
{
    const auto components = splitPath (newName);
    const auto* standIn = standInFor (id);
    const auto folder = standIn != nullptr ? standIn->folder : fileForRelativePath (id).getParentDirectory();
    if (components.isEmpty() || folder == juce::File())
        return {};

    return qv::childFile (folder, components[components.size() - 1] + presetExtension);
}

bool PresetManager::renameUser (const juce::String& id, const juce::String& newName, juce::String* newId)
{
    const auto source = fileForRelativePath (id);
    const auto sourcePath = pathOf (id);
    if (newName.trim().isEmpty() || ! isFileAt (sourcePath))
        return false;

    const auto destination = renameTarget (id, newName);
    if (destination == juce::File())
        return false;

    const auto root = presetRoot();
    const auto target = destination.getFullPathName();
    if (! destination.isAChildOf (root) || target.toStdString() == sourcePath
        || (standInFor (id) == nullptr && target.equalsIgnoreCase (source.getFullPathName())))
        return false;
    if (destination.exists() || destination.isSymbolicLink())
        return false;
    // A stand-in's file is named by its bytes, which a File cannot hold.
    const auto moved = standInFor (id) != nullptr ? ::rename (sourcePath.c_str(), target.toRawUTF8()) == 0 : source.moveFileTo (destination);
    if (! moved)
        return false;

    const auto movedId = followRename (id, relativePathOf (destination.getParentDirectory(), root, destination.getFileNameWithoutExtension()));
    if (newId != nullptr)
        *newId = movedId;
    return true;
}

bool PresetManager::keepsTypedName (const juce::String& path)
{
    juce::StringArray typed;
    typed.addTokens (path.trim(), "/\\", "");
    typed.trim();
    typed.removeEmptyStrings();
    return splitPath (path) == typed;
}

juce::String PresetManager::followRename (const juce::String& oldId, const juce::String& newId)
{
    refresh();
    if (currentId() == oldId)
        setCurrentId (newId);
    return newId;
}

bool PresetManager::createFolder (const juce::String& path)
{
    const auto components = splitPath (path);
    if (components.isEmpty())
        return false;

    const auto root = presetRoot();
    const auto folder = descend (root, components, components.size());
    if (! folder.isAChildOf (root) || ! qv::PresetFolder::staysInside (folder, root) || ! folder.createDirectory().wasOk())
        return false;

    refresh();
    return true;
}

//==============================================================================
PresetManager::PresetInfo* PresetManager::findInfo (const juce::String& id)
{
    for (auto& info : infos)
        if (info.id == id)
            return &info;
    return nullptr;
}

bool PresetManager::setRating (const juce::String& id, int rating)
{
    const auto r = juce::jlimit (0, 5, rating);
    const juce::String digit (r);

    if (id.startsWith (factoryPrefix))
    {
        auto ratings = factoryRatings;
        ratings.set (id.fromFirstOccurrenceOf (factoryPrefix, false, false), digit);
        if (! writeConfig (ratings))
            return false;
        factoryRatings = ratings;
    }
    else if (! writeAttribute (id, "rating", digit))
    {
        return false;
    }

    if (auto* info = findInfo (id))
        info->rating = r;
    return true;
}

bool PresetManager::setField (const juce::String& id, const juce::String& field, const juce::String& value)
{
    if (! isMetadata (field))
        return false;

    // Factory metadata is never written anywhere: the row changes until the next refresh.
    if (! id.startsWith (factoryPrefix) && ! writeAttribute (id, field, value))
        return false;

    if (auto* info = findInfo (id))
    {
        if (field == "category")         info->category = value;
        else if (field == "author")      info->author = value;
        else if (field == "description") info->description = value;
        else if (field == "notes")       info->notes = value;
    }
    return true;
}

bool PresetManager::writeAttribute (const juce::String& id, const juce::String& attribute, const juce::String& value)
{
    // A name XML cannot carry would leave the file unreadable.
    if (! juce::XmlElement::isValidXmlName (attribute))
        return false;

    auto xml = readPreset (id);
    if (xml == nullptr || ! isStateRoot (*xml))
        return false;

    xml->setAttribute (attribute, value);
    if (! fitsAsPreset (*xml) || ! writePreset (id, fileForRelativePath (id), *xml))
        return false;

    // The live state of the current preset carries its metadata too, and a save writes them from
    // there: it must hold what the file now holds, or the next save would undo this edit.
    if (id == currentId() && isMetadata (attribute))
        processorOf (apvts).setStateProperty (juce::Identifier (attribute), value);
    return true;
}

bool PresetManager::writeConfig (const juce::StringPairArray& ratings) const
{
    if (! appSupportDirectory().createDirectory().wasOk())
        return false;

    // A config.xml that does not parse is the user's to mend: never replace it.
    const auto file = configFile();
    if (file.exists() && parseFile (file, qv::XmlSource::config) == nullptr)
        return false;

    juce::StringArray pieces;
    for (int i = 0; i < ratings.size(); ++i)
        pieces.add (ratings.getAllKeys()[i] + "=" + ratings.getAllValues()[i]);

    // A folder that is missing for now (an unmounted drive) or unusable stays named as it was.
    const auto directory = presetDirectory.isNotEmpty() && juce::File (presetDirectory).isDirectory()
                               ? presetDirectory
                               : configuredPresetDirectory;

    juce::XmlElement config ("QuorvelConfig");
    config.setAttribute ("factoryRatings", pieces.joinIntoString (","));
    config.setAttribute ("presetDirectory", directory);
    return config.writeTo (file);
}

juce::String PresetManager::currentId() const
{
    return idOfStoredName (currentName, currentIdSet);
}

void PresetManager::setCurrentId (const juce::String& id)
{
    currentIdSet = id;
    currentName = isFactoryId (id) ? id.fromFirstOccurrenceOf (factoryPrefix, false, false) : id;

    auto& processor = processorOf (apvts);
    processor.setStateProperty (presetNameProperty, currentName);
    processor.setStateProperty (presetIdProperty, currentIdSet);
}

void PresetManager::setCurrentName (const juce::String& name)
{
    setCurrentId (idOfStoredName (name, {}));
}

void PresetManager::readCurrentFromState()
{
    const auto& processor = processorOf (apvts);
    currentName = processor.getStateProperty (presetNameProperty).toString();
    currentIdSet = processor.getStateProperty (presetIdProperty).toString();
}

juce::String PresetManager::idOfStoredName (const juce::String& name, const juce::String& storedId)
{
    // Any other name is a user id (or names no preset at all).
    if (factoryIndexOf (name) < 0)
        return name;

    // A factory name is the user preset of that name only when the id says so: a state saved
    // before the id was kept, or one whose name was set without it, means the factory preset,
    // as the arrows and the list always took it.
    return storedId == name ? name : factoryPrefix + name;
}

bool PresetManager::isFactoryId (const juce::String& id)
{
    return id.startsWith (factoryPrefix);
}

bool PresetManager::isStored (const juce::String& id) const
{
    if (isFactoryId (id))
        return factoryIndexOf (id.fromFirstOccurrenceOf (factoryPrefix, false, false)) >= 0;

    // By its listed path: a stand-in's file is named by bytes that no File holds.
    return id.isNotEmpty() && isFileAt (pathOf (id));
}

int PresetManager::factoryIndexOf (const juce::String& name)
{
    const auto& table = factoryPresets();
    for (size_t r = 0; r < table.size(); ++r)
        if (name == table[r].name)
            return (int) r;
    return -1;
}

//==============================================================================
const std::vector<PresetManager::Factory>& PresetManager::factoryPresets()
{
    static const std::vector<Factory> table = []
    {
        const auto row = [] (const char* name, float cutoff, float res, float damp, float drive, float spread,
                             float mix, float output, float clip, const char* category, const char* tags)
        {
            return Factory { name,
                             { { qv::ids::cutoff, cutoff }, { qv::ids::res, res }, { qv::ids::damp, damp }, { qv::ids::drive, drive },
                               { qv::ids::spread, spread }, { qv::ids::mix, mix }, { qv::ids::output, output },
                               { qv::ids::clip, clip } },
                             category,
                             tags };
        };

        return std::vector<Factory> {
            row ("Init", 400.0f, 0.5f, 0.0f, 0.0f, 0.35f, 1.0f, 0.0f, 1.0f, "Utility", "Clean,Neutral,Starting Point"),
            row ("Chamber", 22.0f, 0.82f, 0.3f, 0.0f, 0.85f, 0.55f, -1.0f, 1.0f, "Space", "Room,Long,Wide,Natural"),
            row ("Steel Comb", 2400.0f, 0.9f, 0.0f, 0.0f, 0.45f, 1.0f, -3.0f, 1.0f, "Metallic", "Bright,Ringing,Comb,Aggressive"),
            row ("Tuned Body", 90.0f, 0.88f, 0.18f, 0.0f, 0.25f, 0.75f, -2.0f, 1.0f, "Melodic", "Pitched,Low,Resonant,Playable"),
            row ("Dark Wood", 160.0f, 0.78f, 0.72f, 0.0f, 0.55f, 0.7f, 0.0f, 1.0f, "Space", "Dark,Damped,Warm,Natural"),
            row ("Driven Ring", 520.0f, 0.92f, 0.2f, 0.7f, 0.4f, 0.85f, -4.0f, 1.0f, "Metallic", "Saturated,Thick,Aggressive,Ringing"),
            row ("Subtle Colour", 700.0f, 0.28f, 0.35f, 0.0f, 0.6f, 0.32f, 0.0f, 1.0f, "Utility", "Gentle,Tone Shaping,Send"),
            row ("Wide Bloom", 14.0f, 0.86f, 0.45f, 0.0f, 1.0f, 0.5f, -1.0f, 1.0f, "Space", "Wide,Stereo,Long,Lush"),
        };
    }();
    return table;
}
