// DICE, UNDO and REDO, and the knob glide after a roll.
#include "PluginEditor.h"

#include "CurveComponent.h"
#include "GLPlatform.h"
#include "PluginProcessor.h"
#include "RollWave.h"

#include <cmath>

namespace wave = qv::rollwave;

namespace
{
// The scale of the display that holds most of the component; 1 when there is none.
float displayScaleOf (const juce::Component& c)
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (c.getScreenBounds()))
        return (float) display->scale;

    return 1.0f;
}
} // namespace

// Kick, freeze the knobs' drawn positions, pulse and ripple, sweep lights, then the roll posted
// to the message queue: the click returns at once and the roll runs when the queue gets to it.
void QuorvelAudioProcessorEditor::diceClicked()
{
    diceButton.flash = 1.0f;
    diceButton.repaint();

    // Every knob keeps drawing what it shows now until the wave reaches it (at rest, no change
    // at all). A knob still gliding from an earlier roll starts again from its value.
    rollStartPositions.assign (sweepKnobs.size(), 0.0f);

    for (size_t i = 0; i < sweepKnobs.size(); ++i)
        if (auto* knob = sweepKnobs[i])
            rollStartPositions[i] = wave::knobPosition (knob->slider);

    for (size_t i = 0; i < sweepKnobs.size(); ++i)
        if (auto* knob = sweepKnobs[i])
            wave::freeze (knob->slider, rollStartPositions[i]);

    const auto centre = juce::Point<int> (diceButton.getWidth() / 2, diceButton.getHeight() / 2);
    const auto origin = content.getLocalPoint (&diceButton, centre).toFloat();
    const auto colour = juce::Colour::fromHSV (std::fmod (diceButton.hue, 1.0f), 0.62f, 1.0f, 1.0f);

    const auto triggerPulse = [this, origin, colour]
    {
        auto& pulse = rollPulses[(size_t) nextRollPulse];
        pulse.trigger (origin, colour, qv::roll::pulseArea);
        nextRollPulse = (nextRollPulse + 1) % (int) rollPulses.size();
        return pulse.motion();
    };

    if (rippleOverlay.canAddWave())
    {
        rippleOverlay.addWave (triggerPulse(), colour);
    }
    else if (! qv::gl::surfaceCanBeTransparent())
    {
        // The ripple could only cover the panel in black here: no picture of the panel is made
        // for it, and the software pulse shows from the first frame.
        rippleOverlay.stop();
        rippleOverlay.setVisible (false);
        triggerPulse();
    }
    else
    {
        // A fresh picture of the plain panel, without the overlay in it.
        rippleOverlay.stop();
        rippleOverlay.setVisible (false);

        const auto scale = wave::snapshotScale (uiScale, displayScaleOf (*this));
        const auto snapshot = content.createComponentSnapshot (content.getLocalBounds(), true, scale);

        rippleOverlay.start (snapshot, origin, colour, triggerPulse());
        rippleOverlay.setVisible (true);
        rippleOverlay.toFront (false);
    }

    // Restarted behind the new pulse's timer: a sweep tick that came before the pulse's first
    // would find no wave running and land every knob on the value the roll is about to change.
    if (! sweepLights.centres.empty())
    {
        sweepLights.stopTimer();
        sweepLights.startTimer (16);
    }

    // The window may close before the queue gets to the roll: then nothing is rolled.
    juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<QuorvelAudioProcessorEditor> (this)]
    {
        if (editor == nullptr)
            return;

        editor->audioProcessor.randomisePatch();
        editor->syncAfterPatchChange ("RANDOM");
    });
}

// A step through the history restores a whole state; at either end nothing changed, and the
// window stays as it is. No animation: a knob still gliding glides on to its restored value.
void QuorvelAudioProcessorEditor::undoClicked()
{
    if (audioProcessor.undoPatch())
        syncAfterPatchChange ("RANDOM");
}

void QuorvelAudioProcessorEditor::redoClicked()
{
    if (audioProcessor.redoPatch())
        syncAfterPatchChange ("RANDOM");
}

// After a roll or a history step: curve views, the preset box (the roll's text, or the preset an
// undo came back to), UNDO and REDO, the impulse-response list, then what every whole-state
// change brings up to date.
void QuorvelAudioProcessorEditor::syncAfterPatchChange (const juce::String& presetBoxText)
{
    refreshCurveViews();

    // Undoing every roll gives back the preset loaded before them: the box names it again.
    detachedBoxText = presetBoxText;
    if (! stateIsRolled())
        if (! audioProcessor.getStateProperty ("presetName").isVoid())
            presetManager.readCurrentFromState();
    showPresetInBox();

    undoButton.setEnabled (audioProcessor.canUndoPatch());
    redoButton.setEnabled (audioProcessor.canRedoPatch());

    rebuildIrList();
    afterPresetLoad();
}

// The sweep lights' report for knob index: its drawn position glides from where it stood at the
// click to its value as the wave passes it, and lands once the wave is past.
void QuorvelAudioProcessorEditor::knobGlide (int index, float arrival)
{
    if ((size_t) index >= sweepKnobs.size() || sweepKnobs[(size_t) index] == nullptr)
        return;

    auto& slider = sweepKnobs[(size_t) index]->slider;

    // The lists are rebuilt together; a missing start is where the knob stands.
    const auto from = (size_t) index < rollStartPositions.size() ? rollStartPositions[(size_t) index]
                                                                 : wave::knobPosition (slider);
    wave::glide (slider, from, arrival);
}
