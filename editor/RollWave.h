#pragma once

#include <JuceHeader.h>

#include <algorithm>
#include <vector>

class RollPulse;

// The roll's wave as the editor's callbacks see it, and the knob glide it drives. Free functions
// of one pulse (the one triggered last), so that they can be checked without an editor.
//
// A dice roll sends a pulse out from the DICE button. The sweep lights glow as its packet crosses
// them and report how far its front has passed each knob; the glide moves each knob's drawn
// position from where it stood at the click to its new value as the front passes it. The ripple's
// software lens asks the same pulse for its refraction.
namespace qv::rollwave
{
// The quantities every callback shares, in content pixels, for one pulse at this moment.
struct Front
{
    bool running = false;     // strictly between the pulse's start and its end
    float progress = 0.0f;
    juce::Point<float> origin;
    float diagonal = 0.0f;    // of the pulse's area
    float reach = 1.0f;       // the diagonal, at least 1
    float travel = 0.0f;      // 0..1: how far the front has got, slowing down on the way
    float radius = 0.0f;      // of the front about the origin
    float width = 0.0f;       // of the wave packet behind the front
    float packet = 0.0f;      // the packet's width, no wider than the front's radius

    float distanceTo (juce::Point<float> point) const noexcept { return origin.getDistanceFrom (point); }
};

Front frontOf (const RollPulse& pulse) noexcept;

// (1 - exp(-drag p^1.42)) / (1 - exp(-drag)), and p^1.42 (its limit) when there is no drag.
float travel (float progress, float drag) noexcept;

// The software lens: radial shift and refraction slope at distance r, and the transform that
// places the ring of radius r about centre (scaled by the shift, squashed along the pulse's axis).
float shift (const RollPulse& pulse, float r) noexcept;
float slope (const RollPulse& pulse, float r) noexcept;
juce::AffineTransform ringTransform (const RollPulse& pulse, float r, juce::Point<float> centre) noexcept;

// Whether the lens and the sweep lights have anything to follow.
bool active (const RollPulse& pulse) noexcept;

// A light's target level at a point: it swells and fades as the packet crosses it, weaker far
// from the dice and as the pulse ages. 0 outside the packet.
float glow (const RollPulse& pulse, juce::Point<float> point) noexcept;

// How far the front has passed a point, 0..1: 0 until it arrives, 1 once it is 10 % of the
// reach (at least 55 px) past it, and 1 whenever no pulse runs.
float arrival (const RollPulse& pulse, juce::Point<float> point) noexcept;

// The pixel scale of the panel picture the ripple refracts: the window's scale times its
// display's, kept within 1..2 (sharp enough on a dense display, never blurrier than a pixel).
float snapshotScale (float windowScale, float displayScale) noexcept;

//==============================================================================
// The knob glide. While a knob's slider carries this property it draws that position (0..1 of
// its travel) instead of its value.
inline const juce::Identifier displayPosition { "qvDisplayPos" };

// The position a knob shows for its value, 0..1 of its travel.
float knobPosition (juce::Slider& slider);

// Fast at first, slowing down as it lands: from + (to - from) (1 - (1 - arrival)^2.4).
float glidePosition (float from, float to, float arrival) noexcept;

// Draws the knob at the position it shows now, whatever its value does next.
void freeze (juce::Slider& slider, float position);

// One glide step: with arrival 1 or more the knob lands on its value (the property goes);
// otherwise it is drawn between from and its value. Repaints only when the drawing changes.
void glide (juce::Slider& slider, float from, float arrival);

// Drops a frozen or gliding position: the knob draws its value again.
void release (juce::Slider& slider);

//==============================================================================
// When the layout rebuilds the list of knobs that take part in a roll during a glide, each knob
// that stays keeps its glide's start (and its light's level); a knob new to the list starts from
// where it stands. Returns the values for the new list, entry by entry.
template <typename Entry, typename StartOf>
std::vector<float> carryOver (const std::vector<Entry>& before, const std::vector<float>& values,
                              const std::vector<Entry>& after, StartOf startOf)
{
    std::vector<float> carried;
    carried.reserve (after.size());

    for (const auto& entry : after)
    {
        const auto found = std::find (before.begin(), before.end(), entry);
        const auto index = (size_t) std::distance (before.begin(), found);
        carried.push_back (found != before.end() && index < values.size() ? values[index] : startOf (entry));
    }

    return carried;
}

// The entries of before that are not in after.
template <typename Entry>
std::vector<Entry> leavers (const std::vector<Entry>& before, const std::vector<Entry>& after)
{
    std::vector<Entry> gone;

    for (const auto& entry : before)
        if (std::find (after.begin(), after.end(), entry) == after.end())
            gone.push_back (entry);

    return gone;
}
} // namespace qv::rollwave
