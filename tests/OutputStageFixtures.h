#pragma once

#include "ProcessorHarness.h"

namespace qvtest
{
// The chain up to the output stages at unity: the resonator mixed out, no gate, no automatic level.
inline void neutralChain (ProcessorHarness& h)
{
    h.set ("mix", 0.0f);
    h.set ("output", 0.0f);
    h.set ("envon", 0.0f);
    h.set ("autolevel", 0.0f);
    h.set ("iron", 0.0f);
}
} // namespace qvtest
