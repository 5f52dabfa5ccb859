// The editor's sizing and layout: the size it opens at, the scale it saves, where every child
// goes at two scales, the passes it skips, and the section dimming of a full layout pass.
#include "EditorTestKit.h"
#include "WidgetTestKit.h"

#include "CurveComponent.h"
#include "ModChip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Editor = QuorvelAudioProcessorEditor;
using R = juce::Rectangle<int>;

float storedScaleOf (QuorvelAudioProcessor& p)
{
    return (float) (double) p.getStateProperty ("uiScale");
}

// The same value of the same type, a NaN being the same as a NaN.
bool sameValue (const juce::var& a, const juce::var& b)
{
    if (a.isDouble() && b.isDouble() && std::isnan ((double) a))
        return std::isnan ((double) b);
    return a.equalsWithSameType (b);
}
} // namespace

//==============================================================================
TEST_F (EditorFixture, OpensAtTheSavedScaleWithinTheDisplay)
{
    struct Case
    {
        const char* what;
        juce::var saved;       // void: no "uiScale" in the state
        R display;
        int width, height;
        float scale; // what the window shows: min (height / 876, width / 980)
    };

    const Case cases[] {
        { "no scale saved", juce::var(), { 0, 25, 1920, 1055 }, 735, 657, 0.75f },
        // 656 / 876 = 0.7488584 < 734 / 980 = 0.7489796.
        { "no display (1280 x 800)", juce::var(), { 0, 0, 1280, 800 }, 734, 656, 0.7488584f },
        // 613 / 876 = 0.6997717.
        { "saved 0.7", 0.7, { 0, 0, 2560, 1415 }, 686, 613, 0.6997717f },
        // 394 / 876 = 0.4497717.
        { "saved 0.2", 0.2, { 0, 0, 2560, 1415 }, 441, 394, 0.4497717f },
        { "saved NaN", std::numeric_limits<double>::quiet_NaN(), { 0, 25, 1920, 1055 }, 735, 657, 0.75f },
        { "saved far beyond float", 1.0e300, { 0, 0, 8000, 5000 }, 1960, 1752, 2.0f },
        { "saved as text that is no number", "big", { 0, 0, 2560, 1415 }, 441, 394, 0.4497717f },
        // 1.0 fits 1280 x 1024 (880 / 876 > 1): 980 x 876.
        { "saved 1.0", 1.0, { 0, 0, 1280, 1024 }, 980, 876, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.saved.isVoid())
            processor.apvts.state.removeProperty ("uiScale", nullptr);
        else
            processor.setStateProperty ("uiScale", c.saved);

        auto& e = open (c.display);
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);
        EXPECT_NEAR (e.uiScale, c.scale, 1.0e-6f);
        // The state keeps what was chosen: a scale the window is fitted to is this window's alone.
        EXPECT_TRUE (sameValue (processor.getStateProperty ("uiScale"), c.saved));
        EXPECT_LE (e.getWidth(), e.constrainer.getMaximumWidth());
        EXPECT_LE (e.getHeight(), e.constrainer.getMaximumHeight());
        EXPECT_GE (e.getWidth(), e.constrainer.getMinimumWidth());
        EXPECT_DOUBLE_EQ (e.constrainer.getFixedAspectRatio(), 980.0 / 876.0);
    }
}

TEST_F (EditorFixture, ScaleIsSavedAndANewEditorOpensAtIt)
{
    auto& first = open ({ 0, 0, 2560, 1415 });
    first.setSize (1176, 1051);
    // min (1051 / 876 = 1.1997717, 1176 / 980 = 1.2)
    EXPECT_NEAR (storedScaleOf (processor), 1.1997717f, 1.0e-6f);

    // The state as a host saves it and restores it into a new instance.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    editor.reset();

    QuorvelAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    Editor second (restored);
    // 980 x 1.1997717 = 1175.78 -> 1176, 876 x 1.1997717 = 1051.
    EXPECT_EQ (second.getWidth(), 1176);
    EXPECT_EQ (second.getHeight(), 1051);
    EXPECT_NEAR (second.uiScale, 1.1997717f, 1.0e-6f);
}

// The steps: a window at 1.2 opened once on a 1366 x 768 screen is fitted to it for that
// launch, and opens at 1.2 again on the large screen; a size the user gives is what is saved.
TEST_F (EditorFixture, AScaleFittedToASmallerScreenIsNotSaved)
{
    processor.setStateProperty ("uiScale", 1.2);

    auto& small = open ({ 0, 0, 1366, 768 });
    EXPECT_NEAR (small.uiScale, 624.0f / 876.0f, 0.002f);
    EXPECT_EQ (small.getHeight(), 624);
    EXPECT_FLOAT_EQ (storedScaleOf (processor), 1.2f);

    auto& large = open ({ 0, 0, 1920, 1200 });
    EXPECT_NEAR (large.uiScale, 1.2f, 0.002f);
    EXPECT_EQ (large.getHeight(), 1051);

    large.setSize (882, 788);
    EXPECT_NEAR (storedScaleOf (processor), 0.9f, 0.001f);
}

//==============================================================================
// Every child of the canvas in logical units, the same at any scale; the direct children of the
// editor in window pixels.
TEST_F (EditorFixture, ChildrenAtTwoScales)
{
    auto& e = open();

    struct Place
    {
        const char* what;
        juce::Component* c;
        R bounds;
    };

    std::vector<Place> canvas {
        { "LOGO", &e.logoButton, { 24, 12, 168, 28 } },
        { "UNDO", &e.undoButton, { 192, 30, 54, 54 } },
        { "DICE", &e.diceButton, { 229, 30, 54, 54 } },
        { "REDO", &e.redoButton, { 266, 30, 54, 54 } },
        { "preset <", &e.presetPrevButton, { 341, 44, 32, 26 } },
        { "preset list", &e.presetBox, { 373, 44, 189, 26 } },
        { "preset >", &e.presetNextButton, { 562, 44, 32, 26 } },
        { "SAVE", &e.saveButton, { 614, 44, 96, 26 } },
        { "SAVE AS", &e.saveAsButton, { 718, 44, 112, 26 } },
        { "BROWSE", &e.browseButton, { 850, 44, 30, 26 } },
        { "?", &e.helpButton, { 884, 44, 30, 26 } },
        { "KEY", &e.keyButton, { 484, 110, 62, 20 } },
        { "response", &e.responseDisplay, { 30, 134, 516, 150 } },
        { "field", &e.resonatorField, { 24, 402, 528, 178 } },
        { "SOFT CLIP", &e.clipButton, { 782, 140, 116, 22 } },
        { "clip readout", &e.clipReadout, { 782, 163, 116, 13 } },
        { "AUTO LEVEL", &e.autoLevelButton, { 782, 181, 116, 22 } },
        { "level readout", &e.autoLevelReadout, { 782, 204, 116, 13 } },
        { "FILTER", &e.filterButton, { 592, 230, 84, 21 } },
        { "filter type", &e.filterTypeBox, { 684, 230, 88, 21 } },
        { "ENVELOPE", &e.envButton, { 592, 348, 92, 21 } },
        { "RETRIG", &e.retrigButton, { 692, 348, 62, 21 } },
        { "meter", &e.envMeter, { 794, 350, 104, 16 } },
        { "IR", &e.irOnButton, { 592, 466, 40, 21 } },
        { "LOAD", &e.irLoadButton, { 638, 466, 54, 21 } },
        { "IR <", &e.irPrevButton, { 698, 466, 22, 21 } },
        { "IR list", &e.irBox, { 724, 466, 148, 21 } },
        { "IR >", &e.irNextButton, { 876, 466, 22, 21 } },
        { "MATRIX", &e.matrixTab, { 928, 120, 34, 716 } },
        { "SAVE SHAPE", &e.saveShapeButton, { 600, 610, 100, 21 } },
        { "LOAD SHAPE", &e.loadShapeButton, { 708, 610, 100, 21 } },
        { "sweep lights", &e.sweepLights, { 0, 0, 980, 876 } },
        { "ripple", &e.rippleOverlay, { 0, 0, 980, 876 } },
        { "big curve", e.bigCurve.get(), { 40, 74, 900, 716 } },
        { "interpolation", &e.interpBox, { 40, 802, 120, 26 } },
        { "overlay SAVE SHAPE", &e.curveSaveButton, { 180, 802, 116, 26 } },
        { "overlay LOAD SHAPE", &e.curveLoadButton, { 306, 802, 116, 26 } },
        { "overlay DONE", &e.curveDoneButton, { 860, 802, 80, 26 } },
        { "drawer DONE", &e.drawerDoneButton, { 380, 452, 80, 26 } },
    };

    for (int k = 0; k < 5; ++k)
    {
        auto& c = e.curves[(size_t) k];
        canvas.push_back ({ "chip", c.chip.get(), { 134 + 70 * k, 610, 64, 21 } });
        canvas.push_back ({ "view", c.view.get(), { 28, 640, 556, 196 } });
        canvas.push_back ({ "EDIT", &c.edit, { 600, 802, 144, 22 } });
        canvas.push_back ({ "MUTE", &c.mute, { 756, 802, 144, 22 } });
    }

    for (int i = 0; i < 10; ++i)
    {
        auto& r = e.matrixRows[(size_t) i];
        const auto y = 96 + 34 * i;
        canvas.push_back ({ "row source", &r.source, { 20, y, 104, 24 } });
        canvas.push_back ({ "row destination", &r.destination, { 132, y, 118, 24 } });
        canvas.push_back ({ "row amount", &r.amount, { 258, y, 148, 24 } });
        canvas.push_back ({ "row M", &r.bypass, { 414, y, 24, 24 } });
        canvas.push_back ({ "row X", &r.clear, { 444, y, 24, 24 } });
    }

    // Knob, caption and readout; ring and radius for the knobs that have one.
    struct KnobPlace
    {
        const char* id;
        R knob, caption, value;
        float font;
    };
    std::vector<KnobPlace> knobPlaces;
    const char* resonator[] { "cutoff", "res", "damp", "drive", "spread" };
    for (int i = 0; i < 5; ++i)
        knobPlaces.push_back ({ resonator[i], { 56 + 101 * i, 310, 56, 56 }, { 34 + 101 * i, 370, 101, 12 },
                                { 34 + 101 * i, 382, 101, 12 }, 9.5f });
    knobPlaces.push_back ({ "mix", { 610, 148, 44, 44 }, { 586, 134, 92, 11 }, { 586, 194, 92, 11 }, 9.0f });
    knobPlaces.push_back ({ "output", { 702, 148, 44, 44 }, { 678, 134, 92, 11 }, { 678, 194, 92, 11 }, 9.0f });
    // Rows of three: pitch 102, the knob at cell + 51 - 17; rows of six: pitch 51, cell + 25 - 17.
    const char* filterRow[] { "fltfreq", "fltres", "fltmix" };
    const char* irRow[] { "irmix", "irpre", "irwidth" };
    const char* envRow[] { "envthr", "enva", "envd", "envs", "envr", "envdepth" };
    for (int i = 0; i < 3; ++i)
    {
        const auto x = 592 + 102 * i;
        knobPlaces.push_back ({ filterRow[i], { x + 34, 282, 34, 34 }, { x, 258, 102, 11 }, { x, 324, 102, 11 }, 8.5f });
        knobPlaces.push_back ({ irRow[i], { x + 34, 518, 34, 34 }, { x, 494, 102, 11 }, { x, 560, 102, 11 }, 8.5f });
    }
    for (int i = 0; i < 6; ++i)
    {
        const auto x = 592 + 51 * i;
        knobPlaces.push_back ({ envRow[i], { x + 8, 400, 34, 34 }, { x, 376, 51, 11 }, { x, 442, 51, 11 }, 8.5f });
    }
    // The six knobs of every curve share their places; they follow the fixed knobs in creation order.
    for (int n = 1; n <= 5; ++n)
    {
        for (int j = 0; j < 6; ++j)
        {
            const auto x = 600 + 100 * (j % 3);
            const auto top = j < 3 ? 641 : 715;
            knobPlaces.push_back ({ nullptr, { x + 31, top + 13, 38, 38 }, { x, top, 100, 11 }, { x, top + 53, 100, 11 }, 8.5f });
        }
    }

    const auto checkAt = [&] (int width, int height, float scale)
    {
        SCOPED_TRACE ("window " + juce::String (width) + " x " + juce::String (height));
        ASSERT_EQ (e.getWidth(), width);
        ASSERT_EQ (e.getHeight(), height);
        EXPECT_NEAR (e.uiScale, scale, 1.0e-6f);

        EXPECT_EQ (e.content.getBounds(), R (0, 0, 980, 876));
        EXPECT_EQ (e.content.getTransform(), juce::AffineTransform::scale (scale));
        EXPECT_EQ (e.curveOverlay.getBounds(), R (0, 0, 980, 876));
        EXPECT_EQ (e.curveOverlay.getTransform(), juce::AffineTransform::scale (scale));
        EXPECT_EQ (e.matrixOverlay.getBounds(), R (500, 0, 480, 876));
        EXPECT_EQ (e.matrixOverlay.getTransform(), juce::AffineTransform (scale, 0.0f, 0.0f, 0.0f, scale, 0.0f));

        for (const auto& p : canvas)
            EXPECT_EQ (p.c->getBounds(), p.bounds) << p.what;

        // The canvas lands in window pixels through its transform alone.
        EXPECT_EQ (e.getLocalArea (&e.content, R (592, 230, 84, 21)),
                   R (592, 230, 84, 21).toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer());

        size_t curveIndex = 19;
        for (const auto& p : knobPlaces)
        {
            auto* k = p.id != nullptr ? knob (p.id) : e.knobs[curveIndex++].get();
            ASSERT_NE (k, nullptr);
            SCOPED_TRACE (k->paramID.toStdString());
            EXPECT_EQ (k->knobBounds, p.knob);
            EXPECT_EQ (k->slider.getBounds(), p.knob);
            EXPECT_EQ (k->captionBounds, p.caption);
            EXPECT_EQ (k->valueLabel.getBounds(), p.value);
            EXPECT_FLOAT_EQ (k->valueLabel.getFont().getHeight(), p.font);
            if (k->ring != nullptr)
            {
                EXPECT_EQ (k->ring->getBounds(), p.knob.expanded (30));
                EXPECT_FLOAT_EQ (k->ring->radius, (float) p.knob.getWidth() / 2.0f);
            }
        }
        EXPECT_EQ (e.cutoffKnob->ring->getBounds(), R (26, 280, 116, 116));
        EXPECT_EQ (e.fltFreqKnob->ring->getBounds(), R (596, 252, 94, 94));
        EXPECT_FLOAT_EQ (e.clipReadout.getFont().getHeight(), 9.5f);

        // Panels and painting guides.
        EXPECT_EQ (e.resonatorPanel, R (14, 104, 548, 486));
        EXPECT_EQ (e.masterPanel, R (576, 104, 338, 486));
        EXPECT_EQ (e.modulatorsPanel, R (14, 604, 900, 246));
        EXPECT_EQ (std::vector<int> ({ e.barDividerX, e.barDividerTop, e.barDividerBottom, e.presetCaptionX }),
                   std::vector<int> ({ 324, 47, 67, 373 }));
        EXPECT_EQ (std::vector<int> ({ e.filterDividerY, e.envDividerY, e.irDividerY }), std::vector<int> ({ 226, 344, 462 }));

        // The browser in canvas units, inset by 40 and 36 and scaled with the canvas; in window
        // pixels the CRT overlay over everything, the resize corner in the corner and in front.
        EXPECT_EQ (e.presetBrowser.getBounds(), R (40, 36, 900, 804));
        EXPECT_EQ (e.presetBrowser.getTransform(), juce::AffineTransform::scale (e.uiScale));
        EXPECT_EQ (e.crtOverlay.getBounds(), R (0, 0, width, height));
        auto* corner = e.getChildren().getLast();
        EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (corner), nullptr);
        EXPECT_EQ (corner->getBounds(), R (width - 18, height - 18, 18, 18));
        EXPECT_TRUE (e.backdropCacheKey.isEmpty());
    };

    checkAt (735, 657, 0.75f);
    e.backdropCacheKey = "drawn";
    e.setSize (1470, 1314);
    checkAt (1470, 1314, 1.5f);
    EXPECT_EQ (e.presetBrowser.getBoundsInParent(), R (60, 54, 1350, 1206));
}

// A pass that moves nothing repaints no readout: a label repaints only when its font changes.
TEST_F (EditorFixture, APassThatChangesNothingRepaintsNoReadout)
{
    auto& e = open();
    auto& cutoff = qvtest::RepaintCounter::attach (e.cutoffKnob->valueLabel);
    auto& clip = qvtest::RepaintCounter::attach (e.clipReadout);

    e.resized();
    EXPECT_EQ (cutoff.count(), 0);
    EXPECT_EQ (clip.count(), 0);

    e.cutoffKnob->valueLabel.setFont (QuorLookAndFeel::panelFont (12.0f, true, 0.0f));
    cutoff.reset();
    e.resized();
    EXPECT_EQ (cutoff.count(), 1) << "the font went back to 9.5";
}

TEST_F (EditorFixture, PassesAtNoSizeAreSkipped)
{
    auto& e = open();
    const auto transform = e.content.getTransform();
    processor.setStateProperty ("uiScale", 0.6);

    for (const auto& size : { R (0, 0, 0, 0), R (0, 0, 0, 500), R (0, 0, 500, 0) })
    {
        e.setSize (size.getWidth(), size.getHeight());
        EXPECT_EQ (e.uiScale, 0.75f);
        EXPECT_EQ (e.content.getTransform(), transform);
        EXPECT_FALSE (e.content.getTransform().isSingularity());
        EXPECT_EQ (storedScaleOf (processor), 0.6f) << "nothing written";
    }

    e.setSize (980, 876);
    EXPECT_EQ (e.uiScale, 1.0f);
    EXPECT_EQ (storedScaleOf (processor), 1.0f);
}

// While the drawer slides, a pass only rescales: the scale and the saved value stay, and the
// drawer panel rides on the window's right edge.
TEST_F (EditorFixture, PassesDuringASlideOnlyRescale)
{
    auto& e = open();
    e.matrixRows[0].source.setBounds (1, 2, 3, 4);
    e.drawerMoving = true;
    e.drawerOpen = true;
    e.drawerProgress = 0.5f;
    e.backdropCacheKey = "drawn";
    const auto stored = processor.getStateProperty ("uiScale");

    e.applyEditorSize();
    // W = 1220 at the same scale: 915 x 657.
    EXPECT_EQ (e.getWidth(), 915);
    EXPECT_EQ (e.getHeight(), 657);
    EXPECT_EQ (e.uiScale, 0.75f);
    EXPECT_TRUE (sameValue (processor.getStateProperty ("uiScale"), stored));
    EXPECT_EQ (e.backdropCacheKey, "drawn");
    EXPECT_EQ (e.matrixOverlay.getTransform(), juce::AffineTransform (0.75f, 0.0f, 240.0f * 0.75f, 0.0f, 0.75f, 0.0f));
    EXPECT_EQ (e.matrixRows[0].source.getBounds(), R (1, 2, 3, 4)) << "the drawer's rows are not laid out";
    // The panel's right edge: (500 + 480) x 0.75 + 180 = 915, the window's right edge.
    EXPECT_EQ (e.getLocalArea (&e.matrixOverlay, e.matrixOverlay.getLocalBounds()).getRight(), 915);
}

//==============================================================================
// A section that is off is dimmed by the layout (0.38, which the component keeps as 97 / 255)
// and its rings are hidden; enablement and the rings' own alpha are the section's, not the layout's.
TEST_F (EditorFixture, ASectionThatIsOffDimsItsKnobsAndHidesTheirRings)
{
    auto& e = open();

    struct Section
    {
        const char* switchId;
        std::vector<juce::Component*> others;
        std::vector<Editor::Knob*> knobs;
    };
    const Section sections[] {
        { "flton", { &e.filterTypeBox }, { e.fltFreqKnob, e.fltResKnob, e.fltMixKnob } },
        { "envon", { &e.retrigButton }, { e.envThreshKnob, e.envAttackKnob, e.envDecayKnob, e.envSustainKnob, e.envReleaseKnob, e.envDepthKnob } },
        { "iron", {}, { e.irMixKnob, e.irPreKnob, e.irWidthKnob } },
    };
    const auto dimmed = 97.0f / 255.0f;

    for (const auto& s : sections)
    {
        for (const auto on : { false, true, false })
        {
            SCOPED_TRACE (juce::String (s.switchId) + (on ? " on" : " off"));
            // The switch's own click handler may set the enablement; the layout leaves it as it is.
            setValue (s.switchId, on ? 1.0f : 0.0f);
            std::vector<bool> enabledBefore;
            for (auto* c : s.others)
                enabledBefore.push_back (c->isEnabled());
            for (auto* k : s.knobs)
                enabledBefore.push_back (k->slider.isEnabled());
            e.resized();

            // Each switch's click disables its section's controls; only the filter's rings fade with it.
            const auto ringAlpha = on || juce::String (s.switchId) != "flton" ? 1.0f : 140.0f / 255.0f;

            size_t next = 0;
            for (auto* c : s.others)
            {
                EXPECT_NEAR (c->getAlpha(), on ? 1.0f : dimmed, 1.0e-6f);
                EXPECT_EQ (c->isEnabled(), enabledBefore[next++]);
                EXPECT_EQ (c->isEnabled(), on);
            }
            for (auto* k : s.knobs)
            {
                EXPECT_NEAR (k->slider.getAlpha(), on ? 1.0f : dimmed, 1.0e-6f);
                EXPECT_NEAR (k->valueLabel.getAlpha(), on ? 1.0f : dimmed, 1.0e-6f);
                EXPECT_EQ (k->slider.isEnabled(), enabledBefore[next++]);
                EXPECT_EQ (k->slider.isEnabled(), on);
                if (k->ring != nullptr)
                {
                    EXPECT_EQ (k->ring->isVisible(), on);
                    EXPECT_NEAR (k->ring->getAlpha(), ringAlpha, 1.0e-6f);
                }
            }
        }
    }

    // The other sections' knobs keep their rings.
    EXPECT_TRUE (e.cutoffKnob->ring->isVisible());
    EXPECT_TRUE (e.outputKnob->ring->isVisible());
}

// The knobs on screen, with one light and one glide start each, in creation order.
TEST_F (EditorFixture, SweepListHoldsTheKnobsOnScreen)
{
    auto& e = open();
    EXPECT_EQ (e.sweepKnobs.front(), e.cutoffKnob);
    EXPECT_EQ (e.sweepLights.centres.front(), juce::Point<float> (84.0f, 338.0f));
    EXPECT_EQ (e.sweepLights.centres[6], juce::Point<float> (643.0f, 299.0f)) << "fltfreq, (626, 282, 34, 34)";

    // Hidden knobs (those of the curves not selected) are not in the lists.
    ASSERT_EQ (e.sweepKnobs.size(), 25u);
    EXPECT_EQ (e.sweepKnobs.back(), e.curves[0].trig);

    // Another curve selected: its knobs take the same places.
    e.selectCurve (3);
    e.rollStartPositions.assign (e.rollStartPositions.size(), 0.5f);
    e.resized();

    ASSERT_EQ (e.sweepKnobs.size(), 25u);
    EXPECT_EQ (e.sweepKnobs.back(), e.curves[3].trig);
    EXPECT_EQ (e.sweepLights.centres.back(), juce::Point<float> (850.0f, 747.0f)) << "c4trig, (831, 728, 38, 38)";
    EXPECT_EQ (e.sweepLights.centres.size(), 25u);
    EXPECT_EQ (e.sweepLights.levels, std::vector<float> (25, 0.0f));
    EXPECT_EQ (e.rollStartPositions, std::vector<float> (25, 0.5f)) << "the knobs that stay keep their glides' starts";
}
