/*
 * Draws the soft glow disc as a radial gradient whose stops follow a shifted Gaussian, and reports
 * whether a component is really on screen. The on-screen check walks the component's parents for
 * visibility, then reads the window's minimised state from a small static table shared by every
 * call, so each window is asked at most every 250 ms.
 */
#include "AnimationKit.h"

#include "QuorColours.h"

#include <algorithm>
#include <array>

void drawSoftGlow (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float alpha)
{
    // exp (-3.6) and the factor that lifts the shifted Gaussian back to 1 at the centre.
    constexpr float rimValue = 0.027323725f;
    constexpr float rescale = 1.0280913f;

    juce::ColourGradient glow (qv::withAlphaClamped (colour, alpha), centre,
                               colour.withAlpha ((juce::uint8) 0), { centre.x, centre.y - radius }, true);

    // 63 inner stops at t = k / 64 between the gradient's two end colours. For example, k = 32
    // gives t = 0.5, exp (-0.9) = 0.4066, minus 0.0273 and times 1.028, so 0.39 of alpha.
    for (int k = 1; k < 64; ++k)
    {
        const auto t = (float) k / 64.0f;
        // The jmax keeps rounding near the rim from giving a negative alpha.
        const auto fall = juce::jmax (0.0f, (std::exp (-3.6f * t * t) - rimValue) * rescale);
        glow.addColour ((double) t, qv::withAlphaClamped (colour, alpha * fall));
    }

    g.setGradientFill (glow);
    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
}

namespace qv
{
bool isShowingOnScreen (const juce::Component& c)
{
    const auto* top = &c;

    // Any hidden ancestor answers false before the window is asked; top ends as the outermost
    // parent, which owns the peer.
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
    {
        if (! p->isVisible())
            return false;

        top = p;
    }

    auto* peer = top->getPeer();

    if (peer == nullptr)
        return false;

    // A few windows at most; one that closed leaves a stale entry that is replaced in time.
    struct Seen
    {
        const juce::ComponentPeer* peer = nullptr;
        juce::uint32 askedMs = 0;
        bool minimised = false;
    };
    static std::array<Seen, 4> seen;
    static size_t next = 0;
    constexpr juce::uint32 askEveryMs = 250;

    const auto now = juce::Time::getMillisecondCounter();
    auto* entry = std::find_if (seen.begin(), seen.end(), [peer] (const Seen& s) { return s.peer == peer; });

    if (entry == seen.end())
    {
        // An unknown window takes the next slot in turn, so with more than four windows the oldest
        // entry is overwritten.
        entry = &seen[next];
        next = (next + 1) % seen.size();
        *entry = { peer, now, peer->isMinimised() };
    }
    else if (now - entry->askedMs >= askEveryMs)
    {
        entry->askedMs = now;
        entry->minimised = peer->isMinimised();
    }

    return ! entry->minimised;
}
} // namespace qv
