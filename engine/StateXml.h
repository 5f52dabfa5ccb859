#pragma once

#include <JuceHeader.h>

namespace qv
{
// The XML inside a state blob (JUCE's binary wrapping: "VC2!", the text's length, the text), or
// nullptr when the blob is not one, its text is not well-formed UTF-8, or the text is cut off
// before its document's end (JUCE's parser accepts that). JUCE's own unwrapping
// hands any bytes to its XML parser, which reads past the end of text that ends inside a
// multi-byte sequence; a host's damaged project must never get that far.
std::unique_ptr<juce::XmlElement> xmlFromStateBlob (const void* data, int sizeInBytes);
} // namespace qv
