// Snapshot entries of the roll effects and the brand artwork (the OpenGL overlays need a
// display and are pictured by the GUI tests under Xvfb instead).
#include "BinaryData.h"
#include "BrandArtwork.h"
#include "RollPulse.h"
#include "SnapshotCatalogue.h"

namespace qv::snapshot
{
namespace
{
// The content at the editor's base size with one roll pulse painted over it, frozen at a
// progress, with a fixed shape so that pictures compare from run to run.
struct PulseOverContent : juce::Component
{
    RollPulse pulse;

    explicit PulseOverContent (const juce::NamedValueSet& options)
    {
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
};

// The wordmark corner of the panel: logo=from (the maker's wordmark) or to (the label's logo);
// by default the one the editor shows at rest in the palette (the label's in the alert palette).
struct WordmarkCorner : juce::Component
{
    juce::Image logo;

    explicit WordmarkCorner (const juce::NamedValueSet& options)
    {
        const auto which = options.getWithDefault ("logo", Phosphor::alert ? "to" : "from").toString();
        logo = qv::wordmarkContent (builtInImage (which == "to" ? "fenwix_logo_png" : "KIRUfullblk01_png"));
        setSize (216, 52);
    }

    void paint (juce::Graphics& g) override
    {
        qv::drawBrandWordmark (g, logo, { 24.0f, 12.0f, 168.0f, 28.0f }, 1.0f);
    }
};
} // namespace

std::vector<CatalogueEntry> rollEffectsEntries()
{
    return {
        { "roll-pulse", "a dice roll's pulse over the content; progress=0..1, hue=0..1, x, y (origin)",
          [] (const juce::NamedValueSet& o) { return std::make_unique<PulseOverContent> (o); } },
        { "brand-wordmark", "the panel's wordmark corner; logo=from|to (default: the palette's)",
          [] (const juce::NamedValueSet& o) { return std::make_unique<WordmarkCorner> (o); } },
    };
}
} // namespace qv::snapshot
