#include "CrtPushThroughGL.h"

#include <benchmark/benchmark.h>

// The browser's closing transition on the real clock, in milliseconds: from start() until it has
// handed over to the editor and stopped (900 ms of animation, then the 20 ms hand-over). On an idle
// machine it takes a little over 920 ms; frames that come late lengthen it, up to its 4 s limit.
// Needs a display with OpenGL (Xvfb and Mesa will do); without one it is skipped.
namespace
{
juce::Image filled (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics (image).fillAll (colour);
    return image;
}

struct Window : juce::Component
{
    Window()
    {
        setOpaque (true);
        setBounds (40, 40, 320, 240);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }
    ~Window() override { removeFromDesktop(); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};

void crtTransitionOnTheRealClock (benchmark::State& state)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        state.SkipWithError ("no display");
        return;
    }

    Window window;

    CrtPushThroughGL crt;
    window.addChildComponent (crt);
    crt.setBounds (window.getLocalBounds());

    const auto browser = filled (400, 320, juce::Colour (0xff20e080));
    const auto editor = filled (640, 480, juce::Colour (0xff5a2a1a));
    auto timedOut = 0;

    for (auto _ : state)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        crt.start (browser, editor, { 60.0f, 40.0f, 200.0f, 160.0f });
        while (crt.isRunning())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);
        timedOut += crt.isFinished() ? 0 : 1;
    }

    state.counters["timed out"] = timedOut;
    crt.stop();
}
} // namespace

BENCHMARK (crtTransitionOnTheRealClock)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
