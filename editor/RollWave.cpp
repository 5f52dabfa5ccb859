#include "RollWave.h"

#include "RollPulse.h"

#include <cmath>

namespace qv::rollwave
{
float travel (float progress, float drag) noexcept
{
    // The pulse's own easing, so the front the lights follow is the ring the pulse draws; it
    // takes the limit p^1.42 where the quotient would be 0 / 0.
    return qv::roll::ease (progress, drag);
}

Front frontOf (const RollPulse& pulse) noexcept
{
    Front f;
    f.progress = pulse.progress;
    f.running = f.progress > 0.0f && f.progress < 1.0f;
    f.origin = pulse.origin;
    f.diagonal = std::hypot (pulse.area.getWidth(), pulse.area.getHeight());
    f.reach = juce::jmax (f.diagonal, 1.0f);
    f.travel = travel (f.progress, pulse.drag);
    f.radius = 1.15f * f.reach * f.travel;
    f.width = (0.75f + 0.5f * f.progress) * pulse.packetFraction * 0.66f * f.reach;
    f.packet = juce::jmin (f.width, f.radius);
    return f;
}

bool active (const RollPulse& pulse) noexcept
{
    return pulse.progress > 0.0f && pulse.progress < 1.0f;
}

float shift (const RollPulse& pulse, float r) noexcept
{
    return pulse.displacementAt (r);
}

float slope (const RollPulse& pulse, float r) noexcept
{
    if (r < 2.0f || ! active (pulse))
        return 0.0f;

    const auto f = frontOf (pulse);
    const auto strength = 10.5f * std::pow (1.0f - f.progress, 0.65f);

    // Full strength ahead of the front, falling to exp(-1.9) one packet behind it; a front still
    // within a pixel of the origin has no packet to fall across.
    const auto behind = f.packet <= 1.0f ? 1.0f : juce::jlimit (0.0f, 1.0f, (f.radius - r) / f.packet);
    const auto fade = std::exp (-1.9f * behind);

    return strength * fade * (pulse.surfaceAt (r - 42.0f) - pulse.surfaceAt (r + 42.0f));
}

juce::AffineTransform ringTransform (const RollPulse& pulse, float r, juce::Point<float> centre) noexcept
{
    const auto k = (r + pulse.displacementAt (r)) / juce::jmax (r, 1.0f);
    const auto theta = pulse.axis + 0.85f * std::sin (0.0042f * r + pulse.seed);

    const auto diagonal = std::hypot (pulse.area.getWidth(), pulse.area.getHeight());
    const auto q = diagonal > 1.0f ? 0.52f * diagonal : 0.52f;
    const auto a = pulse.anisotropy * (1.5f + 3.4f * juce::jlimit (0.0f, 1.0f, r / q));

    // Stretched by sx along theta and by sy across it, the centre fixed.
    return juce::AffineTransform::rotation (-theta, centre.x, centre.y)
        .scaled (k * (1.0f + a), k * (1.0f - a), centre.x, centre.y)
        .rotated (theta, centre.x, centre.y);
}

float glow (const RollPulse& pulse, juce::Point<float> point) noexcept
{
    const auto f = frontOf (pulse);

    if (! f.running || f.packet <= 1.0f)
        return 0.0f;

    const auto dist = f.distanceTo (point);
    const auto t = (f.radius - dist) / f.packet;

    if (! (t > 0.0f && t < 1.0f))
        return 0.0f;

    const auto age = 1.0f - f.progress;
    const auto swell = std::sin (juce::MathConstants<float>::pi * std::pow (t, 0.62f));
    const auto nearness = std::pow (juce::jlimit (0.0f, 1.0f, 1.0f - dist / (1.05f * f.reach)), 0.85f);

    return juce::jlimit (0.0f, 1.0f, age * age * (3.0f - 2.0f * age) * swell * swell * nearness);
}

float arrival (const RollPulse& pulse, juce::Point<float> point) noexcept
{
    const auto f = frontOf (pulse);

    if (! f.running)
        return 1.0f;

    return juce::jlimit (0.0f, 1.0f, (f.radius - f.distanceTo (point)) / juce::jmax (0.1f * f.reach, 55.0f));
}

float snapshotScale (float windowScale, float displayScale) noexcept
{
    const auto scale = windowScale * displayScale;
    return std::isfinite (scale) ? juce::jlimit (1.0f, 2.0f, scale) : 1.0f;
}

//==============================================================================
float knobPosition (juce::Slider& slider)
{
    return (float) slider.valueToProportionOfLength (slider.getValue());
}

float glidePosition (float from, float to, float arrival) noexcept
{
    const auto eased = 1.0f - std::pow (1.0f - juce::jmax (0.0f, arrival), 2.4f);
    return from + (to - from) * eased;
}

void freeze (juce::Slider& slider, float position)
{
    slider.getProperties().set (displayPosition, (double) position);
}

void glide (juce::Slider& slider, float from, float arrival)
{
    auto& properties = slider.getProperties();

    if (arrival >= 1.0f)
    {
        release (slider);
        return;
    }

    const auto shown = glidePosition (from, knobPosition (slider), arrival);
    const auto* before = properties.getVarPointer (displayPosition);

    // Until the front reaches a knob its position does not change; repainting it every tick
    // would redraw every knob of the panel for nothing.
    if (before != nullptr && before->isDouble() && (float) (double) *before == shown)
        return;

    properties.set (displayPosition, (double) shown);
    slider.repaint();
}

void release (juce::Slider& slider)
{
    if (slider.getProperties().remove (displayPosition))
        slider.repaint();
}
} // namespace qv::rollwave
