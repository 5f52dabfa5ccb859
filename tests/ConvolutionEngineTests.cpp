#include "ConvolutionFixtures.h"

#include <gtest/gtest.h>

// The convolution engines on their own: the exact response at every block size, with no latency,
// for both kinds.

using namespace qvtest::convolution;

namespace
{
//==============================================================================
struct ImpulseCase
{
    Kind kind;
    int response;
    int blockSize; // 0: irregular
};

class ImpulseIn : public ::testing::TestWithParam<ImpulseCase>
{
};

TEST_P (ImpulseIn, ResponseOutWithNoLatencyOnBothChannels)
{
    const auto c = GetParam();
    const auto& response = responses[c.response];
    const auto& expected = expectedResponse (response);
    ASSERT_GT (expected.getNumSamples(), 0);

    qv::ConvolutionEngine engine (c.kind);
    load (engine, response);
    const auto maxBlock = c.blockSize > 0 ? c.blockSize : 1024;
    engine.prepare ({ rate, (juce::uint32) maxBlock, 2 });
    engine.setNonRealtime (true);
    ASSERT_EQ (engine.getCurrentIRSize(), expected.getNumSamples()) << "the response was not built by prepare";

    // JUCE's engine does a whole FFT per block: at tiny blocks only the start of a long response,
    // and 6 s of the 20 s one otherwise (its tail runs in partitions of 4096 all the same).
    auto length = expected.getNumSamples() + 256;
    if (c.kind == Kind::juce)
        length = std::min (length, c.blockSize > 0 && c.blockSize < 64 ? 12000 : (int) (6.0 * rate));

    juce::AudioBuffer<float> audio (2, length);
    audio.clear();
    audio.setSample (0, 0, 1.0f);
    audio.setSample (1, 0, 1.0f);
    run (engine, audio, blockSizes (c.blockSize, length));

    for (int ch = 0; ch < 2; ++ch)
    {
        juce::AudioBuffer<float> wanted (1, length);
        wanted.clear();
        const auto n = std::min (length, expected.getNumSamples());
        wanted.copyFrom (0, 0, expected, std::min (ch, expected.getNumChannels() - 1), 0, n);

        const auto f = fit (audio.getReadPointer (ch), wanted.getReadPointer (0), length);
        EXPECT_LT (f.error, 1.0e-5) << "channel " << ch;
        EXPECT_NEAR (f.gain, 1.0, 1.0e-4) << "channel " << ch << ": the response's level";
    }
    EXPECT_EQ (engine.getLatePartitions(), 0u);
}

std::vector<ImpulseCase> impulseCases()
{
    std::vector<ImpulseCase> cases;
    for (auto kind : { Kind::partitioned, Kind::juce })
    {
        // Where the partitioned engine is not built, its cases would be JUCE's again.
        if (kind == Kind::partitioned && ! qv::ConvolutionEngine::partitionedAvailable)
            continue;
        for (int r = 0; r < (int) std::size (responses); ++r)
            for (auto block : { 1, 37, 64, 512, 4096, 0 })
                cases.push_back ({ kind, r, block });
    }
    return cases;
}

std::string impulseCaseName (const ::testing::TestParamInfo<ImpulseCase>& info)
{
    const auto& c = info.param;
    return std::string (c.kind == Kind::juce ? "juce_" : "partitioned_") + responses[c.response].name + "_"
         + (c.blockSize > 0 ? "block" + std::to_string (c.blockSize) : std::string ("irregular"));
}

INSTANTIATE_TEST_SUITE_P (Engines, ImpulseIn, ::testing::ValuesIn (impulseCases()), impulseCaseName);

} // namespace

TEST (ConvolutionEngine, JuceKindIsTheFallbackWhereThePartitionedOneIsNotBuilt)
{
    qv::ConvolutionEngine engine;
    EXPECT_EQ (engine.getKind(), qv::ConvolutionEngine::partitionedAvailable ? Kind::partitioned : Kind::juce);
    engine.setKind (Kind::juce);
    EXPECT_EQ (engine.getKind(), Kind::juce);
}

