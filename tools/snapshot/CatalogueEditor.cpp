// The whole editor for the snapshot catalogue, on a processor of its own, its preset folders in
// a scratch folder. --scale renders it for a display of that density; --set uiScale=s sizes the
// window itself (980 x 876 times s), and --set id=value sets a parameter in its own units first
// (flton=1, envon=1 and iron=1 show every section switched on). --set drawer=p slides the matrix
// drawer out to p (1: open, as it rests; between 0 and 1: the frame of the slide at that point).
// library=1 writes a small preset library and loads its "Pads/Warm Strings"; browser=1 also shows
// the browser fully open.
#include "SnapshotCatalogue.h"

#include "Clock.h"
#include "EditorSizing.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

namespace qv::snapshot
{
namespace
{
struct EditorSheet : juce::Component
{
    explicit EditorSheet (const juce::NamedValueSet& options)
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("quorvel-snapshot-" + juce::Uuid().toString());
        folder.createDirectory();

        auto scale = 1.0f;
        auto drawer = 0.0f;
        auto showBrowser = false, withLibrary = false;
        for (const auto& option : options)
        {
            const auto name = option.name.toString();
            const auto value = option.value.toString();

            if (name == "uiScale")
                scale = juce::jlimit (0.25f, 4.0f, value.getFloatValue());
            else if (name == "drawer")
                drawer = juce::jlimit (0.0f, 1.0f, value.getFloatValue());
            else if (name == "browser")
                showBrowser = value.getIntValue() != 0;
            else if (name == "library")
                withLibrary = value.getIntValue() != 0;
            else if (auto* parameter = processor.apvts.getParameter (name))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (value.getFloatValue()));
        }

        // The palette the renderer asked for is the one the editor restores.
        processor.setStateProperty ("alert", Phosphor::alert);

        {
            ScopedLibraryFolder library (folder);
            editor = std::make_unique<QuorvelAudioProcessorEditor> (processor);

            // The window at exactly that scale, whatever display this runs on.
            editor->setSize (juce::roundToInt (980.0f * scale), juce::roundToInt (876.0f * scale));

            if (withLibrary || showBrowser)
                fillLibrary();
            if (showBrowser)
                openBrowser();
        }

        // As the window shows a moment after opening: the second refresh tick fills the readouts
        // (before the drawer's slide takes its pictures of the canvas).
        editor->timerCallback();
        editor->timerCallback();

        if (drawer > 0.0f)
            slideDrawer (drawer);
        addAndMakeVisible (*editor);
        setSize (editor->getWidth(), editor->getHeight());
    }

    // Opens the drawer on a display large enough to keep the scale, stepping the slide on a
    // clock of its own until it has come out that far.
    void slideDrawer (float progress)
    {
        qv::EditorSizing::ScopedDisplayArea display ({ 0, 0, 8000, 6000 });
        qv::Clock::Manual clock;
        editor->matrixTab.setToggleState (true, juce::dontSendNotification);
        editor->setDrawerOpen (true);

        while (editor->drawerMoving && editor->drawerProgress < progress)
        {
            clock.advance (16.0);
            editor->drawerStep();
        }
        editor->drawerAnim.stopTimer();
    }

    // A few user presets with their metadata, one of them loaded.
    void fillLibrary()
    {
        auto& manager = editor->presetManager;
        const struct
        {
            const char* id;
            const char* category;
            const char* tags;
            int rating;
        } presets[] = {
            { "Pads/Warm Strings", "Pads", "Warm,Wide", 5 },
            { "Pads/Glass Choir", "Pads", "Bright", 3 },
            { "Drums/Snare Body", "Drums", "Punchy", 4 },
            { "Metal Plate", "Metallic", "Dark", 0 },
        };

        for (const auto& p : presets)
        {
            manager.save (p.id);
            manager.writeAttribute (p.id, "category", p.category);
            manager.writeAttribute (p.id, "tags", p.tags);
            manager.writeAttribute (p.id, "author", "Sarnet");
            manager.setRating (p.id, p.rating);
        }

        manager.refresh();
        manager.loadUser ("Pads/Warm Strings");
        editor->rebuildPresetMenu();
        editor->selectPresetInBox();
    }

    // The browser at full pose, the loaded preset's row selected.
    void openBrowser()
    {
        editor->browseClicked();
        auto& browser = editor->presetBrowser;
        browser.stopTimer();
        browser.pose = browser.target = 1.0f;
        browser.applyPose();
        for (int row = 0; row < (int) browser.rows.size(); ++row)
            if (browser.rows[(size_t) row].id == "Pads/Warm Strings")
                browser.table.selectRow (row);

        // The source tree lays out its rows on the message loop, before a window's first frame.
        for (int i = 0; i < 3; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    ~EditorSheet() override
    {
        editor.reset();
        folder.deleteRecursively();
    }

    juce::File folder;
    QuorvelAudioProcessor processor;
    std::unique_ptr<QuorvelAudioProcessorEditor> editor;
};
} // namespace

std::vector<CatalogueEntry> editorEntries()
{
    return {
        { "editor", "the whole editor on a processor of its own; uiScale=window scale (1), and any parameter "
                    "id=value in its own units (flton=1 envon=1 iron=1 switch the sections on); drawer=1 opens the matrix "
                    "drawer, drawer=0.5 stops its slide half way; library=1 a small preset library, browser=1 with the "
                    "preset browser open",
          [] (const juce::NamedValueSet& options) { return std::make_unique<EditorSheet> (options); } },
    };
}
} // namespace qv::snapshot
