#include "CurveRunnerAccess.h"

#include <gtest/gtest.h>

#include <thread>

using Access = CurveRunnerAccess;

// Two writer threads keep storing two different curves into one slot while this thread reads it as
// the audio block and as the editor do. Every copy that a reader accepts must be one whole curve.
TEST (CurveSlotStress, ReadersOnlySeeWholeCurves)
{
    QuorvelAudioProcessor processor;

    // The two curves differ in every field, unused entries included, so any mix of them shows.
    qv::Curve a, b;
    a.mode = qv::Curve::linear;
    a.numPoints = qv::Curve::maxPoints;
    b.mode = qv::Curve::step;
    b.numPoints = 7;
    for (int i = 0; i < qv::Curve::maxPoints; ++i)
    {
        a.points[(size_t) i] = { (float) i / 31.0f, 0.25f, 0.5f };
        b.points[(size_t) i] = { (float) i / 40.0f, 0.75f, -0.5f };
    }

    processor.setCurve (0, a);
    constexpr int writesPerThread = 800;
    std::atomic<int> writersRunning { 2 };
    std::atomic<bool> go { false };

    auto writer = [&] (const qv::Curve& curve)
    {
        while (! go.load())
            std::this_thread::yield();
        for (int i = 0; i < writesPerThread; ++i)
            processor.setCurve (0, curve);
        writersRunning.fetch_sub (1);
    };

    std::thread writerA (writer, std::cref (a));
    std::thread writerB (writer, std::cref (b));

    int audioReads = 0, displayReads = 0, torn = 0;
    go.store (true);
    while (writersRunning.load() > 0)
    {
        Access::run (processor, 64);
        const auto& heard = Access::audioCurve (processor, 0);
        torn += qvtest::identical (heard, a) || qvtest::identical (heard, b) ? 0 : 1;
        ++audioReads;

        const auto shown = processor.readCurve (0);
        torn += qvtest::identical (shown, a) || qvtest::identical (shown, b) || qvtest::identical (shown, qv::Curve()) ? 0 : 1;
        ++displayReads;
    }

    writerA.join();
    writerB.join();

    EXPECT_EQ (torn, 0) << "of " << audioReads << " block reads and " << displayReads << " display reads";

    // With the writers gone the slot, the state and the audio copy agree on the last curve.
    Access::run (processor, 64);
    const auto last = processor.readCurve (0);
    EXPECT_TRUE (qvtest::identical (last, a) || qvtest::identical (last, b));
    EXPECT_TRUE (qvtest::identical (Access::audioCurve (processor, 0), last));
    EXPECT_EQ (processor.apvts.state.getProperty ("curve1").toString(), last.toString());
}
