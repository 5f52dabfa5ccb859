#include "PluginProcessor.h"
#include "StateXml.h"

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

TEST (StateXml, ReadsWhatTheProcessorWrites)
{
    QuorvelAudioProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    const auto xml = parse (state);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "QUORVEL");
    EXPECT_EQ (xml->getNumChildElements(), 105);
}

TEST (StateXml, RefusesTextThatIsNotUtf8)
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

TEST (StateXml, KeepsJucesRulesForTheWrapping)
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

TEST (StateXml, ProcessorIgnoresAStateThatIsNotUtf8)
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
