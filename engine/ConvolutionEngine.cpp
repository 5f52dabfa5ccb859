#include "ConvolutionEngineImpl.h"

#include "AudioFileLimits.h"
#include "RegularFile.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <vector>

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

// A reader for a response's bytes, with the frames it may read: no more than the header claims,
// the file holds or the longest response lasts. Null, with the reason in `problem`, when the
// response is to be refused. Nothing here allocates by what the header claims.
struct ResponseReader
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 frames = 0;
};

ResponseReader openResponse (std::unique_ptr<juce::InputStream> stream, juce::String& problem)
{
    if (stream == nullptr)
    {
        problem = "it cannot be opened";
        return {};
    }

    // JUCE's readers trust the sizes of a WAV or AIFF file's chunks: they are checked first.
    std::optional<SoundData> sound;
    if (problem = audioFileProblem (*stream, sound); problem.isNotEmpty())
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    // Unlike JUCE's engine, data that does not read as audio, has a rate the engine does not run
    // at, or has frames too large to read (the read would never end) loads nothing.
    if (reader == nullptr)
        problem = "it is not audio in a format the plug-in reads";
    else if (reader->numChannels == 0 || reader->lengthInSamples <= 0)
        problem = "it holds no audio";
    else if (! std::isfinite (reader->sampleRate))
        problem = "it has no usable sample rate";
    else if (! (reader->sampleRate >= lowestResponseRate && reader->sampleRate <= highestResponseRate))
        problem = "it is at " + hertz (reader->sampleRate) + "; a response may be from " + hertz (lowestResponseRate) + " to "
                  + hertz (highestResponseRate);
    else if (! hasReadableFrames (*reader))
        problem = "its frames of " + juce::String (reader->numChannels) + " channels are too large to read";
    if (problem.isNotEmpty())
        return {};

    auto frames = std::min (reader->lengthInSamples, (juce::int64) std::floor (longestResponseSeconds * reader->sampleRate));
    if (sound.has_value())
        frames = std::min (frames, sound->bytesHeld / std::max ((juce::int64) 1, (juce::int64) reader->numChannels * reader->bitsPerSample / 8));
    if (frames <= 0)
    {
        problem = "it holds no audio";
        return {};
    }
    return { std::move (reader), frames };
}

// Floating-point samples may be infinite or NaN (whole numbers never are): the channels the engine
// uses, read a small block at a time.
bool framesAreFinite (juce::AudioFormatReader& reader, juce::int64 frames)
{
    constexpr int blockFrames = 16384;
    juce::AudioBuffer<float> block (juce::jlimit (1, 2, (int) reader.numChannels), blockFrames);
    for (juce::int64 start = 0; start < frames; start += blockFrames)
    {
        const auto length = (int) std::min ((juce::int64) blockFrames, frames - start);
        block.setSize (block.getNumChannels(), length, false, false, true);
        reader.read (block.getArrayOfWritePointers(), block.getNumChannels(), start, length);
        if (! allFinite (block))
            return false;
    }
    return true;
}

constexpr auto nonFiniteSample = "it holds a sample that is infinite or not a number";

ImpulseSource readCheckedSource (std::unique_ptr<juce::InputStream> stream, size_t maxFrames, Conv::Stereo stereo, Conv::Trim trim,
                                 Conv::Normalise normalise, juce::String& problem)
{
    ImpulseSource source;
    auto opened = openResponse (std::move (stream), problem);
    if (opened.reader == nullptr)
        return source;

    auto& reader = *opened.reader;
    const auto frames = (int) (maxFrames == 0 ? opened.frames : std::min ((juce::int64) maxFrames, opened.frames));
    const auto fileChannels = juce::jlimit (1, 2, (int) reader.numChannels);
    juce::AudioBuffer<float> read (fileChannels, frames);
    reader.read (read.getArrayOfWritePointers(), fileChannels, 0, frames);

    // One infinite or NaN sample would turn the whole output into NaN, the dry signal included.
    if (! allFinite (read))
    {
        problem = nonFiniteSample;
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

// The modified Bessel function of the first kind and order 0, for the Kaiser window.
double besselI0 (double x)
{
    const auto quarterSquare = x * x / 4.0;
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 100 && term > 1.0e-12 * sum; ++k)
    {
        term *= quarterSquare / ((double) k * k);
        sum += term;
    }
    return sum;
}

// Four sums side by side, so that the additions need not wait for each other.
double dot (const double* w, const float* x, int n) noexcept
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        s0 += w[i] * x[i];
        s1 += w[i + 1] * x[i + 1];
        s2 += w[i + 2] * x[i + 2];
        s3 += w[i + 3] * x[i + 3];
    }
    for (; i < n; ++i)
        s0 += w[i] * x[i];
    return (s0 + s1) + (s2 + s3);
}

// Band-limited resampling: each output sample weighs the source with a Kaiser-windowed sinc
// centred on its own time, so the response starts where it did, with no delay. Against the lower
// rate's Nyquist frequency: flat within 0.001 dB up to 86 % of it (19 kHz from 44.1 kHz), 6 dB
// down at 95 %, images and aliases 90 dB down from 104 % on. (Linear interpolation, as JUCE's
// engine resamples, took 1 dB off at 8 kHz and 2 dB at 11 kHz from 44.1 kHz at every other rate.)
juce::AudioBuffer<float> resampled (const juce::AudioBuffer<float>& buf, double sourceRate, double targetRate)
{
    if (sourceRate == targetRate)
        return buf;

    const auto ratio = sourceRate / targetRate; // source samples per output sample
    const auto numIn = buf.getNumSamples();
    const auto numOut = juce::roundToInt (std::max (1.0, numIn / ratio));
    const auto cutoff = 0.475 * std::min (1.0, 1.0 / ratio); // cycles per source sample
    constexpr double zeroCrossings = 32.0, beta = 9.0;
    const auto halfWidth = zeroCrossings / (2.0 * cutoff); // in source samples, either side

    // The kernel from 0 to halfWidth, at `steps` points per source sample.
    constexpr int steps = 512;
    std::vector<double> kernel ((size_t) std::ceil (halfWidth * steps) + 2, 0.0);
    const auto windowGain = 1.0 / besselI0 (beta);
    for (size_t i = 0; i < kernel.size(); ++i)
    {
        const auto t = (double) i / steps;
        const auto x = t / halfWidth;
        if (x >= 1.0)
            break;
        const auto phase = juce::MathConstants<double>::twoPi * cutoff * t;
        const auto sinc = i == 0 ? 1.0 : std::sin (phase) / phase;
        kernel[i] = 2.0 * cutoff * sinc * besselI0 (beta * std::sqrt (1.0 - x * x)) * windowGain;
    }

    // Output n lies at n x ratio in the source: at whole sample a plus a fraction. Its weights
    // are those of that fraction for the source samples a - reach ... a + reach.
    const auto reach = (int) std::ceil (halfWidth) + 1;
    const auto numTaps = (size_t) (2 * reach + 1);
    const auto fillWeights = [&] (double fraction, double* weights)
    {
        for (int j = -reach; j <= reach; ++j)
        {
            const auto position = std::abs (fraction - j) * steps;
            const auto i = std::min ((size_t) position, kernel.size() - 2);
            weights[j + reach] = kernel[i] + (position - (double) i) * (kernel[i + 1] - kernel[i]);
        }
    };

    // Between whole rates in the ratio p / q (lowest terms) the fractions repeat every q outputs:
    // their weights are worked out once each, when they take no more than 8 MB.
    auto p = (juce::int64) sourceRate, q = (juce::int64) targetRate;
    const auto wholeRates = p > 0 && q > 0 && (double) p == sourceRate && (double) q == targetRate;
    if (wholeRates)
    {
        const auto divisor = std::gcd (p, q);
        p /= divisor;
        q /= divisor;
    }
    const auto cached = wholeRates && q * (juce::int64) numTaps <= (1 << 20);
    std::vector<double> weights (numTaps * (size_t) (cached ? q : 1));
    if (cached)
        for (juce::int64 phase = 0; phase < q; ++phase)
            fillWeights ((double) phase / (double) q, weights.data() + (size_t) phase * numTaps);

    const auto numChannels = buf.getNumChannels();
    juce::AudioBuffer<float> result (numChannels, numOut);
    for (int n = 0; n < numOut; ++n)
    {
        int whole = 0;
        const double* w = weights.data();
        if (cached)
        {
            whole = (int) ((juce::int64) n * p / q);
            w += (size_t) ((juce::int64) n * p % q) * numTaps;
        }
        else
        {
            const auto centre = n * ratio;
            whole = (int) std::floor (centre);
            fillWeights (centre - whole, weights.data());
        }

        const auto first = std::max (-reach, -whole), last = std::min (reach, numIn - 1 - whole);
        for (int ch = 0; ch < numChannels; ++ch)
            result.setSample (ch, n, first > last ? 0.0f : (float) dot (w + reach + first, buf.getReadPointer (ch, whole + first), last - first + 1));
    }
    return result;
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

double impulseFileRate (const juce::File& file, juce::String* whyNot)
{
    juce::String problem;
    auto rate = 0.0;
    try
    {
        if (auto stream = openRegularFile (file))
        {
            if (const auto opened = openResponse (std::move (stream), problem); opened.reader != nullptr)
            {
                if (opened.reader->usesFloatingPointData && ! framesAreFinite (*opened.reader, opened.frames))
                    problem = nonFiniteSample;
                else
                    rate = opened.reader->sampleRate;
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
    }
    catch (const std::exception&)
    {
        problem = "there is not the memory to read it";
    }

    if (whyNot != nullptr)
        *whyNot = problem;
    return rate;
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
    else
        stream = openRegularFile (file);
    return readImpulseSource (std::move (stream), maxFrames, stereo, trim, normalise);
}

//==============================================================================
namespace
{
// JUCE's engine, with its own loader thread, a 4096-sample head and zero latency. It gets each
// response at the rate it runs at, so it never resamples one itself.
struct JuceEngine final : ConvolutionEngine::Engine
{
    JuceEngine() : convolution (Conv::NonUniform { ConvolutionEngine::juceHeadSamples }) {}

    void prepare (const juce::dsp::ProcessSpec& spec) override
    {
        // JUCE's prepare builds the latest response at once.
        rate = spec.sampleRate;
        if (source.isValid())
            convolution.loadImpulseResponse (responseAtRate (source, rate), rate, Conv::Stereo::yes, Conv::Trim::no, Conv::Normalise::no);
        convolution.prepare (spec);
    }
    void release() override {}
    void reset() noexcept override { convolution.reset(); }

    void process (const juce::dsp::ProcessContextReplacing<float>& context, bool, std::atomic<std::uint64_t>&) noexcept override
    {
        convolution.process (context);
    }

    // Read and resampled here, on the thread that processes: JUCE's loader would normalise a
    // response after resampling it, and resamples by linear interpolation.
    void load (const ImpulseRequest& r) override
    {
        ReadyResponse ready { r.read(), {}, rate };
        if (ready.source.isValid() && rate > 0.0)
            ready.atRate = responseAtRate (ready.source, rate);
        load (ready);
    }

    void load (ReadyResponse& response) override
    {
        if (! response.source.isValid())
            return;

        // Swapped and moved: nothing is copied or freed here.
        std::swap (source, response.source);
        if (response.atRate.getNumSamples() > 0)
            convolution.loadImpulseResponse (std::move (response.atRate), response.rate, Conv::Stereo::yes, Conv::Trim::no,
                                             Conv::Normalise::no);
    }

    int getCurrentIRSize() const override { return convolution.getCurrentIRSize(); }
    bool isLoading() const noexcept override { return false; } // JUCE's loader does not tell
    bool isBuilding() const noexcept override { return false; }
    int getNumThreads() const noexcept override { return 0; }
    void holdWorkers (bool) noexcept override {}

    Conv convolution;
    ImpulseSource source; // the response last loaded, kept for a prepare at another rate
    double rate = 0.0;    // 0 until the first prepare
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

void ConvolutionEngine::prepare (const juce::dsp::ProcessSpec& spec)
{
    engine->prepare (spec);
    preparedRate.store (spec.sampleRate, std::memory_order_release);
}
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

ReadyResponse ConvolutionEngine::makeReady (ImpulseSource source) const
{
    // A prepare at another rate meanwhile still plays it at its level: JUCE's engine resamples
    // it from this rate, until the processor, which asks for its response again after every
    // prepare, sends it at the new one.
    ReadyResponse ready { std::move (source), {}, preparedRate.load (std::memory_order_acquire) };
    if (ready.source.isValid() && ready.rate > 0.0)
        ready.atRate = responseAtRate (ready.source, ready.rate);
    return ready;
}

void ConvolutionEngine::loadImpulseResponse (ReadyResponse& response) { engine->load (response); }

int ConvolutionEngine::getCurrentIRSize() const { return engine->getCurrentIRSize(); }
bool ConvolutionEngine::isLoading() const noexcept { return engine->isLoading(); }
bool ConvolutionEngine::isBuilding() const noexcept { return engine->isBuilding(); }
int ConvolutionEngine::getNumThreads() const noexcept { return engine->getNumThreads(); }
void ConvolutionEngine::holdWorkers (bool hold) noexcept { engine->holdWorkers (hold); }
} // namespace qv
