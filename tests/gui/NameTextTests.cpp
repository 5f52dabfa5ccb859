// Names in any script and of any length: a glyph the interface face lacks comes from a face that
// has it (never the missing-glyph box), Latin text keeps the interface face's own glyphs and
// spacing, and a name that does not fit its box or list is cut with an ellipsis, whole in the
// box's tooltip.
#include "DrawingTestKit.h"
#include "InterfaceFonts.h"
#include "QuorLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
namespace fonts = qv::InterfaceFonts;

const juce::String snowName (juce::CharPointer_UTF8 ("Snow \xe2\x98\x83 \xe9\x9b\xaa\xe5\xb1\xb1")); // "Snow ☃ 雪山"
constexpr juce::juce_wchar snowman = 0x2603, snowKanji = 0x96ea, mountain = 0x5c71, katakanaA = 0xff71;
constexpr juce::juce_wchar noGlyphAnywhere = 0xffff;
const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

// The glyph a font draws for c: its outline and its advance.
std::pair<juce::Path, float> glyphOf (const juce::Font& font, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
    juce::Path outline;
    if (! glyphs.isEmpty())
        font.getTypefacePtr()->getOutlineForGlyph (glyphs.getFirst(), outline);
    return { outline, offsets.size() > 1 ? offsets[1] : 0.0f };
}

bool drawnAsMissing (const juce::Font& font, juce::juce_wchar c)
{
    const auto [outline, advance] = glyphOf (font, c);
    const auto [missing, missingAdvance] = glyphOf (font, noGlyphAnywhere);
    return outline.isEmpty() || (outline == missing && advance == missingAdvance);
}

// The font of every surface that shows a name: the box and its list, the browser's cells and
// fields, the dialogs' title, message and text field, and the tooltip.
struct Surface
{
    const char* what;
    juce::Font font;
};

std::vector<Surface> nameSurfaces (QuorLookAndFeel& lnf)
{
    juce::ComboBox box;
    juce::Label label;
    const auto alertMessage = juce::LookAndFeel::getDefaultLookAndFeel().getAlertWindowMessageFont();
    return { { "preset box", lnf.getLabelFont (label) },
             { "its list", lnf.getPopupMenuFont() },
             { "browser cell", QuorLookAndFeel::panelFont (11.0f, false, 0.0f) },
             { "browser field", QuorLookAndFeel::panelFont (13.0f, false, 0.0f) },
             { "bold panel text", QuorLookAndFeel::panelFont (12.0f, true, 0.14f) },
             { "dialog message and field", alertMessage },
             { "dialog title", juce::LookAndFeel::getDefaultLookAndFeel().getAlertWindowTitleFont() },
             { "tooltip", juce::Font (13.0f, juce::Font::bold) } };
}

// An image of a combo box with our look showing text, at scale 2.
juce::Image boxShowing (QuorLookAndFeel& lnf, const juce::String& text, int width = 189)
{
    juce::ComboBox box;
    box.setLookAndFeel (&lnf);
    box.setSize (width, 26);
    box.setText (text, juce::dontSendNotification);
    const auto image = qv::snapshot::render (box, 2.0f);
    box.setLookAndFeel (nullptr);
    return image;
}

// The columns of an image that hold lit pixels.
std::vector<bool> litColumns (const juce::Image& image)
{
    std::vector<bool> columns ((size_t) image.getWidth(), false);
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.45f)
                columns[(size_t) x] = true;
    return columns;
}
} // namespace

#if JUCE_LINUX || JUCE_BSD
TEST (NameText, EveryGlyphOfACjkAndASymbolNameComesFromAFaceThatHasIt)
{
    QuorLookAndFeel lnf;
    ASSERT_EQ (fonts::sansFace(), "Inter") << "fonts-inter is not installed";
    ASSERT_TRUE (fonts::fallbackFaces().contains ("DejaVu Sans")) << "fonts-dejavu-core is not installed";
    ASSERT_TRUE (fonts::fallbackFaces().contains (fonts::glyphFallbackFace())) << "fonts-droid-fallback is not installed";

    const std::pair<juce::juce_wchar, const char*> faces[] { { 'S', "Inter" },
                                                             { 0xe9, "Inter" }, // é
                                                             { ' ', "Inter" },
                                                             { snowman, "DejaVu Sans" },
                                                             { snowKanji, "Droid Sans Fallback" },
                                                             { mountain, "Droid Sans Fallback" },
                                                             { katakanaA, "Droid Sans Fallback" } };

    for (const auto& surface : nameSurfaces (lnf))
    {
        SCOPED_TRACE (surface.what);
        EXPECT_TRUE (surface.font.getTypefaceName() == fonts::sansFace()
                     || surface.font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName());

        for (const auto& [c, face] : faces)
        {
            EXPECT_EQ (fonts::faceDrawing (surface.font, c), face) << "U+" << juce::String::toHexString ((int) c);
            if (c != ' ')
            {
                EXPECT_FALSE (drawnAsMissing (surface.font, c)) << "U+" << juce::String::toHexString ((int) c);
            }
        }

        // A character no face has is still the interface face's box, not another face's.
        EXPECT_EQ (fonts::faceDrawing (surface.font, noGlyphAnywhere), fonts::sansFace());
    }
}

// The box drawn with the name differs, glyph for glyph, from the box drawn with missing-glyph
// boxes in the same places, and each glyph covers ink of its own.
TEST (NameText, TheBoxDrawsTheNameNotMissingGlyphBoxes)
{
    QuorLookAndFeel lnf;
    const auto named = boxShowing (lnf, snowName);
    const auto boxed = boxShowing (lnf, snowName.replaceCharacter (snowman, noGlyphAnywhere)
                                            .replaceCharacter (snowKanji, noGlyphAnywhere)
                                            .replaceCharacter (mountain, noGlyphAnywhere));
    EXPECT_FALSE (qvtest::samePixels (named, boxed));

    // "Snow" is drawn the same in both: the fallback changes nothing of the Latin glyphs.
    const auto latin = juce::Rectangle<int> (0, 0, 40, named.getHeight());
    EXPECT_TRUE (qvtest::samePixels (named.getClippedImage (latin).createCopy(), boxed.getClippedImage (latin).createCopy()));

    // Each of the three glyphs differs from the box in its place.
    juce::Array<int> glyphs;
    juce::Array<float> x;
    const auto font = lnf.getLabelFont (*std::make_unique<juce::Label>());
    font.getGlyphPositions (snowName, glyphs, x);
    for (const auto index : { 5, 7, 8 })
    {
        SCOPED_TRACE (index);
        // The label's text starts 6 px in (its border); scale 2.
        const auto left = juce::roundToInt (2.0f * (6.0f + x[index])), right = juce::roundToInt (2.0f * (6.0f + x[index + 1]));
        const auto area = juce::Rectangle<int> (left, 0, juce::jmax (1, right - left), named.getHeight());
        EXPECT_FALSE (qvtest::samePixels (named.getClippedImage (area).createCopy(), boxed.getClippedImage (area).createCopy()));
    }
}

// Latin text through the fallback is the interface face's own: the same glyphs at the same
// places, kerning and all.
TEST (NameText, LatinTextKeepsTheInterfaceFacesGlyphsAndSpacing)
{
    QuorLookAndFeel lnf;

    for (const auto bold : { false, true })
    {
        const auto font = QuorLookAndFeel::panelFont (13.0f, bold, 0.0f);
        const auto withFallbacks = fonts::typefaceFor (font);
        const auto own = juce::Font::getDefaultTypefaceForFont (font);
        ASSERT_NE (withFallbacks, nullptr);
        ASSERT_NE (own, nullptr);
        EXPECT_EQ (withFallbacks->getName(), own->getName());
        EXPECT_EQ (withFallbacks->getStyle(), own->getStyle());

        for (const juce::String text : { "Quorvel Sarnet", "AV Ty To Wa 0.75 dB", "Dark Wood / Steel Comb" })
        {
            SCOPED_TRACE (text);
            juce::Array<int> glyphsA, glyphsB;
            juce::Array<float> xA, xB;
            withFallbacks->getGlyphPositions (text, glyphsA, xA);
            own->getGlyphPositions (text, glyphsB, xB);
            EXPECT_EQ (glyphsA, glyphsB);
            EXPECT_EQ (xA, xB);
            EXPECT_FLOAT_EQ (withFallbacks->getStringWidth (text), own->getStringWidth (text));
        }
    }

    // A mixed line: one glyph and one position per character, in order, as wide as it measures.
    const auto font = QuorLookAndFeel::panelFont (13.0f, false, 0.0f);
    juce::Array<int> glyphs;
    juce::Array<float> x;
    font.getGlyphPositions (snowName, glyphs, x);
    ASSERT_EQ (glyphs.size(), snowName.length());
    ASSERT_EQ (x.size(), snowName.length() + 1);
    for (int i = 1; i < x.size(); ++i)
        EXPECT_GT (x[i], x[i - 1]) << i;
    EXPECT_NEAR (x.getLast(), font.getStringWidthFloat (snowName), 0.01f);
}

TEST (NameText, FittedCutsWithAnEllipsisOnlyWhatDoesNotFit)
{
    QuorLookAndFeel lnf;
    const auto font = QuorLookAndFeel::panelFont (12.0f, false, 0.0f);
    const juce::String longName ("Long evolving shimmer pad with bright resonant comb and dark cathedral tail");
    const auto full = font.getStringWidthFloat (longName);

    struct Case
    {
        juce::String text;
        float width;
        bool cut;
    };
    const Case cases[] { { longName, full + 1.0f, false },
                         { longName, full, false },
                         { longName, full - 1.0f, true },
                         { longName, 120.0f, true },
                         { snowName, 30.0f, true },
                         { "", 10.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text + " in " + juce::String (c.width));
        const auto shown = fonts::fitted (c.text, font, c.width);
        EXPECT_LE (font.getStringWidthFloat (shown), c.width);

        if (! c.cut)
        {
            EXPECT_EQ (shown, c.text);
            continue;
        }

        ASSERT_TRUE (shown.endsWith (ellipsis));
        const auto kept = shown.dropLastCharacters (1);
        EXPECT_TRUE (c.text.startsWith (kept));
        EXPECT_EQ (kept, kept.trimEnd()) << "no space before the ellipsis";
        // The longest start that fits: one more character would not.
        const auto next = c.text.substring (0, kept.length() + 1).trimEnd() + ellipsis;
        if (next.length() > kept.length() + 1)
        {
            EXPECT_GT (font.getStringWidthFloat (next), c.width);
        }
    }

    EXPECT_EQ (fonts::fitted (longName, font, 2.0f), juce::String()) << "not even the ellipsis fits";
}

// The box of a long name: one line cut with an ellipsis inside the text area, never squeezed,
// and the whole name as its tooltip; a name that fits has no tooltip of its own.
TEST (NameText, AComboBoxCutsALongNameAndOffersItWholeAsItsTooltip)
{
    QuorLookAndFeel lnf;
    const juce::String longName ("Long evolving shimmer pad with bright resonant comb and dark cathedral tail for slow "
                                 "ambient swells in minor keys at night times");
    juce::ComboBox box;
    box.setLookAndFeel (&lnf);
    box.setSize (189, 26);

    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);

    box.setText ("Steel Comb", juce::dontSendNotification);
    EXPECT_FALSE (QuorLookAndFeel::comboTextIsCut (*label));
    EXPECT_EQ (box.getTooltip(), juce::String());

    box.setText (longName, juce::dontSendNotification);
    EXPECT_TRUE (QuorLookAndFeel::comboTextIsCut (*label));
    EXPECT_EQ (box.getTooltip(), longName);

    // A tooltip set on the box is the box's own.
    box.setTooltip ("Presets");
    EXPECT_EQ (box.getTooltip(), "Presets");
    box.setTooltip ({});

    // A new look-and-feel (the palette switch) makes a new text box, which the old one hands its
    // tooltip: the cut name must not stay as the box's tooltip once a short name shows.
    box.sendLookAndFeelChange();
    label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    box.setText ("Steel Comb", juce::dontSendNotification);
    EXPECT_EQ (box.getTooltip(), juce::String());
    box.setText (longName, juce::dontSendNotification);

    // The ink stays left of the arrow and is one line high: the text is cut, not squeezed onto
    // two lines or past the box.
    const auto image = boxShowing (lnf, longName);
    const auto textArea = qvtest::atScale (lnf.getLabelBorderSize (*label).subtractedFrom (label->getBounds()), 2.0f);
    const auto text = qvtest::pixelsWhere (image, textArea, [] (juce::Colour c)
                                           { return c.getPerceivedBrightness() > 0.45f; });
    ASSERT_GT (text.count, 100);
    EXPECT_LE (text.bounds.getRight(), textArea.getRight());
    EXPECT_LE (text.bounds.getHeight(), 2 * 14);

    // Glyphs at their own width: the cut box starts with the same ink as the uncut start of the
    // name drawn alone.
    const auto start = boxShowing (lnf, "Long evolving");
    const auto columnsCut = litColumns (image), columnsStart = litColumns (start);
    for (int x = 0; x < 2 * 60; ++x)
        EXPECT_EQ (columnsCut[(size_t) x], columnsStart[(size_t) x]) << "column " << x;

    box.setLookAndFeel (nullptr);
}

// The list of a box never reaches past the right edge of the box's window: an item is at most as
// wide as the room from the box to that edge (in the box's own units), at least the box's width.
TEST (NameText, AListItemIsNoWiderThanTheRoomToTheWindowsEdge)
{
    QuorLookAndFeel lnf;
    const juce::String longName ("Long evolving shimmer pad with bright resonant comb and dark cathedral tail for slow "
                                 "ambient swells in minor keys at night times");

    juce::Component window, canvas;
    juce::ComboBox box;
    window.setBounds (0, 0, 743, 657);
    window.addAndMakeVisible (canvas);
    canvas.setBounds (0, 0, 980, 876);
    canvas.setTransform (juce::AffineTransform::scale (0.75f));
    canvas.addAndMakeVisible (box);
    box.setBounds (373, 44, 189, 26);

    const auto options = juce::PopupMenu::Options().withTargetComponent (&box);
    // The window's right edge is 743 px, 743 / 0.75 = 990.7 canvas units; the box starts at 373.
    EXPECT_NEAR (QuorLookAndFeel::popupItemRoom (options), 990 - 373 - 6, 1);

    int w = 0, h = 0;
    lnf.getIdealPopupMenuItemSizeWithOptions (longName, false, 26, w, h, options);
    EXPECT_EQ (w, QuorLookAndFeel::popupItemRoom (options));
    lnf.getIdealPopupMenuItemSizeWithOptions ("Steel Comb", false, 26, w, h, options);
    EXPECT_EQ (w, (int) std::ceil (lnf.getPopupMenuFont().getStringWidthFloat ("Steel Comb")) + 40);

    // Without a target (a sub-menu of folders, say) a list is kept to 480.
    lnf.getIdealPopupMenuItemSizeWithOptions (longName, false, 26, w, h, juce::PopupMenu::Options());
    EXPECT_EQ (w, 480);
    lnf.getIdealPopupMenuItemSizeWithOptions ("Pads", false, 26, w, h, juce::PopupMenu::Options());
    EXPECT_EQ (w, (int) std::ceil (lnf.getPopupMenuFont().getStringWidthFloat ("Pads")) + 40);

    // The item draws its text cut to its width: no ink in its right margin.
    const juce::Rectangle<int> item (0, 0, 300, 26);
    const auto image = qv::snapshot::renderPainting (300, 26, 2.0f, [&] (juce::Graphics& g)
                                                     { lnf.drawPopupMenuItem (g, item, false, true, false, false, false, longName, {}, nullptr, nullptr); });
    const auto text = qvtest::pixelsWhere (image, qvtest::litOnMenu);
    ASSERT_GT (text.count, 100);
    EXPECT_LE (text.bounds.getRight(), 2 * (300 - 14));
    EXPECT_GE (text.bounds.getRight(), 2 * (300 - 40)) << "the cut text fills its width";
}

TEST (NameText, MessagesQuoteALongNameCutAndAShortOneWhole)
{
    QuorLookAndFeel lnf;
    const juce::String longName ("Long evolving shimmer pad with bright resonant comb and dark cathedral tail for slow "
                                 "ambient swells in minor keys at night times");
    EXPECT_EQ (fonts::forMessage ("Steel Comb"), "Steel Comb");
    EXPECT_EQ (fonts::forMessage (snowName), snowName);

    const auto quoted = fonts::forMessage (longName);
    EXPECT_TRUE (quoted.endsWith (ellipsis));
    EXPECT_LE (juce::LookAndFeel::getDefaultLookAndFeel().getAlertWindowMessageFont().getStringWidthFloat (quoted), 300.0f);
}
#endif
