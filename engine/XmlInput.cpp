#include "XmlInput.h"

#include <cstring>

namespace
{
void removeTextElements (juce::XmlElement& xml)
{
    xml.deleteAllTextElements();
    for (auto* child : xml.getChildIterator())
        removeTextElements (*child);
}
} // namespace

std::unique_ptr<juce::XmlElement> qv::parseXmlText (const juce::String& text)
{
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
    constexpr juce::uint32 magic = 0x21324356; // "VC2!" read as little-endian
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto stated = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (stated <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    // Text stops at a zero byte, as a C string would.
    const auto length = (int) ::strnlen (text, (size_t) juce::jmin (stated, sizeInBytes - 8));
    if (length == 0 || ! juce::CharPointer_UTF8::isValidString (text, length))
        return {};

    // JUCE's parser accepts a document cut off inside its root tag; a whole document ends with '>'.
    const auto document = juce::String::fromUTF8 (text, length);
    if (! document.trimEnd().endsWithChar ('>'))
        return {};

    return parseXmlText (document);
}
