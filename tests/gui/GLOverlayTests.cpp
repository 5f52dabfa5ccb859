// The OpenGL overlays in a real window, on the software OpenGL of a virtual display (the tests
// run under xvfb-run). Without a display or without OpenGL they are skipped. Time for the
// animations comes from the manual clock wherever a test steps them; the OpenGL thread reads
// the same clock.
#include "../HangGuard.h"
#include "Clock.h"
#include "CrtPushThroughGL.h"
#include "OpenGLTestKit.h"
#include "RippleRefractionGL.h"
#include "SnapshotKit.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
using qvtest::attaching;
using qvtest::keepOpenGLDriversLoaded;

// Runs the message loop until done. Everything the tests wait for comes (a frame on a loaded
// machine may take many seconds): the limit is a guard against a hang.
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = qvtest::hangGuardMs)
{
    return qvtest::waitUntil (done, [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }, timeoutMs);
}

// A top-level window on the display holding the overlay under test.
struct TestWindow : juce::Component
{
    TestWindow (int w, int h)
    {
        setOpaque (true);
        setBounds (40, 40, w, h);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    ~TestWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};

// Whether an OpenGL context comes up at all on this display (asked once).
bool openGLWorks()
{
    static const bool works = []
    {
        struct Probe : juce::OpenGLRenderer
        {
            std::atomic<bool> rendered { false };
            void newOpenGLContextCreated() override {}
            void renderOpenGL() override { rendered = true; }
            void openGLContextClosing() override {}
        };

        TestWindow window (64, 64);
        Probe probe;
        juce::OpenGLContext context;
        context.setRenderer (&probe);
        context.setComponentPaintingEnabled (false);
        context.setContinuousRepainting (true);
        attaching ([&] { context.attachTo (window); });
        const auto ok = pumpUntil ([&] { return probe.rendered.load(); });
        context.detach();
        keepOpenGLDriversLoaded();
        return ok;
    }();

    return works;
}

#define REQUIRE_OPENGL()                                                            \
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())       \
        GTEST_SKIP() << "no display";                                              \
    if (! openGLWorks())                                                           \
        GTEST_SKIP() << "no OpenGL on this display"

struct TransparencyGranted
{
    TransparencyGranted() { qv::gl::setTransparencyGrantedForTests (true); }
    ~TransparencyGranted() { qv::gl::setTransparencyGrantedForTests (false); }
};

// The next frame begun after the call: a frame already being drawn may have read the clock
// before the caller moved it, so the first one offered is passed over.
juce::Image takeFrame (qv::gl::FrameTap& tap)
{
    juce::Image frame;

    for (int i = 0; i < 2; ++i)
    {
        tap.request();
        frame = {};
        pumpUntil ([&] { frame = tap.take(); return frame.isValid(); });
    }

    return frame;
}

// Runs the message loop while the manual clock moves on 2 ms per turn, until done.
bool pumpWhileTimePasses (qv::Clock::Manual& clock, const std::function<bool()>& done)
{
    return pumpUntil ([&] { clock.advance (2.0); return done(); });
}

// Vertical stripes, 8 px each, so that a displacement shows.
juce::Image stripes (int w, int h, juce::Colour a, juce::Colour b)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    for (int x = 0; x < w; x += 8)
    {
        g.setColour (((x / 8) % 2) == 0 ? a : b);
        g.fillRect (x, 0, 8, h);
    }
    return image;
}

int occurrences (const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto p = text.find (what); p != std::string::npos; p = text.find (what, p + 1))
        ++n;
    return n;
}
} // namespace

//==============================================================================
// An editor is built and destroyed with its overlays on machines without a display: they stay
// detached until used.
TEST (GLOverlays, StayDetachedUntilUsedAndNeedNoDisplay)
{
    juce::Component content;
    content.setSize (320, 240);
    RippleRefractionGL ripple;
    CrtPushThroughGL crt;
    content.addChildComponent (ripple);
    content.addChildComponent (crt);
    ripple.setBounds (content.getLocalBounds());
    crt.setBounds (content.getLocalBounds());

    EXPECT_FALSE (ripple.isActive());
    EXPECT_FALSE (ripple.canAddWave());
    EXPECT_FALSE (crt.isRunning());

    // Off screen the context cannot come up: the overlay is active but cannot take waves, and
    // its first tick stops it because it is not showing.
    ripple.start (stripes (320, 240, juce::Colours::red, juce::Colours::blue), { 160.0f, 120.0f },
                  juce::Colours::orange, {});
    EXPECT_TRUE (ripple.isActive());
    EXPECT_FALSE (ripple.canAddWave());
    ripple.addWave ({}, juce::Colours::green);
    ripple.timerCallback();
    EXPECT_FALSE (ripple.isActive());

    // A transition without two pictures is skipped.
    crt.start ({}, juce::Image (juce::Image::ARGB, 4, 4, true), { 0, 0, 4, 4 });
    EXPECT_FALSE (crt.isRunning());
    EXPECT_FALSE (crt.isVisible());
}

TEST (GLOverlays, RippleFallsBackToThePulsesWhenTheSurfaceCannotBeSeeThrough)
{
    REQUIRE_OPENGL();

    TestWindow window (320, 240);
    RippleRefractionGL ripple;
    window.addChildComponent (ripple);
    ripple.setBounds (window.getLocalBounds());

    RippleMotion wave;
    wave.startMs = qv::Clock::nowMs();
    attaching ([&] { ripple.start (stripes (320, 240, juce::Colours::red, juce::Colours::blue), { 160.0f, 120.0f }, juce::Colours::orange, wave); });
    ASSERT_TRUE (ripple.isActive());

    // The surface cannot be see-through on this platform: failed.
    ASSERT_TRUE (pumpUntil ([&] { return ripple.hasFailed() || ! ripple.isActive(); }));
    EXPECT_FALSE (ripple.canAddWave());
    ripple.addWave (wave, juce::Colours::green);
    EXPECT_EQ (ripple.tickState().requested, 0);

    // Within two ticks of the timer the overlay is gone, and the owner paints the pulses.
    for (int tick = 0; tick < 2 && ripple.isActive(); ++tick)
        ripple.timerCallback();
    EXPECT_FALSE (ripple.isActive());
    EXPECT_FALSE (ripple.isTimerRunning());
}

TEST (GLOverlays, RippleShaderCompilesAndRefractsTheSnapshot)
{
    REQUIRE_OPENGL();
    TransparencyGranted granted;
    qv::Clock::Manual clock (100000.0);

    TestWindow window (320, 240);
    RippleRefractionGL ripple;
    window.addChildComponent (ripple);
    ripple.setBounds (window.getLocalBounds());

    // 8 % into a 7 s wave: a ring about 100 px wide around the centre.
    RippleMotion wave;
    wave.duration = 7.0f;
    wave.startMs = clock.now() - 0.08 * 7000.0;
    const auto snapshot = stripes (320, 240, juce::Colour (0xff2040c0), juce::Colour (0xffe0e0e0));

    testing::internal::CaptureStderr();
    attaching ([&] { ripple.start (snapshot, { 160.0f, 120.0f }, juce::Colour::fromHSV (0.38f, 0.62f, 1.0f, 1.0f), wave); });
    const auto frame = takeFrame (ripple.frameTap);
    const auto errors = testing::internal::GetCapturedStderr();

    ASSERT_TRUE (frame.isValid());
    EXPECT_EQ (occurrences (errors, "Ripple shader: "), 0) << errors;
    EXPECT_FALSE (ripple.hasFailed());
    EXPECT_TRUE (ripple.canAddWave());
    EXPECT_EQ (frame.getWidth(), 320);
    EXPECT_EQ (frame.getHeight(), 240);
    qv::snapshot::saveArtefact (frame, "ripple-gl-frame-x1");

    // Outside the ring the pixels are discarded (transparent: the live content shows); inside it
    // the refracted, tinted snapshot covers the content.
    EXPECT_EQ (frame.getPixelAt (5, 5).getAlpha(), 0);
    EXPECT_EQ (frame.getPixelAt (315, 235).getAlpha(), 0);
    const auto radius = qv::roll::frontRadius (0.08f, qv::roll::pulseDiagonal, wave.drag);
    const auto inRing = frame.getPixelAt (160 + juce::roundToInt (radius * 0.5f), 120);
    EXPECT_GT (inRing.getAlpha(), 200) << "radius " << radius;

    // Waves added while it runs all arrive; the overlay removes itself once they have ended.
    for (int i = 0; i < 9; ++i)
    {
        auto more = wave;
        more.startMs = clock.now();
        ripple.addWave (more, juce::Colours::red);
    }
    ASSERT_TRUE (pumpUntil ([&] { return ripple.tickState().acknowledged == 9; }));
    EXPECT_TRUE (ripple.isActive());

    clock.advance (7100.0);
    EXPECT_TRUE (pumpUntil ([&] { return ! ripple.isActive(); }));
    EXPECT_FALSE (ripple.hasFailed());
}

TEST (GLOverlays, RippleReportsABrokenShaderOnceAndStops)
{
    REQUIRE_OPENGL();
    TransparencyGranted granted;

    // Time stands still: the wave never ends, so only the failed shader can stop the overlay.
    qv::Clock::Manual clock (100000.0);

    TestWindow window (160, 120);
    RippleRefractionGL ripple ("void main() { gl_FragColor = undefinedThing; }");
    window.addChildComponent (ripple);
    ripple.setBounds (window.getLocalBounds());

    RippleMotion wave;
    wave.startMs = clock.now();
    testing::internal::CaptureStderr();
    attaching ([&] { ripple.start (stripes (160, 120, juce::Colours::red, juce::Colours::blue), { 80.0f, 60.0f }, juce::Colours::orange, wave); });
    const auto stopped = pumpUntil ([&] { return ! ripple.isActive(); });
    const auto errors = testing::internal::GetCapturedStderr();

    EXPECT_TRUE (stopped);
    EXPECT_TRUE (ripple.hasFailed());
    EXPECT_EQ (occurrences (errors, "Ripple shader: "), 1) << errors;
}

//==============================================================================
namespace
{
// A browser-like picture: a light frame, a dark body with rows of green text bars.
juce::Image browserPicture (int w, int h, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (w * scale), juce::roundToInt (h * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.fillAll (juce::Colour (0xff0b1d12));
    g.setColour (juce::Colour (0xff6bff9c));
    g.drawRect (0, 0, w, h, 2);
    for (int y = 14; y < h - 10; y += 14)
        g.fillRect (12.0f, (float) y, (float) (w - 24) * (0.4f + 0.5f * std::abs (std::sin ((float) y))), 6.0f);
    return image;
}

juce::Image editorPicture (int w, int h, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (w * scale), juce::roundToInt (h * scale), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff5a2a1a));
    return image;
}
} // namespace

TEST (GLOverlays, CrtTransitionRunsItsTimeAndHandsOver)
{
    REQUIRE_OPENGL();
    qv::Clock::Manual clock (50000.0);

    TestWindow window (320, 240);
    CrtPushThroughGL crt;
    window.addChildComponent (crt);
    crt.setBounds (window.getLocalBounds());

    const juce::Rectangle<float> rect (60.0f, 40.0f, 200.0f, 160.0f);
    testing::internal::CaptureStderr();
    attaching ([&] { crt.start (browserPicture (200, 160, 2.0f), editorPicture (320, 240, 2.0f), rect); });
    ASSERT_TRUE (crt.isRunning());
    EXPECT_TRUE (crt.isVisible());

    // The 900 ms count from the first frame shown, not from the start.
    ASSERT_TRUE (pumpUntil ([&] { return crt.firstFrameTime() > 0.0; }));
    EXPECT_DOUBLE_EQ (crt.firstFrameTime(), 50000.0);

    const auto start = takeFrame (crt.frameTap);
    clock.advance (450.0);
    const auto halfway = takeFrame (crt.frameTap);
    const auto errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ (occurrences (errors, "QUORVEL CRT shader: "), 0) << errors;
    ASSERT_TRUE (start.isValid());
    ASSERT_TRUE (halfway.isValid());
    qv::snapshot::saveArtefact (start, "crt-start-x1");
    qv::snapshot::saveArtefact (halfway, "crt-halfway-x1");

    // At the start the browser stands whole; half-way its top rows have been pulled away and the
    // editor shows there, while a bright beam runs along the middle.
    const auto editorColour = juce::Colour (0xff5a2a1a);
    EXPECT_NE (start.getPixelAt (160, 50), editorColour);
    EXPECT_EQ (start.getPixelAt (10, 10), editorColour);
    const auto above = halfway.getPixelAt (160, 50);   // under the beam's faint halo
    EXPECT_NEAR (above.getRed(), editorColour.getRed(), 24);
    EXPECT_NEAR (above.getGreen(), editorColour.getGreen(), 24);
    EXPECT_NEAR (above.getBlue(), editorColour.getBlue(), 24);
    EXPECT_GT (halfway.getPixelAt (160, 120).getBrightness(), 0.7f);
    EXPECT_FALSE (crt.isFinished());

    // Past the end: the final frame, one more, the software paint, then 20 ms later it is gone.
    clock.advance (500.0);
    ASSERT_TRUE (pumpUntil ([&] { return crt.isFinished(); }));
    EXPECT_TRUE (crt.isRunning());
    EXPECT_TRUE (pumpWhileTimePasses (clock, [&] { return ! crt.isRunning(); }));
    EXPECT_FALSE (crt.isVisible());
    EXPECT_LT (clock.now() - 50000.0, CrtPushThroughGL::limitMs);
}

// A transition that has not handed over in time (frames late on a busy machine) ends at its limit,
// on the stepped clock. The clock stands still between the steps, so the hand-over, which waits
// 20 ms after the last frame, cannot end it: short of the limit it runs on whatever its frames did,
// past it the timer stops and hides it. How long a transition takes on the real clock is a
// benchmark's figure (CrtTransitionBench.cpp), not a test's: a loaded machine may take any time.
TEST (GLOverlays, CrtTransitionThatCannotFinishEndsAtItsLimit)
{
    REQUIRE_OPENGL();
    qv::Clock::Manual clock (50000.0);

    TestWindow window (200, 150);
    CrtPushThroughGL crt;
    window.addChildComponent (crt);
    crt.setBounds (window.getLocalBounds());

    testing::internal::CaptureStderr();
    attaching ([&] { crt.start (browserPicture (120, 90, 2.0f), editorPicture (200, 150, 2.0f), { 40.0f, 30.0f, 120.0f, 90.0f }); });
    ASSERT_TRUE (crt.isRunning());

    clock.advance (CrtPushThroughGL::limitMs - 20.0);
    EXPECT_FALSE (pumpUntil ([&] { return ! crt.isRunning(); }, 200)) << "stopped short of its limit";
    clock.advance (40.0);
    EXPECT_TRUE (pumpUntil ([&] { return ! crt.isRunning(); }, 5000)) << "ran past its limit";
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE (crt.isVisible());
}

TEST (GLOverlays, CrtFadesTheBrowserWhenTheShaderDoesNotCompile)
{
    REQUIRE_OPENGL();
    qv::Clock::Manual clock (50000.0);

    TestWindow window (320, 240);
    CrtPushThroughGL crt ("void main() { gl_FragColor = notDeclared; }");
    window.addChildComponent (crt);
    crt.setBounds (window.getLocalBounds());

    const juce::Rectangle<float> rect (60.0f, 40.0f, 200.0f, 160.0f);
    juce::Image plainBrowser (juce::Image::ARGB, 400, 320, true);
    juce::Graphics (plainBrowser).fillAll (juce::Colour (0xff20e080));

    testing::internal::CaptureStderr();
    attaching ([&] { crt.start (plainBrowser, editorPicture (320, 240, 2.0f), rect); });
    ASSERT_TRUE (pumpUntil ([&] { return crt.firstFrameTime() > 0.0; }));
    clock.advance (450.0);
    const auto halfway = takeFrame (crt.frameTap);
    clock.advance (600.0);
    ASSERT_TRUE (pumpUntil ([&] { return crt.isFinished(); }));
    const auto errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ (occurrences (errors, "QUORVEL CRT shader: "), 1) << errors;
    ASSERT_TRUE (halfway.isValid());
    qv::snapshot::saveArtefact (halfway, "crt-broken-shader-halfway-x1");

    // Half the browser's opacity over the editor picture.
    const auto mid = halfway.getPixelAt (160, 120);
    EXPECT_NEAR (mid.getRed(), (0x20 + 0x5a) / 2, 6);
    EXPECT_NEAR (mid.getGreen(), (0xe0 + 0x2a) / 2, 6);
    EXPECT_NEAR (mid.getBlue(), (0x80 + 0x1a) / 2, 6);
    EXPECT_EQ (halfway.getPixelAt (10, 10), juce::Colour (0xff5a2a1a));

    EXPECT_TRUE (pumpWhileTimePasses (clock, [&] { return ! crt.isRunning(); }));
}

TEST (GLOverlays, CrtStartingAgainEndsTheRunningTransitionFirst)
{
    REQUIRE_OPENGL();
    qv::Clock::Manual clock (50000.0);

    TestWindow window (200, 150);
    CrtPushThroughGL crt;
    window.addChildComponent (crt);
    crt.setBounds (window.getLocalBounds());

    attaching ([&] { crt.start (browserPicture (120, 90, 2.0f), editorPicture (200, 150, 2.0f), { 40.0f, 30.0f, 120.0f, 90.0f }); });
    ASSERT_TRUE (pumpUntil ([&] { return crt.framesDrawn() > 2; }));
    clock.advance (300.0);
    pumpUntil ([&] { return false; }, 50);

    attaching ([&] { crt.start (browserPicture (120, 90, 2.0f), editorPicture (200, 150, 2.0f), { 40.0f, 30.0f, 120.0f, 90.0f }); });
    EXPECT_EQ (crt.framesDrawn(), 0);
    EXPECT_EQ (crt.firstFrameTime(), 0.0);
    EXPECT_TRUE (crt.isRunning());
    ASSERT_TRUE (pumpUntil ([&] { return crt.firstFrameTime() > 0.0; }));
    EXPECT_DOUBLE_EQ (crt.firstFrameTime(), clock.now());
    crt.stop();
    EXPECT_FALSE (crt.isVisible());
}

// A picture at the editor's base size: the ripple a fifth into its life around the dice, over a
// panel-like snapshot, composited over the same content as the window would show it.
TEST (GLOverlays, RippleFrameAtTheEditorsSize)
{
    REQUIRE_OPENGL();
    TransparencyGranted granted;
    qv::Clock::Manual clock (100000.0);

    TestWindow window (980, 876);
    RippleRefractionGL ripple;
    window.addChildComponent (ripple);
    ripple.setBounds (window.getLocalBounds());

    const auto content = qv::snapshot::renderPainting (980, 876, 1.0f, [] (juce::Graphics& g)
    {
        g.setGradientFill (juce::ColourGradient (QuorColours::panelTop, 0.0f, 0.0f, QuorColours::panelBottom, 0.0f, 876.0f, false));
        g.fillAll();
        g.setFont (QuorLookAndFeel::panelFont (13.0f, true, 0.2f));

        for (int row = 0; row < 6; ++row)
            for (int col = 0; col < 7; ++col)
            {
                const juce::Rectangle<float> knob (50.0f + 130.0f * (float) col, 120.0f + 120.0f * (float) row, 64.0f, 64.0f);
                g.setColour (QuorColours::panelShade);
                g.fillEllipse (knob);
                g.setColour (QuorColours::ink);
                g.drawEllipse (knob, 2.0f);
                g.setColour (QuorColours::inkSoft);
                g.drawText ("KNOB", knob.translated (0.0f, 44.0f).withHeight (16.0f), juce::Justification::centred);
            }
    });

    RippleMotion wave;
    wave.duration = 7.0f;
    wave.drag = 2.3f;
    wave.packetFraction = 0.3f;
    wave.anisotropy = 0.05f;
    wave.axis = 0.6f;
    wave.startMs = clock.now() - 0.2 * 7000.0;
    attaching ([&] { ripple.start (content, { 490.0f, 52.0f }, juce::Colour::fromHSV (0.38f, 0.62f, 1.0f, 1.0f), wave); });

    const auto frame = takeFrame (ripple.frameTap);
    ASSERT_TRUE (frame.isValid());
    EXPECT_FALSE (ripple.hasFailed());

    auto composed = content.createCopy();
    juce::Graphics (composed).drawImageAt (frame, 0, 0);
    qv::snapshot::saveArtefact (composed, "ripple-gl-over-content-x1");
    ripple.stop();
}

// The editor scales its whole content (0.75 by default): the overlay's frame covers the scaled
// area, and the ripple stays centred on its origin.
TEST (GLOverlays, RippleFollowsAScaledContent)
{
    REQUIRE_OPENGL();
    TransparencyGranted granted;
    qv::Clock::Manual clock (100000.0);

    TestWindow window (320, 240);
    juce::Component content;
    window.addAndMakeVisible (content);
    content.setBounds (0, 0, 640, 480);
    content.setTransform (juce::AffineTransform::scale (0.5f));

    RippleRefractionGL ripple;
    content.addChildComponent (ripple);
    ripple.setBounds (content.getLocalBounds());

    RippleMotion wave;
    wave.anisotropy = 0.0f;
    wave.startMs = clock.now() - 0.08 * 7000.0;
    attaching ([&] { ripple.start (stripes (640, 480, juce::Colours::red, juce::Colours::blue), { 320.0f, 240.0f }, juce::Colours::orange, wave); });

    const auto frame = takeFrame (ripple.frameTap);
    ASSERT_TRUE (frame.isValid());
    EXPECT_EQ (frame.getWidth(), 320);
    EXPECT_EQ (frame.getHeight(), 240);

    // The ring (radius about 104 logical, 52 pixels here) is symmetric about the frame's centre.
    const auto r = juce::roundToInt (qv::roll::frontRadius (0.08f, qv::roll::pulseDiagonal, wave.drag) * 0.25f);
    EXPECT_GT (frame.getPixelAt (160 - r, 120).getAlpha(), 200);
    EXPECT_GT (frame.getPixelAt (160 + r, 120).getAlpha(), 200);
    EXPECT_GT (frame.getPixelAt (160, 120 - r).getAlpha(), 200);
    EXPECT_GT (frame.getPixelAt (160, 120 + r).getAlpha(), 200);
    EXPECT_EQ (frame.getPixelAt (160 + 4 * r, 120).getAlpha(), 0);
    ripple.stop();
}
