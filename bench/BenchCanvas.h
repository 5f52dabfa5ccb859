#pragma once

#include <JuceHeader.h>

// A graphics context on an image of the given logical size, scaled like a display (scale 1, 2
// for a high-density display, 0.75 for the editor's default window scale).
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
