#include "DiceAccess.h"
#include "HangGuard.h"
#include "OutputCeiling.h"
#include "PresetManager.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// The audio thread and the message thread on one processor at once, as in a host with the editor
// open: curves handed over, published values read, states restored and dice rolled and undone
// (each raising the patch flag), impulse responses switched and parameters moved while blocks run. Built with ThreadSanitizer in
// CI, where any unsynchronised access between the two fails the run.
namespace
{
void runMessageThreadWorkDuringPlayback (qv::ConvolutionEngine::Kind kind)
{
    qvtest::ProcessorHarness h (48000.0, 256, qvtest::ProcessorHarness::Timing::realtime);
    auto& processor = h.processor;
    if (kind != processor.convolver.convolution.getKind())
    {
        processor.convolver.convolution.setKind (kind);
        processor.prepareToPlay (48000.0, 256);
    }

    for (const auto* id : { "flton", "envon", "autolevel", "iron", "clip" })
        h.set (id, 1.0f);
    for (int row = 1; row <= qv::numModRows; ++row)
    {
        h.set (qv::modParamId (row, "src"), (float) (1 + (row - 1) % qv::numCurves));
        h.set (qv::modParamId (row, "dst"), (float) row);
        h.set (qv::modParamId (row, "amt"), 0.5f);
    }
    h.playHead.playing = true;

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    std::atomic<bool> stop { false }, badOutput { false };
    std::atomic<int> blocks { 0 };

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (4);
        while (! stop.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! (std::abs (buffer.getSample (ch, i)) <= qvtest::outputCeiling))
                        badOutput = true;
            ++blocks;
        }
    });

    juce::Random random (8);
    const auto& irNames = QuorvelAudioProcessor::factoryImpulseNames();
    float sink = 0.0f;
    auto playing = true;

    for (int round = 0; round < 24; ++round)
    {
        qv::Curve curve;
        curve.numPoints = 2 + random.nextInt (8);
        for (int i = 0; i < curve.numPoints; ++i)
            curve.points[(size_t) i] = { random.nextFloat(), random.nextFloat(), 0.0f };
        curve.sort();
        processor.setCurve (round % qv::numCurves, curve);

        // What the editor's refresh reads.
        for (int i = 0; i < qv::numCurves; ++i)
        {
            sink += processor.readCurve (i).valueAt (0.5f);
            sink += processor.curvePlayheads[(size_t) i].load();
        }
        for (auto& v : processor.modulatedValues)
            sink += v.load();
        sink += processor.currentParams().freq + processor.clipReductionDb.load() + processor.envelopeLevel.load()
                + processor.resonatorLevel.load() + processor.outputLevel.load() + processor.levelCorrectionDb.load();

        processor.apvts.getParameter ("cutoff")->setValueNotifyingHost (random.nextFloat());
        if (round % 6 == 2)
            processor.loadImpulseRef ("factory:" + irNames[round % irNames.size()]);
        if (round % 6 == 4)
            processor.setStateInformation (state.getData(), (int) state.getSize());
        if (round % 6 == 5)
            processor.getStateInformation (state);
        if (round % 8 == 3)
            processor.randomisePatch();
        if (round % 8 == 6)
            processor.undoPatch();

        // Let a few blocks run between rounds, however slow the build.
        const auto target = blocks.load() + 3;
        playing = qvtest::waitWhileProgressing ([&] { return blocks.load() >= target; }, [] { std::this_thread::yield(); },
                                                [&] { return blocks.load(); });
        if (! playing)
            break;
    }

    stop = true;
    audioThread.join();
    ASSERT_TRUE (playing) << "the audio thread stopped playing";

    EXPECT_FALSE (badOutput.load()) << "an output sample was not finite or above the ceiling";
    EXPECT_TRUE (std::isfinite (sink));
}
} // namespace

TEST (ThreadHandoff, MessageThreadWorkDuringPlayback)
{
    runMessageThreadWorkDuringPlayback (qv::ConvolutionEngine::defaultKind);
}

// With JUCE's engine the message thread reads each response and the audio thread hands it over.
TEST (ThreadHandoff, MessageThreadWorkDuringPlaybackWithJucesConvolution)
{
    runMessageThreadWorkDuringPlayback (qv::ConvolutionEngine::Kind::juce);
}

namespace
{
// A 220 Hz sine at -12 dBFS, block by block: block b of every run is the same.
void fillToneBlock (juce::AudioBuffer<float>& buffer, int index)
{
    const auto length = buffer.getNumSamples();
    for (int i = 0; i < length; ++i)
    {
        const auto n = (double) index * length + i;
        const auto x = (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * n / 48000.0));
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, x);
    }
}

using MakeChange = std::function<void (QuorvelAudioProcessor&, int)>;

// Makes `changes` changes on this thread (change k by makeChange (processor, k), named by nameOf (k))
// while another thread plays a tone in real time, as a host does, each once the one before has been
// heard and `apart` blocks more have played. Each change is judged against the same changes made
// between blocks, at the blocks they were heard in: its first 20 ms are never more than 1 dB louder
// than the louder of the two patches over the 0.2 s around it, however the threads are scheduled.
// The response stage loads on a thread of its own, and a roll's response may come before its patch:
// the patch before, as it played just before the change, counts too.
void hearChangesMadeWhileAudioPlays (int seed, int changes, const MakeChange& makeChange,
                                     const std::function<juce::String (int)>& nameOf)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    constexpr int apart = 44; // blocks from one change heard to the next change
    constexpr int around = 9600; // 0.2 s
    constexpr int heard = 960; // 20 ms
    constexpr int heardBlocks = (heard + block - 1) / block;
    constexpr int notHeardAfter = 400; // blocks (2.1 s): a change not heard by then never is

    std::vector<int> heardAt ((size_t) changes); // the block each change was first heard in
    // Per change, two channels: the blocks before the change, then the blocks from it on.
    juce::AudioBuffer<float> heardAround (2 * changes, 2 * heardBlocks * block);
    std::atomic<int> blocksPlayed { 0 }, changesHeard { 0 };
    std::atomic<bool> stop { false };

    qvtest::ProcessorHarness h (rate, block, qvtest::ProcessorHarness::Timing::realtime);
    h.processor.seedDice (seed);

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, block), recent (2, heardBlocks * block);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> (block / rate);
        auto due = std::chrono::steady_clock::now();
        auto wasCrossfading = false;
        int recording = 0;
        for (int b = 0; ! stop.load(); ++b)
        {
            fillToneBlock (buffer, b);
            h.processor.processBlock (buffer, midi);

            // A change is heard from the block whose start began the crossfade to it.
            const auto k = changesHeard.load (std::memory_order_relaxed);
            const auto crossfading = DiceAccess::crossfading (h.processor);
            if (crossfading && ! wasCrossfading && recording == 0 && k < changes)
            {
                heardAt[(size_t) k] = b;
                recording = heardBlocks;
                for (int j = 0; j < heardBlocks; ++j)
                    for (int ch = 0; ch < 2; ++ch)
                        heardAround.copyFrom (2 * k + ch, j * block, recent, ch, (b + j) % heardBlocks * block, block);
            }
            wasCrossfading = crossfading;
            if (recording > 0)
            {
                const auto offset = (2 * heardBlocks - recording) * block;
                for (int ch = 0; ch < 2; ++ch)
                    heardAround.copyFrom (2 * k + ch, offset, buffer, ch, 0, block);
                if (--recording == 0)
                    changesHeard.store (k + 1, std::memory_order_release);
            }
            for (int ch = 0; ch < 2; ++ch)
                recent.copyFrom (ch, b % heardBlocks * block, buffer, ch, 0, block);
            blocksPlayed.store (b + 1, std::memory_order_release);

            // A late block follows at once, as a host catching up.
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (due);
        }
    });

    const auto pause = [] { std::this_thread::sleep_for (std::chrono::milliseconds (1)); };
    const auto played = [&] { return blocksPlayed.load (std::memory_order_acquire); };
    auto allHeard = true, playing = true;
    for (int k = 0; k < changes && allHeard && playing; ++k)
    {
        const auto from = k == 0 ? apart : heardAt[(size_t) k - 1] + apart;
        playing = qvtest::waitWhileProgressing ([&] { return played() >= from; }, pause, played);
        makeChange (h.processor, k);
        const auto madeAt = played();
        const auto isHeard = [&] { return changesHeard.load (std::memory_order_acquire) > k; };
        playing = playing
                  && qvtest::waitWhileProgressing ([&] { return isHeard() || played() > madeAt + notHeardAfter; }, pause, played);
        allHeard = isHeard();
    }
    stop = true;
    audioThread.join();
    ASSERT_TRUE (playing) << "the audio thread stopped playing";
    ASSERT_TRUE (allHeard) << "the audio thread did not hear change " << changesHeard.load() + 1 << ", "
                           << nameOf (changesHeard.load());

    // The same changes between blocks, at the blocks they were heard in.
    qvtest::ProcessorHarness between (rate, block);
    between.processor.seedDice (seed);
    const auto blocks = heardAt.back() + apart;
    juce::AudioBuffer<float> reference (2, blocks * block);
    juce::MidiBuffer midi;
    for (int b = 0, k = 0; b < blocks; ++b)
    {
        if (k < changes && b == heardAt[(size_t) k])
            makeChange (between.processor, k++);
        juce::AudioBuffer<float> chunk (reference.getArrayOfWritePointers(), 2, b * block, block);
        fillToneBlock (chunk, b);
        between.processor.processBlock (chunk, midi);
    }

    auto worst = -100.0, gapToBetween = 0.0;
    for (int k = 0; k < changes; ++k)
    {
        const auto at = heardAt[(size_t) k] * block;
        const juce::AudioBuffer<float> played (heardAround.getArrayOfWritePointers() + 2 * k, 2, 2 * heardBlocks * block);
        auto loudest = qvtest::levelDb (played, heardBlocks * block - heard, heard);
        for (int from = at - around; from + heard <= at + around; from += 240)
            loudest = juce::jmax (loudest, qvtest::levelDb (reference, from, heard));

        const auto heardDb = qvtest::levelDb (played, heardBlocks * block, heard);
        EXPECT_LE (heardDb, loudest + 1.0) << nameOf (k) << ": " << heardDb << " dB where the patches play at up to "
                                           << loudest << " dB";
        worst = juce::jmax (worst, heardDb - loudest);
        gapToBetween = juce::jmax (gapToBetween, std::abs (heardDb - qvtest::levelDb (reference, at, heard)));
    }
    std::cout << "[          ] the first 20 ms of a change: at most " << worst << " dB over the louder patch, within "
              << gapToBetween << " dB of the same change between blocks\n";
}
} // namespace

TEST (ThreadHandoff, APatchChangedWhileAudioPlaysIsHeardAtItsMatchedLevelFromItsFirstBlock)
{
    // The dice and the history steps: 24 rolls, then 3 undos and 3 redos. A roll sets a hundred
    // parameters and levels the patch, which takes milliseconds: the audio plays the patch before
    // until the new one is whole, with the gain that matches it. When the new patch played at the
    // old one's gain until its level match was done, 6 of these 30 changes were louder than both
    // patches, by 3 to 12 dB.
    constexpr int rolls = 24, steps = 3;
    hearChangesMadeWhileAudioPlays (
        11, rolls + 2 * steps,
        [] (QuorvelAudioProcessor& p, int k)
        {
            if (k < rolls)
                p.randomisePatch();
            else if (k < rolls + steps)
                p.undoPatch();
            else
                p.redoPatch();
        },
        [] (int k) { return (k < rolls ? "roll " : (k < rolls + steps ? "undo " : "redo ")) + juce::String (k + 1); });
}

TEST (ThreadHandoff, ARolledPatchAndTheResponseItAskedForStartInTheSameBlock)
{
    // A roll asks for a response inside its write, and the stage builds it on a thread of its own,
    // a few milliseconds (a busy machine: hundreds) after the patch is whole. Played in real time,
    // the new patch and its response start together, as they do offline: when the patch started
    // first, it played through the patch before's response until its own was built, and a patch
    // under test here then started up to 1.4 dB louder than both.
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    qvtest::ProcessorHarness h (rate, block, qvtest::ProcessorHarness::Timing::realtime);
    h.processor.seedDice (5);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    auto b = 0;
    const auto play = [&]
    {
        fillToneBlock (buffer, b++);
        h.processor.processBlock (buffer, midi);
        std::this_thread::sleep_for (std::chrono::duration<double> (block / rate));
    };
    auto& engine = h.processor.convolver.convolution;

    for (int roll = 0; roll < 4; ++roll)
    {
        for (int i = 0; i < 40 || engine.isLoading() || DiceAccess::crossfading (h.processor); ++i)
            play();
        h.processor.randomisePatch();
        ASSERT_TRUE (engine.isLoading()) << "roll " << roll << " asked for no response";

        int patchAt = -1, responseAt = -1;
        for (int i = 0; i < 400 && (patchAt < 0 || responseAt < 0); ++i)
        {
            play();
            if (patchAt < 0 && DiceAccess::crossfading (h.processor))
                patchAt = i;
            if (responseAt < 0 && ! engine.isLoading())
                responseAt = i;
        }
        ASSERT_GE (patchAt, 0) << "roll " << roll << " was never heard";
        // A build that outlasts the wait (1 s of audio) lets the patch go first: a machine far too busy.
        if (patchAt * block >= (int) rate - block)
            continue;
        EXPECT_EQ (patchAt, responseAt) << "roll " << roll << ": the block that started the patch and the one that took its response";
    }
}

TEST (ThreadHandoff, AFactoryPresetLoadedWhileAudioPlaysIsHeardWholeAtItsLevel)
{
    // A roll, then a factory preset, fifteen times over, each loaded by the preset store as the
    // preset box, the arrows and the browser load it. A factory preset set its parameters one by
    // one, none of them in a whole-patch write: the audio thread played the patches between, and 7
    // to 11 of 15 loads started louder than both patches, up to 11 dB, on the ceiling. Now each
    // arrives as a roll does.
    const auto& presets = PresetManager::factoryPresets();
    hearChangesMadeWhileAudioPlays (
        12, 30,
        [&presets] (QuorvelAudioProcessor& p, int k)
        {
            if (k % 2 == 0)
                p.randomisePatch();
            else
                PresetManager::applyFactory (p.apvts, (k / 2) % (int) presets.size());
        },
        [&presets] (int k)
        { return k % 2 == 0 ? "roll " + juce::String (k + 1) : juce::String (presets[(size_t) (k / 2) % presets.size()].name); });
}

// A host that prepares on a thread of its own while the window's displays draw the resonator's
// response on the message thread: the rate reaches them as a published value (ThreadSanitizer
// sees no race), and every response they read is that of a rate the resonator was running at.
TEST (ThreadHandoff, DisplaysReadTheResonatorWhileAHostPrepares)
{
    QuorvelAudioProcessor processor;
    const double rates[] { 48000.0, 44100.0, 96000.0 };
    // A tuning whose loops are only a few samples long, so the response depends on the rate.
    qv::ResonatorParams params;
    params.freq = 8000.0f;
    params.res = 0.9f;

    std::vector<float> expected;
    for (auto rate : rates)
    {
        qv::Resonator reference;
        reference.prepare (rate, 256);
        expected.push_back (reference.magnitudeAt (1000.0f, params));
    }
    ASSERT_NE (expected[0], expected[1]);
    ASSERT_NE (expected[1], expected[2]);
    ASSERT_NE (expected[0], expected[2]);

    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        for (int i = 0; i < 6; ++i)
            processor.prepareToPlay (rates[1 + i % 2], 256);
        done = true;
    });

    int reads = 0, unknown = 0;
    while (! done.load())
    {
        const auto magnitude = processor.resonator.magnitudeAt (1000.0f, params);
        if (std::find (expected.begin(), expected.end(), magnitude) == expected.end())
            ++unknown;
        ++reads;
    }
    host.join();

    EXPECT_GT (reads, 0);
    EXPECT_EQ (unknown, 0) << "of " << reads << " reads";
    EXPECT_EQ (processor.resonator.magnitudeAt (1000.0f, params), expected[2]);
    EXPECT_EQ (processor.resonator.getSampleRate(), rates[2]);
}
