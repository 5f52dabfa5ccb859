#pragma once

#include <JuceHeader.h>

#include "PanelButtons.h"
#include "PresetManager.h"
#include "StarRating.h"

class QuorLookAndFeel;

// The preset browser overlay: a search field, the sources on the left (all, factory, user, each
// category, tag and folder), the sortable table of presets, and the detail pane on the right,
// whose edits go straight to the preset files through the manager. A double click asks the owner
// to load a preset; a secondary click on a user preset opens the row menu (move, new folder,
// rename, delete). It opens with a springy zoom and fade from the point it was called up from.
//
// The owner places it, opens it with openFrom() and hides it in its callbacks. Message thread only.
class PresetBrowser : public juce::Component,
                      public juce::TableListBoxModel,
                      public juce::Timer
{
public:
    // One entry of the source list; a folder source shows only user presets of exactly that folder.
    // kind is "Factory" or "User" for the two kind sources only: a category may have either name.
    struct Source
    {
        juce::String label, category, tag, folder, kind;

        bool operator== (const Source& other) const noexcept;
        bool operator!= (const Source& other) const noexcept { return ! (*this == other); }
    };

    class SourceItem : public juce::TreeViewItem
    {
    public:
        SourceItem (PresetBrowser& owner, const Source& source, bool isRoot);
        ~SourceItem() override = default;

        bool mightContainSubItems() override { return isRoot; }
        void itemOpennessChanged (bool isNowOpen) override;
        int getItemHeight() const override { return 22; }
        void paintItem (juce::Graphics& g, int width, int height) override;
        void itemClicked (const juce::MouseEvent& e) override;
        juce::String getTooltip() override;

        // Whether the browser's filters are this source's.
        bool isActive() const;

        PresetBrowser& owner;
        juce::String label, category, tag, folder, kind;
        bool isRoot = false;
    };

    explicit PresetBrowser (PresetManager& manager);
    ~PresetBrowser() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void timerCallback() override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& e) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent& e) override;
    void sortOrderChanged (int columnId, bool forwards) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::String getCellTooltip (int row, int columnId) override;

    // Refilters and resorts the rows from the manager's, rebuilds the sources, keeps the
    // selection when its preset is still shown, and refills the detail pane. Edits pending in the
    // pane are written first.
    void rebuild();
    // Fills the detail pane from selectedId, after writing the edits pending for the preset it showed.
    void showDetail();
    // Opens on the loaded preset: selects its row, with its pane, and scrolls it into view; a
    // source or a search that would hide it is cleared first. With no preset loaded (an empty id,
    // or one the library does not hold) nothing is selected and the pane is empty.
    void showLoadedPreset (const juce::String& id);
    // Starts the opening animation, growing out of a point in the browser's own coordinates.
    void openFrom (juce::Point<float> pivotInBrowser);
    // The transform and opacity of the current pose, on top of the layout scale.
    void applyPose();

    // Places the browser over a window of that many pixels that shows the canvas at that scale:
    // laid out in canvas units with a margin of 40 by 36, and scaled as the canvas is, so its
    // parts keep their proportions and never overlap at any window size.
    void placeOver (int windowWidth, int windowHeight, float scale);
    // The browser's area in its parent when fully open.
    juce::Rectangle<float> restingBoundsInParent() const;

    // Writes the pane's edits to the preset the pane shows: only fields the user changed whose
    // text differs from the stored one. True when a row changed.
    bool commitPendingEdits();

    // The browser accent: Phosphor::ink, a little less saturated and darker, read at paint time.
    static juce::Colour accent();
    // Sorts as the table does: by the column (4 rating, 3 category, 2 location, else name), then
    // by name in natural order; backwards reverses both.
    static void sortRows (std::vector<PresetManager::PresetInfo>& rows, int columnId, bool forwards);
    // Whether a row passes the search text (trimmed) and the current source filters.
    bool passesFilters (const PresetManager::PresetInfo& row, const juce::String& query) const;
    // The folder a preset's file is in: empty for a top-level preset (whose location reads "User")
    // and for a factory row.
    static juce::String folderOf (const PresetManager::PresetInfo& row);
    // The text of a name (1), location (2) or category (3) cell.
    static const juce::String& cellText (const PresetManager::PresetInfo& row, int columnId);
    // The height the detail pane's name takes, wrapped at its width: one line, or more for a long
    // name, which the fields below make way for.
    int nameFieldHeight() const;

    //==============================================================================
    // The row menu and the dialogs. Everything that runs after a menu or dialog closes is a
    // static function of the captured safe pointer, and does nothing once the browser is gone.
    using SafeBrowser = juce::Component::SafePointer<PresetBrowser>;

    enum RowMenuIds
    {
        moveToTopLevelId = 2000,
        moveToNewFolderId = 2001,
        renameId = 2002,
        deleteId = 2003,
        moveToFolderBaseId = 2100
    };

    // Builds and shows the menu of a user row (factory rows have none), at that row, its left
    // edge at x in the table's coordinates.
    void showRowMenu (int row, int xInTable = 0);
    static juce::PopupMenu buildRowMenu (const PresetManager::PresetInfo& row, const juce::StringArray& folders);
    static void handleRowMenuResult (SafeBrowser browser, int result, const PresetManager::PresetInfo& row,
                                     const juce::StringArray& folders);

    // What each prompt does with its answer.
    static void moveIntoNewFolder (SafeBrowser browser, const PresetManager::PresetInfo& row, const juce::String& text);
    static void renameTo (SafeBrowser browser, const PresetManager::PresetInfo& row, const juce::String& text);
    static void deleteConfirmed (SafeBrowser browser, const PresetManager::PresetInfo& row);
    static void createFolderNamed (SafeBrowser browser, const juce::String& text);

    // The "NEW FOLDER" prompt.
    void showNewFolderPrompt();

    // A modal text prompt; onOk gets the trimmed text when the user confirms.
    static void askForText (const juce::String& title, const juce::String& message, const juce::String& initialText,
                            std::function<void (juce::String)> onOk);
    // A warning box with "Delete" and "Cancel"; onConfirm runs on "Delete".
    void confirm (const juce::String& title, const juce::String& message, std::function<void()> onConfirm);

    // A secondary click: the right button, or a click with control held.
    static bool isSecondaryClick (const juce::ModifierKeys& mods) noexcept;

    //==============================================================================
    std::function<void (const juce::String&)> onLoad;
    std::function<void()> onClose;
    std::function<void()> onCloseAnimated;
    // Called when a closing pose reaches 0 and the browser has hidden itself.
    std::function<void()> onClosed;
    // Called after the row menu moved, renamed or deleted a preset (or tried to): the owner's
    // list of presets follows at once.
    std::function<void()> onPresetsChanged;
    // A title and one line telling of a file operation that did not do what was asked.
    std::function<void (const juce::String& title, const juce::String& message)> onNotice;

    PresetManager& manager;

private:
    // The table header's look: dark, in the panel font. Declared before the table, which uses it.
    std::unique_ptr<QuorLookAndFeel> headerLook;

    // The header's look takes the palette of the look the browser inherits (its window's).
    void followWindowPalette();

public:
    juce::TextEditor searchBox;
    juce::TreeView sourceTree;
    juce::TableListBox table;
    SolidButton doneButton { "DONE" };
    juce::TextButton newFolderButton { "NEW FOLDER" };
    juce::TextEditor nameEditor, authorEditor, categoryEditor, descriptionEditor, tagsEditor, notesEditor;
    StarRating stars;

    std::vector<PresetManager::PresetInfo> rows;
    juce::Array<Source> sources;
    std::unique_ptr<SourceItem> rootItem;

    // Parent pixels per browser unit, set by placeOver.
    float layoutScale = 1.0f;

    // The opening (and closing) pose: 0 closed, 1 fully open; lastTick in qv::Clock milliseconds.
    float pose = 0.0f;
    float target = 0.0f;
    double lastTick = 0.0;
    juce::Point<float> pivot;
    bool hasPivot = false;

    juce::String selectedId;

    juce::String filterCategory, filterTag, filterKind, filterFolder;
    juce::String filterLabel { "All Presets" };

private:
    // The preset whose texts the detail pane shows, and those texts as they were filled in: an
    // edit is what differs from them.
    struct Shown
    {
        juce::String id, author, category, description, notes, tags;
    };
    Shown shown;
    // While rebuild() restores the selection, the table's own notifications are not the user's.
    bool rebuilding = false;

    void rebuildSources();
    // The columns share the list's width as it is with or without its vertical scroll bar, so a
    // horizontal one shows only when their least widths do not fit.
    void fitColumnsToList();
    // After a move or rename the selection follows the preset to its new id, in view.
    void followMovedRow (const juce::String& oldId, const juce::String& newId);
    // Clears the source or the search (or both) when they would hide the row.
    void clearFiltersHiding (const PresetManager::PresetInfo& info);
    // After a file operation of the row menu: rebuilt, and the owner told.
    void presetsChanged();
    void refillSourceTree();
    const PresetManager::PresetInfo* findInfo (const juce::String& id) const;
    void setDetailEditable (bool editable);
    void commitFromPane();
    // Return in a one-line field of the pane: written as leaving the field writes it, and left.
    void returnInField (juce::TextEditor& field);
    // Escape in a field of the pane: an edit goes back to what the field held, and the field is
    // left; a field with no edit closes the browser, as Escape elsewhere does.
    void escapeInField (juce::TextEditor& field);
    // The text a field of the pane held when it was filled or last written.
    juce::String& shownTextOf (juce::TextEditor& field);
    void setRatingFromPane (int rating);
    int rowIndexOf (const juce::String& id) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
