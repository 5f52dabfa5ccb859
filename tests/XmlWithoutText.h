#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace qvtest
{
// Our reader keeps no text between elements, where JUCE's parser does: with that text removed, a
// tree JUCE's parser read compares with ours.
inline void removeTextElements (juce::XmlElement& root)
{
    std::vector<juce::XmlElement*> pending { &root };
    while (! pending.empty())
    {
        auto* element = pending.back();
        pending.pop_back();
        element->deleteAllTextElements();
        for (auto* child : element->getChildIterator())
            pending.push_back (child);
    }
}
} // namespace qvtest
