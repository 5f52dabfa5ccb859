// Saving the shape of a curve to the shape library, and loading a saved shape into a curve.
// The menu and the dialogs answer later, on the message thread: every answer holds a safe pointer
// to the editor and does nothing once the window has closed. The files themselves are listed,
// read and written by CurveFiles; the windows are shown through CurveDialogs' hooks.
#include "PluginEditor.h"

#include "EditorShared.h"

#include "CurveComponent.h"
#include "CurveDialogs.h"
#include "CurveFiles.h"
#include "CurveLibrary.h"
#include "PluginProcessor.h"

namespace
{
using SafeEditor = juce::Component::SafePointer<QuorvelAudioProcessorEditor>;
} // namespace

//==============================================================================
void QuorvelAudioProcessorEditor::showLoadCurveMenu (int curveIndex, juce::Component& target)
{
    if (! qv::isCurveIndex (curveIndex))
        return;

    // Listed afresh every time, and kept as listed: the answer reads the file it showed.
    const auto folder = qv::CurveLibrary::directory();
    const auto shapes = qv::CurveFiles::listShapes (folder);
    SafeEditor editor (this);

    qv::CurveDialogs::showMenu (qv::CurveDialogs::loadMenu (curveIndex, shapes), target,
                                [editor, curveIndex, folder, shapes] (int id)
                                {
                                    if (editor != nullptr)
                                        editor->loadCurveMenuChosen (curveIndex, folder, shapes, id);
                                });
}

void QuorvelAudioProcessorEditor::loadCurveMenuChosen (int curveIndex, const juce::File& folder,
                                                       const juce::Array<juce::File>& files, int id)
{
    if (id == qv::CurveDialogs::showFolderId)
    {
        qv::CurveFiles::showFolder (folder);
        return;
    }

    // Also a dismissed menu (0) and the disabled "No saved shapes yet".
    const auto i = id - qv::CurveDialogs::firstShapeId;
    if (juce::isPositiveAndBelow (i, files.size()))
        loadCurveShape (curveIndex, files[i], folder);
}

void QuorvelAudioProcessorEditor::loadCurveShape (int curveIndex, const juce::File& file, const juce::File& folder)
{
    if (! qv::isCurveIndex (curveIndex))
        return;

    const auto shape = qv::CurveFiles::readShape (file, folder);

    if (! shape.loaded())
    {
        qv::CurveDialogs::showMessage (qv::CurveDialogs::loadFailed());
        return;
    }

    audioProcessor.setCurve (curveIndex, shape.curve);

    if (auto& view = curves[(size_t) curveIndex].view)
        view->setCurve (shape.curve);

    if (editingCurve == curveIndex && bigCurve != nullptr)
    {
        bigCurve->setCurve (shape.curve);
        interpBox.setSelectedId (juce::jlimit (0, 2, shape.curve.mode) + 1, juce::dontSendNotification);
    }
}

//==============================================================================
void QuorvelAudioProcessorEditor::showSaveCurveDialog (int curveIndex)
{
    if (! qv::isCurveIndex (curveIndex))
        return;

    // Replacing the dialog destroys an open one; its late answer then finds its window gone.
    curveSaveWindow = qv::CurveDialogs::makeSaveDialog (curveIndex);

    SafeEditor editor (this);
    juce::Component::SafePointer<juce::AlertWindow> dialog (curveSaveWindow.get());

    qv::CurveDialogs::runDialog (*curveSaveWindow,
                                 [editor, dialog, curveIndex] (int result)
                                 {
                                     if (editor != nullptr)
                                         editor->curveSaveDialogClosed (dialog.getComponent(), curveIndex, result);
                                 });
}

void QuorvelAudioProcessorEditor::curveSaveDialogClosed (juce::AlertWindow* dialog, int curveIndex, int result)
{
    // Only the open dialog's own answer counts: a replaced one must not close its successor.
    if (dialog == nullptr || dialog != curveSaveWindow.get())
        return;

    const auto name = dialog->getTextEditorContents ("name").trim();
    curveSaveWindow.reset();

    if (result != qv::CurveDialogs::saveResult)
        return;

    if (! qv::CurveLibrary::validName (name))
    {
        qv::CurveDialogs::showMessage (qv::CurveDialogs::invalidName());
        return;
    }

    const auto target = qv::CurveFiles::shapeFileFor (qv::CurveLibrary::directory(), name);

    if (target.existsAsFile())
    {
        SafeEditor editor (this);
        qv::CurveDialogs::askReplace (name, this,
                                      [editor, curveIndex, name] (int answer)
                                      {
                                          if (editor != nullptr && answer == qv::CurveDialogs::replaceResult)
                                              editor->writeCurveShape (curveIndex, name);
                                      });
        return;
    }

    writeCurveShape (curveIndex, name);
}

void QuorvelAudioProcessorEditor::writeCurveShape (int curveIndex, const juce::String& name)
{
    const auto folder = qv::CurveLibrary::directory();

    // The curve as it is now, not as it was when the dialog opened.
    const auto curve = audioProcessor.readCurve (curveIndex);

    if (! qv::CurveFiles::writeShape (folder, name, curve))
        qv::CurveDialogs::showMessage (qv::CurveDialogs::saveFailed (folder));
}
