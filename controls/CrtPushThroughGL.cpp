/*
 * Plays a shader transition of a browser picture over an editor picture, using an OpenGL context
 * attached to a child host that fills the component. The message thread starts it and a 16 ms
 * timer asks for frames. The timer watches what the render thread publishes through atomics: when
 * the first frame was shown, how many frames are drawn and the frame on which progress reached 1.
 * Once a later frame is drawn, the timer marks the transition finished and repaints so paint shows
 * the editor picture alone. Twenty milliseconds after that paint, or 4 s after the start, stop
 * detaches the context and hides the component. The pictures and sizes are only written while the
 * context is detached.
 */
#include "CrtPushThroughGL.h"

#include "Clock.h"

#include <iostream>

using namespace juce::gl;

CrtPushThroughGL::CrtPushThroughGL (const juce::String& fragmentProgram)
    : shader (fragmentProgram)
{
    setOpaque (true);
    // Clicks pass through to whatever lies beneath the overlay.
    setInterceptsMouseClicks (false, false);

    host.setOpaque (false);
    host.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (host);

    context.setRenderer (this);
    // The context draws nothing of the host's components; only renderOpenGL fills the surface.
    context.setComponentPaintingEnabled (false);
    context.setContinuousRepainting (true);
    // A 64 MiB cache for images the OpenGL renderer draws.
    context.setImageCacheSize ((size_t) 64 * 1024 * 1024);
    context.setTextureMagnificationFilter (juce::OpenGLContext::linear);
}

CrtPushThroughGL::~CrtPushThroughGL()
{
    // The context calls back into this object until it is detached.
    stop();
}

void CrtPushThroughGL::start (const juce::Image& browser, const juce::Image& editor, juce::Rectangle<float> rect)
{
    // Detaching first ensures the render thread is not reading the fields written below.
    stop();

    if (! browser.isValid() || ! editor.isValid())
        return;

    // Written while the context is detached; the OpenGL thread only reads them.
    browserPicture = browser;
    editorPicture = editor;
    browserRect = rect;
    // The size is taken here so that the render thread never asks the component for it.
    width = getWidth();
    height = getHeight();

    // firstFrameMs 0 means no frame shown yet, which keeps progressAt at 0; finalFrame 0 means
    // progress has not yet reached 1.
    firstFrameMs.store (0.0);
    frames.store (0);
    finalFrame.store (0);
    errorReported = false;
    finished = false;
    paintedAfterFinish = false;
    paintAfterFinishMs = 0.0;
    startMs = qv::Clock::nowMs();

    setVisible (true);
    toFront (false);
    // Attached only after every field above is set.
    context.attachTo (host);
    startTimer (16);
    repaint();
}

void CrtPushThroughGL::stop()
{
    stopTimer();
    // Detached before the pictures are released, since the render thread draws from them.
    context.detach();
    browserPicture = {};
    editorPicture = {};
    setVisible (false);
}

//==============================================================================
float CrtPushThroughGL::progressAt (double nowMs, double firstMs) noexcept
{
    if (firstMs == 0.0)
        return 0.0f;

    // For example, 450 ms after the first frame gives 0.5.
    return (float) juce::jlimit (0.0, 1.0, (nowMs - firstMs) / animationMs);
}

bool CrtPushThroughGL::shouldFinish (const TickState& s) noexcept
{
    // Strictly later: if the final frame was number 55, frame 56 must have been drawn.
    return s.finalFrame > 0 && s.framesDrawn > s.finalFrame && ! s.finished;
}

CrtPushThroughGL::TickAction CrtPushThroughGL::tickAction (const TickState& s) noexcept
{
    // The hand-over is checked before the timeout, so a finished transition counts as handed over.
    if (s.finished && s.paintedAfterFinish && s.nowMs - s.paintAfterFinishMs >= handOverMs)
        return TickAction::stopHandedOver;

    // Counted from the start call, so the limit holds even if no frame is ever shown.
    if (s.nowMs - s.startMs > limitMs)
        return TickAction::stopTimedOut;

    return TickAction::renderNext;
}

CrtPushThroughGL::TickState CrtPushThroughGL::tickState() const
{
    TickState s;
    s.finalFrame = finalFrame.load (std::memory_order_acquire);
    s.framesDrawn = frames.load (std::memory_order_acquire);
    s.finished = finished;
    s.paintedAfterFinish = paintedAfterFinish;
    s.nowMs = qv::Clock::nowMs();
    s.startMs = startMs;
    s.paintAfterFinishMs = paintAfterFinishMs;
    return s;
}

void CrtPushThroughGL::timerCallback()
{
    auto s = tickState();

    if (shouldFinish (s))
    {
        // The software paint now shows the editor picture alone, underneath the OpenGL view.
        finished = s.finished = true;
        repaint();
    }

    switch (tickAction (s))
    {
        case TickAction::stopHandedOver:
        case TickAction::stopTimedOut:
            stop();
            break;

        case TickAction::renderNext:
            context.triggerRepaint();
            break;
    }
}

//==============================================================================
void CrtPushThroughGL::paint (juce::Graphics& g)
{
    if (! browserPicture.isValid())
        return;

    // The editor picture always fills the component; the browser picture covers it only until
    // finished.
    g.drawImage (editorPicture, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    // Until the OpenGL view shows its first frame, the frozen frame before the transition.
    if (! finished)
    {
        g.drawImage (browserPicture, browserRect, juce::RectanglePlacement::stretchToFit);
    }
    else if (! paintedAfterFinish)
    {
        // The first paint after finish starts the 20 ms hand-over count that tickAction checks.
        paintedAfterFinish = true;
        paintAfterFinishMs = qv::Clock::nowMs();
    }
}

void CrtPushThroughGL::resized()
{
    host.setBounds (getLocalBounds());
}

//==============================================================================
void CrtPushThroughGL::newOpenGLContextCreated()
{
    // Unit 2 matches the sourceTex uniform set in renderOpenGL. Mipmaps with linear minification
    // keep a shrunken picture smooth, and unit 0 is made active again afterwards.
    glActiveTexture (GL_TEXTURE2);
    sourceTexture.loadImage (browserPicture);
    sourceTexture.bind();
    glGenerateMipmap (GL_TEXTURE_2D);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glActiveTexture (GL_TEXTURE0);
}

void CrtPushThroughGL::openGLContextClosing()
{
    sourceTexture.release();
}

void CrtPushThroughGL::renderOpenGL()
{
    // The rendering scale alone misses a scale of the components above (the editor's window
    // scale); the viewport JUCE set covers the whole surface.
    const auto viewport = qv::gl::currentViewport();
    const auto renderingScale = (float) context.getRenderingScale();
    const auto w = viewport.getWidth() > 0 ? viewport.getWidth() : juce::roundToInt ((float) width * renderingScale);
    const auto h = viewport.getHeight() > 0 ? viewport.getHeight() : juce::roundToInt ((float) height * renderingScale);
    const auto scale = width > 0 ? (float) w / (float) width : renderingScale;

    glViewport (0, 0, w, h);
    // Cleared to opaque black before the size check, so an empty frame is still black.
    glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);

    if (w <= 0 || h <= 0)
        return;

    // Read before this frame is stamped, so the first frame is drawn at progress 0.
    const auto firstFrame = firstFrameMs.load (std::memory_order_acquire) == 0.0;
    const auto progress = progressAt (qv::Clock::nowMs(), firstFrameMs.load (std::memory_order_acquire));

    {
        auto context2D = juce::createOpenGLGraphicsContext (context, w, h);

        if (context2D == nullptr)
            return;

        juce::Graphics g (*context2D);
        g.drawImage (editorPicture, { 0.0f, 0.0f, (float) w, (float) h }, juce::RectanglePlacement::stretchToFit);

        // Checked every frame; on failure the browser picture fades over the editor instead.
        const auto compiled = shader.checkCompilation (*context2D);

        if (compiled.wasOk())
        {
            const auto rect = browserRect;
            const auto fw = (float) juce::jmax (1, width), fh = (float) juce::jmax (1, height);

            // Captures this frame's values by copy. browserRect is passed as fractions of the
            // component: an x of 200 in a width of 800 becomes 0.25.
            shader.onShaderActivated = [progress, w, h, rect, fw, fh] (juce::OpenGLShaderProgram& program)
            {
                program.setUniform ("sourceTex", (GLint) 2);
                program.setUniform ("progress", (GLfloat) progress);
                program.setUniform ("resolution", (GLfloat) w, (GLfloat) h);
                program.setUniform ("browserRect", rect.getX() / fw, rect.getY() / fh, rect.getWidth() / fw, rect.getHeight() / fh);
            };

            g.setColour (juce::Colours::white);
            // Covers the whole surface, so the shader runs for every pixel.
            shader.fillRect (*context2D, { w, h });
        }
        else
        {
            if (! errorReported)
            {
                // Reported once per start, since the flag is reset on each start.
                errorReported = true;
                std::cerr << "QUORVEL CRT shader: " << compiled.getErrorMessage() << "\n" << std::flush;
            }

            g.setOpacity (1.0f - progress);
            // The fallback fades linearly with progress; browserRect is scaled from component
            // units to surface pixels.
            g.drawImage (browserPicture, browserRect * scale, juce::RectanglePlacement::stretchToFit);
        }
    }

    // The 900 ms count from the first frame actually shown.
    if (firstFrame)
    {
        // Waits for the first frame to complete before stamping its time.
        glFinish();
        firstFrameMs.store (qv::Clock::nowMs(), std::memory_order_release);
    }

    // drawn counts this frame.
    const auto drawn = frames.fetch_add (1, std::memory_order_acq_rel) + 1;

    // Only the first frame to reach progress 1 is recorded, because 0 means none yet.
    if (progress >= 1.0f && finalFrame.load (std::memory_order_acquire) == 0)
        finalFrame.store (drawn, std::memory_order_release);

    frameTap.offer (w, h);
}

//==============================================================================
juce::String CrtPushThroughGL::programText()
{
    // Maps each pixel into coordinates centred on the browser rectangle and cuts the picture into
    // 10 horizontal ribbons. The ribbons pinch toward their centres while pulled (progress 0.04 to
    // 0.70), collapse onto the midline (0.67 to 0.94) and fade out (0.80 to 0.96). A glowing beam,
    // 16 trails and 22 shards scale with an energy that falls away from 0.76. The picture's y is
    // flipped when sampled. The uniform names match those set in renderOpenGL, and the result is
    // multiplied by pixelAlpha.
    return R"GLSL(
uniform sampler2D sourceTex;
uniform float progress;
uniform vec2 resolution;
uniform vec4 browserRect;

float hash (float n)
{
    return fract (sin (127.1 * n) * 43758.5453);
}

float drift (float x)
{
    float i = floor (x);
    return mix (hash (i), hash (i + 1.0), smoothstep (0.0, 1.0, fract (x))) * 2.0 - 1.0;
}

float easeRange (float a, float b, float x)
{
    float q = clamp ((x - a) / (b - a), 0.0, 1.0);
    return q * q * q * (q * (6.0 * q - 15.0) + 10.0);
}

vec4 picture (vec2 q)
{
    return texture2D (sourceTex, vec2 (q.x, 1.0 - q.y));
}

void main()
{
    vec2 uv = pixelPos / resolution;
    vec2 p = (uv - browserRect.xy) / browserRect.zw - 0.5;
    float t = clamp (progress, 0.0, 1.0);

    float pull = easeRange (0.04, 0.70, t);
    float collapse = easeRange (0.67, 0.94, t);
    float release = 1.0 - easeRange (0.76, 1.0, t);
    float energy = easeRange (0.07, 0.40, t) * release;

    // The picture loses its height at the centre first while its edges lag behind.
    float x = p.x / (1.0 + 0.20 * pull);
    float edgePull = pow (clamp (2.0 * abs (x), 0.0, 1.3), 1.7);
    float centres = mix (1.0, 0.20 + 0.72 * edgePull, pull) * (1.0 - collapse);
    float thickness = mix (1.0, 0.27 + 0.70 * edgePull, pull) * (1.0 - collapse);

    float tearY = 0.36 * sin (5.2 * t + 1.1);
    float tearD = (p.y - tearY) / 0.028;
    float tracking = exp (-tearD * tearD);
    float row = floor (pixelPos.y / 3.0);

    vec3 ribbons = vec3 (0.0);
    float ribbonsAlpha = 0.0;

    for (int i = 0; i < 10; ++i)
    {
        float fi = float (i);
        float cy = (fi + 0.5) / 10.0 - 0.5;
        float flutter = drift (11.0 * fi + 6.0 * t);
        float shift = ((hash (fi + 8.0) - 0.5) * 0.016 + 0.012 * flutter + 0.027 * tracking * sin (17.0 * t)) * energy;
        float bow = 0.008 * energy * sin (4.5 * x + 0.65 * fi + 2.0 * t);

        float centre = cy * centres + bow * (1.0 - collapse);
        float halfHeight = max (0.00001, 0.05 * thickness);
        float localY = (p.y - centre) / halfHeight;
        float edge = abs (p.y - centre) - halfHeight;
        float aa = max (fwidth (edge), 1.0 / resolution.y);

        float coverage = (1.0 - smoothstep (-aa, aa, edge)) * (1.0 - easeRange (0.80, 0.96, t));
        float sx = 0.5 + x - shift + 0.035 * pull * x * localY * cy
                 + drift (0.73 * row + 5.0 * t) * 0.0012 * energy * (0.25 + tracking);
        coverage *= 1.0 - smoothstep (0.498, 0.502, abs (sx - 0.5));

        if (coverage <= 0.001)
            continue;

        float sy = (fi + 0.5 + 0.5 * clamp (localY, -1.0, 1.0)) / 10.0;
        float split = energy * (0.0004 + 0.0042 * edgePull + 0.002 * tracking);
        float cx = clamp (sx, 0.0, 1.0);

        vec4 green = picture (vec2 (cx, sy));
        vec3 colour = vec3 (picture (vec2 (clamp (cx + split, 0.0, 1.0), sy)).r,
                            green.g,
                            picture (vec2 (clamp (cx - split, 0.0, 1.0), sy)).b);

        colour *= 1.0 - 0.10 * energy * (0.5 + 0.5 * cos (2.0944 * pixelPos.y + 9.0 * t));

        if (hash (floor (pixelPos.x / 19.0) + 37.0 * row) >= 0.82)
            colour *= 1.0 - 0.25 * energy * tracking;

        float grain = hash (floor (pixelPos.x / 2.0) + 173.0 * floor (pixelPos.y / 2.0)) - 0.5;
        colour *= 1.0 + 0.12 * energy * grain;
        colour += vec3 (0.07, 0.58, 0.29) * exp (-0.65 * abs (edge) * resolution.y) * 0.38 * energy * green.a;

        float alpha = green.a * coverage;
        ribbons = colour * coverage + ribbons * (1.0 - alpha);
        ribbonsAlpha = alpha + ribbonsAlpha * (1.0 - alpha);
    }

    // The beam along the frame's midline, its halo and flare.
    float dy = abs (uv.y - 0.5) * resolution.y;
    float envelope = energy * (0.35 + 0.65 * easeRange (0.22, 0.72, t)) * (1.0 + 0.10 * drift (11.0 * t));
    float fx = 18.0 * (uv.x - 0.5);
    float gx = 40.0 * (abs (uv.x - 0.5) - 0.40);
    float flare = 1.0 + 1.7 * exp (-fx * fx) + 0.8 * exp (-gx * gx);
    float beam = 0.94 + 0.06 * sin (0.71 * pixelPos.x + 4.0 * t) * sin (0.19 * pixelPos.x - 3.0 * t);
    float core = exp (-dy / 1.8) * envelope * 1.65 * beam;
    float halo = (0.90 * exp (-dy / 9.0) + 0.23 * exp (-dy / 38.0)) * envelope * flare;
    float edgeFade = smoothstep (0.0, 0.035, uv.x) * (1.0 - smoothstep (0.965, 1.0, uv.x));
    vec3 light = (vec3 (0.77, 1.0, 0.89) * core + vec3 (0.045, 0.86, 0.33) * halo) * edgeFade;

    // Trails toward the vanishing point.
    for (int k = 0; k < 16; ++k)
    {
        float fk = float (k);
        float slope = (hash (fk + 71.0) - 0.5) * 0.65 * (1.0 - collapse);
        float gap = abs ((uv.y - 0.5) - slope * (uv.x - 0.5)) * resolution.y;
        float ray = exp (-gap / 1.15) * smoothstep (0.09, 0.40, abs (uv.x - 0.5));
        light += vec3 (0.07, 0.43, 0.24) * ray * energy * pull * (0.2 + 0.5 * hash (fk + 97.0)) * edgeFade;
    }

    // Shards on alternating sides, fixed by their index so they do not sparkle.
    for (int j = 0; j < 22; ++j)
    {
        float fj = float (j);
        float side = mod (fj, 2.0) < 0.5 ? -1.0 : 1.0;
        vec2 centre = vec2 (0.5 + side * (0.13 + 0.36 * hash (fj + 13.0)) * (1.0 - 0.22 * pull),
                            0.5 + (hash (fj + 42.0) - 0.5) * 0.30 * (1.0 - collapse));
        vec2 d = abs (uv - centre) * resolution;
        float h = hash (fj + 7.0);
        float shard = (1.0 - smoothstep (2.0 + 12.0 * h, 5.0 + 16.0 * h, d.x)) * (1.0 - smoothstep (0.6, 1.7, d.y));
        light += vec3 (0.12, 0.60, 0.31) * shard * energy * pull * 0.6;
    }

    float lightAlpha = clamp (max (light.r, max (light.g, light.b)), 0.0, 0.98);
    vec3 colourOut = light + ribbons * (1.0 - 0.45 * lightAlpha);
    float alphaOut = lightAlpha + ribbonsAlpha * (1.0 - lightAlpha);
    gl_FragColor = vec4 (min (colourOut, vec3 (alphaOut)), alphaOut) * pixelAlpha;
}
)GLSL";
}
