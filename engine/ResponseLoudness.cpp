/*
 * Folds the response onto a power-of-two transform, one channel at a time, and takes each
 * channel's spectrum. For every Auto Level point it then averages three things over the bins
 * inside that point's stretch: the channels' mean power, the real part of left times conjugate
 * right, and the complex mid. A mono response serves as both channels.
 */
#include "ResponseLoudness.h"

#include <cmath>

namespace qv
{
ResponseLoudness measureResponseLoudness (const juce::AudioBuffer<float>& response, double sampleRate)
{
    ResponseLoudness loudness;
    const auto length = response.getNumSamples();
    if (length <= 0 || sampleRate <= 0.0)
        return loudness;

    // Bins of at most 1.5 Hz, one or two to the lowest points' stretches (two hertz wide, and
    // under the weighting's high-pass) and many to the rest; a longer response is folded onto them.
    auto order = 1;
    // Picks the smallest power of two that is at least rate / 1.5. At 48000 Hz the target is
    // 32000, so the order is 15, giving 32768 bins about 1.46 Hz apart.
    while ((1 << order) < (int) (sampleRate / 1.5) && order < 20)
        ++order;
    const auto size = 1 << order;
    juce::dsp::FFT fft (order);

    std::array<std::vector<float>, 2> spectra;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        auto& s = spectra[ch];
        // The buffer is twice the transform's size, because JUCE's real-only transform works in
        // place on that much.
        s.assign ((size_t) (2 * size), 0.0f);
        const auto* samples = response.getReadPointer (juce::jmin ((int) ch, response.getNumChannels() - 1));
        for (int i = 0; i < length; ++i)
            s[(size_t) (i % size)] += samples[i];
        // Leaves interleaved real and imaginary pairs for bins 0 to size / 2.
        fft.performRealOnlyForwardTransform (s.data(), true);
    }

    const auto binHz = sampleRate / size;
    const auto lastBin = size / 2;
    for (int q = 0; q < AutoLevel::numPoints; ++q)
    {
        const auto band = q / AutoLevel::pointsPerBand, point = q % AutoLevel::pointsPerBand;
        const auto hz = (double) AutoLevel::bandFrequency (band, point);
        const auto half = 0.5 * (double) AutoLevel::pointWidth (band, point);
        auto from = (int) std::ceil ((hz - half) / binHz), to = (int) std::floor ((hz + half) / binHz);
        // A stretch that falls between two bins takes the nearest bin alone.
        if (to < from)
            from = to = (int) std::lround (hz / binHz);
        from = juce::jlimit (0, lastBin, from);
        to = juce::jlimit (0, lastBin, to);

        double power = 0.0, alike = 0.0;
        std::complex<double> mid;
        for (int k = from; k <= to; ++k)
        {
            const std::complex<double> left (spectra[0][(size_t) (2 * k)], spectra[0][(size_t) (2 * k + 1)]);
            const std::complex<double> right (spectra[1][(size_t) (2 * k)], spectra[1][(size_t) (2 * k + 1)]);
            power += 0.5 * (std::norm (left) + std::norm (right));
            alike += (left * std::conj (right)).real();
            mid += 0.5 * (left + right);
        }
        // The earlier swap and the clamps keep from no greater than to, so count is at least one.
        const auto count = (double) (to - from + 1);
        loudness.power[(size_t) q] = (float) (power / count);
        loudness.alike[(size_t) q] = (float) (alike / count);
        loudness.mid[(size_t) q] = std::complex<float> (mid / count);
    }
    return loudness;
}
} // namespace qv
