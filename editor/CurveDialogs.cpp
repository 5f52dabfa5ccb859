/*
 * Builds the contents of the curve-shape load menu, the warning messages, the replace question and
 * the save dialog as plain values, then shows them through four replaceable std::function hooks.
 * Each hook defaults to a wrapper over JUCE's asynchronous windows, and restoreDefaultHooks puts
 * all four wrappers back. Every shown window reports its answer through a done callback, and an
 * empty callback is skipped rather than called.
 */
#include "CurveDialogs.h"

#include "CurveFiles.h"
#include "InterfaceFonts.h"

namespace qv::CurveDialogs
{
juce::PopupMenu loadMenu (int curveIndex, const juce::Array<juce::File>& shapes)
{
    juce::PopupMenu menu;
    // curveIndex is zero-based, so index 0 is headed "LOAD INTO CURVE 1".
    menu.addSectionHeader ("LOAD INTO CURVE " + juce::String (curveIndex + 1));

    // Each shape's item id is firstShapeId plus its list position (the third shape gets 102), so a
    // chosen id minus firstShapeId indexes shapes.
    for (int i = 0; i < shapes.size(); ++i)
        menu.addItem (firstShapeId + i, shapes[i].getFileNameWithoutExtension());

    // Added disabled, so the placeholder shows but can never be chosen.
    if (shapes.isEmpty())
        menu.addItem (noShapesId, "No saved shapes yet", false);

    menu.addSeparator();
    menu.addItem (showFolderId, "Show Curves Folder");
    return menu;
}

Message invalidName()
{
    return { juce::MessageBoxIconType::WarningIcon, "Invalid curve name",
             "Use a name up to 80 characters without slashes or punctuation used in file paths." };
}

Message saveFailed (const juce::File& folder)
{
    return { juce::MessageBoxIconType::WarningIcon, "Could not save curve", qv::CurveFiles::saveFailureMessage (folder) };
}

Message loadFailed()
{
    return { juce::MessageBoxIconType::WarningIcon, "Could not load curve", "This shape file is invalid or unavailable." };
}

juce::String replaceQuestion (const juce::String& name)
{
    // The name goes through InterfaceFonts::forMessage before it is placed in the line.
    return "A shape named " + qv::InterfaceFonts::forMessage (name) + " already exists.";
}

std::unique_ptr<juce::AlertWindow> makeSaveDialog (int curveIndex)
{
    const auto n = juce::String (curveIndex + 1);
    auto dialog = std::make_unique<juce::AlertWindow> ("Save curve shape",
                                                       "Save CURVE " + n + " to your shared shape library.",
                                                       juce::MessageBoxIconType::NoIcon);
    dialog->addTextEditor ("name", "Curve " + n + " Shape", "Name:");
    // Return presses Save and gives saveResult (1); Escape gives 0, the same result as the Cancel
    // button.
    dialog->addButton ("Save", saveResult, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return dialog;
}

//==============================================================================
namespace
{
juce::ModalComponentManager::Callback* callbackFor (std::function<void (int)> done)
{
    // The callback is moved into the lambda, and an empty done is skipped instead of being called.
    return juce::ModalCallbackFunction::create ([done = std::move (done)] (int result)
                                                {
                                                    if (done)
                                                        done (result);
                                                });
}

void showMessageBox (const Message& message)
{
    juce::AlertWindow::showMessageBoxAsync (message.icon, message.title, message.text);
}

void askReplaceBox (const juce::String& name, juce::Component* owner, std::function<void (int)> done)
{
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Replace saved shape?", replaceQuestion (name),
                                        "Replace", "Cancel", owner, callbackFor (std::move (done)));
}

void showPopupMenu (const juce::PopupMenu& menu, juce::Component& target, std::function<void (int)> done)
{
    // In the look of the window it opens from, palette and all, as its combo boxes' lists are.
    juce::PopupMenu shown (menu);
    // The look-and-feel is set on a copy, so the caller's menu keeps its own.
    shown.setLookAndFeel (&target.getLookAndFeel());
    shown.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                        [done = std::move (done)] (int id)
                        {
                            if (done)
                                done (id);
                        });
}

void runModalDialog (juce::AlertWindow& dialog, std::function<void (int)> done)
{
    // The first true gives the dialog keyboard focus; the final false leaves it undeleted on
    // dismissal, so its owner still holds it.
    dialog.enterModalState (true, callbackFor (std::move (done)), false);
}
} // namespace

// The hooks start out as the JUCE-backed defaults, the same four that restoreDefaultHooks assigns
// again.
std::function<void (const Message&)> showMessage = showMessageBox;
std::function<void (const juce::String&, juce::Component*, std::function<void (int)>)> askReplace = askReplaceBox;
std::function<void (const juce::PopupMenu&, juce::Component&, std::function<void (int)>)> showMenu = showPopupMenu;
std::function<void (juce::AlertWindow&, std::function<void (int)>)> runDialog = runModalDialog;

void restoreDefaultHooks()
{
    showMessage = showMessageBox;
    askReplace = askReplaceBox;
    showMenu = showPopupMenu;
    runDialog = runModalDialog;
}
} // namespace qv::CurveDialogs
