// Pictures of the curve editor overlay open on a bent curve with its interpolation list open, at
// the smallest window scale and on a high-density display, in both palettes: artefacts to look at
// (build/snapshots), with a check that the big view draws in the palette's accent; and the LOAD
// SHAPE menu and the save dialog, drawn in the palette in use with their texts in place.
#include "CurveDialogs.h"
#include "DrawingTestKit.h"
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

// The LOAD SHAPE menu, empty and with shapes, drawn in the palette in use with each line's text
// inside its row and the shape under the mouse in the accent.
TEST (EditorCurvesSnapshot, LoadMenuIsDrawnInThePaletteInUseWithEachTextInItsRow)
{
    QuorLookAndFeel lnf;
    juce::Array<juce::File> shapes;
    for (auto* name : { "A", "Bright Fall", "Shape10", "Shape2" })
        shapes.add (juce::File ("/nowhere/Curves").getChildFile (juce::String (name) + ".quorcurve"));

    for (bool alert : { false, true })
    {
        qv::snapshot::ScopedPalette palette (alert, lnf);
        const auto tag = juce::String (alert ? "-alert" : "-green") + "-x2";

        // The heading, then the shapes in their order: "Bright Fall", under the mouse, is the third line.
        for (const auto& [menu, name, highlighted] : { std::tuple { qv::CurveDialogs::loadMenu (1, {}), "curve-load-menu-empty", -1 },
                                                       { qv::CurveDialogs::loadMenu (3, shapes), "curve-load-menu", 2 } })
        {
            SCOPED_TRACE (name);
            qv::snapshot::PopupMenuPreview preview (menu, qv::CurveDialogs::firstShapeId + 1);
            preview.setLookAndFeel (&lnf);
            if (highlighted >= 0)
            {
                ASSERT_EQ (preview.getItem (highlighted).text, "Bright Fall");
            }
            qv::snapshot::saveArtefact (qvtest::renderMenuAndCheck (preview, 2.0f, alert, highlighted), name + tag);
            preview.setLookAndFeel (nullptr);
        }
    }
}

// The save dialog in both palettes: its message, name field and two buttons drawn inside the
// dialog, each button's text inside the button, the buttons standing out from the dialog, and
// nothing in the other palette's accent.
TEST (EditorCurvesSnapshot, SaveDialogDrawsItsPartsInsideItWithTheButtonsTextsInTheirButtons)
{
    QuorLookAndFeel lnf;
    constexpr float scale = 2.0f;

    for (bool alert : { false, true })
    {
        SCOPED_TRACE (alert ? "alert" : "normal");
        qv::snapshot::ScopedPalette palette (alert, lnf);
        auto dialog = qv::CurveDialogs::makeSaveDialog (2);
        dialog->setLookAndFeel (&lnf);
        const auto image = qv::snapshot::render (*dialog, scale);
        qv::snapshot::saveArtefact (image, juce::String ("curve-save-dialog") + (alert ? "-alert" : "-green") + "-x2");

        EXPECT_EQ (qvtest::pixelsWhere (image, [alert] (juce::Colour c) { return qvtest::accentOf (! alert, c); }).count, 0);

        auto* field = dialog->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (field->getText(), "Curve 3 Shape");

        std::vector<juce::Component*> parts { field };
        for (auto* child : dialog->getChildren())
            if (dynamic_cast<juce::TextButton*> (child) != nullptr)
                parts.push_back (child);
        ASSERT_EQ (parts.size(), 3u) << "the name field and two buttons";

        for (auto* part : parts)
        {
            SCOPED_TRACE (part->getName());
            EXPECT_TRUE (part->isVisible());
            EXPECT_TRUE (dialog->getLocalBounds().reduced (4).contains (part->getBounds())) << part->getBounds().toString();
        }

        // The name in the field, inside its outline.
        EXPECT_GT (qvtest::pixelsWhere (image, qvtest::atScale (field->getBounds(), scale).reduced (juce::roundToInt (2 * scale)),
                                        qvtest::lit).count,
                   20)
            << "no name in the field";

        // The two buttons: each text inside its button and centred in it, and a fill that sets
        // each apart from the dialog behind.
        for (auto* button : { parts[1], parts[2] })
        {
            SCOPED_TRACE (dynamic_cast<juce::TextButton*> (button)->getButtonText());
            const auto box = qvtest::atScale (button->getBounds(), scale);
            const auto text = qvtest::pixelsWhere (image, box, [] (juce::Colour c) { return c.getPerceivedBrightness() > 0.3f; });
            EXPECT_GT (text.count, 20);
            EXPECT_TRUE (box.reduced (juce::roundToInt (2 * scale)).contains (text.bounds)) << text.bounds.toString();
            EXPECT_NEAR (text.bounds.getCentreX(), box.getCentreX(), 2.0 * scale) << text.bounds.toString();
            EXPECT_NEAR (text.bounds.getCentreY(), box.getCentreY(), 2.0 * scale) << text.bounds.toString();

            const auto inside = image.getPixelAt (box.getX() + juce::roundToInt (6 * scale), box.getCentreY());
            const auto outside = image.getPixelAt (box.getX() - juce::roundToInt (3 * scale), box.getCentreY());
            EXPECT_GT (std::abs (inside.getPerceivedBrightness() - outside.getPerceivedBrightness()), 0.02f)
                << "button " << inside.toDisplayString (true) << " on dialog " << outside.toDisplayString (true);
        }

        // The message stands above the name field and the buttons.
        const auto message = qvtest::pixelsWhere (image, qvtest::atScale (dialog->getLocalBounds().withBottom (field->getY()), scale),
                                                  qvtest::lit);
        EXPECT_GT (message.count, 100) << "no message drawn";

        dialog->setLookAndFeel (nullptr);
    }
}
