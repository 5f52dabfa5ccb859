#pragma once

#include <JuceHeader.h>

#include <functional>
#include <vector>

// The pure parts of help mode: which text belongs to a point of the canvas, how big the bubble
// is for a text and where it goes beside the pointer. The editor gathers the targets from its
// controls; tests call these directly.
namespace quorvel
{
// One thing under the pointer that help can explain, in canvas units.
struct HelpTarget
{
    enum class Kind
    {
        knob,     // a parameter's knob; only the first knob under the point answers
        param,    // a switch or box bound to a parameter
        widget    // a control that is not a parameter
    };

    Kind kind = Kind::widget;
    juce::String key;               // parameter ID or widget key
    juce::Rectangle<int> area;      // canvas units; a knob's area includes its margin

    // A finer test inside area, for buttons that take clicks only in part of their bounds
    // (the dice and the history arrows overlap; only their hit squares count).
    std::function<bool (juce::Point<int>)> hits;
};

// The help text for canvas point p: the targets are tried in order. The first knob whose area
// holds p gives its parameter's text and ends the knob tests even when that text is empty; any
// other target answers only with a text, so the targets behind it may still answer.
juce::String helpTextAt (const std::vector<HelpTarget>& targets, juce::Point<int> p);

// The bubble for a text: 278 wide, the text laid out at width 260 plus a margin of 9 all round.
juce::Point<int> helpBubbleSize (const juce::AttributedString& text);

// Where the bubble of size bubble goes for a pointer at mouse, both in window pixels, in a window
// of size window: 16 right of and 18 below the pointer, kept 4 inside the window's right and
// bottom edges, and never left of or above 4 (which wins in a window too small for the bubble).
juce::Point<int> helpBubblePosition (juce::Point<int> mouse, juce::Point<int> bubble, juce::Point<int> window);
} // namespace quorvel
