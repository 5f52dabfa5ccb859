// Sizing and layout. Every control has a fixed rectangle in the 980 x 876 logical canvas; the
// canvas, the curve editor overlay and the drawer panel are scaled as a whole by uiScale, so a
// new scale moves nothing but a few transforms. The browser is laid out in canvas units too and
// scaled with the canvas; the CRT overlay, the help bubble, the drawer's slide frame and the
// resize corner sit in window pixels.
#include "PluginEditor.h"

#include "CurveComponent.h"
#include "EditorSizing.h"
#include "ModChip.h"
#include "ModRing.h"
#include "PluginProcessor.h"
#include "RollWave.h"

#include <cmath>
#include <limits>

using Sizing = qv::EditorSizing;

namespace
{
// Written by the layout, read by the section enablement of the refresh timer: a full layout pass
// dims a section that is off a little more than a click on its switch does.
constexpr float layoutDimmedAlpha = 0.38f;

void dimWithSection (juce::Component& c, bool on)
{
    c.setAlpha (on ? 1.0f : layoutDimmedAlpha);
}
} // namespace

//==============================================================================
float QuorvelAudioProcessorEditor::storedScale() const
{
    const auto stored = audioProcessor.getStateProperty ("uiScale");
    if (stored.isVoid())
        return Sizing::defaultScale;

    // Narrowed with care: a saved value beyond float's range must not become undefined behaviour.
    // What is not a number stays so, and applyEditorSize puts the default in its place.
    const auto value = (double) stored;
    if (! std::isfinite (value))
        return std::numeric_limits<float>::quiet_NaN();

    return (float) juce::jlimit (-1.0e6, 1.0e6, value);
}

void QuorvelAudioProcessorEditor::storeScale (float scale)
{
    audioProcessor.setStateProperty ("uiScale", (double) scale);
}

//==============================================================================
void QuorvelAudioProcessorEditor::applyEditorSize()
{
    const auto area = Sizing::displayUserArea (*this);

    Sizing::Request request;
    request.displayWidth = area.getWidth();
    request.displayHeight = area.getHeight();
    request.scale = uiScale;
    request.drawerProgress = drawerProgress;
    request.drawerOpen = drawerOpen;
    request.drawerMoving = drawerMoving;

    // Where the window stands counts too: a host's window is never made larger than its room.
    if (! drawerMoving)
        if (const auto place = Sizing::placeOf (*this))
            request.room = Sizing::room (*place, false, false);

    const auto outcome = Sizing::size (request);
    uiScale = outcome.scale;

    if (outcome.constrain)
    {
        constrainer.setFixedAspectRatio (outcome.aspect);
        constrainer.setSizeLimits (outcome.minWidth, outcome.minHeight, outcome.maxWidth, outcome.maxHeight);
        constrainer.setLargestSize (outcome.largestWidth, outcome.largestHeight);
    }

    // JUCE calls resized when the size changed.
    ownSize = { outcome.width, outcome.height };
    setBounds (getX(), getY(), outcome.width, outcome.height);
}

void QuorvelAudioProcessorEditor::placeMatrixOverlay()
{
    const auto slide = (float) Sizing::drawerWidth * Sizing::smoothstep (drawerProgress) * uiScale;
    matrixOverlay.setTransform (juce::AffineTransform (uiScale, 0.0f, slide, 0.0f, uiScale, 0.0f));
}

void QuorvelAudioProcessorEditor::resized()
{
    // A window without area would give a scale of 0 and a transform that cannot be inverted;
    // the first real size lays everything out.
    const auto windowScale = Sizing::scaleForWindow (getWidth(), getHeight(), drawerProgress);
    if (! windowScale.has_value())
        return;

    rippleOverlay.stop();

    // Outside a slide the window's size decides the scale. Only a size the user (or the host)
    // gave the window is saved: one the editor gave itself, fitted to a smaller screen or to the
    // open drawer, is for as long as the window is open.
    if (! drawerMoving)
    {
        backdropCacheKey = {};
        uiScale = *windowScale;
        if (juce::Point<int> (getWidth(), getHeight()) != ownSize)
            storeScale (uiScale);
    }

    const juce::Rectangle<int> canvas (0, 0, Sizing::logicalWidth, Sizing::logicalHeight);
    const auto scale = juce::AffineTransform::scale (uiScale);

    content.setTransform (scale);
    content.setBounds (canvas);

    sweepLights.setBounds (canvas);
    sweepLights.toFront (false);
    rippleOverlay.setBounds (canvas);
    rippleOverlay.toFront (false);

    presetBrowser.placeOver (getWidth(), getHeight(), uiScale);
    browserShield.setBounds (getLocalBounds());

    if (crtOverlay.getBounds() != getLocalBounds())
        crtOverlay.stop();
    crtOverlay.setBounds (getLocalBounds());

    curveOverlay.setTransform (scale);
    curveOverlay.setBounds (canvas);

    if (bigCurve != nullptr)
    {
        bigCurve->setBounds (40, 74, 900, 716);
        interpBox.setBounds (40, 802, 120, 26);
        curveSaveButton.setBounds (180, 802, 116, 26);
        curveLoadButton.setBounds (306, 802, 116, 26);
        curveDoneButton.setBounds (860, 802, 80, 26);
    }

    matrixOverlay.setBounds (Sizing::logicalWidth - Sizing::drawerWidth, 0, Sizing::drawerWidth, Sizing::logicalHeight);
    placeMatrixOverlay();

    // During a slide the pictures stand in for the window: nothing else moves.
    if (drawerMoving)
        return;

    for (int i = 0; i < (int) matrixRows.size(); ++i)
    {
        auto& row = matrixRows[(size_t) i];
        const auto y = 96 + 34 * i;
        row.source.setBounds (20, y, 104, 24);
        row.destination.setBounds (132, y, 118, 24);
        row.amount.setBounds (258, y, 148, 24);
        row.bypass.setBounds (414, y, 24, 24);
        row.clear.setBounds (444, y, 24, 24);
    }
    drawerDoneButton.setBounds (380, 452, 80, 26);

    layoutContent();
    rebuildSweepList();
    keepResizeCornerInFront();
    sizeResizeGrip();
}

// The corner is the window's own, like a host's frame: it resizes the window under the
// overlays too, the open browser included.
void QuorvelAudioProcessorEditor::keepResizeCornerInFront()
{
    for (auto* child : getChildren())
    {
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
        {
            child->toFront (false);
            break;
        }
    }
}

// JUCE keeps the corner 18 pixels square at every size; its lines are drawn smaller with the
// window (down to 8 pixels), so they stay clear of the partner credit near the corner.
void QuorvelAudioProcessorEditor::sizeResizeGrip()
{
    const auto grip = juce::jlimit (8, 18, juce::roundToInt (18.0f * uiScale));
    if (lnf.cornerGripSize == grip)
        return;
    lnf.cornerGripSize = grip;
    for (auto* child : getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            child->repaint();
}

//==============================================================================
void QuorvelAudioProcessorEditor::layoutContent()
{
    resonatorPanel = { 14, 104, 548, 486 };
    masterPanel = { 576, 104, 338, 486 };
    modulatorsPanel = { 14, 604, 900, 246 };
    barDividerX = 324;
    barDividerTop = 47;
    barDividerBottom = 67;
    presetCaptionX = 373;

    const auto valueFont = [] (float height) { return QuorLookAndFeel::panelFont (height, false, 0.0f); };

    // A knob's square, caption and readout; its ring 30 units outside the square, its label over
    // the readout.
    const auto placeKnob = [&valueFont] (Knob* k, juce::Rectangle<int> knob, juce::Rectangle<int> caption,
                                         juce::Rectangle<int> value, float fontHeight)
    {
        if (k == nullptr)
            return;

        k->knobBounds = knob;
        k->slider.setBounds (knob);
        k->captionBounds = caption;
        k->valueLabel.setBounds (value);
        k->valueLabel.setFont (valueFont (fontHeight));

        if (k->ring != nullptr)
        {
            k->ring->setBounds (knob.expanded (30));
            k->ring->radius = (float) knob.getWidth() / 2.0f;
            k->ring->labelArea = value - k->ring->getPosition();
        }
    };

    // Top bar.
    logoButton.setBounds (24, 12, 168, 28);
    undoButton.setBounds (192, 30, 54, 54);
    diceButton.setBounds (229, 30, 54, 54);
    redoButton.setBounds (266, 30, 54, 54);
    presetPrevButton.setBounds (341, 44, 32, 26);
    presetBox.setBounds (presetCaptionX, 44, 189, 26);
    presetNextButton.setBounds (562, 44, 32, 26);
    saveButton.setBounds (614, 44, 96, 26);
    saveAsButton.setBounds (718, 44, 112, 26);
    browseButton.setBounds (850, 44, 30, 26);
    helpButton.setBounds (884, 44, 30, 26);

    // Resonator panel: five knobs in equal columns under the response display.
    const auto& res = resonatorPanel;
    keyButton.setBounds (res.getRight() - 78, res.getY() + 6, 62, 20);
    responseDisplay.setBounds (res.getX() + 16, res.getY() + 30, res.getWidth() - 32, 150);

    const auto column = (res.getWidth() - 40) / 5;
    const auto halfColumn = (res.getWidth() - 40) / 10;
    Knob* resonatorKnobs[] { cutoffKnob, resKnob, dampKnob, driveKnob, spreadKnob };

    for (int i = 0; i < 5; ++i)
    {
        const auto x = res.getX() + 20 + column * i;
        placeKnob (resonatorKnobs[i], { x + halfColumn - 28, res.getY() + 206, 56, 56 },
                   { x, res.getY() + 266, column, 12 }, { x, res.getY() + 278, column, 12 }, 9.5f);
    }

    const auto fieldHeight = res.getHeight() - 308;
    resonatorField.setBounds (fieldHeight > 30 ? juce::Rectangle<int> (res.getX() + 10, res.getY() + 298, res.getWidth() - 20, fieldHeight)
                                               : juce::Rectangle<int>());

    // Master panel: mix and output, the two switches with their readouts, then three sections
    // in one column, each under its hairline.
    const auto& master = masterPanel;
    const auto columnX = master.getX() + 16;
    const auto columnWidth = master.getWidth() - 32;

    for (auto [k, offset] : { std::pair<Knob*, int> { mixKnob, 34 }, std::pair<Knob*, int> { outputKnob, 126 } })
    {
        const auto x = master.getX() + offset;
        placeKnob (k, { x, master.getY() + 44, 44, 44 }, { x - 24, master.getY() + 30, 92, 11 },
                   { x - 24, master.getY() + 90, 92, 11 }, 9.0f);
    }

    const auto switchX = columnX + columnWidth - 116;
    clipButton.setBounds (switchX, master.getY() + 36, 116, 22);
    clipReadout.setBounds (switchX, master.getY() + 59, 116, 13);
    autoLevelButton.setBounds (switchX, master.getY() + 77, 116, 22);
    autoLevelReadout.setBounds (switchX, master.getY() + 100, 116, 13);
    clipReadout.setFont (valueFont (9.5f));
    autoLevelReadout.setFont (valueFont (9.5f));

    // Knobs side by side over the column's width, their rings shown while the section is on.
    const auto knobRow = [&] (std::initializer_list<Knob*> row, int y, bool ringsVisible)
    {
        const auto count = (int) row.size();
        const auto pitch = columnWidth / count;
        const auto half = pitch / 2;
        int i = 0;

        for (auto* k : row)
        {
            const auto cellX = columnX + i++ * pitch;
            placeKnob (k, { cellX + half - 17, y + 26, 34, 34 }, { cellX, y + 2, pitch, 11 }, { cellX, y + 68, pitch, 11 }, 8.5f);

            if (k != nullptr && k->ring != nullptr)
                k->ring->setVisible (ringsVisible);
        }
    };

    const auto dimKnobs = [] (std::initializer_list<Knob*> row, bool on)
    {
        for (auto* k : row)
        {
            if (k != nullptr)
            {
                dimWithSection (k->slider, on);
                dimWithSection (k->valueLabel, on);
            }
        }
    };

    filterDividerY = master.getY() + 122;
    envDividerY = master.getY() + 240;
    irDividerY = master.getY() + 358;

    filterButton.setBounds (columnX, filterDividerY + 4, 84, 21);
    filterTypeBox.setBounds (columnX + 92, filterDividerY + 4, 88, 21);
    const auto filterOn = filterButton.getToggleState();
    dimWithSection (filterTypeBox, filterOn);
    dimKnobs ({ fltFreqKnob, fltResKnob, fltMixKnob }, filterOn);
    knobRow ({ fltFreqKnob, fltResKnob, fltMixKnob }, master.getY() + 152, filterOn);

    envButton.setBounds (columnX, envDividerY + 4, 92, 21);
    retrigButton.setBounds (columnX + 100, envDividerY + 4, 62, 21);
    envMeter.setBounds (columnX + columnWidth - 104, envDividerY + 6, 104, 16);
    const auto envOn = envButton.getToggleState();
    dimWithSection (retrigButton, envOn);
    dimKnobs ({ envThreshKnob, envAttackKnob, envDecayKnob, envSustainKnob, envReleaseKnob, envDepthKnob }, envOn);
    knobRow ({ envThreshKnob, envAttackKnob, envDecayKnob, envSustainKnob, envReleaseKnob, envDepthKnob },
             master.getY() + 270, envOn);

    irOnButton.setBounds (columnX, irDividerY + 4, 40, 21);
    irLoadButton.setBounds (columnX + 46, irDividerY + 4, 54, 21);
    irPrevButton.setBounds (columnX + 106, irDividerY + 4, 22, 21);
    irBox.setBounds (columnX + 132, irDividerY + 4, columnWidth - 158, 21);
    irNextButton.setBounds (columnX + columnWidth - 22, irDividerY + 4, 22, 21);
    const auto irOn = irOnButton.getToggleState();
    dimKnobs ({ irMixKnob, irPreKnob, irWidthKnob }, irOn);
    knobRow ({ irMixKnob, irPreKnob, irWidthKnob }, master.getY() + 388, irOn);

    matrixTab.setBounds (928, 120, 34, 716);

    // Modulators panel: the chips in a row, the shape buttons, and for every curve the same
    // places (only the selected curve's controls are visible).
    const auto& mods = modulatorsPanel;
    saveShapeButton.setBounds (mods.getRight() - 314, mods.getY() + 6, 100, 21);
    loadShapeButton.setBounds (mods.getRight() - 206, mods.getY() + 6, 100, 21);

    for (int k = 0; k < (int) curves.size(); ++k)
    {
        auto& c = curves[(size_t) k];

        if (c.chip != nullptr)
            c.chip->setBounds (mods.getX() + 120 + 70 * k, mods.getY() + 6, 64, 21);

        if (c.view != nullptr)
            c.view->setBounds (mods.getX() + 14, mods.getY() + 36, mods.getWidth() - 344, 196);

        Knob* rows[2][3] { { c.rate, c.div, c.depth }, { c.loop, c.polar, c.trig } };

        for (int r = 0; r < 2; ++r)
        {
            const auto top = 641 + 74 * r;

            for (int j = 0; j < 3; ++j)
            {
                const auto x = 600 + 100 * j;
                placeKnob (rows[r][j], { x + 31, top + 13, 38, 38 }, { x, top, 100, 11 }, { x, top + 53, 100, 11 }, 8.5f);
            }
        }

        c.edit.setBounds (600, 802, 144, 22);
        c.mute.setBounds (756, 802, 144, 22);
    }
}

//==============================================================================
// The knobs on screen, in creation order, with one sweep light and one glide start each.
void QuorvelAudioProcessorEditor::rebuildSweepList()
{
    const auto previous = std::move (sweepKnobs);
    sweepKnobs.clear();
    std::vector<juce::Point<float>> centres;

    for (auto& knob : knobs)
    {
        const auto& b = knob->knobBounds;

        if (b.getWidth() > 0 && b.getHeight() > 0 && knob->slider.isVisible())
        {
            sweepKnobs.push_back (knob.get());
            centres.push_back ({ (float) (b.getX() + b.getWidth() / 2), (float) (b.getY() + b.getHeight() / 2) });
        }
    }

    // A layout may come in the middle of a roll's glide (a resize, EDIT). A knob that stays
    // glides on from where it started; one that joins starts where it stands; one that leaves
    // would otherwise keep its frozen position for good, since no light reports on it any more.
    for (auto* gone : qv::rollwave::leavers (previous, sweepKnobs))
        if (gone != nullptr)
            qv::rollwave::release (gone->slider);

    rollStartPositions = qv::rollwave::carryOver (previous, rollStartPositions, sweepKnobs,
                                                  [] (Knob* k) { return qv::rollwave::knobPosition (k->slider); });
    sweepLights.levels = qv::rollwave::carryOver (previous, sweepLights.levels, sweepKnobs, [] (Knob*) { return 0.0f; });
    sweepLights.centres = std::move (centres);
}
