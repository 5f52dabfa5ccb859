// The source list on the left of the browser and its tree items.
#include "PresetBrowser.h"

#include "InterfaceFonts.h"
#include "QuorLookAndFeel.h"

bool PresetBrowser::Source::operator== (const Source& other) const noexcept
{
    return label == other.label && category == other.category && tag == other.tag && folder == other.folder
           && kind == other.kind;
}

void PresetBrowser::rebuildSources()
{
    // Categories and tags of every row, shown or not; the first spelling met names the entry.
    juce::StringArray categories, tags;
    for (const auto& info : manager.infos)
    {
        if (info.category.isNotEmpty() && ! categories.contains (info.category, true))
            categories.add (info.category);

        for (const auto& tag : info.tags)
            if (tag.isNotEmpty() && ! tags.contains (tag, true))
                tags.add (tag);
    }
    categories.sortNatural();
    tags.sortNatural();

    juce::Array<Source> list;
    list.add ({ "All Presets", {}, {}, {}, {} });
    list.add ({ "Factory", {}, {}, {}, "Factory" });
    list.add ({ "User", {}, {}, {}, "User" });
    for (const auto& category : categories)
        list.add ({ category, category, {}, {}, {} });
    for (const auto& tag : tags)
        list.add ({ "# " + tag, {}, tag, {}, {} });
    for (const auto& folder : manager.folders)
        list.add ({ "/ " + folder, {}, {}, folder, {} });

    // A click on a source rebuilds with the same list: its items, the clicked one among them,
    // stay as they are, and only the highlight changes.
    if (list == sources && rootItem->getNumSubItems() == sources.size())
    {
        sourceTree.repaint();
        return;
    }

    sources = std::move (list);
    refillSourceTree();
}

void PresetBrowser::refillSourceTree()
{
    // Through the attached root, so the tree drops the row components of the items that go.
    rootItem->clearSubItems();
    for (const auto& source : sources)
        rootItem->addSubItem (new SourceItem (*this, source, false));

    rootItem->setOpen (true);
    sourceTree.repaint();
}

//==============================================================================
PresetBrowser::SourceItem::SourceItem (PresetBrowser& o, const Source& source, bool root)
    : owner (o), label (source.label), category (source.category), tag (source.tag), folder (source.folder),
      kind (source.kind), isRoot (root)
{
}

void PresetBrowser::SourceItem::itemOpennessChanged (bool isNowOpen)
{
    if (! isRoot || ! isNowOpen || getNumSubItems() > 0)
        return;

    for (const auto& source : owner.sources)
        addSubItem (new SourceItem (owner, source, false));
}

bool PresetBrowser::SourceItem::isActive() const
{
    if (owner.filterFolder != folder || owner.filterCategory != category || owner.filterTag != tag
        || owner.filterKind != kind)
        return false;

    return category.isNotEmpty() || tag.isNotEmpty() || owner.filterLabel == label;
}

void PresetBrowser::SourceItem::paintItem (juce::Graphics& g, int width, int height)
{
    if (isRoot)
        return;

    const auto font = QuorLookAndFeel::panelFont (11.0f, false, 0.0f);
    const auto area = juce::Rectangle<int> (6, 0, width - 8, height);
    g.setColour (isActive() ? PresetBrowser::accent() : QuorColours::inkOnDarkDim);
    g.setFont (font);
    g.drawText (qv::InterfaceFonts::fitted (label, font, (float) area.getWidth()), area, juce::Justification::centredLeft, false);
}

// A source cut short in the list shows whole under the mouse.
juce::String PresetBrowser::SourceItem::getTooltip()
{
    const auto room = getItemPosition (false).getWidth() - 8;
    return QuorLookAndFeel::panelFont (11.0f, false, 0.0f).getStringWidthFloat (label) > (float) room ? label : juce::String();
}

void PresetBrowser::SourceItem::itemClicked (const juce::MouseEvent&)
{
    if (isRoot)
        return;

    owner.filterLabel = label;
    owner.filterCategory = category;
    owner.filterTag = tag;
    owner.filterFolder = folder;
    owner.filterKind = kind;

    // Nothing of this item may be touched after this call: if the pane's pending edits change the
    // categories or tags, the rebuild replaces the items, this one too.
    auto& browser = owner;
    browser.rebuild();
}
