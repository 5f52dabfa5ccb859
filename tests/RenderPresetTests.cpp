#include "PresetTestFixture.h"
#include "RenderToolRunner.h"
#include "WavFiles.h"

namespace
{
class RenderPreset : public PresetFixture
{
protected:
    void SetUp() override
    {
        PresetFixture::SetUp();
        input = home.getChildFile ("in.wav");
        output = home.getChildFile ("out.wav");

        juce::AudioBuffer<float> audio (2, 4800);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, 0.25f * std::sin (0.05f * (float) i));
        audio.copyFrom (1, 0, audio, 0, 0, audio.getNumSamples());

        ASSERT_TRUE (qvtest::writeWav (input, audio, 48000.0, 16));
    }

    // Runs the tool with this fixture's HOME; returns its exit code and fills `text` with its error
    // output, less the greeting line of a debug build of JUCE.
    int render (const juce::String& preset, juce::String& text)
    {
        return render (juce::StringArray { "--preset", preset }, text);
    }

    int render (const juce::StringArray& options, juce::String& text)
    {
        output.deleteFile();
        juce::StringArray args { input.getFullPathName(), output.getFullPathName(), "--tail", "0" };
        args.addArray (options);
        const auto run = qvtest::runRenderTool (args);
        text = run.errors;
        return run.exitCode;
    }

    juce::File input, output;
};
} // namespace

TEST_F (RenderPreset, FactoryNamesAndUserIdsRender)
{
    {
        PresetManager manager (processor.apvts);
        ASSERT_TRUE (manager.save ("Rooms/Big Hall"));
    }

    for (auto* preset : { "Chamber", "Wide Bloom", "Rooms/Big Hall" })
    {
        juce::String text;
        EXPECT_EQ (render (preset, text), 0) << preset << ": " << text;
        EXPECT_TRUE (output.existsAsFile()) << preset;
    }
}

TEST_F (RenderPreset, UnknownOrBrokenPresetIsAOneLineErrorWithCode2)
{
    writeText (defaultRoot().getChildFile ("Broken.quorvel"), "<<<");
    writeText (defaultRoot().getChildFile ("Foreign.quorvel"), "<FOO a=\"1\"/>");

    for (auto* preset : { "No Such Thing", "chamber", "factory:Chamber", "../in", "Broken", "Foreign" })
    {
        SCOPED_TRACE (preset);
        juce::String text;
        EXPECT_EQ (render (preset, text), 2) << text;
        EXPECT_EQ (juce::StringArray::fromLines (text).size(), 1) << text;
        EXPECT_TRUE (text.startsWith ("quorvel-render: ")) << text;
        EXPECT_TRUE (text.contains (preset)) << text;
        EXPECT_FALSE (output.exists());
        // Only a state too large is called one; a small file of another kind is not.
        EXPECT_FALSE (text.contains ("larger")) << text;
    }
}

// Files nested tens of thousands of levels deep crashed the tool (the parser recursed once per
// level), and any --preset while one lay in the user preset folder, whose rows are all read.
TEST_F (RenderPreset, DeeplyNestedFilesAreRefusedInOneLine)
{
    const auto nested = [] (int depth)
    {
        juce::MemoryOutputStream out;
        out << "<QUORVEL>";
        for (int i = 1; i < depth; ++i)
            out << "<a>";
        for (int i = 1; i < depth; ++i)
            out << "</a>";
        out << "</QUORVEL>";
        return out.toString();
    };
    writeText (defaultRoot().getChildFile ("Deep 30000.quorvel"), nested (30000));
    writeText (defaultRoot().getChildFile ("Deep 2000.quorvel"), nested (2000));

    juce::String text;
    EXPECT_EQ (render ("Steel Comb", text), 0) << text;
    EXPECT_TRUE (output.existsAsFile());

    for (auto* preset : { "Deep 30000", "Deep 2000" })
    {
        SCOPED_TRACE (preset);
        EXPECT_EQ (render (preset, text), 2) << text;
        EXPECT_EQ (juce::StringArray::fromLines (text).size(), 1) << text;
        EXPECT_TRUE (text.contains (preset)) << text;

        const auto file = defaultRoot().getChildFile (juce::String (preset) + ".quorvel");
        EXPECT_EQ (render (juce::StringArray { "--state", file.getFullPathName() }, text), 2) << text;
        EXPECT_EQ (text.trim(), "quorvel-render: not a Quorvel state or preset (nested deeper than 64 levels): " + file.getFullPathName());
        EXPECT_FALSE (output.exists());
    }
}

TEST_F (RenderPreset, DiceSeedRollsTheSamePatchEveryTime)
{
    // The impulse-response stage is held off: its engine swaps responses on its own thread, so
    // when the new one starts to play depends on timing.
    const auto renderRoll = [this] (const juce::String& seed)
    {
        juce::String text;
        juce::StringArray options;
        if (seed.isNotEmpty())
            options.addArray (juce::StringArray { "--dice", seed });
        options.addArray (juce::StringArray { "--set", "iron=off" });
        EXPECT_EQ (render (options, text), 0) << seed << ": " << text;
        juce::MemoryBlock bytes;
        output.loadFileAsData (bytes);
        return bytes;
    };

    const auto first = renderRoll ("7");
    ASSERT_GT (first.getSize(), 4800u);
    EXPECT_EQ (renderRoll ("7"), first);
    EXPECT_NE (renderRoll ("8"), first);
    EXPECT_NE (renderRoll (""), first);
}

TEST_F (RenderPreset, BadDiceSeedIsAOneLineErrorWithCode2)
{
    for (auto* seed : { "x", "-1", "1.5", "", "1234567890123456789" })
    {
        SCOPED_TRACE (seed);
        juce::String text;
        EXPECT_EQ (render (juce::StringArray { "--dice", seed }, text), 2) << text;
        EXPECT_EQ (juce::StringArray::fromLines (text).size(), 1) << text;
        EXPECT_TRUE (text.startsWith ("quorvel-render: ") && text.contains ("--dice")) << text;
        EXPECT_FALSE (output.exists());
    }
}
