#include "InterfaceFonts.h"

namespace qv::InterfaceFonts
{
namespace
{
juce::String pickSansFace()
{
   #if JUCE_LINUX || JUCE_BSD
    if (juce::Font::findAllTypefaceNames().contains ("Inter"))
        return "Inter";
   #endif
    return juce::Font::getDefaultSansSerifFontName();
}

struct GlyphShape
{
    juce::String outline;
    float advance = 0.0f;
    bool found = false;
};

GlyphShape shapeOf (juce::Typeface& face, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

    GlyphShape shape;

    if (glyphs.isEmpty() || offsets.size() < 2)
        return shape;

    juce::Path path;
    face.getOutlineForGlyph (glyphs.getFirst(), path);
    shape.outline = path.toString();
    shape.advance = offsets[1];
    shape.found = true;
    return shape;
}
} // namespace

const juce::String& sansFace()
{
    static const juce::String face = pickSansFace();
    return face;
}

const juce::String& glyphFallbackFace()
{
    static const juce::String face ("Droid Sans Fallback");
    return face;
}

bool hasGlyph (const juce::Font& font, juce::juce_wchar c)
{
    auto face = font.getTypefacePtr();

    if (face == nullptr)
        return false;

    if (juce::CharacterFunctions::isWhitespace (c))
        return true;

    // A face draws a character it lacks with its missing-glyph shape: the one it gives a
    // noncharacter, which no face maps.
    const auto wanted = shapeOf (*face, c);
    const auto missing = shapeOf (*face, (juce::juce_wchar) 0xffff);

    if (! wanted.found || wanted.outline.isEmpty())
        return false;

    return ! (missing.found && wanted.outline == missing.outline && wanted.advance == missing.advance);
}

juce::Font forGlyph (const juce::Font& base, juce::juce_wchar c)
{
    if (hasGlyph (base, c))
        return base;

    const auto styles = juce::Font::findAllTypefaceStyles (glyphFallbackFace());

    if (styles.isEmpty())
        return base;

    auto fallback = base;
    fallback.setTypefaceName (glyphFallbackFace());

    if (! styles.contains (base.getTypefaceStyle()))
        fallback.setTypefaceStyle (styles[0]);

    return hasGlyph (fallback, c) ? fallback : base;
}
} // namespace qv::InterfaceFonts
