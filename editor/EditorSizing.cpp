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
    return pixels < 2 ? 1 : pixels;
}
} // namespace

float EditorSizing::smoothstep (float p) noexcept
{
    p = juce::jlimit (0.0f, 1.0f, p);
    return p * p * (3.0f - 2.0f * p);
}

int EditorSizing::logicalWidthAt (float drawerProgress) noexcept
{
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

        const auto maxScale = juce::jmin ((float) (juce::jmax (r.displayHeight, 145) - marginY) / (float) logicalHeight,
                                          (float) (juce::jmax (r.displayWidth, 65) - marginX) / (float) fitW,
                                          largestScale);
        const auto minScale = juce::jmin (maxScale, smallestScale);
        const auto s = std::isfinite (r.scale) ? r.scale : defaultScale;
        out.scale = s < minScale ? minScale : juce::jmin (s, maxScale);

        out.constrain = true;
        out.aspect = (double) w / (double) logicalHeight;
        out.minWidth = atLeastOne (juce::roundToInt (minScale * (float) w));
        out.minHeight = atLeastOne (juce::roundToInt (minScale * (float) logicalHeight));
        out.maxWidth = atLeastOne (juce::roundToInt (maxScale * (float) w));
        out.maxHeight = atLeastOne (juce::roundToInt (maxScale * (float) logicalHeight));
    }

    out.width = juce::roundToInt ((float) w * out.scale);
    out.height = juce::roundToInt (out.scale * (float) logicalHeight);

    if (out.constrain)
    {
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
    const auto* display = component.getPeer() != nullptr ? displays.getDisplayForRect (component.getScreenBounds())
                                                         : displays.getPrimaryDisplay();

    if (display == nullptr)
        return { 0, 0, fallbackDisplayWidth, fallbackDisplayHeight };

    return display->userArea;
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
