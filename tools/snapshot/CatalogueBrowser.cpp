// The preset browser for the snapshot catalogue: a library of its own in a scratch folder, the
// browser placed over an editor-sized backdrop as the editor places it, a row selected.
#include "SnapshotCatalogue.h"

#include "Platform.h"
#include "PluginProcessor.h"
#include "PresetBrowser.h"

namespace qv::snapshot
{
namespace
{
juce::String option (const juce::NamedValueSet& options, const char* name, const juce::String& fallback)
{
    if (const auto* v = options.getVarPointer (name))
        return v->toString();
    return fallback;
}

struct LibraryPreset
{
    const char* id;
    const char* category;
    const char* author;
    const char* tags;
    int rating;
    const char* description;
    const char* notes;
};

const LibraryPreset libraryPresets[] {
    { "Big Hall", "Space", "Ann Vale", "Wide,Lush,Airy", 4, "A large room for pads",
      "Keep the mix under 40 % on vocals.\nPairs well with the Wide Bloom response." },
    { "Rooms/Small Room", "Space", "Bob Ruiz", "Room,Short", 3, "Tight early reflections", "" },
    { "Rooms/Preset 2", "", "", "", 0, "", "" },
    { "Rooms/Preset 10", "Metallic", "", "Dark", 1, "", "" },
    { "Rooms/Cathedral Tail With A Name Long Enough To Be Cut", "Space", "Ann Vale", "Long,Huge", 5, "", "" },
    { "Drums/Kicks/Thump", "Drums", "Cy Moss", "Punchy,Low", 5, "Short body for kicks", "" },
    { "Drums/Snares/Crack", "Drums", "Cy Moss", "Bright,Snappy", 2, "", "" },
    { "Drums/Toms/Boom", "Drums", "Cy Moss", "Low,Resonant", 3, "", "" },
    { "Vocals/Airy Plate", "Vocal", "Dee Hart", "Airy,Bright", 4, "", "" },
    { "Vocals/Breath", "Vocal", "Dee Hart", "Soft", 0, "", "" },
    { "Ambient/Glass Drone", "Melodic", "Eli Park", "Pitched,Ringing", 5, "", "" },
    { "Ambient/Slow Bloom", "Space", "Eli Park", "Wide,Long", 3, "", "" },
};

// An editor-sized backdrop with the browser where the editor puts it.
struct BrowserSheet : juce::Component
{
    explicit BrowserSheet (const juce::NamedValueSet& options)
    {
        // Values are clamped. The defaults of 980 by 876 are also the scale divisors below, so a
        // default sheet places the browser at scale 1. A non-numeric width such as "abc" reads as
        // 0 and is raised to the lower bound of 500.
        const auto width = juce::jlimit (500, 3000, option (options, "width", "980").getIntValue());
        const auto height = juce::jlimit (470, 3000, option (options, "height", "876").getIntValue());

        // A fresh UUID in the folder name gives each sheet its own library, and the destructor
        // deletes that folder.
        folder = qv::temporaryFolder()
                     .getChildFile ("quorvel-snapshot-" + juce::Uuid().toString());
        folder.createDirectory();

        {
            // The preset files, the manager and the browser are all created while this scope
            // object exists.
            ScopedLibraryFolder library (folder);
            const auto root = folder.getChildFile ("Audio/Presets/pelquin/Quorvel");

            // Each table entry becomes one file, and its id doubles as the path under the root.
            // "Drums/Kicks/Thump" becomes root/Drums/Kicks/Thump.quorvel.
            for (const auto& preset : libraryPresets)
            {
                // Each file starts from the processor's current state tree, so it carries a full
                // state. The metadata attributes are then written over it.
                auto xml = processor.copyStateTree().createXml();
                xml->setAttribute ("presetName", preset.id);
                xml->setAttribute ("category", preset.category);
                xml->setAttribute ("author", preset.author);
                xml->setAttribute ("tags", preset.tags);
                xml->setAttribute ("rating", preset.rating);
                xml->setAttribute ("description", preset.description);
                xml->setAttribute ("notes", preset.notes);

                const auto file = root.getChildFile (juce::String (preset.id) + ".quorvel");
                // Nested ids need their folders made before the file is written.
                file.getParentDirectory().createDirectory();
                xml->writeTo (file);
            }

            manager = std::make_unique<PresetManager> (processor.apvts);
            browser = std::make_unique<PresetBrowser> (*manager);
        }

        // As the editor places it over a window of that size, scaled with the canvas.
        setSize (width, height);
        addAndMakeVisible (*browser);
        // The scale is the smaller of the two ratios to 980 by 876. A 1960 by 876 window gives
        // min(2.0, 1.0) = 1.0.
        browser->placeOver (width, height, juce::jmin ((float) width / 980.0f, (float) height / 876.0f));

        // The text is set without a change message, so rebuild is called by hand to filter the
        // rows.
        browser->searchBox.setText (option (options, "search", ""), false);
        browser->rebuild();

        // The id is matched exactly against the rows left after filtering. If the search hides the
        // preset, or no id matches, no row is selected.
        const auto selected = option (options, "select", "Big Hall");
        for (size_t i = 0; i < browser->rows.size(); ++i)
            if (browser->rows[i].id == selected)
                browser->table.selectRow ((int) i);

        // The tree lays out its rows on the message loop, before a window's first frame.
        for (int i = 0; i < 3; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    ~BrowserSheet() override
    {
        // The browser was built on *manager, so it is released first. Both go before the folder
        // holding their files is deleted.
        browser.reset();
        manager.reset();
        folder.deleteRecursively();
    }

    void paint (juce::Graphics& g) override
    {
        juce::ColourGradient backdrop (QuorColours::panelTop, 0.0f, 0.0f, QuorColours::panelBottom, 0.0f,
                                       (float) getHeight(), false);
        g.setGradientFill (backdrop);
        g.fillAll();
    }

    juce::File folder;
    // Members are declared in this order so the processor exists before the manager, which is
    // built on its apvts.
    QuorvelAudioProcessor processor;
    std::unique_ptr<PresetManager> manager;
    std::unique_ptr<PresetBrowser> browser;
};
} // namespace

std::vector<CatalogueEntry> browserEntries()
{
    // There is one entry: a name, help text that lists the options, and a factory that builds the
    // sheet from them.
    return {
        { "preset-browser", "the preset browser over a library of its own, a row selected; width, height (the "
                            "editor's window), search=text, select=preset id",
          [] (const juce::NamedValueSet& options) { return std::make_unique<BrowserSheet> (options); } },
    };
}
} // namespace qv::snapshot
