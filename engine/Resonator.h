#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

namespace qv
{
// The five resonator values, in real units.
struct ResonatorParams
{
    float freq = 400.0f;  // tuning in Hz; the loops ring at four times it
    float res = 0.5f;     // feedback, 0 to 1
    float damp = 0.0f;    // damping, 0 to 1
    float drive = 0.0f;   // loop saturation, 0 to 1
    float spread = 0.35f; // left/right detuning, 0 to 1
};

// Three tuned feedback delay lines per channel, each with a damping low-pass and an optional
// saturator in its loop. A loop of length T rings at 1/T, four times the tuning. The input first
// passes a 3 Hz high-pass: a feedback loop's strongest resonance is at 0 Hz (up to +36 dB), where
// it would only pile up an interface's offset and subsonic rumble.
class Resonator
{
public:
    // Ready to run at 48000 Hz straight away, so an instance that is never prepared still works.
    Resonator();

    // Rebuilds the lines for the rate and clears all state. Allocates: never on the audio thread.
    void prepare (double sampleRate, int maximumBlockSize);

    // Clears the lines and the damping states; the rate stays.
    void reset() noexcept;

    // Trades what rings in the lines, and every state, with another resonator prepared for the
    // same rate; nothing is allocated or copied but pointers.
    void swapState (Resonator& other) noexcept;

    // One stereo sample in place: the resonator's output alone, no dry part.
    void process (float& left, float& right, const ResonatorParams& p) noexcept { process (&left, &right, &p, 1); }

    // n stereo samples in place, each with its own values: the same as n calls of the above, with
    // the filters' states held in registers across the samples.
    void process (float* left, float* right, const ResonatorParams* p, int n) noexcept;

    // Linear magnitude of the idealised comb set at hz: reads the rate and p.freq and p.res only,
    // so any thread may call it while another prepares.
    float magnitudeAt (float hz, const ResonatorParams& p) const noexcept;

    // The power gain of the resonator blended with its input (`dry` and `wet` as the mix weighs
    // them, wet including any make-up), on the mid of both channels, at hz: the loops as they run,
    // damped, each channel's detuned by the spread. `coherence` tells how alike the input's channels
    // are (1 for mono, 0 for unrelated ones). Where a stretch `width` Hz wide around hz holds a
    // period or more of every loop, the gain is its mean over the stretch: there the peaks are far
    // narrower than any set of points could follow; where it holds less, the gain is taken at up
    // to maxModelSteps frequencies across it. Any thread, as magnitudeAt.
    static constexpr int maxModelSteps = 16;
    float midPowerGain (float hz, float width, const ResonatorParams& p, float dry, float wet, float coherence) const noexcept;

    // The power of a loop's output against the resonator's input at hz, the mean of the lines and
    // both channels; over a stretch `width` Hz wide where it holds a period or more: how loud the
    // loops ring there. Any thread, as magnitudeAt.
    float loopPowerGain (float hz, float width, const ResonatorParams& p) const noexcept;
    // The resonance at which the loops, run straight, ring as the driven ones do for an input of
    // `inputRms` on each channel whose power is shared among bands as `shares` (centred at
    // `bandHz`): a saturator passes a loud ring at a lower gain, taken from its describing function
    // for a signal of that loudness. p.res itself when the drive leaves the loops straight.
    float drivenResonance (const ResonatorParams& p, float inputRms, const float* bandHz, const float* shares,
                           int numBands) const noexcept;

    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

    // Length of the loops in seconds for a tuning: fixed below 8 Hz so there is no step there.
    static float loopSeconds (float freq) noexcept { return freq > 8.0f ? 0.25f / freq : 0.03125f; }
    // The tuning whose loops are this long (8 Hz for the longest).
    static float tuningForLoop (float seconds) noexcept { return seconds < 0.03125f ? 0.25f / seconds : 8.0f; }

    // No loop is shorter than two samples, so no line rings above the Nyquist frequency.
    static constexpr float shortestLoopSamples = 2.0f;
    // The pitch the first line really rings at for a tuning: four times it, up to the Nyquist
    // frequency of the rate, where the loop stops shortening.
    static float pitchAt (float freq, double sampleRate) noexcept
    {
        const auto rate = (float) sampleRate;
        return rate / std::max (shortestLoopSamples, rate * loopSeconds (freq));
    }
    // The same at the rate the resonator was prepared for; any thread, as magnitudeAt.
    float pitchOf (float freq) const noexcept { return pitchAt (freq, getSampleRate()); }

    static constexpr int numLines = 3;
    // The loops' feedback for a resonance: resonance 1 feeds back maxFeedback.
    static constexpr float maxFeedback = 0.985f;
    static float feedback (float res) noexcept { return juce::jlimit (0.0f, maxFeedback, maxFeedback * res); }
    // The coefficient a = g / (1 + g) of the loops' one-pole low-pass for a damp at a rate: 20 kHz
    // at damp 0, 400 Hz at damp 1, kept below the Nyquist frequency.
    static float dampingCoefficient (float damp, float rate) noexcept;
    // The delay in samples of line `line` on `channel` (0 left, 1 right) for loops `loopSamples`
    // long: its ratio, detuned apart between the channels by the spread.
    static float lineDelay (float loopSamples, size_t line, size_t channel, float spread) noexcept
    {
        const auto detune = channel == 0 ? 1.0f - 0.06f * spread : 1.0f + 0.06f * spread;
        return std::max (shortestLoopSamples, loopSamples * ratios[line] * detune);
    }
    // The gain after the loops that drive brings, making up for what the saturator takes.
    static float makeUpGain (float drive) noexcept { return 1.0f + 1.6f * drive; }

    // Drive up to driveOff leaves the loops linear; the saturator blends in fully by driveFull.
    static constexpr float driveOff = 0.0001f, driveFull = 0.02f;
    static constexpr double inputHighPassHz = 3.0;
    static constexpr std::array<float, numLines> ratios { 1.0f, 1.293f, 1.63f };

private:
    // A feedback line read with third-order Lagrange interpolation: the samples and the arithmetic
    // of JUCE's DelayLine, without its two modulos and its delay re-derived on every sample. The
    // ring's first three samples are kept once more after its end, so the four taps are always
    // contiguous; the interpolation weights are worked out when the delay changes.
    class Line
    {
    public:
        void setMaximumDelay (int maxDelay);
        void reset() noexcept;
        void setDelay (float delay) noexcept;

        // The ring's position is held by the caller while it runs a stretch of samples.
        float pop (int at) const noexcept
        {
            // Both are below size, so one subtraction wraps the sum.
            auto first = at + whole;
            first = first >= size ? first - size : first;
            const auto* s = buffer.data() + first;
            return s[0] * c1 + frac * (s[1] * c2 + s[2] * c3 + s[3] * c4);
        }

        // After pop (at): the newest sample, then the ring steps on.
        void push (float x, int& at) noexcept
        {
            auto* b = buffer.data();
            b[at] = x;
            if (at < 3)
                b[at + size] = x;
            at = at == 0 ? size - 1 : at - 1;
        }

        int getPosition() const noexcept { return position; }
        void setPosition (int at) noexcept { position = at; }

    private:
        std::vector<float> buffer;
        int size = 4, position = 0, whole = 0;
        float frac = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f;
    };

    // The input's second-order Butterworth high-pass, a state-variable filter in double precision
    // (its poles sit very close to 1 at audio rates).
    struct HighPass
    {
        double s1 = 0.0, s2 = 0.0;
    };

    // Topology-preserving one-pole low-pass in each loop.
    struct Damping
    {
        float state = 0.0f;
        float coefficient = 0.5f;
    };

    // Published for the displays, which read it on the message thread while a host may prepare
    // on a thread of its own.
    std::atomic<double> sampleRate { 48000.0 };
    std::array<std::array<Line, numLines>, 2> lines;
    std::array<std::array<Damping, numLines>, 2> damping;
    std::array<HighPass, 2> inputHighPass;
    double highPassA1 = 1.0, highPassA2 = 0.0, highPassA3 = 0.0;

    // Values that depend only on the parameters: kept from the previous sample while the
    // parameters hold still, so a steady setting costs no tan or pow per sample.
    float rate = 48000.0f;
    float cachedDamp = std::numeric_limits<float>::quiet_NaN();
    float coefficient = 0.0f;
    float cachedFreq = std::numeric_limits<float>::quiet_NaN();
    float cachedSpread = std::numeric_limits<float>::quiet_NaN();
    std::array<std::array<float, numLines>, 2> delays {};

    void allocateLines (double newSampleRate, int maximumBlockSize);
    void setHighPassRate (double newSampleRate) noexcept;
    void forgetCachedValues() noexcept;
    void update (const ResonatorParams& p) noexcept;
};
} // namespace qv
