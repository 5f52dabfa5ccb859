#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace qvmeasure
{
// Octave bands from 31.5 Hz to 16 kHz (centres 1 kHz x 2^k).
constexpr int numOctaveBands = 10;
inline double octaveBandCentre (int band) { return 1000.0 * std::pow (2.0, band - 5); }

// The power in each octave band of `audio` (all channels' summed), by Welch's method: Hann-windowed
// frames of 1 s overlapping by half, the same stretches of time at every rate, each zero-padded to
// a power of two. A band's edges are exact whatever the bin spacing (a bin that a band edge cuts
// counts in part), so a band reads the same power at every rate. One-sided: a sine of amplitude A
// reads A^2 / 2. NaN for a band that reaches beyond the Nyquist frequency; empty when the audio
// after `skipSeconds` is shorter than one frame.
inline std::vector<double> octaveBandPowers (const juce::AudioBuffer<float>& audio, double rate, double skipSeconds = 0.0)
{
    const auto start = (int) std::lround (skipSeconds * rate);
    const auto frameLength = (int) std::lround (rate);
    const auto order = (int) std::ceil (std::log2 ((double) frameLength));
    const auto size = 1 << order;
    if (audio.getNumSamples() - start < frameLength)
        return {};

    std::vector<float> window ((size_t) frameLength);
    double windowPower = 0.0;
    for (int i = 0; i < frameLength; ++i)
    {
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / frameLength));
        windowPower += (double) window[(size_t) i] * window[(size_t) i];
    }

    juce::dsp::FFT fft (order);
    std::vector<float> padded ((size_t) size * 2);
    std::vector<double> spectrum ((size_t) size / 2 + 1, 0.0);
    int frames = 0;
    for (int frame = 0;; ++frame)
    {
        const auto at = start + (int) std::lround (frame * 0.5 * rate);
        if (at + frameLength > audio.getNumSamples())
            break;
        ++frames;

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        {
            const auto* x = audio.getReadPointer (ch, at);
            std::fill (padded.begin(), padded.end(), 0.0f);
            for (int i = 0; i < frameLength; ++i)
                padded[(size_t) i] = x[i] * window[(size_t) i];
            fft.performRealOnlyForwardTransform (padded.data(), true);
            for (size_t k = 0; k < spectrum.size(); ++k)
                spectrum[k] += (double) padded[2 * k] * padded[2 * k] + (double) padded[2 * k + 1] * padded[2 * k + 1];
        }
    }

    const auto scale = 2.0 / ((double) size * windowPower * frames);
    const auto binWidth = rate / size;
    std::vector<double> powers (numOctaveBands, std::nan (""));
    for (int band = 0; band < numOctaveBands; ++band)
    {
        const auto low = octaveBandCentre (band) / std::sqrt (2.0), high = octaveBandCentre (band) * std::sqrt (2.0);
        if (high > rate / 2.0)
            continue;

        // Bin k stands for the frequencies from (k - 1/2) to (k + 1/2) bin widths.
        double sum = 0.0;
        for (auto k = (size_t) std::floor (low / binWidth + 0.5); k < spectrum.size() && ((double) k - 0.5) * binWidth < high; ++k)
        {
            const auto from = std::max (low, ((double) k - 0.5) * binWidth), to = std::min (high, ((double) k + 0.5) * binWidth);
            if (to > from)
                sum += spectrum[k] * (to - from) / binWidth;
        }
        powers[(size_t) band] = sum * scale;
    }
    return powers;
}
} // namespace qvmeasure
