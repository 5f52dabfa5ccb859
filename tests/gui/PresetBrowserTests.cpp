// The preset browser without a window: filters, sources, sorting, selection, the detail pane and
// its commits, star clicks, loading, Escape and the opening and closing pose.
#include "Clock.h"
#include "DrawingTestKit.h"
#include "PresetBrowserFixture.h"
#include "WindowTestKit.h"

namespace
{
const juce::StringArray allFactory { "Chamber", "Dark Wood", "Driven Ring", "Init", "Steel Comb",
                                     "Subtle Colour", "Tuned Body", "Wide Bloom" };
} // namespace

TEST_F (BrowserFixture, FiltersBySearchSourceAndBoth)
{
    struct Case
    {
        const char* source;
        const char* query;
        juce::StringArray names; // in the table's name order
    };

    const juce::StringArray everything { "Big Hall", "Chamber", "Dark Wood", "Driven Ring", "Init", "Preset 2",
                                         "Preset 10", "Small Room", "Steel Comb", "Subtle Colour", "Thump",
                                         "Tuned Body", "Wide Bloom" };

    const Case cases[] {
        { "All Presets", "", everything },
        { "All Presets", "   ", everything },                                          // blanks only
        { "All Presets", "wide", { "Big Hall", "Chamber", "Small Room", "Wide Bloom" } }, // tags, any case
        { "All Presets", "  WIDE ", { "Big Hall", "Chamber", "Small Room", "Wide Bloom" } },
        { "All Presets", "factory", allFactory },                                      // the location text
        { "All Presets", "fenwix", allFactory },                                       // the author
        { "All Presets", "ann", { "Big Hall" } },
        { "All Presets", "rooms", { "Preset 2", "Preset 10", "Small Room" } },         // the folder
        { "All Presets", "large", {} },                                                // descriptions are not searched
        { "All Presets", "punchy thump", {} },                                         // one text, not words
        { "Factory", "", allFactory },
        { "Factory", "wide", { "Chamber", "Wide Bloom" } },
        { "User", "", { "Big Hall", "Preset 2", "Preset 10", "Small Room", "Thump" } },
        { "User", "wide", { "Big Hall", "Small Room" } },
        { "Space", "", { "Big Hall", "Chamber", "Dark Wood", "Wide Bloom" } },          // exact case: not "space"
        { "# Wide", "", { "Big Hall", "Chamber", "Small Room", "Wide Bloom" } },         // tags ignore case
        { "# Wide", "bloom", { "Wide Bloom" } },
        { "# Airy", "", { "Big Hall", "Small Room" } },
        { "Metallic", "dark", { "Preset 10" } },
        { "/ Rooms", "", { "Preset 2", "Preset 10", "Small Room" } },
        { "/ Rooms", "wide", { "Small Room" } },
        { "/ Drums", "", {} },                                                         // not the folders below
        { "/ Drums/Kicks", "", { "Thump" } },
    };

    for (const auto& c : cases)
    {
        search (c.query);
        chooseSource (c.source);
        EXPECT_EQ (shownNames(), c.names) << "source " << c.source << ", search \"" << c.query << "\"";
        EXPECT_EQ (browser->filterLabel, juce::String (c.source));
    }

    // "All Presets" clears every filter; the search stays.
    chooseSource ("/ Rooms");
    search ("preset");
    chooseSource ("All Presets");
    EXPECT_TRUE (browser->filterFolder.isEmpty() && browser->filterKind.isEmpty() && browser->filterTag.isEmpty()
                 && browser->filterCategory.isEmpty());
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Preset 2", "Preset 10" }));
    EXPECT_EQ (browser->searchBox.getText(), "preset");
}

TEST_F (BrowserFixture, SourcesComeInOrderWithoutDuplicates)
{
    juce::StringArray labels;
    for (const auto& source : browser->sources)
        labels.add (source.label);

    const juce::StringArray expected {
        "All Presets", "Factory", "User",
        // categories of every row, first spelling, natural order ("space" folds into "Space")
        "Drums", "Melodic", "Metallic", "Space", "Utility",
        // tags, likewise ("AIRY" into "Airy", "wide" into "Wide")
        "# Aggressive", "# Airy", "# Bright", "# Clean", "# Comb", "# Damped", "# Dark", "# Gentle", "# Long",
        "# Low", "# Lush", "# Natural", "# Neutral", "# Pitched", "# Playable", "# Punchy", "# Resonant",
        "# Ringing", "# Room", "# Saturated", "# Send", "# Starting Point", "# Stereo", "# Thick",
        "# Tone Shaping", "# Warm", "# Wide",
        // folders as the manager lists them, empty ones too
        "/ Drums", "/ Drums/Kicks", "/ Empty", "/ Rooms"
    };
    EXPECT_EQ (labels, expected);

    // The tree holds one item per source, in the same order, under a hidden root.
    ASSERT_EQ (browser->rootItem->getNumSubItems(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (dynamic_cast<PresetBrowser::SourceItem*> (browser->rootItem->getSubItem (i))->label, expected[i]);
    EXPECT_FALSE (browser->sourceTree.isRootItemVisible());

    // Sources come from all rows, not only the shown ones.
    search ("thump");
    EXPECT_EQ (browser->sources.size(), expected.size());
}

TEST_F (BrowserFixture, SourceTreeKeepsItsItemsUntilTheListChanges)
{
    // The root is made once; a source click keeps every item (the clicked one is under the mouse).
    auto* root = browser->rootItem.get();
    EXPECT_EQ (browser->sourceTree.getRootItem(), root);
    auto* rooms = sourceItem ("/ Rooms");
    chooseSource ("/ Rooms");
    chooseSource ("# Wide");
    browser->rebuild();
    EXPECT_EQ (sourceItem ("/ Rooms"), rooms);
    EXPECT_EQ (browser->sourceTree.getRootItem(), root);

    // A new folder changes the list: the children are replaced under the same root.
    ASSERT_TRUE (manager->createFolder ("Zed"));
    browser->rebuild();
    EXPECT_EQ (browser->rootItem.get(), root);
    EXPECT_NE (sourceItem ("/ Zed"), nullptr);
    EXPECT_EQ (browser->rootItem->getNumSubItems(), browser->sources.size());
}

TEST_F (BrowserFixture, ActiveSourceIsTheChosenOne)
{
    chooseSource ("/ Rooms");
    EXPECT_TRUE (sourceItem ("/ Rooms")->isActive());
    EXPECT_FALSE (sourceItem ("All Presets")->isActive());
    EXPECT_FALSE (sourceItem ("User")->isActive());

    chooseSource ("# Wide");
    EXPECT_TRUE (sourceItem ("# Wide")->isActive());
    EXPECT_FALSE (sourceItem ("/ Rooms")->isActive());

    chooseSource ("Factory");
    EXPECT_EQ (browser->filterKind, "Factory");
    EXPECT_TRUE (sourceItem ("Factory")->isActive());
    EXPECT_FALSE (sourceItem ("All Presets")->isActive());
}


// The two kind sources are told apart from a category of the same name, and a folder named
// "User" is a folder like any other: top-level presets are in none, whatever their location reads.
TEST_F (BrowserFixture, SourcesNamedLikeTheKindsShowTheirOwnRows)
{
    writePreset ("Rooms/Faked", { { "category", "Factory" } });
    writePreset ("Mine", { { "category", "User" } });
    writePreset ("User/Inside", {});
    manager->refresh();
    browser->rebuild();

    const auto itemFor = [&] (const juce::String& label, bool kind) -> PresetBrowser::SourceItem*
    {
        for (int i = 0; i < browser->rootItem->getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<PresetBrowser::SourceItem*> (browser->rootItem->getSubItem (i)))
                if (item->label == label && item->kind.isNotEmpty() == kind)
                    return item;
        return nullptr;
    };

    struct Case
    {
        const char* label;
        bool kind; // the kind source, not the category of that name
        juce::StringArray names;
    };
    const Case cases[] {
        { "Factory", true, allFactory },
        { "Factory", false, { "Faked" } },
        { "User", true, { "Big Hall", "Faked", "Inside", "Mine", "Preset 2", "Preset 10", "Small Room", "Thump" } },
        { "User", false, { "Mine" } },
        { "/ User", false, { "Inside" } },
    };

    for (const auto& c : cases)
    {
        auto* item = itemFor (c.label, c.kind);
        ASSERT_NE (item, nullptr) << c.label;
        item->itemClicked (mouseEvent (browser->sourceTree, { 10.0f, 10.0f }));
        const auto what = juce::String (c.label) + (c.kind ? " (kind)" : " (category or folder)");
        EXPECT_EQ (shownNames(), c.names) << what;

        // Only the chosen one of the two same-named sources lights up.
        EXPECT_TRUE (item->isActive()) << what;
        if (auto* twin = itemFor (c.label, ! c.kind))
        {
            EXPECT_FALSE (twin->isActive()) << what;
        }
    }

    // A top-level preset's location still reads "User".
    const auto mine = std::find_if (manager->infos.begin(), manager->infos.end(), [] (const auto& info) { return info.id == "Mine"; });
    ASSERT_NE (mine, manager->infos.end());
    EXPECT_EQ (mine->folder, "User");
    EXPECT_TRUE (PresetBrowser::folderOf (*mine).isEmpty());
}
TEST_F (BrowserFixture, SortsByEachColumnBothWays)
{
    struct Case
    {
        int column;
        bool forwards;
        juce::StringArray names;
    };

    const Case cases[] {
        { 1, true, { "Big Hall", "Preset 2", "Preset 10", "Small Room", "Thump" } },
        { 1, false, { "Thump", "Small Room", "Preset 10", "Preset 2", "Big Hall" } },
        // equal ratings in natural name order; backwards reverses both
        { 4, true, { "Preset 2", "Preset 10", "Small Room", "Big Hall", "Thump" } },
        { 4, false, { "Thump", "Big Hall", "Small Room", "Preset 10", "Preset 2" } },
        // categories ignore case: "Space" and "space" tie and fall back to the name
        { 3, true, { "Preset 2", "Thump", "Preset 10", "Big Hall", "Small Room" } },
        { 3, false, { "Small Room", "Big Hall", "Preset 10", "Thump", "Preset 2" } },
        { 2, true, { "Thump", "Preset 2", "Preset 10", "Small Room", "Big Hall" } },
        { 2, false, { "Big Hall", "Small Room", "Preset 10", "Preset 2", "Thump" } },
    };

    chooseSource ("User");
    for (const auto& c : cases)
    {
        browser->table.getHeader().setSortColumnId (c.column, c.forwards);
        browser->rebuild();
        EXPECT_EQ (shownNames(), c.names) << "column " << c.column << (c.forwards ? " forwards" : " backwards");
    }
}

// The columns share the list's width with or without its vertical scroll bar: a source with more
// rows than fit brings that bar and no horizontal one, and back to fewer rows the columns fill the
// width again. Only a list narrower than the columns' least widths scrolls sideways.
TEST_F (BrowserFixture, TheListScrollsSidewaysOnlyWhenItsColumnsDoNotFit)
{
    for (int i = 1; i <= 30; ++i)
        writePreset ("Many/Preset " + juce::String (i), {});
    manager->refresh();
    auto& table = browser->table;
    auto* view = table.getViewport();
    const auto columnsWidth = [&table]
    { return table.getHeader().getTotalWidth(); };

    struct Case
    {
        const char* source;
        int browserWidth;
        bool vertical, horizontal;
    };
    const Case cases[] {
        { "Factory", 900, false, false },
        { "All Presets", 900, true, false },
        { "/ Many", 900, true, false },
        { "Factory", 900, false, false },
        { "All Presets", 600, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.source) + " at " + juce::String (c.browserWidth));
        browser->setSize (c.browserWidth, 620);
        chooseSource (c.source);
        EXPECT_EQ (view->getVerticalScrollBar().isVisible(), c.vertical);
        EXPECT_EQ (view->getHorizontalScrollBar().isVisible(), c.horizontal);
        if (! c.horizontal)
        {
            // The header shares the width out in whole pixels: it may leave one over.
            EXPECT_LE (columnsWidth(), view->getMaximumVisibleWidth());
            EXPECT_GE (columnsWidth(), view->getMaximumVisibleWidth() - 1) << "the columns fill the list's width";
        }
    }
}

TEST_F (BrowserFixture, SelectionSurvivesRebuildsWhileItsRowIsShown)
{
    clickRow ("Rooms/Small Room");
    EXPECT_EQ (browser->selectedId, "Rooms/Small Room");
    EXPECT_EQ (browser->nameEditor.getText(), "Small Room");

    // Another order: the same preset, at its new row.
    browser->table.getHeader().setSortColumnId (4, false);
    browser->rebuild();
    EXPECT_EQ (browser->selectedId, "Rooms/Small Room");
    EXPECT_EQ (browser->table.getSelectedRow(), rowOf ("Rooms/Small Room"));
    EXPECT_EQ (browser->table.getNumSelectedRows(), 1);

    // Filtered out: no selection, an empty pane that takes no edits.
    search ("thump");
    EXPECT_TRUE (browser->selectedId.isEmpty());
    EXPECT_EQ (browser->table.getNumSelectedRows(), 0);
    EXPECT_TRUE (browser->nameEditor.getText().isEmpty());
    EXPECT_TRUE (browser->authorEditor.getText().isEmpty());
    EXPECT_TRUE (browser->notesEditor.isReadOnly());
    EXPECT_EQ (browser->stars.rating, 0);

    // It does not come back by itself.
    search ("");
    EXPECT_TRUE (browser->selectedId.isEmpty());
}

TEST_F (BrowserFixture, PaneShowsTheRowAndIsReadOnlyForFactoryRows)
{
    clickRow ("factory:Chamber");
    EXPECT_EQ (browser->nameEditor.getText(), "Chamber");
    EXPECT_EQ (browser->authorEditor.getText(), "FENWIX");
    EXPECT_EQ (browser->categoryEditor.getText(), "Space");
    EXPECT_EQ (browser->tagsEditor.getText(), "Room, Long, Wide, Natural");
    for (auto* editor : { &browser->nameEditor, &browser->authorEditor, &browser->categoryEditor,
                          &browser->descriptionEditor, &browser->tagsEditor, &browser->notesEditor })
        EXPECT_TRUE (editor->isReadOnly());

    // Typing into a factory field cannot happen; were the text changed anyway, nothing is written.
    browser->authorEditor.setText ("Me", false);
    browser->authorEditor.onFocusLost();
    EXPECT_EQ (manager->infos[1].author, "FENWIX");

    clickRow ("Big Hall");
    EXPECT_EQ (browser->authorEditor.getText(), "Ann");
    EXPECT_EQ (browser->descriptionEditor.getText(), "Large");
    EXPECT_EQ (browser->tagsEditor.getText(), "Wide, Lush, Airy");
    EXPECT_EQ (browser->stars.rating, 4);
    EXPECT_TRUE (browser->nameEditor.isReadOnly());
    for (auto* editor : { &browser->authorEditor, &browser->categoryEditor, &browser->descriptionEditor,
                          &browser->tagsEditor, &browser->notesEditor })
        EXPECT_FALSE (editor->isReadOnly());
}

TEST_F (BrowserFixture, SecondaryClickOnAFactoryRowShowsItsDetail)
{
    clickRow ("Big Hall");

    // The table's selection may not follow a secondary click; the pane follows the click anyway.
    const auto row = rowOf ("factory:Dark Wood");
    browser->cellClicked (row, 1, mouseEvent (browser->table, { 20.0f, 12.0f },
                                              juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ (browser->selectedId, "factory:Dark Wood");
    EXPECT_EQ (browser->nameEditor.getText(), "Dark Wood");
    EXPECT_TRUE (browser->notesEditor.isReadOnly());

    browser->cellClicked (rowOf ("factory:Init"), 2, mouseEvent (browser->table, { 20.0f, 12.0f },
                                                                 juce::ModifierKeys (juce::ModifierKeys::ctrlModifier
                                                                                     | juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ (browser->nameEditor.getText(), "Init");
}

TEST_F (BrowserFixture, FieldCommitsWriteOnlyWhatChanged)
{
    clickRow ("Big Hall");
    const auto file = presetFile ("Big Hall");
    backdate (file);

    // Focus passing through every field without a change writes nothing.
    for (auto* editor : { &browser->authorEditor, &browser->categoryEditor, &browser->descriptionEditor,
                          &browser->tagsEditor, &browser->notesEditor })
        editor->onFocusLost();
    EXPECT_FALSE (wasRewritten (file));

    // The same tags written differently are the same tags.
    browser->tagsEditor.setText ("Wide ,Lush,  Airy,", false);
    browser->tagsEditor.onFocusLost();
    EXPECT_FALSE (wasRewritten (file));

    // Another program changes the description meanwhile; an edit of the author keeps it.
    ASSERT_TRUE (manager->writeAttribute ("Big Hall", "description", "Changed elsewhere"));
    backdate (file);
    browser->authorEditor.setText ("Zoe", false);
    browser->authorEditor.onFocusLost();
    EXPECT_TRUE (wasRewritten (file));
    EXPECT_EQ (attributeOf ("Big Hall", "author"), "Zoe");
    EXPECT_EQ (attributeOf ("Big Hall", "description"), "Changed elsewhere");

    // The table refilters at once: the author search no longer finds it under "ann".
    search ("ann");
    EXPECT_EQ (rowOf ("Big Hall"), -1);
    search ("zoe");
    EXPECT_EQ (rowOf ("Big Hall"), 0);

    // Tags: trimmed, blanks dropped, joined with ",".
    clickRow ("Big Hall");
    browser->tagsEditor.setText (" Huge , ,Warm ", false);
    browser->tagsEditor.onFocusLost();
    EXPECT_EQ (attributeOf ("Big Hall", "tags"), "Huge,Warm");
    EXPECT_NE (sourceItem ("# Huge"), nullptr);
    EXPECT_EQ (browser->tagsEditor.getText(), "Huge, Warm");
}

TEST_F (BrowserFixture, EditsGoToThePresetTheyWereTypedFor)
{
    // JUCE posts the focus loss: by the time it arrives the pane shows the next preset. Each way
    // of leaving A must write A's notes to A and leave B alone.
    struct Case
    {
        const char* name;
        std::function<void()> leave;
    };

    const Case cases[] {
        { "click on B", [this] { clickRow ("Rooms/Preset 10"); } },
        { "star click on B", [this] { clickTableStar ("Rooms/Preset 10", 3); } },
        { "double click on B", [this]
          {
              clickRow ("Rooms/Preset 10");
              browser->cellDoubleClicked (rowOf ("Rooms/Preset 10"), 1, mouseEvent (browser->table, { 20.0f, 12.0f }));
          } },
        { "source that hides A", [this] { chooseSource ("/ Rooms"); } },
        { "search that hides A", [this] { search ("preset"); } },
        { "browser hidden", [this] { browser->setVisible (false); } },
        { "escape", [this] { browser->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); } },
        { "browser destroyed", [this] { browser.reset(); } },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        const auto notes = juce::String ("Notes ") + juce::String (++n);
        if (browser == nullptr)
            makeBrowser();
        browser->setVisible (true);
        search ("");
        chooseSource ("All Presets");
        clickRow ("Big Hall");

        auto* notesEditor = &browser->notesEditor;
        notesEditor->setText (notes, false);
        const auto b = presetFile ("Rooms/Preset 10");
        const auto bNotes = attributeOf ("Rooms/Preset 10", "notes");
        backdate (b);

        c.leave();

        // The posted focus loss arrives late.
        if (browser != nullptr)
            browser->notesEditor.onFocusLost();

        EXPECT_EQ (attributeOf ("Big Hall", "notes"), notes) << c.name;
        EXPECT_EQ (attributeOf ("Rooms/Preset 10", "notes"), bNotes) << c.name;
        if (juce::String (c.name) != "star click on B")
        {
            EXPECT_FALSE (wasRewritten (b)) << c.name;
        }
    }
}

TEST_F (BrowserFixture, StarClicksInTheTable)
{
    // The third star of a row rated 3 clears it; on a row rated 5 it sets 3.
    ASSERT_TRUE (manager->setRating ("Rooms/Preset 2", 3));
    browser->rebuild();
    clickTableStar ("Rooms/Preset 2", 3);
    EXPECT_EQ (attributeOf ("Rooms/Preset 2", "rating"), "0");

    clickTableStar ("Drums/Kicks/Thump", 3);
    EXPECT_EQ (attributeOf ("Drums/Kicks/Thump", "rating"), "3");
    EXPECT_EQ (browser->rows[(size_t) rowOf ("Drums/Kicks/Thump")].rating, 3);
    EXPECT_EQ (browser->stars.rating, 3);

    for (int star = 1; star <= 5; ++star)
    {
        clickTableStar ("Big Hall", star);
        EXPECT_EQ (attributeOf ("Big Hall", "rating"), juce::String (star == 4 ? 0 : star)) << star;
        clickTableStar ("Big Hall", 4);
    }

    // A factory row's rating goes to config.xml.
    clickTableStar ("factory:Chamber", 2);
    EXPECT_TRUE (configFile().loadFileAsString().contains ("Chamber=2"));
}

TEST_F (BrowserFixture, StarClicksInThePane)
{
    browser->table.getHeader().setSortColumnId (4, true);
    browser->rebuild();
    clickRow ("Rooms/Preset 2");
    const auto before = shownIds();

    const auto& stars = browser->stars;
    const auto starWidth = juce::jmin ((float) stars.getWidth() / 5.0f, (float) stars.getHeight());
    browser->stars.mouseDown (mouseEvent (browser->stars, { starWidth * 3.5f, 10.0f }));

    EXPECT_EQ (attributeOf ("Rooms/Preset 2", "rating"), "4");
    EXPECT_EQ (browser->rows[(size_t) rowOf ("Rooms/Preset 2")].rating, 4) << "the row shows it at once";
    EXPECT_EQ (shownIds(), before) << "and keeps its place until the next rebuild";

    browser->rebuild();
    EXPECT_GT (rowOf ("Rooms/Preset 2"), before.indexOf ("Rooms/Preset 2"));

    // The same star again clears it.
    browser->stars.mouseDown (mouseEvent (browser->stars, { starWidth * 3.5f, 10.0f }));
    EXPECT_EQ (attributeOf ("Rooms/Preset 2", "rating"), "0");

    // With nothing selected the stars can be clicked to no effect on any preset.
    search ("nothing matches this");
    for (const auto& id : manager->names)
        backdate (presetFile (id));
    browser->stars.mouseDown (mouseEvent (browser->stars, { starWidth * 1.5f, 10.0f }));
    for (const auto& id : manager->names)
        EXPECT_FALSE (wasRewritten (presetFile (id))) << id;
    EXPECT_FALSE (configFile().exists());
}

TEST_F (BrowserFixture, StarRatingHoverAndHitTest)
{
    StarRating stars;
    stars.setSize (130, 22);
    EXPECT_EQ (stars.starAt (0.0f), 1);
    EXPECT_EQ (stars.starAt (21.9f), 1);
    EXPECT_EQ (stars.starAt (22.0f), 2);
    EXPECT_EQ (stars.starAt (129.0f), 5);
    EXPECT_EQ (stars.starAt (-40.0f), 1);
    EXPECT_EQ (stars.starAt (1.0e9f), 5);

    int reported = -1;
    stars.onChange = [&] (int r) { reported = r; };
    stars.mouseMove (mouseEvent (stars, { 50.0f, 10.0f }));
    EXPECT_EQ (stars.hover, 3);
    stars.mouseDown (mouseEvent (stars, { 50.0f, 10.0f }));
    EXPECT_EQ (reported, 3);
    stars.mouseExit (mouseEvent (stars, { 500.0f, 10.0f }));
    EXPECT_EQ (stars.hover, 0);

    // Zero-sized: no division by zero, still a star.
    StarRating empty;
    EXPECT_EQ (empty.starAt (3.0f), 4);
}

// With no preset shown (a search that finds nothing) the stars rate nothing: a hover and a click
// light none of them, and nothing is written.
TEST_F (BrowserFixture, WithNoPresetTheStarsLightNothing)
{
    auto& stars = browser->stars;
    const auto starWidth = juce::jmin ((float) stars.getWidth() / 5.0f, (float) stars.getHeight());
    const auto picture = [&stars] { return stars.createComponentSnapshot (stars.getLocalBounds(), true, 2.0f); };

    search ("zzz");
    ASSERT_TRUE (browser->rows.empty());
    ASSERT_TRUE (browser->selectedId.isEmpty());
    const auto unlit = picture();
    for (const auto& id : manager->names)
        backdate (presetFile (id));

    int reported = 0;
    const auto browserHandler = stars.onChange;
    stars.onChange = [&] (int r)
    {
        ++reported;
        browserHandler (r);
    };
    stars.mouseMove (mouseEvent (stars, { starWidth * 3.5f, 10.0f }));
    EXPECT_EQ (stars.hover, 0);
    EXPECT_TRUE (qvtest::samePixels (picture(), unlit)) << "a hover lit stars";
    stars.mouseDown (mouseEvent (stars, { starWidth * 3.5f, 10.0f }));
    EXPECT_EQ (stars.rating, 0);
    EXPECT_EQ (reported, 0);
    EXPECT_TRUE (qvtest::samePixels (picture(), unlit)) << "a click lit stars";
    for (const auto& id : manager->names)
        EXPECT_FALSE (wasRewritten (presetFile (id))) << id;
    EXPECT_FALSE (configFile().exists());

    // A preset shown again takes clicks again.
    search ("");
    clickRow ("Big Hall");
    stars.mouseMove (mouseEvent (stars, { starWidth * 1.5f, 10.0f }));
    EXPECT_EQ (stars.hover, 2);
    stars.mouseDown (mouseEvent (stars, { starWidth * 1.5f, 10.0f }));
    EXPECT_EQ (attributeOf ("Big Hall", "rating"), "2");
}

namespace
{
// Typed into a field as the keyboard types, at the end of what it holds.
void type (juce::TextEditor& field, const juce::String& text)
{
    field.moveCaretToEnd();
    for (auto c : text)
        EXPECT_TRUE (field.keyPressed (juce::KeyPress ((int) c, {}, c))) << juce::String::charToString (c);
}

bool press (juce::TextEditor& field, int keyCode)
{
    const auto used = field.keyPressed (juce::KeyPress (keyCode));
    qv::test::pump (30);
    return used;
}
} // namespace

// A text field keeps Escape from the browser's own key handling. In the search field Escape
// closes the browser as Escape from the list does. In a field of the pane it takes back what was
// typed there and leaves the browser open, with the other fields' edits; a field with nothing to
// take back closes the browser. Escape with a modifier is left alone.
TEST_F (BrowserFixture, EscapeInATextField)
{
    browser->setVisible (true);
    clickRow ("Big Hall");
    int closes = 0;
    browser->onClose = [&] { ++closes; };

    EXPECT_TRUE (press (browser->searchBox, juce::KeyPress::escapeKey));
    EXPECT_EQ (closes, 1);

    struct Case
    {
        const char* name;
        juce::TextEditor& field;
        const char* attribute;
    };
    const Case cases[] { { "author", browser->authorEditor, "author" },
                         { "category", browser->categoryEditor, "category" },
                         { "description", browser->descriptionEditor, "description" },
                         { "notes", browser->notesEditor, "notes" },
                         { "tags", browser->tagsEditor, "tags" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto held = c.field.getText();
        const auto stored = attributeOf ("Big Hall", c.attribute);
        const auto before = closes;

        type (c.field, " typed");
        EXPECT_TRUE (press (c.field, juce::KeyPress::escapeKey));
        EXPECT_EQ (closes, before) << "Escape with an edit closed the browser";
        EXPECT_EQ (c.field.getText(), held);
        EXPECT_EQ (attributeOf ("Big Hall", c.attribute), stored);

        EXPECT_TRUE (press (c.field, juce::KeyPress::escapeKey));
        EXPECT_EQ (closes, before + 1) << "Escape with nothing to take back closes";
    }

    // An edit of another field stays, and is written when the browser closes.
    const auto closesBefore = closes;
    type (browser->authorEditor, " and Eve");
    type (browser->categoryEditor, " typed");
    EXPECT_TRUE (press (browser->categoryEditor, juce::KeyPress::escapeKey));
    EXPECT_EQ (browser->categoryEditor.getText(), "Space");
    EXPECT_EQ (browser->authorEditor.getText(), "Ann and Eve");
    EXPECT_EQ (closes, closesBefore);
    EXPECT_TRUE (browser->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, closesBefore + 1);
    EXPECT_EQ (attributeOf ("Big Hall", "author"), "Ann and Eve");
    EXPECT_EQ (attributeOf ("Big Hall", "category"), "Space");

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::commandModifier);
    type (browser->authorEditor, "!");
    browser->authorEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::commandModifier, 0));
    browser->searchBox.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::commandModifier, 0));
    qv::test::pump (30);
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_EQ (closes, closesBefore + 1);
    EXPECT_EQ (browser->authorEditor.getText(), "Ann and Eve!") << "Escape with a modifier took the edit back";

    // A hidden browser's field closes nothing (a late key after the close).
    browser->setVisible (false);
    browser->searchBox.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    qv::test::pump (30);
    EXPECT_EQ (closes, closesBefore + 1);
}

// Return in a one-line field of the pane writes it as leaving the field does, and the table
// follows at once; the browser stays open. In the notes Return starts a new line.
TEST_F (BrowserFixture, ReturnInAFieldOfThePaneWritesIt)
{
    browser->setVisible (true);
    clickRow ("Big Hall");
    int closes = 0;
    browser->onClose = [&] { ++closes; };

    struct Case
    {
        juce::TextEditor& field;
        const char* attribute;
        const char* typed;
        const char* written;
    };
    const Case cases[] { { browser->authorEditor, "author", " Lee", "Ann Lee" },
                         { browser->categoryEditor, "category", " Hall", "Space Hall" },
                         { browser->descriptionEditor, "description", " and bright", "Large and bright" },
                         { browser->tagsEditor, "tags", ", Bright", "Wide,Lush,Airy,Bright" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attribute);
        type (c.field, c.typed);
        EXPECT_TRUE (press (c.field, juce::KeyPress::returnKey));
        EXPECT_EQ (attributeOf ("Big Hall", c.attribute), c.written);
    }

    EXPECT_EQ (closes, 0);
    EXPECT_NE (sourceItem ("Space Hall"), nullptr) << "the sources follow the new category";
    EXPECT_EQ (browser->rows[(size_t) rowOf ("Big Hall")].category, "Space Hall");
    EXPECT_EQ (browser->selectedId, "Big Hall");

    type (browser->notesEditor, "one");
    EXPECT_TRUE (press (browser->notesEditor, juce::KeyPress::returnKey));
    EXPECT_EQ (browser->notesEditor.getText(), "one\n");
    EXPECT_EQ (attributeOf ("Big Hall", "notes"), "");
}

TEST_F (BrowserFixture, DoubleClickAsksTheOwnerToLoad)
{
    juce::StringArray loaded;
    browser->onLoad = [&] (const juce::String& id) { loaded.add (id); };

    browser->cellDoubleClicked (rowOf ("factory:Init"), 1, mouseEvent (browser->table, {}));
    browser->cellDoubleClicked (rowOf ("Drums/Kicks/Thump"), 3, mouseEvent (browser->table, {}));
    browser->cellDoubleClicked (99, 1, mouseEvent (browser->table, {}));
    browser->cellDoubleClicked (-1, 1, mouseEvent (browser->table, {}));
    EXPECT_EQ (loaded, juce::StringArray ({ "factory:Init", "Drums/Kicks/Thump" }));

    // Invalid rows are ignored everywhere.
    browser->cellClicked (99, 4, mouseEvent (browser->table, {}));
    browser->selectedRowsChanged (99);
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    browser->paintCell (g, 99, 1, 4, 4, false);
    browser->paintCell (g, -1, 4, 4, 4, false);
}

TEST_F (BrowserFixture, EscapeCallsOnCloseAndDoneTheAnimatedClose)
{
    int closes = 0, animated = 0;
    EXPECT_TRUE (browser->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "used even without a callback";

    browser->onClose = [&] { ++closes; };
    EXPECT_TRUE (browser->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 1);

    for (auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                       juce::ModifierKeys::altModifier, juce::ModifierKeys::commandModifier })
        EXPECT_FALSE (browser->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys (mods), 0)));
    EXPECT_FALSE (browser->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (closes, 1);

    browser->doneButton.onClick();
    EXPECT_EQ (closes, 2) << "DONE closes plainly without an animated close";
    browser->onCloseAnimated = [&] { ++animated; };
    browser->doneButton.onClick();
    EXPECT_EQ (closes, 2);
    EXPECT_EQ (animated, 1);
}

TEST_F (BrowserFixture, OpensAndClosesOnTheSteppedClock)
{
    qv::Clock::Manual clock (1000.0);
    juce::Component parent;
    parent.setSize (980, 700);
    parent.addChildComponent (*browser);
    browser->setBounds (40, 36, 900, 620);

    int closed = 0;
    browser->onClosed = [&] { ++closed; };

    browser->openFrom ({ 120.0f, 30.0f });
    EXPECT_TRUE (browser->isVisible());
    EXPECT_EQ (browser->pose, 0.0f);
    EXPECT_EQ (browser->getAlpha(), 0.0f);
    EXPECT_TRUE (browser->isTimerRunning());
    EXPECT_FALSE (browser->getTransform().isIdentity());

    // 16 ms a frame: 0.62 s to open, the pose rising evenly, the alpha with it.
    float previousAlpha = 0.0f;
    int frames = 0;
    while (browser->isTimerRunning() && frames < 100)
    {
        clock.advance (16.0);
        browser->timerCallback();
        ++frames;

        if (browser->pose < 1.0f)
        {
            EXPECT_NEAR (browser->pose, 0.016f / 0.62f * (float) frames, 1.0e-4f);
            const auto u = 1.0f - std::pow (1.0f - browser->pose, 3.0f);
            EXPECT_NEAR (browser->getAlpha(), std::pow (u, 1.6f), 1.0f / 255.0f);
            EXPECT_GE (browser->getAlpha(), previousAlpha);
            previousAlpha = browser->getAlpha();
        }
    }
    EXPECT_EQ (frames, 39);
    EXPECT_EQ (browser->pose, 1.0f);
    EXPECT_TRUE (browser->getTransform().isIdentity());
    EXPECT_EQ (browser->getAlpha(), 1.0f);

    // Early on the panel is smaller than its bounds, lower, and grows out of the pivot.
    browser->openFrom ({ 120.0f, 30.0f });
    clock.advance (16.0);
    browser->timerCallback();
    const auto shown = browser->getBoundsInParent().toFloat().transformedBy (browser->getTransform());
    EXPECT_LT (shown.getWidth(), 900.0f);
    EXPECT_GT (shown.getY(), 36.0f);
    const auto pivotInParent = juce::Point<float> (160.0f, 66.0f).transformedBy (browser->getTransform());
    EXPECT_NEAR (pivotInParent.x, 160.0f, 8.0f);

    // A long stall counts as 80 ms.
    clock.advance (5000.0);
    browser->timerCallback();
    EXPECT_NEAR (browser->pose, (0.016f + 0.08f) / 0.62f, 1.0e-4f);

    // Opening again restarts from 0.
    browser->openFrom ({ 0.0f, 0.0f });
    EXPECT_EQ (browser->pose, 0.0f);

    // Falling: 0.3 s to 0, then hidden and onClosed, once.
    browser->pose = 1.0f;
    browser->target = 0.0f;
    browser->lastTick = qv::Clock::nowMs();
    browser->startTimer (16);
    frames = 0;
    while (browser->isTimerRunning() && frames < 100)
    {
        clock.advance (16.0);
        browser->timerCallback();
        ++frames;
        if (browser->pose > 0.0f)
        {
            EXPECT_TRUE (browser->isVisible());
        }
    }
    EXPECT_EQ (frames, 19);
    EXPECT_EQ (browser->pose, 0.0f);
    EXPECT_FALSE (browser->isVisible());
    EXPECT_EQ (closed, 1);

    parent.removeChildComponent (browser.get());
}

TEST_F (BrowserFixture, MetadataOfTheCurrentPresetFollowsInTheLiveState)
{
    ASSERT_TRUE (manager->loadUser ("Big Hall"));
    browser->rebuild();
    clickRow ("Big Hall");

    browser->notesEditor.setText ("Bright and long", false);
    browser->notesEditor.onFocusLost();
    clickTableStar ("Big Hall", 5);
    browser->tagsEditor.setText ("Hall, Big", false);
    browser->tagsEditor.onFocusLost();

    EXPECT_EQ (processor.getStateProperty ("notes").toString(), "Bright and long");
    EXPECT_EQ (processor.getStateProperty ("rating").toString(), "5");
    EXPECT_EQ (processor.getStateProperty ("tags").toString(), "Hall,Big");
    EXPECT_EQ (processor.getStateProperty ("author").toString(), "Ann");

    // Edits of another preset leave the live state alone.
    clickRow ("Rooms/Small Room");
    browser->notesEditor.setText ("Other", false);
    browser->notesEditor.onFocusLost();
    clickTableStar ("Rooms/Small Room", 1);
    EXPECT_EQ (processor.getStateProperty ("notes").toString(), "Bright and long");
    EXPECT_EQ (processor.getStateProperty ("rating").toString(), "5");

    // So a save of the current preset keeps what the browser wrote.
    ASSERT_TRUE (manager->save ("Big Hall"));
    EXPECT_EQ (attributeOf ("Big Hall", "notes"), "Bright and long");
    EXPECT_EQ (attributeOf ("Big Hall", "rating"), "5");
    EXPECT_EQ (attributeOf ("Big Hall", "tags"), "Hall,Big");
}

// A name too long for its cell is cut there and whole in the cell's tooltip and in the pane, which
// wraps it and moves its fields down to make room; a folder name too long for the sources the same.
TEST_F (BrowserFixture, ALongNameIsWholeInThePaneAndTheTooltips)
{
    const juce::String longName ("Long evolving shimmer pad with bright resonant comb and dark cathedral tail for slow "
                                 "ambient swells in minor keys at night times");
    const juce::String longFolder ("A folder of pads and drones with a name longer than the list of sources");
    writePreset (longFolder + "/" + longName, { { "author", "Ann" } });
    manager->refresh();
    browser->rebuild();

    const auto longRow = rowOf (longFolder + "/" + longName);
    ASSERT_GE (longRow, 0);
    EXPECT_EQ (browser->getCellTooltip (longRow, 1), longName);
    EXPECT_EQ (browser->getCellTooltip (longRow, 2), longFolder);
    EXPECT_EQ (browser->getCellTooltip (rowOf ("Big Hall"), 1), juce::String());
    EXPECT_EQ (browser->getCellTooltip (rowOf ("Big Hall"), 4), juce::String());
    EXPECT_EQ (browser->getCellTooltip (99, 1), juce::String());

    auto* folderItem = sourceItem ("/ " + longFolder);
    ASSERT_NE (folderItem, nullptr);
    EXPECT_EQ (folderItem->getTooltip(), "/ " + longFolder);
    ASSERT_NE (sourceItem ("/ Rooms"), nullptr);
    EXPECT_EQ (sourceItem ("/ Rooms")->getTooltip(), juce::String());

    const auto shortPane = std::make_pair (browser->nameEditor.getBounds(), browser->authorEditor.getBounds());
    clickRow (longFolder + "/" + longName);
    EXPECT_EQ (browser->nameEditor.getText(), longName);
    const auto grown = browser->nameEditor.getHeight() - shortPane.first.getHeight();
    EXPECT_GT (grown, 30) << "the whole name shows on several lines";
    EXPECT_GE (browser->nameEditor.getHeight(), browser->nameEditor.getTextHeight()) << "no line of it hidden";
    EXPECT_EQ (browser->authorEditor.getY(), shortPane.second.getY() + grown);
    EXPECT_EQ (browser->authorEditor.getText(), "Ann");
    EXPECT_LT (browser->notesEditor.getBottom(), browser->getHeight());

    clickRow ("Big Hall");
    EXPECT_EQ (browser->nameEditor.getBounds(), shortPane.first);
    EXPECT_EQ (browser->authorEditor.getBounds(), shortPane.second);
}
