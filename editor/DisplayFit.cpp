/*
 * Works out the largest editor scale that fits a display area, optionally also held to the room to
 * the right of and below the window. It also decides on which checks after an area change the fit
 * is computed, and turns a fit into a scale to apply only when that scale is smaller.
 */
#include "DisplayFit.h"

#include "EditorSizing.h"

namespace qv
{
using Sizing = EditorSizing;

float displayFit (juce::Rectangle<int> area, float drawerProgress)
{
    const auto width = (float) Sizing::logicalWidthAt (drawerProgress);
    const auto height = (float) Sizing::logicalHeight;

    // jmax keeps each numerator at least 1 when the area is smaller than its margin: an area
    // exactly marginY tall gives (marginY + 1 - marginY) / height, never zero or negative. The
    // width's jmax guards the division.
    return juce::jmin ((float) (juce::jmax (area.getHeight(), Sizing::marginY + 1) - Sizing::marginY) / height,
                       (float) (juce::jmax (area.getWidth(), Sizing::marginX + 1) - Sizing::marginX) / juce::jmax (width, 1.0f),
                       Sizing::largestScale);
}

float displayFit (juce::Rectangle<int> area, juce::Rectangle<int> window, float drawerProgress, juce::BorderSize<int> around)
{
    const auto width = (float) Sizing::logicalWidthAt (drawerProgress);
    const auto height = (float) Sizing::logicalHeight;
    auto fit = displayFit (area, drawerProgress);

    const auto roomRight = area.getRight() - around.getRight() - window.getX();
    const auto roomBelow = area.getBottom() - around.getBottom() - window.getY();

    // The room limit applies only when the window's corner lies inside the area and both rooms
    // meet the minimum size; otherwise the display fit stands alone.
    if (area.getX() <= window.getX() && area.getY() <= window.getY() && roomRight >= Sizing::minimumRoomWidth
        && roomBelow >= Sizing::minimumRoomHeight)
        fit = juce::jmin (fit, (float) roomRight / width, (float) roomBelow / height);

    return fit;
}

bool DisplayFitSchedule::shouldFit (juce::Rectangle<int> area)
{
    if (area != lastArea)
    {
        lastArea = area;
        stableChecks = 1;
        return true;
    }

    // Traced after a change: the change returns true (count 1), then 2 true, 3 false, 4 true, and
    // after that false until the area differs.
    if (stableChecks > 3)
        return false;

    // The third look after a change rests; the fourth tries once more.
    return ++stableChecks != 3;
}

std::optional<float> shrunkScale (float currentScale, float fit)
{
    // The 0.001 margin keeps rounding noise from triggering a resize; the fit itself becomes the
    // new scale.
    if (currentScale > fit + 0.001f)
        return fit;

    return std::nullopt;
}
} // namespace qv
