#pragma once

#include <cstddef>
#include <cstdint>

// What counts as UTF-8, in one place: our own names from outside (OutsideText) and JUCE's String
// made from a C string (its core is built patched to use this) read bytes by the same rule.
namespace qv
{
// The length of the well-formed UTF-8 sequence that starts at p, or 0 when none does: no overlong
// form, no encoded surrogate, nothing past U+10FFFF, no sequence cut off by end, and no zero byte.
inline size_t utf8SequenceAt (const uint8_t* p, const uint8_t* end) noexcept
{
    const auto lead = *p;
    if (lead != 0 && lead < 0x80)
        return 1;

    size_t extra = 0;
    uint32_t code = 0, lowest = 0;
    if (lead >= 0xc2 && lead <= 0xdf)
    {
        extra = 1;
        code = lead & 0x1fu;
        lowest = 0x80;
    }
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        extra = 2;
        code = lead & 0x0fu;
        lowest = 0x800;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        extra = 3;
        code = lead & 0x07u;
        lowest = 0x10000;
    }
    else
    {
        return 0;
    }

    if ((size_t) (end - p) <= extra)
        return 0;
    for (size_t i = 1; i <= extra; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3fu);
    }
    if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return extra + 1;
}
} // namespace qv
