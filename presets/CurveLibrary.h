#pragma once

#include <JuceHeader.h>

// The folder of saved curve shapes and the rule for their names.
namespace qv::CurveLibrary
{
// Not created here: the dialogs create it before writing.
juce::File directory();

bool validName (const juce::String& name);

// The shape file of a name, built without any "~" expansion and always inside directory();
// an empty File when the name is not valid.
juce::File fileForName (const juce::String& name);
// The same within another folder (the dialogs capture the folder once; tests use their own).
juce::File fileForName (const juce::File& folder, const juce::String& name);
} // namespace qv::CurveLibrary
