#include "PluginProcessor.h"

// The curve runners and the modulation matrix.

void QuorvelAudioProcessor::prepareCurveRunners (double) noexcept {}

void QuorvelAudioProcessor::resetCurveRunners() noexcept {}

void QuorvelAudioProcessor::fireCurveTriggers() noexcept {}

void QuorvelAudioProcessor::runCurvesAndMatrix (int, double, double, bool) noexcept
{
    modOffsets.fill (0.0f);
}
