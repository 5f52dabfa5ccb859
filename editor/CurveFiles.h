#pragma once

#include <JuceHeader.h>

#include "Curve.h"
#include "XmlInput.h"

#include <functional>

// The saved curve shapes: one ".quorcurve" file per shape, directly in the shape folder. Listing,
// reading and writing them, with no window: the editor's load menu and save dialog call these.
//
// A shape file is the XML document of one "QUORVEL_CURVE" element with "version" "1" and the
// curve's text as "shape", written by juce::XmlElement::toString's default format (UTF-8, CR LF).
namespace qv::CurveFiles
{
inline constexpr const char* extension = ".quorcurve";

// A shape file is a few hundred bytes; anything much larger is not one, and is not parsed.
inline constexpr juce::int64 maxFileBytes = qv::maxXmlBytes (qv::XmlSource::curveShape);
inline constexpr int maxShapeLength = 4096;

// The folder's direct entries that are files (hidden ones too) named "*.quorcurve" in any letter
// case, ordered by path with letters compared in upper case. A missing folder lists nothing.
juce::Array<juce::File> listShapes (const juce::File& folder);

// Why a file did not load; the user is only told that it did not.
enum class Rejection
{
    none,
    outsideFolder,   // not directly in the folder
    wrongExtension,  // not ".quorcurve" in exactly this case
    notAFile,        // missing, or a folder
    symbolicLink,
    notRegular,      // a device, a pipe or a socket: reading one could block for ever
    tooLarge,        // over maxFileBytes
    notXml,
    wrongRoot,
    wrongVersion,
    badShapeLength,  // empty, or over maxShapeLength characters
    notCanonical     // not exactly the text the curve itself writes (hand-edited, unsorted...)
};

struct ReadResult
{
    Rejection rejection = Rejection::none;
    qv::Curve curve;   // the default curve unless the file loaded

    bool loaded() const noexcept { return rejection == Rejection::none; }
};

// Reads a shape file that must lie directly in folder, checking in a fixed order; the first check
// that fails gives the rejection.
ReadResult readShape (const juce::File& file, const juce::File& folder);

// The exact text of the shape file of a curve.
juce::String shapeDocument (const qv::Curve& curve);

// The file a name (trimmed by the caller) is saved to: held to the library's name rule and kept
// directly inside folder (no "~" expansion, no way out); an empty File when the name fails.
juce::File shapeFileFor (const juce::File& folder, const juce::String& name);

// Writes the curve as the shape named name (already trimmed) into folder, creating the folder
// when missing. The text goes to a hidden temporary file that the listing never shows, is read
// back, and only then replaces the target; the temporary file is gone afterwards whatever
// happened, and a failed save leaves an existing target as it was. True when the file is saved.
bool writeShape (const juce::File& folder, const juce::String& name, const qv::Curve& curve);

// The line of the "Could not save curve" message, naming the folder where the shapes are kept.
juce::String saveFailureMessage (const juce::File& folder);

// "Show Curves Folder": creates the folder when missing (a failure is not reported) and shows it
// in the desktop's file browser through revealHook.
void showFolder (const juce::File& folder);

// Shows a folder to the user; the platform's file browser by default. Tests replace it.
extern std::function<void (const juce::File&)> revealHook;
void revealInFileBrowser (const juce::File& folder);
} // namespace qv::CurveFiles
