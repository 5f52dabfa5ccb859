#pragma once

#include "GLPlatform.h"

#include <atomic>

// The closing transition of the preset browser: a 900 ms picture-tube collapse of a frozen
// picture of the browser over a frozen picture of the editor, drawn in an OpenGL view laid over
// the whole editor. Once the last frame has been shown the view hands over to a plain painted
// copy of the editor picture and removes itself, so the live editor returns without a flash.
// When the shader does not compile the browser picture simply fades out over the same time.
class CrtPushThroughGL : public juce::Component,
                         public juce::OpenGLRenderer,
                         public juce::Timer
{
public:
    static constexpr double animationMs = 900.0;
    static constexpr double handOverMs = 20.0;
    static constexpr double limitMs = 4000.0;

    // The fragment program is the transition's own unless a test hands in another.
    explicit CrtPushThroughGL (const juce::String& fragmentProgram = programText());
    ~CrtPushThroughGL() override;

    // Plays the transition of browserPicture (taken where browserRect lies, in this component's
    // coordinates) over editorPicture. Stops a running one first; does nothing more when either
    // picture is invalid.
    void start (const juce::Image& browserPicture, const juce::Image& editorPicture, juce::Rectangle<float> browserRect);

    // Detaches the context, releases both pictures and hides the component.
    void stop();

    bool isRunning() const noexcept { return isTimerRunning(); }
    bool isFinished() const noexcept { return finished; }
    int framesDrawn() const noexcept { return frames.load (std::memory_order_acquire); }
    double firstFrameTime() const noexcept { return firstFrameMs.load (std::memory_order_acquire); }

    // What the 16 ms timer does, from what it sees.
    enum class TickAction
    {
        renderNext,      // ask the context for another frame
        stopHandedOver,  // the software paint has shown the editor picture for 20 ms
        stopTimedOut     // 4 s after the start, however the rendering went
    };

    struct TickState
    {
        int finalFrame = 0, framesDrawn = 0;
        bool finished = false, paintedAfterFinish = false;
        double nowMs = 0.0, startMs = 0.0, paintAfterFinishMs = 0.0;
    };

    // A frame later than the final one has been drawn: hand over to the software paint.
    static bool shouldFinish (const TickState& s) noexcept;

    // What follows, once finished has been brought up to date.
    static TickAction tickAction (const TickState& s) noexcept;

    // The transition's position at a time: 0 until the first frame is shown, then over 900 ms.
    static float progressAt (double nowMs, double firstFrameMs) noexcept;

    // The transition's fragment program.
    static juce::String programText();

    // Tests read back the frame the OpenGL thread draws next.
    qv::gl::FrameTap frameTap;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    void timerCallback() override;

private:
    TickState tickState() const;

    juce::Component host;
    juce::OpenGLContext context;
    juce::OpenGLTexture sourceTexture;
    juce::OpenGLGraphicsContextCustomShader shader;

    juce::Image browserPicture, editorPicture;
    juce::Rectangle<float> browserRect;

    std::atomic<double> firstFrameMs { 0.0 };
    std::atomic<int> frames { 0 };
    std::atomic<int> finalFrame { 0 };

    double startMs = 0.0;
    int width = 0, height = 0;

    bool errorReported = false;        // OpenGL thread, reset while detached
    bool finished = false;
    bool paintedAfterFinish = false;
    double paintAfterFinishMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE (CrtPushThroughGL)
};
