// The preset browser as the snapshot catalogue builds it (a library with rows, a preset selected
// with its detail pane), in both palettes at scale 1 and 2, at the size it has in a window of
// scale 1 and of the default scale 0.75, and with a factory row selected: drawn in the palette
// in use with its parts inside it. The pictures go to build/snapshots.
#include "DrawingTestKit.h"
#include "PresetBrowser.h"
#include "SnapshotCatalogue.h"

#include <gtest/gtest.h>

namespace
{
juce::Image renderBrowser (const juce::NamedValueSet& options, float scale, bool alert)
{
    const auto* entry = qv::snapshot::findEntry ("preset-browser");
    EXPECT_NE (entry, nullptr);
    return entry != nullptr ? qv::snapshot::renderEntry (*entry, options, scale, alert) : juce::Image();
}

// The browser inside the catalogue's sheet.
PresetBrowser* browserIn (juce::Component& sheet)
{
    for (auto* child : sheet.getChildren())
        if (auto* browser = dynamic_cast<PresetBrowser*> (child))
            return browser;
    return nullptr;
}
} // namespace

TEST (PresetBrowserSnapshots, DrawnInThePaletteInUseWithItsPartsInsideAtBothWindowSizes)
{
    struct Variant
    {
        const char* name;
        int width, height;
        const char* select;
        const char* shownName;
    };
    const Variant variants[] {
        { "preset-browser", 980, 876, "Big Hall", "Big Hall" },         // window scale 1
        { "preset-browser-small", 735, 657, "Big Hall", "Big Hall" },   // window scale 0.75, the default
        { "preset-browser-factory", 980, 876, "factory:Chamber", "Chamber" },
    };
    const auto* entry = qv::snapshot::findEntry ("preset-browser");
    ASSERT_NE (entry, nullptr);

    for (const auto& v : variants)
        for (auto alert : { false, true })
            for (auto scale : { 1.0f, 2.0f })
            {
                const auto name = juce::String (v.name) + (alert ? "-red" : "-green") + "-x" + juce::String ((int) scale);
                SCOPED_TRACE (name);
                juce::NamedValueSet options;
                options.set ("width", v.width);
                options.set ("height", v.height);
                options.set ("select", v.select);
                const auto image = renderBrowser (options, scale, alert);
                ASSERT_TRUE (image.isValid());
                EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) v.width * scale));
                qv::snapshot::saveArtefact (image, name);

                // The same sheet, built again to find its parts (the catalogue builds each anew).
                QuorLookAndFeel lnf;
                qv::snapshot::ScopedPalette palette (alert, lnf);
                auto sheet = entry->make (options);
                sheet->setLookAndFeel (&lnf);
                auto* browser = browserIn (*sheet);
                ASSERT_NE (browser, nullptr);

                // Nothing in the other palette's accent anywhere.
                EXPECT_EQ (qvtest::pixelsWhere (image, [alert] (juce::Colour c) { return qvtest::accentOf (! alert, c); }).count, 0);

                // The selected row, found through the table, carries the accent; the detail pane
                // shows its name.
                const auto row = browser->table.getSelectedRow();
                ASSERT_GE (row, 0);
                // Tinted: the accent's channel stands above the other across the row, more than in
                // the row below it.
                const auto tintOf = [&] (int r)
                {
                    const auto area = qvtest::atScale (sheet->getLocalArea (&browser->table, browser->table.getRowPosition (r, true)), scale);
                    double sum = 0.0;
                    for (int y = area.getY(); y < area.getBottom(); ++y)
                        for (int x = area.getX(); x < area.getRight(); ++x)
                        {
                            const auto c = image.getPixelAt (x, y);
                            sum += alert ? (int) c.getRed() - (int) c.getGreen() : (int) c.getGreen() - (int) c.getRed();
                        }
                    return sum / juce::jmax (1, area.getWidth() * area.getHeight());
                };
                EXPECT_GT (tintOf (row), 4.0);
                EXPECT_GT (tintOf (row), tintOf (row + 1) + 4.0);
                EXPECT_EQ (browser->nameEditor.getText(), v.shownName);

                // The browser is drawn over its whole area: its corners and centre are not the
                // window's chassis behind it.
                const auto inside = qvtest::atScale (browser->getBounds(), scale).reduced (juce::roundToInt (12 * scale));
                for (auto p : { inside.getTopLeft(), inside.getBottomRight() - juce::Point<int> (1, 1), inside.getCentre() })
                    EXPECT_NE (image.getPixelAt (p.x, p.y), QuorColours::chassis) << p.toString();

                sheet->setLookAndFeel (nullptr);
            }
}

TEST (PresetBrowserSnapshots, SelectedRowCarriesTheAccent)
{
    // The selected row ("Big Hall", second in name order after "Airy Plate") is tinted with the
    // accent: green in one palette, red in the other. Sampled inside the row, right of its name.
    juce::NamedValueSet options;
    options.set ("select", "Big Hall");
    const auto green = renderBrowser (options, 1.0f, false);
    const auto red = renderBrowser (options, 1.0f, true);

    const juce::Point<int> inRow (40 + 198 + 200, 36 + 42 + 24 + 24 + 12);
    const auto g = green.getPixelAt (inRow.x, inRow.y);
    const auto r = red.getPixelAt (inRow.x, inRow.y);
    EXPECT_GT (g.getGreen(), g.getRed()) << g.toDisplayString (true);
    EXPECT_GT (r.getRed(), r.getGreen()) << r.toDisplayString (true);

    // An unselected row further down is not tinted.
    const auto plain = green.getPixelAt (inRow.x, inRow.y + 24 * 4);
    EXPECT_LE (std::abs (plain.getGreen() - plain.getRed()), 3) << plain.toDisplayString (true);
}
