#pragma once

#include <JuceHeader.h>

#include "QuorLookAndFeel.h"

#include <optional>
#include <string>

// Rendering controls into images without a window, for the GUI tests, the snapshot tool and the
// benchmarks.
//
// - render (component, scale): paints the component and its visible children into an ARGB
//   image at scale 1 or 2 (2 standing for a high-density display: the graphics context then
//   reports a physical pixel scale of 2, as on such a display).
// - ScopedPalette: the green or red accent palette for a scope, with the look-and-feel's colour
//   IDs following it; the previous palette comes back afterwards.
// - PopupMenuPreview: an open popup menu as a component, laid out and painted through the
//   look-and-feel as JUCE's menu window does, so menus can be pictured without a desktop window.
// - savePng / artefactFolder: snapshots are artefacts to look at, written under the build tree
//   (build/snapshots); nothing compares them pixel by pixel.
namespace qv::snapshot
{
juce::Image render (juce::Component& component, float scale,
                    juce::Colour background = QuorColours::chassis);

// An image of width x height logical pixels at the scale, cleared to the background, painted by
// the function in logical coordinates.
juce::Image renderPainting (int width, int height, float scale, const std::function<void (juce::Graphics&)>& paint,
                            juce::Colour background = QuorColours::chassis);

// The folder test snapshots go to (created on demand).
juce::File artefactFolder();

// Writes the image as PNG, creating the folder; false when it could not be written.
bool savePng (const juce::Image& image, const juce::File& file);

// Saves into artefactFolder() under name + ".png"; returns the file written (or an empty File).
juce::File saveArtefact (const juce::Image& image, const juce::String& name);

// Points the user library (XDG_CONFIG_HOME) at a folder for the scope, so what a control makes
// on disk (the preset folders, for one) lands there and not in the user's own.
class ScopedLibraryFolder
{
public:
    explicit ScopedLibraryFolder (const juce::File& folder);
    ~ScopedLibraryFolder();

private:
    std::optional<std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedLibraryFolder)
};

class ScopedPalette
{
public:
    ScopedPalette (bool alert, QuorLookAndFeel& lookAndFeel);
    ~ScopedPalette();

private:
    Phosphor::Palette saved;
    QuorLookAndFeel& lnf;

    JUCE_DECLARE_NON_COPYABLE (ScopedPalette)
};

class PopupMenuPreview : public juce::Component
{
public:
    // highlightedItemId: the item drawn under the mouse (0 for none).
    explicit PopupMenuPreview (juce::PopupMenu menu, int highlightedItemId = 0, int standardItemHeight = 0);

    void paint (juce::Graphics& g) override;
    void lookAndFeelChanged() override { layout(); }

    int getNumItems() const { return (int) rows.size(); }
    juce::Rectangle<int> getItemBounds (int index) const { return rows[(size_t) index].bounds; }
    const juce::PopupMenu::Item& getItem (int index) const { return rows[(size_t) index].item; }

private:
    struct Row
    {
        juce::PopupMenu::Item item;
        juce::Rectangle<int> bounds;
    };

    void layout();

    juce::PopupMenu menu;
    int highlightedId = 0;
    juce::PopupMenu::Options options;
    std::vector<Row> rows;
};
} // namespace qv::snapshot
