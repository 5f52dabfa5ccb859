// The whole editor for the snapshot catalogue, on a processor of its own, its preset folders in
// a scratch folder. --scale renders it for a display of that density; --set uiScale=s sizes the
// window itself (980 x 876 times s), and --set id=value sets a parameter in its own units first
// (flton=1, envon=1 and iron=1 show every section switched on). --set drawer=p slides the matrix
// drawer out to p (1: open, as it rests; between 0 and 1: the frame of the slide at that point).
// library=1 writes a small preset library and loads its "Pads/Warm Strings"; browser=1 also shows
// the browser fully open.
// curveEditor=n opens the curve editor on curve n with a bent shape, and interpMenu=1 pictures its
// interpolation box open.
#include "SnapshotCatalogue.h"

#include "Clock.h"
#include "EditorSizing.h"
#include "Platform.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

namespace qv::snapshot
{
namespace
{
// A shape with bends both ways and a step in it, so every part of the curve drawing shows.
qv::Curve bentShape()
{
    qv::Curve c;
    c.numPoints = 6;
    c.points[0] = { 0.0f, 0.15f, 0.0f };
    c.points[1] = { 0.18f, 0.85f, 0.6f };
    c.points[2] = { 0.4f, 0.55f, -0.5f };
    c.points[3] = { 0.55f, 0.95f, 0.0f };
    c.points[4] = { 0.78f, 0.3f, 0.35f };
    c.points[5] = { 1.0f, 0.05f, 0.0f };
    c.mode = qv::Curve::smooth;
    return c;
}

// The interpolation box's list as JUCE opens it: as wide as the box, the current item ticked,
// scaled with the window; above the box, as on a window at the foot of the screen, since the
// picture ends with the window.
std::unique_ptr<PopupMenuPreview> openInterpMenu (QuorvelAudioProcessorEditor& editor)
{
    juce::PopupMenu menu;
    for (juce::PopupMenu::MenuItemIterator it (*editor.interpBox.getRootMenu()); it.next();)
    {
        auto item = it.getItem();
        item.isTicked = item.itemID == editor.interpBox.getSelectedId();
        menu.addItem (item);
    }

    auto preview = std::make_unique<PopupMenuPreview> (menu, editor.interpBox.getSelectedId() % 3 + 1,
                                                       editor.interpBox.getHeight());
    const auto box = editor.getLocalArea (&editor.interpBox, editor.interpBox.getLocalBounds());
    preview->setLookAndFeel (&editor.lnf);
    preview->setTransform (juce::AffineTransform::scale (editor.uiScale)
                               .translated ((float) box.getX(), (float) box.getY() - (float) preview->getHeight() * editor.uiScale));
    return preview;
}

struct EditorSheet : juce::Component
{
    explicit EditorSheet (const juce::NamedValueSet& options)
    {
        folder = qv::temporaryFolder()
                     .getChildFile ("quorvel-snapshot-" + juce::Uuid().toString());
        folder.createDirectory();

        auto scale = 1.0f;
        auto drawer = 0.0f;
        auto showBrowser = false, withLibrary = false;
        auto curveEditor = 0;
        auto interpMenu = false;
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
            else if (name == "curveEditor")
                curveEditor = juce::jlimit (0, 5, value.getIntValue());
            else if (name == "interpMenu")
                interpMenu = value.getIntValue() != 0;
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

        if (curveEditor > 0)
        {
            processor.setCurve (curveEditor - 1, bentShape());
            editor->openCurveEditor (curveEditor - 1);

            if (interpMenu)
            {
                interpPreview = openInterpMenu (*editor);
                addAndMakeVisible (*interpPreview);
            }
        }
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
    std::unique_ptr<PopupMenuPreview> interpPreview;
};
} // namespace

std::vector<CatalogueEntry> editorEntries()
{
    return {
        { "editor", "the whole editor on a processor of its own; uiScale=window scale (1), and any parameter "
                    "id=value in its own units (flton=1 envon=1 iron=1 switch the sections on); drawer=1 opens the matrix "
                    "drawer, drawer=0.5 stops its slide half way; library=1 a small preset library, browser=1 with the "
                    "preset browser open; curveEditor=1..5 opens the curve editor on that curve, bent, and interpMenu=1 "
                    "its interpolation list",
          [] (const juce::NamedValueSet& options) { return std::make_unique<EditorSheet> (options); } },
    };
}
} // namespace qv::snapshot
