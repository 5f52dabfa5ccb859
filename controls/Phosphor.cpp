/*
 * Builds the two fixed accent palettes and holds the program-wide colour globals that painting
 * reads. A palette is a plain six-field record: current() copies the globals into one, apply()
 * writes one back field by field, and setAlert picks the normal or alert record and applies it.
 */
#include "Phosphor.h"

namespace Phosphor
{
namespace
{
// Grid is always derived from ink here, so the variants differ only in ink, the three face colours
// and the alert flag.
Palette makePalette (juce::uint32 inkArgb, juce::uint32 top, juce::uint32 mid, juce::uint32 bottom, bool isAlert)
{
    Palette p;
    p.ink = juce::Colour (inkArgb);
    p.faceTop = juce::Colour (top);
    p.faceMid = juce::Colour (mid);
    p.faceBottom = juce::Colour (bottom);
    p.grid = p.ink.withAlpha ((juce::uint8) 0x33);
    p.alert = isAlert;
    return p;
}
} // namespace

Palette Palette::normal()
{
    return makePalette (0xff6bff9c, 0xff0b1d12, 0xff06110a, 0xff030705, false);
}

Palette Palette::alerted()
{
    return makePalette (0xffff5a5a, 0xff1d0b0b, 0xff110606, 0xff070503, true);
}

bool Palette::operator== (const Palette& other) const noexcept
{
    return ink == other.ink && faceTop == other.faceTop && faceMid == other.faceMid
        && faceBottom == other.faceBottom && grid == other.grid && alert == other.alert;
}

juce::Colour ink { Palette::normal().ink };
juce::Colour faceTop { Palette::normal().faceTop };
juce::Colour faceMid { Palette::normal().faceMid };
juce::Colour faceBottom { Palette::normal().faceBottom };
// Defined after ink in this file, so ink is already set when this reads it; the result matches
// Palette::normal().grid.
juce::Colour grid { ink.withAlpha ((juce::uint8) 0x33) };
bool alert = false;

Palette current()
{
    Palette p;
    p.ink = ink;
    p.faceTop = faceTop;
    p.faceMid = faceMid;
    p.faceBottom = faceBottom;
    p.grid = grid;
    p.alert = alert;
    return p;
}

void apply (const Palette& palette)
{
    ink = palette.ink;
    faceTop = palette.faceTop;
    faceMid = palette.faceMid;
    faceBottom = palette.faceBottom;
    grid = palette.grid;
    alert = palette.alert;
}

void setAlert (bool on)
{
    apply (Palette::forAlert (on));
}
} // namespace Phosphor
