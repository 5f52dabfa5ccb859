// The preset bar (list, arrows, SAVE, SAVE AS) and the preset browser's hookup.
//
// The manager owns the truth (currentId, names); the box only shows it. A user item's text is
// the preset's id, and the box loads by that text, never by position: the browser's rescans,
// renames and deletes change the manager's list under the items. Every preset dialog, and every
// one-line message of the window (showNotice), lives in saveAsWindow, one at a time, and answers
// through presetDialogAnswered. Whether the state is still the current preset's is the
// processor's to keep (presetStanding), so that a window opened later knows it too.
#include "PluginEditor.h"

#include "CurveComponent.h"
#include "InterfaceFonts.h"
#include "PluginProcessor.h"

namespace
{
constexpr int firstUserItemId = 1000;

// What the box shows while the state names no preset that is there: the loaded one was deleted,
// or a project brought a name from elsewhere.
constexpr const char* unsavedBoxText = "UNSAVED";

// The factory presets (ids 1 to 8), then, when there are user presets, a separator and the user
// presets from id 1000 in the manager's order. A factory item carries a dim "FACTORY" at its right
// (the look draws an item's shortcut text so), which tells it from a user preset of its name.
void addPresetItems (juce::ComboBox& box, const juce::StringArray& userNames)
{
    const auto& table = PresetManager::factoryPresets();
    for (size_t r = 0; r < table.size(); ++r)
    {
        juce::PopupMenu::Item item (table[r].name);
        item.itemID = (int) r + 1;
        item.shortcutKeyDescription = "FACTORY";
        box.getRootMenu()->addItem (std::move (item));
    }

    if (userNames.isEmpty())
        return;

    box.addSeparator();
    for (int i = 0; i < userNames.size(); ++i)
        box.addItem (userNames[i], firstUserItemId + i);
}
} // namespace

//==============================================================================
void QuorvelAudioProcessorEditor::rebuildPresetMenu()
{
    presetBox.clear (juce::dontSendNotification);
    addPresetItems (presetBox, presetManager.names);
}

// The manager's current preset, without notification: its factory item, else its user item,
// else its name as a text that ticks no item. A preset that is not there (deleted, in the browser
// or outside) is claimed by no item and by no name: the box says the sound is stored nowhere.
void QuorvelAudioProcessorEditor::selectPresetInBox()
{
    const auto current = presetManager.currentId();

    if (! presetManager.isStored (current))
    {
        showDetachedInBox (unsavedBoxText);
        return;
    }

    if (PresetManager::isFactoryId (current))
    {
        const auto row = PresetManager::factoryIndexOf (current.fromFirstOccurrenceOf ("factory:", false, false));
        presetBox.setSelectedId (row + 1, juce::dontSendNotification);
        return;
    }

    for (int index = 0; index < presetBox.getNumItems(); ++index)
    {
        const auto id = presetBox.getItemId (index);
        if (id >= firstUserItemId && presetBox.getItemText (index) == current)
        {
            presetBox.setSelectedId (id, juce::dontSendNotification);
            return;
        }
    }

    // There, but not among the items yet (the list was not rebuilt since a rescan).
    showDetachedInBox (presetManager.currentName);
}

void QuorvelAudioProcessorEditor::showDetachedInBox (const juce::String& text)
{
    // ComboBox::setText selects an item of the same text. The text goes in while the box holds no
    // items, so it never selects one (a user preset named "RANDOM", say): with nothing selected,
    // picking that preset is a change and loads it.
    presetBox.clear (juce::dontSendNotification);
    presetBox.setText (text, juce::dontSendNotification);
    addPresetItems (presetBox, presetManager.names);
}

// The processor keeps how the state stands to its preset, so a window opened after a roll shows
// "RANDOM" too; a state a host restored shows the name it carries.
void QuorvelAudioProcessorEditor::showPresetInBox()
{
    if (stateIsRolled())
        showDetachedInBox (detachedBoxText);
    else
        selectPresetInBox();
}

// The refresh timer's look, now and then: the user preset the box ticks may have been deleted
// outside the window. The folder is read again then, so no item is left for the gone file; the
// open browser rescans on its own when it closes.
void QuorvelAudioProcessorEditor::followDeletedPreset()
{
    if (presetBox.getSelectedId() < firstUserItemId || presetManager.isStored (presetManager.currentId()))
        return;

    if (presetBrowser.isVisible())
    {
        showPresetInBox();
        return;
    }

    presetManager.refresh();
    refreshPresetBox();
}

bool QuorvelAudioProcessorEditor::stateIsCurrentPreset() const
{
    return audioProcessor.presetStanding() == QuorvelAudioProcessor::PresetStanding::preset;
}

bool QuorvelAudioProcessorEditor::stateIsRolled() const
{
    return audioProcessor.presetStanding() == QuorvelAudioProcessor::PresetStanding::rolled;
}

void QuorvelAudioProcessorEditor::refreshPresetBox()
{
    rebuildPresetMenu();
    showPresetInBox();
}

//==============================================================================
// Every wholesale change of the state ends here (a preset load, a roll, an undo or redo, a
// host's restore): the curve slots, the impulse-response section and the curve views follow it.
void QuorvelAudioProcessorEditor::afterPresetLoad()
{
    audioProcessor.loadCurvesFromState();
    rebuildIrList();
    updateIrEnablement();

    refreshCurveViews();

    seenStateReplacements = audioProcessor.stateReplacements();
}

void QuorvelAudioProcessorEditor::finishPresetLoad (bool loaded, bool selectInBox)
{
    afterPresetLoad();

    if (loaded)
    {
        if (selectInBox)
            selectPresetInBox();
        return;
    }

    // Nothing loaded: the box names what the state still is, not the item that failed.
    showPresetInBox();
}

// One line in a box of the kind SAVE AS shows, for a failure that would otherwise look like success.
void QuorvelAudioProcessorEditor::showNotice (const juce::String& title, const juce::String& message)
{
    auto window = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::WarningIcon, this);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    openPresetDialog (std::move (window), [] (juce::AlertWindow&, int) {});
}

void QuorvelAudioProcessorEditor::showPresetUnreadable (const juce::String& id)
{
    showNotice ("Preset not loaded", "Could not read \"" + qv::InterfaceFonts::forMessage (id)
                                         + "\" as a preset; the current sound stays as it was.");
}

//==============================================================================
// The user's choice in the list loads that preset; a user item loads by its text, the id.
void QuorvelAudioProcessorEditor::presetBoxChanged()
{
    const auto itemId = presetBox.getSelectedId();
    if (itemId <= 0)
        return;

    if (itemId < firstUserItemId)
    {
        presetManager.loadFactory (itemId - 1);
        finishPresetLoad (true, false);
        return;
    }

    const auto id = presetBox.getText();
    const auto loaded = presetManager.loadUser (id);
    finishPresetLoad (loaded, false);
    if (! loaded)
        showPresetUnreadable (id);
}

// "<" and ">": the previous or next preset that loads, factory then user, wrapping.
void QuorvelAudioProcessorEditor::stepPreset (int delta)
{
    const auto loaded = presetManager.step (delta);
    finishPresetLoad (loaded, true);

    if (! loaded)
        showNotice ("Preset not loaded", "No other preset could be read; the current sound stays as it was.");
}

//==============================================================================
// SAVE: overwrites the current user preset. A factory preset, no name, or a state that is no
// longer the current preset's (a roll, a step to a roll's entry, a host's restore) asks for a name.
void QuorvelAudioProcessorEditor::saveClicked()
{
    const auto name = presetManager.currentName;

    if (! stateIsCurrentPreset() || name.isEmpty() || PresetManager::isFactoryId (presetManager.currentId()))
    {
        showSaveAsDialog();
        return;
    }

    if (presetManager.save (name))
    {
        rebuildPresetMenu();
        selectPresetInBox();
    }
    else
    {
        showPresetSaveFailed (name, false);
    }
}

// Offers the current name, unless the sound is a roll's: that is no preset's yet and gets a name
// of its own rather than the one of the preset it was rolled from.
void QuorvelAudioProcessorEditor::showSaveAsDialog()
{
    const auto name = stateIsRolled() ? juce::String() : presetManager.currentName;
    showSaveAsDialogWith (name.isNotEmpty() ? name : juce::String ("Untitled"));
}

void QuorvelAudioProcessorEditor::showSaveAsDialogWith (const juce::String& initialText)
{
    auto window = std::make_unique<juce::AlertWindow> ("Save preset", "Name it. A slash makes a folder.",
                                                       juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("name", initialText, "Name:", false);
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    openPresetDialog (std::move (window), [this] (juce::AlertWindow& dialog, int result)
    {
        if (result != 1)
            return;

        const auto text = dialog.getTextEditorContents ("name").trim();
        if (text.isEmpty())
            return;

        if (presetManager.fileForRelativePath (text).existsAsFile())
            showReplacePresetDialog (text);
        else
            savePresetAs (text);
    });
}

void QuorvelAudioProcessorEditor::showReplacePresetDialog (const juce::String& name)
{
    auto window = std::make_unique<juce::AlertWindow> ("Replace preset?",
                                                       "A preset named \"" + qv::InterfaceFonts::forMessage (name) + "\" already exists.",
                                                       juce::MessageBoxIconType::QuestionIcon, this);
    window->addButton ("Replace", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    openPresetDialog (std::move (window), [this, name] (juce::AlertWindow&, int result)
    {
        if (result == 1)
            savePresetAs (name);
    });
}

// A failed save says so; from the save-as dialog the dialog comes back with the typed name.
void QuorvelAudioProcessorEditor::showPresetSaveFailed (const juce::String& name, bool offerAgain)
{
    const juce::String why ("could not be written. A name needs a usable part, no \".\" or \"..\" folders, and a "
                            "folder you can write to.");
    auto window = std::make_unique<juce::AlertWindow> ("Preset not saved", "\"" + qv::InterfaceFonts::forMessage (name) + "\" " + why,
                                                       juce::MessageBoxIconType::WarningIcon, this);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));

    openPresetDialog (std::move (window), [this, name, offerAgain] (juce::AlertWindow&, int)
    {
        if (offerAgain)
            showSaveAsDialogWith (name);
    });
}

void QuorvelAudioProcessorEditor::savePresetAs (const juce::String& name)
{
    if (! presetManager.save (name))
    {
        showPresetSaveFailed (name, true);
        return;
    }

    rebuildPresetMenu();
    selectPresetInBox();

    // A name cut short or stripped of characters a file name cannot hold is not what was typed.
    if (! PresetManager::keepsTypedName (name))
        showNotice ("Preset name changed", "Saved as \"" + qv::InterfaceFonts::forMessage (presetManager.currentName) + "\": "
                                               + PresetManager::nameRule + ".");
}

//==============================================================================
void QuorvelAudioProcessorEditor::openPresetDialog (std::unique_ptr<juce::AlertWindow> window,
                                                    std::function<void (juce::AlertWindow&, int)> onAnswer)
{
    // The window held before goes; its late answer finds another id and does nothing.
    saveAsWindow = std::move (window);
    presetDialogHandler = std::move (onAnswer);
    const auto id = ++presetDialogId;

    if (presetDialogOpened)
    {
        presetDialogOpened (*saveAsWindow);
        return;
    }

    juce::Component::SafePointer<QuorvelAudioProcessorEditor> safe (this);
    saveAsWindow->enterModalState (true, juce::ModalCallbackFunction::create ([safe, id] (int result)
    {
        if (safe != nullptr)
            safe->presetDialogAnswered (id, result);
    }), false);
}

void QuorvelAudioProcessorEditor::presetDialogAnswered (int dialogId, int result)
{
    if (dialogId != presetDialogId || saveAsWindow == nullptr)
        return;

    // The handler may open the next dialog in the window's place, so the answered one is taken
    // out first and goes when the handler is done with it.
    auto answered = std::move (saveAsWindow);
    auto handler = std::move (presetDialogHandler);
    presetDialogHandler = nullptr;

    if (handler)
        handler (*answered, result);
}

//==============================================================================
// BROWSE: a ripple or a CRT transition still running is cut off, the library is scanned again,
// and the browser grows out of the button.
void QuorvelAudioProcessorEditor::browseClicked()
{
    rippleOverlay.stop();
    crtOverlay.stop();
    presetManager.refresh();
    presetBrowser.rebuild();
    // The browser opens on the preset that is loaded, and on none after a roll, which is no
    // preset's, or once the loaded one was deleted.
    presetBrowser.showLoadedPreset (stateIsRolled() ? juce::String() : presetManager.currentId());
    refreshPresetBox();

    // The pivot is taken in the browser's untransformed frame, whatever pose it was left in.
    presetBrowser.setTransform (juce::AffineTransform::scale (presetBrowser.layoutScale));
    const auto centre = juce::Point<int> (browseButton.getWidth() / 2, browseButton.getHeight() / 2);
    presetBrowser.openFrom (presetBrowser.getLocalPoint (&browseButton, centre).toFloat());
    keepResizeCornerInFront();
}

// DONE: the browser is hidden and collapses into the editor through the CRT push-through. Both
// pictures are taken at a scale of 2 at least, so the collapse stays sharp on any display.
void QuorvelAudioProcessorEditor::browserClosedAnimated()
{
    if (! presetBrowser.isVisible())
        return;

    // The bar names what the browser left (a rename, a delete) before the editor's picture is
    // taken: the transition ends on it.
    refreshPresetBox();

    auto scale = 1.0f;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        scale = (float) display->scale;
    scale = juce::jmax (scale, 2.0f);

    // The browser alone paints outside this window's palette stage.
    const qv::ScopedPhosphorPalette paletteInUse (ownPalette);
    const auto browserShot = presetBrowser.createComponentSnapshot (presetBrowser.getLocalBounds(), true,
                                                                    scale * presetBrowser.layoutScale);
    // A transition still running is cut off before the editor picture is taken, so it is not in it.
    crtOverlay.stop();
    crtOverlay.setBounds (getLocalBounds());
    presetBrowser.setVisible (false);
    const auto editorShot = createComponentSnapshot (getLocalBounds(), true, scale);
    const auto browserRect = presetBrowser.restingBoundsInParent();

    if (browserShot.isValid() && editorShot.isValid())
        crtOverlay.start (browserShot, editorShot, browserRect);
}

// Escape in the browser: hidden at once.
void QuorvelAudioProcessorEditor::browserClosed()
{
    presetBrowser.setVisible (false);
    refreshPresetBox();
}

// A double-clicked row: "factory:" and a factory name, or a user id.
void QuorvelAudioProcessorEditor::browserPicked (const juce::String& id)
{
    auto loaded = false;

    if (id.startsWith ("factory:"))
    {
        if (const auto row = PresetManager::factoryIndexOf (id.fromFirstOccurrenceOf ("factory:", false, false)); row >= 0)
        {
            presetManager.loadFactory (row);
            loaded = true;
        }
    }
    else
    {
        loaded = presetManager.loadUser (id);
    }

    // The browser may have renamed or deleted presets: the items follow before the box shows the pick.
    rebuildPresetMenu();
    finishPresetLoad (loaded, true);

    presetBrowser.setVisible (false);

    if (! loaded)
        showPresetUnreadable (id.startsWith ("factory:") ? id.fromFirstOccurrenceOf ("factory:", false, false) : id);
}

//==============================================================================
bool QuorvelAudioProcessorEditor::curveViewDragged() const
{
    const auto dragged = [] (const CurveComponent* view)
    {
        return view != nullptr && (view->dragPoint >= 0 || view->dragSegment >= 0 || view->isMouseButtonDown());
    };

    for (const auto& c : curves)
        if (dragged (c.view.get()))
            return true;

    return dragged (bigCurve.get());
}

// A replacement the editor did not make is a host's restore: the views follow it as after a
// load, the box shows the state's name, and SAVE asks for a name since the state may be anything.
// While a curve is dragged it waits, so the drag is not yanked away under the mouse.
void QuorvelAudioProcessorEditor::followStateReplacement()
{
    if (audioProcessor.stateReplacements() == seenStateReplacements || curveViewDragged())
        return;

    presetManager.readCurrentFromState();
    showPresetInBox();
    afterPresetLoad();
}
