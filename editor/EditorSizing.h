#pragma once

#include <JuceHeader.h>

#include <optional>

namespace qv
{
// The window's sizing rules as plain functions: the canvas is 980 x 876 logical units scaled as
// a whole, the drawer widens it by up to 480 units, and the scale keeps the window within the
// user area of its display, less a margin.
struct EditorSizing
{
    static constexpr int logicalWidth = 980;
    static constexpr int logicalHeight = 876;
    static constexpr int drawerWidth = 480;
    static constexpr int openWidth = logicalWidth + drawerWidth;
    static constexpr float defaultScale = 0.75f;
    static constexpr float largestScale = 2.0f;
    static constexpr float smallestScale = 0.45f;
    static constexpr int marginX = 64;
    static constexpr int marginY = 144;
    static constexpr int fallbackDisplayWidth = 1280;
    static constexpr int fallbackDisplayHeight = 800;

    // p^2 (3 - 2p), p clamped to 0..1.
    static float smoothstep (float p) noexcept;

    // The logical width with the drawer slid out by progress: 980 + roundToInt (480 smoothstep).
    static int logicalWidthAt (float drawerProgress) noexcept;

    struct Request
    {
        int displayWidth = fallbackDisplayWidth;   // the user area of the window's display
        int displayHeight = fallbackDisplayHeight;
        float scale = defaultScale;                // the scale asked for (may be saved nonsense)
        float drawerProgress = 0.0f;
        bool drawerOpen = false;
        bool drawerMoving = false;
    };

    struct Outcome
    {
        float scale = defaultScale;       // the scale after the display's limits
        int width = 0, height = 0;        // the window in pixels
        // While the drawer moves the constrainer is left alone: no aspect and no limits.
        bool constrain = false;
        double aspect = 0.0;
        int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    };

    // The scale the display allows, the window size and the constrainer's settings. Outside a
    // slide the scale is clamped (0.75 in place of a scale that is not a number); during a slide
    // only the size follows the width. The limits are rounded as the size is, so the window
    // never comes out a pixel larger than its own maximum.
    static Outcome size (const Request& request) noexcept;

    // The scale a window of this size shows: min (height / 876, width / W). Nothing for a window
    // without area, whose layout is skipped.
    static std::optional<float> scaleForWindow (int width, int height, float drawerProgress) noexcept;

    // The user area of the display the component is on (the primary display before it has a
    // window of its own); 1280 x 800 when there is no display.
    static juce::Rectangle<int> displayUserArea (const juce::Component& component);

    // For tests: the display area every lookup sees while one exists. One at a time.
    class ScopedDisplayArea
    {
    public:
        explicit ScopedDisplayArea (juce::Rectangle<int> area);
        ~ScopedDisplayArea();

    private:
        std::optional<juce::Rectangle<int>> previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedDisplayArea)
    };
};
} // namespace qv
