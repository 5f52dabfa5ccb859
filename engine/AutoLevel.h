#pragma once

#include <juce_dsp/juce_dsp.h>

#include "PeakHold.h"

#include <array>
#include <vector>

namespace qv
{
// The loudness weighting of the automatic level stage at a rate: an 80 Hz high-pass (Q 0.7071)
// and a +4 dB high shelf at 1800 Hz (Q 0.7071).
struct LoudnessCoefficients
{
    juce::dsp::IIR::Coefficients<float>::Ptr highPass, shelf;
};
LoudnessCoefficients makeLoudnessCoefficients (double sampleRate);

// The automatic level stage: it weighs the loudness of the dry input and of the output and moves
// the output's gain so that it plays 1 dB under the input (-30 ... +18 dB). The loudness is taken
// over windows of a fixed length (0.4 s, tapered, a new one every 0.2 s) that run on across host
// blocks, and the gain ramps to each window's result over the next 0.2 s: the same gain at every
// block size, and no latency. A change to the chain moves the gain at once (noteChange).
// Switched off, the gain returns to 1 over 0.06 s, as the level trim does; switched on again, it
// starts from the gain passing then and the windows start afresh.
class AutoLevel
{
public:
    static constexpr double windowSeconds = 0.4;
    static constexpr double switchOffSeconds = 0.06;

    // Sets the weighting and the windows for the rate, makes room for blocks of up to maxBlockSize
    // samples and clears the filters (allocates).
    void prepare (double sampleRate, int maxBlockSize);
    void resetFilters() noexcept;
    // Filters cleared, the gain back to 1 and the windows started afresh.
    void reset() noexcept;

    // The mids, sample by sample, of the response's input and wet and of the gate's input and
    // output (the gate's shadow while it is off); null where the stage is not heard.
    struct Stages
    {
        const float *responseDry = nullptr, *responseWet = nullptr, *gateIn = nullptr, *gateOut = nullptr;
    };
    // dry holds the untouched input (two channels); buffer is the output, changed in place.
    void process (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& buffer, int numSamples,
                  const Stages& stages) noexcept;
    void process (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        process (dry, buffer, numSamples, Stages {});
    }
    // The stage switched off: the gain it held ramps back to 1, then the audio passes untouched and
    // nothing else moves.
    void bypass (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    // A change to the chain (a switch, a large move, a new patch) at sample `position` of the
    // stretch that process() takes next, whose own glides and fades run `settling` samples from
    // there. Windows of 0.4 s would hear it half a second late. The processor models the chain's
    // power gain in each of the stage's bands (`model`, at bandFrequency's points) from its
    // settings; at the change, what the windows have heard of the chain's output is scaled by the
    // modelled loudness after the change against before it, for the last window's input, so the
    // gain moves at once and the windows carry on as if the chain had always been so. A new patch
    // (restart) shares nothing with the one before, so its windows are what its model plays on
    // each stretch's input, whatever the old patch played beside its own model. Through the
    // chain's fades the gain is the harmonic blend of the gains before and after, which holds the
    // level of a blend of the two sounds.
    //
    // On a steady input (a tone, whose short stretches tell its loudness through any chain) the
    // stage also weighs the chain afresh: the output's power against the input's since the fades
    // ended, each sample weighing in proportion to its time since, leads the gain on from the
    // prediction as the input heard outweighs priorSeconds of the last window's input, until a
    // window lies wholly after the fades. On a steady input, and where the model does not cover
    // the change (`measure`: the gate's settings, Key Mode, the resonator's damping, drive and
    // spread, a new patch), a catch keeps the output's peaks (held over peakHoldSeconds) from
    // passing catchLevel of the input's until catchSeconds after the fades.
    static constexpr int numBands = 8, pointsPerBand = 16;
    using Bands = std::array<float, numBands>;
    // The chain as modelled: the power gain in each band of the stages before the response, the
    // response's wet share and whether the gate runs. The response's and the gate's effect are
    // taken from what the stage has heard of them over the last window (process's `stages`).
    struct Model
    {
        Bands bands {};
        float wet = 0.0f;
        bool gate = false;
        // The chain with its response's mix, as the response's measured loudness tells it
        // (responseKnown): for a response the stage has not heard yet.
        Bands responded {};
        bool responseKnown = false;
        // The gate's power gain as forecast for its settings, for a gate the stage has not heard
        // with them (0: none forecast).
        float gateGain = 0.0f;
    };
    // The frequency of point `point` of band `band`: the bands split an octave apart from 88 Hz;
    // the width in Hz that it stands for (a sixteenth of an octave); the point whose stretch holds
    // hz (band * pointsPerBand + point).
    static float bandFrequency (int band, int point) noexcept;
    static float pointWidth (int band, int point) noexcept;
    static int pointAt (float hz) noexcept;
    // The frequency at which a model's point is taken. A band's split passes some of its
    // neighbours' power, and a tone's loudness through a steep filter or a comb depends on its
    // own frequency, not on the band's: on a tone every band's points lie at it; otherwise they
    // span the band.
    float modelFrequency (int band, int point) const noexcept;
    // The width in Hz that a point stands for: its share of the band, or none on a tone.
    float modelWidth (int band, int point) const noexcept;
    // How alike the input's channels are (1: mono, 0: unrelated), as the model takes it.
    float modelCoherence() const noexcept { return coherence; }
    // The input as the model takes it: each channel's RMS, unweighted, and each band's share of
    // the weighted power. A saturator's loss depends on how loud its loops ring.
    float modelInputRms() const noexcept { return inputRms; }
    const Bands& modelInputShares() const noexcept { return inputShares; }
    static constexpr int numPoints = numBands * pointsPerBand;
    using Points = std::array<float, numPoints>;
    // The power gains of the chain at every point (band by band, as modelFrequency places them)
    // as each band hears them: a band's split passes some of its neighbours' frequencies, so its
    // gain is the mean over all the points, weighed by the split's response there.
    void bandsFromPoints (const Points& gains, Bands& bands) const noexcept;
    // True, once, when the points have moved since the model was last given: the chain must be
    // modelled again (noteModel) before a change can be weighed against it.
    bool takeNewModelPoints() noexcept;
    void noteChange (int position, int settling, bool measure, const Model& model) noexcept;
    // How long after its fades the chain of the change noted last rings in (a resonator's loops
    // fill over many passes). Weighed afresh on a steady input, what plays meanwhile says too
    // little of its level: the catch holds it until catchSeconds after.
    void noteRingIn (int samples) noexcept { pendingRingIn = juce::jmax (pendingRingIn, samples); }
    // The chain's model where nothing changed that the stage should follow (its first settings).
    void noteModel (const Model& newModel) noexcept;
    // The chain as the curves move it, taken every so often between changes (`samples` apart):
    // the windows have heard it move, and a change is weighed against the mean of what they heard
    // rather than against where the curves stand at its tick.
    void hearModel (const Model& m, int samples) noexcept;

    // A new patch, at the start of the next stretch; its model follows with its first tick. With
    // a response the windows have not heard (newResponse), the models' response is taken from
    // their `responded` bands until a window has heard the new patch whole; its gate, heard with
    // the old patch's settings, from their gateGain.
    void restart (int settling, bool newResponse = false) noexcept;
    // How much louder, in amplitude, the chain so modelled plays before the gate than the one the
    // windows heard (1 while it knows none): the level at which a new patch's gate is forecast.
    float levelBeforeGate (const Model& m) const noexcept;
    // How far in dB the gain the stage would want for a new patch so modelled lies beyond its
    // range (above +18 dB, or below -30 dB), for the input it heard last; 0 within the range, or
    // while it knows no chain. A new patch's level trim takes it at once, as the level
    // correction would have 1.85 s later.
    float beyondRangeDb (const Model& m) const noexcept;
    static constexpr double priorSeconds = 0.01, catchSeconds = 0.06, peakHoldSeconds = 0.012;
    static constexpr float catchLevel = 0.891f; // the level the gain aims at
    // While a resonator rings in, its detuned loops beat past the level they settle at, and a soft
    // clip flattens the peaks that the catch holds: there it holds them half a dB lower.
    static constexpr float ringInCatchLevel = 0.841f;
    // The applied gain follows what the weighing gives with these time constants, up and down and
    // through the chain's own fades: a step would click, and a slow fall let a chain that turns
    // loud be heard.
    static constexpr double followGainSeconds = 0.003, fallGainSeconds = 0.002, fadeGainSeconds = 0.0005;

    // A patch far quieter than its input that suddenly is not (a notch moved off the tone by a
    // curve) is a change nobody announced: short followers of the weighted input and output catch
    // an output that has risen against its input by more than riseLimit (in power) over the window
    // the gain came from; while the gain raises, the stage then weighs afresh, from a gain of 1.
    static constexpr double followSeconds = 0.002;
    static constexpr double riseLimit = 100.0; // 20 dB

    // Samples from one window's result to the next, and the length of each ramp.
    int getHopLength() const noexcept { return hopLength; }

    // Four chains of high-pass and shelf: dry left, dry right, output left, output right. They run
    // side by side, sample by sample, with the same arithmetic as JUCE's IIR::Filter (transposed
    // direct form II, its states snapped to zero after each stretch), so the result is the same to
    // the bit; four independent chains keep the processor busy where one filter waits on itself.
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };
    Biquad highPass, shelf;
    std::array<std::array<float, 4>, 4> loudnessState {}; // per chain: high-pass s1, s2, shelf s1, s2
    // The gain at the last sample processed.
    float autoLevelGain = 1.0f;

private:
    static constexpr float minGain = 0.031622777f, maxGain = 7.9432823f; // -30 ... +18 dB

    void weigh (juce::AudioBuffer<float>& signals, std::array<std::array<float, 4>, 4>& states, int length) noexcept;

    // The four weighted signals of a stretch of the block: the filters run block-wise over it.
    juce::AudioBuffer<float> weighted;

    // Each window is two hops long: a raised cosine that rises over one hop and falls over the
    // next, so consecutive windows, one hop apart, add up to a weight of 1 at every sample. The
    // rising half of the taper is kept; the falling half is 1 minus it. Each hop sums its squares
    // plain and under the rising half: the window ending with a hop is the previous hop's rising
    // sum and this hop's plain sum less its rising sum.
    std::vector<float> taper;
    int hopLength = 9600;
    double risingWeight = 4800.0, fallingWeight = 4800.0;

    struct HopSums
    {
        double inRising = 0.0, inPlain = 0.0, outRising = 0.0, outPlain = 0.0;
    };
    HopSums hop;
    // The stages' mids, summed alike: the response's input, wet and their product, the gate's input
    // and output; plain and under the rising taper, the previous hop's rising sums, the last window's.
    enum StageSum
    {
        responseDry,
        responseWet,
        responseCross,
        gateIn,
        gateOut,
        numStageSums
    };
    using StageSums = std::array<double, numStageSums>;
    StageSums stagesPlain {}, stagesRising {}, previousStagesRising {}, windowStages {};
    void listenToStages (bool response, bool gate, int from, int length, const float* rising) noexcept;
    // The stages' mids weighted as the input and output are: response input and wet, gate input and output.
    juce::AudioBuffer<float> weightedStages;
    std::array<std::array<float, 4>, 4> stageLoudnessState {};
    double previousInRising = 0.0, previousOutRising = 0.0;
    bool hasPreviousHop = false;
    int position = 0; // within the hop

    // The short followers (weighted power of the input's and the output's mid, two one-pole
    // stages each, so a low tone barely ripples through), the output's power against the input's
    // over the window that set the gain (0 until a window has) and the input's mean power there.
    double followCoefficient = 0.01;
    double shortIn = 0.0, shortOut = 0.0, smoothIn = 0.0, smoothOut = 0.0;
    double windowTransfer = 0.0, windowInPower = 0.0;

    // Weighing afresh after a change.
    struct Fresh
    {
        bool active = false;
        int age = 0; // samples since the change
        int weightAge = 0; // the weight of the newest sample: its age since the change, or since the fades ended
        int catchEnd = 0; // the age at which the catch lets go
        int settled = 0; // the age at which the chain's own fades are over
        int ringIn = 0; // the samples after those in which the chain rings in
        double in = 0.0, out = 0.0; // the powers since, each sample weighted by weightAge
        double priorIn = 1.0; // what the prior counts for, as input power so weighted
        float logPrior = 0.0f; // the prior gain's natural logarithm
        bool measure = true; // whether what is heard leads the gain on from the prior
        bool catches = true; // whether the catch holds rises down
        float catchLevel = 1.0f; // how far it lets the output's peaks pass the input's
        float applied = 1.0f;
        float wanted = 1.0f; // the gain it leads to, before it is held to the range
        float start = 1.0f; // the gain at the change
        bool caught = false; // whether the catch held the gain down while the chain's fades ran
    };
    // The peaks of the input's and the output's mid, unweighted, held for peakHoldLength samples.
    PeakHold inPeak, outPeak;
    void takePeaks (float inLeft, float inRight, float outLeft, float outRight) noexcept;
    Fresh fresh;
    int pendingAt = -1, pendingSettling = 0, pendingRingIn = 0; // a change noted for the next stretch
    bool pendingMeasure = false, pendingModelled = false, pendingPatch = false;
    Model pendingModel {}, model {};
    bool responseUnheard = false, gateUnheard = false;
    int hopsSinceRestart = 0;
    Model heardModel {}; // the model's mean as the windows heard it, since it was last given
    void takeModel (const Model& m) noexcept;
    // The modelled chain's power gain for an input of the last window's bands.
    double loudnessOf (const Model& m) const noexcept { return loudnessOf (m, windowBands); }
    double loudnessOf (const Model& m, const std::array<double, numBands>& bands) const noexcept
    {
        return loudnessOf (m, bands, responseUnheard, gateUnheard);
    }
    double loudnessOf (const Model& m, const std::array<double, numBands>& bands, bool measuredResponse, bool forecastGate) const noexcept;
    // The gain the stage would apply were it not held to its range, which a change moves from.
    float wanted = 1.0f;
    bool hasModel = false;

    // The weighted input's bands: a tree of second-order Butterworth splits, each into a low-pass
    // band and a high-pass rest that the next split takes. A split's halves are power
    // complementary, so the bands' powers add up to the whole signal's.
    struct Split
    {
        float a1 = 0.0f, a2 = 0.0f, low = 0.0f, high = 0.0f; // low: b0 of (1, 2, 1); high: b0 of (1, -2, 1)
    };
    std::array<Split, numBands - 1> splits {};
    std::array<Points, numBands> leakage {}; // each band's split response at the points, summing to 1
    std::array<float, numBands - 1> lowS1 {}, lowS2 {}, highS1 {}, highS2 {};
    // Each hop's band powers, plain and under the rising taper, the previous hop's rising ones, and
    // the last window's that heard the input.
    std::array<double, numBands> bandsPlain {}, bandsRising {}, previousBandsRising {}, windowBands {};
    void splitIntoBands (float x, std::array<float, numBands>& power) noexcept;
    // A tone, and its frequency, from the weighted input over the last window: a pure tone's slope
    // crosses zero as often as the tone does (a noise's or a drum loop's more often), and its
    // power against the tone's tells the same frequency (a tone with harmonics tells a higher one).
    // The model's points follow the tone once the stage has modelled the chain there.
    int hopCrossings = 0, hopSlopeCrossings = 0, previousCrossings = 0, previousSlopeCrossings = 0;
    double hopSlopePower = 0.0, previousSlopePower = 0.0, previousInPower = 0.0;
    float lastIn = 0.0f, lastSlope = 0.0f;
    float tone = 0.0f, newTone = 0.0f; // 0: no tone
    // How alike the input's channels are, from its mid's and side's power over the last window: a
    // loop detuned between the channels blurs the mid of a mono input less than of a wide one.
    float coherence = 1.0f, newCoherence = 1.0f;
    float inputRms = 0.0f, newInputRms = 0.0f;
    Bands inputShares {}, newInputShares {};
    double hopRawPower = 0.0, previousRawPower = 0.0;
    double hopSidePower = 0.0, previousSidePower = 0.0;
    void hearCoherence (double midPower, double sidePower) noexcept;
    void hearInputLevel (double rawPower, const std::array<double, numBands>& bands) noexcept;
    float toneQuadrature = 1.0f; // 2 sin (w) at the tone
    std::array<float, 2> inMids {}, outMids {}; // the last two samples of the mids the catch holds
    bool pointsMoved = false;
    double rate = 48000.0;
    void hearTone (int crossings, int slopeCrossings, double inPower, double slopePower, int length) noexcept;
    // The weighted input's short-term power, highest and lowest, over this hop and the one before:
    // a steady input (a tone) tells its loudness through any chain at once.
    double hopHighest = 0.0, hopLowest = 0.0, previousHighest = 0.0, previousLowest = 0.0;
    bool steadyInput = false;
    int priorLength = 960, catchLength = 2880, peakHoldLength = 480;
    float peakFall = 0.999f;
    float followGain = 0.007f, fallGain = 0.01f, fadeGain = 0.04f;
    int glideLength = 48;
    void beginFresh (int settling) noexcept;
    // Without measuring, the age at which the windows' ramp takes over: the fades, the catch and
    // the glide to the ramp are over.
    int freshEnd() const noexcept { return juce::jmax (fresh.settled, fresh.catches ? fresh.catchEnd : 0) + 8 * glideLength; }
    void setPrior (float gain) noexcept;
    // A new patch's windows as its model plays their input; false, and nothing changed, where the
    // stage has heard too little to take them so.
    bool modelForNewPatch() noexcept;
    // The power that a new patch so modelled plays on the last window's input against what the
    // window heard; 0 where the stage has heard too little to tell.
    double newPatchRatio (const Model& m) const noexcept;
    // What the windows heard of the chain's output, scaled by `ratio` in power, and the gain with it.
    void scaleWindows (double ratio) noexcept;

    // The weighted input's and output's channels over a span, and the rising taper from its start.
    struct Stretch
    {
        const float *inLeft, *inRight, *outLeft, *outRight, *rising;
        const float *dryLeft, *dryRight, *rawLeft, *rawRight; // the input and the output unweighted
    };
    // Both sum the span into the hop and apply the gain; the windows' weighing may end the span
    // early, at a rise it caught, and then returns true.
    bool weighInWindows (const Stretch& s, juce::AudioBuffer<float>& buffer, int numChannels, int at, int& span) noexcept;
    void weighFresh (const Stretch& s, juce::AudioBuffer<float>& buffer, int numChannels, int at, int span) noexcept;
    static constexpr double quietestIn = 0.0018 * 0.0018; // weighted power under which the input says nothing

    // What each sample adds to the hop's sums, the followers and the bands.
    struct Listening
    {
        HopSums sums;
        double followIn, followOut, smoothedIn, smoothedOut, highest, lowest;
        int crossings, slopeCrossings;
        double slopePower, sidePower;
        float lastIn, lastSlope;
    };
    Listening startListening() const noexcept;
    void stopListening (const Listening& l) noexcept;
    void listen (Listening& l, float inMid, float inSide, float outMid, float rising) noexcept;

    // The gain ramps over each hop, from the result of the window before to the latest; it reaches
    // the target after rampLength samples of the hop. Both may lie outside the range, which holds
    // the gain applied.
    float rampStart = 1.0f, rampTarget = 1.0f;
    int rampLength = 9600;
    float rampAt (int n) const noexcept
    {
        return n >= rampLength ? rampTarget : rampStart + (rampTarget - rampStart) / (float) rampLength * (float) n;
    }

    // Switched off: the gain ramps from where it was back to 1 over switchOffLength samples.
    bool bypassed = false;
    int switchOffLength = 2880, switchOffDone = 2880;
    float switchOffFrom = 1.0f;

    void startWindows() noexcept;
    void finishHop() noexcept;
};
} // namespace qv
