#include "PresetTestFixture.h"
#include "XmlInput.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// JUCE's binary wrapping of state text: magic, stated length, the bytes, a closing zero.
juce::MemoryBlock blob (const std::string& text, std::optional<int> statedLength = {})
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (statedLength.value_or ((int) text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return block;
}

std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& block)
{
    return qv::xmlFromStateBlob (block.getData(), (int) block.getSize());
}
} // namespace

TEST (XmlInput, ReadsWhatTheProcessorWrites)
{
    QuorvelAudioProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    const auto xml = parse (state);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "QUORVEL");
    EXPECT_EQ (xml->getNumChildElements(), 105);
}

TEST (XmlInput, RefusesTextThatIsNotUtf8)
{
    // Each ends in or holds a byte sequence that UTF-8 does not allow; the parser would step over
    // the terminating zero on the first ones and read whatever memory follows.
    const std::string texts[] {
        "<QUORVEL>\xf0",
        "<QUORVEL>\xe2\x82",
        "<QUORVEL a=\"\xc3\"/>",
        "<QUORVEL a=\"\x8b\"/>",
        "<QUORVEL a=\"\xff\xfe\"/>",
    };
    for (const auto& text : texts)
        EXPECT_EQ (parse (blob (text)), nullptr) << juce::String::toHexString (text.data(), (int) text.size());
}

TEST (XmlInput, KeepsJucesRulesForTheWrapping)
{
    EXPECT_NE (parse (blob ("<QUORVEL a=\"\xc3\xa9\"/>")), nullptr) << "well-formed UTF-8 is read";

    // A stated length beyond the blob reads what is there; text stops at a zero byte.
    EXPECT_NE (parse (blob ("<QUORVEL/>", 1000)), nullptr);
    EXPECT_NE (parse (blob (std::string ("<QUORVEL/>\0\xff\xff", 13))), nullptr);

    EXPECT_EQ (parse (blob ("<QUORVEL/>", 0)), nullptr) << "length 0";
    EXPECT_EQ (parse (blob ("<QUORVEL/>", -5)), nullptr) << "negative length";
    EXPECT_EQ (parse (blob (std::string ("\0<QUORVEL/>", 11))), nullptr) << "text that starts with a zero";

    auto wrongMagic = blob ("<QUORVEL/>");
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    EXPECT_EQ (parse (wrongMagic), nullptr);

    const auto whole = blob ("<QUORVEL/>");
    EXPECT_EQ (qv::xmlFromStateBlob (whole.getData(), 8), nullptr) << "8 bytes hold no text";
    EXPECT_EQ (qv::xmlFromStateBlob (nullptr, 100), nullptr);
}

TEST (XmlInput, ProcessorIgnoresAStateThatIsNotUtf8)
{
    QuorvelAudioProcessor processor;
    auto* cutoff = processor.apvts.getRawParameterValue ("cutoff");
    const auto before = cutoff->load();

    // A stray byte inside a note, and a document that ends inside a character.
    for (const std::string text : { "<QUORVEL notes=\"\xc3x\"><PARAM id=\"cutoff\" value=\"1000\"/></QUORVEL>",
                                    "<QUORVEL><PARAM id=\"cutoff\" value=\"1000\"/></QUORVEL>\xf0" })
    {
        const auto bad = blob (text);
        processor.setStateInformation (bad.getData(), (int) bad.getSize());
        EXPECT_EQ (cutoff->load(), before) << "a state that is not UTF-8 was applied";
    }

    const auto good = blob ("<QUORVEL><PARAM id=\"cutoff\" value=\"1000\"/></QUORVEL>");
    processor.setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_FLOAT_EQ (cutoff->load(), 1000.0f);
}

TEST (XmlInput, RefusesAProcessingInstructionInsideTheDocument)
{
    // JUCE's parser loops for ever on the first: an instruction followed by text in an element.
    for (const auto* text : { "<QUORVEL><?x?>y</QUORVEL>", "<QUORVEL a=\"1\"><PARAM/><?x?></QUORVEL>",
                              "<?xml version=\"1.0\"?>\n<QUORVEL><?pi data?> text</QUORVEL>" })
    {
        EXPECT_EQ (qv::parseXmlText (text), nullptr) << text;
        EXPECT_EQ (parse (blob (text)), nullptr) << text;
    }

    // Before the root they are the declaration and do no harm; comments pass anywhere.
    for (const auto* text : { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<QUORVEL/>",
                              "<?xml version=\"1.0\"?><!-- saved --><?other?>\n<QUORVEL><!-- c -->y</QUORVEL>" })
        EXPECT_NE (qv::parseXmlText (text), nullptr) << text;
}

using XmlInputPresets = PresetFixture;

TEST_F (XmlInputPresets, APresetFileTheParserCannotFinishIsSkipped)
{
    ASSERT_TRUE (defaultRoot().createDirectory().wasOk());
    ASSERT_TRUE (defaultRoot().getChildFile ("Loops.quorvel")
                     .replaceWithText ("<QUORVEL rating=\"5\"><PARAM id=\"mix\" value=\"0.25\"/><?x?>y</QUORVEL>"));

    PresetManager presets (processor.apvts); // scans the folder, reading every preset's metadata
    ASSERT_TRUE (presets.names.contains ("Loops"));
    EXPECT_FALSE (presets.loadUser ("Loops"));
    EXPECT_NE (valueOf ("mix"), 0.25f);
}

TEST (XmlInput, DropsTextBetweenElements)
{
    const auto xml = qv::parseXmlText ("<QUORVEL>note<PARAM id=\"mix\" value=\"0.25\"/>more<A>x<B c=\"1\" d=\"2\"/></A></QUORVEL>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 2);
    EXPECT_EQ (xml->getChildByName ("A")->getNumChildElements(), 1);

    // Wrapped for the processor, as a preset load does; JUCE's writer used to crash here.
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (*xml, wrapped);
    EXPECT_NE (parse (wrapped), nullptr);
}

TEST_F (XmlInputPresets, TextInsideAPresetIsIgnored)
{
    ASSERT_TRUE (defaultRoot().createDirectory().wasOk());
    ASSERT_TRUE (defaultRoot().getChildFile ("Noted.quorvel")
                     .replaceWithText ("<QUORVEL>a note<PARAM id=\"mix\" value=\"0.25\"/></QUORVEL>"));

    PresetManager presets (processor.apvts);
    EXPECT_TRUE (presets.loadUser ("Noted"));
    EXPECT_FLOAT_EQ (valueOf ("mix"), 0.25f);
}
