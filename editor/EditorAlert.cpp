// The alert palette: the LOGO click that turns the interface from green to red (or back), the
// state's "alert" flag, and the window's own palette that every paint of it uses.
#include "PluginEditor.h"

#include "Clock.h"
#include "PluginProcessor.h"

bool QuorvelAudioProcessorEditor::storedAlert() const
{
    return (bool) audioProcessor.getStateProperty ("alert");
}

void QuorvelAudioProcessorEditor::storeAlert (bool on)
{
    audioProcessor.setStateProperty ("alert", on);
}

void QuorvelAudioProcessorEditor::restoreAlertPalette()
{
    // Lowest among the window's and the canvas's children, so the palette is in place before any
    // of them paints.
    addAndMakeVisible (editorPaletteStage, 0);
    content.addAndMakeVisible (contentPaletteStage, 0);

    const auto on = storedAlert();
    ownPalette = Phosphor::Palette::forAlert (on);
    Phosphor::apply (ownPalette);

    // The window opens in the saved look: no blend and no morph to play.
    brandMorph.position = brandMorph.startPosition = brandMorph.targetPosition = on ? 1.0f : 0.0f;

    lnf.applyColours();
}

void QuorvelAudioProcessorEditor::stepAlertBlend (double nowMs)
{
    // A tick with no blend under way repaints nothing.
    if (! brandMorph.isMoving())
        return;

    brandMorph.advance (nowMs);

    // The wordmark's corner, on every tick of the blend including its last.
    const auto area = juce::Rectangle<int>::leftTopRightBottom (20, 8, juce::jmin (content.getWidth(), 196),
                                                                 juce::jmin (content.getHeight(), 44));
    if (! area.isEmpty())
        content.repaint (area);
}

// Flips this window's palette, starts the blend from where it is now (a second click within the
// transition reverses it smoothly), and keeps the choice in the state. The program-wide colours
// follow too, for whatever reads them outside a paint; other windows keep painting with theirs.
void QuorvelAudioProcessorEditor::logoClicked()
{
    const auto now = qv::Clock::nowMs();
    stepAlertBlend (now);

    const auto on = ! ownPalette.alert;
    brandMorph.startPosition = brandMorph.position;
    brandMorph.targetPosition = on ? 1.0f : 0.0f;
    brandMorph.startMs = now;

    ownPalette = Phosphor::Palette::forAlert (on);
    Phosphor::apply (ownPalette);
    storeAlert (on);

    lnf.applyColours();
    sendLookAndFeelChange();
    // The boxes' and the sliders' text parts were made anew.
    clickFocus.apply();
    repaint();
}
