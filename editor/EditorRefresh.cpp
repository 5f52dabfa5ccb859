// The 16 ms refresh timer and the section enablement. The editor follows the engine by polling
// its published values; every feed repaints only what changed, so an idle window costs next to
// nothing while the host keeps it open for hours.
#include "PluginEditor.h"

#include "Clock.h"
#include "CurveComponent.h"
#include "DisplayFit.h"
#include "EditorSizing.h"
#include "ModRing.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "Readouts.h"

namespace
{
using Editor = QuorvelAudioProcessorEditor;

constexpr float dimmedAlpha = 0.45f;
constexpr float dimmedRingAlpha = 0.55f;
constexpr float mutedCurveAlpha = 0.42f;
constexpr int ticksPerFitCheck = 15;

float published (const std::atomic<float>& value)
{
    return value.load (std::memory_order_relaxed);
}

float rawValue (QuorvelAudioProcessor& p, const juce::String& id, float fallback = 0.0f)
{
    if (auto* value = p.apvts.getRawParameterValue (id))
        return value->load (std::memory_order_relaxed);

    return fallback;
}

// The accent is the window's own: outside a paint the program-wide colours may be another
// window's.
void setReadout (juce::Label& label, const qv::SwitchReadout& readout, const Phosphor::Palette& palette)
{
    // Both setters repaint only on a change.
    label.setText (readout.text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, readout.accent ? palette.ink : QuorColours::inkOnDarkDim);
}

void showValue (Editor::Knob* knob, bool keyOn, float pitch)
{
    if (knob != nullptr)
        knob->valueLabel.setText (qv::valueReadout (knob->paramID, knob->slider.getValue(), keyOn, pitch),
                                  juce::dontSendNotification);
}

void enableKnob (Editor::Knob* knob, bool on)
{
    if (knob == nullptr)
        return;

    knob->slider.setEnabled (on);
    knob->slider.setAlpha (on ? 1.0f : dimmedAlpha);
    knob->valueLabel.setAlpha (on ? 1.0f : dimmedAlpha);
}

qv::RingLook lookOf (const ModRing& ring)
{
    qv::RingLook look;
    look.assigned = ring.isAssigned && ring.isAssigned();
    if (! look.assigned)
        return look;

    look.bypassed = ring.isLinkBypassed && ring.isLinkBypassed();
    look.bipolar = ring.isBipolar && ring.isBipolar();
    look.base = ring.getBasePosition ? ring.getBasePosition() : 0.0f;
    look.amount = ring.getAmount ? ring.getAmount() : 0.0f;
    look.modulated = ring.getModulatedValue ? ring.getModulatedValue() : look.base;
    look.activity = ring.getActivity ? juce::jlimit (0.0f, 1.0f, ring.getActivity()) : 0.0f;
    return look;
}

// The window's display, every fifteenth tick: shrinks the scale when the window no longer fits.
// The fitted scale is this window's alone: the saved one stays what the user chose.
void checkDisplayFit (Editor& e)
{
    using Sizing = qv::EditorSizing;
    const auto area = Sizing::displayUserArea (e);
    qv::DisplayFitSchedule schedule { e.lastDisplayArea, e.displayStableTicks };

    if (! schedule.shouldFit (area))
        return;

    // The room is measured as the resize corner measures it, so a window it sized fits.
    const auto place = Sizing::placeOf (e);
    const auto fit = qv::displayFit (area, place ? place->editor : e.getScreenBounds(), e.drawerProgress,
                                     place ? place->around : juce::BorderSize<int>());
    const auto scale = qv::shrunkScale (e.uiScale, fit);

    if (! scale.has_value())
        return;

    // The program's own window is moved back onto its display rather than shrunk where it stands
    // (the Standalone places a window it reopens by its size before its border has grown): only a
    // display too small for it makes it smaller.
    if (e.ownsWindow() && place.has_value())
    {
        const auto smaller = qv::shrunkScale (e.uiScale, qv::displayFit (area, e.drawerProgress));
        const auto kept = smaller.value_or (e.uiScale);
        const auto width = (float) Sizing::logicalWidthAt (e.drawerProgress);
        e.keepWindowOnScreen ({ juce::roundToInt (width * kept), juce::roundToInt ((float) Sizing::logicalHeight * kept) });

        if (smaller.has_value())
        {
            e.uiScale = kept;
            e.applyEditorSize();
        }
        return;
    }

    e.uiScale = *scale;
    e.applyEditorSize();
}

void feedRings (Editor& e)
{
    auto& seen = e.refreshMemory.rings;
    seen.resize (e.knobs.size());

    for (size_t i = 0; i < e.knobs.size(); ++i)
    {
        auto* ring = e.knobs[i]->ring.get();
        if (ring == nullptr)
            continue;

        // The readout is back once the ring's label no longer stands in for it, however that
        // came about (a link removed under the pointer, a ring hidden while hovered).
        e.knobs[i]->valueLabel.setVisible (! (ring->isVisible() && ring->showsLabel()));

        if (! ring->isVisible())
            continue;

        const auto look = lookOf (*ring);
        if (look.differsVisiblyFrom (seen[i]))
        {
            seen[i] = look;
            ring->repaint();
        }
    }
}

void feedEnvMeter (Editor& e)
{
    auto& meter = e.envMeter;
    meter.active = e.envButton.getToggleState();
    meter.level = qv::envMeterStep (meter.level, published (e.audioProcessor.envelopeLevel));

    if (e.refreshMemory.meterNeedsRepaint (meter.level, meter.active))
        meter.repaint();
}

void feedResonatorField (Editor& e, const qv::ResonatorParams& params)
{
    auto& field = e.resonatorField;
    auto& apvts = e.audioProcessor.apvts;
    auto* cutoff = apvts.getParameter ("cutoff");
    auto* res = apvts.getParameter ("res");

    if (cutoff != nullptr && res != nullptr)
    {
        field.cutoffNorm = cutoff->getValue();
        field.resNorm = res->getValue();
    }

    field.levelIn = juce::jlimit (0.0f, 1.0f, published (e.audioProcessor.resonatorLevel));
    field.params = params;
    field.resonator = &e.audioProcessor.resonator;
}

// The selected curve's knobs show their parameter's own texts, upper-cased.
void showCurveTexts (Editor& e)
{
    if (e.selectedCurve < 0 || e.selectedCurve >= (int) e.curves.size())
        return;

    const auto& c = e.curves[(size_t) e.selectedCurve];

    for (auto* knob : { c.rate, c.div, c.depth, c.loop, c.polar, c.trig })
    {
        if (knob == nullptr)
            continue;

        if (auto* parameter = e.audioProcessor.apvts.getParameter (knob->paramID))
        {
            const auto text = parameter->getCurrentValueAsText().toUpperCase();
            if (text != knob->valueLabel.getText())
                knob->valueLabel.setText (text, juce::dontSendNotification);
        }
    }
}

// A muted curve's view fades; RATE is live only while the division is FREE.
void showCurveStates (Editor& e)
{
    for (int k = 0; k < (int) e.curves.size(); ++k)
    {
        auto& c = e.curves[(size_t) k];

        if (c.view != nullptr)
            c.view->setAlpha (rawValue (e.audioProcessor, qv::curveParamId (k + 1, "off")) > 0.5f ? mutedCurveAlpha : 1.0f);

        if (c.rate != nullptr && c.div != nullptr)
        {
            const auto free = juce::roundToInt (c.div->slider.getValue()) == 0;
            c.rate->slider.setEnabled (free);
            c.rate->slider.setAlpha (free ? 1.0f : dimmedAlpha);
            c.rate->valueLabel.setAlpha (free ? 1.0f : dimmedAlpha);
        }
    }
}
} // namespace

//==============================================================================
// One tick: the display fit check and the look for a deleted preset every fifteenth; the alert
// blend, play-heads, rings, the response display and the envelope meter every tick; help, the
// resonator field, readouts, section enablement, the impulse-response list and the matrix rows
// every other tick.
void QuorvelAudioProcessorEditor::timerCallback()
{
    auto& p = audioProcessor;

    if (displayCheckTicks++ >= ticksPerFitCheck - 1)
    {
        displayCheckTicks = 0;

        if (isShowing() && getPeer() != nullptr && ! drawerMoving)
            checkDisplayFit (*this);

        followDeletedPreset();
    }

    stepAlertBlend (qv::Clock::nowMs());

    for (size_t k = 0; k < curves.size(); ++k)
        if (curves[k].view != nullptr)
            curves[k].view->setPlayhead (published (p.curvePlayheads[k]));

    if (editingCurve >= 0 && editingCurve < (int) curves.size() && bigCurve != nullptr)
        bigCurve->setPlayhead (published (p.curvePlayheads[(size_t) editingCurve]));

    feedRings (*this);

    const auto params = p.currentParams();
    responseDisplay.feed (params, &p.resonator, published (p.resonatorLevel));

    feedEnvMeter (*this);

    if ((++tickCount & 1) != 0)
        return;

    // Every second tick from here on: texts, enablement and lists, after a host's restore of the
    // whole state has been taken in.
    followStateReplacement();

    if (helpMode)
        updateHelpUnderMouse();

    feedResonatorField (*this, params);

    // The pitch the loops really ring at: a tuning modulated past a quarter of the rate stops at
    // the Nyquist frequency.
    const auto pitch = p.resonator.pitchOf (params.freq);
    const auto keyOn = rawValue (p, "keyon") > 0.5f;
    for (auto* knob : { cutoffKnob, resKnob, dampKnob, driveKnob, spreadKnob, mixKnob, outputKnob, fltFreqKnob,
                        fltResKnob, fltMixKnob })
        showValue (knob, keyOn, pitch);

    updateFilterEnablement();
    updateEnvEnablement();
    updateIrEnablement();

    const auto mask = (filterButton.getToggleState() ? 1 : 0) + (envButton.getToggleState() ? 2 : 0)
                    + (irOnButton.getToggleState() ? 4 : 0);
    if (mask != sectionMask)
    {
        sectionMask = mask;
        placeMatrixOverlay();
        matrixOverlay.repaint();
        content.repaint();
    }

    for (auto* knob : { envThreshKnob, envAttackKnob, envDecayKnob, envSustainKnob, envReleaseKnob, envDepthKnob,
                        irMixKnob, irPreKnob, irWidthKnob })
        showValue (knob, keyOn, pitch);

    if (p.currentIrRef() != shownIrRef)
        rebuildIrList();

    setReadout (clipReadout, qv::clipReadout (clipButton.getToggleState(), published (p.clipReductionDb)), ownPalette);
    setReadout (autoLevelReadout,
                qv::autoLevelReadout (autoLevelButton.getToggleState(), rawValue (p, "autogain") + published (p.levelCorrectionDb)),
                ownPalette);

    if (matrixOverlay.isVisible())
        refreshMatrixRows();

    showCurveTexts (*this);
    showCurveStates (*this);
}

//==============================================================================
// Both act only when the switch changed since they last looked, so a tick costs a comparison.
void QuorvelAudioProcessorEditor::updateFilterEnablement()
{
    const auto on = filterButton.getToggleState();
    if (on == filterSectionEnabled)
        return;

    filterSectionEnabled = on;
    filterTypeBox.setEnabled (on);
    filterTypeBox.setAlpha (on ? 1.0f : dimmedAlpha);

    for (auto* knob : { fltFreqKnob, fltResKnob, fltMixKnob })
    {
        enableKnob (knob, on);

        if (knob != nullptr && knob->ring != nullptr)
            knob->ring->setAlpha (on ? 1.0f : dimmedRingAlpha);
    }

    content.repaint();
}

void QuorvelAudioProcessorEditor::updateEnvEnablement()
{
    const auto on = envButton.getToggleState();
    if (on == envSectionEnabled)
        return;

    envSectionEnabled = on;
    retrigButton.setEnabled (on);
    retrigButton.setAlpha (on ? 1.0f : dimmedAlpha);

    // The rings keep their alpha: a link into the envelope still shows what it would do.
    for (auto* knob : { envThreshKnob, envAttackKnob, envDecayKnob, envSustainKnob, envReleaseKnob, envDepthKnob })
        enableKnob (knob, on);

    content.repaint();
}

// The switches toggle and write their parameters themselves; the clicks only refresh the look.
void QuorvelAudioProcessorEditor::filterClicked()
{
    updateFilterEnablement();
    placeMatrixOverlay();
    matrixOverlay.repaint();
    content.repaint();
}

void QuorvelAudioProcessorEditor::envClicked()
{
    updateEnvEnablement();
    placeMatrixOverlay();
    matrixOverlay.repaint();
    content.repaint();
}
