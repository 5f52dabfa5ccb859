#pragma once

#include <JuceHeader.h>

#include <functional>

// The menus and boxes of the curve-shape save and load: their contents as plain values, and the
// calls that show them. Each call goes through a hook that defaults to JUCE's asynchronous
// windows; tests replace the hooks and answer with a result id, so no modal loop runs.
namespace qv::CurveDialogs
{
// Load menu item ids: the saved shapes from firstShapeId in list order.
inline constexpr int noShapesId = 1;
inline constexpr int showFolderId = 2;
inline constexpr int firstShapeId = 100;

// Save dialog results.
inline constexpr int saveResult = 1;
inline constexpr int replaceResult = 1;

// The load menu for curve curveIndex (0..4) and the listed shape files.
juce::PopupMenu loadMenu (int curveIndex, const juce::Array<juce::File>& shapes);

struct Message
{
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::WarningIcon;
    juce::String title;
    juce::String text;
};

Message invalidName();
Message saveFailed (const juce::File& folder);
Message loadFailed();

// The replace confirmation's line for an existing shape's name.
juce::String replaceQuestion (const juce::String& name);

// The save dialog for curve curveIndex (0..4), not yet shown.
std::unique_ptr<juce::AlertWindow> makeSaveDialog (int curveIndex);

//==============================================================================
// A message box with JUCE's single button, tied to no component.
extern std::function<void (const Message&)> showMessage;

// The "Replace saved shape?" box, tied to owner; the answer (1 Replace, 0 Cancel) goes to done.
extern std::function<void (const juce::String& name, juce::Component* owner, std::function<void (int)> done)> askReplace;

// A menu under target; the chosen id (0 when dismissed) goes to done.
extern std::function<void (const juce::PopupMenu& menu, juce::Component& target, std::function<void (int)> done)> showMenu;

// The save dialog made modal with keyboard focus; its owner keeps it, and the button's result
// goes to done.
extern std::function<void (juce::AlertWindow& dialog, std::function<void (int)> done)> runDialog;

// The hooks as JUCE's own windows show them.
void restoreDefaultHooks();
} // namespace qv::CurveDialogs
