#include "Resonator.h"

#include <cmath>
#include <complex>

namespace qv
{
Resonator::Resonator()
{
    // The lines start empty; running them so would index no memory at all.
    allocateLines (getSampleRate(), 512);
    setHighPassRate (getSampleRate());
}

namespace
{
constexpr double butterworthDamping = 1.4142135623730951; // 1 / Q with Q = 1 / sqrt (2)
} // namespace

void Resonator::setHighPassRate (double newSampleRate) noexcept
{
    const auto g = std::tan (juce::MathConstants<double>::pi * inputHighPassHz / newSampleRate);
    highPassA1 = 1.0 / (1.0 + g * (g + butterworthDamping));
    highPassA2 = g * highPassA1;
    highPassA3 = g * highPassA2;
}

void Resonator::Line::setMaximumDelay (int maxDelay)
{
    size = std::max (4, maxDelay + 1);
    buffer.assign ((size_t) (size + 3), 0.0f);
    reset();
}

void Resonator::Line::reset() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    position = 0;
}

void Resonator::Line::setDelay (float delay) noexcept
{
    delay = juce::jlimit (0.0f, (float) (size - 1), delay);
    whole = (int) std::floor (delay);
    frac = delay - (float) whole;

    // The taps sit one sample earlier, the fraction between 1 and 2, where the weights are best.
    if (whole >= 1)
    {
        frac++;
        whole--;
    }

    const auto d1 = frac - 1.f;
    const auto d2 = frac - 2.f;
    const auto d3 = frac - 3.f;
    c1 = -d1 * d2 * d3 / 6.f;
    c2 = d2 * d3 * 0.5f;
    c3 = -d1 * d3 * 0.5f;
    c4 = d1 * d2 / 6.f;
}

void Resonator::allocateLines (double newSampleRate, int)
{
    // The longest line needs rate x 0.03125 x 1.63 x 1.06 samples; 1.5 leaves room.
    const auto maxDelay = (int) std::floor (newSampleRate * 0.03125 * 1.63 * 1.5) + 8;

    for (auto& channel : lines)
        for (auto& line : channel)
            line.setMaximumDelay (maxDelay);
}

void Resonator::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate.store (newSampleRate, std::memory_order_relaxed);
    rate = (float) newSampleRate;
    allocateLines (newSampleRate, maximumBlockSize);
    setHighPassRate (newSampleRate);
    inputHighPass = {};

    for (auto& channel : damping)
        for (auto& d : channel)
            d = { 0.0f, 0.0f };

    forgetCachedValues();
}

void Resonator::reset() noexcept
{
    for (auto& channel : lines)
        for (auto& line : channel)
            line.reset();

    for (auto& channel : damping)
        for (auto& d : channel)
            d = { 0.0f, 0.0f };

    inputHighPass = {};
    forgetCachedValues();
}

void Resonator::swapState (Resonator& other) noexcept
{
    jassert (rate == other.rate);
    std::swap (lines, other.lines);
    std::swap (damping, other.damping);
    std::swap (inputHighPass, other.inputHighPass);
    std::swap (cachedDamp, other.cachedDamp);
    std::swap (coefficient, other.coefficient);
    std::swap (cachedFreq, other.cachedFreq);
    std::swap (cachedSpread, other.cachedSpread);
    std::swap (delays, other.delays);
}

void Resonator::forgetCachedValues() noexcept
{
    cachedDamp = std::numeric_limits<float>::quiet_NaN();
    cachedFreq = std::numeric_limits<float>::quiet_NaN();
    cachedSpread = std::numeric_limits<float>::quiet_NaN();
}

float Resonator::dampingCoefficient (float damp, float rate) noexcept
{
    auto fc = 20000.0f * std::pow (0.02f, damp);
    fc = fc < 20.0f ? 20.0f : juce::jmin (fc, 0.49f * rate);
    const auto g = std::tan (juce::MathConstants<float>::pi * fc / rate);
    return g / (1.0f + g);
}

void Resonator::update (const ResonatorParams& p) noexcept
{
    if (! (p.damp == cachedDamp))
    {
        cachedDamp = p.damp;
        coefficient = dampingCoefficient (p.damp, rate);

        for (auto& channel : damping)
            for (auto& d : channel)
                d.coefficient = coefficient;
    }

    if (! (p.freq == cachedFreq && p.spread == cachedSpread))
    {
        cachedFreq = p.freq;
        cachedSpread = p.spread;
        const auto samples = rate * loopSeconds (p.freq);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t k = 0; k < (size_t) numLines; ++k)
            {
                delays[ch][k] = lineDelay (samples, k, ch, p.spread);
                lines[ch][k].setDelay (delays[ch][k]);
            }
    }
}

void Resonator::process (float* left, float* right, const ResonatorParams* params, int n) noexcept
{
    // The states live in locals over the block: written through the output pointers, members
    // would have to be stored and reloaded for every sample.
    float state[2][numLines];
    int position[2][numLines];
    double s1[2], s2[2];
    for (size_t ch = 0; ch < 2; ++ch)
    {
        for (size_t k = 0; k < (size_t) numLines; ++k)
        {
            state[ch][k] = damping[ch][k].state;
            position[ch][k] = lines[ch][k].getPosition();
        }
        s1[ch] = inputHighPass[ch].s1;
        s2[ch] = inputHighPass[ch].s2;
    }
    const auto a1 = highPassA1, a2 = highPassA2, a3 = highPassA3;

    for (int i = 0; i < n; ++i)
    {
        const auto& p = params[i];
        const auto fb = feedback (p.res);
        update (p);

        const auto a = coefficient;
        // The saturator comes in over the first steps of drive rather than at once: tanh (u) is
        // already some way from u where the loops ring loud, and a drive that glides or is
        // modulated through zero would switch between the two in one sample.
        const auto saturation = juce::jlimit (0.0f, 1.0f, (p.drive - driveOff) / (driveFull - driveOff));
        const auto saturate = saturation > 0.0f;
        const auto dg = 1.0f + 9.0f * p.drive;
        const auto makeUp = makeUpGain (p.drive);

        float* io[2] { left + i, right + i };

        for (size_t ch = 0; ch < 2; ++ch)
        {
            // The input's high-pass, a state-variable filter in double precision.
            const auto in = (double) *io[ch];
            const auto v3 = in - s2[ch];
            const auto v1 = a1 * s1[ch] + a2 * v3;
            const auto v2 = s2[ch] + a2 * s1[ch] + a3 * v3;
            s1[ch] = 2.0 * v1 - s1[ch];
            s2[ch] = 2.0 * v2 - s2[ch];
            const auto x = (float) (in - butterworthDamping * v1 - v2);

            auto& channelLines = lines[ch];
            float y[numLines];

            for (size_t k = 0; k < (size_t) numLines; ++k)
            {
                y[k] = channelLines[k].pop (position[ch][k]);

                auto& st = state[ch][k];
                const auto v = (y[k] - st) * a;
                const auto lp = st + v;
                st = lp + v;

                auto u = lp * fb;
                if (saturate)
                {
                    const auto saturated = std::tanh (u * dg) / dg;
                    u = saturation < 1.0f ? u + saturation * (saturated - u) : saturated;
                }

                channelLines[k].push (u + x, position[ch][k]);
            }

            *io[ch] = (y[0] + y[1] + y[2]) / 3.0f * makeUp;
        }
    }

    for (size_t ch = 0; ch < 2; ++ch)
    {
        for (size_t k = 0; k < (size_t) numLines; ++k)
        {
            damping[ch][k].state = state[ch][k];
            lines[ch][k].setPosition (position[ch][k]);
        }
        inputHighPass[ch].s1 = s1[ch];
        inputHighPass[ch].s2 = s2[ch];
    }
}

float Resonator::magnitudeAt (float hz, const ResonatorParams& p) const noexcept
{
    const auto sr = (float) getSampleRate();
    const auto w = 2.0f * juce::MathConstants<float>::pi * hz / sr;
    const auto samples = sr * loopSeconds (p.freq);
    const auto fb = feedback (p.res);

    std::complex<float> h;
    for (auto r : ratios)
    {
        const auto d = juce::jmax (shortestLoopSamples, samples * r);
        h += 1.0f / (1.0f - fb * std::polar (1.0f, -w * d));
    }

    return std::abs (h) / 3.0f;
}

namespace
{
// A line's response at w (radians a sample) for a delay, with its taps and weights as setDelay
// places them: third-order Lagrange interpolation, which loses some of the highest octave.
std::complex<double> lineResponse (double delay, double w) noexcept
{
    auto whole = std::floor (delay);
    auto f = delay - whole;
    if (whole >= 1.0)
    {
        f += 1.0;
        whole -= 1.0;
    }
    const double weights[] { -(f - 1.0) * (f - 2.0) * (f - 3.0) / 6.0, f * (f - 2.0) * (f - 3.0) / 2.0,
                             -f * (f - 1.0) * (f - 3.0) / 2.0, f * (f - 1.0) * (f - 2.0) / 6.0 };
    // The taps whole ... whole + 3 samples back, by Horner's rule in one sample's delay.
    const auto z1 = std::polar (1.0, -w);
    const auto taps = weights[0] + z1 * (weights[1] + z1 * (weights[2] + z1 * weights[3]));
    return std::polar (1.0, -w * whole) * taps;
}
} // namespace

namespace
{
// A loop's low-pass at w as update() sets it from damp: a (1 + z^-1) / (1 - (1 - 2a) z^-1).
std::complex<double> dampingAt (double w, float damp, double sr) noexcept
{
    const auto a = (double) Resonator::dampingCoefficient (damp, (float) sr);
    const auto z1 = std::polar (1.0, -w);
    return a * (1.0 + z1) / (1.0 - (1.0 - 2.0 * a) * z1);
}
} // namespace

float Resonator::loopPowerGain (float hz, float width, const ResonatorParams& p) const noexcept
{
    const auto sr = getSampleRate();
    const auto w = 2.0 * juce::MathConstants<double>::pi * juce::jmin ((double) hz, 0.499 * sr) / sr;
    const auto spanned = 2.0 * juce::MathConstants<double>::pi * juce::jmax (0.0f, width) / sr;
    const auto loop = (double) feedback (p.res) * dampingAt (w, p.damp, sr);
    const auto samples = (float) sr * loopSeconds (p.freq);
    auto sum = 0.0;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t k = 0; k < (size_t) numLines; ++k)
        {
            const auto d = (double) lineDelay (samples, k, ch, p.spread);
            const auto line = lineResponse (d, w);
            sum += d * spanned < 2.0 * juce::MathConstants<double>::pi ? std::norm (line / (1.0 - loop * line))
                                                                       : 1.0 / (1.0 - juce::jmin (0.9999, std::norm (loop * line)));
        }
    return (float) (sum / (2.0 * numLines));
}

float Resonator::drivenResonance (const ResonatorParams& p, float inputRms, const float* bandHz, const float* shares,
                                  int numBands) const noexcept
{
    const auto saturation = juce::jlimit (0.0f, 1.0f, (p.drive - driveOff) / (driveFull - driveOff));
    if (saturation <= 0.0f || ! (inputRms > 0.0f) || p.res <= 0.0f)
        return p.res;

    // tanh (u dg) / dg passes a Gaussian u of RMS s / dg at about 1 / sqrt (1 + 1.8 s^2) of its
    // gain: 1 - s^2 for a quiet one, sqrt (2 / pi) / s for a loud one.
    const auto fb = feedback (p.res);
    const auto dg = 1.0f + 9.0f * p.drive;
    auto effective = fb;
    for (int pass = 0; pass < 6; ++pass)
    {
        auto ring = 0.0f;
        auto at = p;
        at.res = effective / maxFeedback;
        for (int b = 0; b < numBands; ++b)
            ring += shares[b] * loopPowerGain (bandHz[b], 0.7071f * bandHz[b], at);
        const auto s = fb * inputRms * std::sqrt (ring) * dg;
        const auto k = 1.0f / std::sqrt (1.0f + 1.8f * s * s);
        effective = 0.5f * (effective + fb * (1.0f + saturation * (k - 1.0f)));
    }
    return effective / maxFeedback;
}

float Resonator::midPowerGain (float hz, float width, const ResonatorParams& p, float dry, float wet,
                               float coherence) const noexcept
{
    using Complex = std::complex<double>;
    const auto sr = getSampleRate();
    const auto w = 2.0 * juce::MathConstants<double>::pi * juce::jmin ((double) hz, 0.499 * sr) / sr;
    const auto spanned = 2.0 * juce::MathConstants<double>::pi * juce::jmax (0.0f, width) / sr;
    const auto fb = (double) feedback (p.res);
    const auto c = (double) juce::jlimit (0.0f, 1.0f, coherence);

    const auto loop = fb * dampingAt (w, p.damp, sr);
    const auto loopPower = std::norm (loop);

    const auto samples = (float) sr * loopSeconds (p.freq);
    std::array<std::array<double, numLines>, 2> delays;
    auto shortest = 1.0e9;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t k = 0; k < (size_t) numLines; ++k)
        {
            delays[ch][k] = (double) lineDelay (samples, k, ch, p.spread);
            shortest = juce::jmin (shortest, delays[ch][k]);
        }

    const auto share = (double) wet / (double) numLines;
    const auto dryPower = (double) dry * dry;
    double each, alike; // the power of either channel, and the real part of their product

    if (shortest * spanned < 2.0 * juce::MathConstants<double>::pi)
    {
        // Less than a loop's period in the stretch: every part in its phase. A long loop's peaks
        // can still be narrower than the stretch, so it is taken at as many frequencies across it
        // as resolve them; there only the delays' phases move, and each steps by one rotation.
        auto longest = 0.0;
        for (const auto& ch : delays)
            for (auto d : ch)
                longest = juce::jmax (longest, d);
        const auto peakWidth = juce::jmax (1.0e-3, 1.0 - std::sqrt (loopPower));
        const auto steps = juce::jlimit (1, maxModelSteps, (int) std::ceil (2.0 * longest * spanned / peakWidth));
        const auto step = spanned / steps;
        std::array<std::array<Complex, numLines>, 2> phase, turn;
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t k = 0; k < (size_t) numLines; ++k)
            {
                phase[ch][k] = lineResponse (delays[ch][k], w + 0.5 * (step - spanned));
                turn[ch][k] = std::polar (1.0, -step * delays[ch][k]);
            }
        each = alike = 0.0;
        for (int s = 0; s < steps; ++s)
        {
            Complex channel[2];
            for (size_t ch = 0; ch < 2; ++ch)
            {
                Complex sum;
                for (size_t k = 0; k < (size_t) numLines; ++k)
                {
                    const auto delay = phase[ch][k];
                    sum += delay / (1.0 - loop * delay);
                    phase[ch][k] *= turn[ch][k];
                }
                channel[ch] = (double) dry + share * sum;
            }
            each += 0.5 * (std::norm (channel[0]) + std::norm (channel[1]));
            alike += (channel[0] * std::conj (channel[1])).real();
        }
        each /= steps;
        alike /= steps;
    }
    else
    {
        // Over whole periods a loop's mean power is 1 / (1 - |loop|^2), and the loops' parts, each
        // a sum of delayed copies, are unrelated to the dry and to each other. The two channels'
        // copies of one loop stay alike only where their detuning has not spread them apart: the
        // n-th pass of each differs by n times the detuning, and its mean over the stretch by a
        // sinc. The sum over the passes, of r^(n-1) cos (n phi) sin (n beta) / (n beta), in closed form.
        each = dryPower;
        auto together = 0.0;
        for (size_t k = 0; k < (size_t) numLines; ++k)
        {
            const auto left = juce::jmin (0.9999, loopPower * std::norm (lineResponse (delays[0][k], w)));
            const auto right = juce::jmin (0.9999, loopPower * std::norm (lineResponse (delays[1][k], w)));
            each += share * share * 0.5 * (1.0 / (1.0 - left) + 1.0 / (1.0 - right));
            const auto r = std::sqrt (left * right);
            const auto apart = delays[0][k] - delays[1][k];
            const auto phi = w * apart, beta = std::abs (apart) * spanned * 0.5;
            if (beta < 1.0e-9)
                together += (std::cos (phi) - r) / (1.0 - 2.0 * r * std::cos (phi) + r * r);
            else if (r < 1.0e-9)
                together += std::cos (phi) * std::sin (beta) / beta;
            else
                together += (std::atan2 (r * std::sin (beta + phi), 1.0 - r * std::cos (beta + phi))
                             + std::atan2 (r * std::sin (beta - phi), 1.0 - r * std::cos (beta - phi)))
                            / (2.0 * r * beta);
        }
        alike = dryPower + share * share * together;
    }

    return (float) ((2.0 * each + 2.0 * c * alike) / (2.0 * (1.0 + c)));
}
} // namespace qv
