#include "XmlInput.h"

#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>
#include <sys/stat.h>
#include <vector>

namespace
{
using Chars = juce::String::CharPointerType;

const char* const unreadableMarkup = "markup that cannot be read safely";
const char* const unknownReference = "an entity or character reference other than the standard ones";

bool startsWith (Chars p, const char* ascii) noexcept
{
    for (; *ascii != 0; ++ascii, ++p)
        if (*p != (juce::juce_wchar) (unsigned char) *ascii)
            return false;
    return true;
}

// Moves p past the next occurrence of the terminator; false, and p unmoved, when there is none.
// The search starts at p, as JUCE's parser's does: past the opener ("<!--" and "-->" overlap in
// "<!-->", which does not close the comment).
bool skipPast (Chars& p, const char* ascii)
{
    const auto index = p.indexOf (juce::CharPointer_ASCII (ascii));
    if (index < 0)
        return false;
    p += index + (int) std::strlen (ascii);
    return true;
}

// At p, one of the sections that run from an opener to a terminator (a comment, CDATA, an
// instruction): `skipped` when p is now past its terminator, `unclosed` when none follows, `absent`
// when p starts none of them.
enum class Section
{
    absent,
    skipped,
    unclosed
};

Section skipSection (Chars& p, std::initializer_list<std::pair<const char*, const char*>> sections)
{
    for (const auto& [opener, terminator] : sections)
    {
        if (startsWith (p, opener))
        {
            p += (int) std::strlen (opener);
            return skipPast (p, terminator) ? Section::skipped : Section::unclosed;
        }
    }
    return Section::absent;
}

// The characters JUCE's parser takes into a tag or attribute name.
bool isNameChar (juce::juce_wchar c) noexcept
{
    if (c == '_' || c == '-' || c == ':' || c == '.')
        return true;
    if (c < 160)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return juce::CharacterFunctions::isLetterOrDigit (c);
}

// A reference at p ('&'): one of the five named ones, or a decimal or hexadecimal character
// reference to a Unicode character. JUCE's parser reads any other up to the next ';' wherever that
// is, and parses what it "expands" to as elements when it starts with '<'.
bool skipReference (Chars& p)
{
    ++p;
    for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        const auto length = (int) std::strlen (name);
        if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
        {
            p += length;
            return true;
        }
    }

    if (*p != '#')
        return false;
    ++p;

    juce::int64 code = 0;
    int digits = 0;
    if (*p == 'x' || *p == 'X')
    {
        for (++p; *p != ';'; ++p)
        {
            const auto value = juce::CharacterFunctions::getHexDigitValue (*p);
            if (value < 0 || ++digits > 8)
                return false;
            code = code * 16 + value;
        }
    }
    else
    {
        for (; *p != ';'; ++p)
        {
            if (*p < '0' || *p > '9' || ++digits > 12)
                return false;
            code = code * 10 + (*p - '0');
        }
    }
    ++p;

    return digits > 0 && code >= 1 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
}

// One pass over the document, counting the nesting as JUCE's parser will meet it. Whatever JUCE's
// parser would read other than as counted here (a tag name after blanks, an attribute without
// quotes, markup inside a tag, any other entity) is refused, so the count never falls short.
juce::String scanProblem (Chars p)
{
    // Before the root: white space, the declaration, comments and processing instructions.
    for (;;)
    {
        p.incrementToEndOfWhitespace();
        if (p.isEmpty())
            return "no root element";
        if (const auto section = skipSection (p, { { "<?", "?>" }, { "<!--", "-->" } }); section != Section::absent)
        {
            if (section == Section::unclosed)
                return unreadableMarkup;
            continue;
        }
        if (startsWith (p, "<!"))
            return "a document type declaration";
        if (*p != '<')
            return "text before the root element";
        break;
    }

    int depth = 0;
    for (;;)
    {
        // A start tag: '<', its name, then attributes, each a name, '=' and a value in quotes.
        ++p;
        if (! isNameChar (*p))
            return unreadableMarkup;
        while (isNameChar (*p))
            ++p;
        if (++depth > qv::maxXmlDepth)
            return "nested deeper than " + juce::String (qv::maxXmlDepth) + " levels";

        for (;;)
        {
            p.incrementToEndOfWhitespace();
            if (startsWith (p, "/>"))
            {
                p += 2;
                --depth;
                break;
            }
            if (*p == '>')
            {
                ++p;
                break;
            }
            if (! isNameChar (*p))
                return unreadableMarkup;
            while (isNameChar (*p))
                ++p;
            p.incrementToEndOfWhitespace();
            if (*p != '=')
                return unreadableMarkup;
            ++p;
            p.incrementToEndOfWhitespace();
            const auto quote = *p;
            if (quote != '"' && quote != '\'')
                return unreadableMarkup;
            for (++p; *p != quote;)
            {
                if (*p == 0)
                    return unreadableMarkup;
                if (*p != '&')
                    ++p;
                else if (! skipReference (p))
                    return unknownReference;
            }
            ++p;
        }

        // Content: text, comments, CDATA and end tags, up to the next start tag or the root's end.
        for (;;)
        {
            if (depth == 0)
                return {}; // JUCE's parser reads nothing after the root
            const auto c = *p;
            if (c == 0)
                return "an element that is not closed";
            if (c == '&')
            {
                if (! skipReference (p))
                    return unknownReference;
                continue;
            }
            if (c != '<')
            {
                ++p;
                continue;
            }
            if (startsWith (p, "</"))
            {
                if (! skipPast (p, ">"))
                    return unreadableMarkup;
                --depth;
                continue;
            }
            if (const auto section = skipSection (p, { { "<!--", "-->" }, { "<![CDATA[", "]]>" } }); section != Section::absent)
            {
                if (section == Section::unclosed)
                    return unreadableMarkup;
                continue;
            }
            if (startsWith (p, "<!") || startsWith (p, "<?"))
                return unreadableMarkup;
            break;
        }
    }
}

juce::String sizeText (juce::int64 bytes)
{
    return bytes >= 1024 * 1024 ? juce::String (bytes / (1024 * 1024)) + " MB" : juce::String (bytes / 1024) + " KB";
}

// Without recursion: the guard bounds the depth, but nothing over outside input needs to recurse.
void removeTextElements (juce::XmlElement& root)
{
    std::vector<juce::XmlElement*> pending { &root };
    while (! pending.empty())
    {
        auto* element = pending.back();
        pending.pop_back();
        element->deleteAllTextElements();
        for (auto* child : element->getChildIterator())
            pending.push_back (child);
    }
}

// At most cap bytes (one more is read, so a file that grew after it was measured is still
// refused) of a regular file: a pipe or a device could block the reader for ever. Empty when the
// bytes are there, else why not.
juce::String readBounded (const juce::File& file, juce::int64 cap, juce::MemoryBlock& data)
{
    struct stat info {};
    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return "not a readable file";
    if ((juce::int64) info.st_size > cap)
        return "larger than " + sizeText (cap);

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return "not a readable file";
    in.readIntoMemoryBlock (data, cap + 1);
    if ((juce::int64) data.getSize() > cap)
        return "larger than " + sizeText (cap);
    return {};
}

// The document text inside a state blob, or nothing when the bytes are not one.
std::optional<juce::String> blobDocument (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!" read as little-endian
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto stated = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (stated <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    // Text stops at a zero byte, as a C string would.
    const auto length = (int) ::strnlen (text, (size_t) juce::jmin (stated, sizeInBytes - 8));
    if (length == 0 || length > qv::maxXmlBytes (qv::XmlSource::state) || ! juce::CharPointer_UTF8::isValidString (text, length))
        return {};

    // JUCE's parser accepts a document cut off inside its root tag; a whole document ends with '>'.
    auto document = juce::String::fromUTF8 (text, length);
    if (! document.trimEnd().endsWithChar ('>'))
        return {};
    return document;
}
} // namespace

juce::String qv::textOfBytes (const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock terminated (bytes.getSize() + 1, true);
    terminated.copyFrom (bytes.getData(), 0, bytes.getSize());
    return juce::String::createStringFromData (terminated.getData(), (int) bytes.getSize());
}

juce::String qv::xmlTextProblem (const juce::String& text, XmlSource source)
{
    const auto* raw = text.toRawUTF8();
    const auto bytes = std::strlen (raw);
    if ((juce::int64) bytes > maxXmlBytes (source))
        return "larger than " + sizeText (maxXmlBytes (source));
    if (! juce::CharPointer_UTF8::isValidString (raw, (int) bytes))
        return "text that is not UTF-8";
    return scanProblem (text.getCharPointer());
}

std::unique_ptr<juce::XmlElement> qv::parseXmlText (const juce::String& text, XmlSource source)
{
    if (xmlTextProblem (text, source).isNotEmpty())
        return {};

    // The root element starts at the first '<' that opens a tag rather than a declaration,
    // comment or processing instruction.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p == '<' && p[1] != '?' && p[1] != '!')
        {
            if (p.indexOf (juce::CharPointer_ASCII ("<?")) >= 0)
                return {};
            break;
        }
    }

    auto xml = juce::parseXML (text);
    if (xml != nullptr)
        removeTextElements (*xml);
    return xml;
}

std::unique_ptr<juce::XmlElement> qv::xmlFromStateBlob (const void* data, int sizeInBytes)
{
    if (const auto document = blobDocument (data, sizeInBytes))
        return parseXmlText (*document, XmlSource::state);
    return {};
}

std::unique_ptr<juce::XmlElement> qv::readXmlFile (const juce::File& file, XmlSource source)
{
    juce::MemoryBlock data;
    if (readBounded (file, maxXmlBytes (source), data).isNotEmpty())
        return {};

    const auto text = textOfBytes (data);
    // JUCE's parser accepts a document cut off inside its root tag; a whole document ends with '>'.
    if (! text.trimEnd().endsWithChar ('>'))
        return {};
    return parseXmlText (text, source);
}

std::unique_ptr<juce::XmlElement> qv::readStateFile (const juce::File& file, juce::String& problem)
{
    // A blob wraps the text in 9 bytes of its own.
    juce::MemoryBlock bytes;
    problem = readBounded (file, maxXmlBytes (XmlSource::state) + 9, bytes);
    if (problem.isNotEmpty())
        return {};

    auto text = blobDocument (bytes.getData(), (int) bytes.getSize())
                    .value_or (textOfBytes (bytes));

    problem = xmlTextProblem (text, XmlSource::state);
    if (problem.isNotEmpty())
        return {};

    auto xml = parseXmlText (text, XmlSource::state);
    if (xml == nullptr)
        problem = "not well-formed XML";
    return xml;
}
