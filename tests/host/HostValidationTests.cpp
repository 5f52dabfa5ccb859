#include "HostTestSetup.h"
#include "../HangGuard.h"
#include "../StrictValidator.h"

#include <atomic>
#include <memory>

// The strict validation run on the built plug-in as hosts load it: the VST3 and the LV2, through
// JUCE's own hosting. Blocks never exceed the prepared size and the transport stays sane, as the
// formats promise the plug-in.
namespace v = qvtest::validation;

namespace
{
enum class Format { vst3, lv2 };

const char* toString (Format f)
{
    return f == Format::vst3 ? "VST3" : "LV2";
}

class Loader
{
public:
    explicit Loader (Format f)
    {
        if (f == Format::vst3)
            format = std::make_unique<juce::VST3PluginFormat>();
        else
            format = std::make_unique<juce::LV2PluginFormat>();

        juce::OwnedArray<juce::PluginDescription> types;
        format->findAllTypesForFile (types, f == Format::vst3 ? qvhost::vst3Bundle : qvhost::lv2Uri);
        if (types.size() == 1)
            description = *types[0];
    }

    bool found() const { return description.name.isNotEmpty(); }

    std::unique_ptr<juce::AudioProcessor> load() const
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (description, 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    v::Factory factory() const
    {
        return [this] { return load(); };
    }

private:
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
};

// What a hosted plug-in reports through the message thread (its latency after preparing) arrives
// while the host's message loop runs. Messages run in the order they were posted, so once a marker
// posted now has run, so has everything posted before it, however late a loaded machine gets to
// them; a second marker covers a message that posts another.
void runMessageLoop()
{
    for (int hop = 0; hop < 2; ++hop)
    {
        const auto ran = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([ran] { ran->store (true); });
        const auto done = qvtest::waitUntil ([&ran] { return ran->load(); },
                                             [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (10); });
        ASSERT_TRUE (done) << "the message loop did not get to a posted message";
    }
}

// Parameter changes and a restored state reach a hosted plug-in with its next block.
void settle (juce::AudioProcessor& p)
{
    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), 64);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

//==============================================================================
class HostValidation : public ::testing::TestWithParam<std::tuple<Format, double>>
{
};

TEST_P (HostValidation, SurvivesWhatHostsDo)
{
    const auto [format, rate] = GetParam();
    const Loader loader (format);
    ASSERT_TRUE (loader.found()) << "the host does not find the plug-in";

    const struct
    {
        juce::AudioChannelSet layout;
        int prepared;
        double seconds;
    } sessions[] {
        { juce::AudioChannelSet::stereo(), v::largestBlock, 0.3 },
        { juce::AudioChannelSet::mono(), 256, 0.1 },
        { juce::AudioChannelSet::stereo(), 1, 0.003 },
    };

    for (const auto& s : sessions)
    {
        auto instance = loader.load();
        ASSERT_NE (instance, nullptr);

        // JUCE's LV2 wrapper offers the declared stereo ports only; VST3 takes both layouts.
        if (format == Format::lv2 && s.layout == juce::AudioChannelSet::mono()
            && ! instance->setBusesLayout ({ { s.layout }, { s.layout } }))
            continue;

        v::Session session;
        session.sampleRate = rate;
        session.layout = s.layout;
        session.preparedBlockSize = s.prepared;
        session.seconds = s.seconds;
        session.seed = (juce::uint32) rate + (juce::uint32) s.prepared + (format == Format::lv2 ? 1u : 0u);
        session.settle = runMessageLoop;
        EXPECT_TRUE (v::runSession (*instance, session)) << toString (format);
    }
}

std::string sessionName (const ::testing::TestParamInfo<std::tuple<Format, double>>& info)
{
    return std::string (toString (std::get<0> (info.param))) + "_" + std::to_string ((int) std::get<1> (info.param)) + "Hz";
}

INSTANTIATE_TEST_SUITE_P (FormatsAndRates, HostValidation,
                          ::testing::Combine (::testing::Values (Format::vst3, Format::lv2), ::testing::ValuesIn (v::sampleRates)),
                          sessionName);

//==============================================================================
class HostValidationPerFormat : public ::testing::TestWithParam<Format>
{
};

TEST_P (HostValidationPerFormat, VstThreeTakesBothLayouts)
{
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "JUCE's LV2 wrapper has fixed ports";

    const Loader loader (GetParam());
    auto instance = loader.load();
    ASSERT_NE (instance, nullptr);
    for (const auto& set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
        EXPECT_TRUE (instance->setBusesLayout ({ { set }, { set } })) << set.getDescription();
}

TEST_P (HostValidationPerFormat, StateRoundTripIsExact)
{
    const Loader loader (GetParam());
    auto instance = loader.load();
    ASSERT_NE (instance, nullptr);
    const auto stereo = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (instance->setBusesLayout ({ { stereo }, { stereo } }));
    instance->setRateAndBufferSizeDetails (44100.0, 512);
    instance->prepareToPlay (44100.0, 512);
    v::checkStateRoundTrip (*instance, 21, [&] { settle (*instance); });
}

TEST_P (HostValidationPerFormat, StateRestoredWhileAudioRuns)
{
    const Loader loader (GetParam());
    auto instance = loader.load();
    ASSERT_NE (instance, nullptr);
    v::checkStateRestoreDuringPlayback (*instance, 48000.0, 256, 10);
}

TEST_P (HostValidationPerFormat, OpenAndCloseManyTimes)
{
    const Loader loader (GetParam());
    v::openAndClose (loader.factory(), 20);
}

TEST_P (HostValidationPerFormat, EditorOpensAndClosesWhileAudioRuns)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "a hosted plug-in's window needs a display (run under Xvfb)";

    const Loader loader (GetParam());
    auto instance = loader.load();
    ASSERT_NE (instance, nullptr);
    v::openEditorWhileAudioRuns (*instance, 6, runMessageLoop);
}

TEST_P (HostValidationPerFormat, LatencyDependsOnTheRateAlone)
{
    const Loader loader (GetParam());
    v::checkLatencyPerRate (loader.factory(), runMessageLoop);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostValidationPerFormat, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (toString (info.param)); });
} // namespace
