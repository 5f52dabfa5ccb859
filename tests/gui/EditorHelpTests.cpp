// Help mode in the editor: what the pointer finds on the canvas, the bubble's text, size and
// place, the "?" switch, overlays and other windows in front of the canvas, and pictures of the
// bubble over a knob near the window's right edge.
#include "EditorTestKit.h"

#include "HelpLookup.h"
#include "HelpTexts.h"
#include "SnapshotKit.h"

#include <gtest/gtest.h>

namespace
{
using Editor = QuorvelAudioProcessorEditor;

juce::String param (const char* id) { return quorvel::helpForParam (id); }
juce::String widget (const char* key) { return quorvel::helpForWidget (key); }

// The window point over canvas point (x, y): the middle of that logical unit.
juce::Point<float> canvasPoint (Editor& e, float x, float y)
{
    return e.getLocalPoint (&e.content, juce::Point<float> (x + 0.5f, y + 0.5f));
}

void helpOn (Editor& e, bool on)
{
    e.helpButton.setToggleState (on, juce::sendNotification);
}
} // namespace

//==============================================================================
TEST_F (EditorFixture, HelpFindsTheTextOfWhatIsUnderThePointer)
{
    auto& e = open();

    struct Case
    {
        const char* what;
        float x, y;            // canvas units
        juce::String expected;
    };

    const Case cases[] {
        { "cutoff knob", 84, 338, param ("cutoff") },
        { "cutoff knob's margin, top left", 50, 304, param ("cutoff") },
        { "cutoff knob's margin, bottom right", 117, 371, param ("cutoff") },
        { "just outside the margin", 49, 303, {} },
        { "envelope DEPTH: its own text", 872, 417, param ("envdepth") },
        { "mix knob", 632, 170, param ("mix") },
        { "curve RATE knob", 650, 673, param ("c1rate") },
        { "curve TRIG knob", 850, 747, param ("c1trig") },
        { "curve MUTE", 828, 813, param ("c5off") },
        { "curve EDIT", 672, 813, widget ("edit") },
        { "curve 3's chip", 306, 620, widget ("chip") },
        { "curve view", 300, 740, widget ("curve") },
        { "response display", 200, 200, widget ("display") },
        { "preset box", 450, 57, widget ("preset") },
        { "preset arrow", 357, 57, {} },
        { "SAVE", 660, 57, widget ("save") },
        { "SAVE AS", 770, 57, widget ("saveas") },
        { "BROWSE", 865, 57, {} },
        { "?", 899, 57, widget ("help") },
        { "undo's hit square", 219, 57, widget ("undo") },
        { "dice's hit square", 256, 57, widget ("dice") },
        { "redo's hit square", 293, 57, widget ("redo") },
        { "undo's square inside the dice's bounds", 231, 57, widget ("undo") },
        { "redo's square inside the dice's bounds", 280, 57, widget ("redo") },
        { "between the squares", 237, 57, {} },
        { "dice's bounds above its square", 256, 34, {} },
        { "SOFT CLIP", 840, 150, param ("clip") },
        { "AUTO LEVEL", 840, 190, param ("autolevel") },
        { "KEY", 515, 120, param ("keyon") },
        { "FILTER", 630, 240, param ("flton") },
        { "filter type", 720, 240, param ("flttype") },
        { "ENVELOPE", 630, 358, param ("envon") },
        { "RETRIG", 720, 358, param ("envretrig") },
        { "IR", 612, 476, param ("iron") },
        { "LOAD", 665, 476, widget ("irload") },
        { "impulse-response box", 800, 476, widget ("irbox") },
        { "impulse-response arrow", 886, 476, {} },
        { "MATRIX tab", 945, 400, widget ("matrix") },
        { "LOAD SHAPE", 750, 620, {} },
        { "resonator field", 300, 500, {} },
        { "LOGO", 100, 25, {} },
        { "top left corner", 0, 0, {} },
        { "bottom right corner", 979, 875, {} },
        { "left of the window", -20, 300, {} },
        { "below the window", 300, 900, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (e.helpTextAt (canvasPoint (e, c.x, c.y)), c.expected) << c.what;
}

TEST_F (EditorFixture, HelpBubbleShowsBesideThePointerAndStaysWhileTheTextStays)
{
    auto& e = open();
    const auto& bubble = e.helpBubble;

    e.updateHelpAt (canvasPoint (e, 84, 338));
    EXPECT_FALSE (bubble.isVisible()) << "help mode is off";
    EXPECT_TRUE (e.helpKey.isEmpty());

    helpOn (e, true);
    EXPECT_TRUE (e.helpMode);
    EXPECT_FALSE (bubble.isVisible()) << "switching on shows nothing by itself";

    const auto pointer = canvasPoint (e, 84, 338);
    e.updateHelpAt (pointer);
    ASSERT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.text, param ("cutoff"));
    EXPECT_EQ (e.helpKey, param ("cutoff"));
    EXPECT_EQ (bubble.getParentComponent(), &e);
    EXPECT_EQ (bubble.getBounds(), juce::Rectangle<int> ((int) pointer.x + 16, (int) pointer.y + 18, 278,
                                                          quorvel::helpBubbleSize (bubble.attributed()).y));
    EXPECT_GT (bubble.getHeight(), 60);
    const auto shown = bubble.getBounds();

    // Within the knob and its margin the bubble stays put.
    e.updateHelpAt (canvasPoint (e, 60, 312));
    EXPECT_EQ (bubble.getBounds(), shown);

    // Chip to chip: the same text, so the bubble does not move.
    e.updateHelpAt (canvasPoint (e, 140, 615));
    const auto overChip = bubble.getBounds();
    EXPECT_NE (overChip, shown);
    e.updateHelpAt (canvasPoint (e, 350, 625));
    EXPECT_EQ (bubble.getBounds(), overChip);

    // Over BROWSE there is no text: the bubble hides.
    e.updateHelpAt (canvasPoint (e, 865, 57));
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_TRUE (e.helpKey.isEmpty());
}

TEST_F (EditorFixture, HelpSwitchedOffHidesTheBubbleAtOnceAndOnAgainShowsItAtItsFormerSize)
{
    auto& e = open();
    helpOn (e, true);
    e.updateHelpAt (canvasPoint (e, 899, 57));
    ASSERT_TRUE (e.helpBubble.isVisible());
    EXPECT_EQ (e.helpBubble.text, widget ("help"));
    const auto size = e.helpBubble.getBounds().getBottomRight() - e.helpBubble.getPosition();

    helpOn (e, false);
    EXPECT_FALSE (e.helpMode);
    EXPECT_FALSE (e.helpBubble.isVisible());
    EXPECT_TRUE (e.helpKey.isEmpty());
    EXPECT_EQ (e.helpBubble.text, widget ("help")) << "the bubble keeps its last text";

    // Off, the timer's step does nothing.
    e.updateHelpUnderMouse();
    e.updateHelpAt (canvasPoint (e, 899, 57));
    EXPECT_FALSE (e.helpBubble.isVisible());

    // A bubble measured once keeps its size when the same text comes back.
    e.helpBubble.setSize (size.x, size.y + 7);
    helpOn (e, true);
    e.updateHelpAt (canvasPoint (e, 899, 57));
    EXPECT_TRUE (e.helpBubble.isVisible());
    EXPECT_EQ (e.helpBubble.getHeight(), size.y + 7);
}

TEST_F (EditorFixture, HelpBubbleIsPulledInsideTheWindowNearItsEdges)
{
    auto& e = open();
    helpOn (e, true);
    const auto& bubble = e.helpBubble;

    // Curve DEPTH near the right edge: the bubble ends 4 pixels inside the window.
    e.updateHelpAt (canvasPoint (e, 850, 673));
    ASSERT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.getRight(), e.getWidth() - 4);
    EXPECT_LT (bubble.getX(), (int) canvasPoint (e, 850, 673).x);

    // MUTE near the bottom: pulled up to end 4 pixels above the bottom.
    e.updateHelpAt (canvasPoint (e, 890, 820));
    ASSERT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.getRight(), e.getWidth() - 4);
    EXPECT_EQ (bubble.getBottom(), e.getHeight() - 4);
}

TEST_F (EditorFixture, HelpBubbleInANarrowWindowStartsAtTheLeftEdge)
{
    auto& e = open();
    e.setSize (280, 250);
    ASSERT_NEAR (e.uiScale, 250.0f / 876.0f, 1.0e-6f);
    helpOn (e, true);

    e.updateHelpAt (canvasPoint (e, 899, 57));
    ASSERT_TRUE (e.helpBubble.isVisible());
    EXPECT_EQ (e.helpBubble.getX(), 4);
    EXPECT_EQ (e.helpBubble.getWidth(), 278);
    EXPECT_GT (e.helpBubble.getRight(), e.getWidth()) << "narrower than 282: the bubble runs past the edge";
}

TEST_F (EditorFixture, HelpExplainsOnlyWhatIsVisibleWithAnOverlayOpen)
{
    auto& e = open();
    helpOn (e, true);
    const auto knob = canvasPoint (e, 84, 338);
    ASSERT_EQ (e.helpTextAt (knob), param ("cutoff"));

    // The curve editor covers the whole canvas; its own controls have no text.
    e.curveOverlay.setVisible (true);
    EXPECT_TRUE (e.helpTextAt (knob).isEmpty());
    EXPECT_TRUE (e.helpTextAt (canvasPoint (e, 899, 57)).isEmpty());
    e.updateHelpAt (knob);
    EXPECT_FALSE (e.helpBubble.isVisible());
    e.curveOverlay.setVisible (false);

    // The browser covers all but a margin: the MATRIX tab beside it still explains itself.
    e.presetBrowser.setVisible (true);
    const auto browser = e.presetBrowser.getBoundsInParent().toFloat();
    ASSERT_TRUE (browser.contains (knob));
    EXPECT_TRUE (e.helpTextAt (knob).isEmpty());
    const auto tab = canvasPoint (e, 950, 400);
    ASSERT_FALSE (browser.contains (tab));
    EXPECT_EQ (e.helpTextAt (tab), widget ("matrix"));
    e.presetBrowser.setVisible (false);
    EXPECT_EQ (e.helpTextAt (knob), param ("cutoff"));

    // The open drawer lies right of the canvas: the canvas still explains itself, the drawer's
    // rows have no text. While it slides the frame pictures the canvas where it is.
    e.drawerProgress = 1.0f;
    e.drawerOpen = true;
    e.matrixOverlay.setVisible (true);
    e.matrixOverlay.toBack();
    e.applyEditorSize();
    e.resized();
    const auto drawerRow = canvasPoint (e, 980 + 60, 108);
    ASSERT_TRUE (e.matrixOverlay.getBoundsInParent().toFloat().contains (drawerRow));
    EXPECT_TRUE (e.helpTextAt (drawerRow).isEmpty());
    EXPECT_EQ (e.helpTextAt (canvasPoint (e, 84, 338)), param ("cutoff"));
    EXPECT_EQ (e.helpTextAt (canvasPoint (e, 945, 400)), widget ("matrix"));
    e.drawerFrame.setBounds (e.getLocalBounds());
    e.drawerFrame.setVisible (true);
    EXPECT_EQ (e.helpTextAt (canvasPoint (e, 84, 338)), param ("cutoff"));
}

TEST_F (EditorFixture, HelpFollowsTheRealPointerAndHidesUnderAWindowInFront)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";

    auto& e = open();
    e.setTopLeftPosition (40, 40);
    e.addToDesktop (0);
    e.setVisible (true);
    helpOn (e, true);

    const auto knobOnScreen = e.localPointToGlobal (canvasPoint (e, 84, 338)).roundToInt();
    juce::Desktop::setMousePosition (knobOnScreen);

    if (juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() != knobOnScreen)
    {
        e.removeFromDesktop();
        GTEST_SKIP() << "the display does not let the pointer be moved";
    }

    e.updateHelpUnderMouse();
    EXPECT_TRUE (e.helpBubble.isVisible());
    EXPECT_EQ (e.helpBubble.text, param ("cutoff"));

    // A window of this program over the knob (a dialog, a box's list) hides what is beneath it.
    juce::Component dialog;
    dialog.setBounds (juce::Rectangle<int> (200, 200).withCentre (knobOnScreen));
    dialog.addToDesktop (0);
    dialog.setVisible (true);
    dialog.toFront (false);
    e.updateHelpUnderMouse();
    EXPECT_FALSE (e.helpBubble.isVisible());

    dialog.removeFromDesktop();
    e.updateHelpUnderMouse();
    EXPECT_TRUE (e.helpBubble.isVisible());
    e.removeFromDesktop();
}

//==============================================================================
TEST_F (EditorFixture, HelpBubbleOverAKnobNearTheRightEdgeSnapshots)
{
    for (const bool alert : { false, true })
    {
        for (const float scale : { 1.0f, 2.0f })
        {
            auto& e = open();
            qv::snapshot::ScopedPalette palette (alert, e.lnf);
            helpOn (e, true);
            // Curve 1's DEPTH knob, three quarters of the way across and down the window.
            e.updateHelpAt (canvasPoint (e, 850, 673));
            ASSERT_TRUE (e.helpBubble.isVisible());

            const auto image = qv::snapshot::render (e, scale);
            EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) e.getWidth() * scale));
            const auto name = juce::String ("editor-help-bubble-") + (alert ? "red" : "green") + "-x"
                              + juce::String ((int) scale);
            EXPECT_TRUE (qv::snapshot::saveArtefact (image, name).existsAsFile()) << name;
            // And the bubble close up, with the pointer's place marked, to read its text and margins.
            auto close = image.createCopy();
            {
                juce::Graphics g (close);
                const auto mouse = canvasPoint (e, 850, 673) * scale;
                g.setColour (juce::Colours::white);
                g.drawLine (mouse.x - 6.0f * scale, mouse.y, mouse.x + 6.0f * scale, mouse.y, scale);
                g.drawLine (mouse.x, mouse.y - 6.0f * scale, mouse.x, mouse.y + 6.0f * scale, scale);
            }
            const auto around = (e.helpBubble.getBounds().toFloat().expanded (24.0f) * scale).toNearestInt();
            qv::snapshot::saveArtefact (close.getClippedImage (around.getIntersection (close.getBounds())),
                                        name + "-close");

            // The bubble's dark face is painted where it sits (in its margin, clear of the text).
            const auto& b = e.helpBubble;
            const auto inside = (juce::Point<float> ((float) b.getX() + 4.0f, (float) b.getBounds().getCentreY()) * scale).toInt();
            const auto face = image.getPixelAt (inside.x, inside.y);
            EXPECT_LT (face.getBrightness(), 0.35f) << name;
            // The palette goes back on this editor's look-and-feel here; the next opening replaces it.
        }
    }
}

// The window shows its tooltips (a preset name cut short in its box among them), but none while
// help mode's bubble explains what is under the pointer.
TEST_F (EditorFixture, TooltipsShowOutsideHelpModeOnly)
{
    auto& e = open();
    const auto longName = juce::String::repeatedString ("Long evolving shimmer ", 5).trim();
    e.presetBox.setText (longName, juce::dontSendNotification);
    auto* boxText = dynamic_cast<juce::Label*> (e.presetBox.getChildComponent (0));
    ASSERT_NE (boxText, nullptr);
    EXPECT_EQ (boxText->getTooltip(), longName);

    // JUCE shows tooltips only while the program is in the foreground, which a test cannot count on.
    const auto shown = [&e] (juce::Component& c, const juce::String& tip)
    { return e.tooltips.getTipFor (c) == (juce::Process::isForegroundProcess() ? tip : juce::String()); };
    EXPECT_TRUE (shown (e.browseButton, "Browse the library"));
    EXPECT_TRUE (shown (*boxText, longName));

    helpOn (e, true);
    ASSERT_TRUE (e.helpMode);
    EXPECT_EQ (e.tooltips.getTipFor (e.browseButton), juce::String());
    EXPECT_EQ (e.tooltips.getTipFor (*boxText), juce::String());

    helpOn (e, false);
    EXPECT_TRUE (shown (e.browseButton, "Browse the library"));
}
