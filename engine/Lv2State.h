#pragma once

#include <juce_core/juce_core.h>

namespace qv
{
// JUCE's LV2 wrapper keeps a state blob in the host's project as text: the blob's size in decimal,
// a dot, then its bytes six bits to a character. The size is the host's (a project file may say
// anything), and JUCE's decoding sizes the block by it before the plug-in sees a byte, so the
// wrapper calls this instead (cmake/patches/juce-lv2-state-size.patch).
//
// Decodes the text into `blob` when its size is a plain whole number no larger than the largest
// blob a state can have; returns false, with `blob` untouched and nothing allocated, when the size
// is negative, not a number or larger.
bool decodeLv2StateText (const juce::String& text, juce::MemoryBlock& blob);
} // namespace qv
