// The row menu of a user preset (move, new folder, rename, delete) and the browser's two dialogs.
// Menus and dialogs answer later, on the message thread: every step after an answer works on the
// row and folder list captured when the menu opened, through a safe pointer that reads as null
// once the browser is gone (the editor window closed).
#include "PresetBrowser.h"

#include "InterfaceFonts.h"

using qv::InterfaceFonts::forMessage;

juce::PopupMenu PresetBrowser::buildRowMenu (const PresetManager::PresetInfo& row, const juce::StringArray& folders)
{
    // The folder the file is in: a top-level preset shows the location "User" but is in none, so a
    // folder named "User" is a place it can still move to.
    const auto ownFolder = folderOf (row);

    juce::PopupMenu moveTo;
    moveTo.addItem (moveToTopLevelId, "(top level)");
    for (int i = 0; i < folders.size(); ++i)
        moveTo.addItem (moveToFolderBaseId + i, folders[i], folders[i] != ownFolder);
    moveTo.addSeparator();
    moveTo.addItem (moveToNewFolderId, "New folder...");

    juce::PopupMenu menu;
    menu.addSectionHeader (forMessage (row.name));
    menu.addSubMenu ("Move to", moveTo);
    menu.addItem (renameId, "Rename...");
    menu.addSeparator();
    menu.addItem (deleteId, "Delete");
    return menu;
}

void PresetBrowser::showRowMenu (int row, int xInTable)
{
    if (! juce::isPositiveAndBelow (row, (int) rows.size()) || rows[(size_t) row].isFactory)
        return;

    const auto info = rows[(size_t) row];
    const auto folders = manager.folders;
    SafeBrowser browser (this);

    // Under the row (over it where the screen ends), from the click; drawn in the window's look and
    // scaled with the table.
    const auto rowArea = table.getRowPosition (row, true);
    const auto anchor = table.localAreaToGlobal (rowArea.withX (juce::jlimit (0, juce::jmax (0, table.getWidth() - 1), xInTable))
                                                     .withWidth (1));

    auto menu = buildRowMenu (info, folders);
    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&table).withTargetScreenArea (anchor),
                        [browser, info, folders] (int result) { handleRowMenuResult (browser, result, info, folders); });
}

void PresetBrowser::handleRowMenuResult (SafeBrowser browser, int result, const PresetManager::PresetInfo& row,
                                         const juce::StringArray& folders)
{
    if (result == 0 || browser == nullptr)
        return;

    auto& manager = browser->manager;

    // Edits still in the pane go to the file before it moves.
    if (result == moveToTopLevelId || result >= moveToFolderBaseId)
        browser->commitPendingEdits();

    if (result == moveToTopLevelId || (result >= moveToFolderBaseId && result < moveToFolderBaseId + folders.size()))
    {
        juce::String newId;
        if (manager.moveUser (row.id, result == moveToTopLevelId ? juce::String() : folders[result - moveToFolderBaseId], &newId))
            browser->followMovedRow (row.id, newId);
        browser->presetsChanged();
    }
    else if (result == moveToNewFolderId)
    {
        askForText ("New folder", "Folder name (use / to nest):", {},
                    [browser, row] (juce::String text) { moveIntoNewFolder (browser, row, text); });
    }
    else if (result == renameId)
    {
        askForText ("Rename preset", "New name:", row.name,
                    [browser, row] (juce::String text) { renameTo (browser, row, text); });
    }
    else if (result == deleteId)
    {
        browser->confirm ("Delete preset", "Delete \"" + forMessage (row.name) + "\"? This cannot be undone.",
                          [browser, row]
                          { deleteConfirmed (browser, row); });
    }
}

//==============================================================================
void PresetBrowser::moveIntoNewFolder (SafeBrowser browser, const PresetManager::PresetInfo& row, const juce::String& text)
{
    if (browser == nullptr)
        return;

    // The manager's path rules hold for typed names: no "." or ".." parts, nothing outside the
    // preset root, and an existing folder counts as made. A clash in the folder moves nothing.
    auto& manager = browser->manager;
    browser->commitPendingEdits();
    juce::String newId;
    if (text.isNotEmpty() && manager.createFolder (text) && manager.moveUser (row.id, text, &newId))
        browser->followMovedRow (row.id, newId);

    browser->presetsChanged();
}

void PresetBrowser::renameTo (SafeBrowser browser, const PresetManager::PresetInfo& row, const juce::String& text)
{
    if (browser == nullptr)
        return;

    // A rename stays in the preset's own folder, never overwrites, and refuses a name that only
    // differs in case; the current preset's name follows the file. What it refuses, or changes in
    // the typed name, it says.
    browser->commitPendingEdits();
    auto& manager = browser->manager;
    const auto source = manager.fileForRelativePath (row.id);
    const auto target = manager.renameTarget (row.id, text);
    const auto newName = target.getFileNameWithoutExtension();
    juce::String title ("Preset not renamed"), message;

    // The same name again, or none, asks for nothing.
    if (text.isNotEmpty() && target != source)
    {
        juce::String newId;
        if (manager.renameUser (row.id, text, &newId))
        {
            browser->followMovedRow (row.id, newId);
            if (! PresetManager::keepsTypedName (text))
            {
                title = "Preset name changed";
                message = "Renamed to \"" + forMessage (newName) + "\": " + PresetManager::nameRule + ".";
            }
        }
        else if (target == juce::File())
            message = "\"" + forMessage (text) + "\" holds no name a file can have; \"" + forMessage (row.name) + "\" keeps its name.";
        else if (target.getFullPathName().equalsIgnoreCase (source.getFullPathName()))
            message = "\"" + forMessage (newName) + "\" differs from \"" + forMessage (row.name)
                      + "\" only in letter case; the preset keeps its name.";
        else if (target.exists() || target.isSymbolicLink())
            message = "A preset named \"" + forMessage (newName) + "\" already exists here; \"" + forMessage (row.name)
                      + "\" keeps its name.";
        else
            message = "\"" + forMessage (row.name) + "\" could not be renamed to \"" + forMessage (newName) + "\"; it keeps its name.";
    }

    browser->presetsChanged();
    if (message.isNotEmpty() && browser->onNotice)
        browser->onNotice (title, message);
}

void PresetBrowser::deleteConfirmed (SafeBrowser browser, const PresetManager::PresetInfo& row)
{
    if (browser == nullptr)
        return;

    // Removed for good, as the confirmation said.
    browser->manager.deleteUser (row.id);
    browser->presetsChanged();
}

void PresetBrowser::createFolderNamed (SafeBrowser browser, const juce::String& text)
{
    if (browser == nullptr)
        return;

    if (text.isNotEmpty())
        browser->manager.createFolder (text);

    browser->rebuild();
}

void PresetBrowser::showNewFolderPrompt()
{
    SafeBrowser browser (this);
    askForText ("New folder", "Folder name (use / to nest):", {},
                [browser] (juce::String text) { createFolderNamed (browser, text); });
}

//==============================================================================
void PresetBrowser::askForText (const juce::String& title, const juce::String& message, const juce::String& initialText,
                                std::function<void (juce::String)> onOk)
{
    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("value", initialText, {});
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The modal manager deletes the window after this callback; the callback reads only its own
    // window, so a prompt answered late never reads another one's text.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create ([window, onOk = std::move (onOk)] (int result)
                                                                  {
                                                                      const auto text = window->getTextEditorContents ("value").trim();
                                                                      if (result == 1 && onOk)
                                                                          onOk (text);
                                                                  }),
                             true);
}

void PresetBrowser::confirm (const juce::String& title, const juce::String& message, std::function<void()> onConfirm)
{
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, title, message, "Delete", "Cancel",
                                        nullptr,
                                        juce::ModalCallbackFunction::create ([onConfirm = std::move (onConfirm)] (int result)
                                                                             {
                                                                                 if (result == 1 && onConfirm)
                                                                                     onConfirm();
                                                                             }));
}
