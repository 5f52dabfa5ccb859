#include "BinaryData.h"
#include "Convolver.h"
#include "OctaveBands.h"
#include "ShortResponses.h"
#include "Signals.h"
#include "TempFolder.h"
#include "WavFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

// The convolution stage's level at every sample rate: a response at 44.1 kHz filters pink noise
// into the same octave-band levels at 48, 88.2, 96 and 192 kHz as at its own rate, with either
// engine: rooms; responses that start at full strength, which lose level wherever the resampler
// cuts off what falls before their first sample; and a cabinet mixed half and half with the dry
// sound, which changes wherever the resampler changes its phase.

namespace qvtest::rates
{
using Kind = qv::ConvolutionEngine::Kind;

constexpr double fileRate = 44100.0;
constexpr double rates[] { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
constexpr Kind kinds[] { Kind::partitioned, Kind::juce };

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

// A user's room: 1 s of decaying noise at 44.1 kHz, darker on the right.
juce::AudioBuffer<float> userRoom()
{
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
    return audio;
}

juce::AudioBuffer<float> impulseAtSampleZero() { return qvmeasure::shortResponse (qvmeasure::ShortResponse::impulse, fileRate); }
juce::AudioBuffer<float> burstPeakingAtSampleZero() { return qvmeasure::shortResponse (qvmeasure::ShortResponse::burst, fileRate); }

struct Response
{
    const char* name;
    const char* resource; // a factory response, or else
    juce::AudioBuffer<float> (*userFile)(); // a user file at 44.1 kHz
    float wet = 1.0f; // IR MIX: below 1, the response's phase against the dry sound counts too
};

constexpr Response responses[] {
    { "BlockInside", "Block_Inside_wav", nullptr },
    { "UserRoom", nullptr, userRoom },
    { "ImpulseAtSampleZero", nullptr, impulseAtSampleZero },
    { "BurstPeakingAtSampleZero", nullptr, burstPeakingAtSampleZero },
    { "CabinetHalfWet", "Direct_Cabinet_N3_wav", nullptr, 0.5f },
};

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
        const auto file = scratchFolder().getChildFile (juce::String (r.name) + ".wav");
        if (! file.existsAsFile())
        {
            EXPECT_TRUE (qvtest::writeWav (file, r.userFile(), fileRate, 24));
        }
        stage.requestResponse (file, 0);
    }
    stage.irLoaded = true;
}

using Levels = std::vector<double>; // dB per octave band, NaN where a band lies beyond the rate's Nyquist frequency

// The same pink noise at every rate (made at 44.1 kHz and resampled), with its band powers.
struct Input
{
    juce::AudioBuffer<float> audio;
    std::vector<double> powers;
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
        input.powers = qvmeasure::octaveBandPowers (input.audio, rate, measureFrom);
    }
    return input;
}

// The stage's level in each band, in dB against the input's.
Levels wetLevels (Kind kind, const Response& response, double rate)
{
    constexpr int blockSize = 512;
    qv::Convolver stage;
    stage.convolution.setKind (kind);
    const std::atomic<float> on { 1.0f }, wet { response.wet };
    stage.ironValue = qv::LiveValue (&on, 0.0f);
    stage.irmixValue = qv::LiveValue (&wet, 1.0f);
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

    auto levels = qvmeasure::octaveBandPowers (output, rate, measureFrom);
    for (size_t b = 0; b < levels.size(); ++b)
        levels[b] = 10.0 * std::log10 (levels[b] / input.powers[b]);
    return levels;
}

class StageLevel : public ::testing::TestWithParam<Response>
{
};

TEST_P (StageLevel, InEveryBandIsAsAtTheResponsesOwnRateWithEitherEngine)
{
    const auto& response = GetParam();

    std::array<std::array<Levels, std::size (rates)>, std::size (kinds)> levels {};
    for (size_t k = 0; k < std::size (kinds); ++k)
        for (size_t r = 0; r < std::size (rates); ++r)
            levels[k][r] = wetLevels (kinds[k], response, rates[r]);

    // Every band that the response's own rate has: 31.5 Hz to 8 kHz.
    for (size_t k = 0; k < std::size (kinds); ++k)
        for (size_t b = 0; b < (size_t) qvmeasure::numOctaveBands; ++b)
        {
            const auto own = levels[k][0][b];
            if (std::isnan (own))
                continue;
            for (size_t r = 1; r < std::size (rates); ++r)
                EXPECT_NEAR (levels[k][r][b], own, 0.1)
                    << (kinds[k] == Kind::juce ? "JUCE's" : "our") << " engine at " << rates[r] << " Hz, the "
                    << qvmeasure::octaveBandCentre ((int) b) << " Hz band";
        }

    // Both engines play the same response at every rate.
    for (size_t r = 0; r < std::size (rates); ++r)
        for (size_t b = 0; b < (size_t) qvmeasure::numOctaveBands; ++b)
        {
            if (! std::isnan (levels[0][r][b]))
            {
                EXPECT_NEAR (levels[1][r][b], levels[0][r][b], 0.05)
                    << rates[r] << " Hz, the " << qvmeasure::octaveBandCentre ((int) b) << " Hz band";
            }
        }
}

// A response's own filter, resampled: the mean of |H|^2 over each octave band from 63 Hz to
// 8 kHz, in dB, for a response at `rate`.
constexpr int numFilterBands = 8;

std::array<double, numFilterBands> filterBands (const juce::AudioBuffer<float>& response, double rate)
{
    const auto order = (int) std::ceil (std::log2 ((double) response.getNumSamples())) + 1;
    const auto size = 1 << order;
    std::vector<float> spectrum ((size_t) size * 2, 0.0f);
    std::copy_n (response.getReadPointer (0), response.getNumSamples(), spectrum.begin());
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (spectrum.data(), true);

    std::array<double, numFilterBands> levels {};
    const auto binWidth = rate / size;
    for (int band = 1; band <= numFilterBands; ++band)
    {
        const auto low = qvmeasure::octaveBandCentre (band) / std::sqrt (2.0), high = qvmeasure::octaveBandCentre (band) * std::sqrt (2.0);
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
        for (int b = 0; b < numFilterBands; ++b)
            EXPECT_NEAR (levels[(size_t) b], wanted[(size_t) b], 0.1) << rate << " Hz, the " << qvmeasure::octaveBandCentre (b + 1) << " Hz band";
    }
}

// The stage has no latency, at any rate: resampled, an impulse at sample 0 still peaks at once,
// within 4 samples of the lower rate (a symmetric kernel kept whole would put it 34 samples late).
TEST (ResponseAtRate, AnImpulsePeaksAtOnceAtEveryRate)
{
    qv::ImpulseSource source;
    source.sampleRate = fileRate;
    source.buffer = qvmeasure::shortResponse (qvmeasure::ShortResponse::impulse, fileRate);
    source.buffer.setSize (1, 1, true);

    for (auto rate : { 32000.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        const auto response = qv::responseAtRate (source, rate);
        const auto* x = response.getReadPointer (0);
        const auto peak = std::max_element (x, x + response.getNumSamples(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - x;
        EXPECT_LE ((double) peak / rate, 4.0 / std::min (rate, fileRate)) << rate << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (Responses, StageLevel, ::testing::ValuesIn (responses),
                          [] (const ::testing::TestParamInfo<Response>& info)
                          { return std::string (info.param.name); });
} // namespace qvtest::rates
