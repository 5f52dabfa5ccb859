#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace qv
{
// A response as JUCE's engine reads it: at most maxFrames of it (0: all), one or two channels
// (Stereo::no keeps the first), and with Trim::yes cut where all channels stay under -80 dB at
// either end; with Normalise::yes its louder channel is scaled to a sum of squares of 1/64 here,
// at the response's own rate. Never more than longestResponseSeconds, nor more frames than the
// data really holds, whatever its header claims. Empty, with the reason in `whyNot`, when the
// data does not read as audio, its rate lies outside lowestResponseRate to highestResponseRate,
// a sample is infinite or NaN, or there is not the memory to read it (never an exception). The
// data is read once, through qv::openAudioFile.
struct ImpulseSource
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;

    bool isValid() const noexcept { return buffer.getNumSamples() > 0 && sampleRate > 0.0; }
};

ImpulseSource readImpulseSource (std::unique_ptr<juce::InputStream> stream, size_t maxFrames,
                                 juce::dsp::Convolution::Stereo, juce::dsp::Convolution::Trim, juce::dsp::Convolution::Normalise,
                                 juce::String* whyNot = nullptr);

// A user's response file, opened once and read whole as the engine plays it (stereo, trimmed,
// normalised). Null, with the reason in `whyNot`, when it would be refused, also when it is
// missing or not a regular file (a pipe or a device is never read).
std::shared_ptr<const ImpulseSource> readImpulseFile (const juce::File& file, juce::String* whyNot = nullptr);
} // namespace qv
