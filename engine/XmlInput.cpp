#include "XmlInput.h"

#include "OutsideText.h"
#include "RegularFile.h"

#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>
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
// reference to a Unicode character. Returns the character it stands for, or 0 for any other
// (JUCE's parser would read one up to the next ';' wherever that is, and parse what it "expands"
// to as elements when it starts with '<').
juce::juce_wchar readReference (Chars& p)
{
    ++p;
    const std::pair<const char*, juce::juce_wchar> named[] { { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' } };
    for (const auto& [name, character] : named)
    {
        const auto length = (int) std::strlen (name);
        if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
        {
            p += length;
            return character;
        }
    }

    if (*p != '#')
        return 0;
    ++p;

    juce::int64 code = 0;
    int digits = 0;
    if (*p == 'x' || *p == 'X')
    {
        for (++p; *p != ';'; ++p)
        {
            const auto value = juce::CharacterFunctions::getHexDigitValue (*p);
            if (value < 0 || ++digits > 8)
                return 0;
            code = code * 16 + value;
        }
    }
    else
    {
        for (; *p != ';'; ++p)
        {
            if (*p < '0' || *p > '9' || ++digits > 12)
                return 0;
            code = code * 10 + (*p - '0');
        }
    }
    ++p;

    const auto usable = digits > 0 && code >= 1 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
    return usable ? (juce::juce_wchar) code : 0;
}

// The elements of a document as they are read: each one's children are gathered and linked in
// when it ends, since JUCE's XmlElement appends a child by walking its whole list.
class TreeBuilder
{
public:
    // With rootOnly, only the root element and its attributes are kept.
    explicit TreeBuilder (bool rootOnly = false) : keepsChildren (! rootOnly) {}

    void start (Chars nameBegin, Chars nameEnd)
    {
        if (keepsChildren || open.empty())
            open.push_back ({ std::make_unique<juce::XmlElement> (nameBegin, nameEnd), {} });
        else
            ++skippedDepth;
    }

    void attribute (Chars nameBegin, Chars nameEnd, const juce::String& value)
    {
        if (skippedDepth == 0)
            open.back().element->setAttribute (juce::Identifier (nameBegin, nameEnd), value);
    }

    void end()
    {
        if (skippedDepth > 0)
        {
            --skippedDepth;
            return;
        }
        auto finished = std::move (open.back());
        open.pop_back();
        for (auto child = finished.children.rbegin(); child != finished.children.rend(); ++child)
            finished.element->prependChildElement (child->release());
        if (open.empty())
            root = std::move (finished.element);
        else
            open.back().children.push_back (std::move (finished.element));
    }

    std::unique_ptr<juce::XmlElement> root;

private:
    struct Open
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };
    std::vector<Open> open;
    const bool keepsChildren;
    int skippedDepth = 0;
};

// One pass over the document, without recursion, that checks it and, given a builder, builds its
// elements and attributes. Text between elements is passed over: the plug-in keeps everything in
// attributes. It refuses what it does not read in the plain way JUCE's parser reads it too (a tag
// name after blanks, an attribute without quotes, markup inside a tag, any other entity, a
// processing instruction after the root has begun), so a document means the same to both.
juce::String readDocument (Chars p, TreeBuilder* builder)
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

    juce::MemoryOutputStream value;
    std::vector<std::pair<const char*, size_t>> names; // the current element's attribute names
    int depth = 0;
    for (;;)
    {
        // A start tag: '<', its name, then attributes, each a name, '=' and a value in quotes.
        ++p;
        const auto nameBegin = p;
        if (! isNameChar (*p))
            return unreadableMarkup;
        while (isNameChar (*p))
            ++p;
        if (++depth > qv::maxXmlDepth)
            return "nested deeper than " + juce::String (qv::maxXmlDepth) + " levels";
        if (builder != nullptr)
            builder->start (nameBegin, p);

        names.clear();
        for (;;)
        {
            p.incrementToEndOfWhitespace();
            if (startsWith (p, "/>"))
            {
                p += 2;
                --depth;
                if (builder != nullptr)
                    builder->end();
                break;
            }
            if (*p == '>')
            {
                ++p;
                break;
            }
            // An element's attributes are looked up one by one wherever they go (XmlElement,
            // ValueTree): thousands of them would take time that grows with their square.
            if ((int) names.size() >= qv::maxXmlAttributes)
                return "more than " + juce::String (qv::maxXmlAttributes) + " attributes on one element";

            const auto attributeBegin = p;
            if (! isNameChar (*p))
                return unreadableMarkup;
            while (isNameChar (*p))
                ++p;
            const auto attributeEnd = p;

            // A name given twice has no one value: XML does not allow it, and readers differ on it.
            const auto name = std::make_pair (attributeBegin.getAddress(), (size_t) (attributeEnd.getAddress() - attributeBegin.getAddress()));
            for (const auto& other : names)
                if (other.second == name.second && std::memcmp (other.first, name.first, name.second) == 0)
                    return "an attribute given twice";
            names.push_back (name);
            p.incrementToEndOfWhitespace();
            if (*p != '=')
                return unreadableMarkup;
            ++p;
            p.incrementToEndOfWhitespace();
            const auto quote = *p;
            if (quote != '"' && quote != '\'')
                return unreadableMarkup;

            // The value's plain runs are copied whole and its references decoded, in one pass.
            value.reset();
            auto run = ++p;
            const auto flushRun = [&]
            {
                if (builder != nullptr)
                    value.write (run.getAddress(), (size_t) (p.getAddress() - run.getAddress()));
            };
            while (*p != quote)
            {
                if (*p == 0)
                    return unreadableMarkup;
                if (*p != '&')
                {
                    ++p;
                    continue;
                }
                flushRun();
                const auto character = readReference (p);
                if (character == 0)
                    return unknownReference;
                if (builder != nullptr)
                    value << juce::String::charToString (character);
                run = p;
            }
            flushRun();
            ++p;
            if (builder != nullptr)
                builder->attribute (attributeBegin, attributeEnd, value.toUTF8());
        }

        // Content: text, comments, CDATA and end tags, up to the next start tag or the root's end.
        for (;;)
        {
            if (depth == 0)
                return {}; // nothing after the root is read
            const auto c = *p;
            if (c == 0)
                return "an element that is not closed";
            if (c == '&')
            {
                if (readReference (p) == 0)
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
                if (builder != nullptr)
                    builder->end();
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

// UTF-16 after its byte-order mark, pairs of surrogates joined; nothing when a surrogate stands
// alone or a byte is left over.
std::optional<juce::String> decodeUtf16 (const juce::uint8* bytes, size_t length, bool bigEndian)
{
    if (length % 2 != 0)
        return {};

    const auto unitAt = [bytes, bigEndian] (size_t i)
    {
        return bigEndian ? (juce::uint32) ((bytes[i] << 8) | bytes[i + 1]) : (juce::uint32) ((bytes[i + 1] << 8) | bytes[i]);
    };

    juce::MemoryOutputStream utf8 (length + length / 2 + 1);
    for (size_t i = 0; i < length; i += 2)
    {
        auto code = unitAt (i);
        if (code == 0)
            break;
        if (code >= 0xdc00 && code <= 0xdfff)
            return {};
        if (code >= 0xd800 && code <= 0xdbff)
        {
            if (i + 4 > length)
                return {};
            const auto low = unitAt (i + 2);
            if (low < 0xdc00 || low > 0xdfff)
                return {};
            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
            i += 2;
        }

        char encoded[4];
        const auto n = juce::CharPointer_UTF8 (encoded).getBytesRequiredFor ((juce::juce_wchar) code);
        juce::CharPointer_UTF8 (encoded).write ((juce::juce_wchar) code);
        utf8.write (encoded, n);
    }
    return juce::String::fromUTF8 (static_cast<const char*> (utf8.getData()), (int) utf8.getDataSize());
}

// Counts what a writer writes, keeping none of it.
class CountingStream final : public juce::OutputStream
{
public:
    juce::int64 bytes = 0;

    bool write (const void*, size_t n) override
    {
        bytes += (juce::int64) n;
        return true;
    }
    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return bytes; }
};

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
    if (length == 0 || length > qv::maxXmlBytes (qv::XmlSource::state) || ! qv::isUtf8 (text, (size_t) length))
        return {};

    // JUCE's parser accepts a document cut off inside its root tag; a whole document ends with '>'.
    auto document = juce::String::fromUTF8 (text, length);
    if (! document.trimEnd().endsWithChar ('>'))
        return {};
    return document;
}
} // namespace

std::optional<juce::String> qv::textOfBytes (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    auto length = bytes.getSize();
    if (length == 0)
        return juce::String();

    if (length >= 2 && ((data[0] == 0xfe && data[1] == 0xff) || (data[0] == 0xff && data[1] == 0xfe)))
        return decodeUtf16 (data + 2, length - 2, data[0] == 0xfe);

    if (length >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf)
    {
        data += 3;
        length -= 3;
    }
    const auto* text = reinterpret_cast<const char*> (data);
    length = ::strnlen (text, length);
    if (! qv::isUtf8 (text, length))
        return {};
    return juce::String::fromUTF8 (text, (int) length);
}

juce::int64 qv::savedStateBytes (const juce::XmlElement& state)
{
    CountingStream counter;
    state.writeTo (counter, juce::XmlElement::TextFormat().singleLine());
    return counter.bytes;
}

juce::int64 qv::fileTextBytes (const juce::XmlElement& element)
{
    CountingStream counter;
    element.writeTo (counter, {});
    return counter.bytes;
}

juce::String qv::xmlTextProblem (const juce::String& text, XmlSource source)
{
    const auto* raw = text.toRawUTF8();
    const auto bytes = std::strlen (raw);
    if ((juce::int64) bytes > maxXmlBytes (source))
        return "larger than " + qv::sizeText (maxXmlBytes (source));
    if (! qv::isUtf8 (raw, bytes))
        return "text that is not UTF-8";
    return readDocument (text.getCharPointer(), nullptr);
}

namespace
{
std::unique_ptr<juce::XmlElement> build (const juce::String& text, qv::XmlSource source, bool rootOnly)
{
    const auto* raw = text.toRawUTF8();
    const auto bytes = std::strlen (raw);
    if ((juce::int64) bytes > qv::maxXmlBytes (source) || ! qv::isUtf8 (raw, bytes))
        return {};

    TreeBuilder builder (rootOnly);
    if (readDocument (text.getCharPointer(), &builder).isNotEmpty())
        return {};
    return std::move (builder.root);
}

std::unique_ptr<juce::XmlElement> readFile (const std::string& path, qv::XmlSource source, bool rootOnly)
{
    juce::MemoryBlock data;
    if (qv::readRegularFile (path, qv::maxXmlBytes (source), data).isNotEmpty())
        return {};

    const auto text = qv::textOfBytes (data);
    return text ? build (*text, source, rootOnly) : nullptr;
}
} // namespace

std::unique_ptr<juce::XmlElement> qv::parseXmlText (const juce::String& text, XmlSource source)
{
    return build (text, source, false);
}

std::unique_ptr<juce::XmlElement> qv::xmlFromStateBlob (const void* data, int sizeInBytes)
{
    if (const auto document = blobDocument (data, sizeInBytes))
        return parseXmlText (*document, XmlSource::state);
    return {};
}

std::unique_ptr<juce::XmlElement> qv::readXmlFile (const juce::File& file, XmlSource source)
{
    return readFile (file.getFullPathName().toStdString(), source, false);
}

std::unique_ptr<juce::XmlElement> qv::readXmlFile (const std::string& path, XmlSource source)
{
    return readFile (path, source, false);
}

std::unique_ptr<juce::XmlElement> qv::readXmlFileRoot (const juce::File& file, XmlSource source)
{
    return readFile (file.getFullPathName().toStdString(), source, true);
}

std::unique_ptr<juce::XmlElement> qv::readXmlFileRoot (const std::string& path, XmlSource source)
{
    return readFile (path, source, true);
}

std::unique_ptr<juce::XmlElement> qv::readStateFile (const juce::File& file, juce::String& problem)
{
    // A blob wraps its text in 9 bytes of its own; text is read as a preset file is.
    juce::MemoryBlock bytes;
    problem = readRegularFile (file, maxXmlBytes (XmlSource::preset) + 9, bytes);
    if (problem.isNotEmpty())
        return {};

    auto source = XmlSource::state;
    std::optional<juce::String> text;
    if (bytes.getSize() >= 4 && std::memcmp (bytes.getData(), "VC2!", 4) == 0)
    {
        text = blobDocument (bytes.getData(), (int) bytes.getSize());
        if (! text)
        {
            problem = "a state blob whose text is cut off, not UTF-8 or larger than " + qv::sizeText (maxStateBytes);
            return {};
        }
    }
    else
    {
        source = XmlSource::preset;
        text = textOfBytes (bytes);
        if (! text)
        {
            problem = "text that is not UTF-8 or UTF-16";
            return {};
        }
    }

    problem = xmlTextProblem (*text, source);
    if (problem.isNotEmpty())
        return {};

    auto xml = parseXmlText (*text, source);
    if (xml == nullptr)
        problem = "not well-formed XML";
    return xml;
}
