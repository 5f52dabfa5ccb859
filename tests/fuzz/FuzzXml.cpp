#include "FuzzSupport.h"

#include "XmlInput.h"

#include <vector>

// Any text as an outside document: what the guard lets through, JUCE's parser reads whole and no
// deeper than the guard counted, so no nesting it missed can reach the parser's recursion.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    qvfuzz::startJuce();
    const auto text = qv::textOfBytes (juce::MemoryBlock (data, size));
    if (qv::xmlTextProblem (text, qv::XmlSource::preset).isNotEmpty())
        return 0;

    const auto xml = juce::parseXML (text);
    if (xml == nullptr)
        qvfuzz::fail ("the guard passed a document the parser did not read whole");

    std::vector<std::pair<const juce::XmlElement*, int>> pending { { xml.get(), 1 } };
    while (! pending.empty())
    {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        if (depth > qv::maxXmlDepth)
            qvfuzz::fail ("the parser went deeper than the guard counted:", juce::String (depth));
        // Text is read in its element's own level; only elements nest the parser's calls.
        for (const auto* child : element->getChildIterator())
            if (! child->isTextElement())
                pending.push_back ({ child, depth + 1 });
    }
    return 0;
}
