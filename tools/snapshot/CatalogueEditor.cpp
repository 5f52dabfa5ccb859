// The whole editor for the snapshot catalogue, on a processor of its own, its preset folders in
// a scratch folder. --scale renders it for a display of that density; --set uiScale=s sizes the
// window itself (980 x 876 times s), and --set id=value sets a parameter in its own units first
// (flton=1, envon=1 and iron=1 show every section switched on).
#include "SnapshotCatalogue.h"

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
        for (const auto& option : options)
        {
            const auto name = option.name.toString();
            const auto value = option.value.toString();

            if (name == "uiScale")
                scale = juce::jlimit (0.25f, 4.0f, value.getFloatValue());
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
        addAndMakeVisible (*editor);
        setSize (editor->getWidth(), editor->getHeight());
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
                    "id=value in its own units (flton=1 envon=1 iron=1 switch the sections on)",
          [] (const juce::NamedValueSet& options) { return std::make_unique<EditorSheet> (options); } },
    };
}
} // namespace qv::snapshot
