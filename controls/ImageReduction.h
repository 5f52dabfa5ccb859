#pragma once

#include <JuceHeader.h>

#include <vector>

// Pictures shown smaller than they are stored. JUCE's software renderer reads 2 x 2 source pixels
// for each pixel it draws, however much smaller the picture is drawn: a fine stroke of a large
// picture drawn small falls between its samples and drops out ("TOLMA" read "TCLHA"). These first
// reduce the picture with an area filter to the device pixels it covers, so every stroke counts
// in the pixels it passes through, and only that is drawn.
//
// Every byte of a pixel is averaged alike, which suits premultiplied ARGB, RGB and single-channel
// pictures.
namespace qv
{
// The picture at half the size (rounded up), each pixel the mean of a 2 x 2 block.
juce::Image halvedImage (const juce::Image& source);

// The picture reduced to width x height by an area filter: each pixel is the mean of the source
// area it covers, the source pixels cut by its edges weighed by the part of them it covers. Each
// side is only ever reduced: a side asked larger than the source's keeps the source's size.
juce::Image areaReduced (const juce::Image& source, int width, int height);

// The reductions of a few pictures, the last of each kept for the next paint at the same size.
// The halvings of each picture are made once, when first needed; a reduction to a new size starts
// from the smallest halving still four times that large, so it reads at most some sixteen source
// pixels for each pixel it makes. An entry holds its picture, so a picture is never taken for
// another that came to share its address. Used by one painting component at a time.
class ImageReductions
{
public:
    // The picture reduced to width x height (each side only ever reduced, as areaReduced).
    juce::Image reduced (const juce::Image& image, int width, int height);

    // Draws the picture stretched over area as Graphics::drawImage does (at the context's opacity),
    // or, with fillAlphaChannel, its alpha filled with the current colour. Drawn smaller than it
    // is, it is first reduced onto the device pixels that area covers, where g's pixels start at
    // its origin (an image drawn into at a scale), so it lands on them without a further
    // resampling; a part of a pixel it covers at its edges takes that part of its ink. Only the
    // part inside the clip is reduced and drawn.
    void draw (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, bool fillAlphaChannel = false);

private:
    struct Entry
    {
        juce::Image source;
        std::vector<juce::Image> halvings; // halvings[k] is the source halved k + 1 times
        juce::Image last;
        juce::Rectangle<double> lastArea;
        juce::Rectangle<int> lastPixels;
    };

    Entry& entryFor (const juce::Image& image);
    // The picture stretched over area (in pixels of some grid), reduced onto the pixels of that
    // grid in pixels.
    juce::Image reducedOver (const juce::Image& image, juce::Rectangle<double> area, juce::Rectangle<int> pixels);

    std::vector<Entry> entries;
};
} // namespace qv
