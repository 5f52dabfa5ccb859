#include "PluginProcessor.h"
#include "PresetTestFixture.h"
#include "StrictValidator.h"
#include "TempFolder.h"

// The strict validation run on the processor made in-process: the same checks as on the built
// VST3 and LV2 (tests/host), plus what only a careless host does (blocks longer than prepared,
// broken tempo and position), and fast enough for the sanitizer builds.
namespace v = qvtest::validation;

namespace
{
std::unique_ptr<juce::AudioProcessor> makeProcessor()
{
    return std::make_unique<QuorvelAudioProcessor>();
}

std::string rateName (const ::testing::TestParamInfo<double>& info)
{
    return std::to_string ((int) info.param) + "Hz";
}

class Validation : public ::testing::TestWithParam<double>
{
};

TEST_P (Validation, SurvivesWhatHostsDo)
{
    const struct
    {
        juce::AudioChannelSet layout;
        int prepared;
        double seconds;
    } sessions[] {
        { juce::AudioChannelSet::stereo(), v::largestBlock, 0.4 },
        { juce::AudioChannelSet::mono(), 64, 0.1 },
        { juce::AudioChannelSet::stereo(), 1, 0.004 },
    };

    for (const auto& s : sessions)
    {
        v::Session session;
        session.sampleRate = GetParam();
        session.layout = s.layout;
        session.preparedBlockSize = s.prepared;
        session.seconds = s.seconds;
        session.seed = (juce::uint32) GetParam() + (juce::uint32) s.prepared;
        session.blocksBeyondPrepared = true;
        session.hostileTransport = true;

        QuorvelAudioProcessor processor;
        EXPECT_TRUE (v::runSession (processor, session));
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, Validation, ::testing::ValuesIn (v::sampleRates), rateName);

TEST (Validation, StateRoundTripIsExact)
{
    QuorvelAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (44100.0, 512);
    processor.prepareToPlay (44100.0, 512);
    v::checkStateRoundTrip (processor, 11, [] {});
}

TEST (Validation, StateRestoredWhileAudioRuns)
{
    QuorvelAudioProcessor processor;
    v::checkStateRestoreDuringPlayback (processor, 48000.0, 256, 12);
}

TEST (Validation, OpenAndCloseManyTimes)
{
    v::openAndClose (makeProcessor, 30);
}

TEST (Validation, EditorOpensAndClosesWhileAudioRuns)
{
    // The editor makes the preset folders: a home folder of the test's own.
    ScopedEnvironmentVariable homeVariable ("HOME"), xdgVariable ("XDG_CONFIG_HOME");
    const auto home = qvtest::makeTempFolder ("quorvel-validation-home");
    ASSERT_TRUE (home.isDirectory());
    homeVariable.set (home.getFullPathName());
    xdgVariable.unset();

    {
        QuorvelAudioProcessor processor;
        v::openEditorWhileAudioRuns (processor, 10);
    }

    home.deleteRecursively();
}

TEST (Validation, LatencyDependsOnTheRateAlone)
{
    v::checkLatencyPerRate (makeProcessor);
}
} // namespace
