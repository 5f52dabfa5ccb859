#include "PluginProcessor.h"

#include <cmath>

// The curve slots, the curve runners and the modulation matrix.

namespace
{
constexpr int audioReadAttempts = 8;
constexpr int displayReadAttempts = 64;

// A slot's curve is copied while another thread may be storing into it. Moving it field by field
// as relaxed atomics keeps those overlapping accesses defined; fences order them against the counter.
template <typename T>
void loadRelaxed (T& dest, const T& src) noexcept
{
   #if defined(__GNUC__) || defined(__clang__)
    __atomic_load (&src, &dest, __ATOMIC_RELAXED);
   #else
    dest = *static_cast<const volatile T*> (&src);
   #endif
}

template <typename T>
void storeRelaxed (T& dest, const T& src) noexcept
{
   #if defined(__GNUC__) || defined(__clang__)
    auto value = src; // clang's builtin takes the value through a pointer to non-const
    __atomic_store (&dest, &value, __ATOMIC_RELAXED);
   #else
    *static_cast<volatile T*> (&dest) = src;
   #endif
}

void loadCurve (qv::Curve& dest, const qv::Curve& shared) noexcept
{
    for (size_t i = 0; i < dest.points.size(); ++i)
    {
        loadRelaxed (dest.points[i].x, shared.points[i].x);
        loadRelaxed (dest.points[i].y, shared.points[i].y);
        loadRelaxed (dest.points[i].bend, shared.points[i].bend);
    }
    loadRelaxed (dest.numPoints, shared.numPoints);
    loadRelaxed (dest.mode, shared.mode);
}

void storeCurve (qv::Curve& shared, const qv::Curve& source) noexcept
{
    for (size_t i = 0; i < source.points.size(); ++i)
    {
        storeRelaxed (shared.points[i].x, source.points[i].x);
        storeRelaxed (shared.points[i].y, source.points[i].y);
        storeRelaxed (shared.points[i].bend, source.points[i].bend);
    }
    storeRelaxed (shared.numPoints, source.numPoints);
    storeRelaxed (shared.mode, source.mode);
}

// The reader's side of the sequence counter: dest changes only when a whole, untorn copy was made.
// `known` is the sequence dest was last copied at (-1 for none): a slot still at it is not copied
// again. On success it becomes the sequence of the copy.
bool readShared (const qv::Curve& shared, const std::atomic<int>& sequence, qv::Curve& dest, int attempts,
                 int& known) noexcept
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        const auto before = sequence.load (std::memory_order_acquire);
        if ((before & 1) != 0)
            continue;
        if (before == known)
            return true;

        qv::Curve copy;
        loadCurve (copy, shared);
        std::atomic_thread_fence (std::memory_order_acquire);

        if (sequence.load (std::memory_order_relaxed) == before)
        {
            dest = copy;
            known = before;
            return true;
        }
    }
    return false;
}

bool readShared (const qv::Curve& shared, const std::atomic<int>& sequence, qv::Curve& dest, int attempts) noexcept
{
    auto known = -1;
    return readShared (shared, sequence, dest, attempts, known);
}

juce::Identifier curveProperty (int index)
{
    return "curve" + juce::String (index + 1);
}
} // namespace

//==============================================================================
void QuorvelAudioProcessor::writeCurveSlot (int index, const qv::Curve& curve)
{
    // Callers hold curveWriteLock, so this is the only writer of the slot.
    auto& slot = curveSlots[(size_t) index];
    slot.sequence.fetch_add (1); // odd: readers keep away
    std::atomic_thread_fence (std::memory_order_release);
    storeCurve (slot.curve, curve);
    slot.sequence.fetch_add (1, std::memory_order_release); // even: the copy is whole
}

void QuorvelAudioProcessor::setCurve (int index, const qv::Curve& curve)
{
    if (! juce::isPositiveAndBelow (index, qv::numCurves))
        return;

    // A count outside the array would send every later reader past its end.
    auto stored = curve;
    stored.numPoints = stored.pointsInUse();

    // The slot and its state property change together; stateLock comes first (see its declaration).
    const juce::ScopedLock stateSl (stateLock);
    const juce::ScopedLock sl (curveWriteLock);
    writeCurveSlot (index, stored);
    setStateProperty (curveProperty (index), stored.toString());
}

void QuorvelAudioProcessor::loadCurvesFromState()
{
    const juce::ScopedLock stateSl (stateLock);
    const juce::ScopedLock sl (curveWriteLock);

    for (int i = 0; i < qv::numCurves; ++i)
    {
        const auto text = getStateProperty (curveProperty (i)).toString();
        writeCurveSlot (i, text.isEmpty() ? qv::Curve() : qv::Curve::fromString (text));
    }
}

qv::Curve QuorvelAudioProcessor::readCurve (int index) const
{
    qv::Curve curve; // stays the default curve unless a whole copy is made

    if (juce::isPositiveAndBelow (index, qv::numCurves))
    {
        const auto& slot = curveSlots[(size_t) index];
        readShared (slot.curve, slot.sequence, curve, displayReadAttempts);
    }
    return curve;
}

//==============================================================================
void QuorvelAudioProcessor::readCurveSlots() noexcept
{
    // Each copy follows its slot whether or not a row listens (a slot that did not change costs
    // one load).
    for (size_t i = 0; i < curveSlots.size(); ++i)
        readShared (curveSlots[i].curve, curveSlots[i].sequence, pendingCurves[i], audioReadAttempts, pendingCurveSequences[i]);
}

void QuorvelAudioProcessor::playPendingCurves() noexcept
{
    for (size_t i = 0; i < curveSlots.size(); ++i)
    {
        if (pendingCurveSequences[i] == audioCurveSequences[i])
            continue;
        audioCurves[i] = pendingCurves[i];
        audioCurveSequences[i] = pendingCurveSequences[i];
    }
}

//==============================================================================
void QuorvelAudioProcessor::prepareCurveRunners (double sampleRate) noexcept
{
    for (auto& runner : curveRunners)
        runner = { sampleRate, 0.0, true };
}

void QuorvelAudioProcessor::resetCurveRunners() noexcept
{
    for (auto& runner : curveRunners)
    {
        runner.phase = 0.0;
        runner.forward = true;
    }
}

void QuorvelAudioProcessor::seedAudioRandom() noexcept
{
    // Unseeded: the clock and the instance's address, so two instances prepared together differ.
    audioRandom.setSeed (audioRandomSeed.value_or (juce::Time::getHighResolutionTicks()
                                                   ^ (juce::int64) (juce::pointer_sized_int) this));
}

void QuorvelAudioProcessor::fireCurveTriggers() noexcept
{
    for (size_t i = 0; i < curveRunners.size(); ++i)
    {
        auto& runner = curveRunners[i];
        switch (curveParams[i].trig.index (2))
        {
            case 0: // RESTART
                runner.phase = 0.0;
                runner.forward = true;
                break;
            case 2: // RANDOM
                runner.phase = audioRandom.nextDouble();
                runner.forward = true;
                break;
            default: // FREE RUN
                break;
        }
    }
}

void QuorvelAudioProcessor::runCurvesAndMatrix (int numSamples, double bpm, double ppq, bool playing) noexcept
{
    enum { loopMode = 0, oneShot = 1, pingPong = 2 };

    // The rows first: a curve that feeds no destination only moves on.
    struct Route
    {
        int source, dest;
        float amount;
    };
    std::array<Route, qv::numModRows> routes;
    int numRoutes = 0;
    std::array<bool, qv::numCurves> routed {};

    for (const auto& row : rowParams)
    {
        const auto src = row.src.index (qv::numCurves);
        if (src <= 0)
            continue;
        const auto dst = row.dst.index (qv::numDestinations - 1);
        if (dst <= 0 || row.off.isOn())
            continue;

        routes[(size_t) numRoutes++] = { src, dst, row.amt.get() };
        routed[(size_t) src - 1] = true;
    }

    std::array<float, qv::numCurves> outputs {};

    for (size_t i = 0; i < curveRunners.size(); ++i)
    {
        const auto& params = curveParams[i];
        auto& runner = curveRunners[i];

        const auto div = params.div.index (16);
        const auto loop = params.loop.index (2);
        const auto trig = params.trig.index (2);

        auto beats = 0.0;
        auto cycleSeconds = (double) params.rate.get();
        if (div > 0)
        {
            beats = qv::curveDivBeats (div);
            cycleSeconds = beats * 60.0 / bpm;
        }

        // Synced looping curves on RESTART follow the song position while the host plays.
        if (div > 0 && playing && loop != oneShot && trig == 0)
        {
            const auto position = ppq / beats;
            runner.phase = position - std::floor (position);
            runner.forward = true;
        }

        const auto increment = (double) std::max (numSamples, 1) / std::max (cycleSeconds * runner.sampleRate, 0.001);

        // The value at the phase the period starts with, held for the period.
        if (routed[i])
        {
            auto y = audioCurves[i].valueAt ((float) runner.phase);
            if (! std::isfinite (y))
                y = 0.0f; // a curve is finite when stored, but nothing non-finite may reach the matrix

            if (! params.off.isOn())
                outputs[i] = (params.polar.isOn() ? 2.0f * y - 1.0f : y) * params.depth.get();
        }

        switch (loop)
        {
            case oneShot:
                runner.phase += increment;
                if (runner.phase >= 1.0)
                    runner.phase = 1.0;
                break;

            case pingPong:
                runner.phase += runner.forward ? increment : -increment;
                if (runner.phase >= 1.0)
                {
                    runner.phase = 1.0;
                    runner.forward = false;
                }
                else if (runner.phase <= 0.0)
                {
                    runner.phase = 0.0;
                    runner.forward = true;
                }
                break;

            default:
                runner.phase += increment;
                if (runner.phase >= 1.0)
                    runner.phase -= std::floor (runner.phase);
                break;
        }

        curvePlayheads[i].store ((float) runner.phase, std::memory_order_relaxed);
    }

    modOffsets.fill (0.0f);
    for (int r = 0; r < numRoutes; ++r)
        modOffsets[(size_t) routes[(size_t) r].dest] += routes[(size_t) r].amount * outputs[(size_t) routes[(size_t) r].source - 1];
}

//==============================================================================
juce::RangedAudioParameter* QuorvelAudioProcessor::rowParameter (int row, const char* suffix) const
{
    return apvts.getParameter (qv::modParamId (row + 1, suffix));
}

namespace
{
void setRowValue (juce::RangedAudioParameter* param, float value, bool asGesture)
{
    if (param == nullptr)
        return;

    if (asGesture)
        param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    if (asGesture)
        param->endChangeGesture();
}
} // namespace

int QuorvelAudioProcessor::findModulationRow (qv::ModDest dest) const
{
    for (int r = 0; r < qv::numModRows; ++r)
    {
        const auto src = rowParams[(size_t) r].src.inTree(), dst = rowParams[(size_t) r].dst.inTree();
        if (src.exists() && dst.exists() && dst.index (qv::numDestinations - 1) == (int) dest && src.index (qv::numCurves) != 0)
            return r;
    }
    return -1;
}

void QuorvelAudioProcessor::setModulationAmount (qv::ModDest dest, float amount)
{
    const auto r = findModulationRow (dest);
    if (r >= 0)
        setRowValue (rowParameter (r, qv::ids::row::amt), juce::jlimit (-1.0f, 1.0f, amount), false);
}

void QuorvelAudioProcessor::clearModulation (qv::ModDest dest)
{
    const auto r = findModulationRow (dest);
    if (r < 0)
        return;

    for (const auto* suffix : { qv::ids::row::src, qv::ids::row::dst, qv::ids::row::amt })
        setRowValue (rowParameter (r, suffix), 0.0f, true);
}

void QuorvelAudioProcessor::assignModulation (int sourceIndex, qv::ModDest dest, float amount)
{
    auto r = findModulationRow (dest);

    for (int i = 0; r < 0 && i < qv::numModRows; ++i)
        if (const auto src = rowParams[(size_t) i].src.inTree(); src.exists() && src.index (qv::numCurves) == 0)
            r = i;

    if (r < 0)
        return;

    setRowValue (rowParameter (r, qv::ids::row::src), (float) (sourceIndex + 1), true);
    setRowValue (rowParameter (r, qv::ids::row::dst), (float) (int) dest, true);
    setRowValue (rowParameter (r, qv::ids::row::amt), amount, true);
}
