/*
 * Builds the interface typeface so that characters the sans face lacks are drawn by installed
 * fallback faces, character by character. typefaceFor wraps the interface face and its fallbacks
 * in a FallbackTypeface. That typeface splits text into runs by the face that draws each character
 * and tags glyph numbers with their face, so outline and edge-table requests go back to the right
 * face. ScopedFallbackFaces installs a look-and-feel that resolves fonts through typefaceFor;
 * nested instances share one installation, counted in a static. Smaller helpers test for a missing
 * glyph, choose a font for a single character, and shorten text with an ellipsis.
 */
#include "InterfaceFonts.h"

#include <array>
#include <atomic>
#include <unordered_map>
#include <vector>

namespace qv::InterfaceFonts
{
namespace
{
juce::String pickSansFace()
{
   #if JUCE_LINUX || JUCE_BSD
    // On Linux and BSD the named face is preferred when installed; otherwise the platform's
    // default sans face is used.
    if (juce::Font::findAllTypefaceNames().contains ("Inter"))
        return "Inter";
   #endif
    return juce::Font::getDefaultSansSerifFontName();
}

struct GlyphShape
{
    juce::Path outline;
    float advance = 0.0f;
    bool found = false;
};

GlyphShape shapeOf (juce::Typeface& face, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

    GlyphShape shape;

    // Without a second offset there is no advance, so the shape stays not found.
    if (glyphs.isEmpty() || offsets.size() < 2)
        return shape;

    face.getOutlineForGlyph (glyphs.getFirst(), shape.outline);
    // The offsets start at the pen position, so the second one is the first glyph's advance.
    shape.advance = offsets[1];
    shape.found = true;
    return shape;
}

// A face draws a character it lacks with its missing-glyph shape: the one it gives a
// noncharacter, which no face maps.
bool drawsGlyph (juce::Typeface& face, juce::juce_wchar c, const GlyphShape& missing)
{
    // Whitespace has no outline and would otherwise fail the empty-outline test.
    if (juce::CharacterFunctions::isWhitespace (c))
        return true;

    const auto wanted = shapeOf (face, c);

    if (! wanted.found || wanted.outline.isEmpty())
        return false;

    // A shape equal to the missing glyph in both outline and advance is the face's placeholder,
    // not the character.
    return ! (missing.found && wanted.outline == missing.outline && wanted.advance == missing.advance);
}

constexpr juce::juce_wchar noncharacter = 0xffff;

// The style of a fallback face closest to the interface face's: the same name when it has it,
// else its plain or bold, upright or slanted cut ("Book" is DejaVu's plain).
juce::String matchingStyle (const juce::String& family, const juce::String& wanted)
{
    const auto styles = juce::Font::findAllTypefaceStyles (family);

    // With no style list to choose from, the wanted name is asked for unchanged.
    if (styles.isEmpty() || styles.contains (wanted))
        return wanted;

    const auto bold = wanted.containsIgnoreCase ("bold");
    const auto slanted = wanted.containsIgnoreCase ("italic") || wanted.containsIgnoreCase ("oblique");

    juce::StringArray names;
    if (bold && slanted)
        names = { "Bold Italic", "Bold Oblique", "Bold" };
    else if (bold)
        names = { "Bold" };
    else if (slanted)
        names = { "Italic", "Oblique" };
    // The plain cuts come after the styled ones as a last resort. For example, a wanted "Bold
    // Italic" in a family offering only "Bold" and "Book" gets "Bold".
    names.addArray ({ "Regular", "Book", "Normal", "Roman" });

    for (const auto& name : names)
        if (styles.contains (name, true))
            return styles[styles.indexOf (name, true)];

    // If no name matches, the family's first listed style is used.
    return styles[0];
}

//==============================================================================
// The interface face with faces behind it that draw what it lacks, glyph by glyph. A glyph of
// face k is numbered (k << 24) | its number in that face, so the interface face's own glyphs keep
// their numbers. Runs of characters of one face are measured by that face, with its own kerning.
class FallbackTypeface final : public juce::Typeface
{
public:
    // The first face is the interface face and must exist; the name, style and all metrics come
    // from it.
    explicit FallbackTypeface (std::vector<juce::Typeface::Ptr> facesInOrder)
        : juce::Typeface (facesInOrder.front()->getName(), facesInOrder.front()->getStyle()),
          faces (std::move (facesInOrder))
    {
        // missing[i] is the placeholder shape of faces[i], computed once.
        for (auto& face : faces)
            missing.push_back (shapeOf (*face, noncharacter));

        // Atomics in a std::array start uninitialised, so every entry is set to unknown here.
        for (auto& entry : lowFaces)
            entry.store (unknown, std::memory_order_relaxed);
    }

    // Metrics come from the interface face alone, so line height doesn't change when a fallback
    // draws part of the text.
    float getAscent() const override { return faces.front()->getAscent(); }
    float getDescent() const override { return faces.front()->getDescent(); }
    float getHeightToPointsFactor() const override { return faces.front()->getHeightToPointsFactor(); }
    bool isHinted() const override { return faces.front()->isHinted(); }

    // Each run is measured by its own face, with that face's kerning.
    float getStringWidth (const juce::String& text) override
    {
        auto width = 0.0f;
        forEachRun (text, [&] (int face, const juce::String& run)
                    { width += faces[(size_t) face]->getStringWidth (run); });
        return width;
    }

    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        // Results are appended to the caller's arrays; startOffsets shows whether the leading zero
        // offset has been added yet.
        const auto startOffsets = xOffsets.size();
        auto x = 0.0f;

        const auto addRun = [&] (int face, const juce::String& run)
        {
            juce::Array<int> runGlyphs;
            juce::Array<float> runOffsets;
            faces[(size_t) face]->getGlyphPositions (run, runGlyphs, runOffsets);

            // Only the first run contributes a leading zero. Later runs drop their own
            // runOffsets[0] and are shifted by x. For example, a run with offsets 0, 5, 9 followed
            // by one with 0, 4 gives 0, 5, 9, 13.
            if (xOffsets.size() == startOffsets)
                xOffsets.add (0.0f);

            for (int i = 0; i < runGlyphs.size(); ++i)
            {
                glyphs.add (numbered (face, runGlyphs[i]));
                xOffsets.add (x + runOffsets[i + 1]);
            }

            if (! runGlyphs.isEmpty())
                x += runOffsets[runGlyphs.size()];
        };

        forEachRun (text, addRun);

        // Empty text still yields the single offset 0.
        if (xOffsets.size() == startOffsets)
            xOffsets.add (0.0f);
    }

    bool getOutlineForGlyph (int glyph, juce::Path& path) override
    {
        // split maps negative numbers, and numbers whose top bits name no face, to the interface
        // face.
        const auto [face, number] = split (glyph);
        return faces[(size_t) face]->getOutlineForGlyph (number, path);
    }

    juce::EdgeTable* getEdgeTableForGlyph (int glyph, const juce::AffineTransform& transform, float fontHeight) override
    {
        const auto [face, number] = split (glyph);
        return faces[(size_t) face]->getEdgeTableForGlyph (number, transform, fontHeight);
    }

    // The index of the face that draws c: the first that has it, the interface face when none has.
    int faceFor (juce::juce_wchar c)
    {
        // Characters below 0x3000 are cached in the atomic array; all others go to the locked map.
        if (c < (juce::juce_wchar) lowFaces.size())
        {
            auto& entry = lowFaces[(size_t) c];
            auto face = entry.load (std::memory_order_relaxed);

            // Two threads may both find the same character unknown. Each then searches the same
            // faces and stores the same index, so the race only repeats work.
            if (face == unknown)
            {
                face = (std::int8_t) findFace (c);
                entry.store (face, std::memory_order_relaxed);
            }

            return face;
        }

        // The lock order is highLock, then lookupLock inside findFace; the low path takes only
        // lookupLock.
        const juce::ScopedLock lock (highLock);

        if (const auto found = highFaces.find (c); found != highFaces.end())
            return found->second;

        // The result is cached even when it is 0 because no face draws the character.
        return highFaces[c] = findFace (c);
    }

    juce::String nameOfFace (int index) const { return faces[(size_t) index]->getName(); }

private:
    static constexpr std::int8_t unknown = -1;
    static constexpr int faceShift = 24;
    static constexpr int numberMask = (1 << faceShift) - 1;

    int findFace (juce::juce_wchar c)
    {
        const juce::ScopedLock lock (lookupLock);

        for (size_t i = 0; i < faces.size(); ++i)
            if (drawsGlyph (*faces[i], c, missing[i]))
                return (int) i;

        // No face draws the character, so the interface face draws it with its own missing glyph.
        return 0;
    }

    static int numbered (int face, int glyph) noexcept
    {
        // The interface face's glyphs and negative numbers pass unchanged. For example, glyph 37
        // of face 2 becomes (2 << 24) | 37, which is 0x02000025.
        return face == 0 || glyph < 0 ? glyph : (face << faceShift) | (glyph & numberMask);
    }

    std::pair<int, int> split (int glyph) const noexcept
    {
        if (glyph < 0)
            return { 0, glyph };

        const auto face = glyph >> faceShift;
        return (size_t) face < faces.size() ? std::pair<int, int> { face, glyph & numberMask } : std::pair<int, int> { 0, glyph };
    }

    // Calls f (face, run) for each stretch of text that one face draws, in order.
    template <typename Function>
    void forEachRun (const juce::String& text, Function&& f)
    {
        auto runStart = text.getCharPointer();
        auto runFace = -1;

        // A run ends where the drawing face changes. The first character only opens a run, since
        // runFace starts at −1.
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto here = p;
            const auto face = faceFor (p.getAndAdvance());

            if (face != runFace)
            {
                if (runFace >= 0)
                    f (runFace, juce::String (runStart, here));

                runStart = here;
                runFace = face;
            }
        }

        // Text of the interface face alone, the usual case, goes to it as it is.
        if (runFace == 0 && runStart == text.getCharPointer())
            f (0, text);
        else if (runFace >= 0)
            f (runFace, juce::String (runStart, text.getCharPointer().findTerminatingNull()));
    }

    // The faces in order of preference, the interface face first.
    std::vector<juce::Typeface::Ptr> faces;
    std::vector<GlyphShape> missing;

    // Which face draws each character, found once: lock-free below U+3000 (Latin, Greek,
    // Cyrillic, punctuation, symbols), under a lock above.
    std::array<std::atomic<std::int8_t>, 0x3000> lowFaces;
    juce::CriticalSection highLock, lookupLock;
    std::unordered_map<juce::juce_wchar, int> highFaces;

    JUCE_DECLARE_NON_COPYABLE (FallbackTypeface)
};

//==============================================================================
// The program's default look-and-feel while a ScopedFallbackFaces lives: JUCE's own, except that
// it resolves the interface face with its fallbacks.
class FallbackLook final : public juce::LookAndFeel_V4
{
public:
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
    {
        // typefaceFor returns null for every other face name, which then resolves as in JUCE.
        if (auto face = typefaceFor (font))
            return face;

        return juce::LookAndFeel_V4::getTypefaceForFont (font);
    }
};

struct Installed
{
    // The number of live ScopedFallbackFaces; only the first installs the look and only the last
    // removes it.
    int holders = 0;
    std::unique_ptr<FallbackLook> look;
    // A weak reference: if the replaced look-and-feel is destroyed in the meantime, null is
    // restored instead.
    juce::WeakReference<juce::LookAndFeel> replaced;
};

Installed& installed()
{
    static Installed state;
    return state;
}
} // namespace

const juce::String& sansFace()
{
    // Chosen once per process, on first use.
    static const juce::String face = pickSansFace();
    return face;
}

const juce::String& glyphFallbackFace()
{
    static const juce::String face ("Droid Sans Fallback");
    return face;
}

const juce::StringArray& fallbackFaces()
{
    static const juce::StringArray faces = []
    {
        const auto installedFaces = juce::Font::findAllTypefaceNames();
        juce::StringArray found;

        // Fallbacks come in this order, skipping the interface face itself and faces that aren't
        // installed. The list is fixed at the first call.
        for (const auto& name : { juce::String ("DejaVu Sans"), glyphFallbackFace() })
            if (name != sansFace() && installedFaces.contains (name))
                found.add (name);

        return found;
    }();

    return faces;
}

bool hasGlyph (const juce::Font& font, juce::juce_wchar c)
{
    auto face = font.getTypefacePtr();

    if (face == nullptr)
        return false;

    return drawsGlyph (*face, c, shapeOf (*face, noncharacter));
}

juce::Font forGlyph (const juce::Font& base, juce::juce_wchar c)
{
    if (hasGlyph (base, c))
        return base;

    // An empty style list means the fallback face isn't installed.
    const auto styles = juce::Font::findAllTypefaceStyles (glyphFallbackFace());

    if (styles.isEmpty())
        return base;

    auto fallback = base;
    fallback.setTypefaceName (glyphFallbackFace());

    // The base style is kept when the fallback has it; otherwise the fallback's first style is
    // used.
    if (! styles.contains (base.getTypefaceStyle()))
        fallback.setTypefaceStyle (styles[0]);

    // The fallback is returned only if it actually draws c; otherwise the base font is returned.
    return hasGlyph (fallback, c) ? fallback : base;
}

juce::Typeface::Ptr typefaceFor (const juce::Font& font)
{
    const auto& name = font.getTypefaceName();

    // Only the interface face, or the default sans name, gets fallbacks.
    if (name != sansFace() && name != juce::Font::getDefaultSansSerifFontName())
        return nullptr;

    auto primaryFont = font;
    primaryFont.setTypefaceName (sansFace());

    // The interface face is resolved by JUCE directly rather than through the look-and-feel, so
    // FallbackLook is not entered again.
    std::vector<juce::Typeface::Ptr> faces { juce::Font::getDefaultTypefaceForFont (primaryFont) };

    for (const auto& family : fallbackFaces())
        faces.push_back (juce::Typeface::createSystemTypefaceFor (
            juce::Font (family, matchingStyle (family, primaryFont.getTypefaceStyle()), font.getHeight())));

    // When no fallback is installed, the plain face is returned with no wrapper.
    if (faces.size() == 1)
        return faces.front();

    return new FallbackTypeface (std::move (faces));
}

juce::String faceDrawing (const juce::Font& font, juce::juce_wchar c)
{
    auto face = font.getTypefacePtr();

    // Only the wrapper knows which of its faces draws c.
    if (auto* withFallbacks = dynamic_cast<FallbackTypeface*> (face.get()))
        return withFallbacks->nameOfFace (withFallbacks->faceFor (c));

    return face != nullptr ? face->getName() : font.getTypefaceName();
}

juce::String fitted (const juce::String& text, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (text) <= width)
        return text;

    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    const auto cut = [&] (int length)
    { return text.substring (0, length).trimEnd() + ellipsis; };

    // The longest start that fits with the ellipsis, found by halving.
    int fits = 0, tooLong = text.length();

    // The loop keeps two rules: cut (fits) fits, or fits is 0, and cut (tooLong) doesn't fit. Each
    // probe halves the gap between them. For example, with 10 characters the first probe is 5.
    while (tooLong - fits > 1)
    {
        const auto middle = (fits + tooLong) / 2;

        if (font.getStringWidthFloat (cut (middle)) <= width)
            fits = middle;
        else
            tooLong = middle;
    }

    // If even the ellipsis alone is too wide, the result is empty.
    if (fits == 0 && font.getStringWidthFloat (ellipsis) > width)
        return {};

    return cut (fits);
}

juce::String forMessage (const juce::String& name)
{
    // Alert messages are fitted into 300 pixels of the default look's message font.
    return fitted (name, juce::LookAndFeel::getDefaultLookAndFeel().getAlertWindowMessageFont(), 300.0f);
}

//==============================================================================
ScopedFallbackFaces::ScopedFallbackFaces()
{
    auto& state = installed();

    // Later holders only add to the count.
    if (state.holders++ > 0)
        return;

    auto& desktop = juce::Desktop::getInstance();
    state.look = std::make_unique<FallbackLook>();
    // The current default is remembered so that the last holder can restore it.
    state.replaced = &desktop.getDefaultLookAndFeel();
    desktop.setDefaultLookAndFeel (state.look.get());

    // A face resolved before now (say by a window drawn earlier) would stay in JUCE's cache
    // without its fallbacks.
    juce::Typeface::clearTypefaceCache();
}

ScopedFallbackFaces::~ScopedFallbackFaces()
{
    auto& state = installed();

    // Only the last holder to be destroyed uninstalls the look.
    if (--state.holders > 0)
        return;

    auto& desktop = juce::Desktop::getInstance();

    // The saved default is restored only if the fallback look is still the default; a look set by
    // other code in the meantime is left in place.
    if (&desktop.getDefaultLookAndFeel() == state.look.get())
        desktop.setDefaultLookAndFeel (state.replaced.get());

    state.replaced = nullptr;
    // The look is destroyed only after it has stopped being the default.
    state.look.reset();
}
} // namespace qv::InterfaceFonts
