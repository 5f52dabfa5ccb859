#pragma once

#include <JuceHeader.h>

// The accent palette of the green phosphor screens, with its red alert variant, and the routines
// that draw the screens' glow, darkened edges and banding dither.
//
// Painting reads the globals below at paint time (Phosphor::ink and so on), so a palette switch
// recolours everything at the next repaint. The values themselves come from Phosphor::Palette,
// a plain record, so a caller can hold a palette of its own and apply() it when it needs to.
namespace Phosphor
{
struct Palette
{
    juce::Colour ink, faceTop, faceMid, faceBottom, grid;
    bool alert = false;

    // The green variant and the red alert variant; grid is always ink at alpha 0x33.
    static Palette normal();
    static Palette alerted();
    static Palette forAlert (bool on) { return on ? alerted() : normal(); }

    bool operator== (const Palette& other) const noexcept;
    bool operator!= (const Palette& other) const noexcept { return ! (*this == other); }
};

// Program-wide, message thread only; they start as Palette::normal().
extern juce::Colour ink;
extern juce::Colour faceTop;
extern juce::Colour faceMid;
extern juce::Colour faceBottom;
extern juce::Colour grid;
extern bool alert;

// The globals as one record, and writing one record into them.
Palette current();
void apply (const Palette& palette);

// The globals set to a palette for as long as this lives, then back to what they were: a window
// or a menu that keeps a palette of its own paints inside one.
class ScopedApply
{
public:
    explicit ScopedApply (const Palette& palette) : saved (current()) { apply (palette); }
    ~ScopedApply() { apply (saved); }

private:
    Palette saved;
    JUCE_DECLARE_NON_COPYABLE (ScopedApply)
};

// Switches the globals to the normal or the alert variant. It repaints nothing and touches no
// look-and-feel: callers follow it with QuorLookAndFeel::applyColours (and, for components that
// exist already, sendLookAndFeelChange).
void setAlert (bool on);

//==============================================================================
// A soft glow in Phosphor::ink around a screen; amount is its opacity (clamped to 0..1). The
// blurred glow images are made once per screen size and accent colour and kept in a small
// per-thread cache, so a paint is one image draw. The screen's face (opaque, corners of at most
// 5 px) is expected on top: the glow more than 2 px inside the screen, away from its corners,
// is left out.
void drawScreenBloom (juce::Graphics& g, juce::Rectangle<float> area, float amount);

// Darkens the inner edges of a rounded screen: four bands depth deep, strength their opacity
// at the edge; the corners, where two bands overlap, come out darker.
void drawScreenEdgeFade (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float depth,
                         float strength);

// Lays the fine dither tile over an area (at alpha x 0.6) to hide gradient banding. On a high
// density context one texel covers one physical pixel.
void dissolveBanding (juce::Graphics& g, juce::Rectangle<float> area, float alpha);

// The context's device pixels per unit, limited to [lowest, 4] (1 when it reports nothing usable):
// the scale cached layers are drawn at.
float physicalScale (juce::Graphics& g, float lowest);

// The context's device pixels per unit when it is a whole number from 1 to 4, else 0: where an
// image of device pixels lands pixel for pixel, so a cached copy looks as drawing in place would.
int wholePixelScale (juce::Graphics& g);

// Draws the part of an image of device pixels (sx, sy of them per unit) that lies under an area,
// with `spare` device pixels around it where the blit resamples. The renderer prepares a blit
// over the whole of the image it is given, however little of it the clip leaves, so only the
// part is handed on.
void blitImagePart (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, float sx, float sy,
                    int spare = 0);

// The shared 256 x 256 dither tile: white at alpha 0..12 per pixel from a fixed seed, so it is
// the same on every run. Made on first use and kept for the life of the program.
const juce::Image& ditherTile();

// The calling thread's bloom cache, for tests and benchmarks.
namespace BloomCache
{
constexpr int capacity = 8;
int size();
// Glow pairs made on this thread so far (each cache miss makes one).
int builds();
void clear();
} // namespace BloomCache

// The calling thread's ready-tiled dither, the tile repeated over a larger area so that it is
// laid with plain copies: at most sideLimit pixels (a multiple of the tile) on either side,
// whatever the largest area drawn so far. Its bounds are for tests.
namespace DitherCache
{
constexpr int sideLimit = 1024;
juce::Rectangle<int> bounds();
} // namespace DitherCache
} // namespace Phosphor
