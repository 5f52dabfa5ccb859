// Pictures to look at, written to build/snapshots: knobs at 0, 0.5 and 1, a combo box, an open
// popup menu and the rest of the catalogue, in the green and the alert palette, at scale 1 and 2.
// Nothing here compares pixels across machines; the checks only make sure each picture was made
// and that the palette reached it.
#include "DrawingTestKit.h"
#include "SnapshotCatalogue.h"
#include "WidgetTestKit.h"

#include <gtest/gtest.h>

TEST (Snapshots, KnobsAtZeroHalfAndFull)
{
    const auto* knob = qv::snapshot::findEntry ("knob");
    ASSERT_NE (knob, nullptr);

    for (auto alert : { false, true })
        for (auto scale : { 1.0f, 2.0f })
            for (auto value : { "0", "0.5", "1" })
            {
                juce::NamedValueSet options;
                options.set ("value", value);
                const auto image = qv::snapshot::renderEntry (*knob, options, scale, alert);
                EXPECT_EQ (image.getWidth(), juce::roundToInt (56 * scale));
                EXPECT_TRUE (qv::snapshot::saveArtefact (image, qvtest::variantName (juce::String ("knob-") + value, alert, scale))
                                 .existsAsFile());
            }
}

// One case per scale: each renders the whole catalogue in both palettes (most of the time goes to
// scale 2, with four times the pixels).
class SnapshotsAtScale : public ::testing::TestWithParam<float>
{
};

TEST_P (SnapshotsAtScale, EveryCatalogueEntryInBothPalettes)
{
    const auto scale = GetParam();

    for (const auto& entry : qv::snapshot::catalogue())
    {
        const auto green = qv::snapshot::renderEntry (entry, {}, scale, false);
        const auto red = qv::snapshot::renderEntry (entry, {}, scale, true);
        EXPECT_TRUE (green.isValid()) << entry.name;
        EXPECT_TRUE (qv::snapshot::saveArtefact (green, qvtest::variantName (entry.name, false, scale)).existsAsFile());
        EXPECT_TRUE (qv::snapshot::saveArtefact (red, qvtest::variantName (entry.name, true, scale)).existsAsFile());

        // Everything but the bare knob and the entries that say so carries the accent somewhere.
        if (entry.name != "knob" && ! entry.description.contains ("(no accent)"))
        {
            EXPECT_FALSE (qvtest::samePixels (green, red)) << entry.name << " ignores the palette";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Snapshots, SnapshotsAtScale, ::testing::Values (1.0f, 2.0f),
                          [] (const ::testing::TestParamInfo<float>& info) { return "x" + std::to_string ((int) info.param); });

TEST (Snapshots, RenderingLeavesThePaletteAsItWas)
{
    const auto saved = Phosphor::current();
    qv::snapshot::renderEntry (*qv::snapshot::findEntry ("popup-menu"), {}, 1.0f, ! saved.alert);
    EXPECT_TRUE (Phosphor::current() == saved);
}
