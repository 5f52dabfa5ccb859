// One limit on a state, whatever way it arrives: a host's blob, a state file given to the render
// tool, a user preset. Each hostile document is applied on every path, or refused on every path
// (exit code 2 from the tool, false from a preset load), never taken and then dropped; and what is
// applied can be saved and restored again.
#include "Lv2State.h"
#include "PresetTestFixture.h"
#include "RenderToolRunner.h"
#include "Signals.h"
#include "WavFiles.h"
#include "XmlInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
constexpr float markedCutoff = 1234.0f;

std::string paramsUpTo (size_t bytes)
{
    const std::string head = "<QUORVEL><PARAM id=\"cutoff\" value=\"1234\"/>", unit = "<PARAM id=\"zz\" value=\"1\"/>", tail = "</QUORVEL>";
    std::string text = head;
    while (text.size() + unit.size() + tail.size() <= bytes)
        text += unit;
    return text + tail;
}

std::string withNotes (const std::string& notes)
{
    return "<QUORVEL notes=\"" + notes + "\"><PARAM id=\"cutoff\" value=\"1234\"/></QUORVEL>";
}

std::string repeated (const std::string& piece, size_t count)
{
    std::string text;
    text.reserve (piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

// UTF-16 with a byte-order mark, from UTF-16 code units.
std::string utf16 (const std::u16string& units, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
    for (const auto unit : units)
    {
        const char high = (char) (unit >> 8), low = (char) (unit & 0xff);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

std::u16string utf16Units (const std::string& ascii)
{
    return std::u16string (ascii.begin(), ascii.end());
}

struct Case
{
    const char* what;
    std::string bytes; // the file, as a preset or a state file holds it
    bool applies;
};

std::vector<Case> hostileStates()
{
    const auto limit = (size_t) qv::maxStateBytes;
    auto surrogate = utf16Units ("<QUORVEL notes=\"a");
    surrogate.push_back (0xd800);
    surrogate += utf16Units ("b\"><PARAM id=\"cutoff\" value=\"1234\"/></QUORVEL>");
    auto pair = utf16Units ("<QUORVEL notes=\"");
    pair += { 0xd83d, 0xde00 };
    pair += utf16Units ("\"><PARAM id=\"cutoff\" value=\"1234\"/></QUORVEL>");

    std::string attributes = "<QUORVEL";
    for (int i = 0; i <= qv::maxXmlAttributes; ++i)
        attributes += " a" + std::to_string (i) + "=\"\"";
    attributes += "><PARAM id=\"cutoff\" value=\"1234\"/></QUORVEL>";

    return {
        { "a plain state", withNotes ("plain"), true },
        { "PARAMs that fit once saved", paramsUpTo (limit * 9 / 10), true },
        // Under the limit as read; the saved form adds the declaration and the missing parameters.
        { "PARAMs just under the limit", paramsUpTo (limit - 16), false },
        // Each newline is saved as "&#10;": five times the bytes.
        { "500 KB of newlines in a note", withNotes (std::string (500 * 1024, '\n')), false },
        { "300 KB of carriage returns in a note", withNotes (std::string (300 * 1024, '\r')), false },
        { "2 KB of newlines in a note", withNotes (std::string (2048, '\n')), true },
        // Read in one pass: JUCE's parser took time that grew with the square of their number.
        { "200 000 newline references", withNotes (repeated ("&#10;", 200'000)), true },
        { "200 000 ampersands", withNotes (repeated ("&amp;", 200'000)), true },
        { "UTF-16 with a lone surrogate", utf16 (surrogate, false), false },
        { "UTF-16 with a surrogate pair", utf16 (pair, false), true },
        { "UTF-16, big-endian", utf16 (utf16Units (withNotes ("plain")), true), true },
        { "Latin-1", withNotes ("caf\xe9"), false },
        { "an overlong UTF-8 slash", withNotes ("\xc0\xaf"), false },
        { "a surrogate in UTF-8", withNotes ("\xed\xa0\x80"), false },
        { "too many attributes", attributes, false },
    };
}

class StateLimit : public PresetFixture
{
protected:
    void SetUp() override
    {
        PresetFixture::SetUp();
        input = home.getChildFile ("in.wav");
        ASSERT_TRUE (qvtest::writeWav (input, qvtest::sine (440.0, 0.25f, 48000.0, 480, 2), 48000.0, 16));
    }

    // The cutoff's range rounds what it is given a little.
    bool marked (QuorvelAudioProcessor& p) { return std::abs (qvtest::paramValue (p, "cutoff") - markedCutoff) < 0.5f; }

    juce::File input;
};
} // namespace

TEST_F (StateLimit, EachStateIsAppliedEverywhereOrRefusedEverywhere)
{
    const auto presets = defaultRoot();
    ASSERT_TRUE (presets.createDirectory().wasOk());

    for (const auto& c : hostileStates())
    {
        SCOPED_TRACE (c.what);
        const auto file = presets.getChildFile ("Case.quorvel");
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));

        // A user preset.
        {
            QuorvelAudioProcessor fresh;
            PresetManager manager (fresh.apvts);
            fresh.patchChanged = false;
            EXPECT_EQ (manager.loadUser ("Case"), c.applies);
            EXPECT_EQ (marked (fresh), c.applies);
            EXPECT_EQ (fresh.patchChanged.load(), c.applies);

            // Whatever was applied saves, and restores again on another instance.
            if (c.applies)
            {
                juce::MemoryBlock saved;
                fresh.getStateInformation (saved);
                QuorvelAudioProcessor again;
                EXPECT_TRUE (again.restoreState (saved.getData(), (int) saved.getSize()));
                EXPECT_TRUE (marked (again));
                EXPECT_EQ (again.getStateProperty ("notes"), fresh.getStateProperty ("notes"));
            }
        }

        // The same document as a host's blob, where it is UTF-8 text as blobs are.
        if (c.bytes.rfind ("<QUORVEL", 0) == 0)
        {
            juce::MemoryBlock blob;
            juce::MemoryOutputStream out (blob, false);
            out.writeInt (0x21324356);
            out.writeInt ((int) c.bytes.size());
            out.write (c.bytes.data(), c.bytes.size());
            out.writeByte (0);
            out.flush();

            QuorvelAudioProcessor host;
            host.patchChanged = false;
            EXPECT_EQ (host.restoreState (blob.getData(), (int) blob.getSize()), c.applies);
            EXPECT_EQ (marked (host), c.applies);
            EXPECT_EQ (host.patchChanged.load(), c.applies);
        }

        // A state file and a preset given to the render tool.
        const auto out = home.getChildFile ("out.wav");
        for (const auto& options : { juce::StringArray { "--state", file.getFullPathName() }, juce::StringArray { "--preset", "Case" } })
        {
            out.deleteFile();
            juce::StringArray args { input.getFullPathName(), out.getFullPathName(), "--tail", "0" };
            args.addArray (options);
            const auto run = qvtest::runRenderTool (args);
            EXPECT_EQ (run.exitCode, c.applies ? 0 : 2) << options[0] << ": " << run.errors;
            EXPECT_EQ (run.errorLines(), c.applies ? 0 : 1) << run.errors;
            EXPECT_EQ (out.existsAsFile(), c.applies) << options[0];
        }
    }
}

TEST_F (StateLimit, SavesAndEditsStayWithinWhatALoadReads)
{
    PresetManager manager (processor.apvts);
    ASSERT_TRUE (manager.save ("Mine"));

    // A note that would take the preset past the limit is not written, and the file stays loadable.
    const auto huge = juce::String::repeatedString ("\n", (int) (qv::maxStateBytes / 4));
    EXPECT_FALSE (manager.setField ("Mine", "notes", huge));
    EXPECT_TRUE (manager.setField ("Mine", "notes", "a short note"));
    EXPECT_TRUE (manager.loadUser ("Mine"));

    // Nor is a save of a state that has grown past it.
    processor.setStateProperty ("notes", huge);
    EXPECT_FALSE (manager.save ("Too Big"));
    EXPECT_FALSE (manager.fileForRelativePath ("Too Big").exists());
}

// An LV2 host hands the state back as "<size>.<bytes six bits to a character>", the size as its
// project says. Only a plain number within the largest blob a state can have sizes anything.
TEST (Lv2StateText, ASizeThatLiesIsRefusedBeforeItSizesAnything)
{
    QuorvelAudioProcessor saving;
    juce::MemoryBlock blob;
    saving.getStateInformation (blob);
    const auto text = blob.toBase64Encoding();
    const auto bytes = text.fromFirstOccurrenceOf (".", true, false);
    const auto largest = (size_t) qv::maxStateBytes + 9; // "VC2!", the length, the text, a zero

    const struct
    {
        const char* what;
        juce::String text;
        bool decodes;
        size_t size;
    } cases[] {
        { "as JUCE writes it", text, true, blob.getSize() },
        { "with leading zeros", "000" + text, true, blob.getSize() },
        { "the largest blob of a state", juce::String (largest) + bytes, true, largest },
        { "no bytes", "0.", true, 0 },
        { "a byte over the largest", juce::String (largest + 1) + bytes, false, 0 },
        { "negative", "-1" + bytes, false, 0 },
        { "beyond 32 bits", "4000000000" + bytes, false, 0 },
        { "beyond 64 bits", "184467440737095516160" + bytes, false, 0 },
        { "not a number", "abc" + bytes, false, 0 },
        { "a number and more", "12ab" + bytes, false, 0 },
        { "a sign", "+12" + bytes, false, 0 },
        { "a blank first", " 12" + bytes, false, 0 },
        { "no size", bytes, false, 0 },
        { "no dot", "12", false, 0 },
        { "nothing", "", false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock decoded ("kept", 4);
        EXPECT_EQ (qv::decodeLv2StateText (c.text, decoded), c.decodes);
        if (c.decodes)
            EXPECT_EQ (decoded.getSize(), c.size);
        else
            EXPECT_EQ (decoded, juce::MemoryBlock ("kept", 4));
    }

    // What JUCE wrote decodes to the blob itself, which restores.
    juce::MemoryBlock decoded;
    ASSERT_TRUE (qv::decodeLv2StateText (text, decoded));
    EXPECT_EQ (decoded, blob);
    QuorvelAudioProcessor restoring;
    EXPECT_TRUE (restoring.restoreState (decoded.getData(), (int) decoded.getSize()));
}
