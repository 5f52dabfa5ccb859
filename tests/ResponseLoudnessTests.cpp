#include "ConvolutionFixtures.h"
#include "ResponseLoudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace conv = qvtest::convolution;

namespace
{
// Noise with a flat spectrum from 300 Hz to 6 kHz, periodic over its length; the right channel
// the left's (mono) or its own.
juce::AudioBuffer<float> bandNoise (int length, bool mono)
{
    const auto order = (int) std::log2 (length);
    juce::dsp::FFT fft (order);
    juce::AudioBuffer<float> audio (2, length);
    juce::Random random (23);
    for (int ch = 0; ch < 2; ++ch)
    {
        if (ch == 1 && mono)
        {
            audio.copyFrom (1, 0, audio, 0, 0, length);
            break;
        }
        std::vector<std::complex<float>> bins ((size_t) length), out ((size_t) length);
        for (int k = 1; k < length / 2; ++k)
        {
            const auto hz = k * conv::rate / length;
            if (hz >= 300.0 && hz <= 6000.0)
                bins[(size_t) k] = std::polar (1.0f, juce::MathConstants<float>::twoPi * random.nextFloat());
        }
        fft.perform (bins.data(), out.data(), true);
        for (int i = 0; i < length; ++i)
            audio.setSample (ch, i, 0.05f * out[(size_t) i].real());
    }
    return audio;
}
} // namespace

TEST (ResponseLoudness, TellsHowLoudAResponsesWetPlaysAgainstItsInput)
{
    // Band noise through the engine, on a mono input and a wide one: the wet's mid power and its
    // product with the input's mid, against the input's mid power, as the measured loudness tells
    // them over the points the noise covers. A response the same on both sides, one that differs,
    // a room and a late, delayed tap.
    juce::AudioBuffer<float> delayed (2, 2400);
    delayed.clear();
    delayed.setSample (0, 0, 0.5f);
    delayed.setSample (1, 0, 0.5f);
    delayed.setSample (0, 2000, 0.7f);
    delayed.setSample (1, 2000, -0.3f);
    const struct
    {
        const char* what;
        juce::AudioBuffer<float> response;
    } cases[] {
        { "the room", conv::expectedResponse (conv::responses[1]) },
        { "a direct and a delayed tap", delayed },
    };

    constexpr int length = 1 << 18;
    for (const auto& c : cases)
    {
        const auto loudness = qv::measureResponseLoudness (c.response, conv::rate);
        for (const auto mono : { true, false })
        {
            // The model over the points the noise covers, each standing for its share of it.
            double power = 0.0, cross = 0.0, widths = 0.0;
            for (int q = 0; q < qv::AutoLevel::numPoints; ++q)
            {
                const auto hz = qv::AutoLevel::bandFrequency (q / qv::AutoLevel::pointsPerBand, q % qv::AutoLevel::pointsPerBand);
                if (hz < 320.0f || hz > 5700.0f)
                    continue;
                const auto c1 = mono ? 1.0f : 0.0f;
                power += hz * (loudness.power[(size_t) q] + c1 * loudness.alike[(size_t) q]) / (1.0f + c1);
                cross += hz * loudness.mid[(size_t) q].real();
                widths += hz;
            }

            // Two periods of the noise; the second is heard, with the response's whole tail.
            const auto input = bandNoise (length, mono);
            juce::AudioBuffer<float> audio (2, 2 * length);
            for (int ch = 0; ch < 2; ++ch)
                for (int half = 0; half < 2; ++half)
                    audio.copyFrom (ch, half * length, input, ch, 0, length);
            qv::ConvolutionEngine engine;
            engine.setNonRealtime (true);
            engine.prepare (juce::dsp::ProcessSpec { conv::rate, 512, 2 });
            engine.loadImpulseResponse (std::make_shared<const qv::ImpulseSource> (qv::ImpulseSource { c.response, conv::rate }));
            auto wet = audio;
            conv::run (engine, wet, conv::blockSizes (512, wet.getNumSamples()));

            double dryPower = 0.0, wetPower = 0.0, product = 0.0;
            for (int i = length; i < 2 * length; ++i)
            {
                const auto dry = 0.5 * (audio.getSample (0, i) + audio.getSample (1, i));
                const auto played = 0.5 * (wet.getSample (0, i) + wet.getSample (1, i));
                dryPower += dry * dry;
                wetPower += played * played;
                product += dry * played;
            }
            const auto where = juce::String (c.what) + (mono ? ", mono" : ", wide");
            EXPECT_NEAR (10.0 * std::log10 (power / widths), 10.0 * std::log10 (wetPower / dryPower), 0.5) << where;
            EXPECT_NEAR (cross / widths, product / dryPower, 0.05) << where;
        }
    }
}
