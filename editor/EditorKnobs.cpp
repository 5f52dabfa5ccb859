// The knobs and the modulation rings around the sixteen destination knobs. A ring keeps no copy
// of its link: every callback looks the routed matrix row up afresh, so a link made or changed
// anywhere (matrix rows, dice, presets, automation, the ring menu) shows at the next repaint.
#include "PluginEditor.h"

#include "EditorShared.h"

#include "ModRing.h"
#include "Phosphor.h"
#include "PluginProcessor.h"

#include <array>
#include <utility>

namespace
{
// Keeps a component's drawing as an image of device pixels and copies it while nothing in it
// changed. Where device pixels fall between the component's own (a window at 75 %, say) the copy
// would be resampled and look softer than the drawing, so there the component draws directly.
class WholePixelImage : public juce::CachedComponentImage
{
public:
    explicit WholePixelImage (juce::Component& c) : owner (c) {}

    void paint (juce::Graphics& g) override
    {
        const auto s = Phosphor::wholePixelScale (g);

        if (s == 0)
        {
            releaseResources();
            owner.paintEntireComponent (g, false);
            return;
        }

        const auto scale = (float) s;
        const auto w = juce::jmax (1, owner.getWidth() * s), h = juce::jmax (1, owner.getHeight() * s);

        if (image.getWidth() != w || image.getHeight() != h)
        {
            image = juce::Image (juce::Image::ARGB, w, h, true);
            valid = false;
        }

        if (! valid)
        {
            image.clear (image.getBounds());
            juce::Graphics ig (image);
            ig.addTransform (juce::AffineTransform::scale (scale));
            owner.paintEntireComponent (ig, true);
            valid = true;
        }

        // The image is drawn at the opacity of the current colour: the component's alpha.
        g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale), false);
    }

    bool invalidateAll() override                     { valid = false; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { valid = false; return true; }
    void releaseResources() override                  { image = {}; valid = false; }

private:
    juce::Component& owner;
    juce::Image image;
    bool valid = false;
};

// The IDs the callbacks read, spelled once, so a ring's paint looks values up without building
// strings.
struct RowIds
{
    juce::String src, amt, off;
};

const std::array<RowIds, qv::numModRows>& rowIds()
{
    static const auto ids = []
    {
        std::array<RowIds, qv::numModRows> table;
        for (int i = 0; i < qv::numModRows; ++i)
            table[(size_t) i] = { qv::modParamId (i + 1, "src"), qv::modParamId (i + 1, "amt"), qv::modParamId (i + 1, "off") };
        return table;
    }();
    return ids;
}

const std::array<juce::String, qv::numCurves>& polarityIds()
{
    static const auto ids = []
    {
        std::array<juce::String, qv::numCurves> table;
        for (int n = 1; n <= qv::numCurves; ++n)
            table[(size_t) n - 1] = qv::curveParamId (n, "polar");
        return table;
    }();
    return ids;
}

float level (const std::atomic<float>& published)
{
    return published.load (std::memory_order_relaxed);
}

// The routed row's amount, 0 without a row.
float linkAmount (QuorvelAudioProcessor& p, qv::ModDest dest)
{
    const auto row = p.findModulationRow (dest);
    return row >= 0 ? qv::rawParameterValue (p, rowIds()[(size_t) row].amt) : 0.0f;
}

bool linkBypassed (QuorvelAudioProcessor& p, qv::ModDest dest)
{
    const auto row = p.findModulationRow (dest);
    return row >= 0 && qv::rawParameterValue (p, rowIds()[(size_t) row].off) > 0.5f;
}

// Whether the routed curve swings both ways: its polarity, not the amount's sign.
bool sourceBipolar (QuorvelAudioProcessor& p, qv::ModDest dest)
{
    const auto row = p.findModulationRow (dest);
    if (row < 0)
        return false;

    const auto source = (int) qv::rawParameterValue (p, rowIds()[(size_t) row].src);
    return source >= 1 && source <= qv::numCurves && qv::rawParameterValue (p, polarityIds()[(size_t) source - 1]) > 0.5f;
}

// How busy the destination's part of the chain is: the resonator's level for its own controls,
// the output's for the filter and OUTPUT, and the output through the envelope for the envelope.
float activityOf (QuorvelAudioProcessor& p, qv::ModDest dest)
{
    const auto d = (int) dest;

    if (d >= (int) qv::ModDest::Cutoff && d <= (int) qv::ModDest::Mix)
        return level (p.resonatorLevel);

    if (d >= (int) qv::ModDest::EnvThreshold && d <= (int) qv::ModDest::EnvDepth)
        return level (p.outputLevel) * level (p.envelopeLevel);

    return level (p.outputLevel);
}
} // namespace

QuorvelAudioProcessorEditor::Knob* QuorvelAudioProcessorEditor::addKnob (const juce::String& paramID,
                                                                        const juce::String& label,
                                                                        qv::ModDest dest)
{
    auto knob = std::make_unique<Knob>();
    knob->label = label;
    knob->paramID = paramID;
    knob->dest = dest;

    content.addAndMakeVisible (knob->slider);
    // A knob changes only when it turns, but its ring above it and the displays near it repaint
    // many times a second; kept as an image, the knob is then copied instead of drawn again.
    knob->slider.setBufferedToImage (true);
    // The attachment gives the slider its range, skew, interval, default and value texts.
    knob->attachment = std::make_unique<SliderAttachment> (audioProcessor.apvts, paramID, knob->slider);

    knob->valueLabel.setJustificationType (juce::Justification::centred);
    knob->valueLabel.setColour (juce::Label::textColourId, QuorColours::inkOnDarkDim);
    knob->valueLabel.setInterceptsMouseClicks (false, false);
    // The readout lies under the ring too: laying out its text again on every ring frame cost
    // about as much as the ring's own strokes. It is drawn again when its text or colour changes.
    knob->valueLabel.setCachedComponentImage (new WholePixelImage (knob->valueLabel));
    content.addAndMakeVisible (knob->valueLabel);

    if (dest != qv::ModDest::None)
    {
        knob->ring = std::make_unique<ModRing>();
        auto* ring = knob->ring.get();
        auto& p = audioProcessor;
        auto* k = knob.get();

        ring->isAssigned = [&p, dest] { return p.findModulationRow (dest) >= 0; };
        ring->getBasePosition = [k] { return (float) k->slider.valueToProportionOfLength (k->slider.getValue()); };
        ring->getAmount = [&p, dest] { return linkAmount (p, dest); };
        ring->getModulatedValue = [&p, dest] { return level (p.modulatedValues[(size_t) dest]); };
        ring->setAmount = [&p, dest] (float amount) { p.setModulationAmount (dest, amount); };
        ring->clearLink = [&p, dest] { p.clearModulation (dest); };
        ring->showMenu = [this, dest, ring] { showRingMenu (dest, ring); };
        ring->isLinkBypassed = [&p, dest] { return linkBypassed (p, dest); };
        ring->isBipolar = [&p, dest] { return sourceBipolar (p, dest); };
        ring->getActivity = [&p, dest] { return activityOf (p, dest); };
        // The ring's label is drawn where the readout is, in its place.
        ring->onLabelShown = [k] (bool shown) { k->valueLabel.setVisible (! shown); };

        // A drag's amounts reach the host as one gesture on the row it started on.
        auto gesture = std::make_shared<juce::RangedAudioParameter*> (nullptr);
        ring->onDragStart = [&p, dest, gesture]
        {
            const auto row = p.findModulationRow (dest);
            if (row < 0)
                return;

            if (auto* amount = p.apvts.getParameter (rowIds()[(size_t) row].amt))
            {
                *gesture = amount;
                amount->beginChangeGesture();
            }
        };
        ring->onDragEnd = [gesture]
        {
            if (auto* amount = std::exchange (*gesture, nullptr))
                amount->endChangeGesture();
        };

        content.addAndMakeVisible (*ring);
    }

    knobs.push_back (std::move (knob));
    return knobs.back().get();
}
