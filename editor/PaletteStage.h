#pragma once

#include <JuceHeader.h>

#include "Phosphor.h"

// Each window paints with its own palette although the controls read Phosphor's program-wide
// colours at paint time: around every paint of a window, the globals hold that window's palette
// and afterwards what they held before.
namespace qv
{
// The globals set to a palette for as long as this lives.
using ScopedPhosphorPalette = Phosphor::ScopedApply;

// Paints nothing and takes no clicks. Kept as the lowest child of its parent and as large as it,
// it is painted before any sibling whenever anything of the parent paints (even when the
// parent's own paint is skipped because opaque children hide it), and switches the globals to
// the palette it watches; the parent's paintOverChildren, which JUCE always calls, hands back the
// palette that was there before with finish().
class PaletteStage : public juce::Component,
                     private juce::ComponentListener
{
public:
    explicit PaletteStage (const Phosphor::Palette& paletteToUse) : palette (paletteToUse)
    {
        setInterceptsMouseClicks (false, false);
        setPaintingIsUnclipped (true);
        setAccessible (false);
        setWantsKeyboardFocus (false);
    }

    ~PaletteStage() override
    {
        finish();
        watch (nullptr);
    }

    void paint (juce::Graphics&) override
    {
        if (! active)
            saved = Phosphor::current();

        active = true;
        Phosphor::apply (palette);
    }

    void finish()
    {
        if (active)
            Phosphor::apply (saved);

        active = false;
    }

    void parentSizeChanged() override { fitParent(); }

    void parentHierarchyChanged() override
    {
        watch (getParentComponent());
        fitParent();
    }

private:
    void fitParent()
    {
        if (auto* parent = getParentComponent())
            setBounds (parent->getLocalBounds());
    }

    void watch (juce::Component* parent)
    {
        if (watched != nullptr)
            watched->removeComponentListener (this);

        watched = parent;

        if (watched != nullptr)
            watched->addComponentListener (this);
    }

    // A sibling sent to the back would paint before the palette is set: stay the lowest.
    void componentChildrenChanged (juce::Component& parent) override
    {
        if (parent.getNumChildComponents() > 0 && parent.getChildComponent (0) != this && getParentComponent() == &parent)
            toBack();
    }

    const Phosphor::Palette& palette;
    juce::Component::SafePointer<juce::Component> watched;
    Phosphor::Palette saved;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (PaletteStage)
};
} // namespace qv
