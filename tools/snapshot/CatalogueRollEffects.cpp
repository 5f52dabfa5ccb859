// Snapshot entries of the roll effects and the brand artwork (the OpenGL overlays need a
// display and are pictured by the GUI tests under Xvfb instead).
#include "BinaryData.h"
#include "BrandArtwork.h"
#include "RollPulse.h"
#include "SnapshotCatalogue.h"

#include <optional>

namespace qv::snapshot
{
namespace
{
// The content at the editor's base size with one roll pulse painted over it, frozen at a
// progress, with a fixed shape so that pictures compare from run to run.
struct PulseOverContent : juce::Component
{
    RollPulse pulse;
    int bright = 0;

    explicit PulseOverContent (const juce::NamedValueSet& options)
    {
        bright = juce::jlimit (0, 64, (int) number (options, "bright", 0.0));
        setSize (980, 876);
        pulse.area = qv::roll::pulseArea;
        pulse.origin = { (float) number (options, "x", 490.0), (float) number (options, "y", 52.0) };
        pulse.colour = juce::Colour::fromHSV ((float) std::fmod (number (options, "hue", 0.38), 1.0), 0.62f, 1.0f, 1.0f);
        pulse.progress = (float) juce::jlimit (0.0, 1.0, number (options, "progress", 0.2));
        pulse.cycles = 0.4f;
        pulse.packetFraction = 0.3f;
        pulse.drag = 2.2f;
        pulse.duration = 7.0f;
        pulse.seed = 1.3f;
        pulse.anisotropy = 0.05f;
        pulse.axis = 0.6f;
    }

    void paint (juce::Graphics& g) override
    {
        if (bright > 0)
        {
            paintAloneBrightened (g);
            return;
        }

        g.setGradientFill (juce::ColourGradient (QuorColours::panelTop, 0.0f, 0.0f, QuorColours::panelBottom, 0.0f, 876.0f, false));
        g.fillAll();

        for (auto panel : { juce::Rectangle<float> (24, 96, 452, 360), juce::Rectangle<float> (504, 96, 452, 360),
                            juce::Rectangle<float> (24, 484, 932, 368) })
        {
            g.setColour (QuorColours::panelShade);
            g.drawRoundedRectangle (panel, 6.0f, 1.0f);
        }

        // A phosphor screen in the first panel, to see the pulse pass over one.
        const juce::Rectangle<float> screen (48.0f, 136.0f, 404.0f, 150.0f);
        g.setColour (Phosphor::faceMid);
        g.fillRoundedRectangle (screen, 5.0f);
        juce::Path trace;
        for (float x = 0.0f; x <= screen.getWidth(); x += 4.0f)
        {
            const auto y = screen.getCentreY() - 40.0f * std::exp (-std::pow ((x - 150.0f) / 60.0f, 2.0f));
            x == 0.0f ? trace.startNewSubPath (screen.getX() + x, y) : trace.lineTo (screen.getX() + x, y);
        }
        g.setColour (Phosphor::ink);
        g.strokePath (trace, juce::PathStrokeType (1.5f));

        pulse.paint (g);
    }

    // The pulse is a faint glow by design: alone on black, its light multiplied, it shows its
    // bands and reflections.
    void paintAloneBrightened (juce::Graphics& g)
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        juce::Image alone (juce::Image::ARGB, juce::roundToInt ((float) getWidth() * scale),
                           juce::roundToInt ((float) getHeight() * scale), true);
        {
            juce::Graphics ag (alone);
            ag.fillAll (juce::Colours::black);
            ag.addTransform (juce::AffineTransform::scale (scale));
            pulse.paint (ag);
        }

        juce::Image::BitmapData data (alone, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < alone.getHeight(); ++y)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));
            for (int x = 0; x < alone.getWidth(); ++x, ++pixel)
            {
                const auto boost = [this] (juce::uint8 v) { return (juce::uint8) juce::jmin (255, v * bright); };
                pixel->setARGB (255, boost (pixel->getRed()), boost (pixel->getGreen()), boost (pixel->getBlue()));
            }
        }

        g.drawImageTransformed (alone, juce::AffineTransform::scale (1.0f / scale));
    }
};

// The wordmark corner of the panel: logo=from (the maker's wordmark) or to (the label's logo);
// by default the one the editor shows at rest in the palette (the label's in the alert palette).
// With ink=1, the logo's ink sample as dots of its radius instead, as the morph starts from.
struct WordmarkCorner : juce::Component
{
    juce::Image logo;
    std::optional<qv::BrandMorph::InkSample> ink;

    explicit WordmarkCorner (const juce::NamedValueSet& options)
    {
        const auto which = options.getWithDefault ("logo", Phosphor::alert ? "to" : "from").toString();
        logo = qv::wordmarkContent (builtInImage (which == "to" ? "fenwix_logo_png" : "KIRUfullblk01_png"));
        if (number (options, "ink", 0.0) != 0.0)
            ink = qv::BrandMorph::sampleInk (logo);
        setSize (216, 52);
    }

    void paint (juce::Graphics& g) override
    {
        const juce::Rectangle<float> area { 24.0f, 12.0f, 168.0f, 28.0f };

        if (! ink.has_value())
        {
            qv::drawBrandWordmark (g, logo, area, 1.0f);
            return;
        }

        g.setColour (Phosphor::ink);
        for (auto p : ink->points)
            g.fillEllipse (area.getX() + p.x - ink->dotRadius, area.getY() + p.y - ink->dotRadius, 2.0f * ink->dotRadius,
                           2.0f * ink->dotRadius);
    }
};
} // namespace

std::vector<CatalogueEntry> rollEffectsEntries()
{
    return {
        { "roll-pulse", "a dice roll's pulse over the content; progress=0..1, hue=0..1, x, y (origin), "
                        "bright=N (the pulse alone on black, N times as bright)",
          [] (const juce::NamedValueSet& o) { return std::make_unique<PulseOverContent> (o); } },
        { "brand-wordmark", "the panel's wordmark corner; logo=from|to (default: the palette's), ink=1 (its ink sample "
                            "as dots)",
          [] (const juce::NamedValueSet& o) { return std::make_unique<WordmarkCorner> (o); } },
    };
}
} // namespace qv::snapshot
