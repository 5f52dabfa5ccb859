#include "CurveComponent.h"

#include "Phosphor.h"

#include <cmath>

namespace
{
// The secondary click that removes a point: control, option or the right button.
constexpr int removeModifiers = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier
                              | juce::ModifierKeys::rightButtonModifier;

bool isRemoveClick (const juce::MouseEvent& e) noexcept
{
    return (e.mods.getRawFlags() & removeModifiers) != 0;
}

// Inner spans used as divisors: a view with no inner area still maps positions without failing.
float divisor (float span) noexcept
{
    return span > 1.0f ? span : 1.0f;
}
} // namespace

CurveComponent::CurveComponent() = default;
CurveComponent::~CurveComponent() = default;

//==============================================================================
juce::Point<float> CurveComponent::Geometry::toScreen (float x, float y) const noexcept
{
    return { pad + iw * juce::jlimit (0.0f, 1.0f, x), pad + ih * (1.0f - juce::jlimit (0.0f, 1.0f, y)) };
}

CurveComponent::Geometry CurveComponent::geometry() const noexcept
{
    Geometry geo;
    geo.large = getHeight() >= largeFromHeight;
    geo.pad = geo.large ? 7.0f : 5.2f;
    geo.iw = juce::jmax (0.0f, (float) getWidth() - 2.0f * geo.pad);
    geo.ih = juce::jmax (0.0f, (float) getHeight() - 2.0f * geo.pad);
    geo.grabRadius = geo.large ? 13.0f : 8.32f;
    geo.pointRadius = geo.large ? 5.0f : 3.2f;
    return geo;
}

juce::Rectangle<int> CurveComponent::playheadStrip (float position) const noexcept
{
    const auto w = getWidth();
    // Limited first, so a wild position cannot overflow the column arithmetic.
    const auto x = juce::jlimit (-64.0f, (float) w + 64.0f, geometry().columnX (position));
    const auto column = (int) std::floor (x);
    const auto x0 = juce::jmax (0, column - 8);
    const auto x1 = juce::jmin (w, column + 10);

    if (x1 <= x0 || getHeight() <= 0)
        return {};

    return { x0, 0, x1 - x0, getHeight() };
}

int CurveComponent::nodeAt (juce::Point<float> position) const
{
    const auto geo = geometry();

    for (int i = 0; i < pointCount(); ++i)
    {
        const auto& p = curve.points[(size_t) i];

        if (geo.toScreen (p.x, p.y).getDistanceFrom (position) <= geo.grabRadius)
            return i;
    }

    return -1;
}

int CurveComponent::segmentAt (juce::Point<float> position) const
{
    const auto geo = geometry();
    const auto u = (position.x - geo.pad) / divisor (geo.iw);

    if (! (u >= 0.0f && u <= 1.0f))
        return -1;

    const auto traceY = geo.toScreen (u, curve.valueAt (u)).y;

    if (std::abs (traceY - position.y) > juce::jmax (10.0f, 0.14f * (float) getHeight()))
        return -1;

    for (int s = 0; s + 1 < pointCount(); ++s)
        if (curve.points[(size_t) s].x <= u && u <= curve.points[(size_t) s + 1].x)
            return s;

    return -1;
}

//==============================================================================
void CurveComponent::setPlayhead (float position)
{
    // A broken value from the engine is skipped rather than drawn.
    if (! std::isfinite (position))
        return;

    if (playhead < 0.0f)
    {
        playhead = position;

        if (const auto strip = playheadStrip (position); ! strip.isEmpty())
            repaint (strip);

        return;
    }

    if (std::abs (position - playhead) * (float) juce::jmax (getWidth(), 1) < 0.25f)
        return;

    const auto old = playhead;
    playhead = position;

    if (const auto strip = playheadStrip (old); ! strip.isEmpty())
        repaint (strip);

    if (const auto strip = playheadStrip (position); ! strip.isEmpty())
        repaint (strip);
}

void CurveComponent::setCurve (const qv::Curve& newCurve)
{
    curve = newCurve;
    repaint();
}

void CurveComponent::setGrid (int columns, int rows)
{
    gridColumns = columns;
    gridRows = rows;
    repaint();
}

void CurveComponent::edited()
{
    curve.sort();
    repaint();

    if (onChange)
        onChange (curve);
}

//==============================================================================
void CurveComponent::mouseMove (const juce::MouseEvent& e)
{
    const auto point = nodeAt (e.position);
    const auto segment = point >= 0 ? -1 : segmentAt (e.position);

    if (point != hoverPoint || segment != hoverSegment)
    {
        hoverPoint = point;
        hoverSegment = segment;
        repaint();
    }
}

void CurveComponent::mouseExit (const juce::MouseEvent&)
{
    if (hoverPoint >= 0 || hoverSegment >= 0)
    {
        hoverPoint = hoverSegment = -1;
        repaint();
    }
}

void CurveComponent::mouseDown (const juce::MouseEvent& e)
{
    dragPoint = dragSegment = -1;
    const auto n = pointCount();

    if (const auto i = nodeAt (e.position); i >= 0)
    {
        if (! isRemoveClick (e))
        {
            dragPoint = i;
            return;
        }

        // The end points stay, and so a curve keeps at least two points.
        if (i > 0 && i < n - 1)
        {
            for (int k = i; k < n - 1; ++k)
                curve.points[(size_t) k] = curve.points[(size_t) k + 1];

            curve.points[(size_t) n - 1] = {};
            curve.numPoints = n - 1;
            edited();
        }

        return;
    }

    if (const auto s = segmentAt (e.position); s >= 0)
    {
        dragSegment = s;
        dragStartY = e.position.y;
        dragStartBend = curve.points[(size_t) s].bend;
    }
}

void CurveComponent::mouseDrag (const juce::MouseEvent& e)
{
    const auto geo = geometry();
    const auto n = pointCount();

    // The owner may have replaced the curve since the press.
    if (dragPoint >= 0 && dragPoint < n)
    {
        const auto i = dragPoint;
        auto& p = curve.points[(size_t) i];
        p.y = juce::jlimit (0.0f, 1.0f, 1.0f - (e.position.y - geo.pad) / divisor (geo.ih));

        if (i == 0)
        {
            p.x = 0.0f;
        }
        else if (i == n - 1)
        {
            p.x = 1.0f;
        }
        else
        {
            // An inner point stays a little way inside its neighbours, so it never passes them.
            const auto nx = (e.position.x - geo.pad) / divisor (geo.iw);
            const auto lo = curve.points[(size_t) i - 1].x + 0.002f;
            const auto hi = curve.points[(size_t) i + 1].x - 0.002f;
            p.x = nx < lo ? lo : juce::jmin (nx, hi);
        }

        edited();
    }
    else if (dragSegment >= 0 && dragSegment < n - 1)
    {
        // The whole height (at least 40 px) bends by 2.5, and the segment bows the way the pointer
        // goes. A positive bend holds the start value longer, which bows a falling segment up but
        // a rising one down: there the drag's sign turns, the stored bend keeps its meaning.
        const auto rising = curve.points[(size_t) dragSegment + 1].y > curve.points[(size_t) dragSegment].y;
        const auto change = (dragStartY - e.position.y) / juce::jmax ((float) getHeight(), 40.0f) * 2.5f
                            * (rising ? -1.0f : 1.0f);
        curve.points[(size_t) dragSegment].bend = juce::jlimit (-1.0f, 1.0f, dragStartBend + change);
        edited();
    }
}

void CurveComponent::mouseUp (const juce::MouseEvent&)
{
    dragPoint = dragSegment = -1;
    repaint();
}

void CurveComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Two quick secondary clicks are two removals, not a removal and an added point.
    if (isRemoveClick (e) || nodeAt (e.position) >= 0)
        return;

    if (const auto s = segmentAt (e.position); s >= 0 && std::abs (curve.points[(size_t) s].bend) > 0.0001f)
    {
        curve.points[(size_t) s].bend = 0.0f;
        edited();
        return;
    }

    const auto n = pointCount();

    if (n >= qv::Curve::maxPoints)
        return;

    const auto geo = geometry();
    const auto nx = juce::jlimit (0.001f, 0.999f, (e.position.x - geo.pad) / divisor (geo.iw));
    const auto ny = juce::jlimit (0.001f, 1.0f, 1.0f - (e.position.y - geo.pad) / divisor (geo.ih));

    auto at = n;
    for (int k = 0; k < n; ++k)
    {
        if (curve.points[(size_t) k].x > nx)
        {
            at = k;
            break;
        }
    }

    for (int k = n; k > at; --k)
        curve.points[(size_t) k] = curve.points[(size_t) k - 1];

    // Splitting a bent segment keeps its bend on both halves.
    curve.points[(size_t) at] = { nx, ny, at > 0 ? curve.points[(size_t) at - 1].bend : 0.0f };
    curve.numPoints = n + 1;
    edited();
}

//==============================================================================
void CurveComponent::paintTrace (juce::Graphics& g, const Geometry& geo, juce::Colour trace)
{
    const auto samples = juce::jmax (32, (int) geo.iw);

    // A play-head repaint clips to a narrow strip; building and stroking the whole trace for it
    // would cost more than everything else together. Only the samples that can reach the clip are
    // used: a vertex's mitered joint reaches at most 3 stroke widths (9 px) from it, so a margin
    // of 12 px leaves every pixel inside the clip as the whole trace draws it.
    const auto clip = g.getClipBounds().toFloat();
    constexpr float margin = 12.0f;
    const auto perSample = geo.iw / (float) samples;
    auto first = 0, last = samples;

    if (perSample > 0.0f)
    {
        first = juce::jlimit (0, samples, (int) std::floor ((clip.getX() - margin - geo.pad) / perSample));
        last = juce::jlimit (0, samples, (int) std::ceil ((clip.getRight() + margin - geo.pad) / perSample));
    }

    juce::Path line;
    line.preallocateSpace (3 * (last - first + 1) + 8);

    for (int k = first; k <= last; ++k)
    {
        const auto u = (float) k / (float) samples;
        const auto p = geo.toScreen (u, curve.valueAt (u));

        if (k == first)
            line.startNewSubPath (p);
        else
            line.lineTo (p);
    }

    const auto bottom = geo.pad + geo.ih;
    auto fill = line;
    fill.lineTo (geo.pad + geo.iw * (float) last / (float) samples, bottom);
    fill.lineTo (geo.pad + geo.iw * (float) first / (float) samples, bottom);
    fill.closeSubPath();

    g.setColour (trace.withAlpha ((juce::uint8) 0x1d));
    g.fillPath (fill);

    g.setColour (trace.withAlpha ((juce::uint8) 0x3b));
    g.strokePath (line, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (trace.withAlpha ((juce::uint8) 0xdb));
    g.strokePath (line, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void CurveComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto w = bounds.getWidth(), h = bounds.getHeight();
    const auto geo = geometry();
    const auto trace = Phosphor::ink.withMultipliedSaturation (0.78f).withMultipliedBrightness (0.86f);
    const auto n = pointCount();

    Phosphor::drawScreenBloom (g, bounds, 0.8f);

    juce::ColourGradient face (Phosphor::faceTop, { w * 0.5f, 0.0f }, Phosphor::faceBottom, { w * 0.5f, h }, false);
    face.addColour (0.55, Phosphor::faceMid);
    g.setGradientFill (face);
    g.fillRoundedRectangle (bounds, 4.0f);

    // The grid at half its palette alpha.
    g.setColour (Phosphor::grid.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (Phosphor::grid.getAlpha() / 2.0))));

    if (geo.ih > 0.0f)
        for (int i = 1; i < gridColumns; ++i)
            g.fillRect (juce::Rectangle<float> ((float) (int) (geo.pad + (float) i * geo.iw / (float) gridColumns), geo.pad, 1.0f, geo.ih));

    if (geo.iw > 0.0f)
        for (int j = 1; j < gridRows; ++j)
            g.fillRect (juce::Rectangle<float> (geo.pad, (float) (int) (geo.pad + (float) j * geo.ih / (float) gridRows), geo.iw, 1.0f));

    paintTrace (g, geo, trace);

    if (playhead >= 0.0f)
    {
        const auto p = juce::jlimit (0.0f, 1.0f, playhead);
        g.setColour (trace.withAlpha ((juce::uint8) 0x57));
        g.fillRect (juce::Rectangle<float> (geo.columnX (playhead) - 0.5f, geo.pad, 1.0f, geo.ih));
        g.setColour (trace);
        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (geo.toScreen (p, curve.valueAt (p))));
    }

    const auto r = geo.pointRadius;

    for (int i = 0; i < n; ++i)
    {
        const auto& point = curve.points[(size_t) i];
        const auto at = geo.toScreen (point.x, point.y);
        const auto lit = i == hoverPoint || i == dragPoint;

        g.setColour (lit ? juce::Colours::white : trace);
        g.fillEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (at));

        if (lit)
        {
            g.setColour (Phosphor::ink.withAlpha ((juce::uint8) 0x59));
            g.drawEllipse (juce::Rectangle<float> (4.0f * r, 4.0f * r).withCentre (at), 1.2f);
        }
    }

    if (hoverSegment >= 0 && hoverSegment < n - 1 && dragPoint < 0)
    {
        const auto m = juce::jlimit (0.0f, 1.0f, (curve.points[(size_t) hoverSegment].x + curve.points[(size_t) hoverSegment + 1].x) * 0.5f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x8c));
        g.drawEllipse (juce::Rectangle<float> (2.2f * r, 2.2f * r).withCentre (geo.toScreen (m, curve.valueAt (m))), 1.3f);
    }

    if (w > 0.0f)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x24));

        for (int y = 0; (float) y < h; y += 3)
            g.fillRect (0.0f, (float) y, w, 1.0f);
    }

    // No dither over this screen: the scan lines already break up the face gradient's steps.
    Phosphor::drawScreenEdgeFade (g, bounds, 4.0f, 10.0f, 0.86f);

    g.setColour (Phosphor::ink.withAlpha ((juce::uint8) 0x0e));
    g.drawRoundedRectangle ({ 0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f) }, 4.0f, 1.0f);
}
