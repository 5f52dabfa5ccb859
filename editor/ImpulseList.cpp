/*
 * Turns impulse-response references ("factory:" and a name, or "file:" and a path) into list text,
 * arrow steps, user messages and the LOAD dialog's request, all as stateless static functions.
 * fileOf is the one parser of file references: itemText, unreadableMessage and chooserRequest go
 * through it. A reference it rejects therefore shows as its factory name or raw text, and opens
 * the dialog in the music folder.
 */
#include "ImpulseList.h"

#include "InterfaceFonts.h"
#include "OutsideText.h"
#include "Platform.h"

namespace qv
{
namespace
{
constexpr auto factoryPrefix = "factory:";
constexpr auto filePrefix = "file:";
} // namespace

juce::File ImpulseList::fileOf (const juce::String& ref)
{
    if (! ref.startsWith (filePrefix))
        return {};

    // Strips the prefix (case-sensitive); a path beginning with '~' is rejected too, giving the
    // empty File.
    const auto path = ref.fromFirstOccurrenceOf (filePrefix, false, false);
    // juce::File asserts on a relative path; the engine lists absolute paths only.
    return juce::File::isAbsolutePath (path) && ! path.startsWithChar ('~') ? juce::File (path) : juce::File();
}

juce::String ImpulseList::itemText (const juce::String& ref)
{
    juce::String text;

    if (ref.startsWith (factoryPrefix))
    {
        text = ref.fromFirstOccurrenceOf (factoryPrefix, false, false);
    }
    else
    {
        const auto file = fileOf (ref);
        text = file.getFileNameWithoutExtension();
        if (text.isEmpty())
            text = file.getFileName();
    }

    return text.isNotEmpty() ? text : ref;
}

int ImpulseList::steppedId (int id, int n, int delta) noexcept
{
    if (n <= 0)
        return 0;

    // A stale id beyond the list counts as nothing selected.
    if (id < 0 || id > n)
        id = 0;

    // Adding n keeps the left operand non-negative for ids 1 ... n. With n = 3, ">" from 3 gives
    // (3 + 3) % 3 + 1 = 1, and "<" from 1 gives (1 + 1) % 3 + 1 = 3.
    return delta < 0 ? ((id + n - 2) % n) + 1 : ((id + n) % n) + 1;
}

juce::String ImpulseList::unreadableMessage (const juce::String& ref)
{
    const auto file = fileOf (ref);
    // A readable file is named with its extension; anything else falls back to itemText.
    const auto name = file != juce::File() ? file.getFileName() : itemText (ref);
    return "Could not read \"" + InterfaceFonts::forMessage (name) + "\" as audio; the current response keeps playing.";
}

juce::String ImpulseList::unnamableMessage (const juce::File& file)
{
    // The name is the text of qv::readableText on the full path after its last '/', not
    // getFileName.
    const auto name = qv::readableText (file.getFullPathName()).fromLastOccurrenceOf ("/", false, false);
    return "\"" + InterfaceFonts::forMessage (name) + "\" has a name that is not UTF-8 text, which a project cannot keep; the current response keeps playing.";
}

ImpulseList::ChooserRequest ImpulseList::chooserRequest (const juce::String& currentRef)
{
    ChooserRequest request;
    request.title = "Load an impulse response";
    request.patterns = "*.wav;*.aiff;*.aif;*.flac";
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    const auto file = fileOf (currentRef);
    request.startFolder = file != juce::File() ? file.getParentDirectory()
                                               : qv::userMusicFolder();
    return request;
}
} // namespace qv
