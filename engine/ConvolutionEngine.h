#pragma once

#include <juce_dsp/juce_dsp.h>

#include "ImpulseSource.h"
#include "Resampler.h"
#include "ResponseLoudness.h"

#include <atomic>
#include <cstdint>
#include <memory>

#ifndef QUORVEL_PARTITIONED_CONVOLUTION
 #define QUORVEL_PARTITIONED_CONVOLUTION 0
#endif

namespace qv
{
// The convolution engine of the stage: zero latency, responses loaded off the audio thread, read
// as readImpulseSource reads them, resampled by responseAtRate and crossfaded in over 50 ms, the
// interface of juce::dsp::Convolution.
//
// Two kinds. The partitioned engine (where zita-convolver and FFTW are found at build time): the
// audio thread computes the first 64 taps directly and the next partitions itself, and the long
// partitions are computed ahead of time on worker threads; a host block of any size, even one
// sample, costs only what it needs. JUCE's engine: the fallback elsewhere, and the reference.
class ConvolutionEngine
{
public:
    enum class Kind
    {
        partitioned,
        juce
    };

    static constexpr bool partitionedAvailable = QUORVEL_PARTITIONED_CONVOLUTION != 0;
    static constexpr Kind defaultKind = partitionedAvailable ? Kind::partitioned : Kind::juce;

    // The head of JUCE's engine: the rest of a response runs in partitions of this size.
    static constexpr int juceHeadSamples = 4096;

    explicit ConvolutionEngine (Kind kind = defaultKind);
    ~ConvolutionEngine();

    // Another kind of engine, before it is prepared (tests and benchmarks compare the two);
    // responses asked for earlier are forgotten. The partitioned kind falls back to JUCE's where
    // it was not built.
    void setKind (Kind kind);
    Kind getKind() const noexcept { return kind; }

    // Reads and builds the latest response asked for (or the last one read) for the new rate and
    // block size at once, on the calling thread (allocates; its worker threads and loader thread
    // start here).
    void prepare (const juce::dsp::ProcessSpec& spec);
    // Stops every thread of the engine; the responses asked for are kept for the next prepare.
    void release();
    // Clears the history, ends a crossfade at once.
    void reset() noexcept;

    // In place, on the first one or two channels, blocks up to the prepared size; never waits on
    // another thread unless non-realtime.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // New responses, read, resampled and built on the engine's loader thread and crossfaded in;
    // the caller only queues the request. Only the latest request counts; one asked for before
    // the first prepare, or after a release, is built by the next prepare. From any thread but
    // the audio thread. The bytes must outlive the engine.
    void loadImpulseResponse (const void* data, size_t size, juce::dsp::Convolution::Stereo, juce::dsp::Convolution::Trim,
                              size_t maxFrames, juce::dsp::Convolution::Normalise);
    void loadImpulseResponse (const juce::File& file, juce::dsp::Convolution::Stereo, juce::dsp::Convolution::Trim,
                              size_t maxFrames, juce::dsp::Convolution::Normalise);
    // A response read already (a user's file, read once where it was chosen): only resampled and
    // built here.
    void loadImpulseResponse (std::shared_ptr<const ImpulseSource> response);

    // Samples of the response playing now (after its crossfade began); 0 before the first.
    int getCurrentIRSize() const;
    // Audio thread: how loud the latest response built plays (it is the next to play, or plays).
    const ResponseLoudness& latestLoudness() noexcept;
    // A response asked for is still being built or waits for the audio thread to take it over
    // (JUCE's kind: read and resampled, or waiting to go to JUCE's engine, which does not tell
    // when it has built it).
    bool isLoading() const noexcept;
    // Only the first part of that: a response asked for is still being built (read and resampled).
    bool isBuilding() const noexcept;

    // Offline rendering: process() waits for a response being loaded and for late partitions, so
    // a render is the same bit for bit every time. (JUCE's kind waits for our loader, but cannot
    // for JUCE's engine, which builds the response on its own thread.)
    void setNonRealtime (bool shouldBeNonRealtime) noexcept { nonRealtime.store (shouldBeNonRealtime, std::memory_order_relaxed); }
    bool isNonRealtime() const noexcept { return nonRealtime.load (std::memory_order_relaxed); }

    // Blocks of a long partition that were not ready when due (real-time mode only); each one was
    // left out of the output, so a late block is quieter, never louder.
    std::uint64_t getLatePartitions() const noexcept { return latePartitions.load (std::memory_order_relaxed); }

    // Threads the engine runs now: workers and loader (JUCE's kind: our loader; JUCE's engine's
    // own thread is not counted).
    int getNumThreads() const noexcept;

    // Audio thread only: while held, a response that is ready waits, and the one playing goes on.
    void holdNewResponse (bool hold) noexcept;

    // Tests: holds the worker threads of the current responses, as a machine too busy to run them.
    void holdWorkers (bool hold) noexcept;

    struct Engine; // the kind's implementation

private:
    Kind kind;
    std::unique_ptr<Engine> engine;
    std::atomic<bool> nonRealtime { false };
    std::atomic<std::uint64_t> latePartitions { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionEngine)
};
} // namespace qv
