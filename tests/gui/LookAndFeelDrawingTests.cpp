// What the look-and-feel draws for a text button, a combo box and a popup menu, read from the
// pixels: where the fill, the text, the arrow, the tick, the chevron and the separator lie, and
// when the accent of the palette in use shows.
#include "DrawingTestKit.h"

#include <gtest/gtest.h>

namespace
{
constexpr float scale = 2.0f;

// Pixels that differ from the chassis the pictures are drawn on.
bool drawn (juce::Colour c)
{
    const auto bg = QuorColours::chassis;
    return std::abs ((int) c.getRed() - (int) bg.getRed()) + std::abs ((int) c.getGreen() - (int) bg.getGreen())
               + std::abs ((int) c.getBlue() - (int) bg.getBlue())
           > 6;
}

struct Holder : juce::Component
{
    explicit Holder (juce::Component& child, juce::Rectangle<int> childBounds, int margin)
    {
        addAndMakeVisible (child);
        child.setBounds (childBounds.withPosition (margin, margin));
        setSize (childBounds.getWidth() + 2 * margin, childBounds.getHeight() + 2 * margin);
    }
};
} // namespace

TEST (LookAndFeelDrawing, TextButtonFillsItsBoundsWithItsTextCentredAndTheAccentOnlyWhenOnOrUnderTheMouse)
{
    QuorLookAndFeel lnf;
    juce::TextButton button ("SOFT CLIP");
    button.setSize (116, 22);
    button.setLookAndFeel (&lnf);
    const juce::Rectangle<int> box (10, 10, 116, 22);

    struct State
    {
        const char* name;
        bool over, down, on;
        bool accent; // the button shows the accent
    };
    const State states[] { { "idle", false, false, false, false }, { "under the mouse", true, false, false, true }, { "pressed", true, true, false, true }, { "on", false, false, true, true }, { "on under the mouse", true, false, true, true } };

    for (auto alert : { false, true })
    {
        qv::snapshot::ScopedPalette palette (alert, lnf);

        for (const auto& s : states)
        {
            SCOPED_TRACE (juce::String (s.name) + (alert ? ", alert" : ", normal"));
            button.setToggleState (s.on, juce::dontSendNotification);
            const auto image = qv::snapshot::renderPainting (136, 42, scale, [&] (juce::Graphics& g)
                                                             {
                g.setOrigin (box.getPosition());
                lnf.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), s.over, s.down);
                lnf.drawButtonText (g, button, s.over, s.down); });
            const auto device = qvtest::atScale (box, scale);

            // Nothing outside the button (but the outline's anti-aliased edge), and its whole face
            // filled up to its edges.
            const auto all = qvtest::pixelsWhere (image, drawn);
            EXPECT_TRUE (device.expanded (1).contains (all.bounds)) << all.bounds.toString();
            EXPECT_GE (all.bounds.getWidth(), device.getWidth() - 2);
            EXPECT_GE (all.bounds.getHeight(), device.getHeight() - 2);
            EXPECT_TRUE (drawn (image.getPixelAt (device.getX() + 8, device.getCentreY())));
            EXPECT_TRUE (drawn (image.getPixelAt (device.getRight() - 8, device.getCentreY())));

            // The text: inside, centred both ways, tall enough to read.
            const auto text = qvtest::pixelsWhere (image, device.reduced (juce::roundToInt (3 * scale)),
                                                   [] (juce::Colour c)
                                                   { return c.getPerceivedBrightness() > 0.3f; });
            ASSERT_GT (text.count, 50);
            EXPECT_NEAR (text.bounds.getCentreX(), device.getCentreX(), 2.0 * scale) << text.bounds.toString();
            EXPECT_NEAR (text.bounds.getCentreY(), device.getCentreY(), 2.0 * scale) << text.bounds.toString();
            EXPECT_GE (text.bounds.getHeight(), juce::roundToInt (6 * scale));
            EXPECT_GE (text.bounds.getWidth(), juce::roundToInt (40 * scale));

            // The accent of the palette in use, on its edge, only when on or under the mouse.
            const auto accent = qvtest::pixelsWhere (image, [alert] (juce::Colour c)
                                                     { return qvtest::accentOf (alert, c); });
            EXPECT_EQ (qvtest::pixelsWhere (image, [alert] (juce::Colour c)
                                            { return qvtest::accentOf (! alert, c); })
                           .count,
                       0);
            if (s.accent)
            {
                const auto edge = qvtest::pixelsWhere (image, device.withWidth (juce::roundToInt (2 * scale)),
                                                       [alert] (juce::Colour c)
                                                       { return qvtest::accentOf (alert, c); });
                EXPECT_GT (edge.count, 10) << "the outline in the accent";
            }
            else
            {
                EXPECT_EQ (accent.count, 0);
            }
        }
    }

    button.setLookAndFeel (nullptr);
}

TEST (LookAndFeelDrawing, ComboBoxDrawsItsTextLeftOfAnArrowInTheAccentInsideItsBounds)
{
    QuorLookAndFeel lnf;

    for (auto alert : { false, true })
    {
        SCOPED_TRACE (alert ? "alert" : "normal");
        qv::snapshot::ScopedPalette palette (alert, lnf);
        juce::ComboBox box;
        box.addItem ("LP 24", 1);
        box.addItem ("BP 12", 2);
        box.setSelectedId (1, juce::dontSendNotification);
        Holder holder (box, { 0, 0, 88, 21 }, 10);
        holder.setLookAndFeel (&lnf);

        const auto image = qv::snapshot::render (holder, scale);
        const auto device = qvtest::atScale (box.getBounds(), scale);

        const auto all = qvtest::pixelsWhere (image, drawn);
        EXPECT_TRUE (device.contains (all.bounds)) << all.bounds.toString();
        EXPECT_GE (all.bounds.getWidth(), device.getWidth() - 2);
        EXPECT_GE (all.bounds.getHeight(), device.getHeight() - 2);

        const auto accent = qvtest::pixelsWhere (image, [alert] (juce::Colour c)
                                                 { return qvtest::accentOf (alert, c); });
        const auto text = qvtest::pixelsWhere (image, [alert] (juce::Colour c)
                                               { return c.getPerceivedBrightness() > 0.3f && ! qvtest::accentOf (alert, c); });
        EXPECT_EQ (qvtest::pixelsWhere (image, [alert] (juce::Colour c)
                                        { return qvtest::accentOf (! alert, c); })
                       .count,
                   0);

        // The arrow: in the accent, at the right end, centred in the height, small.
        ASSERT_GT (accent.count, 5);
        EXPECT_GT (accent.bounds.getX(), device.getRight() - juce::roundToInt (24 * scale)) << accent.bounds.toString();
        EXPECT_LT (accent.bounds.getRight(), device.getRight() - juce::roundToInt (4 * scale)) << accent.bounds.toString();
        EXPECT_NEAR (accent.bounds.getCentreY(), device.getCentreY(), 1.5 * scale) << accent.bounds.toString();
        EXPECT_LE (accent.bounds.getHeight(), juce::roundToInt (8 * scale));

        // The text: left of the arrow, centred in the height, inside the box.
        ASSERT_GT (text.count, 30);
        EXPECT_LT (text.bounds.getRight(), accent.bounds.getX()) << text.bounds.toString();
        EXPECT_GT (text.bounds.getX(), device.getX() + juce::roundToInt (2 * scale)) << text.bounds.toString();
        EXPECT_NEAR (text.bounds.getCentreY(), device.getCentreY(), 2.0 * scale) << text.bounds.toString();

        holder.setLookAndFeel (nullptr);
    }
}

TEST (LookAndFeelDrawing, PopupMenuPlacesTickTextChevronSeparatorAndHighlightInTheirRows)
{
    QuorLookAndFeel lnf;
    juce::PopupMenu folders;
    folders.addItem (101, "Factory");

    juce::PopupMenu menu;
    menu.addItem (1, "Steel Comb", true, true); // ticked
    menu.addItem (2, "Glass Harp"); // plain
    menu.addItem (3, "Dust Organ"); // under the mouse
    menu.addSeparator();
    menu.addItem (4, "Rename...", false); // disabled
    menu.addSubMenu ("Move to", folders);
    enum Row
    {
        ticked,
        plain,
        highlighted,
        separator,
        disabled,
        subMenu
    };

    for (auto alert : { false, true })
    {
        SCOPED_TRACE (alert ? "alert" : "normal");
        qv::snapshot::ScopedPalette palette (alert, lnf);
        qv::snapshot::PopupMenuPreview preview (menu, 3);
        preview.setLookAndFeel (&lnf);
        ASSERT_EQ (preview.getNumItems(), 6);
        const auto image = qvtest::renderMenuAndCheck (preview, scale, alert, highlighted);
        // A row inside the menu's frame.
        const auto row = [&] (int i)
        { return qvtest::itemArea (preview, i, scale); };
        const auto accent = [alert] (juce::Colour c)
        { return qvtest::accentOf (alert, c); };
        const auto greyText = [] (juce::Colour c)
        {
            return qvtest::litOnMenu (c) && std::abs ((int) c.getRed() - (int) c.getGreen()) < 16
                   && std::abs ((int) c.getGreen() - (int) c.getBlue()) < 16;
        };

        // The menu's face is dark and opaque from edge to edge.
        for (auto p : { juce::Point<int> (6, 6), juce::Point<int> (image.getWidth() - 7, image.getHeight() - 7) })
        {
            const auto c = image.getPixelAt (p.x, p.y);
            EXPECT_EQ (c.getAlpha(), 255);
            EXPECT_LT (c.getPerceivedBrightness(), 0.15f) << c.toDisplayString (true);
        }

        // A plain item's text in grey; the tick in the accent, left of where the texts begin.
        const auto plainText = qvtest::pixelsWhere (image, row (plain), greyText);
        ASSERT_GT (plainText.count, 20);
        EXPECT_EQ (qvtest::pixelsWhere (image, row (plain), accent).count, 0);
        const auto tickedInk = qvtest::pixelsWhere (image, row (ticked), accent);
        ASSERT_GT (tickedInk.count, 20);
        EXPECT_LT (tickedInk.bounds.getX(), plainText.bounds.getX() - juce::roundToInt (2 * scale)) << "no tick left of the text";

        // The item under the mouse: a fill in the accent behind it, also where it has no text.
        const auto blankX = row (highlighted).getRight() - juce::roundToInt (10 * scale);
        const auto hi = image.getPixelAt (blankX, row (highlighted).getCentreY());
        const auto lo = image.getPixelAt (blankX, row (plain).getCentreY());
        const auto tint = [alert] (juce::Colour c)
        { return alert ? (int) c.getRed() - (int) c.getGreen() : (int) c.getGreen() - (int) c.getRed(); };
        EXPECT_GT (tint (hi), tint (lo) + 8) << hi.toDisplayString (true) << " vs " << lo.toDisplayString (true);

        // The separator: a thin line across the middle of its row.
        const auto face = image.getPixelAt (row (separator).getX() + juce::roundToInt (4 * scale), row (separator).getY());
        const auto line = qvtest::pixelsWhere (image, row (separator).reduced (juce::roundToInt (3 * scale), 0),
                                               [face] (juce::Colour c)
                                               { return c != face; });
        ASSERT_GT (line.count, 0);
        EXPECT_LE (line.bounds.getHeight(), juce::roundToInt (2 * scale));
        EXPECT_NEAR (line.bounds.getCentreY(), row (separator).getCentreY(), 1.0 * scale);
        EXPECT_GT (line.bounds.getWidth(), row (separator).getWidth() * 3 / 4);

        // A disabled item reads dimmer than an enabled one.
        const auto brightest = [&] (juce::Rectangle<int> r)
        {
            float b = 0.0f;
            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX(); x < r.getRight(); ++x)
                    b = juce::jmax (b, image.getPixelAt (x, y).getPerceivedBrightness());
            return b;
        };
        EXPECT_LT (brightest (row (disabled)), brightest (row (plain)) - 0.15f);

        // A sub-menu's chevron in the accent, right of its text, near the menu's right side.
        const auto subText = qvtest::pixelsWhere (image, row (subMenu), greyText);
        const auto chevron = qvtest::pixelsWhere (image, row (subMenu), accent);
        ASSERT_GT (subText.count, 20);
        ASSERT_GT (chevron.count, 5);
        EXPECT_GT (chevron.bounds.getX(), subText.bounds.getRight() + juce::roundToInt (4 * scale));
        EXPECT_GT (chevron.bounds.getX(), row (subMenu).getRight() - juce::roundToInt (24 * scale));
        EXPECT_NEAR (chevron.bounds.getCentreY(), row (subMenu).getCentreY(), 1.5 * scale);

        preview.setLookAndFeel (nullptr);
    }
}
