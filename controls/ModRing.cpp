/*
 * Draws and drives the modulation ring, reading every value through its std::function callbacks at
 * paint or event time. Static helpers map a 0..1 position to an angle and a point on a 288-degree
 * arc, derive the swept range and glow bands, and turn vertical drag distance into an amount.
 * paint builds the track, halo, bands, glow and dot from these helpers. The mouse handlers keep
 * hover, dragging and dragReported in step, so onDragStart and onDragEnd come in pairs, and
 * reportLabel fires onLabelShown only on a change. drawHalo keeps up to four rendered halo images,
 * reused on an exact match and evicted least recently used.
 */
#include "ModRing.h"

#include "Phosphor.h"
#include "QuorLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// The audio thread publishes some of these values; a broken one costs a frame, never a NaN in
// the drawing or in the amount that a drag writes back.
float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

float unit (float value) noexcept
{
    // NaN and infinities map to 0 before the clamp, so inkAt(float) never passes an out-of-range
    // alpha.
    return juce::jlimit (0.0f, 1.0f, finiteOr (value, 0.0f));
}

juce::Colour inkAt (juce::uint8 alpha)
{
    return Phosphor::ink.withAlpha (alpha);
}

juce::Colour inkAt (float alpha)
{
    return Phosphor::ink.withAlpha (unit (alpha));
}

juce::Path arc (juce::Point<float> centre, float r, float from, float to)
{
    juce::Path p;
    // Positions go through angleOf, so an arc from 0 to 1 is the whole track, and positions
    // outside 0..1 are clamped onto it.
    p.addCentredArc (centre.x, centre.y, r, r, 0.0f, ModRing::angleOf (from), ModRing::angleOf (to), true);
    return p;
}

// A band is brightest on the ring line and fades to nothing at both of its edges.
void drawBand (juce::Graphics& g, juce::Point<float> c, float ringR, const ModRing::Band& band)
{
    // A modulation band whose window lies wholly outside the range ends up with from >= to and is
    // skipped here.
    if (! band.isDrawn())
        return;

    const auto outer = ringR + band.width, inner = ringR - band.width;
    juce::Path sector;
    // The outer arc runs from..to and the inner one back to..from, so together they close into one
    // annular sector.
    sector.addCentredArc (c.x, c.y, outer, outer, 0.0f, ModRing::angleOf (band.from), ModRing::angleOf (band.to), true);
    sector.addCentredArc (c.x, c.y, inner, inner, 0.0f, ModRing::angleOf (band.to), ModRing::angleOf (band.from), false);
    sector.closeSubPath();

    // Radial gradient about the knob centre: transparent at the centre and inner edge, peak alpha
    // at ringR, transparent again at the outer radius. Example: ringR 34.5 with width 7.5 puts
    // stops at 27/42 ≈ 0.64 and 34.5/42 ≈ 0.82.
    juce::ColourGradient gradient (inkAt (0.0f), c, inkAt (0.0f), { c.x, c.y - outer }, true);
    gradient.addColour (juce::jlimit (0.02f, 0.96f, inner / outer), inkAt (0.0f));
    gradient.addColour (juce::jlimit (0.03f, 0.97f, ringR / outer), inkAt (band.alpha));
    g.setGradientFill (gradient);
    g.fillPath (sector);
}
} // namespace

ModRing::ModRing()
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

ModRing::~ModRing() = default;

//==============================================================================
float ModRing::angleOf (float position) noexcept
{
    // Example: position 0 gives 1.2π (216°, lower left), 0.5 gives 2π (twelve o'clock), and 1
    // gives 2.8π (144° after a full turn, lower right). Inputs are clamped first.
    return 1.2f * pi + 1.6f * pi * juce::jlimit (0.0f, 1.0f, position);
}

juce::Point<float> ModRing::pointOn (juce::Point<float> centre, float ringR, float position) noexcept
{
    const auto a = angleOf (position);
    // Sine for x and minus cosine for y, because angles run clockwise from twelve o'clock and
    // screen y grows downwards.
    return { centre.x + ringR * std::sin (a), centre.y - ringR * std::cos (a) };
}

ModRing::Range ModRing::rangeOf (float base, float amount, bool bipolar) noexcept
{
    // Bipolar ranges are symmetric about base. Example: base 0.5 with amount -0.3 gives 0.2..0.8.
    if (bipolar)
        return { juce::jlimit (0.0f, 1.0f, base - std::abs (amount)), juce::jlimit (0.0f, 1.0f, base + std::abs (amount)) };

    // Unipolar ranges extend only downwards for a negative amount and only upwards for a positive
    // one. Example: base 0.5 with amount -0.3 gives 0.2..0.5; base 0.9 with amount 0.3 gives
    // 0.9..1.
    return { juce::jlimit (0.0f, 1.0f, base + juce::jmin (amount, 0.0f)),
             juce::jlimit (0.0f, 1.0f, base + juce::jmax (amount, 0.0f)) };
}

std::array<ModRing::Band, 3> ModRing::glowBands (Range range, float mod, float activity, float emphasis) noexcept
{
    // Activity 0..1 maps level to 0.34..1, and level2 to 0.67..1, so the modulation bands never
    // fall below two thirds strength.
    const auto level = 0.34f + 0.66f * activity;
    const auto level2 = 0.5f + 0.5f * level;
    // Ordering the ends lets a Range with swapped lo and hi still give bands with from < to.
    const auto lo = juce::jmin (range.lo, range.hi), hi = juce::jmax (range.lo, range.hi);

    // Half widths are 7.5, 7 and 4 px. The two modulation bands cover ±0.115 and ±0.0345 of
    // position about mod, clipped to the range.
    return { { { lo, hi, 7.5f, 0.2f * level * emphasis },
               { juce::jmax (mod - 0.115f, lo), juce::jmin (mod + 0.115f, hi), 7.0f, 0.13f * level2 * emphasis },
               { juce::jmax (mod - 0.0345f, lo), juce::jmin (mod + 0.0345f, hi), 4.0f, 0.29f * level2 * emphasis } } };
}

juce::String ModRing::labelText (float amount, bool bypassed)
{
    if (bypassed)
        return "OFF";

    // Example: amount -0.347 gives "-35%", and a non-finite amount shows "0%".
    return juce::String (juce::roundToInt (finiteOr (amount, 0.0f) * 100.0f)) + "%";
}

float ModRing::draggedAmount (float startAmount, int dy) noexcept
{
    // Upward motion (negative dy) raises the amount, and 140 px moves it by 2, which is 70 px per
    // unit. Example: start 0.2 with dy -35 gives 0.7. The result is clamped to -1..1.
    return juce::jlimit (-1.0f, 1.0f, startAmount + 2.0f * ((float) dy / -140.0f));
}

//==============================================================================
bool ModRing::assigned() const
{
    return isAssigned && isAssigned();
}

float ModRing::amountNow() const
{
    return getAmount ? finiteOr (getAmount(), 0.0f) : 0.0f;
}

bool ModRing::hitTest (int x, int y)
{
    if (! assigned())
        return false;

    // Only a band from radius+0.5 to radius+9 px from the centre takes the mouse (30.5..39 px at
    // radius 30), so clicks on the knob inside or the space outside pass through.
    const auto d = std::hypot (getWidth() * 0.5f - (float) x, getHeight() * 0.5f - (float) y);
    return d >= radius + 0.5f && d <= radius + 9.0f;
}

void ModRing::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    reportLabel();
    repaint();
}

void ModRing::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    reportLabel();
    repaint();
}

void ModRing::mouseDown (const juce::MouseEvent& e)
{
    // On Linux and Windows the secondary click is the right button, and a control-click counts
    // as one too, as it does on a Mac.
    constexpr int menuClick = juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier;

    // A drag whose release never came ends before anything new starts.
    endDrag();

    // With neither the right button nor control held, a plain press arms a drag.
    if ((e.mods.getRawFlags() & menuClick) == 0)
    {
        // The drag is relative to the amount read once at the press, so amounts written during the
        // drag do not compound.
        dragStartAmount = amountNow();
        dragging = true;
        reportLabel();
        return;
    }

    // A menu click clears the drag state before showMenu runs.
    dragging = false;
    reportLabel();

    if (showMenu)
        showMenu();
}

void ModRing::mouseDrag (const juce::MouseEvent& e)
{
    // Drags that began as a menu click, or with no setAmount, do nothing.
    if (! dragging || ! setAmount)
        return;

    // onDragStart waits for the first real motion, so a press that never moves reports no gesture.
    if (! dragReported)
    {
        dragReported = true;
        if (onDragStart)
            onDragStart();
    }

    // Working from the total distance since the press, rather than from the previous event, keeps
    // the amount locked to the pointer.
    setAmount (draggedAmount (dragStartAmount, e.getDistanceFromDragStartY()));
    repaint();
}

void ModRing::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

void ModRing::endDrag()
{
    dragging = false;

    // std::exchange clears dragReported before onDragEnd runs, so a second endDrag, even from
    // inside the callback, cannot report the end twice.
    if (std::exchange (dragReported, false) && onDragEnd)
        onDragEnd();

    reportLabel();
}

void ModRing::mouseDoubleClick (const juce::MouseEvent&)
{
    // The label is re-reported afterwards because clearing the link can leave the ring unassigned,
    // which hides the label.
    if (clearLink)
        clearLink();

    reportLabel();
}

bool ModRing::showsLabel() const
{
    return (hover || dragging) && assigned();
}

void ModRing::reportLabel()
{
    const auto shown = showsLabel();

    // Only a change is reported, so repeated enters, exits and drag ends do not call onLabelShown
    // again.
    if (shown != labelReported)
    {
        labelReported = shown;

        if (onLabelShown)
            onLabelShown (shown);
    }
}

//==============================================================================
void ModRing::paintLabel (juce::Graphics& g, const juce::String& text, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (QuorLookAndFeel::panelFont (9.0f, true, 0.06f));

    if (labelArea.isEmpty())
        g.drawText (text, getLocalBounds(), juce::Justification::centredBottom, false);
    else
        g.drawText (text, labelArea, juce::Justification::centred, false);
}

void ModRing::drawHalo (juce::Graphics& g, const juce::ColourGradient& gradient, juce::Rectangle<float> disc)
{
    // Filled into a clear image of device pixels and blended over in one step, a gradient gives
    // the pixels it gives when filled in place; where device pixels do not fall on whole
    // component pixels the image would be resampled, so the gradient is filled in place there.
    const auto whole = Phosphor::wholePixelScale (g);

    // Zero means there is no whole scale, so nothing is cached and the gradient is filled directly
    // on every frame.
    if (whole == 0)
    {
        g.setGradientFill (gradient);
        g.fillEllipse (disc);
        return;
    }

    const auto scale = (float) whole;
    // A cached layer is reused only when gradient, disc, scale and the image size for the current
    // component size all match exactly. A resize or a new activity level therefore renders a fresh
    // image.
    auto* layer = std::find_if (halos.begin(), halos.end(), [&] (const HaloLayer& h)
    {
        return h.image.isValid() && h.scale == scale && h.disc == disc && h.gradient == gradient
            && h.image.getWidth() == (int) scale * getWidth() && h.image.getHeight() == (int) scale * getHeight();
    });

    if (layer == halos.end())
    {
        // With no match, the least recently used of the four slots is overwritten; slots never
        // used still have lastUse 0 and are taken first.
        layer = std::min_element (halos.begin(), halos.end(),
                                  [] (const HaloLayer& a, const HaloLayer& b) { return a.lastUse < b.lastUse; });
        layer->gradient = gradient;
        layer->disc = disc;
        layer->scale = scale;
        // A cleared, device-sized image; jmax keeps it at least 1×1 for a zero-size component.
        layer->image = juce::Image (juce::Image::ARGB, juce::jmax (1, (int) scale * getWidth()),
                                    juce::jmax (1, (int) scale * getHeight()), true);
        juce::Graphics lg (layer->image);
        lg.addTransform (juce::AffineTransform::scale (scale));
        lg.setGradientFill (gradient);
        lg.fillEllipse (disc);
    }

    // The rising counter orders the slots for eviction.
    layer->lastUse = ++haloUses;
    juce::Graphics::ScopedSaveState state (g);
    // Images are drawn at the opacity of the current colour.
    g.setOpacity (1.0f);
    // Drawing back at 1/scale lays each image pixel onto one device pixel.
    g.drawImageTransformed (layer->image, juce::AffineTransform::scale (1.0f / scale));
}

void ModRing::paint (juce::Graphics& g)
{
    if (! assigned())
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Each value is read once per paint; a non-finite modulated value falls back to base, so the
    // glow sits at the knob's own position.
    const auto base = getBasePosition ? finiteOr (getBasePosition(), 0.0f) : 0.0f;
    const auto amount = amountNow();
    const auto mod = getModulatedValue ? finiteOr (getModulatedValue(), base) : base;
    const auto bypassed = isLinkBypassed && isLinkBypassed();
    const auto bipolar = isBipolar && isBipolar();
    const auto active = hover || dragging;

    const juce::Point<float> c (getWidth() * 0.5f, getHeight() * 0.5f);
    const auto ringR = ringRadius (radius);

    // The whole track, faint.
    g.setColour (inkAt ((juce::uint8) (hover ? 0x2e : 0x1a)));
    g.strokePath (arc (c, ringR, 0.0f, 1.0f), juce::PathStrokeType (hover ? 2.6f : 1.8f, juce::PathStrokeType::curved,
                                                                    juce::PathStrokeType::rounded));

    const auto range = rangeOf (base, amount, bipolar);
    const auto rangePath = arc (c, ringR, range.lo, range.hi);

    // A bypassed link shows only the dashed range and the label; halo, bands, glow and dot are
    // skipped.
    if (bypassed)
    {
        const juce::PathStrokeType dash (1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        const float lengths[] { 3.0f, 3.0f };
        juce::Path dashed;
        // Dashes of 3 px with 3 px gaps along the range arc.
        dash.createDashedStroke (dashed, rangePath, lengths, 2);
        g.setColour (inkAt ((juce::uint8) (hover ? 0x6b : 0x42)));
        g.strokePath (dashed, dash);

        if (active)
            paintLabel (g, labelText (amount, true), inkAt ((juce::uint8) 0x80));

        return;
    }

    // Activity is clamped to 0..1 here, and every glow strength below scales with it.
    const auto act = unit (getActivity ? getActivity() : 0.0f);
    const auto emphasis = active ? 1.0f : 0.8f;

    // The halo: a soft ring of light that peaks on the ring line and dies away outwards.
    {
        // The halo reaches 29 px past the knob radius. With radius 30 and ringR 34.5 that gives
        // outer 59 and the peak stop at f ≈ 0.58.
        const auto outer = radius + 29.0f;
        const auto f = ringR / outer;
        // The peak alpha is 0.17·emphasis at full activity and 0.0272·emphasis at zero.
        const auto g0 = (0.16f + 0.84f * act) * 0.17f * emphasis;
        juce::ColourGradient halo (inkAt (0.0f), c, inkAt (0.0f), { c.x, c.y - outer }, true);
        halo.addColour (juce::jlimit (0.02f, 0.96f, f - 0.2f), inkAt (0.0f));
        halo.addColour (juce::jlimit (0.03f, 0.97f, f), inkAt (g0));

        // Seven stops between ring and edge fall off as exp(-4.4t²): at t = 0.5 the alpha is about
        // 0.33 of the peak, and at t = 7/8 about 0.034.
        for (int k = 1; k <= 7; ++k)
        {
            const auto t = (float) k / 8.0f;
            halo.addColour (juce::jlimit (0.04f, 0.995f, f + (1.0f - f) * t), inkAt (g0 * std::exp (-4.4f * t * t)));
        }

        halo.addColour (0.995, inkAt (0.0f));
        drawHalo (g, halo, { c.x - outer, c.y - outer, 2.0f * outer, 2.0f * outer });
    }

    // This is the same level2 that glowBands computes, handed to dissolveBanding over a square 2
    // px wider on each side than the halo disc.
    const auto level2 = 0.5f + 0.5f * (0.34f + 0.66f * act);

    for (const auto& band : glowBands (range, mod, act, emphasis))
        drawBand (g, c, ringR, band);

    // The glow at the modulated position.
    const auto p = pointOn (c, ringR, mod);
    {
        // The glow radius runs from 12 px idle to 21 px at full activity, and the inner stop keeps
        // 45% of the centre alpha. Example at act 1: r is 21 and the stop is 11/21 ≈ 0.52.
        const auto r = 12.0f + 9.0f * act;
        const auto q = (0.075f + 0.145f * act) * emphasis;
        juce::ColourGradient glow (inkAt (q), p, inkAt (0.0f), { p.x + r, p.y }, true);
        glow.addColour (juce::jlimit (0.05f, 0.9f, (7.0f + 4.0f * act) / r), inkAt (0.45f * q));
        g.setGradientFill (glow);
        g.fillEllipse (p.x - r, p.y - r, 2.0f * r, 2.0f * r);
    }

    const auto side = 2.0f * (radius + 31.0f);
    Phosphor::dissolveBanding (g, juce::Rectangle<float> (side, side).withCentre (c), level2);

    // The range arc and the dot come after all the glows, so no glow covers them.
    g.setColour (inkAt ((juce::uint8) (active ? 0xb8 : 0x80)));
    g.strokePath (rangePath, juce::PathStrokeType (active ? 2.4f : 1.9f, juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));

    // A 5.6 px ink dot under a 4 px near-white core marks the modulated position.
    g.setColour (inkAt (0.34f + 0.26f * act));
    g.fillEllipse (juce::Rectangle<float> (5.6f, 5.6f).withCentre (p));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xeb));
    g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre (p));

    if (active)
        paintLabel (g, labelText (amount, false), Phosphor::ink);
}
