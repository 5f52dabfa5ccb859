#pragma once

#include "../PresetTestFixture.h"
#include "PresetBrowser.h"
#include "QuorLookAndFeel.h"

#include <map>

// A home folder with five user presets, a processor, its preset manager and a browser on it:
//
//   Big Hall             category Space,    author Ann, tags Wide, Lush, Airy   rating 4
//   Drums/Kicks/Thump    category Drums,    author Cy,  tags Punchy             rating 5
//   Rooms/Preset 2       no metadata
//   Rooms/Preset 10      category Metallic,             tags Dark
//   Rooms/Small Room     category space,    author Bob, tags wide, AIRY         rating 2
//
// and the empty folder Empty. The browser is 900 x 620, the size it has in a window of scale 1
// give or take, and held by a pointer so a test can destroy it.
class BrowserFixture : public PresetFixture
{
protected:
    void SetUp() override
    {
        PresetFixture::SetUp();

        writePreset ("Big Hall", { { "category", "Space" }, { "author", "Ann" }, { "description", "Large" },
                                   { "tags", "Wide,Lush,Airy" }, { "rating", "4" } });
        writePreset ("Rooms/Small Room", { { "category", "space" }, { "author", "Bob" }, { "tags", "wide,AIRY" },
                                           { "rating", "2" } });
        writePreset ("Rooms/Preset 10", { { "category", "Metallic" }, { "tags", "Dark" } });
        writePreset ("Rooms/Preset 2", {});
        writePreset ("Drums/Kicks/Thump", { { "category", "Drums" }, { "author", "Cy" }, { "tags", "Punchy" },
                                            { "rating", "5" } });
        ASSERT_TRUE (defaultRoot().getChildFile ("Empty").createDirectory().wasOk());

        manager = std::make_unique<PresetManager> (processor.apvts);
        makeBrowser();
    }

    void TearDown() override
    {
        browser.reset();
        manager.reset();
        PresetFixture::TearDown();
    }

    void makeBrowser()
    {
        browser = std::make_unique<PresetBrowser> (*manager);
        browser->setSize (900, 620);
    }

    void writePreset (const juce::String& id, std::map<juce::String, juce::String> attributes)
    {
        auto xml = processor.copyStateTree().createXml();
        ASSERT_NE (xml, nullptr);
        xml->setAttribute ("presetName", id);
        for (const auto& [name, value] : attributes)
            xml->setAttribute (name, value);

        const auto file = presetFile (id);
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (xml->writeTo (file));
    }

    juce::File presetFile (const juce::String& id) const { return defaultRoot().getChildFile (id + ".quorvel"); }

    juce::String attributeOf (const juce::String& id, const char* name) const
    {
        auto xml = juce::parseXML (presetFile (id));
        return xml != nullptr ? xml->getStringAttribute (name) : juce::String ("<unreadable>");
    }

    // Sets a file's modification time far back, so a later rewrite of it shows.
    static void backdate (const juce::File& file)
    {
        ASSERT_TRUE (file.setLastModificationTime (juce::Time (2001, 0, 1, 12, 0)));
    }

    static bool wasRewritten (const juce::File& file)
    {
        return file.getLastModificationTime().getYear() != 2001;
    }

    // The ids of the rows the table shows, in order.
    juce::StringArray shownIds() const
    {
        juce::StringArray ids;
        for (const auto& row : browser->rows)
            ids.add (row.id);
        return ids;
    }

    juce::StringArray shownNames() const
    {
        juce::StringArray names;
        for (const auto& row : browser->rows)
            names.add (row.name);
        return names;
    }

    PresetBrowser::SourceItem* sourceItem (const juce::String& label) const
    {
        for (int i = 0; i < browser->rootItem->getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<PresetBrowser::SourceItem*> (browser->rootItem->getSubItem (i)))
                if (item->label == label)
                    return item;
        return nullptr;
    }

    static juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                        int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                 &component, now, position, now, clicks, false);
    }

    // A click on a source, as the tree hands it on.
    void chooseSource (const juce::String& label)
    {
        auto* item = sourceItem (label);
        ASSERT_NE (item, nullptr) << label;
        item->itemClicked (mouseEvent (browser->sourceTree, { 10.0f, 10.0f }));
    }

    // A search text as typed: the field posts its change, the browser rebuilds.
    void search (const juce::String& text)
    {
        browser->searchBox.setText (text, false);
        browser->rebuild();
    }

    int rowOf (const juce::String& id) const
    {
        for (size_t i = 0; i < browser->rows.size(); ++i)
            if (browser->rows[i].id == id)
                return (int) i;
        return -1;
    }

    // A plain click on a row as the table delivers it: selection first, then the cell click.
    void clickRow (const juce::String& id, int column = 1, juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        const auto row = rowOf (id);
        ASSERT_GE (row, 0) << id;
        if (! mods.isPopupMenu() || ! browser->table.isRowSelected (row))
            browser->table.selectRow (row);
        browser->cellClicked (row, column, mouseEvent (browser->table, { 20.0f, 12.0f }, mods));
    }

    // A click on star n (1..5) of a row's rating cell.
    void clickTableStar (const juce::String& id, int star)
    {
        const auto row = rowOf (id);
        ASSERT_GE (row, 0) << id;
        auto& header = browser->table.getHeader();
        const auto cell = header.getColumnPosition (header.getIndexOfColumnId (4, true));
        const auto s = juce::jmin ((float) cell.getWidth() / 5.0f, 18.0f);
        const auto x = (float) cell.getX() + 6.0f + s * ((float) star - 0.5f);
        browser->table.selectRow (row);
        browser->cellClicked (row, 4, mouseEvent (browser->table, { x, 12.0f }));
    }

    std::unique_ptr<PresetManager> manager;
    std::unique_ptr<PresetBrowser> browser;
};
