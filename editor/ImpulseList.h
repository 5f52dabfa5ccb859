#pragma once

#include <JuceHeader.h>

namespace qv
{
// The impulse-response list's rules as plain functions: what an entry is called, where the
// arrows go, and what LOAD asks of its dialog. A reference is "factory:" and a factory name, or
// "file:" and an absolute path.
struct ImpulseList
{
    // What LOAD asks of its dialog.
    struct ChooserRequest
    {
        juce::String title;
        juce::File startFolder;
        juce::String patterns;
        int flags = 0;
    };

    // The text of a reference's item: the factory name, or the file's name without extension.
    // Never empty: a file named only by an extension (".wav") shows its full name, and what still
    // comes out empty shows the reference itself, since the list box drops an item without text.
    static juce::String itemText (const juce::String& ref);

    // The id an arrow selects in a list of n entries with ids 1 ... n, from id (0 when nothing is
    // selected); delta < 0 is "<", otherwise ">". Both wrap. 0 when the list is empty.
    static int steppedId (int id, int n, int delta) noexcept;

    // The line that tells of a response that did not load, naming its file (or factory name).
    static juce::String unreadableMessage (const juce::String& ref);
    // The line for a chosen file whose name is not UTF-8 (the dialog's answer is taken unchecked).
    static juce::String unnamableMessage (const juce::File& file);

    // The dialog for the current reference: it opens in the folder of the current user file,
    // otherwise in the user's music folder.
    static ChooserRequest chooserRequest (const juce::String& currentRef);

    // The file a "file:" reference names; the empty File for any other reference or a path that
    // is not absolute.
    static juce::File fileOf (const juce::String& ref);
};
} // namespace qv
