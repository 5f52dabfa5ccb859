#pragma once

#include <JuceHeader.h>

#include <functional>

// The wave shape that a dice roll sets off, the maths shared by its software pulse and its
// OpenGL ripple, and the software pulse itself.

// One ripple wave, as a pulse hands it to the OpenGL overlay. A plain value.
struct RippleMotion
{
    float duration = 7.0f;        // seconds the wave lives
    float drag = 2.3f;            // large values start the front fast and slow it down
    float packetFraction = 0.3f;  // width of the wave packet relative to the reach
    float seed = 0.0f;            // radians: phase of the fine wobble
    float axis = 0.0f;            // radians: direction in which the ring is squashed ...
    float anisotropy = 0.04f;     // ... and by how much
    double startMs = 0.0;         // qv::Clock time at which the wave set off

    double endMs() const noexcept { return startMs + (double) duration * 1000.0; }
};

namespace qv::roll
{
// The pulse area: the content at the editor's base size, and its diagonal.
inline const juce::Rectangle<float> pulseArea { 0.0f, 0.0f, 980.0f, 876.0f };
constexpr float pulseDiagonal = 1314.4489f;

// (1 - exp(-c t^1.42)) / (1 - exp(-c)): 0 at t = 0, 1 at t = 1, fast at first for large c.
float ease (float t, float drag) noexcept;

// The wavefront's radius at progress t: 1.15 reach ease(t).
float frontRadius (float t, float reach, float drag) noexcept;

// The packet's width behind the front: reach 0.66 packetFraction (0.75 + 0.5 t).
float packetWidth (float reach, float packetFraction, float t) noexcept;

// q^2 (3 - 2q).
float smooth (float q) noexcept;

// The ripple's height profile across its packet (u = 0 at the front, 1 at its back): a crest
// followed by a shallow trough, flat at both ends.
float rippleHeight (float u) noexcept;

// The ripple's packet at progress t and distance r (no wobble): u across the packet, in 0..1
// inside it, and the packet's width, at least 18 px.
struct PacketPoint
{
    float u = -1.0f, width = 18.0f;
    bool inside() const noexcept { return u > 0.0f && u < 1.0f; }
};
PacketPoint packetAt (float t, float r, float reach, float drag, float packetFraction) noexcept;

// The ripple's fade in and out over its life: rises over the first 4.5 %, gone at the end.
float rippleLife (float t) noexcept;

// A colour whose premultiplied pixel, as the renderer makes it for a solid fill, is the given one.
juce::Colour unpremultiplied (juce::PixelARGB pixel) noexcept;
} // namespace qv::roll

//==============================================================================
// A travelling ring of light from the dice across the content, painted by its owner in software
// over its content. The owner keeps three and triggers them in turn; each runs its own 16 ms
// timer and asks the owner to repaint the area on every tick.
class RollPulse : public juce::Timer
{
public:
    RollPulse() = default;
    ~RollPulse() override { stopTimer(); }

    // Starts a new pulse with a new random shape (restarting a running one).
    void trigger (juce::Point<float> newOrigin, juce::Colour newColour, juce::Rectangle<float> newArea);

    // The wave this pulse sets off, for the OpenGL overlay: its shape and its trigger time.
    RippleMotion motion() const noexcept;

    bool isRunning() const noexcept { return progress > 0.0f && progress < 1.0f; }

    // Draws the pulse in content coordinates; nothing while idle or faded out.
    void paint (juce::Graphics& g) const;

    // One ring of light bands about centre: the front at radius, width behind it. Draws the
    // pixels of packetGradient filled through squashAbout (centre), without a gradient fill.
    void packetPass (juce::Graphics& g, juce::Point<float> centre, float radius, float width, float amplitude) const;

    // The ring's bands as a radial gradient about centre (all transparent when nothing shows),
    // and the slight squash into an ellipse it is drawn with: stretched along the axis,
    // narrowed across it.
    juce::ColourGradient packetGradient (juce::Point<float> centre, float radius, float width, float amplitude) const;
    juce::AffineTransform squashAbout (juce::Point<float> centre) const noexcept;

    // The software lens's view of the pulse's ripple (0 while the pulse is not running): the
    // signed radial displacement of a point at distance r from the origin (limited to 24 px), and
    // the surface height of the packet there.
    float displacementAt (float r) const noexcept;
    float surfaceAt (float r) const noexcept;

    void timerCallback() override;

    std::function<void (juce::Rectangle<int>)> onRepaint;

    juce::Point<float> origin;
    juce::Rectangle<float> area;
    juce::Colour colour { 0xff6bff9c };
    float progress = 0.0f;       // 0 idle, rising to 1 over the duration
    double lastTickMs = 0.0;

    float cycles = 2.1f;         // light bands across the packet
    float packetFraction = 0.8f;
    float drag = 2.4f;
    float duration = 5.4f;       // seconds
    float seed = 0.0f;
    float anisotropy = 0.04f;
    float axis = 0.0f;

private:
    double triggerMs = 0.0;

    float reach() const noexcept { return juce::jmax (1.0f, area.getTopLeft().getDistanceFrom (area.getBottomRight())); }

    JUCE_DECLARE_NON_COPYABLE (RollPulse)
};
