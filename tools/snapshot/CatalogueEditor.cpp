// The whole editor for the snapshot catalogue, on a processor of its own, its preset folders in
// a scratch folder. --scale renders it for a display of that density; --set uiScale=s sizes the
// window itself (980 x 876 times s), and --set id=value sets a parameter in its own units first
// (flton=1, envon=1 and iron=1 show every section switched on). --set drawer=p slides the matrix
// drawer out to p (1: open, as it rests; between 0 and 1: the frame of the slide at that point).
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
        for (const auto& option : options)
        {
            const auto name = option.name.toString();
            const auto value = option.value.toString();

            if (name == "uiScale")
                scale = juce::jlimit (0.25f, 4.0f, value.getFloatValue());
            else if (name == "drawer")
                drawer = juce::jlimit (0.0f, 1.0f, value.getFloatValue());
            else if (auto* parameter = processor.apvts.getParameter (name))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (value.getFloatValue()));
        }

        // The palette the renderer asked for is the one the editor restores.
        processor.setStateProperty ("alert", Phosphor::alert);

        {
            ScopedLibraryFolder library (folder);
            editor = std::make_unique<QuorvelAudioProcessorEditor> (processor);
        }

        // The window at exactly that scale, whatever display this runs on.
        editor->setSize (juce::roundToInt (980.0f * scale), juce::roundToInt (876.0f * scale));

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
                    "drawer, drawer=0.5 stops its slide half way",
          [] (const juce::NamedValueSet& options) { return std::make_unique<EditorSheet> (options); } },
    };
}
} // namespace qv::snapshot
