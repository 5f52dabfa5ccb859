#pragma once

#include <JuceHeader.h>

// The typefaces of the interface. On Linux the text is set in Inter (Debian's fonts-inter), named
// explicitly, so the look does not depend on which other fonts a machine happens to have; on
// other platforms the platform's default sans-serif face is used.
//
// JUCE 7 draws a character that a face lacks as the face's missing-glyph box rather than falling
// back, so the interface face is resolved to a typeface that takes each glyph the face lacks from
// the first fallback face that has it (DejaVu Sans for symbols, Droid Sans Fallback for CJK and
// the half-width katakana of the glyph rain): names in any script draw as typed. Latin text keeps
// the interface face's own glyphs, advances and kerning.
namespace qv::InterfaceFonts
{
// "Inter" on Linux when installed; otherwise JUCE's default sans-serif placeholder name.
const juce::String& sansFace();

// A face with CJK and half-width katakana ("Droid Sans Fallback", Debian's fonts-droid-fallback).
const juce::String& glyphFallbackFace();

// The faces tried, in order, for a glyph the interface face lacks: those of DejaVu Sans and
// glyphFallbackFace() that are installed.
const juce::StringArray& fallbackFaces();

// True when the font's own typeface draws c (rather than its missing-glyph box).
bool hasGlyph (const juce::Font& font, juce::juce_wchar c);

// base when its typeface draws c; otherwise base in glyphFallbackFace (same height, style and
// kerning), when that face draws it; otherwise base.
juce::Font forGlyph (const juce::Font& base, juce::juce_wchar c);

// The typeface for a font of the interface face (or of JUCE's default sans-serif name): the face
// in the font's style with the fallback faces behind it. Null for a font of any other face, which
// resolves as JUCE resolves it. The look-and-feels answer getTypefaceForFont with it.
juce::Typeface::Ptr typefaceFor (const juce::Font& font);

// The name of the face whose glyph the font draws for c: a fallback face's for a glyph the
// interface face lacks, the font's own otherwise (also when no face has it).
juce::String faceDrawing (const juce::Font& font, juce::juce_wchar c);

// The text as it fits one line of width pixels in font: itself when it fits, else as much of
// its start as fits followed by an ellipsis ("…"), or nothing when not even that fits.
juce::String fitted (const juce::String& text, const juce::Font& font, float width);

// A name as a message or a question quotes it: whole up to about 300 pixels of the message font,
// cut with an ellipsis beyond, so a long name does not make the box as wide as the screen.
juce::String forMessage (const juce::String& name);

// While one of these lives, the program's default look-and-feel (which resolves every font's
// typeface, whatever look draws it) resolves the interface face with its fallbacks; when the last
// one goes, the look it replaced is the default again. QuorLookAndFeel holds one. Message thread
// only.
class ScopedFallbackFaces
{
public:
    ScopedFallbackFaces();
    ~ScopedFallbackFaces();

private:
    JUCE_DECLARE_NON_COPYABLE (ScopedFallbackFaces)
};
} // namespace qv::InterfaceFonts
