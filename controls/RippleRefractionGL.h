#pragma once

#include "GLPlatform.h"
#include "RollPulse.h"

#include <array>
#include <atomic>

// The base of the ripple overlay: everything a software rendering of the roll's ripple would
// need (a snapshot, the wave's origin, colour, reach, axis and five random phases, and the
// owner's four callbacks, served by the newest RollPulse's displacementAt and surfaceAt). The
// overlay releases its snapshot whenever it stops, so a software lens would never have anything
// to refract: its paint draws nothing, and the software pulses carry a roll when OpenGL cannot.
class LegacyRefractionLens : public juce::Component
{
public:
    LegacyRefractionLens();

    void paint (juce::Graphics&) override {}

    // Installed by the owner.
    std::function<float (float r)> shiftAt;      // radial displacement at distance r
    std::function<float (float r)> slopeAt;      // surface height at distance r
    std::function<juce::AffineTransform (float r, juce::Point<float> centre)> ringTransform;
    std::function<bool()> pulseActive;           // whether the pulse behind the lens runs

    static constexpr float lensReach = 1.15f * 1314.4489f;

protected:
    void takeLens (const juce::Image& picture, juce::Point<float> centre, juce::Colour tint, float waveAxis);
    void releaseLens() { lensSnapshot = {}; }

    juce::Image lensSnapshot;
    juce::Point<float> lensOrigin;
    juce::Colour lensColour;
    float lensAxis = 0.0f;
    std::array<float, 5> lensPhases {};
};

//==============================================================================
// The eight wave slots of the ripple, a plain value (the OpenGL thread owns the overlay's copy).
struct RippleWaveSlots
{
    static constexpr int count = 8;
    static constexpr float gainStep = 0.08f;
    static constexpr float maxGain = 1.35f;

    struct Slot
    {
        RippleMotion motion;
        juce::Colour tint;
        float gain = 1.0f;

        // Free when never used or when its end has come.
        bool isFree (double nowMs) const noexcept { return motion.startMs == 0.0 || nowMs >= motion.endMs(); }

        // 0..1 over the wave's life; 1 for an empty slot.
        float progressAt (double nowMs) const noexcept;
    };

    std::array<Slot, count> slots;

    // Slot 0 takes the wave, the others are emptied.
    void reset (const RippleMotion& first, juce::Colour tint);

    // The first free slot takes the wave with gain 1 (its index is returned). When none is free
    // the wave is not stored; the newest wave gets stronger instead, up to maxGain (-1 returned).
    int add (const RippleMotion& wave, juce::Colour tint, double nowMs);

    bool anyActive (double nowMs) const noexcept;
};

//==============================================================================
// The ripple overlay: an OpenGL view laid over the content that refracts a snapshot of it
// through up to eight expanding waves, one per roll, each tinted in its roll's colour. It keeps
// running while rolls add waves and removes itself once the last has ended. It takes no mouse
// clicks, and its OpenGL context stays detached until a roll starts it.
class RippleRefractionGL : public LegacyRefractionLens,
                           public juce::OpenGLRenderer,
                           public juce::Timer
{
public:
    // The fragment program is the ripple's own unless a test hands in another.
    explicit RippleRefractionGL (const juce::String& fragmentProgram = programText());
    ~RippleRefractionGL() override;

    // (Re)starts the overlay around a snapshot of the content with one wave.
    void start (const juce::Image& snapshot, juce::Point<float> origin, juce::Colour colour, RippleMotion motion);

    // Adds a wave to the running overlay (handed to the OpenGL thread without waiting).
    void addWave (RippleMotion motion, juce::Colour colour);

    // Ends the overlay at once: detaches the context and releases the snapshot.
    void stop();

    bool isActive() const noexcept { return active; }
    bool hasFailed() const noexcept { return failed.load (std::memory_order_acquire); }

    // Active, not failed, and a native OpenGL context exists to take the wave.
    bool canAddWave() const noexcept;

    // Why the 33 ms timer stops the overlay, in order of precedence.
    enum class StopReason
    {
        none,
        failed,    // the shader or the surface failed
        finished,  // every wave has ended and every posted wave has arrived
        hidden,    // the overlay is no longer showing
        overdue    // more than 2 s past the latest wave's planned end
    };

    struct TickState
    {
        bool failed = false, idle = false, showing = true;
        int acknowledged = 0, requested = 0;
        double nowMs = 0.0, latestEndMs = 0.0;
    };

    static StopReason stopReason (const TickState& s) noexcept;

    // The ripple's fragment program.
    static juce::String programText();

    // Tests read back the frame the OpenGL thread draws next.
    qv::gl::FrameTap frameTap;

    // For tests: what the timer would see now.
    TickState tickState() const;

    //==============================================================================
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    void timerCallback() override;

private:
    void addWaveOnGLThread (const RippleMotion& wave, juce::Colour colour, int requestNumber);
    void setUniforms (juce::OpenGLShaderProgram& program);

    juce::Component host;
    juce::OpenGLContext context;
    juce::OpenGLTexture snapshotTexture;
    juce::OpenGLGraphicsContextCustomShader shader;

    juce::Image snapshot;
    juce::Point<float> origin;
    float logicalWidth = 0.0f, logicalHeight = 0.0f;

    RippleWaveSlots waves;                 // OpenGL thread once started
    std::array<float, RippleWaveSlots::count> frameProgress {};

    double latestEndMs = 0.0;
    int requestedWaves = 0;
    std::atomic<int> acknowledgedWaves { 0 };

    float reach = 1.0f;

    bool active = false;
    std::atomic<bool> failed { false };
    std::atomic<bool> idle { false };

    int swapInterval = 1;

    JUCE_DECLARE_NON_COPYABLE (RippleRefractionGL)
};
