#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <mutex>
#include <optional>

// What the OpenGL overlays need of the platform beyond JUCE 7.
//
// - A see-through surface: the ripple overlay blends its OpenGL view with the window beneath.
//   On macOS the surface of the current context can be made non-opaque; a Linux OpenGL child
//   window is always opaque, so there the request fails and the overlay gives way to the
//   software pulses. Tests can treat the request as granted, to run the shaders on a software
//   OpenGL under a virtual display.
// - Reading back the frame an overlay has just drawn, for tests and pictures.
namespace qv::gl
{
// Whether this platform can make an OpenGL surface see-through at all (asked before a context
// is made, so that an overlay that could only cover the window in black never opens one).
bool surfaceCanBeTransparent() noexcept;

// Call on the OpenGL thread with the context active. True when the surface is now see-through.
bool makeSurfaceTransparent();

// Test switch: while on, both of the above report success on every platform.
void setTransparencyGrantedForTests (bool granted) noexcept;
bool isTransparencyGrantedForTests() noexcept;

// The display's refresh rate in Hz, when the platform reports one (nothing for no display).
std::optional<double> refreshRate (const juce::Displays::Display* display);

// max(1, round(Hz / 60)); 1 when the rate is unknown or not positive.
int swapIntervalFor (std::optional<double> refreshHz) noexcept;

// The viewport JUCE set for this frame: the overlay's area in the surface's pixels, which takes
// in the display's scale and any scale of the components above (an editor drawn at 0.75).
// OpenGL thread, inside renderOpenGL.
juce::Rectangle<int> currentViewport();

// The current OpenGL framebuffer's pixels (0, 0, width, height) as an ARGB image, top row first.
// OpenGL thread, context active.
juce::Image readFramebuffer (int width, int height);

// A one-shot hand-over of a rendered frame from the OpenGL thread: a test asks for the next
// frame, the renderer offers it after drawing (cheap when nobody asked), the test takes it.
class FrameTap
{
public:
    void request() noexcept { wanted.store (true, std::memory_order_release); }
    bool isWanted() const noexcept { return wanted.load (std::memory_order_acquire); }

    // OpenGL thread, after drawing and before the buffers swap.
    void offer (int width, int height);

    // The captured frame, or a null image while none has arrived.
    juce::Image take();

private:
    std::atomic<bool> wanted { false };
    std::mutex lock;
    juce::Image frame;
};
} // namespace qv::gl
