#include "InterfaceFonts.h"
#include "QuorLookAndFeel.h"

#include <gtest/gtest.h>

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
} // namespace

TEST (InterfaceFonts, PanelFontAndTheLookAndFeelFonts)
{
    QuorLookAndFeel lnf;
    juce::TextButton button ("SOFT CLIP");
    juce::ComboBox box;
    juce::Label label;
    label.setFont (juce::Font (20.0f, juce::Font::bold)); // labels draw in the panel font whatever they hold

    const auto pf = &QuorLookAndFeel::panelFont;
    const FontCase cases[] = {
        { "text button", lnf.getTextButtonFont (button, 60), 11.5f, true, 0.06f },
        { "popup menu", lnf.getPopupMenuFont(), 13.5f, false, 0.0f },
        { "combo box", lnf.getComboBoxFont (box), 13.0f, false, 0.03f },
        { "label", lnf.getLabelFont (label), 12.0f, false, 0.0f },
        { "browser panel", pf (9.0f, false, 0.2f), 9.0f, false, 0.2f },
        { "help bubble", pf (11.5f, false, 0.01f), 11.5f, false, 0.01f },
        { "overlay title", pf (10.5f, true, 0.22f), 10.5f, true, 0.22f },
        { "vertical tab", pf (12.0f, true, 0.14f), 12.0f, true, 0.14f },
        { "ring", pf (9.0f, true, 0.06f), 9.0f, true, 0.06f },
        { "chip", pf (8.5f, true, 0.08f), 8.5f, true, 0.08f },
        { "panel lettering", pf (19.0f, true, 0.14f), 19.0f, true, 0.14f },
        { "envelope meter", pf (8.5f, false, 0.18f), 8.5f, false, 0.18f },
    };

    for (const auto& c : cases)
        expectFont (c);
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
    const auto base = juce::Font (qv::InterfaceFonts::sansFace(), 10.5f, juce::Font::plain);
    const juce::juce_wchar katakanaA = 0xff71, katakanaN = 0xff9d;

    EXPECT_TRUE (qv::InterfaceFonts::hasGlyph (base, 'A'));
    EXPECT_TRUE (qv::InterfaceFonts::hasGlyph (base, '7'));
    EXPECT_FALSE (qv::InterfaceFonts::hasGlyph (base, katakanaA));

    for (auto c : { katakanaA, katakanaN })
    {
        const auto font = qv::InterfaceFonts::forGlyph (base, c);
        EXPECT_EQ (font.getTypefaceName(), qv::InterfaceFonts::glyphFallbackFace()) << "fonts-droid-fallback missing?";
        EXPECT_FLOAT_EQ (font.getHeight(), 10.5f);
        EXPECT_TRUE (qv::InterfaceFonts::hasGlyph (font, c));
    }

    EXPECT_EQ (qv::InterfaceFonts::forGlyph (base, 'Q').getTypefaceName(), base.getTypefaceName());
}
#endif
