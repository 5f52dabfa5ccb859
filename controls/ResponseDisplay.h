#pragma once

#include <JuceHeader.h>

#include "Resonator.h"

#include <array>

// A phosphor screen plotting the resonator's magnitude response from 20 Hz to 20 kHz on a log
// axis, with a marker and a readout at the pitch the resonator sounds (four times its tuning, up
// to the Nyquist frequency).
//
// It has no timer: its owner feeds it on every refresh tick (feed), and it repaints only when
// something visible changed. The curve is evaluated once per plot column and kept as two paths
// until the shown parameters or the size change.
class ResponseDisplay : public juce::Component
{
public:
    ResponseDisplay();

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The owner's refresh: takes the newest parameters and the resonator (which must outlive this
    // display, or be replaced by null first), glides the shown set a step towards them on a log
    // scale, and takes the resonator's output level 0..1. Returns true when it asked for a
    // repaint; steps too small to see snap to the target without one.
    bool feed (const qv::ResonatorParams& target, const qv::Resonator* resonatorToShow, float resonatorLevel);

    // The readout for a marker frequency: "850 Hz", "1.60 kHz".
    static juce::String readoutText (float markerHz);

    // The marker frequency of the shown set, and its readout: the pitch the resonator really
    // rings at (qv::Resonator::pitchOf); four times the tuning while it has no resonator.
    float markerFrequency() const noexcept
    {
        return resonator != nullptr ? resonator->pitchOf (shownParams.freq) : 4.0f * shownParams.freq;
    }
    juce::String readoutText() const { return readoutText (markerFrequency()); }

    // The plot rectangle for a size, and the cached curve (for tests).
    static juce::Rectangle<float> plotArea (int width, int height);
    const juce::Path& getLinePath() const noexcept { return linePath; }

    // The set that is drawn and the newest set from the engine.
    qv::ResonatorParams shownParams;
    qv::ResonatorParams targetParams;
    // Not owned; while null no curve or marker is drawn.
    const qv::Resonator* resonator = nullptr;

    // For an owner that marks the display opaque: draws what lies beneath it, in the display's
    // coordinates. It is called only for the few pixels the face leaves showing (the rounded
    // corners and the outermost ring where the bloom glows), so a frame does not repaint the
    // whole area beneath the screen.
    std::function<void (juce::Graphics&)> paintBeneath;

private:
    juce::Path linePath, fillPath;
    juce::Rectangle<float> pathArea;

public:
    // Rebuild the paths at the next paint.
    bool pathDirty = true;
    // The resonator's output level 0..1: every brightness of the drawing follows it.
    float level = 0.0f;

private:
    // A layer that depends only on the size, the display scale and a few colours, rendered once
    // at device resolution and blitted on every paint.
    struct CachedLayer
    {
        juce::Image image;
        int width = 0, height = 0;
        float scale = 0.0f;
        std::array<juce::uint32, 3> key {};

        // Counts the renders, so that what is made from the layer knows when it is stale.
        int generation = 0;

        void draw (juce::Graphics& g, int w, int h, float s, std::array<juce::uint32, 3> k,
                   const std::function<void (juce::Graphics&)>& render, float opacity = 1.0f);
        void prepare (int w, int h, float s, std::array<juce::uint32, 3> k,
                      const std::function<void (juce::Graphics&)>& render);
        void blit (juce::Graphics& g, float opacity) const;
    };

    // The face, the glow from below at full strength, and the scan lines, edge fade and dither
    // laid over the curve.
    CachedLayer faceLayer, glowLayer, overlayLayer;

    // The face with the glow laid over it at one of the few eight-bit strengths the glow can
    // have: the level wanders within a few of them, so a frame mostly copies one image here
    // instead of blending two.
    struct LitFace
    {
        juce::Image image;
        // The same pixels without alpha, for the inside of the face where every pixel is opaque:
        // drawn there it is a copy instead of a blend, with the same result.
        juce::Image opaque;
        int glowAlpha = -1, faceGeneration = -1, glowGeneration = -1;
        juce::uint32 lastUse = 0;
    };
    std::array<LitFace, 4> litFaces;
    // The plain face's copy without alpha, and the face generation it was made from.
    juce::Image opaqueFace;
    int opaqueFaceGeneration = -1;
    juce::uint32 litFaceUses = 0;
    juce::Font readoutFont;
    // The readout's text and the marker frequency it was made for.
    juce::String readout;
    float readoutHz = 0.0f;

    void rebuildPaths (juce::Rectangle<float> plot);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResponseDisplay)
};
