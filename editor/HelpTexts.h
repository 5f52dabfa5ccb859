#pragma once

#include <JuceHeader.h>

// The texts of help mode. Keys are compared case-sensitively; a key without a text gives an
// empty string, which the editor shows as no bubble.
namespace quorvel
{
// A parameter's text: by its exact ID first, then by the ending of a curve parameter's ID
// ("rate", "div", "depth", "loop", "polar", "trig", "off"), so c1rate .. c5rate share one text.
juce::String helpForParam (const juce::String& paramID);

// The text of a control that is not a parameter: "display", "curve", "chip", "matrix",
// "preset", "save", "saveas", "dice", "undo", "redo", "help", "irload", "irbox", "edit".
juce::String helpForWidget (const juce::String& key);
} // namespace quorvel
