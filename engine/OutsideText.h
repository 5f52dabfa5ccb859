#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

// Names that reach us as bytes: arguments, environment variables, folder entries, resolved links
// and paths. JUCE's String made from a bare C string sizes its memory by the characters it
// decodes, then copies every byte up to the zero; bytes that are not UTF-8 decode to fewer
// characters than they take, and the copy runs past the end. Every such name is taken here with
// its length and checked: exact text when it is UTF-8, and never decoded as if it were when not.
namespace qv
{
// Well-formed UTF-8 as the standard has it: no overlong forms, no encoded surrogates, nothing past
// U+10FFFF, no sequence cut off, and no zero byte. (JUCE's own check lets the first three through.)
bool isUtf8 (const char* bytes, size_t length) noexcept;
// A String's own bytes, for one that JUCE made from bytes it did not check (a file chooser's answer).
bool isUtf8 (const juce::String& text) noexcept;

// The bytes as text, when they are UTF-8.
std::optional<juce::String> utf8Text (const char* bytes, size_t length);
std::optional<juce::String> utf8Text (const std::string& bytes);

// The bytes as a person can read them: the text itself when they are UTF-8, else with U+FFFD in
// place of every byte that is not part of a well-formed sequence.
juce::String readableText (const char* bytes, size_t length);
juce::String readableText (const std::string& bytes);
// The same for a String JUCE made from bytes it did not check.
juce::String readableText (const juce::String& unchecked);

// One entry of a folder: its name as the file system holds it, and as text.
struct FolderEntry
{
    std::string bytes;
    juce::String name; // exact when the bytes are UTF-8, else readableText
    bool isUtf8 = true;
};

// The entries of a folder, "." and ".." left out, in the order of their bytes; at most `budget`
// of them, which each one lowers. Empty when the folder cannot be read.
std::vector<FolderEntry> folderEntries (const std::string& folder, int& budget);
std::vector<FolderEntry> folderEntries (const juce::File& folder);

// The file of that name in the folder, the name taken as it is: File::getChildFile would read a
// name that starts with '~' as another account's home, and one of "." or ".." as a step.
juce::File childFile (const juce::File& folder, const juce::String& name);

// The arguments of a command line after the program's name, each one checked. Empty when all are
// UTF-8, else a line that names the first that is not (a program refuses it: it could not name
// the file it means).
juce::String readArguments (int argc, const char* const* argv, juce::StringArray& arguments);

// A one-line warning on JUCE's log (standard error unless a host set a logger), each text once
// in the life of the process: a folder listed again and again says it once.
void warnOnce (const juce::String& text);
} // namespace qv
