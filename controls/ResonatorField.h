#pragma once

#include <JuceHeader.h>

#include "Resonator.h"

#include <array>
#include <vector>

// An animated night sky behind the resonator panel: a dark vignette sprinkled with dust, drifting
// clouds and three layers of twinkling stars whose brightness and height follow the resonator's
// response, and a cross-hair at the cutoff that pulses with the resonator's output level.
//
// The owner writes the public inputs below (every other refresh tick is enough); the field steps
// its own animation on a 33 ms timer from qv::Clock and repaints itself. The vignette and dust
// are rendered once per size and display scale into an image at device resolution; the stars and
// clouds come from fixed seeds, so a size always gives the same sky. It takes no mouse clicks.
class ResonatorField : public juce::Component,
                       public juce::Timer
{
public:
    struct Star
    {
        float x, y;               // resting position, 0..1 of the component
        float brightness;
        float twinkleRate;        // radians per clock unit
        float twinklePhase;
        float size;               // core radius factor, px
        float streak;             // fraction of the height, 0 = none
        float halo;               // px, 0 = none
        float driftX, driftY;     // amplitudes, 0..1 of the component
        float driftRate, driftPhase;
        float lift;               // how far the star rises with the curve
    };

    struct Cloud
    {
        float x, y;
        float width, height;      // fractions of the component's height
        float alpha;
        float swayX, swayY;
        float rate, phase;
        bool teal;                // tinted teal instead of the accent
    };

    static constexpr int numBins = 96;

    ResonatorField();
    ~ResonatorField() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // One animation step: follows the level and advances the clock by the time since the last
    // step, limited so that a late or stalled timer never makes the sky jump.
    void timerCallback() override;

    // Inputs the owner writes. cutoffNorm and resNorm are the normalised cutoff and res (0..1),
    // levelIn the resonator's output level (0..1); the resonator is not owned and must outlive
    // the field or be replaced by null first.
    float cutoffNorm = 0.5f;
    float resNorm = 0.5f;
    float levelIn = 0.0f;
    qv::ResonatorParams params;
    const qv::Resonator* resonator = nullptr;

    // State, for tests and tools.
    const std::array<float, numBins>& getBins() const noexcept { return bins; }
    float getClock() const noexcept { return clock; }
    float getFastLevel() const noexcept { return fastLevel; }
    float getSlowLevel() const noexcept { return slowLevel; }
    float getTransient() const noexcept { return transient; }
    const std::vector<Star>& getStars() const noexcept { return stars; }
    const std::vector<Cloud>& getClouds() const noexcept { return clouds; }

    // Stars per layer (faint, middle, bright) for a size in pixels.
    static std::array<int, 3> starCounts (int width, int height);

    // The cross-hair's centre for the current size and cutoff.
    juce::Point<float> cursorCentre() const;

    // Blends one cloud over an ARGB layer, in the layer's pixels: an ellipse with radii rx and
    // ry (ry no larger than rx) about the centre, filled with a radial gradient of radius rx
    // from alpha a at the centre through 0.34 a at 0.42 of the radius to 0.
    static void blendCloud (juce::Image::BitmapData& layer, juce::Point<float> centre, float rx, float ry,
                            juce::Colour colour, float a);

    // Fills the square of half side r about the centre with a radial gradient whose first point
    // is the centre, giving the pixels a Graphics without a transform on the layer's image gives
    // for setGradientFill and fillRect, without that call's costs, which outweigh a star's few
    // pixels many times over.
    static void fillRadialSquare (juce::Image::BitmapData& layer, juce::Point<float> centre, float r,
                                  const juce::ColourGradient& gradient);

private:
    std::array<float, numBins> bins {};
    juce::Image backdrop;
    float backdropScale = 1.0f;
    // Each frame, composed on a copy of the backdrop, and the banding dither laid over it last;
    // both at the backdrop's resolution.
    juce::Image skyLayer, ditherLayer;
    std::vector<Star> stars;
    std::vector<Cloud> clouds;
    float clock = 0.0f;
    double lastTickMs = 0.0;
    float fastLevel = 0.0f;
    float slowLevel = 0.0f;
    float transient = 0.0f;

    void buildBackdrop (float scale);
    void buildStars();
    void buildClouds();
    float binAt (float x) const noexcept;
    void drawClouds (float w, float h);
    void stepBins();
    void drawStars (juce::Graphics& g, juce::Image::BitmapData* pixels, float w, float h, float glow) const;
    void drawCursor (juce::Graphics& g, float glow) const;
    void layDither();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResonatorField)
};
