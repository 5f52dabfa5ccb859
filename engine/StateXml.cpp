#include "StateXml.h"

#include <cstring>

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

    return juce::parseXML (document);
}
