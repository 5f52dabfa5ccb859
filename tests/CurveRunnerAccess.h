/*
 * Gives tests direct reach into the processor's curve runners, modulation offsets and curve slots,
 * plus two curve helpers. run and fireTriggers take the played parameter values before acting, the
 * order a control tick uses, so values a test has just set apply to that call. The phase and
 * direction setters let a test place a runner at a chosen point before running it.
 */
#pragma once

#include "ParameterKit.h"
#include "PluginProcessor.h"

// Drives the processor's curve and matrix hooks directly, as the audio block does.
struct CurveRunnerAccess
{
    static void prepare (QuorvelAudioProcessor& p, double sampleRate) { p.prepareCurveRunners (sampleRate); }
    static void reset (QuorvelAudioProcessor& p) { p.resetCurveRunners(); }
    static void fireTriggers (QuorvelAudioProcessor& p)
    {
        // Values are taken first, so the trigger mode a test has just set is the one the triggers
        // act on.
        p.takePlayedValues (false);
        p.fireCurveTriggers();
    }

    // As a control tick does: the parameters and curves taken first.
    static void run (QuorvelAudioProcessor& p, int numSamples, double bpm = 120.0, double ppq = 0.0, bool playing = false)
    {
        p.takePlayedValues (false);
        p.runCurvesAndMatrix (numSamples, bpm, ppq, playing);
    }

    static float offset (const QuorvelAudioProcessor& p, qv::ModDest d) { return p.modOffsets[(size_t) d]; }
    static const std::array<float, qv::numDestinations>& offsets (const QuorvelAudioProcessor& p) { return p.modOffsets; }

    static double phase (const QuorvelAudioProcessor& p, int curve) { return p.curveRunners[(size_t) curve].phase; }
    static bool forward (const QuorvelAudioProcessor& p, int curve) { return p.curveRunners[(size_t) curve].forward; }
    static double sampleRate (const QuorvelAudioProcessor& p, int curve) { return p.curveRunners[(size_t) curve].sampleRate; }
    static void setPhase (QuorvelAudioProcessor& p, int curve, double phase) { p.curveRunners[(size_t) curve].phase = phase; }
    static void setForward (QuorvelAudioProcessor& p, int curve, bool forward) { p.curveRunners[(size_t) curve].forward = forward; }

    static const qv::Curve& audioCurve (const QuorvelAudioProcessor& p, int curve) { return p.audioCurves[(size_t) curve]; }
    static qv::Curve& slotCurve (QuorvelAudioProcessor& p, int curve) { return p.curveSlots[(size_t) curve].curve; }
    // The slot's sequence counter is exposed so a test can hold it mid-write and watch how readers
    // behave.
    static std::atomic<int>& slotSequence (QuorvelAudioProcessor& p, int curve) { return p.curveSlots[(size_t) curve].sequence; }
};

namespace qvtest
{
// A curve from (x, y, bend) triples.
inline qv::Curve makeCurve (int mode, std::initializer_list<qv::CurvePoint> points)
{
    qv::Curve c;
    // Every entry is zeroed first so unused entries match between curves built from the same
    // points, which identical relies on.
    c.points.fill ({});
    c.numPoints = 0;
    for (const auto& p : points)
        c.points[(size_t) c.numPoints++] = p;
    c.mode = mode;
    return c;
}

// Whole-struct equality, unused entries included: a torn copy shows anywhere.
inline bool identical (const qv::Curve& a, const qv::Curve& b)
{
    if (a.numPoints != b.numPoints || a.mode != b.mode)
        return false;
    // Every entry up to the array's size is compared, not just the first numPoints.
    for (size_t i = 0; i < a.points.size(); ++i)
        if (a.points[i].x != b.points[i].x || a.points[i].y != b.points[i].y || a.points[i].bend != b.points[i].bend)
            return false;
    return true;
}
} // namespace qvtest
