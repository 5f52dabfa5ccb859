#include "HostTestSetup.h"

#include <cmath>

namespace
{
enum class Format { vst3, lv2 };

const char* toString (Format f)
{
    return f == Format::vst3 ? "VST3" : "LV2";
}

void PrintTo (Format f, std::ostream* os)
{
    *os << toString (f);
}

std::string formatName (const ::testing::TestParamInfo<Format>& info)
{
    return toString (info.param);
}

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// One host: the plug-in format, kept alive as long as the instances it made.
class PluginHost : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Format::vst3)
            format = std::make_unique<juce::VST3PluginFormat>();
        else
            format = std::make_unique<juce::LV2PluginFormat>();

        juce::OwnedArray<juce::PluginDescription> types;
        format->findAllTypesForFile (types, GetParam() == Format::vst3 ? qvhost::vst3Bundle : qvhost::lv2Uri);
        ASSERT_EQ (types.size(), 1) << "the host does not find the plug-in";
        description = *types[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (description, sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // The plug-in's own parameters, without a bypass the wrapper adds for the host.
    static juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance)
    {
        auto params = instance.getParameters();
        params.removeFirstMatchingValue (instance.getBypassParameter());
        return params;
    }

    static juce::AudioProcessorParameter* findByName (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : ownParameters (instance))
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    static void prepareStereo (juce::AudioPluginInstance& instance)
    {
        const auto stereo = juce::AudioChannelSet::stereo();
        EXPECT_TRUE (instance.setBusesLayout ({ { stereo }, { stereo } }));
        instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
        instance.prepareToPlay (sampleRate, blockSize);
    }

    // Parameter changes reach the plug-in's processor with the next block, as in a DAW.
    static void processSilence (juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels(), blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
};

TEST_P (PluginHost, ReportsItsNameAndParameters)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (description.name, qvhost::pluginName);
    EXPECT_EQ (instance->getName(), qvhost::pluginName);
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);

    const auto params = ownParameters (*instance);
    ASSERT_EQ (params.size(), 105);

    juce::StringArray names;
    for (auto* p : params)
        names.addIfNotAlreadyThere (p->getName (100));
    EXPECT_EQ (names.size(), 105) << "parameter names repeat";
    for (const auto* name : { "Cutoff", "Auto Gain", "IR Pre-Delay", "Curve 5 Trigger", "Mod 10 Bypass" })
        EXPECT_TRUE (names.contains (name)) << name;

    // VST3 keeps the plug-in's order and its automation flags; JUCE's LV2 hosting sorts the
    // parameters by their URIs and treats them all as automatable.
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (params.getFirst()->getName (100), "Cutoff");
        EXPECT_EQ (params.getLast()->getName (100), "Mod 10 Bypass");
        for (auto* p : params)
            EXPECT_EQ (p->isAutomatable(), p->getName (100) != "Auto Gain") << p->getName (100);
    }
}

TEST_P (PluginHost, PassesAudio)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    prepareStereo (*instance);

    // One second of two tones, a different one per channel, at -12 dBFS, in blocks of the sizes
    // hosts hand over (up to the prepared size).
    const int total = (int) sampleRate;
    const int blockSizes[] { blockSize, 128, 1, 300, 64 };
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double sumSquares[2] {};
    bool allFinite = true;

    for (int start = 0, k = 0; start < total; ++k)
    {
        const auto n = juce::jmin (blockSizes[k % 5], total - start);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const auto t = (double) (start + i) / sampleRate;
                buffer.setSample (ch, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * (ch == 0 ? 220.0 : 330.0) * t));
            }

        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const auto y = buffer.getSample (ch, i);
                allFinite = allFinite && std::isfinite (y);
                if (start + i >= total / 2)
                    sumSquares[ch] += (double) y * y;
            }
        start += n;
    }
    instance->releaseResources();

    EXPECT_TRUE (allFinite);
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto rms = std::sqrt (sumSquares[ch] / (total - total / 2));
        // Whatever the chain does, a tone at -12 dBFS must not come out below -60 dBFS.
        EXPECT_GT (rms, 0.001) << "channel " << ch << " is silent";
    }
}

TEST_P (PluginHost, StateRestoresInAnotherInstance)
{
    auto first = load();
    auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    prepareStereo (*first);
    prepareStereo (*second);

    // Normalised values that every parameter kind holds exactly: floats, a choice of six, switches.
    const struct { const char* name; float value; } changes[] {
        { "Cutoff", 0.75f }, { "Mix", 0.25f }, { "Filter Type", 0.6f }, { "Key Mode", 1.0f },
        { "Soft Clip", 0.0f }, { "Output", 0.125f }, { "Mod 3 Amount", 0.875f }, { "Curve 2 Depth", 0.5f },
    };
    for (const auto& c : changes)
    {
        auto* p = findByName (*first, c.name);
        ASSERT_NE (p, nullptr) << c.name;
        ASSERT_GT (std::abs (p->getValue() - c.value), 0.01f) << c.name << " already holds the value";
        p->setValueNotifyingHost (c.value);
    }
    processSilence (*first);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    second->setStateInformation (state.getData(), (int) state.getSize());
    processSilence (*second);

    // A restore matches the level of the patch it brings, so Auto Gain is the one value that may
    // differ from the saving instance.
    const auto a = ownParameters (*first);
    const auto b = ownParameters (*second);
    ASSERT_EQ (a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
    {
        if (a[i]->getName (100) == "Auto Gain")
            continue;
        EXPECT_NEAR (b[i]->getValue(), a[i]->getValue(), 1e-5f) << a[i]->getName (100);
    }
    for (const auto& c : changes)
        EXPECT_NEAR (findByName (*second, c.name)->getValue(), c.value, 1e-5f) << c.name;

    // The same patch restored once more comes back with the same Auto Gain.
    auto third = load();
    ASSERT_NE (third, nullptr);
    prepareStereo (*third);
    juce::MemoryBlock again;
    second->getStateInformation (again);
    third->setStateInformation (again.getData(), (int) again.getSize());
    processSilence (*third);
    EXPECT_NEAR (findByName (*third, "Auto Gain")->getValue(), findByName (*second, "Auto Gain")->getValue(), 1e-5f);
}

TEST (Lv2Bundle, ManifestNamesTheUri)
{
    const auto manifest = juce::File (qvhost::lv2Bundle).getChildFile ("manifest.ttl");
    ASSERT_TRUE (manifest.existsAsFile()) << manifest.getFullPathName();

    // Whitespace is free in Turtle: compare with every run of it made one blank.
    auto text = juce::StringArray::fromTokens (manifest.loadFileAsString(), " \t\r\n", {});
    text.removeEmptyStrings();
    const auto subject = "<" + juce::String (qvhost::lv2Uri) + ">";
    EXPECT_TRUE (text.joinIntoString (" ").contains (subject + " a lv2:Plugin"))
        << "the manifest does not declare " << subject << " as a plug-in";
}

// An LV2 host keeps the plug-in's state as text, "<size>.<bytes six bits to a character>", and the
// size is whatever the host's project says. One that lies (negative, not a number, over the state
// limit) is refused with nothing allocated by it: the instance keeps its patch and takes the next
// honest state.
class Lv2StatePrefix : public PluginHost
{
};

TEST_P (Lv2StatePrefix, AStateWhoseSizeLiesIsRefusedAndTheInstanceKeepsItsPatch)
{
    auto first = load(), second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    prepareStereo (*first);
    prepareStereo (*second);

    constexpr auto saved = 0.75f;
    auto* cutoff = findByName (*second, "Cutoff");
    ASSERT_NE (cutoff, nullptr);
    const auto kept = cutoff->getValue();
    ASSERT_GT (std::abs (kept - saved), 0.01f);
    findByName (*first, "Cutoff")->setValueNotifyingHost (saved);
    processSilence (*first);

    juce::MemoryBlock block;
    first->getStateInformation (block);
    const auto state = block.toString();
    // The host's text of the plug-in's blob: "<size>." follows the property's name and a quote.
    const auto property = state.indexOf (":StateString>");
    const auto sizeStart = state.indexOfChar (property, '"') + 1;
    const auto sizeEnd = state.indexOfChar (sizeStart, '.');
    ASSERT_TRUE (property > 0 && sizeStart > property && sizeEnd > sizeStart) << state;
    ASSERT_TRUE (state.substring (sizeStart, sizeEnd).containsOnly ("0123456789")) << state;

    const auto withSize = [&] (const juce::String& size)
    { return state.substring (0, sizeStart) + size + state.substring (sizeEnd); };
    const struct
    {
        const char* what;
        juce::String size;
    } lies[] {
        { "negative", "-1" },
        { "beyond 32 bits signed", "4000000000" },
        { "beyond 64 bits", "99999999999999999999999" },
        { "not a number", "twelve" },
        { "a number and more", "1200x" },
        { "empty", "" },
        { "2 MB, over the state limit", "2000000" },
    };
    for (const auto& lie : lies)
    {
        SCOPED_TRACE (lie.what);
        const auto text = withSize (lie.size);
        second->setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
        processSilence (*second);
        EXPECT_EQ (cutoff->getValue(), kept);
    }

    // The same state with its own size is taken.
    second->setStateInformation (state.toRawUTF8(), (int) state.getNumBytesAsUTF8());
    processSilence (*second);
    EXPECT_NEAR (cutoff->getValue(), saved, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginHost, ::testing::Values (Format::vst3, Format::lv2), formatName);
INSTANTIATE_TEST_SUITE_P (Lv2, Lv2StatePrefix, ::testing::Values (Format::lv2), formatName);
} // namespace
