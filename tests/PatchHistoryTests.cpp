#include "DiceAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace qvtest;

namespace
{
// Restored values are exact but for the last float steps of skewed parameters (see differences).
constexpr float restoreTolerance = 1e-6f;

class PatchHistory : public ::testing::Test
{
protected:
    PatchHistory() { processor.seedDice (11); }

    int size() const { return (int) processor.patchHistory.size(); }

    // Takes the patch-changed flag as the audio thread would.
    bool takeFlag() { return processor.patchChanged.exchange (false); }

    QuorvelAudioProcessor processor;
};
} // namespace

TEST_F (PatchHistory, RollUndoRedoAndTheRedoTail)
{
    EXPECT_EQ (size(), 0);
    EXPECT_EQ (processor.historyIndex, -1);
    EXPECT_FALSE (processor.undoPatch());
    EXPECT_FALSE (processor.redoPatch());
    EXPECT_FALSE (takeFlag());

    const auto before = allValues (processor);
    const auto beforeCurves = curveTexts (processor);
    const auto beforeIr = processor.currentIrRef();

    // One roll records the patch before it and the one it made.
    processor.randomisePatch();
    EXPECT_EQ (size(), 2);
    EXPECT_EQ (processor.historyIndex, 1);
    EXPECT_TRUE (takeFlag());

    const auto rolled = allValues (processor);
    const auto rolledCurves = curveTexts (processor);
    const auto rolledIr = processor.currentIrRef();
    ASSERT_NE (rolled, before);
    ASSERT_NE (rolledCurves, beforeCurves);
    ASSERT_NE (rolledIr, beforeIr);

    // Undo brings back the patch before the roll exactly: parameters, curves and response.
    processor.levelCorrectionDb = 4.0f;
    ASSERT_TRUE (processor.undoPatch());
    EXPECT_EQ (processor.historyIndex, 0);
    EXPECT_EQ (differences (allValues (processor), before, restoreTolerance), "");
    EXPECT_EQ (curveTexts (processor), beforeCurves);
    EXPECT_EQ (processor.currentIrRef(), beforeIr);
    EXPECT_TRUE (takeFlag());
    EXPECT_EQ (processor.levelCorrectionDb.load(), 0.0f);
    EXPECT_FALSE (processor.undoPatch());

    // Nothing changed since the restore: a capture finds the entry it is on and adds nothing.
    processor.capturePatchState();
    EXPECT_EQ (size(), 2);
    EXPECT_EQ (processor.historyIndex, 0);

    ASSERT_TRUE (processor.redoPatch());
    EXPECT_EQ (processor.historyIndex, 1);
    EXPECT_EQ (differences (allValues (processor), rolled, restoreTolerance), "");
    EXPECT_EQ (curveTexts (processor), rolledCurves);
    EXPECT_EQ (processor.currentIrRef(), rolledIr);
    EXPECT_TRUE (takeFlag());
    EXPECT_FALSE (processor.redoPatch());
    processor.capturePatchState();
    EXPECT_EQ (size(), 2);

    // A roll after an undo drops the redo branch: its first capture finds entry 0 unchanged.
    ASSERT_TRUE (processor.undoPatch());
    processor.randomisePatch();
    EXPECT_EQ (size(), 2);
    EXPECT_EQ (processor.historyIndex, 1);
    EXPECT_NE (allValues (processor), rolled);
    EXPECT_TRUE (processor.undoPatch());
    EXPECT_EQ (differences (allValues (processor), before, restoreTolerance), "");

    // Two rolls, one undo and a third roll hold three entries.
    processor.redoPatch();
    processor.randomisePatch();
    EXPECT_EQ (size(), 3);
    ASSERT_TRUE (processor.undoPatch());
    processor.randomisePatch();
    EXPECT_EQ (size(), 3);
    EXPECT_EQ (processor.historyIndex, 2);
}

TEST_F (PatchHistory, ThirtyRollsKeepTwentyFourEntriesAndTwentyThreeUndos)
{
    for (int i = 0; i < 30; ++i)
        processor.randomisePatch();

    EXPECT_EQ (size(), QuorvelAudioProcessor::maxHistoryEntries);
    EXPECT_EQ (processor.historyIndex, 23);

    const auto latest = allValues (processor);
    int undos = 0;
    while (processor.undoPatch())
        ++undos;
    EXPECT_EQ (undos, 23);
    EXPECT_EQ (processor.historyIndex, 0);

    while (processor.redoPatch()) {}
    EXPECT_EQ (processor.historyIndex, 23);
    EXPECT_EQ (differences (allValues (processor), latest, restoreTolerance), "");

    // Stepping through the whole history and back added nothing.
    processor.capturePatchState();
    EXPECT_EQ (size(), QuorvelAudioProcessor::maxHistoryEntries);
}

TEST_F (PatchHistory, RestoreOutsideTheHistoryDoesNothing)
{
    processor.randomisePatch();
    processor.randomisePatch();
    takeFlag();
    processor.levelCorrectionDb = 2.5f;

    const auto current = patchOf (processor);
    for (int index : { -1, 3, 24, 1000, -7 })
    {
        processor.historyIndex = index;
        processor.restorePatchState();
        EXPECT_TRUE (patchOf (processor).isEquivalentTo (current)) << "index " << index;
        EXPECT_FALSE (takeFlag()) << "index " << index;
        EXPECT_EQ (processor.levelCorrectionDb.load(), 2.5f) << "index " << index;
        EXPECT_EQ (size(), 3) << "index " << index;
    }
}

TEST_F (PatchHistory, WindowSettingsAreNeitherComparedNorRestored)
{
    auto& state = processor.apvts.state;
    state.setProperty ("uiScale", 1.25, nullptr);
    state.setProperty ("alert", true, nullptr);

    processor.randomisePatch();
    for (const auto& entry : processor.patchHistory)
    {
        EXPECT_FALSE (entry.hasProperty ("uiScale"));
        EXPECT_FALSE (entry.hasProperty ("alert"));
    }

    // The user changes only the window: that is no new patch.
    state.setProperty ("uiScale", 0.9, nullptr);
    state.removeProperty ("alert", nullptr);
    processor.capturePatchState();
    EXPECT_EQ (size(), 2);

    // Undo and redo leave the window as the user has it now.
    ASSERT_TRUE (processor.undoPatch());
    EXPECT_EQ ((double) state.getProperty ("uiScale"), 0.9);
    EXPECT_FALSE (state.hasProperty ("alert"));

    state.setProperty ("alert", true, nullptr);
    ASSERT_TRUE (processor.redoPatch());
    EXPECT_EQ ((double) state.getProperty ("uiScale"), 0.9);
    EXPECT_TRUE ((bool) state.getProperty ("alert"));
}

// A roll is no preset's: it drops the metadata of the preset it came from. Each entry keeps the
// standing it was recorded with, so undoing every roll gives back the preset, metadata and all,
// and a redo the roll again.
TEST_F (PatchHistory, EntriesKeepTheirStandingAndMetadata)
{
    using Standing = QuorvelAudioProcessor::PresetStanding;

    QuorvelAudioProcessor other;
    setParam (other, "cutoff", 1234.0f);
    juce::MemoryBlock project;
    other.getStateInformation (project);

    struct Case
    {
        const char* what;
        std::function<void()> before;
        Standing standing;
    };
    const Case cases[] {
        { "a preset", [this] { processor.notePresetApplied(); }, Standing::preset },
        { "a host's restore", [&] { processor.setStateInformation (project.getData(), (int) project.getSize()); }, Standing::restored },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.patchHistory.clear();
        processor.historyIndex = -1;
        c.before();
        processor.setStateProperty ("rating", 5);
        processor.setStateProperty ("author", "Me");
        ASSERT_EQ (processor.presetStanding(), c.standing);

        processor.randomisePatch();
        EXPECT_EQ (processor.presetStanding(), Standing::rolled);
        for (auto* name : QuorvelAudioProcessor::presetMetadata)
            EXPECT_TRUE (processor.getStateProperty (name).isVoid()) << name;
        processor.randomisePatch();

        ASSERT_TRUE (processor.undoPatch());
        EXPECT_EQ (processor.presetStanding(), Standing::rolled) << "the first roll's entry";
        EXPECT_TRUE (processor.getStateProperty ("rating").isVoid());

        ASSERT_TRUE (processor.undoPatch());
        EXPECT_EQ (processor.presetStanding(), c.standing) << "back where the rolls began";
        EXPECT_EQ ((int) processor.getStateProperty ("rating"), 5);
        EXPECT_EQ (processor.getStateProperty ("author").toString(), "Me");

        ASSERT_TRUE (processor.redoPatch());
        EXPECT_EQ (processor.presetStanding(), Standing::rolled);
        EXPECT_TRUE (processor.getStateProperty ("author").isVoid());
    }

    // A history set from outside has no standings: its entries count as rolls.
    processor.notePresetApplied();
    processor.patchHistory.assign (2, processor.copyStateTree());
    processor.historyIndex = 0;
    processor.restorePatchState();
    EXPECT_EQ (processor.presetStanding(), Standing::rolled);
}

TEST_F (PatchHistory, EntriesAreIndependentOfTheLiveTree)
{
    processor.randomisePatch();
    ASSERT_TRUE (processor.undoPatch());

    const auto entry = processor.patchHistory[0].createCopy();
    setParam (processor, "cutoff", 5000.0f);
    processor.apvts.state.setProperty ("presetName", "Edited", nullptr);
    processor.apvts.copyState(); // flushes the parameter into the live tree

    EXPECT_TRUE (processor.patchHistory[0].isEquivalentTo (entry));
    EXPECT_NE (processor.patchHistory[0], processor.apvts.state);
}

TEST_F (PatchHistory, StateLoadedBetweenRollsIsRecordedFirst)
{
    processor.randomisePatch();

    // A preset or host state replaces the patch; the next roll records it before rolling.
    QuorvelAudioProcessor other;
    setParam (other, "cutoff", 1234.0f);
    juce::MemoryBlock blob;
    other.getStateInformation (blob);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    const auto loaded = allValues (processor);

    processor.randomisePatch();
    EXPECT_EQ (size(), 4);
    ASSERT_TRUE (processor.undoPatch());
    EXPECT_EQ (differences (allValues (processor), loaded, restoreTolerance), "");
}

TEST_F (PatchHistory, HostSavingOnAnotherThreadWhileTheUserStepsSavesWholePatches)
{
    processor.randomisePatch();

    // Each entry as a host's save would hold it: the parameter values and the curve texts.
    using Saved = std::pair<std::map<juce::String, float>, juce::StringArray>;
    const auto read = [] (const juce::ValueTree& tree)
    {
        Saved saved;
        for (const auto& child : tree)
            saved.first[child.getProperty ("id").toString()] = (float) (double) child.getProperty ("value");
        for (int n = 1; n <= qv::numCurves; ++n)
            saved.second.add (tree.getProperty ("curve" + juce::String (n)).toString());
        return saved;
    };

    std::atomic<bool> done { false };
    std::atomic<int> saveCount { 0 };
    std::vector<Saved> saves;
    std::thread host ([&]
    {
        while (! done.load())
        {
            juce::MemoryBlock blob;
            processor.getStateInformation (blob);
            if (auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()))
                saves.push_back (read (juce::ValueTree::fromXml (*xml)));
            ++saveCount;
        }
    });

    // At least 40 steps, and on until the host has saved a few times: on a busy machine its thread
    // may not get to run while the first 40 go by.
    for (int step = 0; step < 40 || saveCount.load() < 5; ++step)
        (step % 2 == 0) ? processor.undoPatch() : processor.redoPatch();

    done = true;
    host.join();

    const Saved entries[] { read (processor.patchHistory[0]), read (processor.patchHistory[1]) };
    ASSERT_FALSE (saves.empty());
    for (size_t i = 0; i < saves.size(); ++i)
    {
        const auto matches = [&] (const Saved& entry)
        {
            return saves[i].second == entry.second && differences (saves[i].first, entry.first, restoreTolerance).isEmpty();
        };
        EXPECT_TRUE (matches (entries[0]) || matches (entries[1])) << "save " << i << " mixes two patches";
    }
}

// What the editor's undo and redo buttons show, and the count by which it tells a host's restore
// from its own changes: every whole-state replacement adds one, nothing else does.
TEST_F (PatchHistory, UndoRedoAvailabilityAndTheReplacementCount)
{
    auto expectButtons = [this] (bool undo, bool redo, const char* when)
    {
        EXPECT_EQ (processor.canUndoPatch(), undo) << when;
        EXPECT_EQ (processor.canRedoPatch(), redo) << when;
    };
    auto count = [this] { return processor.stateReplacements(); };

    expectButtons (false, false, "fresh");
    EXPECT_EQ (count(), 0u);

    processor.randomisePatch();
    expectButtons (true, false, "after a roll");
    processor.randomisePatch();
    EXPECT_EQ (count(), 0u) << "a roll sets parameters; it replaces no state";

    ASSERT_TRUE (processor.undoPatch());
    expectButtons (true, true, "one step back");
    EXPECT_EQ (count(), 1u);
    ASSERT_TRUE (processor.undoPatch());
    expectButtons (false, true, "at the oldest entry");
    EXPECT_FALSE (processor.undoPatch());
    EXPECT_EQ (count(), 2u) << "a step that cannot be made replaces nothing";

    ASSERT_TRUE (processor.redoPatch());
    ASSERT_TRUE (processor.redoPatch());
    expectButtons (true, false, "back at the newest");
    EXPECT_EQ (count(), 4u);

    // The editor may move the index itself and restore.
    processor.historyIndex = 0;
    processor.restorePatchState();
    expectButtons (false, true, "index moved by hand");
    EXPECT_EQ (count(), 5u);

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (count(), 6u) << "a host's restore or a user preset";
    processor.setStateInformation ("junk", 4);
    EXPECT_EQ (count(), 6u) << "a rejected blob replaces nothing";
    expectButtons (false, true, "a restore leaves the history as it was");
}
