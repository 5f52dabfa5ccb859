// The editor keeps "uiScale" and "alert" in the processor's state, which a host may replace on
// a thread of its own at any moment. Here a host thread restores states over and over while the
// message thread builds editors, lays them out (each full layout writes "uiScale"), writes "alert"
// as the LOGO does and reads both back. In the ThreadSanitizer build a race on the tree fails it.
#include "EditorSizing.h"
#include "PluginEditor.h"
#include "PresetTestFixture.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
juce::MemoryBlock stateWith (QuorvelAudioProcessor& p, float cutoff, bool alert, double scale)
{
    qvtest::setParam (p, "cutoff", cutoff);
    p.setStateProperty ("alert", alert);
    p.setStateProperty ("uiScale", scale);
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

class EditorStateThread : public PresetFixture
{
};
} // namespace

TEST_F (EditorStateThread, LayoutsAndPaletteWritesWhileAHostRestoresStates)
{
    const auto stateA = stateWith (processor, 300.0f, true, 0.9);
    const auto stateB = stateWith (processor, 2000.0f, false, 0.6);
    const qv::EditorSizing::ScopedDisplayArea display ({ 0, 25, 1920, 1055 });

    std::atomic<bool> stop { false };
    std::atomic<int> restores { 0 };

    std::thread host ([&]
    {
        while (! stop.load())
        {
            const auto& state = restores.load() % 2 == 0 ? stateA : stateB;
            processor.setStateInformation (state.getData(), (int) state.getSize());
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            ++restores;
        }
    });

    const std::pair<int, int> sizes[] { { 735, 657 }, { 980, 876 }, { 686, 613 }, { 441, 394 } };

    for (int round = 0; round < 3; ++round)
    {
        auto editor = std::make_unique<QuorvelAudioProcessorEditor> (processor);

        for (int i = 0; i < 24; ++i)
        {
            const auto [w, h] = sizes[(size_t) i % std::size (sizes)];
            editor->setSize (w, h);
            editor->storeAlert (i % 3 == 0);
            const auto scale = editor->storedScale();
            EXPECT_TRUE (scale > 0.0f && scale <= 2.0f) << scale;
            juce::ignoreUnused (editor->storedAlert());
            // What the restores left for the attachments arrives here.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        editor.reset();
    }

    // Let the host get a few restores in, however slow the build.
    while (restores.load() < 6)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    stop = true;
    host.join();

    // Whatever the last restore brought, the values read back are the state's own.
    const auto scale = (double) processor.getStateProperty ("uiScale");
    EXPECT_TRUE (scale > 0.0 && scale <= 2.0) << scale;
}
