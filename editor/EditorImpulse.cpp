// The impulse-response section: IR switch, LOAD, the list of responses and its arrows.
//
// The engine owns which response is loaded (currentIrRef); the list follows it. Every way of
// changing it ends in a rebuilt list or an updated shownIrRef, and the refresh timer rebuilds the
// list whenever the engine's reference differs from shownIrRef.
#include "PluginEditor.h"

#include "OutsideText.h"
#include "PluginProcessor.h"

// Refills the list from the engine (factory responses, a separator, the files of the current
// file's folder) and selects the loaded one. Sends no notification, so it never loads anything.
void QuorvelAudioProcessorEditor::rebuildIrList()
{
    irRefs = audioProcessor.allImpulseRefs();
    irBox.clear (juce::dontSendNotification);

    const auto numFactory = QuorvelAudioProcessor::factoryImpulseNames().size();
    for (int i = 0; i < irRefs.size(); ++i)
    {
        if (numFactory > 0 && i == numFactory)
            irBox.addSeparator();

        // Never an empty text: the box would drop the item and the arrows would select nothing.
        irBox.addItem (qv::ImpulseList::itemText (irRefs[i]), i + 1);
    }

    const auto current = audioProcessor.currentIrRef();
    if (const auto index = irRefs.indexOf (current); index >= 0)
        irBox.setSelectedId (index + 1, juce::dontSendNotification);

    shownIrRef = current;
}

// Disables and dims IR MIX, PRE-DELAY and WIDTH while the stage is off; the value readouts dim
// but stay enabled. Does nothing, and repaints nothing, when the knobs already show the state.
void QuorvelAudioProcessorEditor::updateIrEnablement()
{
    const auto on = irOnButton.getToggleState();
    if (on == irEnabledShown)
        return;

    irEnabledShown = on;
    const auto alpha = on ? 1.0f : 0.45f;

    for (auto* knob : { irMixKnob, irPreKnob, irWidthKnob })
    {
        if (knob == nullptr)
            continue;

        knob->slider.setEnabled (on);
        knob->slider.setAlpha (alpha);
        knob->valueLabel.setAlpha (alpha);
    }

    content.repaint();
}

// LOAD: a dialog for one audio file, opened in the current user file's folder or else the user's
// music folder. Returns at once; irFileChosen takes the answer.
void QuorvelAudioProcessorEditor::chooseImpulseResponse()
{
    const auto request = qv::ImpulseList::chooserRequest (audioProcessor.currentIrRef());

    auto picked = [safe = juce::Component::SafePointer<QuorvelAudioProcessorEditor> (this)] (const juce::File& file)
    {
        if (safe != nullptr)
            safe->irFileChosen (file);
    };

    if (irChooserHook)
    {
        irChooser.reset();
        irChooserHook (request, std::move (picked));
        return;
    }

    // Kept in irChooser while its dialog is open; the next LOAD or the editor's end releases it.
    irChooser = std::make_unique<juce::FileChooser> (request.title, request.startFolder, request.patterns, true, false,
                                                     nullptr);
    irChooser->launchAsync (request.flags, [picked] (const juce::FileChooser& chooser) { picked (chooser.getResult()); });
}

void QuorvelAudioProcessorEditor::irFileChosen (const juce::File& file)
{
    if (file == juce::File())
        return;

    // A file the engine cannot load leaves the reference as it was; the rebuilt list shows that.
    const auto loaded = audioProcessor.loadImpulseResponse (file);
    rebuildIrList();

    if (! loaded)
        showNotice ("Impulse response not loaded", qv::isUtf8 (file.getFullPathName())
                                                       ? qv::ImpulseList::unreadableMessage ("file:" + file.getFullPathName())
                                                       : qv::ImpulseList::unnamableMessage (file));
}

// IR's click (the attachment has already passed the new state to "iron"): the knobs follow, the
// drawer panel is placed again and everything repainted.
void QuorvelAudioProcessorEditor::irToggleClicked()
{
    updateIrEnablement();
    placeMatrixOverlay();
    matrixOverlay.repaint();
    content.repaint();
}

// The user's choice in the list loads that response; the stage stays as it is.
void QuorvelAudioProcessorEditor::irBoxChanged()
{
    const auto index = irBox.getSelectedId() - 1;
    if ((unsigned int) index >= (unsigned int) irRefs.size())
        return;

    const auto ref = irRefs[index];
    if (audioProcessor.loadImpulseRef (ref))
    {
        shownIrRef = audioProcessor.currentIrRef();
        return;
    }

    // A response that did not load (its file is gone, or is not audio) must not stay shown as
    // loaded: the rebuilt list selects what the engine really holds.
    rebuildIrList();
    showNotice ("Impulse response not loaded", qv::ImpulseList::unreadableMessage (ref));
}

// "<" and ">": the previous or next response that loads, wrapping; an entry that does not load
// (a file that is not audio, or is gone) is stepped over. When none but the current one loads, the
// list stays as it is and says so. In a one-entry list the arrow loads that entry again.
void QuorvelAudioProcessorEditor::stepIr (int delta)
{
    const auto startId = irBox.getSelectedId();
    auto id = startId;

    for (int tried = 0; tried < irRefs.size(); ++tried)
    {
        id = qv::ImpulseList::steppedId (id, irRefs.size(), delta);
        if (id == 0 || (tried > 0 && id == startId))
            break;

        if (audioProcessor.loadImpulseRef (irRefs[id - 1]))
        {
            irBox.setSelectedId (id, juce::dontSendNotification);
            shownIrRef = audioProcessor.currentIrRef();
            return;
        }
    }

    // The box was not touched: it still shows what plays.
    if (! irRefs.isEmpty())
        showNotice ("Impulse response not loaded", "No other response in the list could be read as audio; the current response keeps playing.");
}
