#pragma once

#include "HangGuard.h"
#include "OutputCeiling.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

// Drives an audio processor the way a strict host validator does, whether it is the plug-in
// loaded from its VST3 or LV2 binary or the processor made in-process: every sample rate hosts
// use, block sizes from 0 to 8192 changing every block, resets in mid-stream, every automatable
// parameter moved at random every block, the state saved and restored while audio runs, hostile
// input (silence, full-scale noise, DC, impulses, bursts of NaN and infinity) and a hostile
// transport. After every block the output must be finite and within qvtest::outputCeiling, and
// the latency and tail must not have moved. Failures are reported through GoogleTest; a session
// stops at its first one.
namespace qvtest::validation
{
inline constexpr double sampleRates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
inline constexpr int largestBlock = 8192;

using Factory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

struct Session
{
    double sampleRate = 48000.0;
    juce::AudioChannelSet layout = juce::AudioChannelSet::stereo();
    int preparedBlockSize = 512;
    // Seconds of audio the session runs, spread over its blocks.
    double seconds = 0.25;
    juce::uint32 seed = 1;
    // Hand over blocks longer than prepared; a VST3 or LV2 host never does.
    bool blocksBeyondPrepared = false;
    // Tempo and position values no sane host sends (NaN, infinity, zero, negative).
    bool hostileTransport = false;
    // Runs after preparing: a hosting layer delivers some of the plug-in's reports (latency)
    // through the message thread.
    std::function<void()> settle = [] {};
};

inline juce::String describe (const Session& s)
{
    return juce::String (s.sampleRate) + " Hz, " + s.layout.getDescription() + ", prepared for "
           + juce::String (s.preparedBlockSize) + ", seed " + juce::String (s.seed);
}

//==============================================================================
// A transport that keeps changing: tempo, position jumps, start and stop.
class RandomPlayHead : public juce::AudioPlayHead
{
public:
    RandomPlayHead (juce::Random& r, bool hostileValues) : random (r), hostile (hostileValues) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! present)
            return {};

        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }

    void advance (int numSamples, double sampleRate)
    {
        if (random.nextInt (25) == 0)
            playing = ! playing;
        if (random.nextInt (40) == 0)
            present = ! present;
        if (random.nextInt (30) == 0)
        {
            const double tempos[] { 120.0, 20.0, 300.0, 999.0, 1.0, 61.7 };
            bpm = tempos[random.nextInt ((int) std::size (tempos))];
            if (hostile && random.nextBool())
            {
                const double broken[] { 0.0, -120.0, 1.0e9, std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::infinity() };
                bpm = broken[random.nextInt ((int) std::size (broken))];
            }
        }

        if (random.nextInt (50) == 0)
        {
            // Loop back, or jump far ahead.
            ppq = random.nextBool() ? 0.0 : 1.0e7 * random.nextDouble();
            if (hostile && random.nextInt (4) == 0)
                ppq = random.nextBool() ? -1.0e6 : std::numeric_limits<double>::quiet_NaN();
        }
        else if (playing && std::isfinite (bpm) && std::isfinite (ppq))
        {
            ppq += numSamples * bpm / (60.0 * sampleRate);
        }
    }

private:
    juce::Random& random;
    bool hostile;
    bool present = true, playing = false;
    double bpm = 120.0, ppq = 0.0;
};

//==============================================================================
enum class Input { silence, noise, dc, impulses, nonFinite };

inline const char* toString (Input i)
{
    switch (i)
    {
        case Input::silence:   return "silence";
        case Input::noise:     return "full-scale noise";
        case Input::dc:        return "DC";
        case Input::impulses:  return "impulses";
        case Input::nonFinite: return "NaN and infinity bursts";
    }
    return "?";
}

// Fills one block of the given kind; `position` counts samples since the session began.
inline void fillInput (juce::AudioBuffer<float>& buffer, Input kind, juce::int64 position, juce::Random& random)
{
    const auto n = buffer.getNumSamples();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* d = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
        {
            const auto t = position + i;
            switch (kind)
            {
                case Input::silence:   d[i] = 0.0f; break;
                case Input::noise:     d[i] = random.nextFloat() * 2.0f - 1.0f; break;
                case Input::dc:        d[i] = ch == 0 ? 1.0f : -1.0f; break;
                case Input::impulses:  d[i] = t % 1999 == 0 ? 1.0f : (t % 1999 == 1000 ? -1.0f : 0.0f); break;
                case Input::nonFinite:
                {
                    // Noise with bursts of NaN, +inf and -inf, some a whole block long.
                    const auto phase = (int) (t / 97 % 8);
                    const float burst[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                          -std::numeric_limits<float>::infinity() };
                    d[i] = phase < 3 ? burst[phase] : random.nextFloat() * 2.0f - 1.0f;
                    break;
                }
            }
        }
    }
}

//==============================================================================
inline juce::Array<juce::AudioProcessorParameter*> automatableParameters (juce::AudioProcessor& p)
{
    // A wrapper's own bypass passes the input through untouched by design; it is not ours to check.
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* param : p.getParameters())
        if (param->isAutomatable() && param != p.getBypassParameter())
            result.add (param);
    return result;
}

// Every automatable parameter to a new value, often an end of its range.
inline void automateEverything (const juce::Array<juce::AudioProcessorParameter*>& params, juce::Random& random)
{
    for (auto* param : params)
    {
        const auto pick = random.nextInt (10);
        param->setValueNotifyingHost (pick == 0 ? 0.0f : (pick == 1 ? 1.0f : random.nextFloat()));
    }
}

inline bool isAutoGain (juce::AudioProcessorParameter* param)
{
    return param->getName (64) == "Auto Gain";
}

//==============================================================================
// Checks one processed block: every sample finite and within the ceiling.
inline bool checkOutput (const juce::AudioBuffer<float>& buffer, int numSamples, const juce::String& where)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* d = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            if (! (std::abs (d[i]) <= outputCeiling))
            {
                ADD_FAILURE() << "output sample " << d[i] << " (channel " << ch << ", sample " << i << " of "
                              << numSamples << ") is not finite or above the ceiling " << outputCeiling << "; " << where;
                return false;
            }
        }
    }
    return true;
}

inline juce::MemoryBlock saveState (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restoreState (juce::AudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Parameter values as the host sees them.
inline std::vector<float> parameterValues (juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

//==============================================================================
// One session on one instance: prepare, then blocks of every size and input with everything
// automated, resets and state restores among them.
inline bool runSession (juce::AudioProcessor& p, const Session& s)
{
    juce::Random random ((juce::int64) s.seed);
    RandomPlayHead playHead (random, s.hostileTransport);
    const auto context = describe (s);

    if (! p.setBusesLayout ({ { s.layout }, { s.layout } }))
    {
        ADD_FAILURE() << "the layout is refused; " << context;
        return false;
    }

    p.setPlayHead (&playHead);
    p.setRateAndBufferSizeDetails (s.sampleRate, s.preparedBlockSize);
    p.prepareToPlay (s.sampleRate, s.preparedBlockSize);
    s.settle();

    // Hosts learn the latency with the first block that runs (an LV2 plug-in reports it through a
    // port on its first run); from then on it may not move.
    std::optional<int> latency;
    const auto tail = p.getTailLengthSeconds();
    const auto params = automatableParameters (p);
    const auto channels = s.layout.size();
    const auto longest = s.blocksBeyondPrepared ? juce::jmin (largestBlock, 2 * s.preparedBlockSize + 7) : s.preparedBlockSize;

    juce::AudioBuffer<float> audio (channels, longest);
    juce::MidiBuffer midi;
    juce::MemoryBlock heldState;

    const auto budget = (juce::int64) (s.seconds * s.sampleRate);
    juce::int64 position = 0;
    auto ok = true;

    for (int block = 0; ok && position < budget; ++block)
    {
        // Sizes: none, one, small, anything up to the prepared size, the prepared size, beyond.
        const auto roll = random.nextInt (20);
        int n = 0;
        if (roll == 0)       n = 0;
        else if (roll <= 2)  n = 1;
        else if (roll <= 9)  n = 2 + random.nextInt (63);
        else if (roll <= 15) n = 1 + random.nextInt (s.preparedBlockSize);
        else if (roll <= 18) n = s.preparedBlockSize;
        else                 n = longest > s.preparedBlockSize ? s.preparedBlockSize + 1 + random.nextInt (longest - s.preparedBlockSize)
                                                               : s.preparedBlockSize;
        n = juce::jmin (n, longest);

        const auto input = (Input) ((block / 6) % 5);
        juce::AudioBuffer<float> hostBlock (audio.getArrayOfWritePointers(), channels, 0, n);
        fillInput (hostBlock, input, position, random);
        automateEverything (params, random);
        playHead.advance (n, s.sampleRate);

        p.processBlock (hostBlock, midi);

        const auto where = context + ", block " + juce::String (block) + " of " + juce::String (n)
                           + " samples, input " + toString (input);
        ok = checkOutput (hostBlock, n, where);

        if (! latency.has_value() && n > 0)
            latency = p.getLatencySamples();
        if (ok && latency.has_value() && p.getLatencySamples() != *latency)
        {
            ADD_FAILURE() << "latency moved from " << *latency << " to " << p.getLatencySamples() << "; " << where;
            ok = false;
        }
        if (ok && p.getTailLengthSeconds() != tail)
        {
            ADD_FAILURE() << "tail moved from " << tail << " to " << p.getTailLengthSeconds() << " s; " << where;
            ok = false;
        }

        // Host events between blocks, as a project is edited while it plays.
        const auto event = random.nextInt (60);
        if (event == 0)
            p.reset();
        else if (event == 1)
            heldState = saveState (p);
        else if (event == 2 && ! heldState.isEmpty())
            restoreState (p, heldState);

        position += n;
    }

    p.releaseResources();
    p.setPlayHead (nullptr);
    return ok;
}

//==============================================================================
// Saving and restoring gives back exactly what was saved: every parameter but the trim that the
// restore's level match sets, and after one round the state itself, byte for byte.
inline void checkStateRoundTrip (juce::AudioProcessor& p, juce::uint32 seed, const std::function<void()>& settle)
{
    juce::Random random ((juce::int64) seed);
    automateEverything (automatableParameters (p), random);
    settle();

    // A host sees the values the plug-in keeps (choices on their steps, floats through their
    // units) once a state has been restored; from then on nothing may drift.
    restoreState (p, saveState (p));
    settle();

    const auto before = parameterValues (p);
    const auto first = saveState (p);
    restoreState (p, first);
    settle();

    const auto after = parameterValues (p);
    const auto params = p.getParameters();
    ASSERT_EQ (before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
    {
        if (! isAutoGain (params[(int) i]))
        {
            EXPECT_EQ (after[i], before[i]) << params[(int) i]->getName (64) << " did not come back exactly";
        }
    }

    const auto second = saveState (p);
    restoreState (p, second);
    settle();
    const auto third = saveState (p);
    EXPECT_TRUE (second == third) << "a restored state saves differently (" << second.getSize() << " and "
                                  << third.getSize() << " bytes)";
}

//==============================================================================
// A prepared processor with an audio thread running noise blocks through it, and two states
// (automated at random) to restore while it plays, as a host reloading a project during playback.
// Every output sample is checked against the ceiling.
class PlaybackWithTwoStates
{
public:
    PlaybackWithTwoStates (juce::AudioProcessor& processor, double sampleRate, int blockSize, int seed,
                           const std::function<void()>& settle = [] {})
        : p (processor), random (seed)
    {
        const auto stereo = juce::AudioChannelSet::stereo();
        ready = p.setBusesLayout ({ { stereo }, { stereo } });
        if (! ready)
            return;
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
        p.prepareToPlay (sampleRate, blockSize);
        settle();

        params = automatableParameters (p);
        automateEverything (params, random);
        stateA = saveState (p);
        automateEverything (params, random);
        stateB = saveState (p);

        audioThread = std::thread ([this, blockSize, seed, sampleRate]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random noise (seed + 1);

            // A block per block's length, as a host plays, or slower where the build is slow: an
            // audio thread that spins takes a core from the message thread and the other tests.
            using Clock = std::chrono::steady_clock;
            const auto blockLength = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
            auto due = Clock::now();

            while (! stop.load())
            {
                due = std::max (due + blockLength, Clock::now());
                std::this_thread::sleep_until (due);
                fillInput (buffer, Input::noise, 0, noise);
                p.processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        if (const auto y = buffer.getSample (ch, i); ! (std::abs (y) <= outputCeiling) && ! failed.exchange (true))
                            firstBadSample = y;
                ++blocks;
            }
        });
    }

    ~PlaybackWithTwoStates() { finish(); }

    // Lets some blocks run, however slow the build.
    void letBlocksRun (int count = 2)
    {
        for (const auto target = blocks.load() + count; blocks.load() < target;)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    void finish()
    {
        if (! audioThread.joinable())
            return;
        stop = true;
        audioThread.join();
        p.releaseResources();
    }

    juce::AudioProcessor& p;
    bool ready = false;
    juce::Random random;
    juce::Array<juce::AudioProcessorParameter*> params;
    juce::MemoryBlock stateA, stateB;
    std::atomic<bool> stop { false }, failed { false };
    std::atomic<int> blocks { 0 };
    std::atomic<float> firstBadSample { 0.0f };

private:
    std::thread audioThread;
};

// An audio thread runs blocks while this thread saves and restores states and moves parameters,
// as a host restoring a project or loading a preset during playback does.
inline void checkStateRestoreDuringPlayback (juce::AudioProcessor& p, double sampleRate, int blockSize, int restores)
{
    PlaybackWithTwoStates playback (p, sampleRate, blockSize, 77);
    ASSERT_TRUE (playback.ready);

    for (int i = 0; i < restores; ++i)
    {
        restoreState (p, i % 2 == 0 ? playback.stateA : playback.stateB);
        automateEverything (playback.params, playback.random);
        playback.letBlocksRun();
    }

    playback.finish();
    EXPECT_FALSE (playback.failed.load()) << "the audio thread saw an output of " << playback.firstBadSample.load();
    EXPECT_GT (playback.blocks.load(), restores);
}

//==============================================================================
// Instances made and destroyed many times, some never prepared, some destroyed while prepared.
inline void openAndClose (const Factory& make, int times)
{
    juce::Random random (3);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int i = 0; i < times; ++i)
    {
        auto p = make();
        ASSERT_NE (p, nullptr) << "instance " << i << " could not be made";

        const auto stage = i % 3;
        if (stage >= 1)
        {
            const auto rate = sampleRates[(size_t) random.nextInt ((int) std::size (sampleRates))];
            p->setRateAndBufferSizeDetails (rate, 256);
            p->prepareToPlay (rate, 256);
            fillInput (buffer, Input::noise, 0, random);
            p->processBlock (buffer, midi);
            EXPECT_TRUE (checkOutput (buffer, 256, "instance " + juce::String (i)));
        }
        if (stage == 2)
            p->releaseResources();
    }
}

//==============================================================================
// The window opened, resized and closed many times while an audio thread runs blocks, with a
// state restored while it is open and between openings, as when a user shows and hides the
// plug-in's window during playback and the host reloads the project. With a display the window
// goes on screen as a host would put it; without one it is built and laid out all the same.
inline void openEditorWhileAudioRuns (juce::AudioProcessor& p, int times, const std::function<void()>& settle = [] {})
{
    ASSERT_TRUE (p.hasEditor());
    PlaybackWithTwoStates playback (p, 48000.0, 256, 31, settle);
    ASSERT_TRUE (playback.ready);
    const auto& stateA = playback.stateA;
    const auto& stateB = playback.stateB;

    const auto onScreen = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    const auto runMessages = [] (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); };
    const std::pair<int, int> sizes[] { { 980, 876 }, { 600, 536 }, { 1300, 1162 } };

    for (int i = 0; i < times; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        if (editor == nullptr)
        {
            ADD_FAILURE() << "no editor at opening " << i;
            break;
        }

        // The plug-in's own window, at its opening size (a host's frame takes the view's size).
        EXPECT_GE (editor->getWidth(), 200) << "opening " << i;
        EXPECT_GE (editor->getHeight(), 200) << "opening " << i;

        if (onScreen)
        {
            editor->setTopLeftPosition (40, 40);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
        }
        runMessages (5);

        for (auto [w, h] : sizes)
        {
            editor->setSize (w, h);
            runMessages (2);
        }

        restoreState (p, i % 2 == 0 ? stateA : stateB);
        settle();
        runMessages (5);
        editor.reset();

        if (i % 3 == 2)
            restoreState (p, stateB);
    }

    playback.letBlocksRun();
    playback.finish();
    EXPECT_FALSE (playback.failed.load()) << "an output sample was not finite or above the ceiling: " << playback.firstBadSample.load();
}

//==============================================================================
// The latency reported after preparing at each rate: the same for every instance and every
// preparation at that rate, whatever came before. `settle` runs a host's message loop: a hosted
// plug-in's latency arrives after its preparation, through the plug-in's message thread and then
// the host's, which a loaded machine gets to late. The clip stage is oversampled at every rate, so
// a hosted plug-in still reporting none has not been heard from yet, and in the second round it
// is waited for until it is the first round's (a different one fails when the wait's guard ends).
inline void checkLatencyPerRate (const Factory& make, const std::function<void()>& settle = {})
{
    std::map<double, int> first;
    for (int round = 0; round < 2; ++round)
    {
        auto p = make();
        ASSERT_NE (p, nullptr);
        for (auto rate : sampleRates)
        {
            p->setRateAndBufferSizeDetails (rate, 512);
            p->prepareToPlay (rate, 512);
            juce::AudioBuffer<float> block (p->getTotalNumOutputChannels(), 512);
            block.clear();
            juce::MidiBuffer midi;
            if (settle)
            {
                const auto known = first.find (rate);
                const auto arrived = waitUntil (
                    [&]
                    {
                        const auto latency = p->getLatencySamples();
                        return known != first.end() ? latency == known->second : latency > 0;
                    },
                    [&]
                    {
                        settle();
                        p->processBlock (block, midi);
                    });
                EXPECT_TRUE (arrived) << "latency at " << rate << " Hz: " << p->getLatencySamples();
            }
            else
            {
                p->processBlock (block, midi);
            }
            const auto latency = p->getLatencySamples();
            EXPECT_GE (latency, 0) << rate << " Hz";
            const auto [it, isNew] = first.emplace (rate, latency);
            EXPECT_EQ (latency, it->second) << "latency at " << rate << " Hz differs between preparations";
            juce::ignoreUnused (isNew);
        }
        p->releaseResources();
    }
}
} // namespace qvtest::validation
