#include "Resampler.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>
#include <vector>

namespace qv
{
namespace
{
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
} // namespace qv
