#include "FuzzSupport.h"

#include "XmlInput.h"
#include "XmlWithoutText.h"

#include <vector>

// Any text as an outside document: what the guard lets through, our reader reads, no deeper than
// the guard counted, and exactly as JUCE's parser reads it (text between elements aside), so the
// plug-in's files mean the same to both.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    qvfuzz::startJuce();
    const auto text = qv::textOfBytes (juce::MemoryBlock (data, size));
    if (! text || qv::xmlTextProblem (*text, qv::XmlSource::preset).isNotEmpty())
        return 0;

    const auto ours = qv::parseXmlText (*text, qv::XmlSource::preset);
    if (ours == nullptr)
        qvfuzz::fail ("the guard passed a document the reader did not read");

    std::vector<std::pair<const juce::XmlElement*, int>> pending { { ours.get(), 1 } };
    while (! pending.empty())
    {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        if (depth > qv::maxXmlDepth)
            qvfuzz::fail ("the reader went deeper than the guard counted:", juce::String (depth));
        for (const auto* child : element->getChildIterator())
            pending.push_back ({ child, depth + 1 });
    }

    // Small documents only: JUCE's parser takes time that grows with the square of the references.
    if (size <= 64 * 1024)
    {
        const auto juces = juce::parseXML (*text);
        if (juces == nullptr)
            qvfuzz::fail ("the guard passed a document JUCE's parser did not read whole");
        qvtest::removeTextElements (*juces);
        if (! ours->isEquivalentTo (juces.get(), false))
            qvfuzz::fail ("the reader and JUCE's parser read a document differently");
    }
    return 0;
}
