// The curve section (chips, the selected curve's view, knobs, EDIT and MUTE) and the curve
// editor overlay. The five curves' controls all exist for the editor's life and share one place:
// selecting a curve only shows one set and hides the others.
//
// The small views, the big view and the processor's slots each hold their own copy of a curve.
// Every edit goes to the processor at once (setCurve); the copies into the views below use
// CurveComponent::setCurve, which never calls onChange, so nothing is written back.
#include "PluginEditor.h"

#include "EditorShared.h"

#include "CurveComponent.h"
#include "ModChip.h"
#include "PluginProcessor.h"

namespace
{
constexpr int curveCount = 5;

// The interpolation box's item for a curve mode, and back: ids are the mode + 1.
int interpIdForMode (int mode) noexcept
{
    return juce::jlimit (0, 2, mode) + 1;
}

int modeForInterpId (int id) noexcept
{
    return id <= 0 ? 0 : juce::jmin (id, 3) - 1;
}
} // namespace

void QuorvelAudioProcessorEditor::selectCurve (int index)
{
    selectedCurve = juce::jlimit (0, curveCount - 1, index);

    for (int k = 0; k < curveCount; ++k)
    {
        auto& c = curves[(size_t) k];
        const auto on = k == selectedCurve;

        if (c.chip != nullptr)
        {
            c.chip->selected = on;
            c.chip->repaint();
        }

        if (c.view != nullptr)
        {
            c.view->setVisible (on);

            // The view may have missed a change made while it was hidden.
            if (on)
                c.view->setCurve (audioProcessor.readCurve (k));
        }

        for (auto* knob : { c.rate, c.div, c.depth, c.loop, c.polar, c.trig })
        {
            if (knob != nullptr)
            {
                knob->slider.setVisible (on);
                knob->valueLabel.setVisible (on);
            }
        }

        c.edit.setVisible (on);
        c.mute.setVisible (on);
    }

    // The roll's lights and glides follow the knobs now on screen.
    rebuildSweepList();
    content.repaint();
}

void QuorvelAudioProcessorEditor::openCurveEditor (int curveIndex)
{
    if (! qv::isCurveIndex (curveIndex))
        return;

    editingCurve = curveIndex;
    const auto curve = audioProcessor.readCurve (curveIndex);

    if (bigCurve != nullptr)
        bigCurve->setCurve (curve);

    interpBox.setSelectedId (interpIdForMode (curve.mode), juce::dontSendNotification);
    curveOverlay.setVisible (true);
    curveOverlay.toFront (true);
    resized();
}

void QuorvelAudioProcessorEditor::curveViewEdited (int curveIndex, const qv::Curve& curve)
{
    // The overlay covers the section while it is open, so the big view needs no copy.
    audioProcessor.setCurve (curveIndex, curve);
}

void QuorvelAudioProcessorEditor::bigCurveEdited (const qv::Curve& curve)
{
    if (! qv::isCurveIndex (editingCurve))
        return;

    // A mouse edit keeps the mode: the interpolation box stays as it is.
    audioProcessor.setCurve (editingCurve, curve);

    if (auto& view = curves[(size_t) editingCurve].view)
        view->setCurve (curve);
}

void QuorvelAudioProcessorEditor::interpChanged()
{
    if (! qv::isCurveIndex (editingCurve) || bigCurve == nullptr)
        return;

    auto curve = bigCurve->curve;
    curve.mode = modeForInterpId (interpBox.getSelectedId());

    bigCurve->setCurve (curve);
    audioProcessor.setCurve (editingCurve, curve);

    if (auto& view = curves[(size_t) editingCurve].view)
        view->setCurve (curve);
}

void QuorvelAudioProcessorEditor::curveDoneClicked()
{
    // Nothing to copy: the small view followed every edit.
    editingCurve = -1;
    curveOverlay.setVisible (false);
}

void QuorvelAudioProcessorEditor::refreshCurveViews()
{
    for (int k = 0; k < curveCount; ++k)
        if (auto& view = curves[(size_t) k].view)
            view->setCurve (audioProcessor.readCurve (k));

    if (editingCurve < 0 || bigCurve == nullptr)
        return;

    const auto curve = qv::isCurveIndex (editingCurve) ? audioProcessor.readCurve (editingCurve) : qv::Curve();
    bigCurve->setCurve (curve);

    // The new curve's mode may differ: the box shows the curve it edits, not the one before.
    interpBox.setSelectedId (interpIdForMode (curve.mode), juce::dontSendNotification);
}
