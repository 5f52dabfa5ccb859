/*
 * Helpers for rendering without a window. render paints a component's whole tree through
 * renderPainting, which sizes the image, clears it and applies the scale; savePng and saveArtefact
 * write the results. ScopedLibraryFolder and ScopedPalette swap process-wide state (an environment
 * variable, the active palette) for their lifetime and restore it in their destructors, so they
 * must enclose the rendering. PopupMenuPreview lays out the menu's rows at construction and again
 * whenever its look-and-feel changes, and paint draws only from those stored rows.
 */
#include "SnapshotKit.h"

#include <cstdlib>
#include <stdlib.h>

namespace qv::snapshot
{
juce::Image render (juce::Component& component, float scale, juce::Colour background)
{
    return renderPainting (component.getWidth(), component.getHeight(), scale,
                           [&component] (juce::Graphics& g) { component.paintEntireComponent (g, true); },
                           background);
}

juce::Image renderPainting (int width, int height, float scale, const std::function<void (juce::Graphics&)>& paint,
                            juce::Colour background)
{
    // The physical size is rounded and kept at least 1 px: a 56 px knob at scale 1.5 gives 84 px,
    // and a zero-sized component still gives a 1 x 1 image.
    const auto w = juce::jmax (1, juce::roundToInt ((float) width * scale));
    const auto h = juce::jmax (1, juce::roundToInt ((float) height * scale));
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (background);

    // The same transform a high-density display gives a component's paint.
    if (scale != 1.0f)
        g.addTransform (juce::AffineTransform::scale (scale));

    paint (g);
    return image;
}

juce::File artefactFolder()
{
    return juce::File (QUORVEL_SNAPSHOT_DIR);
}

bool savePng (const juce::Image& image, const juce::File& file)
{
    // An invalid image is refused before anything is touched on disk. The parent folder is created
    // first, and an existing folder also counts as success.
    if (! image.isValid() || ! file.getParentDirectory().createDirectory())
        return false;

    // The old file is deleted so the stream, which would otherwise append to an existing file,
    // writes a fresh PNG.
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out) && out.getStatus().wasOk();
}

juce::File saveArtefact (const juce::Image& image, const juce::String& name)
{
    // createLegalFileName removes characters that are not allowed in file names, so any test name
    // can be passed. A failed write returns a default File.
    auto file = artefactFolder().getChildFile (juce::File::createLegalFileName (name) + ".png");
    return savePng (image, file) ? file : juce::File();
}

//==============================================================================
ScopedLibraryFolder::ScopedLibraryFolder (const juce::File& folder)
{
    // The destructor needs to know whether the variable was set at all, so it can unset it rather
    // than leave it set to an empty value.
    if (const auto* value = std::getenv ("XDG_CONFIG_HOME"))
        previous = std::string (value);
    ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
}

ScopedLibraryFolder::~ScopedLibraryFolder()
{
    if (previous)
        ::setenv ("XDG_CONFIG_HOME", previous->c_str(), 1);
    else
        ::unsetenv ("XDG_CONFIG_HOME");
}

//==============================================================================
ScopedPalette::ScopedPalette (bool alert, QuorLookAndFeel& lookAndFeel)
    : saved (Phosphor::current()), lnf (lookAndFeel)
{
    // saved already holds the palette from before the switch. applyColours then copies the new
    // palette into the look-and-feel's colour IDs.
    Phosphor::setAlert (alert);
    lnf.applyColours();
}

ScopedPalette::~ScopedPalette()
{
    Phosphor::apply (saved);
    lnf.applyColours();
}

//==============================================================================
PopupMenuPreview::PopupMenuPreview (juce::PopupMenu m, int highlightedItemId, int standardItemHeight)
    : menu (std::move (m)), highlightedId (highlightedItemId),
      options (juce::PopupMenu::Options().withStandardItemHeight (standardItemHeight))
{
    layout();
}

// As JUCE's menu window: each item at its ideal size from the look-and-feel, stacked from the
// border down, all as wide as the widest plus the border on both sides.
void PopupMenuPreview::layout()
{
    auto& lnf = getLookAndFeel();
    const auto border = lnf.getPopupMenuBorderSizeWithOptions (options);

    rows.clear();
    // The standard item height (0 by default) is only a lower bound on the column width. Below,
    // the widest row takes over.
    int columnWidth = options.getStandardItemHeight();
    int y = border;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        Row row;
        row.item = it.getItem();
        // These starting values are overwritten when the look-and-feel measures the row.
        int w = 80, h = 16;

        if (row.item.isSectionHeader)
        {
            lnf.getIdealPopupMenuItemSizeWithOptions (row.item.text, false, -1, w, h, options);
            // Section headers get half again their height and a quarter more width: 20 x 80
            // becomes 30 x 100.
            h += h / 2;
            w += w / 4;
        }
        else
        {
            // The tag text is measured together with the item text, three spaces apart, so the row
            // is wide enough for both.
            const auto measured = row.item.shortcutKeyDescription.isNotEmpty()
                                    ? row.item.text + "   " + row.item.shortcutKeyDescription
                                    : row.item.text;
            lnf.getIdealPopupMenuItemSizeWithOptions (measured, row.item.isSeparator, options.getStandardItemHeight(),
                                                      w, h, options);
        }

        h = juce::jlimit (1, 600, h);
        row.bounds = { 0, y, w, h };
        columnWidth = juce::jmax (columnWidth, w);
        y += h;
        rows.push_back (std::move (row));
    }

    // The border is added on both sides: a widest row of 150 px with a 4 px border gives 158 px.
    columnWidth += 2 * border;

    for (auto& row : rows)
        row.bounds.setWidth (columnWidth);

    setSize (columnWidth, y + border);
}

void PopupMenuPreview::paint (juce::Graphics& g)
{
    auto& lnf = getLookAndFeel();

    // JUCE's menu window is opaque when the menu background colour is, and then starts from white.
    if (lnf.findColour (juce::PopupMenu::backgroundColourId).isOpaque())
        g.fillAll (juce::Colours::white);

    lnf.drawPopupMenuBackgroundWithOptions (g, getWidth(), getHeight(), options);

    for (const auto& row : rows)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (row.bounds.getPosition());
        // Each row is clipped to its own bounds so its drawing cannot spill into the rows next to
        // it.
        g.reduceClipRegion (row.bounds.withZeroOrigin());
        const auto local = row.bounds.withZeroOrigin();

        if (row.item.isSectionHeader)
            lnf.drawPopupMenuSectionHeaderWithOptions (g, local, row.item.text, options);
        else
            lnf.drawPopupMenuItemWithOptions (g, local, row.item.isEnabled && row.item.itemID == highlightedId
                                                            && highlightedId != 0,
                                              row.item, options);
    }
}
} // namespace qv::snapshot
