#include "ResponseDisplay.h"

#include "Phosphor.h"
#include "QuorLookAndFeel.h"
#include "ResonatorCurve.h"

namespace
{
constexpr float corner = 5.0f;
constexpr float glide = 0.28f;

// Grid columns at 100 Hz, 1 kHz and 10 kHz along the log axis.
constexpr float gridColumns[] = { 0.23299001f, 0.56632334f, 0.8996567f };

float logFreq (float hz)
{
    return std::log (juce::jmax (hz, 1.0f));
}
} // namespace

void ResponseDisplay::CachedLayer::prepare (int w, int h, float s, std::array<juce::uint32, 3> k,
                                            const std::function<void (juce::Graphics&)>& render)
{
    if (! image.isValid() || w != width || h != height || s != scale || k != key)
    {
        width = w;
        height = h;
        scale = s;
        key = k;
        ++generation;
        image = juce::Image (juce::Image::ARGB, juce::jmax (1, (int) std::ceil ((float) w * s)),
                             juce::jmax (1, (int) std::ceil ((float) h * s)), true);
        juce::Graphics layer (image);
        layer.addTransform (juce::AffineTransform::scale (s));
        render (layer);
    }
}

void ResponseDisplay::CachedLayer::blit (juce::Graphics& g, float opacity) const
{
    // One image pixel per device pixel: a plain blit wherever the display sits on whole pixels.
    // Images are drawn at the opacity of the current colour, so it is set here.
    g.setOpacity (opacity);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
}

void ResponseDisplay::CachedLayer::draw (juce::Graphics& g, int w, int h, float s, std::array<juce::uint32, 3> k,
                                         const std::function<void (juce::Graphics&)>& render, float opacity)
{
    prepare (w, h, s, k, render);
    blit (g, opacity);
}

namespace
{
// The lit face laid over the screen. Where the face is opaque (everywhere but its outermost
// pixels and corners) a blend gives the face's own pixels, so there a copy without alpha is
// drawn, which the renderer copies instead of blending.
void drawLitFace (juce::Graphics& g, const juce::Image& lit, juce::Image& opaque, bool remake,
                  const juce::RectangleList<int>& uncovered, juce::Rectangle<int> bounds, float scale, bool faceOpaque)
{
    const auto whole = Phosphor::wholePixelScale (g);

    if (! faceOpaque || whole == 0 || (float) whole != scale || lit.getWidth() != bounds.getWidth() * whole
        || lit.getHeight() != bounds.getHeight() * whole)
    {
        g.setOpacity (1.0f);
        g.drawImageTransformed (lit, juce::AffineTransform::scale (1.0f / scale));
        return;
    }

    if (remake || ! opaque.isValid() || opaque.getBounds() != lit.getBounds())
        opaque = lit.convertedToFormat (juce::Image::RGB);

    juce::RectangleList<int> inside (bounds);
    inside.subtract (uncovered);
    g.setOpacity (1.0f);

    for (const auto& piece : inside)
        Phosphor::blitImagePart (g, opaque, piece, (float) whole, (float) whole);

    for (const auto& piece : uncovered)
        Phosphor::blitImagePart (g, lit, piece, (float) whole, (float) whole);
}
} // namespace

ResponseDisplay::ResponseDisplay()
    : readoutFont (QuorLookAndFeel::panelFont (9.5f, false, 0.16f))
{
}

void ResponseDisplay::resized()
{
    pathDirty = true;
}

juce::Rectangle<float> ResponseDisplay::plotArea (int width, int height)
{
    return { 12.0f, 14.0f, (float) juce::jmax (width - 24, 0), (float) juce::jmax (height - 28, 0) };
}

juce::String ResponseDisplay::readoutText (float markerHz)
{
    // 999.6 Hz shows as 1000: it reads as 1 kHz does.
    if (markerHz < 1000.0f && juce::roundToInt (markerHz) < 1000)
        return juce::String (juce::roundToInt (markerHz)) + " Hz";

    return juce::String (markerHz / 1000.0f, 2) + " kHz";
}

bool ResponseDisplay::feed (const qv::ResonatorParams& target, const qv::Resonator* resonatorToShow,
                            float resonatorLevel)
{
    targetParams = target;
    resonator = resonatorToShow;
    bool repainted = false;

    auto& shown = shownParams;
    const auto from = logFreq (shown.freq);
    const auto freq = std::exp (from + glide * (logFreq (target.freq) - from));

    if (std::abs (freq - shown.freq) > 0.05f || std::abs (target.res - shown.res) > 0.0004f
        || std::abs (target.damp - shown.damp) > 0.0004f)
    {
        shown.freq = freq;
        shown.res += glide * (target.res - shown.res);
        shown.damp += glide * (target.damp - shown.damp);
        shown.drive = target.drive;
        shown.spread = target.spread;
        pathDirty = true;
        repainted = true;
    }
    else
    {
        // Too small to see: land on the target without drawing the curve again.
        shown = target;
    }

    if (std::abs (resonatorLevel - level) >= 0.003f)
    {
        level = resonatorLevel;
        repainted = true;
    }

    if (repainted)
        repaint();

    return repainted;
}

void ResponseDisplay::rebuildPaths (juce::Rectangle<float> plot)
{
    linePath.clear();
    fillPath.clear();
    pathArea = plot;
    pathDirty = false;

    const auto plotW = plot.getWidth(), plotH = plot.getHeight();

    if (plotW <= 0.0f || plotH <= 0.0f)
        return;

    // One response point per plot column.
    const auto n = juce::jmax (2, (int) plotW);
    linePath.preallocateSpace (3 * (n + 1) + 8);

    for (int i = 0; i <= n; ++i)
    {
        const auto t = (float) i / (float) n;
        const auto v = ResonatorCurve::heightAt (*resonator, t, shownParams);
        const juce::Point<float> p (12.0f + t * plotW, 14.0f + plotH - v * plotH);

        if (i == 0)
            linePath.startNewSubPath (p);
        else
            linePath.lineTo (p);
    }

    fillPath = linePath;
    fillPath.lineTo (plotW + 12.0f, plotH + 14.0f);
    fillPath.lineTo (12.0f, plotH + 14.0f);
    fillPath.closeSubPath();
}

void ResponseDisplay::paint (juce::Graphics& g)
{
    using ResonatorCurve::withAlpha;

    const auto width = getWidth(), height = getHeight();
    const auto w = (float) width, h = (float) height;
    const juce::Rectangle<float> screen (0.0f, 0.0f, w, h);
    const auto plot = plotArea (width, height);
    const auto plotW = plot.getWidth(), plotH = plot.getHeight();
    const auto lv = std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;

    const auto scale = Phosphor::physicalScale (g, 0.25f);

    // The opaque face hides the glow everywhere but outside its rounded corners and along its
    // outermost pixels, so the glow is drawn only there.
    juce::RectangleList<int> uncovered (getLocalBounds());
    uncovered.subtract (getLocalBounds().reduced (2));
    const auto c = (int) corner + 1;
    uncovered.add ({ 0, 0, c, c });
    uncovered.add ({ width - c, 0, c, c });
    uncovered.add ({ 0, height - c, c, c });
    uncovered.add ({ width - c, height - c, c, c });

    // A face of see-through colours would show all of what lies beneath.
    const auto faceOpaque = Phosphor::faceTop.isOpaque() && Phosphor::faceMid.isOpaque()
                         && Phosphor::faceBottom.isOpaque();

    if (paintBeneath != nullptr && isOpaque())
    {
        // Where device pixels fall between the display's pixels, what is beneath is resampled
        // and its pixels depend on where a blit starts: there it is drawn in one go.
        if (! faceOpaque || scale != std::round (scale))
        {
            juce::Graphics::ScopedSaveState state (g);
            paintBeneath (g);
        }
        else
        {
            // Piece by piece: what lies beneath is mostly blitted from images, and a blit under a
            // clip of thin strips around a large hole pays for every row of the hole.
            for (const auto& piece : uncovered)
            {
                juce::Graphics::ScopedSaveState state (g);

                if (g.reduceClipRegion (piece))
                    paintBeneath (g);
            }
        }
    }

    {
        juce::Graphics::ScopedSaveState state (g);

        if (g.reduceClipRegion (uncovered))
            Phosphor::drawScreenBloom (g, screen, lv * 0.45f + 0.55f);
    }

    faceLayer.prepare (width, height, scale,
                       { Phosphor::faceTop.getARGB(), Phosphor::faceMid.getARGB(), Phosphor::faceBottom.getARGB() },
                       [&] (juce::Graphics& layer)
    {
        juce::ColourGradient face (Phosphor::faceTop, w / 2.0f, 0.0f, Phosphor::faceBottom, w / 2.0f, h, false);
        face.addColour (0.55, Phosphor::faceMid);
        layer.setGradientFill (face);
        layer.fillRoundedRectangle (screen, corner);
    });

    // The glow from below is the same gradient at every level but for its strength, so it is
    // kept at full strength and laid over at the level's (below about 0.044 it rounds to nothing).
    if (lv > 0.01f && juce::roundToInt (lv * 0.045f * 255.0f) > 0)
    {
        glowLayer.prepare (width, height, scale, { Phosphor::ink.getARGB(), 0, 0 }, [&] (juce::Graphics& layer)
        {
            layer.setGradientFill ({ Phosphor::ink, plotW / 2.0f + 12.0f, plotH + 14.0f, Phosphor::ink.withAlpha (0.0f),
                                     plotW / 2.0f + 12.0f, 14.0f - 0.25f * plotH, false });
            layer.fillRoundedRectangle (screen, corner);
        });

        // An image is drawn at its colour's eight-bit alpha, so equal bytes draw equal pixels.
        const auto glowAlpha = (int) juce::Colours::black.withAlpha (lv * 0.045f).getAlpha();
        const auto fresh = [&] (const LitFace& f)
        {
            return f.glowAlpha == glowAlpha && f.faceGeneration == faceLayer.generation
                && f.glowGeneration == glowLayer.generation && f.image.isValid();
        };

        auto* lit = std::find_if (litFaces.begin(), litFaces.end(), fresh);

        auto remake = false;

        if (lit == litFaces.end())
        {
            remake = true;
            lit = std::min_element (litFaces.begin(), litFaces.end(),
                                    [] (const LitFace& a, const LitFace& b) { return a.lastUse < b.lastUse; });
            lit->image = faceLayer.image.createCopy();
            lit->glowAlpha = glowAlpha;
            lit->faceGeneration = faceLayer.generation;
            lit->glowGeneration = glowLayer.generation;

            juce::Graphics layer (lit->image);
            layer.setOpacity (lv * 0.045f);
            layer.drawImageAt (glowLayer.image, 0, 0);
        }

        lit->lastUse = ++litFaceUses;
        drawLitFace (g, lit->image, lit->opaque, remake, uncovered, getLocalBounds(), scale, faceOpaque);
    }
    else
    {
        const auto remake = opaqueFaceGeneration != faceLayer.generation;
        opaqueFaceGeneration = faceLayer.generation;
        drawLitFace (g, faceLayer.image, opaqueFace, remake, uncovered, getLocalBounds(), scale, faceOpaque);
    }

    const auto gridAlpha = juce::jmin (255, juce::roundToInt ((float) Phosphor::grid.getAlpha() * (lv * 0.2f + 0.52f)));
    g.setColour (Phosphor::grid.withAlpha ((juce::uint8) gridAlpha));

    if (height > 10)
        for (auto k : gridColumns)
            g.fillRect (juce::Rectangle<float> ((float) (int) (plotW * k + 12.0f), 5.0f, 1.0f, h - 10.0f));

    if (width > 10)
        for (int j = 1; j <= 3; ++j)
            g.fillRect (juce::Rectangle<float> (5.0f, (float) (int) (plotH * (float) j / 4.0f + 14.0f), w - 10.0f, 1.0f));

    const auto markerHz = markerFrequency();

    if (resonator != nullptr)
    {
        if (pathDirty || pathArea != plot)
            rebuildPaths (plot);

        const auto base = Phosphor::ink.withMultipliedSaturation (0.78f).withMultipliedBrightness (0.86f);

        g.setColour (withAlpha (base, lv * 0.07f + 0.085f));
        g.fillPath (fillPath);

        g.setColour (withAlpha (base, lv * 0.13f + 0.14f));
        g.strokePath (linePath, juce::PathStrokeType (lv * 1.5f + 2.8f, juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::rounded));
        g.setColour (withAlpha (base, lv * 0.22f + 0.56f));
        g.strokePath (linePath, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        if (markerHz > 20.0f && markerHz < 20000.0f && plotH > 0.0f)
        {
            g.setColour (withAlpha (base, lv * 0.15f + 0.26f));
            const auto x = (float) (int) (ResonatorCurve::positionOf (markerHz) * plotW + 12.0f);
            g.fillRect (juce::Rectangle<float> (x, 14.0f, 1.0f, plotH));
        }
    }

    // Scan lines, darkened edges and dither: the same over every frame, so laid over as one.
    overlayLayer.draw (g, width, height, scale, {}, [&] (juce::Graphics& layer)
    {
        layer.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x29));

        for (int y = 0; y < height; y += 3)
            layer.fillRect (0, y, width, 1);

        Phosphor::drawScreenEdgeFade (layer, screen, corner, 15.0f, 0.9f);
        Phosphor::dissolveBanding (layer, screen, 0.7f);
    });

    // The readout shows even with no resonator to draw.
    g.setColour (withAlpha (Phosphor::ink, lv * 0.16f + 0.62f));
    g.setFont (readoutFont);
    // The text of a number costs more than drawing it; the marker mostly stands still.
    if (markerHz != readoutHz || readout.isEmpty())
    {
        readoutHz = markerHz;
        readout = readoutText (markerHz);
    }

    g.drawText (readout,
                juce::Rectangle<float> (11.0f, 7.0f, (float) juce::jmax (width - 22, 0), (float) juce::jmax (height - 14, 0)),
                juce::Justification::topRight, false);

    g.setColour (withAlpha (Phosphor::ink, lv * 0.045f + 0.055f));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0), corner, 1.0f);
}
