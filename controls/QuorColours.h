#pragma once

#include <JuceHeader.h>

// The fixed dark and chrome palette of every drawn part of the interface. Several entries are
// kept for the artwork although nothing draws with them yet (chassisEdge, subPanel, subPanelEdge,
// brandRedLit and the eye colours).
namespace QuorColours
{
inline const juce::Colour chassis      { 0xff0e0f0e };
inline const juce::Colour chassisEdge  { 0xff1a1a1a };
inline const juce::Colour panelTop     { 0xff171917 };
inline const juce::Colour panelBottom  { 0xff0d0e0d };
inline const juce::Colour panelShade   { 0xff303230 };
inline const juce::Colour subPanel     { 0xff161616 };
inline const juce::Colour subPanelEdge { 0xff242424 };
inline const juce::Colour ink          { 0xffe2e2e2 };
inline const juce::Colour inkSoft      { 0xff9a9a9a };
inline const juce::Colour inkOnDark    { 0xffdcdcdc };
inline const juce::Colour inkOnDarkDim { 0xff969696 };
// The knob pointer: a near-black despite its name.
inline const juce::Colour brandRed     { 0xff1a1a1a };
inline const juce::Colour brandRedLit  { 0xfff0f0f0 };
inline const juce::Colour chromeHi     { 0xffdedede };
inline const juce::Colour chromeMid    { 0xffa2a2a2 };
inline const juce::Colour chromeLo     { 0xff5c5c5c };
inline const juce::Colour chromeDeep   { 0xff2e2e2e };
inline const juce::Colour eyeGlow      { 0xffe8e8e8 };
inline const juce::Colour eyeDim       { 0xff3a3a3a };
inline const juce::Colour eyeBody      { 0xff0c0c0c };
} // namespace QuorColours

namespace qv
{
// Colour::withAlpha (float) asserts outside 0..1 in JUCE 7; painting code computes opacities
// from animations and user values, so it goes through this instead.
inline juce::Colour withAlphaClamped (juce::Colour colour, float alpha) noexcept
{
    return colour.withAlpha (std::isfinite (alpha) ? juce::jlimit (0.0f, 1.0f, alpha) : 0.0f);
}
} // namespace qv
