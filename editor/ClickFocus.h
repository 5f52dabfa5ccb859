#pragma once

#include <JuceHeader.h>

namespace qv
{
// Keeps the keyboard for what types. Buttons, knobs, menus and the panels take no keyboard focus
// from a click, so the keys the window has no use for (Return, Tab, the arrows) go on to the host
// instead of pressing a button that shows no focus. Text fields, lists and panels with keys of
// their own (the browser's Escape) still take it, and a click anywhere else in the window takes it
// from them again.
//
// In the Standalone the window around the watched one is the program's own, with buttons of its
// own (Options, minimise, the audio settings notice): those are kept from the keyboard in the same
// way, and a click in the watched window takes the focus from any of them, so Return or Space
// after a click on the panel presses none of them.
//
// Message thread only; lives no longer than the window it watches.
class ClickFocus : private juce::MouseListener,
                   private juce::ComponentListener,
                   private juce::AsyncUpdater
{
public:
    explicit ClickFocus (juce::Component& windowToWatch, bool ownsOuterWindow = false);
    ~ClickFocus() override;

    // Goes over the window's parts as they are now. JUCE makes some parts anew when the
    // look-and-feel changes (a box's text, a slider's text box): run it again after such a change.
    // When the window moves into another parent (a host's frame, the desktop), the boxes remake
    // theirs after it is told: it runs again by itself, once the message loop comes round.
    void apply();

    // Whether a part is one of those that never take the focus from a click.
    static bool isControl (const juce::Component& c);

private:
    void mouseDown (const juce::MouseEvent& e) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void handleAsyncUpdate() override;

    juce::Component& window;
    const bool ownsOuterWindow;

    JUCE_DECLARE_NON_COPYABLE (ClickFocus)
};
} // namespace qv
