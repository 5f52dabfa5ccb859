#include "BinaryData.h"
#include "Convolver.h"
#include "Signals.h"
#include "TempFolder.h"
#include "WavFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

// The convolution stage's wet level at every sample rate: a response at 44.1 kHz filters pink
// noise into the same octave-band levels at 44.1, 48, 88.2, 96 and 192 kHz, with either engine.

namespace qvtest::rates
{
using Kind = qv::ConvolutionEngine::Kind;

constexpr double fileRate = 44100.0;
constexpr double rates[] { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
constexpr Kind kinds[] { Kind::partitioned, Kind::juce };

// Octave bands from 31.5 Hz to 4 kHz: every band below 8 kHz.
constexpr int numBands = 8;
double bandCentre (int band) { return 31.25 * std::pow (2.0, band); }

// The pink noise runs 3.5 s; the levels are measured from 1.5 s on, once the longest response
// (Block Inside, 1.4 s) has filled.
constexpr double inputSeconds = 3.5, measureFrom = 1.5;

// A scratch folder for the whole test program.
const juce::File& scratchFolder()
{
    static const struct Folder
    {
        ~Folder() { folder.deleteRecursively(); }
        juce::File folder = qvtest::makeTempFolder ("quorvel-rate-test");
    } scratch;
    return scratch.folder;
}

// A user's response: 1 s of decaying noise at 44.1 kHz, darker on the right.
juce::File userFile()
{
    auto file = scratchFolder().getChildFile ("room44k.wav");
    if (file.existsAsFile())
        return file;

    juce::AudioBuffer<float> audio (2, (int) fileRate);
    juce::Random random (11);
    for (int ch = 0; ch < 2; ++ch)
    {
        float low = 0.0f;
        for (int n = 0; n < audio.getNumSamples(); ++n)
        {
            const auto white = random.nextFloat() * 2.0f - 1.0f;
            low += (ch == 0 ? 0.6f : 0.2f) * (white - low);
            audio.setSample (ch, n, 0.7f * std::exp (-(float) n / 9000.0f) * low);
        }
    }
    qvtest::writeWav (file, audio, fileRate, 24);
    return file;
}

struct Response
{
    const char* name;
    const char* resource; // a factory response, or else a user file
};

constexpr Response responses[] { { "BlockInside", "Block_Inside_wav" }, { "UserFile44k", nullptr } };

void request (qv::Convolver& stage, const Response& r)
{
    if (r.resource != nullptr)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (r.resource, size);
        stage.requestResponse (data, (size_t) size);
    }
    else
    {
        stage.requestResponse (userFile(), 0);
    }
    stage.irLoaded = true;
}

// Band powers (both channels) of [measureFrom, end), through one Hann window over that stretch,
// the same stretch of time at every rate.
std::array<double, numBands> bandPowers (const juce::AudioBuffer<float>& audio, double rate)
{
    const auto start = (int) std::lround (measureFrom * rate);
    const auto length = audio.getNumSamples() - start;
    const auto order = (int) std::ceil (std::log2 ((double) length));
    const auto size = 1 << order;

    juce::dsp::FFT fft (order);
    std::vector<float> window ((size_t) length);
    for (int i = 0; i < length; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / length));

    std::vector<double> spectrum ((size_t) size / 2 + 1, 0.0);
    std::vector<float> frame ((size_t) size * 2);
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        juce::FloatVectorOperations::multiply (frame.data(), audio.getReadPointer (ch, start), window.data(), length);
        fft.performRealOnlyForwardTransform (frame.data(), true);
        for (size_t k = 0; k < spectrum.size(); ++k)
            spectrum[k] += (double) frame[2 * k] * frame[2 * k] + (double) frame[2 * k + 1] * frame[2 * k + 1];
    }

    std::array<double, numBands> powers {};
    const auto binWidth = rate / size;
    for (int band = 0; band < numBands; ++band)
    {
        const auto low = bandCentre (band) / std::sqrt (2.0), high = bandCentre (band) * std::sqrt (2.0);
        for (auto k = (size_t) std::ceil (low / binWidth); (double) k * binWidth < high; ++k)
            powers[(size_t) band] += spectrum[k];
    }
    return powers;
}

// The same pink noise at every rate (made at 44.1 kHz and resampled), with its band powers.
struct Input
{
    juce::AudioBuffer<float> audio;
    std::array<double, numBands> powers;
};

const Input& pinkAt (double rate)
{
    static std::array<Input, std::size (rates)> inputs;
    auto& input = inputs[(size_t) (std::find (std::begin (rates), std::end (rates), rate) - std::begin (rates))];
    if (input.audio.getNumSamples() == 0)
    {
        static const auto pink = qvtest::pinkNoise (0.1f, (int) ((inputSeconds + 0.1) * fileRate), 29);
        input.audio.setSize (2, (int) std::lround (inputSeconds * rate));
        for (int ch = 0; ch < 2; ++ch)
        {
            juce::LagrangeInterpolator interpolator;
            interpolator.process (fileRate / rate, pink.getReadPointer (ch), input.audio.getWritePointer (ch),
                                  input.audio.getNumSamples());
        }
        input.powers = bandPowers (input.audio, rate);
    }
    return input;
}

// The wet level in each band, in dB against the input's.
std::array<double, numBands> wetLevels (Kind kind, const Response& response, double rate)
{
    constexpr int blockSize = 512;
    qv::Convolver stage;
    stage.convolution.setKind (kind);
    const std::atomic<float> on { 1.0f };
    stage.ironValue = qv::LiveValue (&on, 0.0f);
    request (stage, response);
    stage.setNonRealtime (true);
    stage.prepare (rate, blockSize);

    const auto& input = pinkAt (rate);
    auto output = input.audio;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const auto n = std::min (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, n);
        stage.process (block, n);
    }
    stage.release();

    const auto out = bandPowers (output, rate);
    std::array<double, numBands> levels {};
    for (size_t b = 0; b < levels.size(); ++b)
        levels[b] = 10.0 * std::log10 (out[b] / input.powers[b]);
    return levels;
}

class WetLevel : public ::testing::TestWithParam<Response>
{
};

TEST_P (WetLevel, IsTheSameAtEveryRateBelowEightKilohertzWithEitherEngine)
{
    const auto& response = GetParam();

    std::array<std::array<std::array<double, numBands>, std::size (rates)>, std::size (kinds)> levels {};
    for (size_t k = 0; k < std::size (kinds); ++k)
        for (size_t r = 0; r < std::size (rates); ++r)
            levels[k][r] = wetLevels (kinds[k], response, rates[r]);

    for (size_t k = 0; k < std::size (kinds); ++k)
    {
        for (int b = 0; b < numBands; ++b)
        {
            double lowest = 1000.0, highest = -1000.0;
            std::string row;
            for (size_t r = 0; r < std::size (rates); ++r)
            {
                const auto level = levels[k][r][(size_t) b];
                lowest = std::min (lowest, level);
                highest = std::max (highest, level);
                row += " " + juce::String (rates[r] / 1000.0, 1).toStdString() + " kHz: " + juce::String (level, 2).toStdString() + " dB;";
            }
            EXPECT_LE (highest - lowest, 0.3) << (kinds[k] == Kind::juce ? "JUCE's" : "our") << " engine, the "
                                              << bandCentre (b) << " Hz band:" << row;
        }
    }

    // Both engines play the same response at every rate.
    for (size_t r = 0; r < std::size (rates); ++r)
        for (int b = 0; b < numBands; ++b)
            EXPECT_NEAR (levels[1][r][(size_t) b], levels[0][r][(size_t) b], 0.05)
                << rates[r] << " Hz, the " << bandCentre (b) << " Hz band";
}

// A response's own filter, resampled: the mean of |H|^2 over each octave band from 63 Hz to
// 8 kHz, in dB, for a response at `rate`.
std::array<double, numBands> filterBands (const juce::AudioBuffer<float>& response, double rate)
{
    const auto order = (int) std::ceil (std::log2 ((double) response.getNumSamples())) + 1;
    const auto size = 1 << order;
    std::vector<float> spectrum ((size_t) size * 2, 0.0f);
    std::copy_n (response.getReadPointer (0), response.getNumSamples(), spectrum.begin());
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (spectrum.data(), true);

    std::array<double, numBands> levels {};
    const auto binWidth = rate / size;
    for (int band = 1; band <= numBands; ++band)
    {
        const auto low = bandCentre (band) / std::sqrt (2.0), high = bandCentre (band) * std::sqrt (2.0);
        double sum = 0.0;
        int bins = 0;
        for (auto k = (size_t) std::ceil (low / binWidth); (double) k * binWidth < high; ++k, ++bins)
            sum += (double) spectrum[k] * spectrum[k];
        levels[(size_t) band - 1] = 10.0 * std::log10 (sum / bins);
    }
    return levels;
}

TEST (ResponseAtRate, KeepsTheResponsesFilterUpToEightKilohertzAtEveryRate)
{
    // Half a second of decaying white noise at 44.1 kHz: every band equally full.
    qv::ImpulseSource source;
    source.sampleRate = fileRate;
    source.buffer.setSize (1, (int) (0.5 * fileRate));
    juce::Random random (3);
    for (int n = 0; n < source.buffer.getNumSamples(); ++n)
        source.buffer.setSample (0, n, std::exp (-(float) n / 4000.0f) * (random.nextFloat() * 2.0f - 1.0f));
    const auto wanted = filterBands (source.buffer, fileRate);

    for (auto rate : { 32000.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        const auto levels = filterBands (qv::responseAtRate (source, rate), rate);
        for (int b = 0; b < numBands; ++b)
            EXPECT_NEAR (levels[(size_t) b], wanted[(size_t) b], 0.1) << rate << " Hz, the " << bandCentre (b + 1) << " Hz band";
    }
}

INSTANTIATE_TEST_SUITE_P (Responses, WetLevel, ::testing::ValuesIn (responses),
                          [] (const ::testing::TestParamInfo<Response>& info)
                          { return std::string (info.param.name); });
} // namespace qvtest::rates
