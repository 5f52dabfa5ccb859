#include "DiceAccess.h"
#include "HangGuard.h"
#include "PresetManager.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

// How a whole patch reaches the audio thread: taken whole from the tree when no write is under way,
// else the patch the latest write finished, so that writes following each other never starve it.
using namespace qvtest;

namespace
{
// One parameter played from a copy, as the processor plays each of its own.
struct OneValue
{
    OneValue()
    {
        value = qv::LiveValue (&source, 0.0f);
        played.play (value);
    }

    std::atomic<float> source { 1.0f };
    qv::LiveValue value;
    qv::PlayedParameters played;

    // A take as the audio thread makes one, with `during` run while it copies; whether it was taken.
    bool take (const std::function<void()>& during = {})
    {
        if (! played.take ([&] { if (during) during(); }))
            return false;
        played.commit();
        return true;
    }
};
} // namespace

TEST (PatchHandOver, ATakeThatAWriteOverlapsTakesNothingFromTheTree)
{
    OneValue one;
    one.source = 2.0f;
    ASSERT_TRUE (one.take());
    EXPECT_EQ (one.value.get(), 2.0f) << "a take with no write under way follows the tree";

    // A write that begins and ends while the take copies: what was copied may be half of it.
    EXPECT_FALSE (one.take ([&]
                            {
                                const qv::PlayedParameters::Write write (one.played);
                                one.source = 3.0f;
                            }));
    EXPECT_EQ (one.value.get(), 2.0f);

    // A write under way when the take begins, and one that begins while it copies.
    {
        const qv::PlayedParameters::Write write (one.played);
        one.source = 4.0f;
        EXPECT_FALSE (one.take());
    }
    std::optional<qv::PlayedParameters::Write> open;
    EXPECT_FALSE (one.take ([&] { open.emplace (one.played); }));
    open.reset();
    EXPECT_EQ (one.value.get(), 2.0f);

    ASSERT_TRUE (one.take());
    EXPECT_EQ (one.value.get(), 4.0f);
}

TEST (PatchHandOver, TheValuesAWriteFinishedArePlayedOnlyWhenNewer)
{
    OneValue one;
    qv::PlayedParameters::Values finished {};
    std::uint32_t serial = 0;
    {
        const qv::PlayedParameters::Write write (one.played);
        one.source = 5.0f;
        one.played.readSources (finished);
        serial = write.serial();
    }
    EXPECT_EQ (finished[0], 5.0f);

    // The next write began before any take: the values the first one finished are newer.
    {
        const qv::PlayedParameters::Write next (one.played);
        one.source = 6.0f;
        EXPECT_FALSE (one.take());
        ASSERT_TRUE (one.played.isNewer (serial));
        one.played.commit (finished, serial);
        EXPECT_EQ (one.value.get(), 5.0f);
        EXPECT_FALSE (one.played.isNewer (serial));
    }

    // A take from the tree after both writes is newer than either.
    ASSERT_TRUE (one.take());
    EXPECT_EQ (one.value.get(), 6.0f);
    EXPECT_FALSE (one.played.isNewer (serial));
}

namespace
{
using Change = std::function<void (QuorvelAudioProcessor&)>;

juce::MemoryBlock rolledState (int seed, bool withResponse)
{
    QuorvelAudioProcessor p;
    p.seedDice (seed);
    p.randomisePatch();
    setParam (p, "iron", withResponse ? 1.0f : 0.0f);
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}
} // namespace

TEST (PatchHandOver, BlocksPlayedWhileTheNextPatchIsWrittenPlayThePatchFinishedBefore)
{
    // Two whole patches written back to back, with no block between them (a script restoring
    // states in a loop, rolls queued on a slow machine): while the second is written, the audio
    // thread plays the first, just as a twin that never writes the second does. A block is played
    // after each of the second's writes; every one is the twin's to the bit. The first patch plays
    // no response: the stage loads a new one on a thread of its own, whenever a roll picks it.
    const auto first = rolledState (8, false), other = rolledState (9, true);
    const struct
    {
        const char* what;
        Change second;
    } cases[] {
        { "a roll", [] (QuorvelAudioProcessor& p) { p.randomisePatch(); } },
        { "an undo", [] (QuorvelAudioProcessor& p) { EXPECT_TRUE (p.undoPatch()); } },
        { "a restored state", [&other] (QuorvelAudioProcessor& p)
          { EXPECT_TRUE (p.restoreState (other.getData(), (int) other.getSize())); } },
        { "a factory preset", [] (QuorvelAudioProcessor& p) { EXPECT_TRUE (PresetManager::applyFactory (p.apvts, 6)); } },
    };

    constexpr int block = 256;
    const auto tone = sine (220.0, 0.25f, 48000.0, 3 * 48000);
    for (const auto& c : cases)
    {
        ProcessorHarness changing (48000.0, block), twin (48000.0, block);
        auto position = 0;
        const auto playBlock = [&]
        {
            juce::AudioBuffer<float> chunk (2, block);
            for (int ch = 0; ch < 2; ++ch)
                chunk.copyFrom (ch, 0, tone, ch, position % (tone.getNumSamples() - block), block);
            position += block;
            return ! sameToTheBit (changing.run (chunk), twin.run (chunk));
        };

        for (auto* h : { &changing, &twin })
        {
            h->processor.seedDice (21);
            h->processor.randomisePatch();
            h->set ("iron", 0.0f);
        }
        for (int b = 0; b < 40; ++b)
            playBlock();
        for (auto* h : { &changing, &twin })
            EXPECT_TRUE (h->processor.restoreState (first.getData(), (int) first.getSize()));

        const auto played = playWhileWritten (changing.processor, playBlock, c.second);
        EXPECT_GT (played.blocks, 20) << c.what;
        EXPECT_EQ (played.differing, 0) << c.what << ": of " << played.blocks << " blocks played while it was written";
    }
}

TEST (PatchHandOver, APatchSoundsTheSameWhereverInAControlPeriodItArrives)
{
    // The chain works its settings out once per control period (32 samples at 48 kHz), on a grid
    // counted across host blocks. A patch that arrives between two of its ticks is worked out at
    // once, so that the crossfade's first samples play it: the same change arriving on the grid and
    // half a period off it sounds the same from its first sample on. Both processors hear silence
    // before it, so nothing they held differs; the stages that run on their own clocks are off.
    constexpr double rate = 48000.0;
    constexpr int period = 32, block = 16;
    juce::MemoryBlock patch;
    {
        ProcessorHarness other (rate, block);
        for (const auto& [id, value] : { std::pair { "cutoff", 300.0f }, { "res", 0.85f }, { "mix", 0.7f }, { "output", -3.0f }, { "flton", 1.0f }, { "fltfreq", 2000.0f }, { "autolevel", 0.0f } })
            other.set (id, value);
        other.processor.getStateInformation (patch);
    }
    const auto tone = sine (220.0, 0.25f, rate, 4800);

    const auto renderFrom = [&] (int silentSamples)
    {
        ProcessorHarness h (rate, block);
        h.set ("autolevel", 0.0f);
        h.run (silence (silentSamples), block);
        EXPECT_TRUE (h.processor.restoreState (patch.getData(), (int) patch.getSize()));
        return h.run (tone, block);
    };

    const auto onGrid = renderFrom (100 * period);
    const auto offGrid = renderFrom (100 * period + block);
    ASSERT_GT (rms (onGrid, 0, 0, onGrid.getNumSamples()), 0.01);

    auto worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < onGrid.getNumSamples(); ++i)
            worst = juce::jmax (worst, (double) std::abs (onGrid.getSample (ch, i) - offGrid.getSample (ch, i)));
    EXPECT_LT (worst, 1.0e-6) << "the change arriving between ticks played differently";
}

namespace
{
// Which of two patches the values are, 0 or 1, or -1 when they hold some of each or neither. A value
// restored through a skewed parameter may come back a few float steps from where it was.
int wholePatch (const float* values, const std::array<std::vector<float>, 2>& patches)
{
    std::array<bool, 2> all { true, true };
    for (size_t i = 0; i < patches[0].size(); ++i)
        for (size_t k = 0; k < 2; ++k)
            all[k] = all[k] && std::abs (values[i] - patches[k][i]) <= 1.0e-5f * std::abs (patches[k][i]);
    return all[0] ? 0 : (all[1] ? 1 : -1);
}
} // namespace

TEST (PatchHandOver, HistoryStepsInALoopHandOverOnlyWholePatches)
{
    // Undo and redo in a loop on the message thread, each a whole patch written in a fraction of a
    // millisecond, while another thread plays short blocks as fast as it can: after every block the
    // values it plays are all of one patch or all of the other, never some of each. Built with
    // ThreadSanitizer in CI, where the hand-over of the finished patches runs on two threads.
    ProcessorHarness h (48000.0, 64, ProcessorHarness::Timing::realtime);
    auto& p = h.processor;
    p.seedDice (31);
    p.randomisePatch();

    // Both patches as the tree holds them once restored.
    std::array<std::vector<float>, 2> patches;
    const auto treeValues = [&p]
    {
        std::vector<float> values;
        DiceAccess::forEachPlayed (p, [&] (const qv::LiveValue& v) { values.push_back (v.inTree().get()); });
        return values;
    };
    ASSERT_TRUE (p.undoPatch());
    patches[0] = treeValues();
    ASSERT_TRUE (p.redoPatch());
    patches[1] = treeValues();
    ASSERT_NE (patches[0], patches[1]);
    const auto count = patches[0].size();

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, torn { 0 }, switches { 0 };
    std::thread audio ([&]
                       {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        std::array<float, qv::PlayedParameters::capacity> played {};
        auto last = -1;
        while (! stop.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    buffer.setSample (ch, i, 0.1f * std::sin (0.05f * (float) i));
            p.processBlock (buffer, midi);

            size_t n = 0;
            DiceAccess::forEachPlayed (p, [&] (const qv::LiveValue& v) { played[n++] = v.get(); });
            const auto which = wholePatch (played.data(), patches);
            if (which < 0)
                ++torn;
            else if (which != last && last >= 0)
                ++switches;
            if (which >= 0)
                last = which;
            ++blocks;
        } });

    // As many steps as it takes for the audio thread to play a few hundred blocks among them, and
    // to hear a few patches change.
    auto steps = 0;
    const auto played = waitWhileProgressing ([&] { return blocks.load() >= 400 && switches.load() >= 3; },
                                              [&]
                                              {
                                                  if (steps++ % 2 == 0)
                                                      p.undoPatch();
                                                  else
                                                      p.redoPatch();
                                              },
                                              [&] { return blocks.load(); });
    stop = true;
    audio.join();

    ASSERT_TRUE (played) << "the audio thread stopped playing, or heard " << switches.load() << " patches change in "
                         << steps << " steps";
    EXPECT_EQ (torn.load(), 0) << "of " << blocks.load() << " blocks played among " << steps << " steps of " << count << " values";
}
