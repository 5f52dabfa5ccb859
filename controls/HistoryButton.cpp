/*
 * Draws the undo or redo arc arrow and animates its glow from a 33 ms timer. Each tick eases
 * enabledAmount towards the enabled state, advances the pulse phase and repaints. paintButton
 * reads both values to size and scale the glow. enablementChanged repaints at once, so the arrow's
 * own colour switches without waiting for the fade.
 */
#include "HistoryButton.h"

#include "QuorColours.h"
#include "AnimationKit.h"

HistoryButton::HistoryButton (bool isForward)
    : juce::Button (isForward ? "REDO" : "UNDO"),
      forward (isForward)
{
    setTooltip (isForward ? "Forward through rolled patches" : "Back through rolled patches");
    // Seeded before the timer starts, so the first animation step has a reference time.
    lastTick = qv::Clock::nowMs();
    startTimer (33);
}

HistoryButton::~HistoryButton()
{
    stopTimer();
}

bool HistoryButton::hitTest (int x, int y)
{
    return qv::insideCentredSquare (*this, x, y, hitSize);
}

void HistoryButton::enablementChanged()
{
    repaint();
}

juce::Colour HistoryButton::accent() const noexcept
{
    return juce::Colour (forward ? 0xffff4a4a : 0xff4c9bff);
}

void HistoryButton::timerCallback()
{
    if (! qv::isShowingOnScreen (*this))
        return;

    const auto dt = qv::animationStep (lastTick);
    const auto target = isEnabled() ? 1.0f : 0.0f;
    const auto before = enabledAmount;
    // This is exponential easing. For example, a 0.033 s step moves 0.033 / 0.35, about 9.4 %, of
    // the remaining gap. A step longer than 0.35 s lands on the target at once.
    enabledAmount += (target - enabledAmount) * juce::jmin (dt / 0.35f, 1.0f);

    // A faded, disabled button has nothing left to show: no repaint until it is enabled again.
    if (enabledAmount > 0.004f || std::abs (enabledAmount - before) > 0.0005f)
    {
        // The phase advances only on repainting ticks, so the breath stays frozen while the button
        // is faded out.
        pulsePhase = qv::wrapPhase (pulsePhase + dt / 3.4f);
        repaint();
    }
}

void HistoryButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    const auto colour = accent();
    const juce::Point<float> c ((float) getWidth() / 2.0f, (float) getHeight() / 2.0f);

    if (enabledAmount > 0.004f)
    {
        const auto s = std::sin (juce::MathConstants<float>::twoPi * pulsePhase);
        const auto gain = down ? 1.9f : over ? 1.5f : 1.0f;
        const auto r = (float) juce::jmin (getWidth(), getHeight()) / 2.0f;
        // The breath swings alpha between 0.075 and 0.15 times enabledAmount and gain. For
        // example, fully enabled and hovered, it peaks at 0.225.
        const auto a = enabledAmount * gain * (0.075f + 0.075f * (0.5f + 0.5f * s));

        if (r > 1.0f && a > 0.0005f)
            drawSoftGlow (g, c, r, colour, juce::jmin (a, 1.0f));
    }

    const auto enabled = isEnabled();

    // Unlike the glow, the arrow's colour switches at once: opaque and brightened under the mouse,
    // otherwise alpha 0xc7 when enabled and 0x33 when disabled.
    if (enabled && (over || down))
        g.setColour (colour.brighter (0.32f).withAlpha ((juce::uint8) 0xff));
    else
        g.setColour (colour.withAlpha ((juce::uint8) (enabled ? 0xc7 : 0x33)));

    const auto pi = juce::MathConstants<float>::pi;
    // The two arrows mirror each other: each starts 45° off the top and sweeps 1.45 π in the
    // opposite direction. The angles run clockwise from twelve o'clock, so the arc's end is (sin,
    // −cos) as used below.
    const auto a0 = forward ? pi / 4.0f : -pi / 4.0f;
    const auto sweep = forward ? -1.45f * pi : 1.45f * pi;
    const auto end = a0 + sweep;

    juce::Path arc;
    arc.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, a0, end, true);
    g.strokePath (arc, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    const juce::Point<float> q (c.x + arcRadius * std::sin (end), c.y - arcRadius * std::cos (end));
    // The sign of d flips the arrowhead to match the sweep direction.
    const auto d = forward ? -3.5152f : 3.5152f;
    juce::Path head;
    head.addTriangle (q, { q.x + 0.9f * d, q.y - 0.52728f }, { q.x + 0.15f * d, q.y + 2.98792f });
    g.fillPath (head);
}
