// Pictures of the curve editor overlay open on a bent curve with its interpolation list open, at
// the smallest window scale and on a high-density display, in both palettes: artefacts to look at
// (build/snapshots), with a check that the big view draws in the palette's accent.
#include "CurveDialogs.h"
#include "SnapshotCatalogue.h"

#include <gtest/gtest.h>

TEST (EditorCurvesSnapshot, OverlayWithABentCurveAndTheInterpolationList)
{
    const auto* entry = qv::snapshot::findEntry ("editor");
    ASSERT_NE (entry, nullptr);

    const struct
    {
        const char* name;
        float uiScale, density;
        bool alert;
    } shots[] {
        { "curve-editor-green-0.75", 0.75f, 1.0f, false },
        { "curve-editor-alert-0.75", 0.75f, 1.0f, true },
        { "curve-editor-green-x2", 1.0f, 2.0f, false },
        { "curve-editor-alert-x2", 1.0f, 2.0f, true },
    };

    for (const auto& shot : shots)
    {
        SCOPED_TRACE (shot.name);
        juce::NamedValueSet options;
        options.set ("uiScale", shot.uiScale);
        options.set ("curveEditor", 3);
        options.set ("interpMenu", 1);

        const auto image = qv::snapshot::renderEntry (*entry, options, shot.density, shot.alert);
        ASSERT_TRUE (image.isValid());

        // The big view, (40, 74, 900, 716) on the canvas: its trace is the accent's hue.
        const auto view = juce::Rectangle<float> (40.0f, 74.0f, 900.0f, 716.0f)
                              .transformedBy (juce::AffineTransform::scale (shot.uiScale * shot.density))
                              .toNearestInt();
        int red = 0, green = 0;
        for (int y = view.getY(); y < view.getBottom(); y += 2)
            for (int x = view.getX(); x < view.getRight(); x += 2)
            {
                const auto c = image.getPixelAt (x, y);
                red = juce::jmax (red, (int) c.getRed() - (int) c.getGreen());
                green = juce::jmax (green, (int) c.getGreen() - (int) c.getRed());
            }
        EXPECT_GT (shot.alert ? red : green, 60);
        EXPECT_LT (shot.alert ? green : red, 20);

        EXPECT_TRUE (qv::snapshot::saveArtefact (image, shot.name).existsAsFile());
    }
}

TEST (EditorCurvesSnapshot, LoadMenuEmptyAndWithShapes)
{
    QuorLookAndFeel lnf;
    juce::Array<juce::File> shapes;
    for (auto* name : { "A", "Bright Fall", "Shape10", "Shape2" })
        shapes.add (juce::File ("/nowhere/Curves").getChildFile (juce::String (name) + ".quorcurve"));

    for (bool alert : { false, true })
    {
        qv::snapshot::ScopedPalette palette (alert, lnf);
        const auto tag = juce::String (alert ? "-alert" : "-green") + "-x2";

        for (const auto& [menu, name] : { std::pair { qv::CurveDialogs::loadMenu (1, {}), "curve-load-menu-empty" },
                                          { qv::CurveDialogs::loadMenu (3, shapes), "curve-load-menu" } })
        {
            qv::snapshot::PopupMenuPreview preview (menu, qv::CurveDialogs::firstShapeId + 1);
            preview.setLookAndFeel (&lnf);
            EXPECT_TRUE (qv::snapshot::saveArtefact (qv::snapshot::render (preview, 2.0f), name + tag).existsAsFile());
            preview.setLookAndFeel (nullptr);
        }
    }
}

TEST (EditorCurvesSnapshot, SaveDialog)
{
    QuorLookAndFeel lnf;

    for (bool alert : { false, true })
    {
        qv::snapshot::ScopedPalette palette (alert, lnf);
        auto dialog = qv::CurveDialogs::makeSaveDialog (2);
        dialog->setLookAndFeel (&lnf);
        EXPECT_GT (dialog->getWidth(), 0);
        EXPECT_TRUE (qv::snapshot::saveArtefact (qv::snapshot::render (*dialog, 2.0f),
                                                 juce::String ("curve-save-dialog") + (alert ? "-alert" : "-green") + "-x2")
                         .existsAsFile());
        dialog->setLookAndFeel (nullptr);
    }
}
