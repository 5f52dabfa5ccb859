#include "InterfaceFonts.h"
#include "ModChip.h"
#include "ModRing.h"
#include "Panels.h"
#include "QuorLookAndFeel.h"
#include "SnapshotCatalogue.h"
#include "VerticalTabButton.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
struct FontCase
{
    const char* user;
    juce::Font font;
    float height;
    bool bold;
    float tracking;
};

void expectFont (const FontCase& c)
{
    SCOPED_TRACE (c.user);
    EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
    EXPECT_EQ (c.font.isBold(), c.bold);
    EXPECT_FALSE (c.font.isItalic());
    EXPECT_FLOAT_EQ (c.font.getExtraKerningFactor(), c.tracking);
    EXPECT_EQ (c.font.getTypefaceName(), qv::InterfaceFonts::sansFace());
}

// A font as the tests name it: "Inter 9 bold 0.06".
juce::String describe (const juce::Font& f)
{
    return f.getTypefaceName() + " " + juce::String (f.getHeight()) + (f.isBold() ? " bold " : " plain ")
         + juce::String (f.getExtraKerningFactor());
}

juce::String panel (float height, bool bold, float tracking)
{
    return describe (QuorLookAndFeel::panelFont (height, bold, tracking));
}

// A software renderer that notes the font of every glyph it draws.
class GlyphFontRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        fonts.insert (describe (getFont()));
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    std::set<juce::String> fonts;
};

// The fonts of the glyphs a component and its children draw.
std::set<juce::String> fontsDrawnBy (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    GlyphFontRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        c.paintEntireComponent (g, false);
    }
    return recorder.fonts;
}

juce::String listOf (const std::set<juce::String>& fonts)
{
    juce::StringArray a;
    for (const auto& f : fonts)
        a.add (f);
    return a.joinIntoString (", ");
}
} // namespace

TEST (InterfaceFonts, TheLookAndFeelsFontsAndThePanelFont)
{
    QuorLookAndFeel lnf;
    juce::TextButton button ("SOFT CLIP");
    juce::ComboBox box;
    juce::Label label;
    label.setFont (juce::Font (20.0f, juce::Font::bold)); // labels draw in the panel font whatever they hold

    const FontCase cases[] = {
        { "text button", lnf.getTextButtonFont (button, 60), 11.5f, true, 0.06f },
        { "popup menu", lnf.getPopupMenuFont(), 13.5f, false, 0.0f },
        { "combo box", lnf.getComboBoxFont (box), 13.0f, false, 0.03f },
        { "label", lnf.getLabelFont (label), 12.0f, false, 0.0f },
        { "panel font", QuorLookAndFeel::panelFont (19.0f, true, 0.14f), 19.0f, true, 0.14f },
    };

    for (const auto& c : cases)
        expectFont (c);
}

// The fonts the widgets draw their texts in, caught as they draw them.
TEST (InterfaceFonts, TheBrowserBubbleTabRingAndChipDrawInTheirFonts)
{
    QuorLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);

    // The browser: its table's cells and header, and the detail pane's captions.
    {
        const auto* entry = qv::snapshot::findEntry ("preset-browser");
        ASSERT_NE (entry, nullptr);
        juce::NamedValueSet options;
        options.set ("select", "Big Hall");
        auto sheet = entry->make (options);
        sheet->setLookAndFeel (&lnf);
        const auto fonts = fontsDrawnBy (*sheet);
        for (const auto& expected : { panel (11.0f, false, 0.0f), panel (9.5f, true, 0.12f), panel (9.0f, false, 0.2f) })
            EXPECT_EQ (fonts.count (expected), 1u) << "the browser draws no text in " << expected << "; it drew " << listOf (fonts);
        for (const auto& f : fonts)
            EXPECT_TRUE (f.startsWith (qv::InterfaceFonts::sansFace() + " ")) << f;
        sheet->setLookAndFeel (nullptr);
    }

    // The help bubble: its whole text in one font.
    {
        HelpBubble bubble;
        bubble.text = "Rolls a completely new patch.";
        bubble.setSize (278, 40);
        EXPECT_EQ (fontsDrawnBy (bubble), std::set<juce::String> { panel (11.5f, false, 0.01f) });
    }

    // The overlay's title and subtitle.
    {
        OverlayPanel overlay;
        overlay.subtitle = "CURVE 3";
        overlay.setSize (900, 700);
        EXPECT_EQ (fontsDrawnBy (overlay), (std::set<juce::String> { panel (10.5f, true, 0.22f), panel (9.0f, false, 0.14f) }));
    }

    // A modulation chip's label.
    {
        ModChip chip (2, "CURVE 3");
        chip.setSize (64, 22);
        EXPECT_EQ (fontsDrawnBy (chip), std::set<juce::String> { panel (8.5f, true, 0.08f) });
    }

    // A ring's amount under the mouse.
    {
        ModRing ring;
        ring.isAssigned = [] { return true; };
        ring.getBasePosition = [] { return 0.4f; };
        ring.getAmount = [] { return 0.3f; };
        ring.getModulatedValue = [] { return 0.5f; };
        ring.isLinkBypassed = [] { return false; };
        ring.isBipolar = [] { return false; };
        ring.getActivity = [] { return 0.5f; };
        ring.setBounds (0, 0, 120, 120);
        ring.radius = 30.0f;
        ring.hover = true;
        const auto fonts = fontsDrawnBy (ring);
        EXPECT_EQ (fonts.count (panel (9.0f, true, 0.06f)), 1u) << listOf (fonts);
        EXPECT_EQ (fonts.size(), 1u) << listOf (fonts);
    }

    // The matrix tab sets its label as an outline, not as glyphs: the band it leaves clear
    // around the label is the label's length in its font, and the drawn label is as long.
    {
        VerticalTabButton tab ("MATRIX");
        tab.setSize (28, 200);
        const auto length = QuorLookAndFeel::panelFont (12.0f, true, 0.14f).getStringWidthFloat ("MATRIX");
        EXPECT_NEAR (tab.labelBand().getLength(), length + 26.0f, 0.01f);

        juce::Image image (juce::Image::ARGB, 28, 200, true);
        {
            juce::Graphics g (image);
            tab.paintEntireComponent (g, false);
        }
        int top = 200, bottom = -1;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 28; ++x)
                if (std::abs (x - 14) > 1 && image.getPixelAt (x, y).getAlpha() > 0x60)
                {
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }
        // The glyphs' ink stops short of their advance by the side bearings and the tracking.
        EXPECT_LE (bottom + 1 - top, length) << "the drawn label's length";
        EXPECT_GE (bottom + 1 - top, length - 6.0f) << "the drawn label's length";
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (InterfaceFonts, IdealPopupItemSizes)
{
    QuorLookAndFeel lnf;
    const auto font = lnf.getPopupMenuFont();

    struct Case { const char* text; bool separator; int standardHeight; int width, height; };
    const auto widthOf = [&font] (const char* t) { return (int) std::ceil (font.getStringWidthFloat (t)) + 40; };
    const Case cases[] = {
        { "", true, 0, 60, 9 },
        { "Steel Comb", true, 30, 60, 9 },
        { "Steel Comb", false, 0, widthOf ("Steel Comb"), 26 },
        { "Steel Comb", false, 30, widthOf ("Steel Comb"), 30 },
        { "Steel Comb", false, -1, widthOf ("Steel Comb"), 26 },
        { "", false, 0, 40, 26 },
    };

    for (const auto& c : cases)
    {
        int w = -1, h = -1;
        lnf.getIdealPopupMenuItemSize (c.text, c.separator, c.standardHeight, w, h);
        EXPECT_EQ (w, c.width) << c.text << " separator " << c.separator << " standard " << c.standardHeight;
        EXPECT_EQ (h, c.height) << c.text << " separator " << c.separator << " standard " << c.standardHeight;
    }

    EXPECT_GT (widthOf ("Steel Comb"), 80); // a real measurement, not the fallback width
}

#if JUCE_LINUX || JUCE_BSD
TEST (InterfaceFonts, LinuxSetsTheInterfaceInInterWhateverElseIsInstalled)
{
    ASSERT_EQ (qv::InterfaceFonts::sansFace(), "Inter") << "fonts-inter is not installed";

    const auto plain = QuorLookAndFeel::panelFont (12.0f, false, 0.0f);
    const auto bold = QuorLookAndFeel::panelFont (12.0f, true, 0.0f);
    EXPECT_EQ (plain.getTypefacePtr()->getName(), "Inter");
    EXPECT_EQ (plain.getTypefacePtr()->getStyle(), "Regular");
    EXPECT_EQ (bold.getTypefacePtr()->getName(), "Inter");
    EXPECT_EQ (bold.getTypefacePtr()->getStyle(), "Bold");

    // Text the stock V4 parts draw in JUCE's default font comes out in the same face.
    QuorLookAndFeel lnf;
    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr()->getName(), "Inter");
}

TEST (InterfaceFonts, HalfWidthKatakanaComeFromTheFallbackFacePerGlyph)
{
    QuorLookAndFeel lnf;
    const auto base = juce::Font (qv::InterfaceFonts::sansFace(), 10.5f, juce::Font::plain);
    const juce::juce_wchar katakanaA = 0xff71, katakanaN = 0xff9d;

    EXPECT_TRUE (qv::InterfaceFonts::hasGlyph (base, 'A'));
    EXPECT_TRUE (qv::InterfaceFonts::hasGlyph (base, '7'));

    // The interface face draws them itself, from its fallback face.
    for (auto c : { katakanaA, katakanaN })
    {
        EXPECT_TRUE (qv::InterfaceFonts::hasGlyph (base, c));
        EXPECT_EQ (qv::InterfaceFonts::faceDrawing (base, c), qv::InterfaceFonts::glyphFallbackFace()) << "fonts-droid-fallback missing?";
        EXPECT_EQ (qv::InterfaceFonts::forGlyph (base, c).getTypefaceName(), base.getTypefaceName());
    }

    // A face without fallbacks gets the fallback face for them, glyph by glyph.
    const auto other = juce::Font ("DejaVu Sans", 10.5f, juce::Font::plain);
    EXPECT_FALSE (qv::InterfaceFonts::hasGlyph (other, katakanaA));
    const auto font = qv::InterfaceFonts::forGlyph (other, katakanaA);
    EXPECT_EQ (font.getTypefaceName(), qv::InterfaceFonts::glyphFallbackFace());
    EXPECT_FLOAT_EQ (font.getHeight(), 10.5f);
    EXPECT_TRUE (qv::InterfaceFonts::hasGlyph (font, katakanaA));
    EXPECT_EQ (qv::InterfaceFonts::forGlyph (other, 'Q').getTypefaceName(), "DejaVu Sans");
}
#endif
