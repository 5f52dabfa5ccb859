#pragma once

#include <JuceHeader.h>

// The typefaces of the interface. On Linux the text is set in Inter (Debian's fonts-inter), named
// explicitly, so the look does not depend on which other fonts a machine happens to have; on
// other platforms the platform's default sans-serif face is used. JUCE 7 draws a character that
// a face lacks as an empty box rather than falling back, so text with characters beyond the
// interface face (the half-width katakana of the glyph rain) picks a face per glyph: forGlyph.
namespace qv::InterfaceFonts
{
// "Inter" on Linux when installed; otherwise JUCE's default sans-serif placeholder name.
const juce::String& sansFace();

// A face with CJK and half-width katakana ("Droid Sans Fallback", Debian's fonts-droid-fallback).
const juce::String& glyphFallbackFace();

// True when the font's own typeface draws c (rather than its missing-glyph box).
bool hasGlyph (const juce::Font& font, juce::juce_wchar c);

// base when its typeface draws c; otherwise base in glyphFallbackFace (same height, style and
// kerning), when that face draws it; otherwise base.
juce::Font forGlyph (const juce::Font& base, juce::juce_wchar c);
} // namespace qv::InterfaceFonts
