#include "PresetBrowser.h"

#include "Clock.h"
#include "InterfaceFonts.h"
#include "QuorLookAndFeel.h"

namespace
{
juce::Font cellFont() { return QuorLookAndFeel::panelFont (11.0f, false, 0.0f); }
juce::Font editorFont() { return QuorLookAndFeel::panelFont (13.0f, false, 0.0f); }

const juce::Colour fieldBackground { 0xff141414 };

juce::Colour white (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); }

// The stock scroll bars of JUCE's default scheme are blue; these are a quiet grey on the panel.
void tintScrollBars (juce::Component& component)
{
    if (auto* bar = dynamic_cast<juce::ScrollBar*> (&component))
        bar->setColour (juce::ScrollBar::thumbColourId, white (0x2e));

    for (auto* child : component.getChildren())
        tintScrollBars (*child);
}

void styleTextField (juce::TextEditor& editor)
{
    editor.setColour (juce::TextEditor::backgroundColourId, fieldBackground);
    editor.setColour (juce::TextEditor::textColourId, QuorColours::inkOnDark);
    editor.setColour (juce::TextEditor::highlightColourId, white (0x30));
    editor.setColour (juce::TextEditor::highlightedTextColourId, QuorColours::inkOnDark);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, white (0x2e));
    editor.setColour (juce::CaretComponent::caretColourId, QuorColours::inkOnDark);
    editor.setFont (editorFont());
    tintScrollBars (editor);
}

void styleDetailEditor (juce::TextEditor& editor)
{
    styleTextField (editor);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
}

// JUCE's default header is a light bar (half of it white whatever its colour); this one sits in
// the dark panel like the rest of the browser. Its column menu looks like every other menu.
class HeaderLook : public QuorLookAndFeel
{
public:
    void drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header) override
    {
        g.fillAll (fieldBackground);
        g.setColour (white (0x12));
        g.fillRect (header.getLocalBounds().removeFromBottom (1));

        for (int i = header.getNumColumns (true); --i >= 0;)
            g.fillRect (header.getColumnPosition (i).removeFromRight (1).reduced (0, 5));
    }

    void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&, const juce::String& name, int,
                                int width, int height, bool isMouseOver, bool isMouseDown, int flags) override
    {
        if (isMouseDown || isMouseOver)
            g.fillAll (white (isMouseDown ? 0x12 : 0x0a));

        const auto sorted = (flags & (juce::TableHeaderComponent::sortedForwards
                                      | juce::TableHeaderComponent::sortedBackwards)) != 0;
        auto area = juce::Rectangle<int> (width, height).reduced (6, 0);

        if (sorted)
        {
            const auto forwards = (flags & juce::TableHeaderComponent::sortedForwards) != 0;
            const auto box = area.removeFromRight (10).toFloat().withSizeKeepingCentre (7.0f, 4.0f);
            juce::Path arrow;
            arrow.addTriangle (box.getX(), forwards ? box.getBottom() : box.getY(), box.getRight(),
                               forwards ? box.getBottom() : box.getY(), box.getCentreX(),
                               forwards ? box.getY() : box.getBottom());
            g.setColour (QuorColours::inkOnDarkDim);
            g.fillPath (arrow);
        }

        g.setColour (sorted ? QuorColours::inkOnDark : QuorColours::inkOnDarkDim);
        g.setFont (QuorLookAndFeel::panelFont (9.5f, true, 0.12f));
        g.drawText (name, area, juce::Justification::centredLeft, true);
    }
};

// The five stars of a table cell or of the pane.
void drawStars (juce::Graphics& g, float x0, float centreY, float size, float outer, int filled,
                juce::Colour fill, juce::Colour stroke)
{
    for (int i = 0; i < 5; ++i)
    {
        juce::Path star;
        star.addStar ({ x0 + size * ((float) i + 0.5f), centreY }, 5, 0.2f * size, outer * size, -0.3f);

        if (i < filled)
        {
            g.setColour (fill);
            g.fillPath (star);
        }
        else
        {
            g.setColour (stroke);
            g.strokePath (star, juce::PathStrokeType (1.0f));
        }
    }
}
} // namespace

//==============================================================================
PresetBrowser::PresetBrowser (PresetManager& m)
    : manager (m)
{
    setWantsKeyboardFocus (true);

    searchBox.setTextToShowWhenEmpty ("Search presets, authors, tags", QuorColours::inkOnDarkDim);
    styleTextField (searchBox);
    searchBox.setColour (juce::TextEditor::outlineColourId, white (0x14));
    searchBox.onTextChange = [this] { rebuild(); };

    sourceTree.setRootItemVisible (false);
    sourceTree.setDefaultOpenness (true);
    sourceTree.setIndentSize (0);
    sourceTree.setOpenCloseButtonsVisible (false);

    auto& header = table.getHeader();
    constexpr int flags = juce::TableHeaderComponent::defaultFlags;
    header.addColumn ("NAME", 1, 240, 120, -1, flags);
    header.addColumn ("LOCATION", 2, 200, 100, -1, flags);
    header.addColumn ("CATEGORY", 3, 110, 70, -1, flags);
    // The five stars need 96 pixels: their column never gets narrower than its own width.
    header.addColumn ("RATING", 4, 110, 110, -1, flags);
    // The four columns share the table's width, so the star column stays in view; only a table
    // narrower than their minimum widths gets a horizontal scroll bar.
    header.setStretchToFitActive (true);
    header.setSortColumnId (1, true);
    table.setHeaderHeight (24);
    table.setRowHeight (24);
    table.setModel (this);
    table.getViewport()->setScrollBarsShown (true, true);
    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    table.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    headerLook = std::make_unique<HeaderLook>();
    header.setLookAndFeel (headerLook.get());
    tintScrollBars (table);
    tintScrollBars (sourceTree);

    newFolderButton.onClick = [this] { showNewFolderPrompt(); };
    doneButton.onClick = [this]
    {
        commitPendingEdits();
        if (onCloseAnimated)
            onCloseAnimated();
        else if (onClose)
            onClose();
    };

    for (auto* editor : { &nameEditor, &authorEditor, &categoryEditor, &descriptionEditor, &tagsEditor, &notesEditor })
        styleDetailEditor (*editor);

    // The pane has room for a name however long: it wraps, and the fields below make way.
    nameEditor.setReadOnly (true);
    nameEditor.setMultiLine (true, true);
    nameEditor.setScrollbarsShown (false);
    tagsEditor.setTextToShowWhenEmpty ("comma, separated", QuorColours::inkOnDarkDim);
    notesEditor.setMultiLine (true, true);
    notesEditor.setReturnKeyStartsNewLine (true);

    // JUCE posts the focus loss, so the pane may show another preset by the time it arrives:
    // the commit goes to the preset the pane shows, and writes only what the user changed.
    for (auto* editor : { &authorEditor, &categoryEditor, &descriptionEditor, &tagsEditor, &notesEditor })
        editor->onFocusLost = [this] { commitFromPane(); };

    // The notes take Return as a new line.
    for (auto* editor : { &authorEditor, &categoryEditor, &descriptionEditor, &tagsEditor })
        editor->onReturnKey = [this, editor] { returnInField (*editor); };

    stars.onChange = [this] (int r) { setRatingFromPane (r); };

    // A text field keeps Escape from the browser's keyPressed and reports it only afterwards, in
    // a posted call. In the search field (and the read-only name) Escape closes the browser, what
    // the pane holds written first; in an edited field of the pane it takes the edit back.
    for (auto* editor : { &searchBox, &nameEditor })
        editor->onEscapeKey = [this]
        {
            const auto mods = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
            if (isVisible())
                keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, mods, 0));
        };

    for (auto* editor : { &authorEditor, &categoryEditor, &descriptionEditor, &tagsEditor, &notesEditor })
        editor->onEscapeKey = [this, editor] { escapeInField (*editor); };

    addAndMakeVisible (searchBox);
    addAndMakeVisible (sourceTree);
    addAndMakeVisible (table);
    addAndMakeVisible (newFolderButton);
    addAndMakeVisible (doneButton);
    addAndMakeVisible (nameEditor);
    addAndMakeVisible (authorEditor);
    addAndMakeVisible (categoryEditor);
    addAndMakeVisible (descriptionEditor);
    addAndMakeVisible (notesEditor);
    addAndMakeVisible (tagsEditor);
    addAndMakeVisible (stars);

    // The root lives as long as the browser and stays attached: the tree's row components keep
    // pointers to its items, so only its children are ever replaced, and only through the tree.
    rootItem = std::make_unique<SourceItem> (*this, Source {}, true);
    sourceTree.setRootItem (rootItem.get());

    rebuild();
}

PresetBrowser::~PresetBrowser()
{
    stopTimer();

    // What is typed into the pane when the window closes is kept.
    commitPendingEdits();

    rootItem->clearSubItems();
    sourceTree.setRootItem (nullptr);
    table.setModel (nullptr);
    table.getHeader().setLookAndFeel (nullptr);
}

//==============================================================================
juce::Colour PresetBrowser::accent()
{
    return Phosphor::ink.withMultipliedSaturation (0.78f).withMultipliedBrightness (0.86f);
}

bool PresetBrowser::isSecondaryClick (const juce::ModifierKeys& mods) noexcept
{
    return mods.isPopupMenu() || mods.isCtrlDown();
}

const PresetManager::PresetInfo* PresetBrowser::findInfo (const juce::String& id) const
{
    if (id.isEmpty())
        return nullptr;

    for (const auto& info : manager.infos)
        if (info.id == id)
            return &info;

    return nullptr;
}

int PresetBrowser::rowIndexOf (const juce::String& id) const
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id)
            return (int) i;

    return -1;
}

//==============================================================================
bool PresetBrowser::passesFilters (const PresetManager::PresetInfo& row, const juce::String& query) const
{
    if (query.isNotEmpty()
        && ! (row.name.containsIgnoreCase (query) || row.author.containsIgnoreCase (query)
              || row.category.containsIgnoreCase (query) || row.folder.containsIgnoreCase (query)
              || row.tags.joinIntoString (" ").containsIgnoreCase (query)))
        return false;

    if (filterKind == "Factory" && ! row.isFactory)
        return false;
    if (filterKind == "User" && row.isFactory)
        return false;
    if (filterFolder.isNotEmpty() && (row.isFactory || folderOf (row) != filterFolder))
        return false;
    if (filterCategory.isNotEmpty() && row.category != filterCategory)
        return false;
    if (filterTag.isNotEmpty() && ! row.tags.contains (filterTag, true))
        return false;

    return true;
}

juce::String PresetBrowser::folderOf (const PresetManager::PresetInfo& row)
{
    if (row.isFactory || ! row.id.containsChar ('/'))
        return {};

    return row.id.upToLastOccurrenceOf ("/", false, false);
}

void PresetBrowser::sortRows (std::vector<PresetManager::PresetInfo>& list, int columnId, bool forwards)
{
    const auto compare = [columnId] (const PresetManager::PresetInfo& a, const PresetManager::PresetInfo& b)
    {
        int c = 0;
        switch (columnId)
        {
            case 4: c = a.rating < b.rating ? -1 : (a.rating > b.rating ? 1 : 0); break;
            case 3: c = a.category.compareIgnoreCase (b.category); break;
            case 2: c = a.folder.compareIgnoreCase (b.folder); break;
            default: c = a.name.compareNatural (b.name); break;
        }

        return c != 0 ? c : a.name.compareNatural (b.name);
    };

    std::stable_sort (list.begin(), list.end(), [&] (const auto& a, const auto& b)
                      {
                          const auto c = compare (a, b);
                          return forwards ? c < 0 : c > 0;
                      });
}

void PresetBrowser::rebuild()
{
    // Edits still in the pane belong to the preset it shows, before any row moves or goes.
    commitPendingEdits();

    const auto previous = selectedId;
    rows.clear();

    const auto query = searchBox.getText().trim();
    for (const auto& info : manager.infos)
        if (passesFilters (info, query))
            rows.push_back (info);

    const auto& header = table.getHeader();
    const auto sortColumn = header.getSortColumnId();
    sortRows (rows, sortColumn, sortColumn == 0 || header.isSortedForwards());

    rebuildSources();

    const juce::ScopedValueSetter<bool> guard (rebuilding, true);
    table.updateContent();
    fitColumnsToList();
    table.repaint();

    selectedId = {};
    const auto index = rowIndexOf (previous);
    if (index >= 0)
    {
        selectedId = previous;
        table.selectRow (index, true, true);
    }
    else
    {
        table.deselectAllRows();
    }

    showDetail();
}

void PresetBrowser::fitColumnsToList()
{
    // The table fits its columns only when it is resized itself, not when a vertical scroll bar
    // comes or goes with the rows: they would then stand wider than the list by the bar.
    auto& header = table.getHeader();
    header.resizeAllColumnsToFit (table.getVisibleContentWidth());
    table.setMinimumContentWidth (header.getTotalWidth());
}

void PresetBrowser::followMovedRow (const juce::String& oldId, const juce::String& newId)
{
    if (newId.isEmpty() || selectedId != oldId)
        return;

    // The preset acted on stays in view, also where its new name or folder is not what the list
    // was filtered by.
    selectedId = newId;
    if (const auto* info = findInfo (newId))
        clearFiltersHiding (*info);
}

void PresetBrowser::clearFiltersHiding (const PresetManager::PresetInfo& info)
{
    // Only what hides it goes: the source, the search, or both.
    if (! passesFilters (info, {}))
    {
        filterLabel = "All Presets";
        filterCategory = filterTag = filterKind = filterFolder = {};
    }

    if (! passesFilters (info, searchBox.getText().trim()))
        searchBox.setText ({}, juce::dontSendNotification);
}

void PresetBrowser::presetsChanged()
{
    rebuild();
    if (onPresetsChanged)
        onPresetsChanged();
}

//==============================================================================
void PresetBrowser::showDetail()
{
    commitPendingEdits();

    // The list keeps no description or notes: the shown row's are read from its file.
    manager.loadDetails (selectedId);
    const auto* info = findInfo (selectedId);

    shown = {};
    if (info != nullptr)
    {
        shown.id = info->id;
        shown.author = info->author;
        shown.category = info->category;
        shown.description = info->description;
        shown.notes = info->notes;
        shown.tags = info->tags.joinIntoString (", ");
    }

    nameEditor.setText (info != nullptr ? info->name : juce::String(), juce::dontSendNotification);
    if (nameFieldHeight() != nameEditor.getHeight())
    {
        resized();
        repaint();
    }

    authorEditor.setText (shown.author, juce::dontSendNotification);
    categoryEditor.setText (shown.category, juce::dontSendNotification);
    descriptionEditor.setText (shown.description, juce::dontSendNotification);
    notesEditor.setText (shown.notes, juce::dontSendNotification);
    tagsEditor.setText (shown.tags, juce::dontSendNotification);

    stars.rating = info != nullptr ? juce::jlimit (0, 5, info->rating) : 0;
    // With no preset shown, a click on the stars would light them for nothing.
    stars.setEnabled (info != nullptr);
    stars.repaint();

    setDetailEditable (info != nullptr && ! info->isFactory);
}

void PresetBrowser::setDetailEditable (bool editable)
{
    for (auto* editor : { &authorEditor, &categoryEditor, &descriptionEditor, &tagsEditor, &notesEditor })
    {
        editor->setReadOnly (! editable);
        editor->setCaretVisible (editable);
    }
}

bool PresetBrowser::commitPendingEdits()
{
    const auto* info = findInfo (shown.id);
    if (info == nullptr || info->isFactory)
        return false;

    // Copies: the manager patches its row as it writes.
    const auto id = info->id;
    const auto stored = *info;
    bool changed = false;

    const auto commitField = [&] (juce::TextEditor& editor, const char* field, juce::String& shownText,
                                  const juce::String& storedText)
    {
        const auto text = editor.getText();
        if (text == shownText)
            return;

        shownText = text;
        if (text != storedText && manager.setField (id, field, text))
            changed = true;
    };

    commitField (authorEditor, "author", shown.author, stored.author);
    commitField (categoryEditor, "category", shown.category, stored.category);
    commitField (descriptionEditor, "description", shown.description, stored.description);
    commitField (notesEditor, "notes", shown.notes, stored.notes);

    const auto tagsText = tagsEditor.getText();
    if (tagsText != shown.tags)
    {
        shown.tags = tagsText;
        const auto tags = PresetManager::splitTags (tagsText);

        if (tags != stored.tags && manager.writeAttribute (id, "tags", tags.joinIntoString (",")))
        {
            for (auto& row : manager.infos)
                if (row.id == id)
                {
                    row.tags = tags;
                    break;
                }

            changed = true;
        }
    }

    return changed;
}

void PresetBrowser::commitFromPane()
{
    // The table re-sorts and refilters at once when a field changed; an unchanged field leaves
    // everything, the caret of the next editor too, as it is.
    if (commitPendingEdits())
        rebuild();
}

juce::String& PresetBrowser::shownTextOf (juce::TextEditor& field)
{
    if (&field == &authorEditor)
        return shown.author;
    if (&field == &categoryEditor)
        return shown.category;
    if (&field == &descriptionEditor)
        return shown.description;
    if (&field == &notesEditor)
        return shown.notes;
    return shown.tags;
}

void PresetBrowser::returnInField (juce::TextEditor& field)
{
    if (! isVisible())
        return;

    commitFromPane();
    // Leaving the field writes nothing more: the text is what was just written.
    if (field.hasKeyboardFocus (false))
        grabKeyboardFocus();
}

void PresetBrowser::escapeInField (juce::TextEditor& field)
{
    // Escape with a modifier is not the browser's, here as elsewhere.
    if (! isVisible() || juce::ModifierKeys::currentModifiers.withoutMouseButtons().isAnyModifierKeyDown())
        return;

    const auto& held = shownTextOf (field);
    if (field.getText() == held)
    {
        keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        return;
    }

    // Only this field goes back; what the other fields hold stays, to be written as they are left.
    field.setText (held, juce::dontSendNotification);
    if (field.hasKeyboardFocus (false))
        grabKeyboardFocus();
}

void PresetBrowser::setRatingFromPane (int rating)
{
    if (shown.id.isEmpty())
        return;

    manager.setRating (shown.id, rating);

    // The row shows what the manager stored; it keeps its place until the next rebuild.
    if (const auto* info = findInfo (shown.id))
    {
        const auto index = rowIndexOf (shown.id);
        if (index >= 0)
            rows[(size_t) index].rating = juce::jlimit (0, 5, info->rating);
        stars.rating = juce::jlimit (0, 5, info->rating);
    }

    table.updateContent();
    table.repaint();
}

void PresetBrowser::showLoadedPreset (const juce::String& id)
{
    const auto* info = findInfo (id);
    if (info == nullptr)
    {
        selectedId = {};
        table.deselectAllRows();
        showDetail();
        return;
    }

    if (rowIndexOf (id) < 0)
    {
        clearFiltersHiding (*info);
        rebuild();
    }

    const auto index = rowIndexOf (id);
    if (index < 0)
        return;

    // A row that is selected already is not scrolled to by selecting it again.
    table.selectRow (index);
    table.scrollToEnsureRowIsOnscreen (index);

    if (selectedId != id)
    {
        selectedId = id;
        showDetail();
    }
}

//==============================================================================
int PresetBrowser::getNumRows()
{
    return (int) rows.size();
}

void PresetBrowser::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    if (selected)
        g.fillAll (accent().withAlpha ((juce::uint8) 0x29));
    else if (row % 2 == 1)
        g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 0x05));
}

void PresetBrowser::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (! juce::isPositiveAndBelow (row, (int) rows.size()))
        return;

    const auto& info = rows[(size_t) row];
    g.setFont (cellFont());

    if (columnId == 4)
    {
        const auto s = juce::jmin ((float) width / 5.0f, (float) height - 6.0f);
        drawStars (g, 6.0f, (float) height / 2.0f, s, 0.4f, info.rating, accent().withAlpha ((juce::uint8) 0xcc),
                   QuorColours::inkOnDarkDim.withAlpha ((juce::uint8) 0x38));
        return;
    }

    const auto& text = cellText (info, columnId);
    const auto area = juce::Rectangle<int> (6, 0, width - 10, height);
    g.setColour (columnId == 1 ? QuorColours::inkOnDark : QuorColours::inkOnDarkDim);
    g.drawText (qv::InterfaceFonts::fitted (text, cellFont(), (float) area.getWidth()), area,
                juce::Justification::centredLeft, false);
}

const juce::String& PresetBrowser::cellText (const PresetManager::PresetInfo& row, int columnId)
{
    if (columnId == 1)
        return row.name;

    return columnId == 2 ? row.folder : row.category;
}

// A text cut short in its cell shows whole under the mouse.
juce::String PresetBrowser::getCellTooltip (int row, int columnId)
{
    if (! juce::isPositiveAndBelow (row, (int) rows.size()) || columnId < 1 || columnId > 3)
        return {};

    const auto& text = cellText (rows[(size_t) row], columnId);
    const auto room = table.getHeader().getColumnWidth (columnId) - 10;
    return cellFont().getStringWidthFloat (text) > (float) room ? text : juce::String();
}

void PresetBrowser::selectedRowsChanged (int lastRowSelected)
{
    if (rebuilding || ! juce::isPositiveAndBelow (lastRowSelected, (int) rows.size()))
        return;

    selectedId = rows[(size_t) lastRowSelected].id;
    showDetail();
}

void PresetBrowser::sortOrderChanged (int, bool)
{
    rebuild();
}

void PresetBrowser::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    if (! juce::isPositiveAndBelow (row, (int) rows.size()) || ! onLoad)
        return;

    // The loaded preset takes its file as it is now, edits just typed included.
    const auto id = rows[(size_t) row].id;
    commitPendingEdits();
    onLoad (id);
}

void PresetBrowser::cellClicked (int row, int columnId, const juce::MouseEvent& e)
{
    if (! juce::isPositiveAndBelow (row, (int) rows.size()))
        return;

    const auto info = rows[(size_t) row];
    selectedId = info.id;

    // Whatever the click, the pane follows the selection.
    if (shown.id != selectedId)
        showDetail();

    if (isSecondaryClick (e.mods))
    {
        if (! info.isFactory)
            showRowMenu (row, table.getLocalPoint (e.eventComponent, e.position).roundToInt().x);
        return;
    }

    if (columnId != 4)
        return;

    auto& header = table.getHeader();
    const auto cell = header.getColumnPosition (header.getIndexOfColumnId (4, true));
    const auto s = juce::jmin ((float) cell.getWidth() / 5.0f, 18.0f);
    const auto x = e.position.x - (float) cell.getX();
    const auto star = juce::jlimit (0, 4, (int) juce::jlimit (-1.0f, 5.0f, (x - 6.0f) / juce::jmax (1.0f, s))) + 1;

    manager.setRating (selectedId, star == info.rating ? 0 : star);
    rebuild();
}

//==============================================================================
bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        commitPendingEdits();
        if (onClose)
            onClose();
        return true;
    }

    return false;
}

void PresetBrowser::lookAndFeelChanged()
{
    // A palette switch reaches the header's own look here.
    followWindowPalette();
}

void PresetBrowser::visibilityChanged()
{
    // Every close hides the browser: what the pane holds is written then, not when a posted focus
    // loss arrives after the owner may have loaded or saved.
    if (! isVisible())
        commitPendingEdits();
    else
        followWindowPalette();
}

void PresetBrowser::followWindowPalette()
{
    // The program-wide colours may be another window's; the window's look holds its own palette
    // (the header's column menu opens in a window of its own and draws with the header's look).
    const auto* windowLook = dynamic_cast<const QuorLookAndFeel*> (&getLookAndFeel());
    const Phosphor::ScopedApply palette (windowLook != nullptr ? windowLook->palette : Phosphor::current());
    headerLook->applyColours();
}

//==============================================================================
void PresetBrowser::openFrom (juce::Point<float> pivotInBrowser)
{
    pivot = pivotInBrowser;
    hasPivot = true;
    pose = 0.0f;
    setAlpha (0.0f);
    setVisible (true);
    toFront (true);
    target = 1.0f;
    lastTick = qv::Clock::nowMs();
    startTimer (16);
    applyPose();
}

void PresetBrowser::timerCallback()
{
    const auto now = qv::Clock::nowMs();
    const auto dt = (float) juce::jlimit (0.001, 0.08, (now - lastTick) / 1000.0);
    lastTick = now;

    // A full opening takes 0.62 s, a closing 0.3 s.
    if (pose < target)
        pose = juce::jmin (pose + dt / 0.62f, target);
    else if (pose > target)
        pose = juce::jmax (pose - dt / 0.30f, target);

    applyPose();

    if (pose == target)
    {
        stopTimer();

        if (pose <= 0.0f)
        {
            setVisible (false);
            if (onClosed)
                onClosed();
        }
    }
}

void PresetBrowser::applyPose()
{
    const auto layout = juce::AffineTransform::scale (layoutScale);

    if (pose >= 1.0f)
    {
        setTransform (layout);
        setAlpha (1.0f);
        return;
    }

    const auto t = juce::jlimit (0.0f, 1.0f, pose);
    const auto u = 1.0f - std::pow (1.0f - t, 3.0f);
    const auto decay = std::exp (-4.2f * t);
    const auto p = juce::MathConstants<float>::twoPi * t;

    const auto scaleX = 0.955f + 0.045f * u + 0.055f * decay * std::sin (1.35f * p);
    const auto scaleY = 0.955f + 0.045f * u - 0.048f * decay * std::sin (1.72f * p + 0.7f);
    const auto shear = 0.012f * decay * std::sin (1.05f * p + 1.3f);
    const auto drop = 30.0f * (1.0f - u);

    const auto centre = (hasPivot ? pivot : getLocalBounds().toFloat().getCentre()) + getPosition().toFloat();

    setTransform (juce::AffineTransform::shear (shear, 0.0f)
                      .scaled (scaleX, scaleY, centre.x, centre.y)
                      .translated (0.0f, drop)
                      .followedBy (layout));
    setAlpha (juce::jlimit (0.0f, 1.0f, std::pow (u, 1.6f)));
}

void PresetBrowser::placeOver (int windowWidth, int windowHeight, float scale)
{
    layoutScale = std::isfinite (scale) && scale > 0.0f ? scale : 1.0f;

    const auto width = juce::roundToInt ((float) windowWidth / layoutScale);
    const auto height = juce::roundToInt ((float) windowHeight / layoutScale);
    setBounds (40, 36, juce::jmax (width - 80, 0), juce::jmax (height - 72, 0));

    // An opening or closing under way goes on at the new scale; otherwise the browser rests.
    if (isTimerRunning())
        applyPose();
    else
        setTransform (juce::AffineTransform::scale (layoutScale));
}

juce::Rectangle<float> PresetBrowser::restingBoundsInParent() const
{
    return getBounds().toFloat().transformedBy (juce::AffineTransform::scale (layoutScale));
}

//==============================================================================
void PresetBrowser::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> bounds (0.0f, 0.0f, w, h);

    g.setColour (juce::Colour (0xff0b0b0b));
    g.fillRoundedRectangle (bounds, 6.0f);

    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path outline;
        outline.addRoundedRectangle (bounds, 6.0f);
        g.reduceClipRegion (outline);

        const auto white = juce::Colours::white;
        g.setGradientFill (juce::ColourGradient (white.withAlpha ((juce::uint8) 0x16), 0.0f, 0.0f,
                                                 white.withAlpha ((juce::uint8) 0), 0.0f, 26.0f, false));
        g.fillRect (0.0f, 0.0f, w, 26.0f);

        g.setGradientFill (juce::ColourGradient (white.withAlpha ((juce::uint8) 0), 0.0f, h - 18.0f,
                                                 accent().withAlpha ((juce::uint8) 0x0e), 0.0f, h, false));
        g.fillRect (0.0f, h - 18.0f, w, 18.0f);
    }

    juce::ColourGradient edge (juce::Colours::white.withAlpha ((juce::uint8) 0x38), 0.0f, 0.0f,
                               juce::Colours::white.withAlpha ((juce::uint8) 0x08), 0.0f, h, false);
    edge.addColour (0.35, juce::Colours::white.withAlpha ((juce::uint8) 0x12));
    g.setGradientFill (edge);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 6.0f, 1.0f);

    g.setColour (QuorColours::inkOnDarkDim.withAlpha ((juce::uint8) 0x8c));
    g.setFont (QuorLookAndFeel::panelFont (9.0f, false, 0.2f));
    const auto labelX = getWidth() - 248;
    const auto below = nameEditor.getHeight() - 26;
    const std::pair<const char*, int> labels[] { { "PRESET NAME", 12 },
                                                 { "AUTHOR", 72 + below },
                                                 { "CATEGORY", 132 + below },
                                                 { "RATING", 192 + below },
                                                 { "DESCRIPTION", 240 + below },
                                                 { "TAGS", 300 + below },
                                                 { "NOTES", 360 + below } };
    for (const auto& [text, y] : labels)
        g.drawText (text, labelX, y, 236, 14, juce::Justification::centredLeft, false);
    g.drawText ("BROWSE", 16, 10, 200, 16, juce::Justification::centredLeft, false);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
    g.fillRect (190.0f, 40.0f, 1.0f, h - 52.0f);
    g.fillRect (w - 260.0f, 40.0f, 1.0f, h - 52.0f);
}

void PresetBrowser::resized()
{
    const auto w = getWidth(), h = getHeight();

    searchBox.setBounds (202, 8, w - 474, 26);
    sourceTree.setBounds (8, 40, 174, h - 96);
    table.setBounds (198, 42, w - 466, h - 98);
    fitColumnsToList();

    // The name is laid out at the pane's width first: its height is what it wraps to.
    nameEditor.setBounds (w - 248, 28, 236, nameEditor.getHeight() > 0 ? nameEditor.getHeight() : 26);
    nameEditor.setSize (236, nameFieldHeight());
    const auto below = nameEditor.getHeight() - 26;

    authorEditor.setBounds (w - 248, 88 + below, 236, 26);
    categoryEditor.setBounds (w - 248, 148 + below, 236, 26);
    stars.setBounds (w - 248, 208 + below, 130, 22);
    descriptionEditor.setBounds (w - 248, 256 + below, 236, 26);
    tagsEditor.setBounds (w - 248, 316 + below, 236, 26);
    notesEditor.setBounds (w - 248, 376 + below, 236, juce::jmax (40, juce::jmax (h, 470) - 430 - below));
    doneButton.setBounds (w - 186, h - 46, 170, 34);
    newFolderButton.setBounds (8, h - 44, 174, 30);
}

int PresetBrowser::nameFieldHeight() const
{
    // One line of 26, up to six lines for the longest name a preset can have.
    return juce::jlimit (26, 106, nameEditor.getTextHeight() + 6);
}
