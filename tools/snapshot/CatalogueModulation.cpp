// The modulation widgets for the snapshot catalogue: the ring around a knob (live and bypassed),
// the curve chips, and the curve view in the sizes the window gives it.
#include "CurveComponent.h"
#include "ModChip.h"
#include "ModRing.h"
#include "SnapshotCatalogue.h"

namespace qv::snapshot
{
namespace
{
bool flag (const juce::NamedValueSet& options, const char* name, bool fallback)
{
    return number (options, name, fallback ? 1.0 : 0.0) != 0.0;
}

//==============================================================================
// A chrome knob with its ring laid over it, as the window places them: the ring has the knob's
// bounds grown by 30 px on every side and the knob's half width as its radius.
struct RingOnKnob : juce::Component
{
    juce::Slider knob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    ModRing ring;

    RingOnKnob (const juce::NamedValueSet& options)
    {
        const auto size = juce::jlimit (16, 400, (int) number (options, "size", 56));
        const auto base = (float) number (options, "value", 0.45);
        const auto amount = (float) number (options, "amount", 0.35);
        const auto mod = (float) number (options, "mod", base + 0.6f * amount);
        const auto activity = (float) number (options, "activity", 0.6);
        const auto bypassed = flag (options, "bypassed", false);
        const auto bipolar = flag (options, "bipolar", false);

        knob.setRange (0.0, 1.0);
        knob.setValue (base, juce::dontSendNotification);

        ring.isAssigned = [] { return true; };
        ring.getBasePosition = [base] { return base; };
        ring.getAmount = [amount] { return amount; };
        ring.getModulatedValue = [mod] { return mod; };
        ring.isLinkBypassed = [bypassed] { return bypassed; };
        ring.isBipolar = [bipolar] { return bipolar; };
        ring.getActivity = [activity] { return activity; };
        ring.hover = flag (options, "hover", false);
        ring.dragging = flag (options, "dragging", false);
        ring.radius = (float) size / 2.0f;

        addAndMakeVisible (knob);
        addAndMakeVisible (ring);
        knob.setBounds (30, 30, size, size);
        ring.setBounds (knob.getBounds().expanded (30));
        setSize (size + 60, size + 60);
    }
};

// value: knob 0..1; amount: -1..1; mod: modulated value; activity: 0..1; bypassed, bipolar,
// hover, dragging: 0/1; size: knob px (56, the resonator knobs; 34 in the knob rows).
std::unique_ptr<juce::Component> makeRing (const juce::NamedValueSet& options)
{
    return std::make_unique<RingOnKnob> (options);
}

std::unique_ptr<juce::Component> makeBypassedRing (const juce::NamedValueSet& options)
{
    auto o = options;
    if (! o.contains ("bypassed"))
        o.set ("bypassed", 1);
    if (! o.contains ("hover"))
        o.set ("hover", 1);
    return std::make_unique<RingOnKnob> (o);
}

// Rings in their states side by side: idle, hovered with its label, bipolar, negative amount,
// bypassed, bypassed under the mouse, and a ring of the 34 px knob rows.
struct RingSheet : juce::Component
{
    std::vector<std::unique_ptr<RingOnKnob>> rings;

    RingSheet()
    {
        auto add = [this] (std::initializer_list<std::pair<const char*, double>> values)
        {
            juce::NamedValueSet o;
            for (const auto& [name, v] : values)
                o.set (name, v);

            rings.push_back (std::make_unique<RingOnKnob> (o));
            auto& r = *rings.back();
            r.setTopLeftPosition (rings.size() == 1 ? 0 : rings[rings.size() - 2]->getRight(), 0);
            addAndMakeVisible (r);
        };

        add ({ { "activity", 0.1 } });
        add ({ { "hover", 1 }, { "activity", 0.9 } });
        add ({ { "bipolar", 1 }, { "amount", 0.25 }, { "mod", 0.3 }, { "value", 0.5 } });
        add ({ { "amount", -0.6 }, { "value", 0.8 }, { "mod", 0.5 }, { "dragging", 1 } });
        add ({ { "bypassed", 1 } });
        add ({ { "bypassed", 1 }, { "hover", 1 } });
        add ({ { "size", 34 }, { "hover", 1 }, { "amount", 1.0 }, { "value", 0.0 } });

        setSize (rings.back()->getRight(), 116);
    }
};

std::unique_ptr<juce::Component> makeRingSheet (const juce::NamedValueSet&)
{
    return std::make_unique<RingSheet>();
}

//==============================================================================
// The five curve chips as the curve section lays them out: 64 x 21, 70 px apart; selected: the
// chosen curve (1); hover: the chip under the mouse (3).
struct ChipRow : juce::Component
{
    std::vector<std::unique_ptr<ModChip>> chips;

    explicit ChipRow (const juce::NamedValueSet& options)
    {
        const auto selected = (int) number (options, "selected", 1);
        const auto hover = (int) number (options, "hover", 3);

        for (int n = 1; n <= 5; ++n)
        {
            auto chip = std::make_unique<ModChip> (n - 1, "CURVE " + juce::String (n));
            chip->selected = n == selected;
            chip->hover = n == hover;
            chip->setBounds (8 + 70 * (n - 1), 8, 64, 21);
            addAndMakeVisible (*chip);
            chips.push_back (std::move (chip));
        }

        setSize (8 + 70 * 5 + 2, 37);
    }
};

std::unique_ptr<juce::Component> makeChips (const juce::NamedValueSet& options)
{
    return std::make_unique<ChipRow> (options);
}

//==============================================================================
// A shape with a bit of everything: bends both ways, a plateau and a sharp rise.
qv::Curve demoCurve (int points)
{
    qv::Curve c;
    c.mode = qv::Curve::smooth;

    if (points <= 5)
    {
        c.numPoints = 5;
        c.points[0] = { 0.0f, 0.15f, 0.55f };
        c.points[1] = { 0.22f, 0.85f, 0.0f };
        c.points[2] = { 0.48f, 0.6f, -0.6f };
        c.points[3] = { 0.7f, 0.95f, 0.3f };
        c.points[4] = { 1.0f, 0.1f, 0.0f };
        return c;
    }

    points = juce::jlimit (2, qv::Curve::maxPoints, points);
    c.numPoints = points;

    for (int i = 0; i < points; ++i)
    {
        const auto x = (float) i / (float) (points - 1);
        const auto y = 0.5f + 0.38f * std::sin (x * 9.0f) * (1.0f - 0.5f * x) + 0.08f * (float) (i % 3 - 1);
        c.points[(size_t) i] = { x, juce::jlimit (0.0f, 1.0f, y), (i % 4 == 1) ? 0.6f : (i % 4 == 3) ? -0.5f : 0.0f };
    }

    return c;
}

// width, height: px; points: 5 (a hand-made shape) or up to 32; mode: 0 linear, 1 smooth,
// 2 step; playhead: 0..1 (-1 for none); hover: the point under the mouse (-1); segment: the
// segment under the mouse (-1); columns, rows: the grid.
std::unique_ptr<juce::Component> makeCurveView (const juce::NamedValueSet& options, int width, int height, int points,
                                                float playhead, int hover, int segment)
{
    auto view = std::make_unique<CurveComponent>();
    auto curve = demoCurve ((int) number (options, "points", points));
    curve.mode = juce::jlimit (0, 2, (int) number (options, "mode", curve.mode));
    view->setCurve (curve);
    view->setGrid ((int) number (options, "columns", 8), (int) number (options, "rows", 4));
    view->setSize (juce::jlimit (20, 2000, (int) number (options, "width", width)),
                   juce::jlimit (20, 2000, (int) number (options, "height", height)));
    view->hoverPoint = (int) number (options, "hover", hover);
    view->hoverSegment = (int) number (options, "segment", segment);
    view->setPlayhead ((float) number (options, "playhead", playhead));
    return view;
}
} // namespace

std::vector<CatalogueEntry> modulationEntries()
{
    return {
        { "mod-ring", "modulation ring on a knob; value, amount, mod, activity, bipolar, bypassed, hover, dragging, size",
          makeRing },
        { "mod-ring-bypassed", "bypassed modulation ring under the mouse (OFF); options as mod-ring", makeBypassedRing },
        { "mod-rings", "modulation rings in their states side by side", makeRingSheet },
        { "mod-chips", "the five curve chips; selected=1..5, hover=1..5", makeChips },
        { "curve-small", "the curve section's view (556 x 196) with a play-head; width, height, points, mode, playhead, hover, segment",
          [] (const juce::NamedValueSet& o) { return makeCurveView (o, 556, 196, 5, 0.37f, -1, -1); } },
        { "curve-large", "the curve editor's view (900 x 716), 32 points with bends, a hovered point, a play-head; options as curve-small",
          [] (const juce::NamedValueSet& o) { return makeCurveView (o, 900, 716, 32, 0.62f, 9, -1); } },
        { "curve-compact", "a view under 161 px high (small points and margins) with a hovered segment; options as curve-small",
          [] (const juce::NamedValueSet& o) { return makeCurveView (o, 240, 120, 5, 0.8f, -1, 2); } },
    };
}
} // namespace qv::snapshot
