#include "ConvolutionEngineImpl.h"

#include "AudioFileLimits.h"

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

void normaliseLoudestChannel (juce::AudioBuffer<float>& buf)
{
    const auto numSamples = buf.getNumSamples();
    auto largest = 0.0f;
    for (int ch = 0; ch < buf.getNumChannels(); ++ch)
    {
        const auto* s = buf.getReadPointer (ch);
        largest = std::max (largest, std::accumulate (s, s + numSamples, 0.0f, [] (float sum, float x) { return sum + x * x; }));
    }

    const auto factor = largest < 1e-8f ? 1.0f : 0.125f / std::sqrt (largest);
    for (int ch = 0; ch < buf.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply (buf.getWritePointer (ch), factor, numSamples);
}

juce::AudioBuffer<float> resampled (juce::AudioBuffer<float> buf, double sourceRate, double targetRate)
{
    if (sourceRate == targetRate)
        return buf;

    const auto ratio = sourceRate / targetRate;
    juce::MemoryAudioSource memorySource (buf, false);
    juce::ResamplingAudioSource resampler (&memorySource, false, buf.getNumChannels());

    const auto finalSize = juce::roundToInt (std::max (1.0, buf.getNumSamples() / ratio));
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (finalSize, sourceRate);

    juce::AudioBuffer<float> result (buf.getNumChannels(), finalSize);
    resampler.getNextAudioBlock ({ &result, 0, result.getNumSamples() });
    return result;
}
} // namespace

ImpulseSource readImpulseSource (std::unique_ptr<juce::InputStream> stream, size_t maxFrames,
                                 Conv::Stereo stereo, Conv::Trim trim, Conv::Normalise normalise)
{
    ImpulseSource source;
    if (stream == nullptr)
        return source;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    // Unlike JUCE's engine, data that does not read as audio, has no usable rate or has frames too
    // large to read (the read would never end) loads nothing.
    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples <= 0
        || ! (reader->sampleRate > 0.0) || ! std::isfinite (reader->sampleRate) || ! hasReadableFrames (*reader))
        return source;

    const auto fileLength = (size_t) reader->lengthInSamples;
    const auto frames = (int) std::min<size_t> (maxFrames == 0 ? fileLength : std::min (maxFrames, fileLength),
                                                (size_t) std::numeric_limits<int>::max());
    const auto fileChannels = juce::jlimit (1, 2, (int) reader->numChannels);
    juce::AudioBuffer<float> read (fileChannels, frames);
    reader->read (read.getArrayOfWritePointers(), fileChannels, 0, frames);

    // Stereo::no keeps the first channel.
    if (stereo == Conv::Stereo::no && fileChannels > 1)
        read.setSize (1, frames, true);

    source.buffer = trim == Conv::Trim::yes ? trimmed (std::move (read)) : std::move (read);
    source.sampleRate = reader->sampleRate;
    // At the response's own rate: normalised after resampling, a response would play louder
    // by 3 dB with each doubling of the stage's rate.
    if (normalise == Conv::Normalise::yes)
        normaliseLoudestChannel (source.buffer);
    return source;
}

juce::AudioBuffer<float> responseAtRate (const ImpulseSource& source, double sampleRate)
{
    auto response = resampled (source.buffer, source.sampleRate, sampleRate); // a copy: the source is kept
    if (source.sampleRate != sampleRate)
        response.applyGain ((float) (source.sampleRate / sampleRate));
    return response;
}

ImpulseSource ImpulseRequest::read() const
{
    if (source.isValid())
        return source;

    std::unique_ptr<juce::InputStream> stream;
    if (data != nullptr)
        stream = std::make_unique<juce::MemoryInputStream> (data, size, false);
    else if (file.existsAsFile())
        stream = file.createInputStream();
    return readImpulseSource (std::move (stream), maxFrames, stereo, trim, normalise);
}

//==============================================================================
namespace
{
// JUCE's engine, with its own loader thread, a 4096-sample head and zero latency.
struct JuceEngine final : ConvolutionEngine::Engine
{
    JuceEngine() : convolution (Conv::NonUniform { ConvolutionEngine::juceHeadSamples }) {}

    void prepare (const juce::dsp::ProcessSpec& spec) override { convolution.prepare (spec); }
    void release() override {}
    void reset() noexcept override { convolution.reset(); }

    void process (const juce::dsp::ProcessContextReplacing<float>& context, bool, std::atomic<std::uint64_t>&) noexcept override
    {
        convolution.process (context);
    }

    // Read here, on the thread that processes: JUCE's loader would normalise a response after
    // resampling it, at the stage's rate rather than its own.
    void load (const ImpulseRequest& r) override { load (r.read()); }

    // Trimmed and normalised already; JUCE resamples it with the rate-ratio gain, as ours does.
    void load (ImpulseSource&& source) override
    {
        if (source.isValid())
            convolution.loadImpulseResponse (std::move (source.buffer), source.sampleRate, Conv::Stereo::yes, Conv::Trim::no,
                                             Conv::Normalise::no);
    }

    int getCurrentIRSize() const override { return convolution.getCurrentIRSize(); }
    bool isLoading() const noexcept override { return false; } // JUCE's loader does not tell
    bool isBuilding() const noexcept override { return false; }
    int getNumThreads() const noexcept override { return 0; }
    void holdWorkers (bool) noexcept override {}

    Conv convolution;
};

std::unique_ptr<ConvolutionEngine::Engine> makeEngine (ConvolutionEngine::Kind kind)
{
#if QUORVEL_PARTITIONED_CONVOLUTION
    if (kind == ConvolutionEngine::Kind::partitioned)
        return makePartitionedEngine();
#else
    juce::ignoreUnused (kind);
#endif
    return std::make_unique<JuceEngine>();
}
} // namespace

ConvolutionEngine::ConvolutionEngine (Kind k)
    : kind (partitionedAvailable ? k : Kind::juce), engine (makeEngine (kind))
{
}

ConvolutionEngine::~ConvolutionEngine()
{
    engine->release();
}

void ConvolutionEngine::setKind (Kind k)
{
    if (! partitionedAvailable)
        k = Kind::juce;
    if (k == kind)
        return;

    engine->release();
    engine = makeEngine (k);
    kind = k;
}

void ConvolutionEngine::prepare (const juce::dsp::ProcessSpec& spec) { engine->prepare (spec); }
void ConvolutionEngine::release() { engine->release(); }
void ConvolutionEngine::reset() noexcept { engine->reset(); }

void ConvolutionEngine::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    engine->process (context, isNonRealtime(), latePartitions);
}

void ConvolutionEngine::loadImpulseResponse (const void* data, size_t size, Conv::Stereo stereo, Conv::Trim trim,
                                             size_t maxFrames, Conv::Normalise normalise)
{
    ImpulseRequest r;
    r.data = data;
    r.size = size;
    r.maxFrames = maxFrames;
    r.stereo = stereo;
    r.trim = trim;
    r.normalise = normalise;
    engine->load (r);
}

void ConvolutionEngine::loadImpulseResponse (const juce::File& file, Conv::Stereo stereo, Conv::Trim trim,
                                             size_t maxFrames, Conv::Normalise normalise)
{
    ImpulseRequest r;
    r.file = file;
    r.maxFrames = maxFrames;
    r.stereo = stereo;
    r.trim = trim;
    r.normalise = normalise;
    engine->load (r);
}

void ConvolutionEngine::loadImpulseResponse (ImpulseSource&& source) { engine->load (std::move (source)); }

int ConvolutionEngine::getCurrentIRSize() const { return engine->getCurrentIRSize(); }
bool ConvolutionEngine::isLoading() const noexcept { return engine->isLoading(); }
bool ConvolutionEngine::isBuilding() const noexcept { return engine->isBuilding(); }
int ConvolutionEngine::getNumThreads() const noexcept { return engine->getNumThreads(); }
void ConvolutionEngine::holdWorkers (bool hold) noexcept { engine->holdWorkers (hold); }
} // namespace qv
