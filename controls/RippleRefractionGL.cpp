/*
 * Runs the ripple overlay in two threads. On the message thread, start stops any running context,
 * stores the snapshot, origin and size, and loads the first wave into the slot array. It then
 * attaches an OpenGL context to a hidden child host, but only when the surface can be see-through.
 * Later waves are posted to the OpenGL thread with a request number; that thread stores each one
 * in its slots and acknowledges the number. Every frame the OpenGL thread draws the snapshot
 * through the fragment program and records in idle whether any wave still moves. A 33 ms timer
 * reads those flags and calls stop, which detaches the context before anything it reads is reset.
 */
#include "RippleRefractionGL.h"

#include "Clock.h"

#include <iostream>

using namespace juce::gl;

LegacyRefractionLens::LegacyRefractionLens()
{
    setInterceptsMouseClicks (false, false);
}

void LegacyRefractionLens::takeLens (const juce::Image& picture, juce::Point<float> centre, juce::Colour tint, float waveAxis)
{
    lensSnapshot = picture;
    lensOrigin = centre;
    lensColour = tint;
    lensAxis = waveAxis;

    // Seeded from the tick count, so each start gives the lens new phases.
    juce::Random random ((juce::int64) juce::Time::getHighResolutionTicks());

    for (auto& phase : lensPhases)
        phase = juce::MathConstants<float>::twoPi * random.nextFloat();
}

//==============================================================================
float RippleWaveSlots::Slot::progressAt (double nowMs) const noexcept
{
    // A startMs of 0 marks a slot that reset emptied, so it counts as finished and never keeps the
    // overlay busy.
    if (motion.startMs == 0.0)
        return 1.0f;

    // The duration is scaled by 1000 to match nowMs, and the 1e-3 floor keeps a zero duration from
    // dividing by zero. Example: startMs 1000 and duration 0.5 give a length of 500, so at 1250
    // the progress is 0.5; before the start it clamps to 0.
    const auto length = juce::jmax (1.0e-3, (double) motion.duration * 1000.0);
    return (float) juce::jlimit (0.0, 1.0, (nowMs - motion.startMs) / length);
}

void RippleWaveSlots::reset (const RippleMotion& first, juce::Colour tint)
{
    // Emptying every slot keeps waves from a previous run out of this one.
    for (auto& slot : slots)
        slot = Slot {};

    slots[0].motion = first;
    slots[0].tint = tint;
    slots[0].gain = 1.0f;
}

int RippleWaveSlots::add (const RippleMotion& wave, juce::Colour tint, double nowMs)
{
    for (int i = 0; i < count; ++i)
    {
        // A slot whose wave has ended is reused even though its old data is still there.
        if (slots[(size_t) i].isFree (nowMs))
        {
            // Member order is motion, tint, gain.
            slots[(size_t) i] = { wave, tint, 1.0f };
            return i;
        }
    }

    // Rolling faster than the waves end strengthens the newest one.
    auto* newest = &slots[0];

    // The strict comparison means ties keep the lowest index. Repeated overflows raise the gain
    // 1.00, 1.08, 1.16, 1.24, 1.32, then cap it at 1.35.
    for (auto& slot : slots)
        if (slot.motion.startMs > newest->motion.startMs)
            newest = &slot;

    newest->gain = juce::jmin (newest->gain + gainStep, maxGain);
    return -1;
}

bool RippleWaveSlots::anyActive (double nowMs) const noexcept
{
    // Empty slots report progress 1, so only running waves count.
    for (auto& slot : slots)
        if (slot.progressAt (nowMs) < 1.0f)
            return true;

    return false;
}

//==============================================================================
RippleRefractionGL::RippleRefractionGL (const juce::String& fragmentProgram)
    : shader (fragmentProgram)
{
    // Neither the overlay nor its host takes clicks, so these go to the content beneath.
    setInterceptsMouseClicks (false, false);

    host.setOpaque (false);
    host.setInterceptsMouseClicks (false, false);
    // Added hidden; start shows the host only when it attaches the context.
    addChildComponent (host);

    context.setRenderer (this);
    context.setComponentPaintingEnabled (false);
    // Continuous repainting keeps renderOpenGL running each frame while waves move.
    context.setContinuousRepainting (true);
    context.setMultisamplingEnabled (false);

    // Eight bits per colour channel plus eight alpha bits, which the see-through surface blends
    // with; 16-bit depth and no stencil.
    juce::OpenGLPixelFormat format (8, 8, 16, 0);
    format.multisamplingLevel = 0;
    context.setPixelFormat (format);
}

RippleRefractionGL::~RippleRefractionGL()
{
    // The context calls back into this object until it is detached.
    stop();
}

void RippleRefractionGL::start (const juce::Image& newSnapshot, juce::Point<float> newOrigin, juce::Colour colour, RippleMotion motion)
{
    // Everything the OpenGL thread reads is written while the context is detached.
    stop();

    // newOpenGLContextCreated loads this image into the texture, so it must be set before
    // attachTo.
    snapshot = newSnapshot;
    origin = newOrigin;
    takeLens (newSnapshot, newOrigin, colour, motion.axis);
    // The shader scales each wave's radius and packet size by reach.
    reach = qv::roll::pulseDiagonal;
    // The shader maps device pixels onto these logical units; resized stops the overlay, so they
    // cannot go stale.
    logicalWidth = (float) getWidth();
    logicalHeight = (float) getHeight();

    waves.reset (motion, colour);
    // Bounds the overdue check in stopReason.
    latestEndMs = motion.endMs();

    // Reset so that the finished check compares only this run's posted and acknowledged waves.
    requestedWaves = 0;
    acknowledgedWaves.store (0);
    failed.store (false);
    idle.store (false);

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
    // Applied later, in newOpenGLContextCreated.
    swapInterval = qv::gl::swapIntervalFor (qv::gl::refreshRate (display));

    setVisible (true);
    // While active, paint skips the base drawing.
    active = true;

    // An OpenGL view that cannot be see-through would cover the content in black: the overlay
    // fails at once, without a context, and its first tick hands the roll to the pulses.
    if (qv::gl::surfaceCanBeTransparent())
    {
        host.setVisible (true);
        context.attachTo (host);
    }
    else
    {
        failed.store (true);
    }

    // Roughly thirty stop checks per second.
    startTimer (33);
    toFront (false);
}

void RippleRefractionGL::addWave (RippleMotion motion, juce::Colour colour)
{
    // Extended even when the wave cannot be posted, so the overdue deadline still covers it.
    latestEndMs = juce::jmax (latestEndMs, motion.endMs());

    // Without a native context there is no queue to take the job; a wave that was never posted
    // is not waited for.
    if (! context.isAttached())
        return;

    // Only the message thread touches requestedWaves. finished needs it to equal the acknowledged
    // count, so the timer cannot stop the overlay on a stale idle while a wave is still queued.
    const auto requestNumber = ++requestedWaves;
    // The final false posts the job without blocking the message thread.
    context.executeOnGLThread ([this, motion, colour, requestNumber] (juce::OpenGLContext&)
                               { addWaveOnGLThread (motion, colour, requestNumber); },
                               false);
}

void RippleRefractionGL::addWaveOnGLThread (const RippleMotion& wave, juce::Colour colour, int requestNumber)
{
    // A stored wave clears idle so the timer does not act on the previous frame's value. When the
    // slots are full (-1), only the newest wave's gain changes.
    if (waves.add (wave, colour, qv::Clock::nowMs()) >= 0)
        idle.store (false);

    // The release pairs with the acquire in tickState, so the timer sees the stored wave no later
    // than the acknowledgement.
    acknowledgedWaves.store (requestNumber, std::memory_order_release);
}

void RippleRefractionGL::stop()
{
    stopTimer();
    // After detaching, the OpenGL thread no longer calls back, so the fields below can be reset.
    context.detach();
    active = false;
    host.setVisible (false);
    snapshot = {};
    releaseLens();
    repaint();
}

bool RippleRefractionGL::canAddWave() const noexcept
{
    // Mirrors addWave's early return: without an attached context a wave would be dropped.
    return active && ! failed.load (std::memory_order_acquire) && context.isAttached();
}

RippleRefractionGL::StopReason RippleRefractionGL::stopReason (const TickState& s) noexcept
{
    // The order is the precedence. Example: with latestEndMs 5000, a tick at 7001 that is not
    // finished and still showing reports overdue.
    if (s.failed)
        return StopReason::failed;

    if (s.idle && s.acknowledged == s.requested)
        return StopReason::finished;

    if (! s.showing)
        return StopReason::hidden;

    if (s.nowMs > s.latestEndMs + 2000.0)
        return StopReason::overdue;

    return StopReason::none;
}

RippleRefractionGL::TickState RippleRefractionGL::tickState() const
{
    TickState s;
    s.failed = failed.load (std::memory_order_acquire);
    s.idle = idle.load (std::memory_order_acquire);
    s.showing = isShowing();
    s.acknowledged = acknowledgedWaves.load (std::memory_order_acquire);
    // A plain read, since only the message thread writes requestedWaves.
    s.requested = requestedWaves;
    s.nowMs = qv::Clock::nowMs();
    s.latestEndMs = latestEndMs;
    return s;
}

void RippleRefractionGL::timerCallback()
{
    if (stopReason (tickState()) != StopReason::none)
        stop();
}

//==============================================================================
void RippleRefractionGL::visibilityChanged()
{
    // A hidden overlay stops rather than keeping the context rendering.
    if (! isShowing() && context.isAttached())
        stop();
}

void RippleRefractionGL::paint (juce::Graphics& g)
{
    // The base paint draws nothing, so the overlay is blank while inactive.
    if (! active)
        LegacyRefractionLens::paint (g);
}

void RippleRefractionGL::resized()
{
    // A new size invalidates the logical size captured in start, so the overlay ends instead of
    // adapting.
    if (context.isAttached())
        stop();

    host.setBounds (getLocalBounds());
}

//==============================================================================
void RippleRefractionGL::newOpenGLContextCreated()
{
    context.setSwapInterval (swapInterval);

    // The view blends with the window beneath only on a see-through surface.
    if (! qv::gl::makeSurfaceTransparent())
    {
        failed.store (true, std::memory_order_release);
        return;
    }

    // Unit 2 matches the sourceTex uniform. Switching back to unit 0 leaves later binds off the
    // snapshot's unit.
    glActiveTexture (GL_TEXTURE2);
    snapshotTexture.loadImage (snapshot);
    snapshotTexture.bind();
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Edges clamp so border samples do not wrap; the shader also keeps q inside the texture.
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glActiveTexture (GL_TEXTURE0);
}

void RippleRefractionGL::openGLContextClosing()
{
    // Runs while the context is still current, so the texture is freed on it.
    snapshotTexture.release();
}

void RippleRefractionGL::renderOpenGL()
{
    const auto now = qv::Clock::nowMs();
    auto anyActive = false;

    // Progress is computed once per frame and kept in frameProgress, so setUniforms sends the same
    // values this loop tested.
    for (int i = 0; i < RippleWaveSlots::count; ++i)
    {
        frameProgress[(size_t) i] = waves.slots[(size_t) i].progressAt (now);
        anyActive = anyActive || frameProgress[(size_t) i] < 1.0f;
    }

    // The rendering scale alone misses a scale of the components above (the editor's window
    // scale); the viewport JUCE set covers the overlay's whole surface.
    const auto viewport = qv::gl::currentViewport();
    const auto scale = context.getRenderingScale();
    // Falls back to logical size times scale when no viewport is reported; for example, 400
    // logical units at scale 2 gives 800 pixels.
    const auto width = viewport.getWidth() > 0 ? viewport.getWidth() : juce::roundToInt (logicalWidth * scale);
    const auto height = viewport.getHeight() > 0 ? viewport.getHeight() : juce::roundToInt (logicalHeight * scale);

    glViewport (0, 0, width, height);
    // Cleared to transparent on every frame, even after failure or when idle, so no stale ripple
    // stays on screen.
    glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
    glClear (GL_COLOR_BUFFER_BIT);

    if (! failed.load (std::memory_order_acquire) && anyActive && width > 0 && height > 0)
    {
        if (auto g = juce::createOpenGLGraphicsContext (context, width, height))
        {
            const auto compiled = shader.checkCompilation (*g);

            if (compiled.failed())
            {
                // Logged once per failure; the flag stops drawing here and lets the timer stop the
                // overlay.
                std::cerr << "Ripple shader: " << compiled.getErrorMessage() << "\n" << std::flush;
                failed.store (true, std::memory_order_release);
            }
            else
            {
                // Captures this frame's size by value for the uniform callback.
                shader.onShaderActivated = [this, width, height] (juce::OpenGLShaderProgram& program)
                {
                    program.setUniform ("resolution", (GLfloat) width, (GLfloat) height);
                    setUniforms (program);
                };

                // Opaque white gives the shader a pixelAlpha of 1.
                g->setFill (juce::Colours::white);
                shader.fillRect (*g, { width, height });
            }
        }
        else
        {
            failed.store (true, std::memory_order_release);
        }
    }

    // Written after drawing; the timer's finished check reads it.
    idle.store (! anyActive, std::memory_order_release);
    frameTap.offer (width, height);
}

void RippleRefractionGL::setUniforms (juce::OpenGLShaderProgram& program)
{
    // Packing per slot: motions hold progress, reach, packetFraction and drag, and shapes hold
    // seed, axis, anisotropy and gain. The shader reads them as m.x..m.w and s.x..s.w.
    std::array<GLfloat, 4 * RippleWaveSlots::count> motions {}, shapes {};
    std::array<GLfloat, 3 * RippleWaveSlots::count> tints {};

    for (size_t i = 0; i < (size_t) RippleWaveSlots::count; ++i)
    {
        const auto& slot = waves.slots[i];
        const auto& m = slot.motion;

        motions[4 * i + 0] = frameProgress[i];
        motions[4 * i + 1] = reach;
        motions[4 * i + 2] = m.packetFraction;
        motions[4 * i + 3] = m.drag;
        shapes[4 * i + 0] = m.seed;
        shapes[4 * i + 1] = m.axis;
        shapes[4 * i + 2] = m.anisotropy;
        shapes[4 * i + 3] = slot.gain;
        tints[3 * i + 0] = slot.tint.getFloatRed();
        tints[3 * i + 1] = slot.tint.getFloatGreen();
        tints[3 * i + 2] = slot.tint.getFloatBlue();
    }

    program.setUniform ("sourceTex", (GLint) 2);
    program.setUniform ("logicalSize", (GLfloat) logicalWidth, (GLfloat) logicalHeight);
    program.setUniform ("origin", (GLfloat) origin.x, (GLfloat) origin.y);

    // JUCE 7 wraps no vec3/vec4 array uniforms.
    const auto id = program.getProgramID();
    // The count of 8 matches the array sizes declared in the program.
    glUniform4fv (glGetUniformLocation (id, "motions"), RippleWaveSlots::count, motions.data());
    glUniform4fv (glGetUniformLocation (id, "shapes"), RippleWaveSlots::count, shapes.data());
    glUniform3fv (glGetUniformLocation (id, "tints"), RippleWaveSlots::count, tints.data());
}

//==============================================================================
juce::String RippleRefractionGL::programText()
{
    // For each running slot the front sits at 1.15 × reach × easeFront, which is 0 at t 0 and 1 at
    // t 1; u runs from 0 to 1 across the band behind it. Pixels outside every band are discarded.
    // Coverages combine as 1 − (1 − a)(1 − b), so two bands at 0.5 give 0.75. The total offset is
    // capped at 24 logical units before the vertically flipped snapshot is sampled.
    return R"GLSL(
uniform sampler2D sourceTex;
uniform vec2 resolution;
uniform vec2 logicalSize;
uniform vec2 origin;
uniform vec4 motions[8];
uniform vec4 shapes[8];
uniform vec3 tints[8];

float easeFront (float t, float c)
{
    return (1.0 - exp (-c * pow (t, 1.42))) / (1.0 - exp (-c));
}

float heightAt (float u)
{
    float a = (u - 0.34) / 0.23;
    float b = (u - 0.72) / 0.20;
    return (exp (-a * a) - 0.22 * exp (-b * b)) * smoothstep (0.0, 0.13, u) * (1.0 - smoothstep (0.82, 1.0, u));
}

void main()
{
    vec2 pos = pixelPos / resolution * logicalSize;
    vec2 delta = pos - origin;
    float r = length (delta);
    vec2 dir = delta / max (r, 1.0);
    float angle = atan (delta.y, delta.x);

    vec2 offset = vec2 (0.0);
    float coverage = 0.0;
    vec3 light = vec3 (0.0);

    for (int i = 0; i < 8; ++i)
    {
        vec4 m = motions[i];
        vec4 s = shapes[i];
        float t = m.x;

        if (t >= 1.0)
            continue;

        float radius = 1.15 * m.y * easeFront (t, m.w);
        float packetSize = m.y * 0.66 * m.z * (0.75 + 0.5 * t);
        float width = max (18.0, min (radius, packetSize));
        float wander = 1.0 + 0.45 * s.z * sin (2.0 * angle + s.y)
                     + 0.009 * sin (3.0 * angle + 0.002 * r + s.x + 0.7 * t);
        float u = (radius - r * wander) / width;

        if (u <= 0.0 || u >= 1.0)
            continue;

        float life = smoothstep (0.0, 0.045, t) * (1.0 - smoothstep (0.62, 1.0, t));
        float cover = smoothstep (0.0, 0.17, u) * (1.0 - smoothstep (0.78, 1.0, u)) * life;
        float slope = (heightAt (u + 0.012) - heightAt (u - 0.012)) / 0.024;
        float spread = pow (110.0 / max (110.0, r), 0.30);
        float bend = 3.2 * slope * spread * life * s.w;

        offset += bend * dir + 0.12 * bend * sin (3.0 * angle + s.x + 0.65 * t) * vec2 (-dir.y, dir.x);
        coverage = 1.0 - (1.0 - coverage) * (1.0 - cover);

        float glint = max (0.0, 0.20 * slope);
        light += tints[i] * (0.10 * glint * glint * spread * life + 0.035 * max (0.0, heightAt (u)) * life);
    }

    if (coverage <= 0.0)
        discard;

    float shift = length (offset);

    if (shift > 24.0)
        offset *= 24.0 / shift;

    vec2 q = clamp ((pos - offset) / logicalSize, 0.0005, 0.9995);
    vec4 picture = texture2D (sourceTex, vec2 (q.x, 1.0 - q.y));
    gl_FragColor = vec4 (min (picture.rgb + light, vec3 (1.0)) * coverage, coverage) * pixelAlpha;
}
)GLSL";
}
