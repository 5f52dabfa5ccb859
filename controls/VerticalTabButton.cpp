/*
 * A vertical tab button whose label is stood up to read upwards, with a thin centre line above and
 * below it. A 16 ms timer started in the constructor eases a hover level toward 1 while the mouse
 * is over or the button is down. While the tab is toggled on, the timer also advances a glow
 * pulse, moves falling drops down a column of glyph cells and swaps glyphs at random. paintButton
 * turns that state into one glow level and draws the glyph rain (only when on), the line segments
 * and the label. The label's path and its blurred glow images are cached until the text or bounds
 * change.
 */
#include "VerticalTabButton.h"

#include "AnimationKit.h"
#include "InterfaceFonts.h"
#include "Phosphor.h"
#include "QuorColours.h"
#include "QuorLookAndFeel.h"

namespace
{
// labelBand and paintLabel both use this one font, so the gap left in the line and the rain
// matches the drawn text.
juce::Font labelFontFor()
{
    return QuorLookAndFeel::panelFont (12.0f, true, 0.14f);
}
} // namespace

VerticalTabButton::VerticalTabButton (const juce::String& name)
    : juce::Button (name)
{
    random.setSeedRandomly();
    // Seeds the tick clock with the construction time; the timer then runs for the button's whole
    // life.
    lastTick = qv::Clock::nowMs();
    startTimer (16);
}

VerticalTabButton::~VerticalTabButton()
{
    stopTimer();
}

// Built once on first use and shared by every button: two ranges of code points followed by digits
// and a few symbols.
const juce::String& VerticalTabButton::glyphSet()
{
    static const juce::String set = []
    {
        juce::String s;

        for (juce::juce_wchar c = 0xff66; c <= 0xff6d; ++c)
            s += juce::String::charToString (c);

        for (juce::juce_wchar c = 0xff71; c <= 0xff9d; ++c)
            s += juce::String::charToString (c);

        return s + "0123456789:=*+-<>";
    }();
    return set;
}

juce::juce_wchar VerticalTabButton::randomGlyph()
{
    const auto& set = glyphSet();
    return set[random.nextInt (set.length())];
}

// The label's vertical extent once stood up: its text width centred on the tab's height, with 13
// px to spare at each end. 60 px of text on a 200 px tab gives 57..143.
juce::Range<float> VerticalTabButton::labelBand() const
{
    const auto textWidth = labelFontFor().getStringWidthFloat (getButtonText());
    const auto centreY = (float) getHeight() / 2.0f;
    return { centreY - textWidth / 2.0f - 13.0f, centreY + textWidth / 2.0f + 13.0f };
}

void VerticalTabButton::redrawCell (Cell& cell)
{
    // Chooses the side of the centre the glyph sits on, makes about one cell in ten blank (counted
    // as lit but never drawn), and sets a brightness of 0.78..1.
    cell.onRight = random.nextBool();
    cell.blank = random.nextFloat() < 0.1f;
    cell.brightness = 0.78f + 0.22f * random.nextFloat();
}

void VerticalTabButton::addDrops (int rows)
{
    // Five drops with lengths of 8..16 rows, speeds of 7..11.5 and heads spread over rows 0..rows.
    for (int i = 0; i < 5; ++i)
    {
        Drop d;
        d.length = 8 + random.nextInt (9);
        d.speed = 7.0f + 4.5f * random.nextFloat();
        d.brightness = 0.68f + 0.32f * random.nextFloat();
        d.y = (float) random.nextInt (rows + 1);
        drops.push_back (d);
    }
}

void VerticalTabButton::timerCallback()
{
    const auto dt = qv::animationStep (lastTick);
    const auto target = (isMouseOver (true) || getState() == buttonDown) ? 1.0f : 0.0f;
    const auto hoverBefore = hover;
    // Approaches the target at the rate dt / 0.12, capped at 1 so a long gap lands on it rather
    // than overshooting; dt 0.016 moves hover about 13 % of the way.
    hover += (target - hover) * juce::jmin (dt / 0.12f, 1.0f);

    // Snapping to the target lets hover settle exactly, so repaints stop once it rests.
    if (std::abs (hover - target) <= 0.002f)
        hover = target;

    if (! getToggleState())
    {
        // When off, the phase is parked at 0.5 and only a change in hover repaints, so a resting
        // idle tab does no drawing.
        pulsePhase = 0.5f;

        if (hover != hoverBefore)
            repaint();

        return;
    }

    // One glow breath every 3.4 units of dt.
    pulsePhase = qv::wrapPhase (pulsePhase + dt / 3.4f);

    if (cells.empty())
    {
        // The first paint sizes the cells, so until then a tick only repaints.
        repaint();
        return;
    }

    const auto count = (int) cells.size();

    for (auto& d : drops)
    {
        d.y += d.speed * dt;

        // Once a drop's tail has passed the last row, it restarts 2..27 rows above the top with a
        // new length, speed and brightness.
        if (d.y - (float) d.length > (float) count)
        {
            d.length = 8 + random.nextInt (9);
            d.speed = 7.0f + 4.5f * random.nextFloat();
            d.brightness = 0.68f + 0.32f * random.nextFloat();
            d.y = -(float) (2 + random.nextInt (26));
        }
    }

    // About 12 glyph swaps per unit of dt, with the remainder carried over in glyphClock: dt 0.016
    // adds 0.192, so a swap comes roughly every fifth tick.
    glyphClock += 12.0f * dt;

    while (glyphClock >= 1.0f)
    {
        glyphClock -= 1.0f;
        auto& cell = cells[(size_t) random.nextInt (count)];

        // A cell under a trail keeps its glyph until the trail has passed; the change is spent.
        if (cell.lit)
            continue;

        cell.glyph = randomGlyph();

        // One swap in about sixteen also redraws the cell's side, blankness and brightness.
        if (random.nextFloat() < 0.06f)
            redrawCell (cell);
    }

    repaint();
}

const juce::Font& VerticalTabButton::glyphFont (juce::juce_wchar glyph)
{
    auto found = glyphFonts.find (glyph);

    // The font from qv::InterfaceFonts::forGlyph is stored per glyph, so each glyph's lookup runs
    // once per button.
    if (found == glyphFonts.end())
        found = glyphFonts.emplace (glyph, qv::InterfaceFonts::forGlyph (juce::Font (10.5f, juce::Font::plain), glyph)).first;

    return found->second;
}

void VerticalTabButton::paintRain (juce::Graphics& g, float glow, juce::Range<float> band)
{
    // One cell per whole row, plus one more (rows + 1) so a part row at the bottom is covered; a
    // new count rebuilds the cells and the drops.
    const auto rows = juce::jmax (0, (int) ((float) getHeight() / (float) rowHeight));

    if ((int) cells.size() != rows + 1)
    {
        cells.resize ((size_t) rows + 1);

        for (auto& cell : cells)
        {
            cell.glyph = randomGlyph();
            redrawCell (cell);
            cell.lit = false;
        }

        drops.clear();
        addDrops (rows);
    }
    else if (drops.empty())
    {
        addDrops (rows);
    }

    // lit is worked out afresh on every paint; the next tick reads it to leave glyphs under a
    // trail unchanged.
    for (auto& cell : cells)
        cell.lit = false;

    const auto centreX = (float) getWidth() / 2.0f;
    const auto cell = (float) rowHeight;

    for (const auto& d : drops)
    {
        if (d.length <= 0)
            continue;

        // head is the drop's leading row and frac how far it has moved into it, so the trail dims
        // smoothly as it falls.
        const auto head = (int) std::floor (d.y);
        const auto frac = d.y - (float) head;

        for (int k = 0; k < d.length; ++k)
        {
            const auto row = head - k;

            // Rows above the column or past its last cell are skipped.
            if (row < 0 || row > rows)
                continue;

            const auto rowTop = cell * (float) row;

            // Rows that would touch the label stay dark.
            if (rowTop < band.getEnd() + 4.0f && rowTop + cell > band.getStart() - 4.0f)
                continue;

            // Brightness falls by e^-0.3 per row behind the head. With k = 0, frac 0.5, drop
            // brightness 1 and glow 1: e^-0.15 ≈ 0.86.
            const auto a = std::exp (-0.3f * ((float) k + frac)) * d.brightness * glow;

            // Rows this dim are neither drawn nor marked lit, so their glyphs may still change.
            if (a < 0.02f)
                continue;

            auto& c = cells[(size_t) row];
            c.lit = true;

            if (c.blank)
                continue;

            // Only the head row can blend toward white, since k + frac is at least 1 for every row
            // behind it.
            const auto h = juce::jlimit (0.0f, 1.0f, 1.0f - ((float) k + frac));
            const auto colour = Phosphor::ink.interpolatedWith (juce::Colours::white, h);
            g.setColour (qv::withAlphaClamped (colour, juce::jmin (1.0f, a * (c.brightness + (1.0f - c.brightness) * h))));
            g.setFont (glyphFont (c.glyph));
            // The glyph sits in a square cell 4 px right of the centre line or 17 px left of it.
            g.drawText (juce::String::charToString (c.glyph),
                        juce::Rectangle<float> (c.onRight ? centreX + 4.0f : centreX - 17.0f, rowTop, cell, cell),
                        juce::Justification::centred, false);
        }
    }
}

const juce::Image& VerticalTabButton::labelShadow (int radius, juce::Colour colour, juce::Point<int>& origin)
{
    // Masks are cached per blur radius until paintLabel clears them after a text or size change;
    // origin receives the mask's top-left corner in tab coordinates.
    auto found = labelShadows.find (radius);

    if (found == labelShadows.end())
    {
        // As juce::DropShadow::drawForPath blurs a path for a full repaint of the tab: the path's
        // area grown by the radius and a pixel, within the bounds grown as much.
        const auto area = labelPath.getBounds().getSmallestIntegerContainer().expanded (radius + 1)
                              .getIntersection (getLocalBounds().expanded (radius + 1));
        Shadow shadow;
        shadow.origin = area.getPosition();

        // A tiny area leaves the mask invalid; the empty entry is still cached, and paintLabel
        // skips invalid images.
        if (area.getWidth() > 2 && area.getHeight() > 2)
        {
            juce::Image outline (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
            {
                juce::Graphics g (outline);
                g.setColour (juce::Colours::white);
                g.fillPath (labelPath, juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()));
            }

            shadow.mask = juce::Image (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
            juce::Graphics g (shadow.mask);
            // A drop shadow with zero offset draws the blurred outline in white into the mask.
            juce::DropShadow (juce::Colours::white, radius, {}).drawForImage (g, outline);
        }

        found = labelShadows.emplace (radius, std::move (shadow)).first;
    }

    auto& shadow = found->second;
    origin = shadow.origin;

    // JUCE fills an alpha mask at a whole-pixel position through a slow clip path, so the mask
    // is kept ready-coloured and drawn with an opacity instead; the colour is checked on every
    // paint, so a palette switch shows at once.
    if (shadow.mask.isValid() && (! shadow.tinted.isValid() || shadow.tint != colour))
    {
        // Each pixel takes the tint's colour with the mask value as its alpha.
        const auto w = shadow.mask.getWidth(), h = shadow.mask.getHeight();
        shadow.tinted = juce::Image (juce::Image::ARGB, w, h, false);
        shadow.tint = colour;
        const juce::Image::BitmapData in (shadow.mask, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData out (shadow.tinted, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out.setPixelColour (x, y, colour.withAlpha (*in.getPixelPointer (x, y)));
    }

    return shadow.tinted;
}

void VerticalTabButton::paintLabel (juce::Graphics& g, const juce::Font& labelFont, float glow)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    // The path is rebuilt only when the text or size changes; the blurred images are made from the
    // path, so they are dropped with it.
    if (labelKeyText != getButtonText() || labelKeyBounds != getLocalBounds())
    {
        // Laid out across the tab, then stood up about the centre so that it reads upwards.
        const juce::Point<float> c (w / 2.0f, h / 2.0f);
        juce::GlyphArrangement glyphs;
        // Fitted on one line into a box h wide and w tall around the centre (the tab turned a
        // quarter), then rotated by -pi/2 about that centre so it reads bottom to top.
        glyphs.addFittedText (labelFont, getButtonText(), c.x - h / 2.0f, c.y - w / 2.0f, h, w, juce::Justification::centred, 1);
        labelPath.clear();
        glyphs.createPath (labelPath);
        labelPath.applyTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, c.x, c.y));

        labelKeyText = getButtonText();
        labelKeyBounds = getLocalBounds();
        labelShadows.clear();
    }

    if (glow > 0.0f)
    {
        // A wide glow (radius 10..26) and a tight one (3..9), both growing with glow; whole-pixel
        // radii keep the cache to at most 24 masks.
        const std::pair<float, int> shadows[] = { { 0.34f * glow, juce::roundToInt (16.0f * glow) + 10 },
                                                  { 0.42f * glow, juce::roundToInt (6.0f * glow) + 3 } };

        for (const auto& [alpha, radius] : shadows)
        {
            juce::Point<int> origin;
            // The shadow is tinted with fully opaque ink; its strength comes only from the opacity
            // set below.
            const auto& shadow = labelShadow (radius, Phosphor::ink.withAlpha ((juce::uint8) 0xff), origin);

            if (shadow.isValid())
            {
                juce::Graphics::ScopedSaveState state (g);
                g.setOpacity (juce::jlimit (0.0f, 1.0f, alpha));
                g.drawImageAt (shadow, origin.x, origin.y, false);
            }
        }
    }

    // The label blends from a dim fixed colour toward the ink as glow rises.
    g.setColour (juce::Colour (0x94bec8c4).interpolatedWith (Phosphor::ink, glow));
    g.fillPath (labelPath);
}

void VerticalTabButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto on = getToggleState();
    // When on, glow breathes between 0.26 at phase 0 and 1 at phase 0.5; when off it follows hover
    // up to 0.6.
    const auto glow = on ? 0.26f + 0.74f * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * pulsePhase))
                         : 0.6f * hover;
    const auto labelFont = labelFontFor();
    const auto band = labelBand();

    // The rain is painted first so the line and label lie over it.
    if (on)
        paintRain (g, glow, band);

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto centreX = w / 2.0f;
    g.setColour (juce::Colour (0x2e9aada5).interpolatedWith (Phosphor::ink.withAlpha ((juce::uint8) 0xb2), glow));

    // The centre line stops at the label band and is drawn above and below it only where there is
    // room.
    if (band.getStart() > 0.0f)
        g.fillRect (juce::Rectangle<float> (centreX - 0.5f, 0.0f, 1.0f, band.getStart()));

    if (h > band.getEnd())
        g.fillRect (juce::Rectangle<float> (centreX - 0.5f, band.getEnd(), 1.0f, h - band.getEnd()));

    paintLabel (g, labelFont, glow);
}
