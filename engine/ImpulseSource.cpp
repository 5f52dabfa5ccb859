#include "ImpulseSource.h"

#include "AudioFileLimits.h"
#include "AudioFileReader.h"
#include "RegularFile.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

namespace qv
{
using Conv = juce::dsp::Convolution;

//==============================================================================
// Reading a response: the steps and the arithmetic of JUCE's own engine, so that either kind
// plays a response at the same level and length.
namespace
{
juce::AudioBuffer<float> trimmed (juce::AudioBuffer<float> buf)
{
    const auto threshold = juce::Decibels::decibelsToGain (-80.0f);
    const auto numChannels = buf.getNumChannels();
    const auto numSamples = buf.getNumSamples();

    std::ptrdiff_t offsetBegin = numSamples, offsetEnd = numSamples;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto above = [&] (auto begin, auto end)
        {
            return std::distance (begin, std::find_if (begin, end, [&] (float s) { return std::abs (s) >= threshold; }));
        };
        const auto* begin = buf.getReadPointer (ch);
        const auto* end = begin + numSamples;
        offsetBegin = std::min (offsetBegin, above (begin, end));
        offsetEnd = std::min (offsetEnd, above (std::make_reverse_iterator (end), std::make_reverse_iterator (begin)));
    }

    if (offsetBegin == numSamples)
    {
        juce::AudioBuffer<float> silent (numChannels, 1);
        silent.clear();
        return silent;
    }

    if (offsetBegin == 0 && offsetEnd == 0)
        return buf; // nothing to cut

    const auto length = std::max (1, numSamples - (int) (offsetBegin + offsetEnd));
    juce::AudioBuffer<float> result (numChannels, length);
    for (int ch = 0; ch < numChannels; ++ch)
        result.copyFrom (ch, 0, buf.getReadPointer (ch, (int) offsetBegin), length);
    return result;
}

// The sum of squares in double: in float it overflows to infinity for a response peaking near
// 1e19, and the response would be scaled to nothing.
void normaliseLoudestChannel (juce::AudioBuffer<float>& buf)
{
    const auto numSamples = buf.getNumSamples();
    auto largest = 0.0;
    for (int ch = 0; ch < buf.getNumChannels(); ++ch)
    {
        const auto* s = buf.getReadPointer (ch);
        largest = std::max (largest, std::accumulate (s, s + numSamples, 0.0, [] (double sum, float x) { return sum + (double) x * x; }));
    }

    const auto factor = largest < 1e-8 ? 1.0f : (float) (0.125 / std::sqrt (largest));
    for (int ch = 0; ch < buf.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply (buf.getWritePointer (ch), factor, numSamples);
}

bool allFinite (const juce::AudioBuffer<float>& buf)
{
    for (int ch = 0; ch < buf.getNumChannels(); ++ch)
    {
        const auto* s = buf.getReadPointer (ch);
        if (! std::all_of (s, s + buf.getNumSamples(), [] (float x) { return std::isfinite (x); }))
            return false;
    }
    return true;
}

juce::String hertz (double rate)
{
    return (rate == std::floor (rate) && std::abs (rate) < 1.0e15 ? juce::String ((juce::int64) rate) : juce::String (rate, 2)) + " Hz";
}

// A response's file, with the frames it may read: no more than the file holds or the longest
// response lasts. Without a reader, with the reason in `problem`, when the response is to be
// refused. Nothing here allocates by what the header claims, nor decodes past the longest response.
struct ResponseReader
{
    AudioFile file;
    juce::int64 frames = 0;
};

ResponseReader openResponse (std::unique_ptr<juce::InputStream> stream, juce::String& problem)
{
    auto file = openAudioFile (std::move (stream), problem, longestResponseSeconds);
    if (file.reader == nullptr)
        return {};

    // Unlike JUCE's engine, a response at a rate the engine does not run at loads nothing.
    const auto rate = file.reader->sampleRate;
    if (! std::isfinite (rate))
        problem = "it has no usable sample rate";
    else if (! (rate >= lowestResponseRate && rate <= highestResponseRate))
        problem = "it is at " + hertz (rate) + "; a response may be from " + hertz (lowestResponseRate) + " to " + hertz (highestResponseRate);
    if (problem.isNotEmpty())
        return {};

    const auto frames = std::min (file.framesHeld(), (juce::int64) std::floor (longestResponseSeconds * rate));
    return { std::move (file), frames };
}

ImpulseSource readCheckedSource (std::unique_ptr<juce::InputStream> stream, size_t maxFrames, Conv::Stereo stereo, Conv::Trim trim,
                                 Conv::Normalise normalise, juce::String& problem)
{
    ImpulseSource source;
    auto opened = openResponse (std::move (stream), problem);
    if (opened.file.reader == nullptr)
        return source;

    auto& reader = *opened.file.reader;
    auto frames = (int) (maxFrames == 0 ? opened.frames : std::min ((juce::int64) maxFrames, opened.frames));
    const auto fileChannels = juce::jlimit (1, 2, (int) reader.numChannels);
    juce::AudioBuffer<float> read (fileChannels, frames);
    reader.read (read.getArrayOfWritePointers(), fileChannels, 0, frames);

    // A file that ends before its header said (cut short, or one whose decoder ran out) holds no
    // more than was read.
    frames = (int) std::min ((juce::int64) frames, opened.file.framesHeld());
    if (frames <= 0)
    {
        problem = "it holds no audio";
        return source;
    }
    read.setSize (fileChannels, frames, true);

    // One infinite or NaN sample would turn the whole output into NaN, the dry signal included.
    if (! allFinite (read))
    {
        problem = "it holds a sample that is infinite or not a number";
        return source;
    }

    // Stereo::no keeps the first channel.
    if (stereo == Conv::Stereo::no && fileChannels > 1)
        read.setSize (1, frames, true);

    source.buffer = trim == Conv::Trim::yes ? trimmed (std::move (read)) : std::move (read);
    source.sampleRate = reader.sampleRate;
    // At the response's own rate: normalised after resampling, a response would play louder
    // by 3 dB with each doubling of the stage's rate.
    if (normalise == Conv::Normalise::yes)
        normaliseLoudestChannel (source.buffer);
    return source;
}
} // namespace

ImpulseSource readImpulseSource (std::unique_ptr<juce::InputStream> stream, size_t maxFrames,
                                 Conv::Stereo stereo, Conv::Trim trim, Conv::Normalise normalise, juce::String* whyNot)
{
    juce::String problem;
    ImpulseSource source;
    // Also on the loader thread, where an exception would end the host.
    try
    {
        source = readCheckedSource (std::move (stream), maxFrames, stereo, trim, normalise, problem);
    }
    catch (const std::exception&)
    {
        source = {};
        problem = "there is not the memory to read it";
    }

    if (whyNot != nullptr)
        *whyNot = problem;
    return source;
}

std::shared_ptr<const ImpulseSource> readImpulseFile (const juce::File& file, juce::String* whyNot)
{
    juce::String problem;
    std::shared_ptr<const ImpulseSource> response;
    if (auto stream = openRegularFile (file))
    {
        auto source = readImpulseSource (std::move (stream), 0, Conv::Stereo::yes, Conv::Trim::yes, Conv::Normalise::yes, &problem);
        try
        {
            if (source.isValid())
                response = std::make_shared<const ImpulseSource> (std::move (source));
        }
        catch (const std::exception&)
        {
            problem = "there is not the memory to read it";
        }
    }
    else if (! file.exists())
    {
        problem = "there is no such file";
    }
    else
    {
        problem = file.isDirectory() ? "it is a folder" : "it is not a regular file";
    }

    if (whyNot != nullptr)
        *whyNot = problem;
    return response;
}
} // namespace qv
