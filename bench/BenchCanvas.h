#pragma once

#include <JuceHeader.h>

// What the painting benchmarks share: a graphics context on an image of a given logical size,
// scaled like a display (scale 2 for a high-density one).
namespace qvbench
{
struct Canvas
{
    juce::Image image;
    juce::Graphics g;

    Canvas (int width, int height, float scale)
        : image (juce::Image::ARGB, juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale), true),
          g (image)
    {
        g.addTransform (juce::AffineTransform::scale (scale));
    }
};
} // namespace qvbench
