// The pure parts of help mode: the order in which targets answer for a point, the bubble's size
// for a text and its place beside the pointer.
#include "HelpLookup.h"
#include "HelpTexts.h"
#include "Panels.h"

#include <gtest/gtest.h>

using quorvel::HelpTarget;

namespace
{
HelpTarget knob (const char* id, juce::Rectangle<int> area) { return { HelpTarget::Kind::knob, id, area, {} }; }
HelpTarget param (const char* id, juce::Rectangle<int> area) { return { HelpTarget::Kind::param, id, area, {} }; }
HelpTarget widget (const char* key, juce::Rectangle<int> area) { return { HelpTarget::Kind::widget, key, area, {} }; }
} // namespace

TEST (HelpLookup, TargetsAnswerInOrderAndOnlyWithATextExceptTheFirstKnob)
{
    const std::vector<HelpTarget> targets {
        knob ("nosuchknob", { 0, 0, 50, 50 }),     // no text, but it ends the knob tests
        knob ("cutoff", { 0, 0, 100, 100 }),
        knob ("res", { 200, 0, 50, 50 }),
        widget ("browse", { 0, 0, 300, 300 }),     // no text: the targets behind it still answer
        param ("keyon", { 0, 0, 300, 300 }),
        widget ("help", { 0, 0, 400, 400 }),
    };

    struct Case
    {
        juce::Point<int> p;
        juce::String expected;
    };

    const Case cases[] {
        { { 10, 10 }, quorvel::helpForParam ("keyon") },    // the first knob has no text; cutoff is not asked
        { { 60, 60 }, quorvel::helpForParam ("cutoff") },
        { { 99, 99 }, quorvel::helpForParam ("cutoff") },   // areas hold their right and bottom edges out
        { { 100, 100 }, quorvel::helpForParam ("keyon") },
        { { 220, 20 }, quorvel::helpForParam ("res") },
        { { 350, 350 }, quorvel::helpForWidget ("help") },
        { { 400, 10 }, {} },
        { { -1, 10 }, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (quorvel::helpTextAt (targets, c.p), c.expected) << c.p.toString();

    EXPECT_TRUE (quorvel::helpTextAt ({}, { 0, 0 }).isEmpty());
}

TEST (HelpLookup, AFinerHitTestNarrowsATargetsArea)
{
    // Three overlapping buttons that take clicks only in their centred 30 x 30 squares, the two
    // outer ones tried first: each answers only over its own square, and the gaps show nothing.
    auto square = [] (juce::Rectangle<int> bounds)
    { return [inner = bounds.withSizeKeepingCentre (30, 30)] (juce::Point<int> p) { return inner.contains (p); }; };

    const juce::Rectangle<int> undo { 192, 30, 54, 54 }, dice { 229, 30, 54, 54 }, redo { 266, 30, 54, 54 };
    const std::vector<HelpTarget> targets {
        { HelpTarget::Kind::widget, "undo", undo, square (undo) },
        { HelpTarget::Kind::widget, "redo", redo, square (redo) },
        { HelpTarget::Kind::widget, "dice", dice, square (dice) },
    };

    EXPECT_EQ (quorvel::helpTextAt (targets, { 219, 57 }), quorvel::helpForWidget ("undo"));
    EXPECT_EQ (quorvel::helpTextAt (targets, { 256, 57 }), quorvel::helpForWidget ("dice"));
    EXPECT_EQ (quorvel::helpTextAt (targets, { 293, 57 }), quorvel::helpForWidget ("redo"));
    EXPECT_EQ (quorvel::helpTextAt (targets, { 241, 42 }), quorvel::helpForWidget ("dice"));
    EXPECT_TRUE (quorvel::helpTextAt (targets, { 237, 57 }).isEmpty());   // inside undo's and dice's bounds, in no square
    EXPECT_TRUE (quorvel::helpTextAt (targets, { 256, 33 }).isEmpty());
}

TEST (HelpLookup, TheBubbleIsTheTextAtWidth260WithANineUnitMargin)
{
    HelpBubble bubble;
    const auto emptySize = quorvel::helpBubbleSize (bubble.attributed());
    EXPECT_EQ (emptySize, juce::Point<int> (278, 18));

    int previousHeight = 0;

    for (const auto& text : { quorvel::helpForWidget ("save"), quorvel::helpForWidget ("matrix"),
                              quorvel::helpForParam ("autolevel") })
    {
        bubble.text = text;
        juce::TextLayout layout;
        layout.createLayout (bubble.attributed(), 260.0f);

        const auto size = quorvel::helpBubbleSize (bubble.attributed());
        EXPECT_EQ (size.x, 278) << text;
        EXPECT_EQ (size.y, (int) std::ceil (layout.getHeight()) + 18) << text;
        EXPECT_GT (size.y, previousHeight) << text << ": longer texts make taller bubbles";
        EXPECT_LE (layout.getWidth(), 260.0f) << text;
        previousHeight = size.y;
    }

    // The longest text takes many lines, every one of them inside the bubble's text width.
    EXPECT_GT (previousHeight, 120);
}

TEST (HelpLookup, TheBubbleSitsBesideThePointerAndInsideTheWindow)
{
    struct Case
    {
        const char* what;
        juce::Point<int> mouse, bubble, window, expected;
    };

    const Case cases[] {
        { "clear of the edges", { 100, 100 }, { 278, 90 }, { 735, 657 }, { 116, 118 } },
        { "near the right edge", { 700, 100 }, { 278, 90 }, { 735, 657 }, { 735 - 278 - 4, 118 } },
        { "near the bottom edge", { 100, 640 }, { 278, 90 }, { 735, 657 }, { 116, 657 - 90 - 4 } },
        { "in the bottom right corner", { 734, 656 }, { 278, 90 }, { 735, 657 }, { 453, 563 } },
        { "left of and above the window", { -40, -60 }, { 278, 90 }, { 735, 657 }, { 4, 4 } },
        { "exactly 8 beside the bubble", { 200, 10 }, { 278, 90 }, { 286, 400 }, { 4, 28 } },
        { "9 beside the bubble", { 200, 10 }, { 278, 90 }, { 287, 400 }, { 5, 28 } },
        { "narrower than the bubble", { 200, 10 }, { 278, 90 }, { 200, 400 }, { 4, 28 } },
        { "lower than the bubble", { 10, 50 }, { 278, 90 }, { 735, 60 }, { 26, 4 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (quorvel::helpBubblePosition (c.mouse, c.bubble, c.window), c.expected) << c.what;

    // In a window narrower than 282 the bubble starts at 4 and runs past the right edge.
    const auto narrow = quorvel::helpBubblePosition ({ 100, 10 }, { 278, 90 }, { 281, 400 });
    EXPECT_EQ (narrow.x, 4);
    EXPECT_GT (narrow.x + 278, 281);
}
