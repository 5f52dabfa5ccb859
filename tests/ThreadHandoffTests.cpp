#include "OutputCeiling.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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
        for (const auto target = blocks.load() + 3; blocks.load() < target;)
            std::this_thread::yield();
    }

    stop = true;
    audioThread.join();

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
