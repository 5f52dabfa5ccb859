#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// Reading XML that comes from outside (a host's saved project, a state or preset file, config.xml,
// a curve-shape file) with a reader of our own rather than JUCE's parser, which recurses once per
// level of nesting (a file nested a few thousand levels deep would overflow the stack of whatever
// thread reads it, and a host's may be small), expands entities and reads document type
// declarations in ways that hide nesting from a plain count, and decodes each character reference
// with a copy of everything before it (a few hundred KB of "&#10;" took seconds). Everything the
// plug-in itself writes reads back unchanged.
namespace qv
{
// The kinds of outside document, each with its own size cap.
enum class XmlSource
{
    state,      // the text of a state blob, as a host saves it: a few KB
    preset,     // a user preset file, or a state written out as text: the same tree, laid out
    config,     // config.xml: a couple of attributes
    curveShape  // a curve-shape file: one element
};

// The one limit on a state: the bytes of its XML as the plug-in saves it (getStateInformation's
// single line). Whatever way a state arrives (a host's blob, a state file, a preset), it is applied
// when its saved form fits, and refused as a whole when it does not, so that everything that is
// applied can be saved and read back.
inline constexpr juce::int64 maxStateBytes = 1024 * 1024;

// The largest document of each kind, in bytes of UTF-8 text. A blob's text is the saved form
// itself; a preset file is laid out (indentation, wrapped attributes, CR LF), so it may take
// several times the bytes of the same state saved.
constexpr juce::int64 maxXmlBytes (XmlSource source) noexcept
{
    switch (source)
    {
        case XmlSource::state:      return maxStateBytes;
        case XmlSource::preset:     return 4 * maxStateBytes;
        case XmlSource::config:
        case XmlSource::curveShape: break;
    }
    return 64 * 1024;
}

// The bytes of the element's XML text as the plug-in saves a state (one line), without making it.
juce::int64 savedStateBytes (const juce::XmlElement& state);

// The bytes of the element's XML text as a file is written (JUCE's default text format).
juce::int64 fileTextBytes (const juce::XmlElement& element);

// The deepest nesting of elements any outside document may have. The plug-in's own are two levels
// deep; this keeps the recursion of whatever walks a tree (JUCE's writer, ValueTree) shallow.
inline constexpr int maxXmlDepth = 64;

// The most attributes one element may have. A state's root has about fifteen; JUCE's XmlElement
// and ValueTree look each one up among the others, so many thousands would take time that grows
// with their square.
inline constexpr int maxXmlAttributes = 256;

// The guard: empty when the text may be read, else a short reason why not. It reads the text once,
// without recursion, and accepts only the XML the plug-in writes and what a person may add by hand:
// a declaration, comments, CDATA and text between elements, attributes in quotes, and the five
// named and the numeric character references. It refuses anything larger than the kind's cap,
// text that is not UTF-8, nesting deeper than maxXmlDepth, more than maxXmlAttributes on one
// element, a document type declaration, any other entity, a processing instruction ("<?...?>")
// after the root element has begun, and markup that JUCE's parser would read differently.
juce::String xmlTextProblem (const juce::String& text, XmlSource source);

// The document of the text, read in one pass in time proportional to its length, or nullptr when
// the guard refuses it. Text between elements is dropped: the plug-in's documents keep everything
// in attributes, and JUCE's single-line writer (the state blob's) crashes on an element that
// follows text. Nothing after the root element is read.
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text, XmlSource source);

// The XML inside a state blob (JUCE's binary wrapping: "VC2!", the text's length, the text), or
// nullptr when the blob is not one, its text is not well-formed UTF-8, is cut off before the
// document's end, or is refused by parseXmlText as a state (over maxStateBytes among others).
std::unique_ptr<juce::XmlElement> xmlFromStateBlob (const void* data, int sizeInBytes);

// The text of a file's bytes: UTF-8 (with or without a byte-order mark), or UTF-16 with one;
// nothing when the bytes are not well-formed in that encoding (an overlong or cut-off UTF-8
// sequence, an encoded surrogate, a lone UTF-16 surrogate, an odd number of UTF-16 bytes). Nothing
// the plug-in writes is in another encoding, and text guessed to be Latin-1 would not be saved
// back as it was read. The text ends at a zero character. (JUCE's own reading of a file that
// holds nothing but a byte-order mark reads past its end.)
std::optional<juce::String> textOfBytes (const juce::MemoryBlock& bytes);

// The document of a file of the given kind, or nullptr when it is not a regular file (a pipe
// would block the reader), is larger than the kind's cap (not read past it), is not text as
// textOfBytes reads it, or parseXmlText refuses it.
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, XmlSource source);
// The same for a path as the file system takes it, bytes that need not be UTF-8.
std::unique_ptr<juce::XmlElement> readXmlFile (const std::string& path, XmlSource source);

// As readXmlFile, the whole document read and checked, but only its root element is kept, with its
// attributes and no children: what a list of files needs, without the memory of the rest.
std::unique_ptr<juce::XmlElement> readXmlFileRoot (const juce::File& file, XmlSource source);
std::unique_ptr<juce::XmlElement> readXmlFileRoot (const std::string& path, XmlSource source);

// A saved state file: a state blob as a host stores it, or a state or preset as XML text (read as
// a preset file is). nullptr with a short reason in `problem` when it cannot be read or is refused.
std::unique_ptr<juce::XmlElement> readStateFile (const juce::File& file, juce::String& problem);
} // namespace qv
