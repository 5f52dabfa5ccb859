#pragma once

#include "ImpulseSource.h"

namespace qv
{
// The response at the stage's rate: band-limited resampling, scaled by the source's rate over
// the stage's, so that it filters at the same level at every rate (at twice the rate a response
// has twice the taps). It starts where the source does, with no delay, and runs on to where the
// resampling kernel of the last sample ends. The kernel is symmetric, so the response keeps its
// phase, unless cutting off what that kernel puts before the first sample would move an octave
// band's level by more than 0.1 dB (a response that starts at full strength): then it is
// minimum-phase, which keeps the level and lags a little in phase. At its own rate the response
// is the source unchanged.
juce::AudioBuffer<float> responseAtRate (const ImpulseSource& source, double sampleRate);
} // namespace qv
