#include "AllocationCounter.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using ChannelSet = juce::AudioChannelSet;

juce::AudioProcessor::BusesLayout makeLayout (std::optional<ChannelSet> in, std::optional<ChannelSet> out)
{
    juce::AudioProcessor::BusesLayout layout;
    if (in)
        layout.inputBuses.add (*in);
    if (out)
        layout.outputBuses.add (*out);
    return layout;
}

void runSilentBlock (QuorvelAudioProcessor& processor, int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}
} // namespace

TEST (ProcessorShell, AcceptsOnlyEqualMonoOrStereoBuses)
{
    const struct { const char* name; std::optional<ChannelSet> in, out; bool accepted; } cases[] {
        { "stereo to stereo", ChannelSet::stereo(), ChannelSet::stereo(), true },
        { "mono to mono", ChannelSet::mono(), ChannelSet::mono(), true },
        { "mono to stereo", ChannelSet::mono(), ChannelSet::stereo(), false },
        { "stereo to mono", ChannelSet::stereo(), ChannelSet::mono(), false },
        { "no input bus", std::nullopt, ChannelSet::stereo(), false },
        { "disabled input", ChannelSet::disabled(), ChannelSet::stereo(), false },
        { "no output bus", ChannelSet::stereo(), std::nullopt, false },
        { "disabled on both sides", ChannelSet::disabled(), ChannelSet::disabled(), false },
        { "quadraphonic", ChannelSet::quadraphonic(), ChannelSet::quadraphonic(), false },
        { "5.1", ChannelSet::create5point1(), ChannelSet::create5point1(), false },
    };

    QuorvelAudioProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (makeLayout (c.in, c.out)), c.accepted) << c.name;

    // A host's request takes the same road: mono is taken, then refused layouts leave it in place.
    ASSERT_TRUE (processor.setBusesLayout (makeLayout (ChannelSet::mono(), ChannelSet::mono())));
    EXPECT_EQ (processor.getTotalNumInputChannels(), 1);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 1);
    EXPECT_FALSE (processor.setBusesLayout (makeLayout (ChannelSet::mono(), ChannelSet::stereo())));
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 1);
    ASSERT_TRUE (processor.setBusesLayout (makeLayout (ChannelSet::stereo(), ChannelSet::stereo())));
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
}

TEST (ProcessorShell, DeclaresStereoBusesNamedInputAndOutput)
{
    QuorvelAudioProcessor processor;
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), ChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), ChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabled());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabled());
}

TEST (ProcessorShell, AnswersTheHost)
{
    QuorvelAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Quorvel Sarnet");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 2.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    // One program with no name; selecting or renaming changes nothing, whatever the index.
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    for (int index : { 0, 5, -1 })
        EXPECT_TRUE (processor.getProgramName (index).isEmpty()) << index;
}

TEST (ProcessorShell, CurrentParamsBeforeAnyBlockAreTheRangeMinimums)
{
    // Nothing has been published yet, so every resonator value reads as its range's start.
    QuorvelAudioProcessor processor;
    for (bool prepared : { false, true })
    {
        if (prepared)
            processor.prepareToPlay (44100.0, 256);

        const auto p = processor.currentParams();
        EXPECT_FLOAT_EQ (p.freq, 8.0f) << "prepared " << prepared;
        EXPECT_FLOAT_EQ (p.res, 0.0f);
        EXPECT_FLOAT_EQ (p.damp, 0.0f);
        EXPECT_FLOAT_EQ (p.drive, 0.0f);
        EXPECT_FLOAT_EQ (p.spread, 0.0f);
    }
}

// The displays hold the editor's view of the processor's resonator: one address for the processor's
// life, at the rate the processor was prepared for, the response the chain plays.
TEST (ProcessorShell, ResonatorViewIsTheChainsResonator)
{
    QuorvelAudioProcessor processor;
    const auto* view = &processor.resonator;
    EXPECT_EQ (view->getSampleRate(), 48000.0) << "before any prepare";

    for (auto rate : { 44100.0, 96000.0 })
    {
        processor.prepareToPlay (rate, 256);
        EXPECT_EQ (&processor.resonator, view);
        EXPECT_EQ (processor.resonator.getSampleRate(), rate);

        qv::Resonator reference;
        reference.prepare (rate, 256);
        const qv::ResonatorParams params { 220.0f, 0.8f, 0.1f, 0.0f, 0.35f };
        for (float hz : { 100.0f, 880.0f, 5000.0f })
            EXPECT_EQ (processor.resonator.magnitudeAt (hz, params), reference.magnitudeAt (hz, params)) << hz << " Hz at " << rate;
    }
}

TEST (ProcessorShell, KeyModeSnapsToTheSemitoneOfTheResonance)
{
    const struct { float in, out; } cases[] {
        { 400.0f, 392.00f },      // four times is 1600 Hz, nearest G6
        { 110.0f, 110.0f },       // 440 Hz is already a semitone
        { 12000.0f, 11839.82f },  // the top of the range snaps down
        { 8.0f, 8.1758f },        // the bottom snaps up to C1 / 4
        { 0.25f, 0.25549f },      // a resonance at or below 1 Hz is taken as 1 Hz
        { 0.0f, 0.25549f },
        { -5.0f, 0.25549f },
        { std::numeric_limits<float>::quiet_NaN(), 0.25549f },
    };
    for (const auto& c : cases)
    {
        const auto out = qv::snapToSemitone (c.in);
        EXPECT_TRUE (std::isfinite (out)) << c.in;
        EXPECT_NEAR (out, c.out, 2e-4f * c.out + 1e-4f) << c.in;
    }
}

TEST (ProcessorShell, CurrentParamsReadsThePublishedValuesWithKeyMode)
{
    QuorvelAudioProcessor processor;
    const auto publish = [&] (qv::ModDest d, float value)
    {
        auto* param = processor.apvts.getParameter (qv::destinationIds[(size_t) d]);
        processor.modulatedValues[(size_t) d].store (param->convertTo0to1 (value));
    };
    publish (qv::ModDest::Cutoff, 400.0f);
    publish (qv::ModDest::Resonance, 0.25f);
    publish (qv::ModDest::Damp, 0.5f);
    publish (qv::ModDest::Drive, 0.75f);
    publish (qv::ModDest::Spread, 1.0f);

    auto p = processor.currentParams();
    EXPECT_NEAR (p.freq, 400.0f, 0.01f) << "Key Mode off passes the cutoff unchanged";
    EXPECT_NEAR (p.res, 0.25f, 1e-5f);
    EXPECT_NEAR (p.damp, 0.5f, 1e-5f);
    EXPECT_NEAR (p.drive, 0.75f, 1e-5f);
    EXPECT_NEAR (p.spread, 1.0f, 1e-5f);

    processor.apvts.getParameter ("keyon")->setValueNotifyingHost (1.0f);
    p = processor.currentParams();
    EXPECT_NEAR (p.freq, 392.00f, 0.01f);
    EXPECT_NEAR (p.res, 0.25f, 1e-5f) << "Key Mode touches only the cutoff";
}

TEST (ProcessorShell, ManyInstancesLeaveNoAllocationBehind)
{
    // Each round builds instances side by side, prepares some of them (twice, at two rates and
    // block sizes, with a block in between) and destroys them all.
    const auto round = []
    {
        std::vector<std::unique_ptr<QuorvelAudioProcessor>> instances;
        for (int i = 0; i < 4; ++i)
            instances.push_back (std::make_unique<QuorvelAudioProcessor>());

        for (size_t i = 0; i < instances.size(); i += 2)
        {
            auto& p = *instances[i];
            p.setRateAndBufferSizeDetails (44100.0, 64);
            p.prepareToPlay (44100.0, 64);
            runSilentBlock (p, 64);
            p.setRateAndBufferSizeDetails (96000.0, 1024);
            p.prepareToPlay (96000.0, 1024);
            runSilentBlock (p, 1000);
            p.releaseResources();
        }
    };
    // Messages that instances posted are freed when the queue delivers them.
    const auto settle = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); };

    // The first round starts what JUCE keeps for the life of the program (identifier pool, timer
    // thread); a thread it starts may finish its own start-up a little later, so give it time.
    round();
    settle();
    juce::Thread::sleep (50);
    settle();

    const auto liveBefore = qvtest::liveAllocations();
    const auto totalBefore = qvtest::totalAllocations();
    constexpr int rounds = 12;
    for (int r = 0; r < rounds; ++r)
        round();
    settle();

    ASSERT_GT (qvtest::totalAllocations() - totalBefore, rounds * 4 * qv::numParameters)
        << "the allocation counter sees nothing";
    // A leak of one block per prepared instance would leave 24, per instance 48; the margin
    // absorbs a late one-off allocation of JUCE's own threads.
    EXPECT_LT (qvtest::liveAllocations() - liveBefore, 8) << "blocks left behind by " << rounds * 4 << " instances";
}
