/*
 * Tests for the program-wide Phosphor palette and how QuorLookAndFeel follows it. They cover
 * switching between the green and red palettes, applying a palette record to the globals, the
 * look-and-feel's colour IDs (copied only when applyColours runs), ScopedPalette's restore on
 * scope exit, and qv::withAlphaClamped. The fixture saves the palette before each test and applies
 * it again afterwards, because every test here changes globals that later tests read.
 */
#include "QuorLookAndFeel.h"
#include "SnapshotKit.h"

#include <gtest/gtest.h>

namespace
{
// Every test leaves the program-wide palette as it found it.
struct PaletteTest : ::testing::Test
{
    // Captured when the fixture is built, before the test body runs, so a test that fails while
    // the red palette is active still hands the saved palette back in TearDown.
    Phosphor::Palette saved = Phosphor::current();
    void TearDown() override { Phosphor::apply (saved); }
};

struct Expected
{
    // ARGB words as getARGB returns them, so every comparison is exact to the byte.
    juce::uint32 ink, faceTop, faceMid, faceBottom, grid;
};

// Checks the five colour globals and the alert flag together; checking only the flag would miss a
// colour left over from the other palette.
void expectGlobals (const Expected& e, bool alert)
{
    EXPECT_EQ (Phosphor::ink.getARGB(), e.ink);
    EXPECT_EQ (Phosphor::faceTop.getARGB(), e.faceTop);
    EXPECT_EQ (Phosphor::faceMid.getARGB(), e.faceMid);
    EXPECT_EQ (Phosphor::faceBottom.getARGB(), e.faceBottom);
    EXPECT_EQ (Phosphor::grid.getARGB(), e.grid);
    EXPECT_EQ (Phosphor::alert, alert);
}

// In both records grid is ink with its alpha byte set to 0x33, the relation the next test checks
// on the Palette record itself.
const Expected green { 0xff6bff9c, 0xff0b1d12, 0xff06110a, 0xff030705, 0x336bff9c };
const Expected red { 0xffff5a5a, 0xff1d0b0b, 0xff110606, 0xff070503, 0x33ff5a5a };
} // namespace

TEST_F (PaletteTest, SwitchingToAlertAndBackRestoresEveryColourExactly)
{
    // The palette in force on entry is whatever the fixture found, so the test sets a known state
    // first.
    Phosphor::setAlert (false);
    expectGlobals (green, false);

    Phosphor::setAlert (true);
    expectGlobals (red, true);

    // Asking for the alert palette while it is already in force must change nothing.
    Phosphor::setAlert (true);
    expectGlobals (red, true);

    Phosphor::setAlert (false);
    expectGlobals (green, false);
    EXPECT_TRUE (Phosphor::current() == Phosphor::Palette::normal());
}

TEST_F (PaletteTest, PaletteRecordsRoundTripThroughTheGlobals)
{
    const auto alerted = Phosphor::Palette::alerted();
    EXPECT_EQ (alerted.grid, alerted.ink.withAlpha ((juce::uint8) 0x33));
    EXPECT_TRUE (Phosphor::Palette::forAlert (true) == alerted);
    EXPECT_TRUE (Phosphor::Palette::forAlert (false) != alerted);

    Phosphor::apply (alerted);
    expectGlobals (red, true);
    EXPECT_TRUE (Phosphor::current() == alerted);
}

TEST_F (PaletteTest, ApplyColoursReadsThePalettesAtCallTime)
{
    Phosphor::setAlert (false);
    // Built while the green palette is in force, so its colour IDs start green.
    QuorLookAndFeel lnf;

    const juce::uint32 transparent = 0x00000000;
    struct Row { int id; juce::uint32 green, red; };
    // Rows whose two columns match do not depend on the accent; the others carry ink, some with a
    // lower alpha such as 0x2e or 0x4c.
    const Row table[] = {
        { juce::Label::textColourId, 0xffe2e2e2, 0xffe2e2e2 },
        { juce::ComboBox::backgroundColourId, transparent, transparent },
        { juce::ComboBox::outlineColourId, transparent, transparent },
        { juce::ComboBox::textColourId, 0xffdcdcdc, 0xffdcdcdc },
        { juce::ComboBox::arrowColourId, 0xff6bff9c, 0xffff5a5a },
        { juce::PopupMenu::backgroundColourId, 0xff141414, 0xff141414 },
        { juce::PopupMenu::textColourId, 0xffdcdcdc, 0xffdcdcdc },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x2e6bff9c, 0x2eff5a5a },
        { juce::PopupMenu::highlightedTextColourId, 0xff6bff9c, 0xffff5a5a },
        { juce::Slider::backgroundColourId, transparent, transparent },
        { juce::Slider::trackColourId, 0xff6bff9c, 0xffff5a5a },
        { juce::Slider::thumbColourId, 0xffdedede, 0xffdedede },
        { juce::TextButton::buttonColourId, transparent, transparent },
        { juce::TextButton::textColourOffId, 0xff969696, 0xff969696 },
        { juce::TextButton::textColourOnId, 0xff6bff9c, 0xffff5a5a },
        { juce::TooltipWindow::backgroundColourId, 0xf2101010, 0xf2101010 },
        { juce::TooltipWindow::textColourId, 0xffdcdcdc, 0xffdcdcdc },
        { juce::TooltipWindow::outlineColourId, 0x4c6bff9c, 0x4cff5a5a },
    };

    for (const auto& row : table)
        EXPECT_EQ (lnf.findColour (row.id).getARGB(), row.green) << "colour id 0x" << juce::String::toHexString (row.id);

    // The switch alone leaves the colour IDs alone; applyColours takes the new accent.
    Phosphor::setAlert (true);
    // Still green: the look-and-feel keeps the colours it copied until applyColours runs again.
    EXPECT_EQ (lnf.findColour (juce::ComboBox::arrowColourId).getARGB(), 0xff6bff9cu);

    lnf.applyColours();
    for (const auto& row : table)
        EXPECT_EQ (lnf.findColour (row.id).getARGB(), row.red) << "colour id 0x" << juce::String::toHexString (row.id);

    Phosphor::setAlert (false);
    lnf.applyColours();
    for (const auto& row : table)
        EXPECT_EQ (lnf.findColour (row.id).getARGB(), row.green) << "colour id 0x" << juce::String::toHexString (row.id);
}

TEST_F (PaletteTest, ScopedPaletteRestoresThePaletteAndTheColourIds)
{
    Phosphor::setAlert (false);
    QuorLookAndFeel lnf;
    {
        // Switches to alert and recolours lnf; leaving the block must undo both the flag and the
        // colour IDs.
        qv::snapshot::ScopedPalette red (true, lnf);
        EXPECT_TRUE (Phosphor::alert);
        EXPECT_EQ (lnf.findColour (juce::Slider::trackColourId), juce::Colour (0xffff5a5a));
    }
    EXPECT_FALSE (Phosphor::alert);
    EXPECT_EQ (lnf.findColour (juce::Slider::trackColourId), juce::Colour (0xff6bff9c));
}

TEST (ClampedAlpha, KeepsOpacitiesInRange)
{
    const juce::Colour c (0xff6bff9c);
    // Out-of-range opacities clamp: 2.0 gives 0xff, -1.0 gives 0, and NaN also gives 0. An
    // in-range value must match juce::Colour::withAlpha byte for byte.
    EXPECT_EQ (qv::withAlphaClamped (c, 2.0f).getAlpha(), 0xff);
    EXPECT_EQ (qv::withAlphaClamped (c, -1.0f).getAlpha(), 0);
    EXPECT_EQ (qv::withAlphaClamped (c, std::numeric_limits<float>::quiet_NaN()).getAlpha(), 0);
    EXPECT_EQ (qv::withAlphaClamped (c, 0.3f).getAlpha(), c.withAlpha (0.3f).getAlpha());
}
