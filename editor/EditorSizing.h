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
        // The room the editor has from where its window stands (see room), when it is known.
        std::optional<juce::Point<int>> room;
    };

    struct Outcome
    {
        float scale = defaultScale;       // the scale after the display's limits
        int width = 0, height = 0;        // the window in pixels
        // While the drawer moves the constrainer is left alone: no aspect and no limits.
        bool constrain = false;
        double aspect = 0.0;
        int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
        // The largest window the display allows, whatever room the window has where it stands now.
        int largestWidth = 0, largestHeight = 0;
    };

    // The scale the display allows, the window size and the constrainer's settings. Outside a
    // slide the scale is clamped (0.75 in place of a scale that is not a number); during a slide
    // only the size follows the width. The limits are rounded as the size is, so the window
    // never comes out a pixel larger than its own maximum. A room of at least minimumRoom (a
    // window that stands well inside its display) lowers the largest scale to what fits in it.
    static Outcome size (const Request& request) noexcept;

    static constexpr int minimumRoomWidth = 320;
    static constexpr int minimumRoomHeight = 280;

    // The scale a window of this size shows: min (height / 876, width / W). Nothing for a window
    // without area, whose layout is skipped.
    static std::optional<float> scaleForWindow (int width, int height, float drawerProgress) noexcept;

    // The user area of the display the component is on (the primary display before it has a
    // window of its own); 1280 x 800 when there is no display.
    static juce::Rectangle<int> displayUserArea (const juce::Component& component);

    // Where the window stands: the editor's rectangle on the screen, what its window adds around
    // it (a standalone's title bar and borders, a native frame), and the work area of its display.
    struct Place
    {
        juce::Rectangle<int> editor;
        juce::BorderSize<int> around;
        juce::Rectangle<int> area;
    };

    // The place of an editor that is on the screen; nothing before it has a window.
    static std::optional<Place> placeOf (const juce::Component& editor);

    // The largest editor that keeps its whole window inside the work area, grown from where it
    // stands: to the right and down, or to the left or up where those edges are the ones moving.
    static juce::Point<int> room (const Place& place, bool growsLeft, bool growsUp) noexcept;

    // Where the editor's top-left goes so that its window, with the editor at size, lies inside
    // the work area: moved left and up as little as needed, never past the area's top-left.
    static juce::Point<int> keptInside (const Place& place, juce::Point<int> size) noexcept;

    // The editor's constrainer: besides the aspect and the limits that the sizing sets, a size
    // asked for by the resize corner or the host grows no further than the room its window has
    // on the screen (a window already larger than that may still shrink). That room is taken from
    // where the window stands at the moment: up to the largest size the display allows, not to
    // a maximum the room of an earlier place lowered.
    class Constrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        explicit Constrainer (const juce::Component& editorToKeep) : editor (editorToKeep) {}

        // The largest size the display allows; 0 leaves the maximum size limits in charge.
        void setLargestSize (int width, int height) noexcept { largest = { width, height }; }

        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

    private:
        const juce::Component& editor;
        juce::Point<int> largest;
    };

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
