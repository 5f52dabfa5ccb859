/*
 * Answers help mode's questions without component state. helpTextAt walks the editor's targets in
 * order and looks up each key with helpForWidget or helpForParam. helpBubbleSize measures a text
 * with a TextLayout, and helpBubblePosition places a bubble of that size beside the pointer.
 */
#include "HelpLookup.h"

#include "HelpTexts.h"
#include "Panels.h"

#include <cmath>

namespace quorvel
{
juce::String helpTextAt (const std::vector<HelpTarget>& targets, juce::Point<int> p)
{
    bool knobTried = false;

    for (const auto& t : targets)
    {
        const bool isKnob = t.kind == HelpTarget::Kind::knob;

        if ((isKnob && knobTried) || ! t.area.contains (p) || (t.hits && ! t.hits (p)))
            continue;

        const auto text = t.kind == HelpTarget::Kind::widget ? helpForWidget (t.key) : helpForParam (t.key);

        // Set before the empty check, so a knob with no text still ends the knob tests.
        if (isKnob)
            knobTried = true;

        if (text.isNotEmpty())
            return text;
    }

    return {};
}

juce::Point<int> helpBubbleSize (const juce::AttributedString& text)
{
    juce::TextLayout layout;
    layout.createLayout (text, HelpBubble::textWidth);
    const auto margin = (int) (2.0f * HelpBubble::inset);
    return { (int) HelpBubble::textWidth + margin, (int) std::ceil (layout.getHeight()) + margin };
}

juce::Point<int> helpBubblePosition (juce::Point<int> mouse, juce::Point<int> bubble, juce::Point<int> window)
{
    // Pointer x 900, window 1000, bubble 278: min (916, 718) = 718. In a 100-wide window the inner
    // jmax floors at 8, giving 4.
    const auto x = juce::jmax (4, juce::jmin (mouse.x + 16, juce::jmax (window.x - bubble.x, 8) - 4));
    const auto y = juce::jmax (4, juce::jmin (mouse.y + 18, juce::jmax (window.y - bubble.y, 8) - 4));
    return { x, y };
}
} // namespace quorvel
