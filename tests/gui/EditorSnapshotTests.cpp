// Pictures of the whole editor at its default scale and at 1, on a normal and a high-density
// display, in both palettes: artefacts to look at (build/snapshots), not pixel oracles.
#include "SnapshotCatalogue.h"

#include <gtest/gtest.h>

namespace
{
// The strongest red and green in an area: the phosphor screens draw in the palette's accent.
std::pair<int, int> redAndGreen (const juce::Image& image, juce::Rectangle<int> area)
{
    int red = 0, green = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
        {
            const auto c = image.getPixelAt (x, y);
            red = juce::jmax (red, (int) c.getRed() - (int) c.getGreen());
            green = juce::jmax (green, (int) c.getGreen() - (int) c.getRed());
        }
    return { red, green };
}
} // namespace

TEST (EditorSnapshot, WholeEditorAtItsScalesAndPalettes)
{
    const auto* entry = qv::snapshot::findEntry ("editor");
    ASSERT_NE (entry, nullptr);

    struct Shot
    {
        const char* name;
        float uiScale, density;
        bool alert, sectionsOn;
    };
    const Shot shots[] {
        { "editor-green-0.75", 0.75f, 1.0f, false, false },
        { "editor-green-1.0", 1.0f, 1.0f, false, true },
        { "editor-alert-1.0", 1.0f, 1.0f, true, true },
        { "editor-green-x2", 1.0f, 2.0f, false, true },
        { "editor-alert-x2", 1.0f, 2.0f, true, false },
    };

    for (const auto& shot : shots)
    {
        SCOPED_TRACE (shot.name);
        juce::NamedValueSet options;
        options.set ("uiScale", shot.uiScale);
        if (shot.sectionsOn)
            for (auto* id : { "flton", "envon", "iron" })
                options.set (id, 1);

        const auto image = qv::snapshot::renderEntry (*entry, options, shot.density, shot.alert);
        const auto pixels = shot.uiScale * shot.density;
        EXPECT_EQ (image.getWidth(), juce::roundToInt (juce::roundToInt (980.0f * shot.uiScale) * shot.density));
        EXPECT_EQ (image.getHeight(), juce::roundToInt (juce::roundToInt (876.0f * shot.uiScale) * shot.density));

        // The response display, (30, 134, 516, 150) on the canvas, glows in the palette's accent.
        const auto screen = juce::Rectangle<float> (30.0f, 134.0f, 516.0f, 150.0f)
                                .transformedBy (juce::AffineTransform::scale (pixels))
                                .getSmallestIntegerContainer();
        const auto [red, green] = redAndGreen (image, screen);
        EXPECT_GT (shot.alert ? red : green, 60);
        EXPECT_LT (shot.alert ? green : red, 20);

        EXPECT_TRUE (qv::snapshot::saveArtefact (image, shot.name).existsAsFile());
    }
}
