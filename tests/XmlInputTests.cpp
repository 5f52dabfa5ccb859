#include "PresetTestFixture.h"
#include "CurveFiles.h"
#include "XmlInput.h"
#include "XmlWithoutText.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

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
        EXPECT_EQ (qv::parseXmlText (text, qv::XmlSource::preset), nullptr) << text;
        EXPECT_EQ (parse (blob (text)), nullptr) << text;
    }

    // Before the root they are the declaration and do no harm; comments pass anywhere.
    for (const auto* text : { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<QUORVEL/>",
                              "<?xml version=\"1.0\"?><!-- saved --><?other?>\n<QUORVEL><!-- c -->y</QUORVEL>" })
        EXPECT_NE (qv::parseXmlText (text, qv::XmlSource::preset), nullptr) << text;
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
    const auto xml = qv::parseXmlText ("<QUORVEL>note<PARAM id=\"mix\" value=\"0.25\"/>more<A>x<B c=\"1\" d=\"2\"/></A></QUORVEL>", qv::XmlSource::preset);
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

//==============================================================================
// Deep nesting. JUCE's parser recurses once per level: a file nested thousands of levels deep
// overflowed the stack of whatever thread read it, and read it again at every start.
namespace
{
// A well-formed document `depth` elements deep: the root's start tag, then "<a>" for every
// level below it, and the closing tags.
juce::String nested (int depth, const juce::String& rootStart = "<a>", const juce::String& rootEnd = "</a>")
{
    juce::MemoryOutputStream out;
    out << rootStart;
    for (int i = 1; i < depth; ++i)
        out << "<a>";
    for (int i = 1; i < depth; ++i)
        out << "</a>";
    out << rootEnd;
    return out.toString();
}

juce::MemoryBlock blobOf (const juce::String& text)
{
    return blob (text.toStdString());
}

// Runs a job on a thread with a small stack, as some hosts give the thread that restores a state.
class SmallStackThread : public juce::Thread
{
public:
    explicit SmallStackThread (std::function<void()> j) : juce::Thread ("small stack", 256 * 1024), job (std::move (j)) {}
    void run() override { job(); }

    static void runJob (std::function<void()> job)
    {
        SmallStackThread thread (std::move (job));
        ASSERT_TRUE (thread.startThread());
        EXPECT_TRUE (thread.waitForThreadToExit (60000));
    }

private:
    std::function<void()> job;
};
} // namespace

TEST (XmlInput, TheGuardCountsNestingAsTheParserMeetsIt)
{
    const auto limit = qv::maxXmlDepth;
    EXPECT_EQ (qv::xmlTextProblem (nested (limit), qv::XmlSource::state), "");
    EXPECT_EQ (qv::xmlTextProblem (nested (limit + 1), qv::XmlSource::state), "nested deeper than 64 levels");
    EXPECT_NE (qv::parseXmlText (nested (limit), qv::XmlSource::state), nullptr);
    EXPECT_EQ (qv::parseXmlText (nested (limit + 1), qv::XmlSource::state), nullptr);

    // Self-closing and closed elements give their level back; siblings do not add up.
    juce::String wide ("<r>");
    for (int i = 0; i < 1000; ++i)
        wide << "<a><b/><c x='1'></c></a>";
    wide << "</r>";
    EXPECT_EQ (qv::xmlTextProblem (wide, qv::XmlSource::state), "");

    struct Case
    {
        const char* what;
        juce::String text;
    };

    // Each hides nesting from a plain count of tags, or is read by JUCE's parser other than as it
    // looks: a document type declaration (its entities are parsed as elements where they are
    // used), a reference JUCE reads up to the next ';' and parses as elements, an attribute value
    // without quotes (JUCE ends the tag there and reads the rest as content), markup in a tag.
    const Case refused[] {
        { "entity from a declaration", "<!DOCTYPE r [<!ENTITY e \"" + nested (200) + "\">]><r>&e;</r>" },
        { "declaration in lower case", "<!doctype r><r/>" },
        { "reference read as elements", "<r>&" + nested (200) + ";</r>" },
        { "unknown entity", "<r a=\"&nbsp;\"/>" },
        { "reference to no character", "<r>&#0;</r>" },
        { "reference beyond Unicode", "<r a=\"&#x110000;\"/>" },
        { "reference without digits", "<r>&#;</r>" },
        { "unquoted value", "<r><b x=1 \">" + nested (200) + "\"/></r>" },
        // The parser looks for the end of an instruction or comment after its opening only: here
        // both end inside the attribute, and the nesting after it is read as elements.
        { "instruction ending in an attribute", "<?><r a=\"?>" + nested (200) + "\"/>" },
        { "comment ending in an attribute", "<!--><r a=\"-->" + nested (200) + "\"/>" },
        { "name after a blank", "< r/>" },
        { "comment inside a tag", "<r <!-- c --> a=\"1\"/>" },
        { "processing instruction in content", "<r><?pi?></r>" },
        { "unclosed element", "<r><a></a>" },
        { "cut off in a tag", "<r a=\"1\"" },
        { "text before the root", "x<r/>" },
        { "empty", "" },
    };
    for (const auto& c : refused)
        EXPECT_NE (qv::xmlTextProblem (c.text, qv::XmlSource::preset), "") << c.what;

    // What the plug-in writes, and what a person may add by hand, passes.
    const Case accepted[] {
        { "declaration and comments", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- mine -->\r\n<r><!-- c --></r>" },
        { "references", "<r a=\"&amp;&lt;&gt;&quot;&apos;&#13;&#x1F600;\">&AMP; &#10;</r>" },
        { "single quotes holding markup", "<r a='<b>\"x\"</b>'/>" },
        { "CDATA", "<r><![CDATA[<a><a><a>]]></r>" },
        { "blanks around =", "<r a = \"1\" b\t=\r\n'2' />" },
        { "anything after the root", "<r/><?x?>junk" },
    };
    for (const auto& c : accepted)
        EXPECT_EQ (qv::xmlTextProblem (c.text, qv::XmlSource::preset), "") << c.what;
}

TEST (XmlInput, EachKindHasItsSizeCap)
{
    const auto document = [] (juce::int64 bytes)
    {
        const juce::String start ("<r a=\""), end ("\"/>");
        return start + juce::String::repeatedString ("x", (int) bytes - start.length() - end.length()) + end;
    };

    for (auto source : { qv::XmlSource::state, qv::XmlSource::preset, qv::XmlSource::config, qv::XmlSource::curveShape })
    {
        const auto cap = qv::maxXmlBytes (source);
        EXPECT_EQ (qv::xmlTextProblem (document (cap), source), "") << cap;
        EXPECT_TRUE (qv::xmlTextProblem (document (cap + 1), source).startsWith ("larger than")) << cap;
    }

    // Generous for what the plug-in writes: a state is a few KB, config.xml and a shape far less.
    EXPECT_GE (qv::maxXmlBytes (qv::XmlSource::state), 1024 * 1024);
    EXPECT_GE (qv::maxXmlBytes (qv::XmlSource::preset), 1024 * 1024);
    EXPECT_GE (qv::maxXmlBytes (qv::XmlSource::config), 64 * 1024);

    // A state blob is refused on its stated length, before its text is copied.
    const auto big = blobOf (document (qv::maxXmlBytes (qv::XmlSource::state) + 1));
    EXPECT_EQ (qv::xmlFromStateBlob (big.getData(), (int) big.getSize()), nullptr);
}

// The 30,000-deep file (about 210 KB) and a 2,000-deep one, in every place the plug-in reads XML
// from outside: each is refused like a file that does not parse, on the message thread and on a
// thread with a 256 KB stack.
class DeepXml : public PresetFixture
{
public:
    // The part each case plays; true when it saw the file refused.
    bool presetFolderScan (int depth)
    {
        writeText (defaultRoot().getChildFile ("Deep.quorvel"), nested (depth, "<QUORVEL rating=\"5\" author=\"Deep\">", "</QUORVEL>"));
        writeText (defaultRoot().getChildFile ("Plain.quorvel"), "<QUORVEL rating=\"4\"><PARAM id=\"mix\" value=\"0.25\"/></QUORVEL>");

        PresetManager presets (processor.apvts);
        const auto* deep = rowOf (presets, "Deep");
        const auto* plain = rowOf (presets, "Plain");
        return deep != nullptr && deep->rating == 0 && deep->author.isEmpty() && ! presets.loadUser ("Deep")
               && plain != nullptr && plain->rating == 4;
    }

    bool configFileRead (int depth)
    {
        writeText (configFile(), nested (depth, "<QuorvelConfig factoryRatings=\"Init=4\">", "</QuorvelConfig>"));
        PresetManager presets (processor.apvts);
        const auto* init = rowOf (presets, "factory:Init");
        return init != nullptr && init->rating == 0;
    }

    bool curveShapeRead (int depth)
    {
        const auto folder = home.getChildFile ("Curves");
        const auto file = folder.getChildFile ("Deep.quorcurve");
        writeText (file, nested (depth, "<QUORVEL_CURVE version=\"1\" shape=\"" + qv::Curve().toString() + "\">", "</QUORVEL_CURVE>"));
        return ! qv::CurveFiles::readShape (file, folder).loaded();
    }

    bool stateFileRead (int depth)
    {
        const auto file = home.getChildFile ("deep.state");
        writeText (file, nested (depth, "<QUORVEL>", "</QUORVEL>"));
        juce::String problem;
        return qv::readStateFile (file, problem) == nullptr && problem == "nested deeper than 64 levels";
    }

    bool hostBlobRestored (int depth)
    {
        const auto before = valueOf ("cutoff");
        processor.patchChanged = false;
        const auto state = blobOf (nested (depth, "<QUORVEL><PARAM id=\"cutoff\" value=\"1234\"/>", "</QUORVEL>"));
        processor.setStateInformation (state.getData(), (int) state.getSize());
        return valueOf ("cutoff") == before && ! processor.patchChanged;
    }

protected:
    static const PresetManager::PresetInfo* rowOf (const PresetManager& presets, const juce::String& id)
    {
        for (const auto& info : presets.infos)
            if (info.id == id)
                return &info;
        return nullptr;
    }
};

TEST_F (DeepXml, RefusedEverywhereOnAnyThread)
{
    struct Case
    {
        const char* place;
        bool (DeepXml::*read) (int);
    };
    const Case cases[] {
        { "preset folder", &DeepXml::presetFolderScan },
        { "config.xml", &DeepXml::configFileRead },
        { "curve shape", &DeepXml::curveShapeRead },
        { "state file", &DeepXml::stateFileRead },
        { "host's state blob", &DeepXml::hostBlobRestored },
    };

    for (const auto depth : { 30000, 2000 })
        for (const auto& c : cases)
        {
            EXPECT_TRUE ((this->*c.read) (depth)) << c.place << ", " << depth << " deep, message thread";

            auto refused = false;
            SmallStackThread::runJob ([&] { refused = (this->*c.read) (depth); });
            EXPECT_TRUE (refused) << c.place << ", " << depth << " deep, 256 KB stack";
        }
}

//==============================================================================
TEST (XmlInput, OurReaderReadsDocumentsAsJucesParserDoes)
{
    QuorvelAudioProcessor processor;
    processor.setStateProperty ("notes", juce::String::fromUTF8 ("line\r\nnext <&> \"q\" 'a' \xc3\xa9 \xf0\x9f\x98\x80"));
    const auto state = processor.copyStateTree().createXml();
    ASSERT_NE (state, nullptr);

    const juce::String documents[] {
        state->toString(),                                          // a preset file: laid out, CR LF
        state->toString (juce::XmlElement::TextFormat().singleLine()), // a state blob's text
        "<r a=\"&amp;&lt;&gt;&quot;&apos;&#13;&#x1F600;\">&AMP; &#10;<b c='x'/>text<![CDATA[<a>]]><!-- c --></r>",
        "<?xml version=\"1.0\"?><!-- saved -->\n<r a = \"1\" b\t=\r\n'2'><c/><c></c></r>",
    };
    for (const auto& text : documents)
    {
        const auto ours = qv::parseXmlText (text, qv::XmlSource::preset);
        auto juces = juce::parseXML (text);
        ASSERT_NE (ours, nullptr) << text;
        ASSERT_NE (juces, nullptr) << text;
        qvtest::removeTextElements (*juces);
        EXPECT_TRUE (ours->isEquivalentTo (juces.get(), false)) << text;
    }
    EXPECT_EQ (qv::parseXmlText (documents[0], qv::XmlSource::preset)->getStringAttribute ("notes"),
               processor.getStateProperty ("notes").toString());

    // An attribute given twice has no one value; an element may have maxXmlAttributes, no more.
    EXPECT_EQ (qv::xmlTextProblem ("<r a=\"1\" a=\"2\"/>", qv::XmlSource::preset), "an attribute given twice");
    const auto attributes = [] (int count)
    {
        juce::String text ("<r");
        for (int i = 0; i < count; ++i)
            text << " a" << i << "=\"\"";
        return text + "/>";
    };
    EXPECT_EQ (qv::xmlTextProblem (attributes (qv::maxXmlAttributes), qv::XmlSource::preset), "");
    EXPECT_NE (qv::xmlTextProblem (attributes (qv::maxXmlAttributes + 1), qv::XmlSource::preset), "");
}

TEST (XmlInput, FileTextIsStrictUtf8OrUtf16)
{
    const auto bytes = [] (const std::string& s) { return juce::MemoryBlock (s.data(), s.size()); };
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* text; // as UTF-8; nullptr when refused
    };
    const Case cases[] {
        { "UTF-8", "<r a=\"\xc3\xa9\"/>", "<r a=\"\xc3\xa9\"/>" },
        { "UTF-8 with a byte-order mark", "\xef\xbb\xbf<r/>", "<r/>" },
        { "UTF-16 little-endian", std::string ("\xff\xfe<\0r\0/\0>\0", 10), "<r/>" },
        { "UTF-16 big-endian, a pair", std::string ("\xfe\xff\xd8\x3d\xde\x00", 6), "\xf0\x9f\x98\x80" },
        { "text ends at a zero", std::string ("<r/>\0junk", 9), "<r/>" },
        { "Latin-1", "<r a=\"caf\xe9\"/>", nullptr },
        { "an overlong form", "\xc0\xaf", nullptr },
        { "a surrogate in UTF-8", "\xed\xa0\x80", nullptr },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", nullptr },
        { "cut off in a character", "<r/>\xe2\x82", nullptr },
        { "a lone high surrogate", std::string ("\xff\xfe\x00\xd8x\0", 6), nullptr },
        { "a lone low surrogate", std::string ("\xfe\xff\xdc\x00", 4), nullptr },
        { "an odd number of UTF-16 bytes", std::string ("\xff\xfe<\0r", 5), nullptr },
    };
    for (const auto& c : cases)
    {
        const auto text = qv::textOfBytes (bytes (c.bytes));
        EXPECT_EQ (text.has_value(), c.text != nullptr) << c.what;
        if (text && c.text != nullptr)
        {
            EXPECT_EQ (*text, juce::String::fromUTF8 (c.text)) << c.what;
        }
    }
}
