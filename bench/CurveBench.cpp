#include "BenchBlocks.h"
#include "../tests/CurveRunnerAccess.h"

#include <benchmark/benchmark.h>

namespace
{
qv::Curve fullCurve (int mode)
{
    qv::Curve c;
    c.numPoints = qv::Curve::maxPoints;
    c.mode = mode;
    for (int i = 0; i < qv::Curve::maxPoints; ++i)
        c.points[(size_t) i] = { (float) i / 31.0f, (float) ((i * 7) % 11) / 10.0f, (i % 3 - 1) * 0.4f };
    return c;
}
} // namespace

// The curve and matrix work at its heaviest: five 32-point curves, ten active rows, run once per
// control period (32 samples at 48 kHz) as the processor does. Reported as a real-time factor:
// seconds of audio per second of CPU.
static void curvesAndMatrixPerControlTick (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    QuorvelAudioProcessor processor;
    CurveRunnerAccess::prepare (processor, qvbench::sampleRate);

    for (int i = 0; i < qv::numCurves; ++i)
    {
        processor.setCurve (i, fullCurve (i % 3));
        qvtest::setParam (processor, qv::curveParamId (i + 1, "div"), (float) (i * 3));
        qvtest::setParam (processor, qv::curveParamId (i + 1, "loop"), (float) (i % 3));
    }
    for (int r = 1; r <= qv::numModRows; ++r)
        processor.assignModulation ((r - 1) % qv::numCurves, (qv::ModDest) r, 0.5f);

    double ppq = 0.0;
    for (auto _ : state)
    {
        CurveRunnerAccess::run (processor, blockSize, 128.0, ppq, true);
        ppq += blockSize / qvbench::sampleRate * 128.0 / 60.0;
        benchmark::ClobberMemory();
    }

    const auto audioSeconds = (double) state.iterations() * blockSize / qvbench::sampleRate;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (curvesAndMatrixPerControlTick)->Arg (32);

// Parsing a full curve text, as a state restore does five times (message thread).
static void parseCurveText (benchmark::State& state)
{
    const auto text = fullCurve (1).toString();
    for (auto _ : state)
        benchmark::DoNotOptimize (qv::Curve::fromString (text));
}
BENCHMARK (parseCurveText)->Unit (benchmark::kMillisecond);
