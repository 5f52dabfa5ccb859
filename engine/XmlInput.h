#pragma once

#include <juce_core/juce_core.h>

// Reading XML that comes from outside (a host's saved project, a state or preset file, config.xml,
// a curve-shape file) without handing JUCE's parser the inputs it mishandles. Everything the
// plug-in itself writes passes unchanged.
//
// Every such document passes one guard, xmlTextProblem, before JUCE's parser sees it: JUCE's
// parser recurses once per level of nesting, so a file nested a few thousand levels deep would
// overflow the stack of whatever thread reads it (a host's may be small), and it expands entities
// and reads document type declarations in ways that hide nesting from a plain count.
namespace qv
{
// The kinds of outside document, each with its own size cap.
enum class XmlSource
{
    state,      // a host's saved state, or a state file: a few KB
    preset,     // a user preset file: the same tree
    config,     // config.xml: a couple of attributes
    curveShape  // a curve-shape file: one element
};

// The largest document of each kind, in bytes of UTF-8 text.
constexpr juce::int64 maxXmlBytes (XmlSource source) noexcept
{
    return source == XmlSource::config || source == XmlSource::curveShape ? 64 * 1024 : 1024 * 1024;
}

// The deepest nesting of elements any outside document may have. The plug-in's own are two levels
// deep; this stays far below what any thread's stack survives in JUCE's parser.
inline constexpr int maxXmlDepth = 64;

// The guard: empty when the text may go to JUCE's parser, else a short reason why not. It reads
// the text once, without recursion, and accepts only the XML the plug-in writes and what a person
// may add by hand: a declaration, comments, CDATA and text between elements, attributes in quotes,
// and the five named and the numeric character references. It refuses anything larger than the
// kind's cap, text that is not UTF-8, nesting deeper than maxXmlDepth, a document type declaration,
// any other entity, and markup JUCE's parser would read differently from the way it is counted here.
juce::String xmlTextProblem (const juce::String& text, XmlSource source);

// The document of the text, or nullptr when the guard refuses it, it does not parse, or it holds a
// processing instruction ("<?...?>") after its root element has begun: JUCE's parser loops for ever
// on one followed by text inside an element, and the plug-in never writes one there.
// Text between elements is dropped: the plug-in's documents keep everything in attributes, and
// JUCE's single-line writer (the state blob's) crashes on an element that follows text.
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text, XmlSource source);

// The XML inside a state blob (JUCE's binary wrapping: "VC2!", the text's length, the text), or
// nullptr when the blob is not one, its text is not well-formed UTF-8 (JUCE's parser reads past
// the end of text that ends inside a multi-byte sequence), its text is cut off before the
// document's end (JUCE's parser accepts that), or parseXmlText refuses it as a state.
std::unique_ptr<juce::XmlElement> xmlFromStateBlob (const void* data, int sizeInBytes);

// The text of a file's bytes: UTF-8, or UTF-16 with a byte-order mark. (JUCE's own reading of a
// file that holds nothing but a byte-order mark reads past its end.)
juce::String textOfBytes (const juce::MemoryBlock& bytes);

// The document of a file of the given kind, or nullptr when it is not a regular file (a pipe
// would block the reader), is larger than the kind's cap (not read past it), is cut off before
// the document's end, or parseXmlText refuses it. Text in UTF-8 or UTF-16 with a byte-order mark.
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, XmlSource source);

// A saved state file: a state blob as a host stores it, or a state or preset as XML text. nullptr
// with a short reason in `problem` when it cannot be read or is refused.
std::unique_ptr<juce::XmlElement> readStateFile (const juce::File& file, juce::String& problem);
} // namespace qv
