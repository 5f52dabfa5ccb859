#pragma once

#include "SnapshotKit.h"

// The named controls that quorvel-snapshot and the GUI tests can picture. Each entry builds its
// component, sized, from options given as name=value texts (a knob takes value=0.5, for
// instance); the renderer gives it a QuorLookAndFeel and the palette asked for.
//
// To add a control, add one line to the table in SnapshotCatalogue.cpp:
//     { "dice-button", "the dice button mid-tumble; kick=0..1", makeDiceButton },
// with a factory that returns the component at the size it has in the window.
namespace qv::snapshot
{
struct CatalogueEntry
{
    juce::String name;
    juce::String description;
    std::function<std::unique_ptr<juce::Component> (const juce::NamedValueSet& options)> make;
};

const std::vector<CatalogueEntry>& catalogue();

// Each area's entries, defined in its own Catalogue<Area>.cpp and appended to the table.
std::vector<CatalogueEntry> modulationEntries();
std::vector<CatalogueEntry> resonatorDisplayEntries();
std::vector<CatalogueEntry> rollEffectsEntries();
const CatalogueEntry* findEntry (const juce::String& name);

// The entries of the later areas, each in its own Catalogue*.cpp, appended to the table.
std::vector<CatalogueEntry> buttonAndPanelEntries();
std::vector<CatalogueEntry> browserEntries();
std::vector<CatalogueEntry> editorEntries();
std::vector<CatalogueEntry> editorRollEntries();

// Shared by the catalogue's files: an option as a number or a text (the fallback when absent),
// the caption under a sheet's cell, and a picture built into the plug-in (invalid if missing).
double number (const juce::NamedValueSet& options, const char* name, double fallback);
juce::String text (const juce::NamedValueSet& options, const char* name, const juce::String& fallback);
void drawCaption (juce::Graphics& g, const juce::String& caption, juce::Rectangle<int> area);
juce::Image builtInImage (const char* name);

// Builds the entry's component and renders it at the scale in the green or the alert palette.
juce::Image renderEntry (const CatalogueEntry& entry, const juce::NamedValueSet& options, float scale, bool alert);
} // namespace qv::snapshot
