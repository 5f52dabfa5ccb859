#pragma once

#include <JuceHeader.h>

#include <vector>

// The logo in the panel's top-left corner: the maker's wordmark, which dissolves into a cloud of
// particles and flows into the label's logo when the alert palette comes on (and back again).
// Every caller draws a logo into a 168 x 28 wordmark area; ink samples are in that space, with
// its top-left corner as origin.
namespace qv
{
// The part of image inside the smallest rectangle holding all its visible pixels (sharing the
// source's pixels); null for a null image or one with nothing visible. Visible: any pixel of an
// RGB image, a pixel with non-zero alpha of an ARGB image, a non-zero pixel of a single-channel
// image.
juce::Image wordmarkContent (const juce::Image& image);

// Draws image as a white silhouette of its alpha, keeping its aspect ratio, fitted to the area's
// width or height, left-aligned and centred vertically. Nothing for a null image or opacity <= 0.
void drawBrandWordmark (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, float opacity);

// The two logos, one ink sample of each, and the morph's position between them.
struct BrandMorph
{
    static constexpr int inkPoints = 1800;
    static constexpr float areaWidth = 168.0f, areaHeight = 28.0f;
    static constexpr double transitionMs = 1100.0;

    struct InkSample
    {
        // In wordmark space, in sampling order (left to right). Empty or exactly inkPoints.
        std::vector<juce::Point<float>> points;
        float dotRadius = 0.3f;
    };

    juce::Image fromImage;   // at position 0: the maker's wordmark
    juce::Image toImage;     // at position 1: the label's logo
    InkSample fromInk;
    InkSample toInk;
    float position = 0.0f;
    float startPosition = 0.0f;
    float targetPosition = 0.0f;
    double startMs = 0.0;

    // 1800 points spread over the logo's ink in proportion to its opacity, with the radius of a
    // dot that covers the ink's area. Empty (radius 0.3) for a null or fully transparent image.
    static InkSample sampleInk (const juce::Image& image);

    bool isMoving() const noexcept { return startPosition != targetPosition; }

    // Brings position up to date: a smoothstep over 1100 ms from startMs; at the end the morph
    // comes to rest on its target.
    void advance (double nowMs) noexcept;
};
} // namespace qv
