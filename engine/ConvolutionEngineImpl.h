#pragma once

#include "ConvolutionEngine.h"
#include "ResponseLoudness.h"
#include "TripleBuffer.h"

#include <chrono>
#include <memory>
#include <thread>

// What the two kinds of engine behind qv::ConvolutionEngine have in common (not for outside use).
namespace qv
{
struct ImpulseRequest
{
    const void* data = nullptr; // bytes read in place, or else
    size_t size = 0;
    juce::File file;            // a file, or else
    std::shared_ptr<const ImpulseSource> response; // one read already
    size_t maxFrames = 0;
    juce::dsp::Convolution::Stereo stereo = juce::dsp::Convolution::Stereo::yes;
    juce::dsp::Convolution::Trim trim = juce::dsp::Convolution::Trim::yes;
    juce::dsp::Convolution::Normalise normalise = juce::dsp::Convolution::Normalise::yes;

    // The response, read (from the bytes or the file) or as it was given; null when it is refused.
    std::shared_ptr<const ImpulseSource> read() const;
};

// Waits a little in a non-realtime wait (never used by the real-time path).
inline void pause (int& spins)
{
    if (++spins < 64)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for (std::chrono::microseconds (50));
}

struct ConvolutionEngine::Engine
{
    virtual ~Engine() = default;
    virtual void prepare (const juce::dsp::ProcessSpec& spec) = 0;
    virtual void release() = 0;
    virtual void reset() noexcept = 0;
    virtual void process (const juce::dsp::ProcessContextReplacing<float>& context, bool nonRealtime,
                          std::atomic<std::uint64_t>& late) noexcept = 0;
    virtual void load (const ImpulseRequest& request) = 0;
    virtual int getCurrentIRSize() const = 0;
    virtual bool isLoading() const noexcept = 0;
    virtual bool isBuilding() const noexcept = 0;
    virtual int getNumThreads() const noexcept = 0;
    virtual void holdWorkers (bool hold) noexcept = 0;

    // Audio thread only: a response built meanwhile waits to be crossfaded in while this is set.
    bool takeoverHeld = false;

    // The loudness of the latest response the loader built, read on the audio thread. A prepare
    // rebuilds the response it plays, whose loudness is known already (or matters to no patch yet),
    // and measures nothing. A response that cannot be measured (no memory) leaves the one before.
    TripleBuffer<ResponseLoudness> loudness;
    std::uint32_t loudnessSerial = 0;
    void measureLoudness (const juce::AudioBuffer<float>& atRate, double rate)
    {
        try
        {
            auto& next = loudness.back();
            next = measureResponseLoudness (atRate, rate);
            next.serial = ++loudnessSerial;
            loudness.publish();
        }
        catch (const std::exception&)
        {
        }
    }
};

#if QUORVEL_PARTITIONED_CONVOLUTION
std::unique_ptr<ConvolutionEngine::Engine> makePartitionedEngine();
#endif
} // namespace qv
