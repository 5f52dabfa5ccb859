#pragma once

#include <JuceHeader.h>

#include <optional>

// The refresh timer's check that the window still fits its display: every fifteenth tick it
// looks at the user area of the window's display, and after the area changed it works out the
// largest scale that fits on the first, second and fourth look (a host may place and size the
// window in steps), then waits for the next change. It only ever shrinks the window.
namespace qv
{
// The largest scale at which the editor, with the drawer slid out by drawerProgress, fits area
// less its margins, wherever it stands. Never above 2.
float displayFit (juce::Rectangle<int> area, float drawerProgress);

// The largest scale at which an editor with its top-left corner at window's fits area, with the
// drawer slid out by drawerProgress: the display less its margins, and, when the editor starts
// inside the area with room of at least 320 x 280, the room to the area's right and bottom edges
// less what its window adds there (around: a border), as the resize corner measures it, so a
// window the corner sized to the area's edge fits. Never above 2.
float displayFit (juce::Rectangle<int> area, juce::Rectangle<int> window, float drawerProgress,
                  juce::BorderSize<int> around = {});

// What one check does with the area it sees: remembers it, and answers whether to compute the fit.
struct DisplayFitSchedule
{
    juce::Rectangle<int>& lastArea;
    int& stableChecks;   // checks that saw lastArea, counting the one that stored it as 1

    bool shouldFit (juce::Rectangle<int> area);
};

// The scale to apply after a fit, or nothing when the window already fits (within 0.001).
std::optional<float> shrunkScale (float currentScale, float fit);
} // namespace qv
