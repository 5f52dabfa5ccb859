// Pictures of the preset browser to look at, written to build/snapshots: a library with rows, a
// user preset selected with its detail pane, in both palettes at scale 1 and 2, at the size it has
// in a window of scale 1 and of the default scale 0.75; and a factory row selected.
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
} // namespace

TEST (PresetBrowserSnapshots, BothPalettesBothScalesAndTheDefaultWindowSize)
{
    struct Variant
    {
        const char* name;
        int width, height;
        const char* select;
    };
    const Variant variants[] {
        { "preset-browser", 980, 876, "Big Hall" },           // window scale 1
        { "preset-browser-small", 735, 657, "Big Hall" },     // window scale 0.75, the default
        { "preset-browser-factory", 980, 876, "factory:Chamber" },
    };

    for (const auto& v : variants)
        for (auto alert : { false, true })
            for (auto scale : { 1.0f, 2.0f })
            {
                juce::NamedValueSet options;
                options.set ("width", v.width);
                options.set ("height", v.height);
                options.set ("select", v.select);
                const auto image = renderBrowser (options, scale, alert);
                ASSERT_TRUE (image.isValid());
                EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) v.width * scale));

                const auto name = juce::String (v.name) + (alert ? "-red" : "-green") + "-x" + juce::String ((int) scale);
                EXPECT_TRUE (qv::snapshot::saveArtefact (image, name).existsAsFile()) << name;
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
