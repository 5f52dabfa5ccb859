#include "Lv2State.h"

#include "XmlInput.h"

bool qv::decodeLv2StateText (const juce::String& text, juce::MemoryBlock& blob)
{
    // The largest blob a state is applied from: "VC2!", the text's length, at most maxStateBytes of
    // text and its closing zero.
    constexpr juce::int64 largestBlob = 8 + maxStateBytes + 1;

    auto c = text.getCharPointer();
    juce::int64 size = 0;
    int digits = 0;
    for (; *c >= '0' && *c <= '9'; ++c, ++digits)
    {
        size = size * 10 + (juce::int64) (*c - '0');
        if (size > largestBlob)
            return false;
    }
    if (digits == 0 || *c != '.')
        return false;

    juce::MemoryBlock decoded;
    if (! decoded.fromBase64Encoding (text))
        return false;
    blob.swapWith (decoded);
    return true;
}
