// The whole editor in the middle of a dice roll, on a stepped clock: t=ms after the click (1500),
// seed=n for the roll (1), uiScale=s for the window (1). The OpenGL ripple has no screen here and
// stops at its first tick, so the picture shows what every display shows without it: the pulse,
// the sweep lights and the knobs gliding as the front passes them.
#include "SnapshotCatalogue.h"

#include "Clock.h"
#include "Platform.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

namespace qv::snapshot
{
namespace
{
struct EditorRollSheet : juce::Component
{
    explicit EditorRollSheet (const juce::NamedValueSet& options)
    {
        const auto option = [&options] (const char* name, double fallback)
        {
            return options.contains (name) ? options[name].toString().getDoubleValue() : fallback;
        };
        const auto scale = juce::jlimit (0.25f, 4.0f, (float) option ("uiScale", 1.0));
        const auto elapsed = juce::jlimit (0.0, 10000.0, option ("t", 1500.0));

        folder = qv::temporaryFolder()
                     .getChildFile ("quorvel-snapshot-" + juce::Uuid().toString());
        folder.createDirectory();

        processor.prepareToPlay (48000.0, 512);
        processor.seedDice ((juce::int64) option ("seed", 1.0));
        processor.setStateProperty ("alert", Phosphor::alert);

        {
            ScopedLibraryFolder library (folder);
            editor = std::make_unique<QuorvelAudioProcessorEditor> (processor);
        }

        editor->setSize (juce::roundToInt (980.0f * scale), juce::roundToInt (876.0f * scale));
        addAndMakeVisible (*editor);
        setSize (editor->getWidth(), editor->getHeight());

        // The click, then the posted roll; the lights wait for the stepped frames below.
        auto& e = *editor;
        const auto entries = processor.patchHistory.size();
        e.diceButton.onClick();
        e.sweepLights.stopTimer();

        for (int i = 0; i < 1000 && processor.patchHistory.size() == entries; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        e.sweepLights.stopTimer();
        e.rippleOverlay.timerCallback();

        // 60 frames a second up to the moment asked for.
        for (double t = 0.0; t + 1.0e-6 < elapsed;)
        {
            const auto step = juce::jmin (1000.0 / 60.0, elapsed - t);
            clock.advance (step);
            t += step;

            for (auto& pulse : e.rollPulses)
                if (pulse.isTimerRunning())
                    pulse.timerCallback();

            e.sweepLights.timerCallback();
        }

        for (auto& pulse : e.rollPulses)
            pulse.stopTimer();
        e.sweepLights.stopTimer();
        e.diceButton.stopTimer();
    }

    ~EditorRollSheet() override
    {
        editor.reset();
        folder.deleteRecursively();
    }

    // The pulses belong to the canvas's painting; drawn here over the editor in canvas units.
    void paintOverChildren (juce::Graphics& g) override
    {
        g.addTransform (editor->content.getTransform());
        g.setOrigin (editor->content.getPosition());

        for (const auto& pulse : editor->rollPulses)
            pulse.paint (g);
    }

    qv::Clock::Manual clock { 1000.0 };
    juce::File folder;
    QuorvelAudioProcessor processor;
    std::unique_ptr<QuorvelAudioProcessorEditor> editor;
};
} // namespace

std::vector<CatalogueEntry> editorRollEntries()
{
    return {
        { "editor-roll", "the editor during a dice roll on a stepped clock; t=ms after the click (1500), "
                         "seed=n (1), uiScale=window scale (1)",
          [] (const juce::NamedValueSet& options) { return std::make_unique<EditorRollSheet> (options); } },
    };
}
} // namespace qv::snapshot
