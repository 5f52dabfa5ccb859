/*
 * Turns a requested scale and drawer position into a window size and constrainer settings, and
 * measures where the editor's window stands on its display. size gets the current logical width
 * from logicalWidthAt, then clamps the scale between the smallest scale and what the display (and
 * a large enough room) allows. placeOf gathers the editor's screen rectangle, the window's edges
 * and the display area; room and keptInside work on that Place. Constrainer::checkBounds uses both
 * to cap each resize for that one call. ScopedDisplayArea replaces what displayUserArea returns
 * until it is destroyed.
 */
#include "EditorSizing.h"

#include <cmath>

namespace qv
{
namespace
{
// Set by ScopedDisplayArea; message thread only.
std::optional<juce::Rectangle<int>> displayAreaOverride;

int atLeastOne (int pixels) noexcept
{
    // Any result below 2, including zero or a negative one, becomes 1, so no size or limit is ever
    // empty.
    return pixels < 2 ? 1 : pixels;
}
} // namespace

float EditorSizing::smoothstep (float p) noexcept
{
    p = juce::jlimit (0.0f, 1.0f, p);
    // Zero slope at both ends: p = 0.25 gives 0.0625 × 2.5 = 0.15625, and p = 0.5 gives 0.5.
    return p * p * (3.0f - 2.0f * p);
}

int EditorSizing::logicalWidthAt (float drawerProgress) noexcept
{
    // Progress 0.5 gives 980 + roundToInt (480 × 0.5) = 1220.
    return logicalWidth + juce::roundToInt ((float) drawerWidth * smoothstep (drawerProgress));
}

EditorSizing::Outcome EditorSizing::size (const Request& r) noexcept
{
    const auto w = logicalWidthAt (r.drawerProgress);
    Outcome out;
    out.scale = r.scale;

    if (! r.drawerMoving)
    {
        // The scale leaves room for the open drawer before it has slid out.
        auto fitW = (r.drawerOpen && w <= openWidth) ? openWidth : w;
        if (fitW < 2)
            fitW = 1;

        // Display 1280 × 800: height allows 656 / 876 ≈ 0.749 and width allows 1216 / 980 ≈ 1.24,
        // so the height wins. The floors of 145 and 65 keep each numerator at least 1, so the
        // scale stays positive on a tiny display.
        auto maxScale = juce::jmin ((float) (juce::jmax (r.displayHeight, 145) - marginY) / (float) logicalHeight,
                                    (float) (juce::jmax (r.displayWidth, 65) - marginX) / (float) fitW,
                                    largestScale);
        // Taken before the room is applied, so these reflect the display alone.
        out.largestWidth = atLeastOne (juce::roundToInt (maxScale * (float) w));
        out.largestHeight = atLeastOne (juce::roundToInt (maxScale * (float) logicalHeight));

        if (r.room.has_value() && r.room->x >= minimumRoomWidth && r.room->y >= minimumRoomHeight)
            maxScale = juce::jmin (maxScale, (float) r.room->x / (float) fitW, (float) r.room->y / (float) logicalHeight);
        // At most maxScale, so the minimum never passes the maximum on a small display.
        const auto minScale = juce::jmin (maxScale, smallestScale);
        const auto s = std::isfinite (r.scale) ? r.scale : defaultScale;
        // A saved 3.0 becomes maxScale, and 0.2 becomes minScale.
        out.scale = s < minScale ? minScale : juce::jmin (s, maxScale);

        out.constrain = true;
        // Uses the current width w, not fitW: closed, 980 / 876 ≈ 1.119.
        out.aspect = (double) w / (double) logicalHeight;
        out.minWidth = atLeastOne (juce::roundToInt (minScale * (float) w));
        out.minHeight = atLeastOne (juce::roundToInt (minScale * (float) logicalHeight));
        out.maxWidth = atLeastOne (juce::roundToInt (maxScale * (float) w));
        out.maxHeight = atLeastOne (juce::roundToInt (maxScale * (float) logicalHeight));
    }

    // During a slide the requested scale passes through unchanged, so only the width tracks the
    // drawer.
    out.width = juce::roundToInt ((float) w * out.scale);
    out.height = juce::roundToInt (out.scale * (float) logicalHeight);

    if (out.constrain)
    {
        // The limits were rounded the same way, so clamping never moves a size by a stray pixel.
        out.width = juce::jlimit (out.minWidth, out.maxWidth, out.width);
        out.height = juce::jlimit (out.minHeight, out.maxHeight, out.height);
    }

    return out;
}

std::optional<float> EditorSizing::scaleForWindow (int width, int height, float drawerProgress) noexcept
{
    if (width <= 0 || height <= 0)
        return std::nullopt;

    const auto w = juce::jmax (1, logicalWidthAt (drawerProgress));
    return juce::jmin ((float) height / (float) logicalHeight, (float) width / (float) w);
}

juce::Rectangle<int> EditorSizing::displayUserArea (const juce::Component& component)
{
    if (displayAreaOverride.has_value())
        return *displayAreaOverride;

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // A component without a peer has no screen position that locates a display.
    const auto* display = component.getPeer() != nullptr ? displays.getDisplayForRect (component.getScreenBounds())
                                                         : displays.getPrimaryDisplay();

    if (display == nullptr)
        return { 0, 0, fallbackDisplayWidth, fallbackDisplayHeight };

    return display->userArea;
}

std::optional<EditorSizing::Place> EditorSizing::placeOf (const juce::Component& editor)
{
    const auto* window = editor.getTopLevelComponent();
    const auto* peer = window->getPeer();

    if (peer == nullptr || ! editor.isShowing())
        return std::nullopt;

    Place place;
    place.editor = editor.getScreenBounds();
    place.area = displayUserArea (editor);

    // The window's own edge is taken to be as thick right of and below the editor as left of it
    // (a standalone's border; nothing in a host's frame), as it is once laid out: while the window
    // itself is being resized it is not yet laid out around the editor. Above the editor it may
    // hold more (a title bar).
    const auto outer = window->getScreenBounds();
    const auto edge = place.editor.getX() - outer.getX();
    const auto framed = peer->getFrameSizeIfPresent();
    const auto frame = framed ? *framed : juce::BorderSize<int>();
    // BorderSize takes top, left, bottom, right. The top is everything above the editor (a title
    // bar) plus the frame. Editor at x 108 in a window at x 100 gives an edge of 8 on the other
    // three sides.
    place.around = { place.editor.getY() - outer.getY() + frame.getTop(), edge + frame.getLeft(), edge + frame.getBottom(),
                     edge + frame.getRight() };
    return place;
}

juce::Point<int> EditorSizing::room (const Place& p, bool growsLeft, bool growsUp) noexcept
{
    // Growing left, the room runs from the area's left edge to the editor's right edge, less the
    // window's left border.
    const auto width = growsLeft ? p.editor.getRight() - p.around.getLeft() - p.area.getX()
                                 : p.area.getRight() - p.around.getRight() - p.editor.getX();
    const auto height = growsUp ? p.editor.getBottom() - p.around.getTop() - p.area.getY()
                                : p.area.getBottom() - p.around.getBottom() - p.editor.getY();
    // At least 1, even when the window already reaches past the area.
    return { juce::jmax (1, width), juce::jmax (1, height) };
}

juce::Point<int> EditorSizing::keptInside (const Place& p, juce::Point<int> size) noexcept
{
    auto x = juce::jmin (p.editor.getX(), p.area.getRight() - p.around.getRight() - size.x);
    auto y = juce::jmin (p.editor.getY(), p.area.getBottom() - p.around.getBottom() - size.y);
    // Applied after the right and bottom checks, so the top-left wins when the window is larger
    // than the area.
    x = juce::jmax (x, p.area.getX() + p.around.getLeft());
    y = juce::jmax (y, p.area.getY() + p.around.getTop());
    return { x, y };
}

void EditorSizing::Constrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                             const juce::Rectangle<int>& limits, bool isStretchingTop,
                                             bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    // Saved so the tighter maxima below hold only for this call.
    const auto maxWidth = getMaximumWidth(), maxHeight = getMaximumHeight();

    if (const auto place = placeOf (editor))
    {
        // The stored maximum may hold the room of the place the window was sized at last.
        const auto largestWidth = largest.x > 0 ? largest.x : maxWidth;
        const auto largestHeight = largest.y > 0 ? largest.y : maxHeight;
        const auto space = room (*place, isStretchingLeft && ! isStretchingRight, isStretchingTop && ! isStretchingBottom);
        // The previous width lets a window already wider than its room keep that width. The
        // minimum keeps max ≥ min. Capping at the largest display size, rather than the stored
        // maximum, ignores any room from an earlier place.
        setMaximumWidth (juce::jmin (largestWidth, juce::jmax (space.x, previousBounds.getWidth(), getMinimumWidth())));
        setMaximumHeight (juce::jmin (largestHeight, juce::jmax (space.y, previousBounds.getHeight(), getMinimumHeight())));
    }

    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);
    // Restores the sizing's own limits, so the room of this place does not persist.
    setMaximumWidth (maxWidth);
    setMaximumHeight (maxHeight);
}

EditorSizing::ScopedDisplayArea::ScopedDisplayArea (juce::Rectangle<int> area)
    : previous (displayAreaOverride)
{
    displayAreaOverride = area;
}

EditorSizing::ScopedDisplayArea::~ScopedDisplayArea()
{
    displayAreaOverride = previous;
}
} // namespace qv
