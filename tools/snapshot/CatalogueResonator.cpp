// The two resonator displays for the snapshot catalogue: the response screen with a peak and its
// readout, and the night-sky field after a second of a signal, stepped on a manual clock.
#include "Clock.h"
#include "ResonatorField.h"
#include "ResponseDisplay.h"
#include "SnapshotCatalogue.h"

namespace qv::snapshot
{
namespace
{
double option (const juce::NamedValueSet& options, const char* name, double fallback)
{
    if (const auto* v = options.getVarPointer (name))
        return v->toString().getDoubleValue();

    return fallback;
}

qv::ResonatorParams paramsFrom (const juce::NamedValueSet& options, float freq, float res)
{
    qv::ResonatorParams p;
    p.freq = (float) option (options, "freq", freq);
    p.res = juce::jlimit (0.0f, 1.0f, (float) option (options, "res", res));
    p.damp = juce::jlimit (0.0f, 1.0f, (float) option (options, "damp", 0.0));
    return p;
}

// A display with the resonator it shows, which must outlive it.
template <typename Display>
struct WithResonator : juce::Component
{
    qv::Resonator resonator;
    Display display;

    WithResonator (int width, int height)
    {
        addAndMakeVisible (display);
        setSize (width, height);
    }

    void resized() override { display.setBounds (getLocalBounds()); }
};

// freq: tuning in Hz (400, marker at 1.60 kHz); res (0.82); damp; level: output level 0..1
// (0.6); resonator=0 shows the screen with no engine; width, height (516 x 150, as in the window).
std::unique_ptr<juce::Component> makeResponseDisplay (const juce::NamedValueSet& options)
{
    auto c = std::make_unique<WithResonator<ResponseDisplay>> (
        juce::jlimit (8, 2000, (int) option (options, "width", 516)),
        juce::jlimit (8, 2000, (int) option (options, "height", 150)));
    auto& d = c->display;
    d.shownParams = d.targetParams = paramsFrom (options, 400.0f, 0.82f);
    d.resonator = option (options, "resonator", 1) != 0.0 ? &c->resonator : nullptr;
    d.level = juce::jlimit (0.0f, 1.0f, (float) option (options, "level", 0.6));
    return c;
}

// A second of a signal at 33 ms frames: a sustained note with a second attack at 0.8 s, so the
// last frames carry a transient.
float signalLevel (double seconds, float peak)
{
    const auto since = seconds >= 0.8 ? seconds - 0.8 : seconds;
    return peak * (0.55f + 0.45f * (float) std::exp (-6.0 * since));
}

// freq (300), res (0.85), cutoff: normalised cutoff 0..1 (0.42), level: the signal's peak 0..1
// (0.9, 0 for silence); seconds of signal before the picture (1); resonator=0 for none;
// width, height (528 x 178, as in the window).
std::unique_ptr<juce::Component> makeResonatorField (const juce::NamedValueSet& options)
{
    // The field's animation steps on this clock from its construction on.
    qv::Clock::Manual clock (1000.0);

    auto c = std::make_unique<WithResonator<ResonatorField>> (
        juce::jlimit (8, 2000, (int) option (options, "width", 528)),
        juce::jlimit (8, 2000, (int) option (options, "height", 178)));
    auto& f = c->display;
    f.stopTimer();
    f.params = paramsFrom (options, 300.0f, 0.85f);
    f.resonator = option (options, "resonator", 1) != 0.0 ? &c->resonator : nullptr;
    f.cutoffNorm = (float) option (options, "cutoff", 0.42);
    f.resNorm = f.params.res;

    const auto peak = juce::jlimit (0.0f, 1.0f, (float) option (options, "level", 0.9));
    const auto frames = juce::jlimit (0, 3000, juce::roundToInt (option (options, "seconds", 1.0) * 1000.0 / 33.0));
    juce::Image frame (juce::Image::ARGB, f.getWidth(), f.getHeight(), true);

    // Each frame as the window runs it: a timer step, then a paint (which moves the curve on).
    for (int i = 0; i < frames; ++i)
    {
        f.levelIn = signalLevel (i * 0.033, peak);
        clock.advance (33.0);
        f.timerCallback();
        juce::Graphics g (frame);
        f.paintEntireComponent (g, true);
    }

    return c;
}
} // namespace

std::vector<CatalogueEntry> resonatorDisplayEntries()
{
    return {
        { "response-display", "resonator response screen with a peak and its readout; freq=Hz, res, damp, level=0..1, "
                              "resonator=0|1, width, height",
          makeResponseDisplay },
        { "resonator-field", "resonator night sky after a second of signal (stepped clock); freq=Hz, res, cutoff=0..1, "
                             "level=peak 0..1, seconds, resonator=0|1, width, height",
          makeResonatorField },
    };
}
} // namespace qv::snapshot
