// Painting: the editor's chassis, the canvas through paintContent, and the envelope meter.
//
// The panel art (background picture, panel backdrops, titles, captions) is costly and changes
// rarely while the canvas repaints many times a second during a roll or a palette switch, so it
// is drawn into two images at the display's pixel density and only blitted afterwards. A key of
// cheap values (density, accent, each knob's alpha and visibility) tells when to draw them again.
#include "PluginEditor.h"

#include "QuorColours.h"

namespace
{
constexpr int canvasWidth = 980;
constexpr int canvasHeight = 876;

// Where the logo goes, and the area its morph may reach.
const juce::Rectangle<float> wordmarkArea (24.0f, 12.0f, 168.0f, 28.0f);
const juce::Rectangle<float> wordmarkBox (20.0f, 8.0f, 176.0f, 36.0f);

// The accent of the hairlines: the palette's ink, a little less saturated and darker.
juce::Colour hairlineAccent()
{
    return Phosphor::ink.withMultipliedSaturation (0.78f).withMultipliedBrightness (0.86f);
}

juce::uint8 alphaByte (float alpha)
{
    return (juce::uint8) juce::roundToInt (255.0f * juce::jlimit (0.0f, 1.0f, alpha));
}

// The renderer intersects the clip with the blitted image's area row by row, so one blit under a
// clip of a few pieces far apart (a ring here, the field there, a play-head strip below) pays for
// every row of the area around them. Tiles that miss the clip are skipped; a tile inside it is
// a plain copy.
void blitUnderClip (juce::Graphics& g, const juce::Image& layer, juce::Rectangle<int> area, float sx, float sy)
{
    if (! g.clipRegionIntersects (area))
        return;

    constexpr int tile = 128;

    if (area.getWidth() <= tile && area.getHeight() <= tile)
    {
        juce::Graphics::ScopedSaveState state (g);

        if (g.reduceClipRegion (area))
            Phosphor::blitImagePart (g, layer, area, sx, sy);

        return;
    }

    const auto wide = area.getWidth() >= area.getHeight();
    const auto half = (wide ? area.getWidth() : area.getHeight()) / 2;
    blitUnderClip (g, layer, wide ? area.withWidth (half) : area.withHeight (half), sx, sy);
    blitUnderClip (g, layer, wide ? area.withTrimmedLeft (half) : area.withTrimmedTop (half), sx, sy);
}

void drawCachedLayer (juce::Graphics& g, const juce::Image& layer, int width, int height)
{
    if (layer.isNull())
        return;

    // The layer has the canvas's device-pixel size, so this lands pixel for pixel (a plain blit).
    // Only the part under the clip is handed on: the renderer prepares its blit over the whole
    // image's area, however little of it is dirty.
    const auto sx = (float) layer.getWidth() / (float) width;
    const auto sy = (float) layer.getHeight() / (float) height;

    // Where device pixels fall between canvas pixels the blit resamples, and its pixels depend on
    // where it starts: that stays one blit. So does a repaint of most of the canvas (opening,
    // a palette switch), which is mostly one piece and would only pay for the tiles.
    const auto clip = g.getClipBounds();

    if (sx != std::round (sx) || sy != std::round (sy) || (juce::int64) clip.getWidth() * clip.getHeight() * 4 >= (juce::int64) width * height * 3)
        Phosphor::blitImagePart (g, layer, clip, sx, sy, 2);
    else
        blitUnderClip (g, layer, clip, sx, sy);
}
} // namespace

// Shows only where the canvas does not cover the window.
void QuorvelAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (QuorColours::chassis);
}

// Hands back the palette that was in place before this window painted.
void QuorvelAudioProcessorEditor::paintOverChildren (juce::Graphics&)
{
    editorPaletteStage.finish();
}

void QuorvelAudioProcessorEditor::Content::paint (juce::Graphics& g)
{
    owner.paintContent (g);
}

void QuorvelAudioProcessorEditor::Content::paintOverChildren (juce::Graphics&)
{
    owner.contentPaletteStage.finish();
}

void QuorvelAudioProcessorEditor::paintContent (juce::Graphics& g)
{
    // The canvas alone (a snapshot of it) paints before its palette stage does.
    const qv::ScopedPhosphorPalette paletteInUse (ownPalette);

    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();

    // The drag's drop ring is drawn over the layers below, so a chip moving from knob to knob
    // leaves the key alone.
    // Whole numbers only: a text of each float would cost more than the rest of a small repaint.
    juce::String key;
    key.preallocateBytes (32 + knobs.size() * 8);
    key << "876:" << juce::roundToInt (s * 1000.0f) << ":" << (int) Phosphor::ink.getARGB();
    for (const auto& k : knobs)
        key << ":" << juce::roundToInt (k->slider.getAlpha() * 100.0f) << (k->slider.isVisible() ? "1" : "0");

    if (key != backdropCacheKey || backdropCache.isNull())
    {
        const auto w = juce::jmax (1, juce::roundToInt ((float) canvasWidth * s));
        const auto h = juce::jmax (1, juce::roundToInt ((float) canvasHeight * s));
        const auto toPixels = juce::AffineTransform::scale ((float) w / (float) canvasWidth,
                                                            (float) h / (float) canvasHeight);
        backdropCache = juce::Image (juce::Image::RGB, w, h, true);
        furnitureCache = juce::Image (juce::Image::ARGB, w, h, true);

        {
            juce::Graphics bg (backdropCache);
            bg.addTransform (toPixels);

            const juce::Rectangle<int> canvas (0, 0, canvasWidth, canvasHeight);
            bg.setGradientFill ({ QuorColours::panelTop, 490.0f, 0.0f, QuorColours::panelBottom, 490.0f,
                                  (float) canvasHeight, false });
            bg.fillRect (canvas);

            if (masterBackground.isValid())
            {
                juce::Graphics::ScopedSaveState state (bg);
                bg.reduceClipRegion (canvas);
                bg.setOpacity (0.88f);
                const auto iw = (float) masterBackground.getWidth();
                const auto ih = (float) masterBackground.getHeight();
                const auto k = juce::jmax ((float) canvasWidth / iw, (float) canvasHeight / ih);
                panelArtReductions.draw (bg, masterBackground,
                                         juce::Rectangle<int> (juce::roundToInt (((float) canvasWidth - iw * k) / 2.0f),
                                                               juce::roundToInt (((float) canvasHeight - ih * k) / 2.0f),
                                                               juce::roundToInt (iw * k), juce::roundToInt (ih * k))
                                             .toFloat());
                bg.setOpacity (1.0f);
            }

            bg.setColour (juce::Colour (0x213c3d3c));
            bg.fillRect (canvas);
        }

        {
            juce::Graphics fg (furnitureCache);
            fg.addTransform (toPixels);
            paintPanelFurniture (fg);
        }

        backdropCacheKey = key;
        wordmarkCache = {};
        flatCache = {};
    }

    const auto cw = content.getWidth();
    const auto ch = content.getHeight();

    // The OpenGL ripple draws the roll over everything while it runs.
    const auto pulsesShown = ! rippleOverlay.isActive()
                          && std::any_of (rollPulses.begin(), rollPulses.end(), [] (const RollPulse& pulse) { return pulse.isRunning(); });

    if (pulsesShown)
    {
        drawCachedLayer (g, backdropCache, cw, ch);

        for (const auto& pulse : rollPulses)
            pulse.paint (g);

        drawCachedLayer (g, furnitureCache, cw, ch);
    }
    else
    {
        if (flatCache.isNull() && backdropCache.isValid())
        {
            flatCache = backdropCache.createCopy();
            juce::Graphics fg (flatCache);
            fg.drawImageAt (furnitureCache, 0, 0);
        }

        drawCachedLayer (g, flatCache, cw, ch);
    }

    // The drop target of a chip dragged over a knob that has a modulation destination.
    if (dragActive && dragHoverKnob != nullptr && dragHoverKnob->dest != qv::ModDest::None)
    {
        const auto r = dragHoverKnob->knobBounds.toFloat();
        g.setColour (Phosphor::ink.withAlpha ((juce::uint8) 0xd9));
        g.drawEllipse (r.getX() - 7.0f, r.getY() - 7.0f, juce::jmax (0.0f, r.getWidth() + 14.0f),
                       juce::jmax (0.0f, r.getHeight() + 14.0f), 2.0f);
    }

    // The wordmark, or the particle morph between it and the label logo during a switch; a
    // repaint elsewhere skips building the morph's paths.
    if (! g.clipRegionIntersects (wordmarkBox.getSmallestIntegerContainer()))
        return;

    const auto drawLogo = [this, &g] (int which, float opacity)
    {
        // On the pixels of the panel layers from the canvas's origin, up to the box's far corner:
        // the logo is reduced onto exactly those pixels and drawn back as the layers are.
        const auto sx = backdropCache.isValid() ? (float) backdropCache.getWidth() / (float) canvasWidth : 1.0f;
        const auto sy = backdropCache.isValid() ? (float) backdropCache.getHeight() / (float) canvasHeight : 1.0f;
        auto& layer = wordmarkCache[(size_t) which];

        if (layer.isNull() && backdropCache.isValid())
        {
            layer = juce::Image (juce::Image::ARGB, juce::jmax (1, (int) std::ceil (wordmarkBox.getRight() * sx)),
                                 juce::jmax (1, (int) std::ceil (wordmarkBox.getBottom() * sy)), true);
            juce::Graphics lg (layer);
            lg.addTransform (juce::AffineTransform::scale (sx, sy));
            qv::drawBrandWordmark (lg, which == 0 ? brandMorph.fromImage : brandMorph.toImage, wordmarkArea, 1.0f);
        }

        if (layer.isNull() || ! (opacity > 0.0f))
            return;

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (wordmarkBox.getSmallestIntegerContainer());
        g.setOpacity (juce::jmin (1.0f, opacity));
        g.drawImageTransformed (layer, juce::AffineTransform::scale (1.0f / sx, 1.0f / sy));
    };

    const auto v = juce::jlimit (0.0f, 1.0f, brandMorph.position);
    const auto& from = brandMorph.fromInk.points;
    const auto& to = brandMorph.toInk.points;

    if (v <= 0.0f || v >= 1.0f || from.empty() || to.empty() || from.size() != to.size())
    {
        drawLogo (v >= 0.5f ? 1 : 0, 1.0f);
        return;
    }

    const auto fade = juce::jmin ((1.0f - v) / 0.09f, v / 0.09f, 1.0f);
    if (v < 0.09f)
        drawLogo (0, 1.0f - fade);
    else if (v > 0.91f)
        drawLogo (1, 1.0f - fade);

    const auto pi = juce::MathConstants<float>::pi;
    const auto swell = std::sin (pi * v);
    const auto streakColour = juce::Colour (0xff6bff9c).interpolatedWith (juce::Colour (0xffff5a5a), v);
    const auto dotColour = juce::Colours::white.interpolatedWith (streakColour, 0.24f * swell);
    const auto radius = juce::jmap (v, brandMorph.fromInk.dotRadius, brandMorph.toInk.dotRadius);

    juce::Path streaks, dots;
    streaks.preallocateSpace ((int) from.size() * 6);
    dots.preallocateSpace ((int) from.size() * 32);

    for (size_t i = 0; i < from.size(); ++i)
    {
        const auto a = from[i];
        const auto d = to[i] - a;
        const auto p = a + d * v;
        const auto ph = p.x * 0.075f + 2.0f * pi * v;
        const juce::Point<float> q (p.x + 2.6f * swell * std::sin (p.y * 0.12f + ph),
                                    p.y + swell * (2.2f * std::sin (ph) + 0.8f * std::sin (1.7f * ph)));

        streaks.startNewSubPath (q);
        streaks.lineTo (q.x + swell * juce::jlimit (-2.8f, 2.8f, 0.1f * d.x), q.y + swell * 0.07f * d.y);

        const auto r = radius * (0.91f + 0.09f * std::cos (pi * q.y));
        dots.addEllipse (q.x - r, q.y - r, 2.0f * r, 2.0f * r);
    }

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (20, 8, 176, 36);
    g.setOrigin (24, 12);

    g.setColour (streakColour.withAlpha (alphaByte (0.12f * swell * fade)));
    g.strokePath (streaks, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (streakColour.withAlpha (alphaByte (0.19f * swell * fade)));
    g.strokePath (streaks, juce::PathStrokeType (0.7f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (dotColour.withAlpha (alphaByte (0.93f * fade)));
    g.fillPath (dots);
}

void QuorvelAudioProcessorEditor::paintPanelFurniture (juce::Graphics& g)
{
    const auto frame = [&g] (juce::Rectangle<int> panel)
    {
        const auto area = panel.toFloat();
        g.setColour (juce::Colour (0x4c0b0c0b));
        g.fillRoundedRectangle (area, 6.0f);

        const auto cx = area.getCentreX();
        g.setGradientFill ({ QuorColours::panelShade.withAlpha ((juce::uint8) 0x38), cx, area.getY(),
                             QuorColours::panelShade.withAlpha ((juce::uint8) 0x00), cx, area.getY() + 18.0f,
                             false });
        g.fillRoundedRectangle (area.withHeight (18.0f), 6.0f);
    };

    for (const auto& panel : { resonatorPanel, masterPanel, modulatorsPanel })
        frame (panel);

    drawPanelBackdrop (g, resonatorBackdrop, resonatorPanel, 0.42f, 0.5f, 0.6f);
    drawPanelBackdrop (g, masterBackdrop, masterPanel, 0.38f, 0.72f, 0.7f);
    drawPanelBackdrop (g, modulatorsBackdrop, modulatorsPanel, 0.34f, 0.5f, 0.84f);

    const auto text = [&g] (const juce::String& s, juce::Rectangle<int> area)
    { g.drawText (s, area, juce::Justification::centredLeft, false); };
    const auto caption = QuorLookAndFeel::panelFont (8.5f, false, 0.2f);

    g.setColour (QuorColours::ink);
    g.setFont (QuorLookAndFeel::panelFont (19.0f, true, 0.14f));
    text ("QUORVEL", { 25, 44, 300, 24 });

    g.setColour (QuorColours::inkSoft);
    g.setFont (caption);
    text ("RESONANT REVERB FILTER", { 25, 71, 320, 12 });
    text ("PRESET", { presetCaptionX, 30, 100, 12 });

    const auto accent = hairlineAccent();
    if (barDividerBottom > barDividerTop)
    {
        g.setColour (accent.withAlpha ((juce::uint8) 0x38));
        g.fillRect (juce::Rectangle<int> (barDividerX, barDividerTop, 1, barDividerBottom - barDividerTop).toFloat());
    }

    g.setColour (accent.withAlpha ((juce::uint8) 0x1f));
    g.fillRect (juce::Rectangle<float> (24.0f, 92.0f, 890.0f, 1.0f));

    g.setColour (QuorColours::inkSoft.withAlpha ((juce::uint8) 0x7a));
    text ("RESONATOR", { resonatorPanel.getX() + 18, resonatorPanel.getY() + 9, 240, 14 });
    text ("MASTER", { masterPanel.getX() + 18, masterPanel.getY() + 9, 240, 14 });
    text ("MODULATORS", { modulatorsPanel.getX() + 18, modulatorsPanel.getY() + 10, 110, 14 });

    g.setColour (QuorColours::panelShade.withAlpha ((juce::uint8) 0x73));
    const auto hairlineWidth = masterPanel.getWidth() - 28;
    if (hairlineWidth > 0)
        for (const auto y : { filterDividerY, envDividerY, irDividerY })
            if (y > 0)
                g.fillRect (juce::Rectangle<int> (masterPanel.getX() + 14, y, hairlineWidth, 1).toFloat());

    // The partner credit ends at x 966 under the modulators panel, the logo 11 units high.
    if (partnerLogo.isValid())
    {
        const auto font = QuorLookAndFeel::panelFont (8.0f, false, 0.2f);
        const auto tw = juce::roundToInt (font.getStringWidthFloat ("POWERED BY"));
        const auto lw = juce::roundToInt (11.0f * (float) partnerLogo.getWidth() / (float) partnerLogo.getHeight());
        const auto y = modulatorsPanel.getBottom() + 7;

        g.setFont (font);
        g.setColour (QuorColours::ink.withAlpha ((juce::uint8) 0x61));
        text ("POWERED BY", { 955 - tw - lw, y, tw + 4, 11 });

        g.setOpacity (0.55f);
        panelArtReductions.draw (g, partnerLogo, { (float) (966 - lw), (float) y, (float) lw, 11.0f });
        g.setOpacity (1.0f);
    }

    g.setFont (QuorLookAndFeel::panelFont (9.5f, false, 0.18f));
    for (const auto& k : knobs)
    {
        if (! k->slider.isVisible())
            continue;

        g.setColour (QuorColours::inkOnDark.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (255.0f * k->slider.getAlpha()))));
        g.drawText (k->label, k->captionBounds, juce::Justification::centred, false);
    }
}

void QuorvelAudioProcessorEditor::drawPanelBackdrop (juce::Graphics& g, const juce::Image& image,
                                                     juce::Rectangle<int> area, float opacity, float focusX,
                                                     float focusY)
{
    if (image.isNull() || area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    juce::Graphics::ScopedSaveState state (g);

    juce::Path rounded;
    rounded.addRoundedRectangle (area.toFloat(), 6.0f);
    g.reduceClipRegion (rounded);
    g.setOpacity (opacity);

    const auto k = juce::jmax ((float) area.getWidth() / (float) image.getWidth(),
                               (float) area.getHeight() / (float) image.getHeight());
    const auto dw = juce::roundToInt ((float) image.getWidth() * k);
    const auto dh = juce::roundToInt ((float) image.getHeight() * k);
    panelArtReductions.draw (g, image,
                             juce::Rectangle<int> (area.getX() - juce::roundToInt ((float) (dw - area.getWidth()) * focusX),
                                                   area.getY() - juce::roundToInt ((float) (dh - area.getHeight()) * focusY), dw, dh)
                                 .toFloat());
    g.setOpacity (1.0f);
}

// The envelope level bar growing from the left, or "OFF" while the envelope is switched off.
void QuorvelAudioProcessorEditor::EnvMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

    if (! active)
    {
        g.setColour (QuorColours::inkOnDarkDim);
        g.setFont (QuorLookAndFeel::panelFont (8.5f, false, 0.18f));
        g.drawText ("OFF", juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::centred, false);
        return;
    }

    const auto fill = std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;
    g.setColour (Phosphor::ink.withAlpha ((juce::uint8) 0xd9));
    g.fillRoundedRectangle (1.5f, 1.5f, juce::jmax (0.0f, w - 3.0f) * fill, juce::jmax (0.0f, h - 3.0f), 2.0f);

    g.setColour (QuorColours::panelShade.withAlpha ((juce::uint8) 0x8c));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 3.0f, 1.0f);
}
