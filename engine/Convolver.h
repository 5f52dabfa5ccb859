#pragma once

#include <JuceHeader.h>

#include <atomic>

namespace qv
{
// The convolution stage: JUCE's convolution engine, which builds each new response on its own
// background thread and crossfades to it, with the pre-delay, the smoothers and the work buffer
// around it, and the record of which impulse response was last asked for. The processor feeds
// it through loadImpulseRef and loadImpulseResponse.
class Convolver
{
public:
    Convolver();
    ~Convolver();

    // Zero latency (JUCE's defaults); its loader thread starts with it and stops when it is destroyed.
    juce::dsp::Convolution convolution;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> wetSmoother;   // wet mix 0 .. 1
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> widthSmoother; // stereo width 0 .. 2
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> delayFade;     // old to new pre-delay tap 0 .. 1
    float oldDelay = 0.0f; // pre-delay being faded out (samples)
    float newDelay = 0.0f; // pre-delay being faded in (samples)
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> preDelay { 96000 };
    juce::AudioBuffer<float> workBuffer;

    // The reference of the response last handed to the engine; empty until the first request.
    juce::String currentIrRef;
    double sampleRate = 48000.0;
    // False until the first load request, then true for good; the audio thread reads it.
    std::atomic<bool> irLoaded { false };

    // Live values of the stage's parameters, filled by the processor's parameter cache.
    std::atomic<float>* ironValue = nullptr;
    std::atomic<float>* irmixValue = nullptr;
    std::atomic<float>* irpreValue = nullptr;
    std::atomic<float>* irwidthValue = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Convolver)
};
} // namespace qv
