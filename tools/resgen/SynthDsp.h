#pragma once

#include <cmath>
#include <cstdint>

// Small, deterministic building blocks for the resource generator. Nothing here depends on the
// standard library's distributions, whose output differs between implementations.
namespace resgen
{
constexpr double pi = 3.14159265358979323846;

// PCG32: the same sequence on every platform for a given seed.
class Random
{
public:
    explicit Random (std::uint64_t seed) noexcept
    {
        next();
        state += seed;
        next();
    }

    std::uint32_t next() noexcept
    {
        const auto old = state;
        state = old * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto shifted = (std::uint32_t) (((old >> 18u) ^ old) >> 27u);
        const auto rot = (std::uint32_t) (old >> 59u);
        return (shifted >> rot) | (shifted << ((32u - rot) & 31u));
    }

    // Uniform in [0, 1).
    double uniform() noexcept { return next() * (1.0 / 4294967296.0); }

    // Uniform in [-1, 1).
    double bipolar() noexcept { return 2.0 * uniform() - 1.0; }

    // Approximately Gaussian with unit variance (sum of four uniforms): cheap and bounded.
    double gaussian() noexcept
    {
        return (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.7320508075688772;
    }

private:
    std::uint64_t state = 0;
};

// FNV-1a, to give every resource its own seed from its name.
inline std::uint64_t hashName (const char* text) noexcept
{
    std::uint64_t h = 14695981039346656037ULL;
    for (; *text != 0; ++text)
        h = (h ^ (unsigned char) *text) * 1099511628211ULL;
    return h;
}

// A second-order section, transposed direct form II, with the usual analogue-prototype designs
// mapped through the bilinear transform.
class Biquad
{
public:
    static Biquad lowPass (double rate, double freq, double q) noexcept  { return design (rate, freq, q, Kind::lowPass, 0.0); }
    static Biquad highPass (double rate, double freq, double q) noexcept { return design (rate, freq, q, Kind::highPass, 0.0); }
    static Biquad bandPass (double rate, double freq, double q) noexcept { return design (rate, freq, q, Kind::bandPass, 0.0); }
    static Biquad peak (double rate, double freq, double q, double gainDb) noexcept { return design (rate, freq, q, Kind::peak, gainDb); }

    double process (double x) noexcept
    {
        const auto y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

private:
    enum class Kind { lowPass, highPass, bandPass, peak };

    static Biquad design (double rate, double freq, double q, Kind kind, double gainDb) noexcept
    {
        const auto w = 2.0 * pi * freq / rate;
        const auto cosw = std::cos (w);
        const auto alpha = std::sin (w) / (2.0 * q);
        const auto amp = std::pow (10.0, gainDb / 40.0);

        double b[3] {}, a[3] {};
        switch (kind)
        {
            case Kind::lowPass:
                b[0] = (1.0 - cosw) / 2.0; b[1] = 1.0 - cosw; b[2] = b[0];
                a[0] = 1.0 + alpha; a[1] = -2.0 * cosw; a[2] = 1.0 - alpha;
                break;
            case Kind::highPass:
                b[0] = (1.0 + cosw) / 2.0; b[1] = -(1.0 + cosw); b[2] = b[0];
                a[0] = 1.0 + alpha; a[1] = -2.0 * cosw; a[2] = 1.0 - alpha;
                break;
            case Kind::bandPass: // unit gain at the centre
                b[0] = alpha; b[1] = 0.0; b[2] = -alpha;
                a[0] = 1.0 + alpha; a[1] = -2.0 * cosw; a[2] = 1.0 - alpha;
                break;
            case Kind::peak:
                b[0] = 1.0 + alpha * amp; b[1] = -2.0 * cosw; b[2] = 1.0 - alpha * amp;
                a[0] = 1.0 + alpha / amp; a[1] = -2.0 * cosw; a[2] = 1.0 - alpha / amp;
                break;
        }

        Biquad f;
        f.b0 = b[0] / a[0]; f.b1 = b[1] / a[0]; f.b2 = b[2] / a[0];
        f.a1 = a[1] / a[0]; f.a2 = a[2] / a[0];
        return f;
    }

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;
};

// One-pole low-pass, for gentle absorption.
class OnePole
{
public:
    OnePole (double rate, double freq) noexcept : coeff (std::exp (-2.0 * pi * freq / rate)) {}
    double process (double x) noexcept { return state = x + coeff * (state - x); }

private:
    double coeff = 0.0, state = 0.0;
};

// Amplitude of an exponential decay that falls 60 dB in rt60 seconds, t seconds in.
inline double decayGain (double t, double rt60) noexcept
{
    return std::pow (10.0, -3.0 * t / rt60);
}
} // namespace resgen
