#include "ConvolutionEngineImpl.h"

#include "AudioFileLimits.h"
#include "RegularFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <iterator>
#include <mutex>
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

// In place, radix 2, in double precision (the kernel below needs more than JUCE's float FFT has).
void transform (std::vector<std::complex<double>>& a, bool inverse)
{
    const auto n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        auto bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }

    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto half = length / 2;
        std::vector<std::complex<double>> twiddles (half);
        for (size_t k = 0; k < half; ++k)
            twiddles[k] = std::polar (1.0, (inverse ? 1.0 : -1.0) * juce::MathConstants<double>::twoPi * (double) k / (double) length);

        for (size_t start = 0; start < n; start += length)
            for (size_t k = 0; k < half; ++k)
            {
                const auto odd = a[start + k + half] * twiddles[k];
                a[start + k + half] = a[start + k] - odd;
                a[start + k] += odd;
            }
    }

    if (inverse)
        for (auto& x : a)
            x /= (double) n;
}

// A resampling kernel: a Kaiser-windowed sinc (32 zero crossings, beta 9) for a cut-off of 0.475
// cycles per unit, a unit being a sample of the lower of the two rates (at the higher rate it is
// stretched). `at` takes the output's time less the source sample's, in units.
struct ResamplingKernel
{
    static constexpr double cutoff = 0.475, zeroCrossings = 32.0, beta = 9.0;
    static constexpr double halfWidth = zeroCrossings / (2.0 * cutoff);
    static constexpr int steps = 512; // points per unit

    double start = 0.0, end = 0.0; // zero outside these times
    std::vector<double> values; // from `start` on, two zeros past `end`

    // The kernel at t units, linearly interpolated between its points.
    double at (double t) const noexcept
    {
        const auto position = (t - start) * steps;
        if (position < 0.0)
            return 0.0;
        const auto i = std::min ((size_t) position, values.size() - 2);
        return values[i] + (position - (double) i) * (values[i + 1] - values[i]);
    }

    static double symmetricAt (double t)
    {
        const auto x = t / halfWidth;
        if (std::abs (x) >= 1.0)
            return 0.0;
        const auto phase = juce::MathConstants<double>::twoPi * cutoff * t;
        const auto sinc = t == 0.0 ? 1.0 : std::sin (phase) / phase;
        return 2.0 * cutoff * sinc * besselI0 (beta * std::sqrt (1.0 - x * x)) / besselI0 (beta);
    }

    // Centred on t = 0: the response keeps its phase, but the half before t = 0 falls before the
    // response's first sample, where the stage cannot play it.
    // The kernels are built once and never destroyed: a host may exit with a processor still
    // alive, whose loader thread may be resampling while the program's statics are torn down.
    static const ResamplingKernel& symmetric()
    {
        static const auto* kernel = new ResamplingKernel ([]
        {
            ResamplingKernel k;
            const auto half = (int) std::ceil (halfWidth * steps);
            k.start = -(double) half / steps;
            k.end = halfWidth;
            k.values.resize ((size_t) (2 * half + 3), 0.0);
            for (int i = -half; i <= half; ++i)
                k.values[(size_t) (i + half)] = symmetricAt ((double) i / steps);
            return k;
        }());
        return *kernel;
    }

    // The same magnitude, all of it after t = 0 (real cepstrum, folded onto positive times): a
    // response keeps its level however it starts; its phase lags by about 2.8 units at low
    // frequencies (0.06 ms from 44.1 kHz), more towards the cut-off.
    static const ResamplingKernel& minimumPhase()
    {
        static const auto* kernel = new ResamplingKernel ([]
        {
            // The symmetric kernel at 8 points per unit (its spectrum beyond 4 cycles per unit
            // lies far under its stopband), in an FFT long against it, so the cepstrum does not wrap.
            constexpr int coarseSteps = 8;
            constexpr size_t size = 1 << 15;
            const auto halfTaps = (int) std::ceil (halfWidth * coarseSteps);
            std::vector<std::complex<double>> a (size);
            for (int i = -halfTaps; i <= halfTaps; ++i)
                a[(size_t) (i + halfTaps)] = symmetricAt ((double) i / coarseSteps);
            transform (a, false);

            // The floor keeps the logarithm finite at the stopband's zeros, 180 dB down.
            auto largest = 0.0;
            for (const auto& z : a)
                largest = std::max (largest, std::abs (z));
            for (auto& z : a)
                z = std::log (std::max (std::abs (z), 1.0e-9 * largest));
            transform (a, true);
            for (size_t i = 1; i < size; ++i)
                a[i] = i < size / 2 ? 2.0 * a[i].real() : (i == size / 2 ? a[i].real() : 0.0);
            a[0] = a[0].real();
            transform (a, false);
            for (auto& z : a)
                z = std::exp (z);
            transform (a, true);

            // At `steps` points per unit: band-limited interpolation of the first 128 units, which
            // hold all of it (it is as long as the symmetric kernel).
            constexpr size_t coarseLength = 1024, factor = (size_t) steps / coarseSteps;
            std::vector<std::complex<double>> head (a.begin(), a.begin() + coarseLength);
            transform (head, false);
            std::vector<std::complex<double>> fine (coarseLength * factor);
            for (size_t k = 0; k < coarseLength / 2; ++k)
            {
                fine[k] = head[k];
                if (k > 0)
                    fine[fine.size() - k] = head[coarseLength - k];
            }
            transform (fine, true);

            ResamplingKernel k;
            k.end = 2.0 * halfWidth;
            k.values.resize ((size_t) std::ceil (k.end * steps) + 2, 0.0);
            for (size_t i = 0; i + 2 < k.values.size(); ++i)
                k.values[i] = fine[i].real() * (double) factor;
            return k;
        }());
        return *kernel;
    }
};

// Band-limited resampling: each source sample spreads the kernel around its own time. Output n
// lies at source time n x ratio; `first` may be negative, for what the kernel puts before the
// response's first sample; `count` < 0 runs on to where the last sample's kernel ends. Against
// the lower rate's Nyquist frequency: flat within 0.001 dB up to 86 % of it (19 kHz from 44.1 kHz),
// 6 dB down at 95 %, images and aliases 90 dB down from 104 % on. (Linear interpolation, as JUCE's
// engine resamples, took 1 dB off at 8 kHz and 2 dB at 11 kHz from 44.1 kHz at every other rate.)
juce::AudioBuffer<float> resampled (const juce::AudioBuffer<float>& buf, double sourceRate, double targetRate,
                                    const ResamplingKernel& kernel, int first, int count)
{
    const auto ratio = sourceRate / targetRate; // source samples per output sample
    const auto scale = std::min (1.0, 1.0 / ratio); // kernel units per source sample
    const auto numIn = buf.getNumSamples();
    const auto numOut = count >= 0 ? count : (int) std::floor ((numIn - 1 + kernel.end / scale) / ratio) + 1 - first;

    // Output n lies in the source at whole sample a plus a fraction. Its weights are those of that
    // fraction for the source samples a - back ... a + ahead, as far as the kernel reaches.
    const auto back = (int) std::ceil (kernel.end / scale) + 1, ahead = (int) std::ceil (-kernel.start / scale) + 1;
    const auto numTaps = back + ahead + 1;
    const auto fillWeights = [&] (double fraction, double* weights)
    {
        for (int j = -back; j <= ahead; ++j)
            weights[j + back] = scale * kernel.at (scale * (fraction - j));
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
    std::vector<double> weights ((size_t) numTaps * (size_t) (cached ? q : 1));
    if (cached)
        for (juce::int64 phase = 0; phase < q; ++phase)
            fillWeights ((double) phase / (double) q, weights.data() + (size_t) phase * (size_t) numTaps);

    const auto numChannels = buf.getNumChannels();
    juce::AudioBuffer<float> result (numChannels, std::max (0, numOut));
    for (int i = 0; i < numOut; ++i)
    {
        const auto n = (juce::int64) first + i;
        juce::int64 whole = 0;
        const double* w = weights.data();
        if (cached)
        {
            // Floor division and remainder, also for outputs before the first sample.
            const auto position = n * p;
            whole = position >= 0 ? position / q : -((-position + q - 1) / q);
            w += (size_t) (position - whole * q) * (size_t) numTaps;
        }
        else
        {
            const auto centre = (double) n * ratio;
            whole = (juce::int64) std::floor (centre);
            fillWeights (centre - (double) whole, weights.data());
        }

        // Tap j + back weighs source sample whole + j.
        const auto from = (int) std::max<juce::int64> (-back, -whole), to = (int) std::min<juce::int64> (ahead, numIn - 1 - whole);
        for (int ch = 0; ch < numChannels; ++ch)
            result.setSample (ch, i, from > to ? 0.0f : (float) dot (w + back + from, buf.getReadPointer (ch, (int) whole + from), to - from + 1));
    }
    return result;
}

// Whether cutting off what a kernel puts before a response's first sample would move the level
// of an octave band by more than 0.1 dB. `start`: the response's first outputs, after the `lead`
// outputs before its first sample. The bands run from 31.5 Hz to where the kernel is flat; those
// 60 dB under the strongest are left out.
bool cuttingMovesABand (const juce::AudioBuffer<float>& start, int lead, double rate, double flatUpTo)
{
    const auto size = juce::nextPowerOfTwo (start.getNumSamples());
    for (int ch = 0; ch < start.getNumChannels(); ++ch)
    {
        std::vector<std::complex<double>> whole ((size_t) size), cut ((size_t) size);
        for (int i = 0; i < start.getNumSamples(); ++i)
        {
            whole[(size_t) i] = start.getSample (ch, i);
            cut[(size_t) i] = i < lead ? 0.0f : start.getSample (ch, i);
        }
        transform (whole, false);
        transform (cut, false);

        std::vector<double> wholeBands, cutBands;
        for (auto centre = 31.25; centre * std::sqrt (2.0) <= flatUpTo; centre *= 2.0)
        {
            const auto from = (int) std::ceil (centre / std::sqrt (2.0) * size / rate);
            const auto to = std::min (size / 2, (int) std::ceil (centre * std::sqrt (2.0) * size / rate));
            double w = 0.0, c = 0.0;
            for (auto k = (size_t) from; k < (size_t) to; ++k)
            {
                w += std::norm (whole[k]);
                c += std::norm (cut[k]);
            }
            wholeBands.push_back (w);
            cutBands.push_back (c);
        }

        const auto strongest = wholeBands.empty() ? 0.0 : *std::max_element (wholeBands.begin(), wholeBands.end());
        for (size_t b = 0; b < wholeBands.size(); ++b)
            if (wholeBands[b] > 1.0e-6 * strongest && std::abs (10.0 * std::log10 (cutBands[b] / wholeBands[b])) > 0.1)
                return true;
    }
    return false;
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
    if (source.sampleRate == sampleRate)
        return source.buffer; // a copy: the source is kept

    // The symmetric kernel keeps the response's phase, so it plays as at its own rate also mixed
    // with the dry sound, unless the part it puts before the first sample matters: a response
    // that starts at full strength (a cabinet, an EQ or a plain impulse trimmed to its peak) would
    // lose level with it cut off (a plain impulse 0.6 dB at 48 kHz, 4.3 dB at 192 kHz), and takes
    // the minimum-phase kernel instead. Its first 65536 samples tell (no factory response loses
    // more than 0.06 dB).
    const auto& symmetric = ResamplingKernel::symmetric();
    const auto ratio = source.sampleRate / sampleRate;
    const auto lead = (int) std::ceil (-symmetric.start / std::min (1.0, 1.0 / ratio) / ratio);
    const auto start = resampled (source.buffer, source.sampleRate, sampleRate, symmetric, -lead, 65536);
    const auto& kernel = cuttingMovesABand (start, lead, sampleRate, 0.86 * std::min (source.sampleRate, sampleRate) / 2.0)
                             ? ResamplingKernel::minimumPhase()
                             : symmetric;
    auto response = resampled (source.buffer, source.sampleRate, sampleRate, kernel, 0, -1);
    response.applyGain ((float) ratio);
    return response;
}

ImpulseSource ImpulseRequest::read() const
{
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
// JUCE's engine, with a 4096-sample head and zero latency, fed by a loader thread of ours: JUCE's
// own loader would resample a response by linear interpolation and normalise it after resampling.
// Ours reads each response and resamples it for the rate of the moment, off the caller's thread;
// the audio thread hands the result to JUCE's engine, which takes loads only from the thread that
// runs it (its request slot and queue have a single writer), builds it on its own thread and
// crossfades to it.
struct JuceEngine final : ConvolutionEngine::Engine
{
    ~JuceEngine() override { release(); }

    void prepare (const juce::dsp::ProcessSpec& spec) override
    {
        release();
        rate = spec.sampleRate;

        // The latest response, read and resampled here, once, as the partitioned engine does.
        ImpulseRequest request;
        bool hasRequest = false;
        {
            const std::lock_guard<std::mutex> lock (requestLock);
            std::swap (hasRequest, requestWaiting);
            request = pendingRequest;
            finishedRequests.store (postedRequests.load (std::memory_order_relaxed), std::memory_order_release);
        }
        if (hasRequest)
            if (auto read = request.read(); read.isValid())
                source = std::move (read);

        // A new JUCE engine, prepared with its one-sample default and then again with the response
        // waiting in its queue: its prepare builds what waits there at once, at this rate, so it
        // never resamples the response itself.
        convolution = std::make_unique<Conv> (Conv::NonUniform { ConvolutionEngine::juceHeadSamples });
        convolution->prepare (spec);
        if (auto atRate = source.isValid() ? atEngineRate (source) : juce::AudioBuffer<float>(); atRate.getNumSamples() > 0)
        {
            convolution->loadImpulseResponse (std::move (atRate), rate, Conv::Stereo::yes, Conv::Trim::no, Conv::Normalise::no);
            convolution->prepare (spec);
        }
        currentSize.store (convolution->getCurrentIRSize(), std::memory_order_relaxed);

        for (auto& slot : ready)
            slot = {};
        middleSlot.store (1, std::memory_order_relaxed);
        writingSlot = 0;
        readingSlot = 2;

        quitLoader = false;
        loader = std::thread ([this] { runLoader(); });
    }

    // Stops the loader and JUCE's engine with its thread; the response is kept for the next prepare.
    void release() override
    {
        if (loader.joinable())
        {
            {
                const std::lock_guard<std::mutex> lock (requestLock);
                quitLoader = true;
            }
            wake.notify_one();
            loader.join();
        }
        convolution.reset();
        currentSize.store (0, std::memory_order_relaxed);
    }

    void reset() noexcept override
    {
        if (convolution != nullptr)
            convolution->reset();
    }

    void process (const juce::dsp::ProcessContextReplacing<float>& context, bool nonRealtime, std::atomic<std::uint64_t>&) noexcept override
    {
        if (convolution == nullptr)
            return;

        // Offline, a response being read is waited for (JUCE's engine then builds it on its own
        // thread all the same).
        if (nonRealtime)
            for (int spins = 0; isBuilding();)
                pause (spins);

        // Wait-free: the buffer moves on to JUCE's queue for its loader thread, and the slot is
        // left empty, so nothing is freed here.
        if ((middleSlot.load (std::memory_order_acquire) & newSlot) != 0)
        {
            readingSlot = middleSlot.exchange (readingSlot, std::memory_order_acq_rel) & 3;
            convolution->loadImpulseResponse (std::move (ready[(size_t) readingSlot]), rate, Conv::Stereo::yes, Conv::Trim::no,
                                              Conv::Normalise::no);
        }

        convolution->process (context);
        currentSize.store (convolution->getCurrentIRSize(), std::memory_order_relaxed);
    }

    // Only the latest request counts; before the first prepare and after a release it waits for
    // the next prepare.
    void load (const ImpulseRequest& request) override
    {
        {
            const std::lock_guard<std::mutex> lock (requestLock);
            pendingRequest = request;
            requestWaiting = true;
            postedRequests.fetch_add (1, std::memory_order_release);
        }
        wake.notify_one();
    }

    // Kept by the thread that runs JUCE's engine, which replaces its response there.
    int getCurrentIRSize() const override { return currentSize.load (std::memory_order_relaxed); }

    // What JUCE's engine does with a response once it has it, it does not tell.
    bool isBuilding() const noexcept override
    {
        return finishedRequests.load (std::memory_order_acquire) < postedRequests.load (std::memory_order_acquire);
    }
    bool isLoading() const noexcept override
    {
        return isBuilding() || (middleSlot.load (std::memory_order_acquire) & newSlot) != 0;
    }

    int getNumThreads() const noexcept override { return loader.joinable() ? 1 : 0; } // JUCE's own not counted
    void holdWorkers (bool) noexcept override {}

private:
    void runLoader()
    {
        juce::Thread::setCurrentThreadName ("qv conv loader");
        while (true)
        {
            ImpulseRequest request;
            std::int64_t sequence = 0;
            {
                std::unique_lock<std::mutex> lock (requestLock);
                wake.wait (lock, [this] { return quitLoader || requestWaiting; });
                if (quitLoader)
                    return;
                requestWaiting = false;
                request = pendingRequest;
                sequence = postedRequests.load (std::memory_order_relaxed);
            }

            if (auto read = request.read(); read.isValid())
            {
                if (auto atRate = atEngineRate (read); atRate.getNumSamples() > 0)
                {
                    // Frees a response that the audio thread never took.
                    ready[(size_t) writingSlot] = std::move (atRate);
                    writingSlot = middleSlot.exchange (writingSlot | newSlot, std::memory_order_acq_rel) & 3;
                    source = std::move (read);
                }
            }
            finishedRequests.store (sequence, std::memory_order_release);
        }
    }

    // The response at the engine's rate; empty when there is no memory for it, and the engine
    // keeps what it plays.
    juce::AudioBuffer<float> atEngineRate (const ImpulseSource& from) const
    {
        try
        {
            return responseAtRate (from, rate);
        }
        catch (const std::exception&)
        {
            return {};
        }
    }

    std::unique_ptr<Conv> convolution; // null before the first prepare and after a release
    std::atomic<int> currentSize { 0 };
    double rate = 0.0;

    // Loader to audio thread, a triple buffer: the loader fills its own slot and swaps it for the
    // middle one, marked new; the audio thread swaps its own slot for a marked middle one.
    static constexpr int newSlot = 4;
    std::array<juce::AudioBuffer<float>, 3> ready;
    std::atomic<int> middleSlot { 1 };
    int writingSlot = 0; // the loader's
    int readingSlot = 2; // the audio thread's

    // Any thread to the loader: the latest request.
    std::mutex requestLock;
    std::condition_variable wake;
    ImpulseRequest pendingRequest;
    bool requestWaiting = false, quitLoader = false;
    std::atomic<std::int64_t> postedRequests { 0 }, finishedRequests { 0 };

    ImpulseSource source; // the response last read (the loader's while it runs), kept for a prepare at another rate
    std::thread loader;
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

int ConvolutionEngine::getCurrentIRSize() const { return engine->getCurrentIRSize(); }
bool ConvolutionEngine::isLoading() const noexcept { return engine->isLoading(); }
bool ConvolutionEngine::isBuilding() const noexcept { return engine->isBuilding(); }
int ConvolutionEngine::getNumThreads() const noexcept { return engine->getNumThreads(); }
void ConvolutionEngine::holdWorkers (bool hold) noexcept { engine->holdWorkers (hold); }
} // namespace qv
