/*
 * Draws a die that tumbles, breathes and cycles its hue, and every 16 seconds crossfades into a
 * mark image. The timer advances the shared phase, angle, hue, cycle and flash fields on the
 * clock's elapsed time, and paintButton reads only those fields. setMark finds the mark's ink
 * bounds and builds a chain of successively halved copies. paintButton rebuilds that chain when
 * the mark's pixels or area no longer match what it was built from, then draws from the level
 * nearest above the on-screen size.
 */
#include "DiceButton.h"

#include "QuorColours.h"
#include "AnimationKit.h"
#include "ImageReduction.h"

namespace
{
// The bounds of the pixels that count as ink; empty when none does.
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    // Without an alpha or single channel there is nothing to test, so every pixel counts as ink.
    if (! image.hasAlphaChannel() && ! image.isSingleChannel())
        return image.getBounds();

    const juce::Image::BitmapData px (image, juce::Image::BitmapData::readOnly);
    // In an ARGB pixel the alpha byte sits at its own offset; a single-channel pixel is one byte.
    const int alphaOffset = image.isSingleChannel() ? 0 : (int) juce::PixelARGB::indexA;
    // Start as an inverted box, so any ink pixel found narrows it, and right stays below 0 when
    // none is found.
    int left = px.width, right = -1, top = px.height, bottom = -1;

    for (int y = 0; y < px.height; ++y)
    {
        const auto* line = px.getLinePointer (y) + alphaOffset;

        for (int x = 0; x < px.width; ++x)
        {
            if (line[x * px.pixelStride] != 0)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                // Rows are scanned top to bottom, so the latest row with ink is always the lowest
                // and needs no jmax.
                bottom = y;
            }
        }
    }

    if (right < 0)
        return {};

    return { left, top, right - left + 1, bottom - top + 1 };
}

float smootherStep (float u) noexcept
{
    u = juce::jlimit (0.0f, 1.0f, u);
    // Computes 6u⁵ − 15u⁴ + 10u³: 0 at 0, 0.5 at 0.5, 1 at 1, with flat slope and curvature at
    // both ends, so the fades start and stop without a jolt.
    return u * u * u * (u * (6.0f * u - 15.0f) + 10.0f);
}
} // namespace

DiceButton::DiceButton()
    : juce::Button ("DICE")
{
    setTooltip ("Roll a new patch");
    // Seeded before the timer starts, so the first step measures from construction rather than
    // from clock zero.
    lastTick = qv::Clock::nowMs();
    startTimer (16);
}

DiceButton::~DiceButton()
{
    stopTimer();
}

void DiceButton::setMark (const juce::Image& image)
{
    mark = image;
    markArea = {};

    if (image.isValid())
    {
        markArea = inkBounds (image);

        if (markArea.isEmpty())
            markArea = image.getBounds();
    }

    makeMarkLevels();

    repaint();
}

void DiceButton::makeMarkLevels()
{
    markLevels.clear();
    // The pixel data and area are recorded so paintButton can tell when the owner has swapped
    // either one since.
    markLevelsSource = mark.getPixelData();
    markLevelsArea = markArea;

    if (! mark.isValid())
        return;

    const auto source = markArea.getWidth() >= 1 && markArea.getHeight() >= 1 ? markArea : mark.getBounds();
    markLevels.push_back (mark.getClippedImage (source));

    // Halving stops once the longer side is 8 px or less, so the chain is finite even for a 1 px
    // mark.
    while (juce::jmax (markLevels.back().getWidth(), markLevels.back().getHeight()) > 8)
        markLevels.push_back (qv::halvedImage (markLevels.back()));
}

bool DiceButton::hitTest (int x, int y)
{
    return qv::insideCentredSquare (*this, x, y, hitSize);
}

float DiceButton::markAmountAt (float t) noexcept
{
    if (t < 5.8f)
        return 0.0f;

    if (t < 7.9f)
        return smootherStep ((t - 5.8f) / 2.1f);

    if (t < 13.9f)
        return 1.0f;

    return 1.0f - smootherStep ((t - 13.9f) / 2.1f);
}

void DiceButton::timerCallback()
{
    if (! qv::isShowingOnScreen (*this))
        return;

    const auto dt = qv::animationStep (lastTick);
    pulsePhase = qv::wrapPhase (pulsePhase + dt / 3.4f);
    hue = qv::wrapPhase (hue + dt / 17.0f);
    // 0.314159274 is 2π/20, one full turn every 20 s.
    angle += dt * 0.314159274f;

    cycleTime += dt;

    // fmod instead of subtracting 16, so a long gap also lands inside the cycle: 40 s becomes 8 s.
    if (cycleTime >= 16.0f)
        cycleTime = std::fmod (cycleTime, 16.0f);

    markAmount = markAmountAt (cycleTime);
    // Starting from 1, the flash reaches 0 after about 0.37 s.
    flash = juce::jmax (0.0f, flash - 2.7f * dt);
    repaint();
}

void DiceButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    // The raised sine lies in 0..1; the power of 1.7 keeps the low part of each breath longer and
    // the peak shorter.
    const auto pulse = std::pow (0.5f + 0.5f * std::sin (juce::MathConstants<float>::twoPi * pulsePhase), 1.7f);
    const auto base = juce::Colour::fromHSV (std::fmod (hue, 1.0f), 0.62f, 1.0f, 1.0f);
    const auto gain = down ? 1.8f : over ? 1.45f : 1.0f;

    const juce::Point<float> c ((float) getWidth() / 2.0f, (float) getHeight() / 2.0f);
    const auto r = (float) juce::jmin (getWidth(), getHeight()) / 2.0f;
    const auto glow = gain * (0.1f * flash + 0.315f * pulse + 0.045f);

    if (r > 1.0f && glow > 0.0005f)
        drawSoftGlow (g, c, r, base, juce::jmin (glow, 1.0f));

    const auto body = (over || down) ? base.brighter (0.4f).withAlpha ((juce::uint8) 0xff)
                                     : qv::withAlphaClamped (base.withMultipliedSaturation (0.8f)
                                                                 .withMultipliedBrightness (0.7f + 0.44f * pulse),
                                                             0.56f + 0.42f * pulse);

    // Without a valid mark, m stays 0 and only the die is drawn.
    const auto m = mark.isValid() ? markAmount : 0.0f;
    const auto rotation = juce::AffineTransform::rotation (angle, c.x, c.y);

    if (1.0f - m > 0.0f)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (rotation);
        g.setColour (body.withMultipliedAlpha (1.0f - m));

        // The five face: corner, pip diameter and pip offset are 0.2, 0.23 and 0.24 of the side.
        const auto side = faceSide;
        g.drawRoundedRectangle (juce::Rectangle<float> (side, side).withCentre (c), 0.2f * side, 1.3f);

        const auto pip = 0.23f * side;
        const auto offset = 0.24f * side;

        for (const auto& d : { juce::Point<float>(), juce::Point<float> (-offset, -offset), juce::Point<float> (offset, -offset),
                               juce::Point<float> (-offset, offset), juce::Point<float> (offset, offset) })
            g.fillEllipse (juce::Rectangle<float> (pip, pip).withCentre (c + d));
    }

    if (m > 0.0f)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setColour (body.withMultipliedAlpha (m));
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

        // The owner may also set mark and markArea directly.
        if (mark.getPixelData() != markLevelsSource || markArea != markLevelsArea || markLevels.empty())
            makeMarkLevels();

        const auto source = markArea.getWidth() >= 1 && markArea.getHeight() >= 1 ? markArea : mark.getBounds();
        const auto s = juce::jmin (faceSide / (float) source.getWidth(), faceSide / (float) source.getHeight());

        // The smallest level still at least as large as the mark appears on the display.
        const auto onDisplay = s * g.getInternalContext().getPhysicalPixelScaleFactor();
        size_t level = 0;

        // Level k is about 2^-k of the source size. At a drawn scale of 0.0303 (480 px shown at
        // 14.56), 2^-5 = 0.031 still qualifies and 2^-6 does not, so level 5 is used: about 15 px.
        while (level + 1 < markLevels.size() && std::ldexp (1.0f, -(int) (level + 1)) >= onDisplay)
            ++level;

        const auto& picture = markLevels[level];
        const auto pw = (float) picture.getWidth(), ph = (float) picture.getHeight();
        // The picture is centred on the origin and scaled so that any level covers the source's
        // drawn size. It is then moved to the centre and turned with the die.
        const auto placed = juce::AffineTransform::translation (-0.5f * pw, -0.5f * ph)
                                .scaled (s * (float) source.getWidth() / pw, s * (float) source.getHeight() / ph)
                                .translated (c)
                                .followedBy (rotation);

        g.drawImageTransformed (picture, placed, true);
    }
}
