#pragma once

#include <juce_core/juce_core.h>

// Reading XML that comes from outside (a host's saved project, a preset file) without handing
// JUCE's parser the inputs it mishandles. Everything the plug-in itself writes passes unchanged.
namespace qv
{
// The document of the text, or nullptr when it does not parse, or when it holds a processing
// instruction ("<?...?>") after its root element has begun: JUCE's parser loops for ever on one
// followed by text inside an element, and the plug-in never writes one there.
// Text between elements is dropped: the plug-in's documents keep everything in attributes, and
// JUCE's single-line writer (the state blob's) crashes on an element that follows text.
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);

// The XML inside a state blob (JUCE's binary wrapping: "VC2!", the text's length, the text), or
// nullptr when the blob is not one, its text is not well-formed UTF-8 (JUCE's parser reads past
// the end of text that ends inside a multi-byte sequence), its text is cut off before the
// document's end (JUCE's parser accepts that), or parseXmlText refuses it.
std::unique_ptr<juce::XmlElement> xmlFromStateBlob (const void* data, int sizeInBytes);
} // namespace qv
