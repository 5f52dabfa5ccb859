#pragma once

#include <juce_dsp/juce_dsp.h>

#include "ConvolutionEngine.h"
#include "LinearSmoother.h"
#include "LiveValue.h"
#include "PreDelay.h"

#include <atomic>
#include <memory>

namespace qv
{
// The convolution stage: the convolution engine, which builds each new response off the audio
// thread and crossfades to it, with the pre-delay, stereo width and wet mix around it, and the
// record of which impulse response was last asked for. The processor feeds it through
// loadImpulseRef and loadImpulseResponse.
class Convolver
{
public:
    Convolver();
    ~Convolver();

    // Prepares the engine, the pre-delay (up to 0.5 s) and the work buffer for blocks of up to
    // blockSize samples, and resets the stage (allocates).
    void prepare (double newSampleRate, int blockSize);
    // Clears the engine's and the pre-delay's history; the wet mix starts again from 0.
    void reset() noexcept;
    // Stops the engine's threads until the next prepare.
    void release();
    // Offline rendering: the engine waits for its workers and for a response being loaded.
    void setNonRealtime (bool nonRealtime) noexcept { convolution.setNonRealtime (nonRealtime); }

    // Pre-delay, convolution, width and wet mix on the first two channels, in place. Does nothing
    // until some impulse response has been asked for, or before the first prepare.
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // New responses, from any thread but the audio thread: the engine reads, resamples and builds
    // each on its loader thread and crossfades to it; this only queues the request. Only the
    // latest request counts. The bytes must outlive the stage.
    void requestResponse (const void* data, size_t size);
    void requestResponse (const juce::File& file, size_t maxFrames);
    void requestResponse (std::shared_ptr<const ImpulseSource> response); // read already

    // Zero latency, either kind of engine (see qv::ConvolutionEngine).
    static constexpr int headSamples = ConvolutionEngine::juceHeadSamples;
    ConvolutionEngine convolution;

    qv::LinearSmoother wetSmoother;   // wet mix 0 .. 1
    qv::LinearSmoother widthSmoother; // stereo width 0 .. 2
    qv::LinearSmoother delayFade;     // old to new pre-delay tap 0 .. 1
    float oldDelay = 0.0f; // pre-delay being faded out (samples)
    float newDelay = 0.0f; // pre-delay being faded in (samples)
    qv::PreDelay preDelay;
    juce::AudioBuffer<float> workBuffer;

    // Where process() writes the mid (left plus right, halved) of the stage's input and of its
    // wet, sample by sample, whatever the mix; left alone while no response is loaded. The
    // automatic level stage learns from them how loud the wet plays.
    float* dryMid = nullptr;
    float* wetMid = nullptr;

    // The reference of the response last handed to the engine; empty until the first request.
    // Written and read under the processor's state lock: read it through its currentIrRef().
    juce::String currentIrRef;
    double sampleRate = 48000.0;
    // False until the first load request, then true for good; the audio thread reads it.
    std::atomic<bool> irLoaded { false };

    // Live values of the stage's parameters, filled by the processor's parameter cache; until then
    // each reads its default.
    LiveValue ironValue { nullptr, 0.0f };
    LiveValue irmixValue { nullptr, 1.0f };
    LiveValue irpreValue { nullptr, 0.0f };
    LiveValue irwidthValue { nullptr, 1.0f };

private:
    void resetSmoothers() noexcept;
    void applyWidthAndMix (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Convolver)
};
} // namespace qv
