// The editor keeps "uiScale" and "alert" in the processor's state, which a host may replace on
// a thread of its own at any moment. Here a host thread restores states over and over while the
// message thread builds editors, lays them out (each full layout writes "uiScale"), writes "alert"
// as the LOGO does and reads both back. In the ThreadSanitizer build a race on the tree fails it;
// in every build the state after the race must be one of those restored, and a window opened on
// it must show it.
#include "EditorSizing.h"
#include "PluginEditor.h"
#include "PresetTestFixture.h"

#include <algorithm>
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
    const float writtenScales[] { 0.9f, 0.6f, 0.75f, 1.0f, 0.7f, 0.45f };

    for (int round = 0; round < 3; ++round)
    {
        auto editor = std::make_unique<QuorvelAudioProcessorEditor> (processor);

        for (int i = 0; i < 24; ++i)
        {
            const auto [w, h] = sizes[(size_t) i % std::size (sizes)];
            editor->setSize (w, h);
            editor->storeAlert (i % 3 == 0);
            // What is read back is a scale someone wrote: a restored state's or a layout's.
            const auto scale = editor->storedScale();
            EXPECT_TRUE (std::any_of (std::begin (writtenScales), std::end (writtenScales),
                                      [scale] (float s) { return std::abs (s - scale) < 0.01f; }))
                << scale;
            juce::ignoreUnused (editor->storedAlert());
            // What the restores left for the attachments arrives here.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        editor.reset();
    }

    // Let the host get a few restores in, however slow the build, and two more after the
    // window's last write, so that one whole restore comes after it.
    const auto wanted = juce::jmax (6, restores.load() + 2);
    while (restores.load() < wanted)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    stop = true;
    host.join();

    // The last restore wins whole: the state is one of the two written, not a mixture of them
    // and the window's writes.
    const auto savedAfterRestoring = [] (const juce::MemoryBlock& state)
    {
        QuorvelAudioProcessor reference;
        reference.setStateInformation (state.getData(), (int) state.getSize());
        juce::MemoryBlock saved;
        reference.getStateInformation (saved);
        return saved;
    };
    juce::MemoryBlock after;
    processor.getStateInformation (after);
    const auto isA = after == savedAfterRestoring (stateA), isB = after == savedAfterRestoring (stateB);
    ASSERT_TRUE (isA || isB) << "the state after the race is neither of the states restored";

    const auto cutoff = isA ? 300.0f : 2000.0f;
    const auto alert = isA;
    const auto scale = isA ? 0.9f : 0.6f;
    EXPECT_NEAR (valueOf ("cutoff"), cutoff, cutoff * 1.0e-4f);
    EXPECT_EQ ((bool) processor.getStateProperty ("alert"), alert);
    EXPECT_NEAR ((double) processor.getStateProperty ("uiScale"), scale, 1.0e-6);

    // A window opened now shows that state: its palette, its scale and the knob's value.
    QuorvelAudioProcessorEditor editor (processor);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    EXPECT_EQ (editor.ownPalette.alert, alert);
    // (The window keeps to whole pixels, which may move the scale by a pixel's worth.)
    EXPECT_NEAR (editor.uiScale, scale, 1.5f / 876.0f);
    EXPECT_NEAR (editor.getWidth(), 980.0f * scale, 1.0f);
    EXPECT_NEAR (editor.getHeight(), 876.0f * scale, 1.0f);

    const QuorvelAudioProcessorEditor::Knob* cutoffKnob = nullptr;
    for (const auto& knob : editor.knobs)
        if (knob->paramID == "cutoff")
            cutoffKnob = knob.get();
    ASSERT_NE (cutoffKnob, nullptr);
    EXPECT_NEAR (cutoffKnob->slider.getValue(), cutoff, cutoff * 1.0e-4);
}
