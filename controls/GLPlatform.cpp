/*
 * Handles OpenGL surface transparency, swap-interval choice, viewport queries and framebuffer
 * read-back for the overlays. A process-wide atomic flag can make the transparency queries succeed
 * on any platform. FrameTap passes one frame from the OpenGL thread to a caller: request sets the
 * wanted flag, offer clears it and reads the pixels under a mutex, and take empties the stored
 * frame.
 */
#include "GLPlatform.h"

#if JUCE_MAC
 #include <OpenGL/OpenGL.h>
#endif

namespace qv::gl
{
namespace
{
std::atomic<bool> transparencyGrantedForTests { false };
} // namespace

bool surfaceCanBeTransparent() noexcept
{
   #if JUCE_MAC
    return true;
   #else
    return transparencyGrantedForTests.load (std::memory_order_acquire);
   #endif
}

bool makeSurfaceTransparent()
{
    if (transparencyGrantedForTests.load (std::memory_order_acquire))
        return true;

   #if JUCE_MAC
    if (auto* context = CGLGetCurrentContext())
    {
        const GLint opacity = 0;
        // A surface opacity of 0 makes this context's surface non-opaque. Without a current
        // context there is nothing to change, so the call fails.
        return CGLSetParameter (context, kCGLCPSurfaceOpacity, &opacity) == kCGLNoError;
    }

    return false;
   #else
    // An OpenGL child window on X11 (or Windows) is opaque whatever its pixel format says.
    return false;
   #endif
}

void setTransparencyGrantedForTests (bool granted) noexcept
{
    transparencyGrantedForTests.store (granted, std::memory_order_release);
}

bool isTransparencyGrantedForTests() noexcept
{
    return transparencyGrantedForTests.load (std::memory_order_acquire);
}

std::optional<double> refreshRate (const juce::Displays::Display* display)
{
    if (display == nullptr)
        return std::nullopt;

    return display->verticalFrequencyHz;
}

int swapIntervalFor (std::optional<double> refreshHz) noexcept
{
    // The negated comparison also rejects NaN, which fails every comparison.
    if (! refreshHz.has_value() || ! (*refreshHz > 0.0) || ! std::isfinite (*refreshHz))
        return 1;

    // 144 Hz gives round(2.4) = 2; 50 Hz rounds to 0 and is raised to 1.
    return juce::jmax (1, (int) std::lround (*refreshHz / 60.0));
}

juce::Rectangle<int> currentViewport()
{
    GLint viewport[4] = {};
    juce::gl::glGetIntegerv (juce::gl::GL_VIEWPORT, viewport);
    return { viewport[0], viewport[1], viewport[2], viewport[3] };
}

juce::Image readFramebuffer (int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};

    std::vector<juce::uint8> rgba ((size_t) width * (size_t) height * 4);
    // Packing at 1 byte keeps rows tightly packed for any width, matching the buffer size computed
    // above.
    juce::gl::glPixelStorei (juce::gl::GL_PACK_ALIGNMENT, 1);
    juce::gl::glReadPixels (0, 0, width, height, juce::gl::GL_RGBA, juce::gl::GL_UNSIGNED_BYTE, rgba.data());

    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);

    // OpenGL's rows run bottom to top; the framebuffer holds premultiplied colour already.
    for (int y = 0; y < height; ++y)
    {
        const auto* src = rgba.data() + (size_t) (height - 1 - y) * (size_t) width * 4;

        // The bytes arrive as R, G, B, A, and setARGB takes alpha first.
        for (int x = 0; x < width; ++x, src += 4)
            reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y))->setARGB (src[3], src[0], src[1], src[2]);
    }

    return image;
}

void FrameTap::offer (int width, int height)
{
    // The exchange clears the request, so each request yields exactly one read-back.
    if (! wanted.exchange (false, std::memory_order_acq_rel))
        return;

    // Read before taking the lock, so take is not held up while pixels are read.
    auto image = readFramebuffer (width, height);
    const std::lock_guard<std::mutex> guard (lock);
    frame = image;
}

juce::Image FrameTap::take()
{
    const std::lock_guard<std::mutex> guard (lock);
    // Leaves a null image behind, so the same frame is never returned twice.
    return std::exchange (frame, {});
}
} // namespace qv::gl
