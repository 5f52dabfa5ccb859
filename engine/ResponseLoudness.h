#pragma once

#include "AutoLevel.h"

#include <complex>
#include <cstdint>

namespace qv
{
// How loud a response plays, at each of Auto Level's model points, as the mean over the stretch the
// point stands for: what the model needs of a response that the stage has not heard yet (a new
// patch brings a new one). For an input whose channels are alike by c, the wet's mid plays at
// (power + c alike) / (1 + c) of the input's mid power, and its product with the input's mid at
// the real part of `mid` (delayed by the pre-delay) of it.
struct ResponseLoudness
{
    std::uint32_t serial = 0; // counts the responses measured; 0 before the first
    AutoLevel::Points power {}, alike {}; // (|L|^2 + |R|^2) / 2, Re (L conj R)
    std::array<std::complex<float>, AutoLevel::numPoints> mid {}; // (L + R) / 2
};

// The response's loudness at its rate (one or two channels), from its spectrum; off the audio
// thread (allocates). A response longer than the transform is folded onto it, which samples its
// spectrum exactly at the transform's frequencies, 1.5 Hz apart or closer.
ResponseLoudness measureResponseLoudness (const juce::AudioBuffer<float>& response, double sampleRate);
} // namespace qv
