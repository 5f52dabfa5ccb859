#include "PluginProcessor.h"
#include "BenchBlocks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>

// The whole chain as a host's audio thread runs it: 48 kHz stereo callbacks paced to real time,
// each one timed, for both convolution engines. Counters:
//   rtf     real-time factor counting the CPU of every thread of the process (workers and loader too)
//   p50 p99 p99.9 max   callback time as % of the callback's own period (its samples at 48 kHz)
//   max>=64 the largest of the callbacks of at least 64 samples
//   over50  callbacks that took more than half their period
//   late    late partitions (blocks of a long partition not ready when due; JUCE's engine has none)
//   faults  page faults of the whole process while the callbacks ran (memory first touched late)
//   csw     involuntary context switches of the audio thread while timed: with faults, 0 means a slow
//           callback was neither waiting on memory the kernel had to supply nor preempted
// ir: 0 the default patch ("Block Inside" loaded, IR On off), 1 "St Nicolaes Church" on,
// 2 "Block Inside" on, 3 no response at all (the stage skipped: the rest of the chain alone). block 0: sizes drawn from 1 to 1024, as hosts split blocks.
namespace
{
using namespace qvbench;
using Clock = std::chrono::steady_clock;

double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

// The benchmark's thread runs as a host's audio thread does, above other work (where allowed).
struct AudioThreadPriority
{
    AudioThreadPriority()
    {
        sched_param param {};
        param.sched_priority = 20;
        raised = pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;
    }

    ~AudioThreadPriority()
    {
        sched_param param {};
        if (raised)
            pthread_setschedparam (pthread_self(), SCHED_OTHER, &param);
    }

    bool raised = false;
};

void realTimeChain (benchmark::State& state)
{
    const auto kind = state.range (0) == 0 ? qv::ConvolutionEngine::Kind::partitioned : qv::ConvolutionEngine::Kind::juce;
    const auto patch = (int) state.range (1);
    const auto fixedBlock = (int) state.range (2);
    const auto seconds = (double) state.range (3);
    const auto maxBlock = fixedBlock > 0 ? fixedBlock : 1024;

    if (kind == qv::ConvolutionEngine::Kind::partitioned && ! qv::ConvolutionEngine::partitionedAvailable)
    {
        state.SkipWithError ("no partitioned engine in this build");
        return;
    }

    const AudioThreadPriority priority;
    QuorvelAudioProcessor processor;
    processor.convolver.convolution.setKind (kind);
    if (patch == 1)
        processor.loadImpulseRef ("factory:St Nicolaes Church");
    processor.setRateAndBufferSizeDetails (sampleRate, maxBlock);
    processor.prepareToPlay (sampleRate, maxBlock);
    setParameter (processor, "iron", patch == 0 ? 0.0f : 1.0f);

    // Sizes and input, made before anything is timed.
    const auto total = (int) (seconds * sampleRate);
    std::vector<int> sizes;
    juce::Random random (11);
    for (int done = 0; done < total;)
    {
        const auto n = std::min (total - done, fixedBlock > 0 ? fixedBlock : 1 + random.nextInt (1024));
        sizes.push_back (n);
        done += n;
    }
    juce::AudioBuffer<float> input (2, total);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            input.setSample (ch, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    std::vector<double> load (sizes.size());
    double callbackSeconds = 0.0;
    juce::MidiBuffer midi;

    // Runs the callbacks at the pace of a sound card: each starts no earlier than its samples
    // would have arrived (sleeping only when more than 0.2 ms ahead, as tiny blocks come in bursts).
    auto runPaced = [&] (juce::AudioBuffer<float>& audio, size_t calls, bool timed)
    {
        const auto start = Clock::now();
        int position = 0;
        for (size_t c = 0; c < calls; ++c)
        {
            const auto due = start + std::chrono::nanoseconds ((long long) (position * 1.0e9 / sampleRate));
            if (due - Clock::now() > std::chrono::microseconds (200))
                std::this_thread::sleep_until (due);

            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, position, sizes[c]);
            const auto before = Clock::now();
            processor.processBlock (block, midi);
            const auto took = std::chrono::duration<double> (Clock::now() - before).count();
            if (timed)
            {
                load[c] = 100.0 * took / (sizes[c] / sampleRate);
                callbackSeconds += took;
            }
            position += sizes[c];
        }
    };

    // Settle: the state's response reloads after prepare and crossfades in.
    {
        auto warm = input;
        const auto settleStart = Clock::now();
        const auto deadline = settleStart + std::chrono::seconds (20);
        const auto wanted = patch == 1 ? 300000 : 60000;
        // JUCE's loader does not tell when it is done: both kinds get at least 1.5 s.
        while ((processor.convolver.convolution.getCurrentIRSize() < wanted || processor.convolver.convolution.isLoading()
                || Clock::now() - settleStart < std::chrono::milliseconds (1500))
               && Clock::now() < deadline)
        {
            juce::AudioBuffer<float> block (warm.getArrayOfWritePointers(), 2, 0, maxBlock);
            processor.processBlock (block, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        // Then half a second at the real pace, past the crossfade.
        size_t calls = 0;
        for (int done = 0; calls < sizes.size() && done + sizes[calls] <= (int) (0.5 * sampleRate); ++calls)
            done += sizes[calls];
        runPaced (warm, calls, false);
    }

    if (patch == 3)
        processor.convolver.irLoaded = false;
    const auto lateBefore = processor.convolver.convolution.getLatePartitions();
    double cpu = 0.0;
    long faults = 0;
    auto pageFaults = []
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    };
    for (auto _ : state)
    {
        auto audio = input;
        // The callbacks' own time, plus every other thread's CPU (the workers, the loader); the
        // pacing's sleeps are the host's, not the plug-in's.
        const auto processBefore = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID), threadBefore = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
        const auto wallBefore = Clock::now();
        callbackSeconds = 0.0;
        const auto faultsBefore = pageFaults();
        rusage usageBefore {}, usageAfter {};
        getrusage (RUSAGE_THREAD, &usageBefore);
        runPaced (audio, sizes.size(), true);
        getrusage (RUSAGE_THREAD, &usageAfter);
        faults += pageFaults() - faultsBefore;
        state.counters["csw"] = (double) (usageAfter.ru_nivcsw - usageBefore.ru_nivcsw);
        const auto others = (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processBefore) - (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - threadBefore);
        cpu = callbackSeconds + others;
        state.counters["audio_ms/s"] = 1000.0 * callbackSeconds / seconds;
        state.counters["other_ms/s"] = 1000.0 * others / seconds;
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - wallBefore).count());
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    auto sorted = load;
    std::sort (sorted.begin(), sorted.end());
    auto percentile = [&] (double p) { return sorted[std::min (sorted.size() - 1, (size_t) (p / 100.0 * (double) sorted.size()))]; };

    state.counters["rtf"] = seconds / cpu;
    state.counters["p50"] = percentile (50.0);
    state.counters["p99"] = percentile (99.0);
    state.counters["p99.9"] = percentile (99.9);
    state.counters["max"] = sorted.back();
    // Irregular blocks: the worst of the callbacks of 64 samples or more, to set beside block 64.
    double largest64 = 0.0;
    for (size_t c = 0; c < load.size(); ++c)
        if (sizes[c] >= 64)
            largest64 = std::max (largest64, load[c]);
    state.counters["max>=64"] = largest64;
    state.counters["over50"] = (double) std::count_if (sorted.begin(), sorted.end(), [] (double x) { return x > 50.0; });
    state.counters["calls"] = (double) sorted.size();
    state.counters["rt"] = priority.raised ? 1.0 : 0.0;
    state.counters["late"] = (double) (processor.convolver.convolution.getLatePartitions() - lateBefore);
    state.counters["faults"] = (double) faults;
}

// The machine alone: callbacks of 64 samples paced as above at the same priority, each doing the same
// fixed arithmetic (about 1% of the period, as the chain's median callback). Any spread between its
// p50 and max is the machine's (interrupts, the hypervisor), not the plug-in's.
void pacedConstantWork (benchmark::State& state)
{
    const AudioThreadPriority priority;
    constexpr int block = 64;
    const auto calls = (size_t) (15.0 * sampleRate / block);
    std::vector<double> load (calls);
    std::vector<float> data (2 * block, 0.5f);

    for (auto _ : state)
    {
        const auto start = Clock::now();
        for (size_t c = 0; c < calls; ++c)
        {
            const auto due = start + std::chrono::nanoseconds ((long long) ((double) (c * block) * 1.0e9 / sampleRate));
            if (due - Clock::now() > std::chrono::microseconds (200))
                std::this_thread::sleep_until (due);

            const auto before = Clock::now();
            for (int pass = 0; pass < 1200; ++pass)
                for (auto& x : data)
                    x = x * 0.999f + 0.0005f;
            benchmark::DoNotOptimize (data.data());
            load[c] = 100.0 * std::chrono::duration<double> (Clock::now() - before).count() / (block / sampleRate);
        }
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());
    }

    std::sort (load.begin(), load.end());
    state.counters["p50"] = load[load.size() / 2];
    state.counters["p99.9"] = load[(size_t) (0.999 * (double) load.size())];
    state.counters["max"] = load.back();
    state.counters["rt"] = priority.raised ? 1.0 : 0.0;
}

void chainCases (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "juce", "ir", "block", "s" });
    for (int engine : { 0, 1 })
    {
        b->Args ({ engine, 1, 64, 15 });
        b->Args ({ engine, 1, 512, 10 });
        b->Args ({ engine, 0, 64, 15 });
        b->Args ({ engine, 0, 512, 10 });
        b->Args ({ engine, 2, 512, 10 });
        b->Args ({ engine, 0, 0, 10 });
        b->Args ({ engine, 1, 0, 10 });
        b->Args ({ engine, 0, 16, 6 });
        b->Args ({ engine, 0, 1, 4 });
    }
    b->Args ({ 0, 3, 64, 15 });
    b->Args ({ 0, 3, 512, 10 });
}
} // namespace

BENCHMARK (realTimeChain)->Apply (chainCases)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK (pacedConstantWork)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
