#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "AutoLevel.h"
#include "ClipStage.h"
#include "Convolver.h"
#include "Curve.h"
#include "EnvelopeGate.h"
#include "FinalCeiling.h"
#include "GateForecast.h"
#include "LevelCorrection.h"
#include "LevelMatch.h"
#include "ModDest.h"
#include "LinearSmoother.h"
#include "LiveValue.h"
#include "MessageThreadPause.h"
#include "Parameters.h"
#include "PlayedParameters.h"
#include "LoopWarmer.h"
#include "Resonator.h"
#include "StateVariableFilter.h"
#include "TripleBuffer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QuorvelAudioProcessor : public juce::AudioProcessor
{
public:
    QuorvelAudioProcessor();
    ~QuorvelAudioProcessor() override;

    //==============================================================================
    // The host's side.
    const juce::String getName() const override { return "Quorvel Sarnet"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override; // stops the convolution engine's threads
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 2.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override; // with the editor, in editor/: the engine includes nothing of the window
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // setStateInformation with its outcome: true when the state was applied; false, and nothing
    // changed, when it was refused (not a state blob of ours, or larger than qv::maxStateBytes
    // once saved). A preset load and the render tool report a refusal.
    bool restoreState (const void* data, int sizeInBytes);
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    // Clears the state of the loudness-weighting filters of the automatic level stage.
    void resetLoudnessFilters() noexcept;

    //==============================================================================
    // The editor's face: what the editor reads of the engine while audio runs. Beside it the editor
    // uses only the parameter tree (apvts, below), the preset store, and the calls of the sections
    // that follow (curves and matrix, impulse responses, state properties, dice and history), all
    // on the message thread. Every other public member is there for the engine's tests and tools.
    //
    // Published by the audio thread every block: relaxed atomics, read with a relaxed load from any
    // thread, last value wins; nobody else writes them.
    //   modulatedValues   each destination's normalised value (0 ... 1) after modulation, by
    //                     qv::ModDest (entry 0 stays 0)
    //   curvePlayheads    each curve's play-head (0 ... 1) within its cycle
    //   resonatorLevel, outputLevel   the meters, 0 ... 1 on a -48 ... 0 dB scale
    //   envelopeLevel     the master envelope's level, 0 ... 1 (1 while it is off)
    //   clipReductionDb   how far the stages after the filter lowered the peak, 0 dB or below
    //   levelCorrectionDb the correction the audio thread's measurement adds to `autogain`, dB
    //
    // Read through the calls below:
    //   currentParams()          any thread, no lock (from modulatedValues)
    //   resonator                message thread; only its const magnitudeAt (it reads the rate that
    //                            prepareToPlay publishes, from whatever thread the host prepares
    //                            on); its address never changes
    //   readCurve()              lock-free, never waits (sequence counters)
    //   currentIrRef()           under the state lock: waits while a host saves or restores
    //   getStateProperty()       under the state lock, likewise ("uiScale", "alert", "presetName")
    //   canUndoPatch(), canRedoPatch(), patchHistory, historyIndex   message thread only
    //   stateReplacements()      any thread, no lock
    //   presetStanding()         any thread, no lock
    std::array<std::atomic<float>, qv::numDestinations> modulatedValues {};
    std::array<std::atomic<float>, qv::numCurves> curvePlayheads {};
    std::atomic<float> resonatorLevel { 0.0f };
    std::atomic<float> outputLevel { 0.0f };
    std::atomic<float> envelopeLevel { 1.0f };
    std::atomic<float> clipReductionDb { 0.0f };
    std::atomic<float> levelCorrectionDb { 0.0f };

    // The resonator values the displays show: the latest modulated values, Key Mode applied.
    qv::ResonatorParams currentParams() const;

    // The reference of the response last handed to the engine (convolver.currentIrRef), copied under
    // the state lock: a host may load one on its own thread. Empty before the first load.
    juce::String currentIrRef() const;

    // Whether undoPatch and redoPatch have an entry to step to.
    bool canUndoPatch() const noexcept { return historyIndex > 0; }
    bool canRedoPatch() const noexcept { return historyIndex + 1 < (int) patchHistory.size(); }

    // Counts the whole-state replacements: each setStateInformation (a host's restore, a user preset)
    // and restorePatchState (undo, redo) adds one once the curve slots and the impulse response
    // follow the new state. The editor notes it after its own loads, rolls and steps; a change it
    // did not make is a host's restore.
    std::uint32_t stateReplacements() const noexcept { return stateReplacementCount.load (std::memory_order_acquire); }

    // How the state stands to the preset it names ("presetName"): still that preset (edited or not),
    // a patch of the dice or the history, or a state a host restored. Kept here rather than in the
    // window, so that a window opened later shows it and its SAVE asks for a name instead of
    // overwriting the preset. A roll makes it `rolled`; an undo or a redo gives back the standing
    // the entry was recorded with (`rolled` for a roll's); restoring a state other than the current
    // one makes it `restored`, or `rolled` when it was saved so (the state's "presetStanding"); a
    // preset load or save (notePresetApplied) makes it `preset`.
    enum class PresetStanding
    {
        preset,
        rolled,
        restored
    };
    PresetStanding presetStanding() const noexcept { return (PresetStanding) presetStandingValue.load (std::memory_order_acquire); }
    // The preset store's call after it loaded or saved a preset, once "presetName" names it.
    void notePresetApplied();
    // A user preset's state, restored as a host's would be (setStateInformation) but for the
    // window's own settings, which stay as the user has them. False when the state is refused.
    bool loadPresetState (const juce::XmlElement& preset);
    // A factory preset's patch: every parameter to its default, then each (ID, value) in the
    // parameter's own units (an unknown ID is skipped). It reaches the audio thread as one change
    // and is levelled as a roll is, so nothing matched to the patch before carries over to it; the
    // preset already playing stays as it plays. Curves, the response and the state's properties
    // stay as they are.
    void applyFactoryPatch (const std::vector<std::pair<const char*, float>>& values);

    // The root attributes a user preset file describes itself with; a rolled patch has none.
    static constexpr const char* presetMetadata[] { "rating", "category", "author", "description", "notes", "tags" };

    //==============================================================================
    // Curves and the modulation matrix (ProcessorModulation.cpp), never called on the audio thread.

    // Stores curve index (0 ... 4) for the audio thread and in the state; other indexes are ignored.
    void setCurve (int index, const qv::Curve& curve);
    // Copies the five curve texts of the state into the slots; missing or empty texts give the default.
    void loadCurvesFromState();
    // The curve in slot index for display; the default curve when a write keeps it busy or index is bad.
    qv::Curve readCurve (int index) const;

    // The first row (0 ... 9) that routes a curve to dest, bypassed or not; -1 when there is none.
    int findModulationRow (qv::ModDest dest) const;
    void setModulationAmount (qv::ModDest dest, float amount);
    void clearModulation (qv::ModDest dest);
    // Routes curve sourceIndex (0 ... 4) to dest, re-using dest's row or else the first free one.
    void assignModulation (int sourceIndex, qv::ModDest dest, float amount);

    //==============================================================================
    // Impulse responses (ProcessorImpulse.cpp). A reference is "factory:" and a factory name, or
    // "file:" and the absolute path of a user file; the state keeps it as "irRef".
    static const juce::StringArray& factoryImpulseNames();           // naturally sorted
    juce::String currentImpulseRefFromState() const;                 // "irRef", else the legacy "irPath"
    // Each hands the response to the engine and records it (currentIrRef, "irRef") and returns true,
    // or changes nothing and returns false: an unknown factory name, a path that is not absolute,
    // a file that is missing, a folder, or does not read as audio. A user's file is read here, once,
    // on the calling thread (outside the state lock); the engine only resamples and builds it.
    bool loadImpulseRef (const juce::String& ref);
    bool loadImpulseResponse (const juce::File& file);
    juce::StringArray allImpulseRefs() const;                        // factory refs, then the current file's folder
    // Why the latest refused load was refused, when it was asked for `ref` (as given); empty
    // otherwise. The render tool says it without reading the file again.
    juce::String impulseRefusal (const juce::String& ref) const;

    //==============================================================================
    // Offline level match (ProcessorLevelMatch.cpp): renders pink noise through the patch and sets
    // `autogain`. Message thread only: it allocates and takes a few milliseconds.
    void matchOutputLevel();
    // The patch as the level match reads it: the parameters' live values, unmodulated, Key Mode applied.
    qv::LevelMatchPatch levelMatchPatch() const;

    //==============================================================================
    // The state tree (ProcessorState.cpp). Hosts may save and restore it on a thread other than the
    // message thread, so outside the audio thread every property write and read, every copy and every
    // replacement goes through these helpers or holds stateLock. The audio thread never touches the tree.
    static constexpr const char* stateType = "QUORVEL";

    void setStateProperty (const juce::Identifier& key, const juce::var& value);
    void removeStateProperty (const juce::Identifier& key);
    juce::var getStateProperty (const juce::Identifier& key) const;
    // A deep copy holding every parameter's current value.
    juce::ValueTree copyStateTree();

    //==============================================================================
    // Dice and patch history (ProcessorDice.cpp), message thread only.

    // One roll: records the current patch, sets a new one from one of eight characters, levels it
    // and records the result.
    void randomisePatch();
    // Appends the current patch to the history, unless it equals the entry the user is on; drops
    // the entries after that one first.
    void capturePatchState();
    // Makes the entry at historyIndex the current patch; an index outside the history does nothing.
    void restorePatchState();
    // Step historyIndex and restore that entry; false, and nothing changes, at either end.
    bool undoPatch();
    bool redoPatch();

    // Reproducible rolls and renders for tests and tools. The plug-in never calls it: its dice start
    // from a random seed, and its impulse-response choice comes from JUCE's shared generator. Once
    // seeded, that choice comes from a generator of the dice's own, seeded alike, so nothing else that
    // draws from the shared one can change a seeded roll; and the audio thread's generator (the RANDOM
    // curve trigger) starts from the same seed at the next prepareToPlay.
    void seedDice (juce::int64 seed);

    static constexpr int maxHistoryEntries = 24;

    //==============================================================================
    // Members, by concern. Declaration order is construction order: the teardown guard comes first
    // and the parameter tree second; everything else is built independently of the others.
private:
    // Teardown. Declared first, so destroyed last: the destructor engages it to hold JUCE's message
    // thread still while everything below, the parameter tree and its timer first of all, is torn down.
    qv::MessageThreadPause teardownPause;

    //==============================================================================
    // The state: the parameter tree and its lock.
public:
    juce::AudioProcessorValueTreeState apvts; // the whole plug-in state

private:
    // Lock order: a PatchWrite (whole patches only), stateLock, then curveWriteLock,
    // then the tree's own lock inside JUCE (copyState, replaceState): code that needs stateLock
    // while holding curveWriteLock must have taken it first, and no listener of the tree writes to
    // it through the helpers above (JUCE calls listeners with its own lock held). The audio thread
    // takes none of these.
    juce::CriticalSection stateLock;
    std::atomic<std::uint32_t> stateReplacementCount { 0 };
    std::atomic<int> presetStandingValue { (int) PresetStanding::preset };
    void setPresetStanding (PresetStanding standing) noexcept { presetStandingValue.store ((int) standing, std::memory_order_release); }

    // The window's own settings ("uiScale", "alert"): saved with the state for the host, but no
    // part of a patch, so neither a preset nor a history step changes them.
    static const std::array<juce::Identifier, 2>& windowSettings();
    // A deep copy of the state without the window settings: what the history and a restore compare.
    juce::ValueTree currentPatch();

    // Hands the tree a deep copy, so that no tree kept elsewhere (a history entry) becomes the live state.
    void replaceWholeState (const juce::ValueTree& newState);
    // Counts a whole-state replacement once everything follows it (see stateReplacements).
    void noteStateReplaced() noexcept { stateReplacementCount.fetch_add (1, std::memory_order_release); }

    //==============================================================================
    // The parameter cache: filled once in the constructor, read-only afterwards; the audio thread
    // reads parameters only through it. Every read goes through qv::LiveValue, so a non-finite value
    // from a host counts as the default.
    std::array<juce::RangedAudioParameter*, qv::numDestinations> destParams {};
    std::array<qv::LiveValue, qv::numDestinations> destValues {};

    struct CurveParams
    {
        qv::LiveValue rate, div, loop, depth, polar, off, trig;
    };
    std::array<CurveParams, qv::numCurves> curveParams {};

    struct RowParams
    {
        qv::LiveValue src, dst, amt, off;
    };
    std::array<RowParams, qv::numModRows> rowParams {};

    qv::LiveValue padxValue, padyValue, clipValue, autolevelValue, autogainValue;
    juce::RangedAudioParameter* autogainParam = nullptr; // written by the level match
    qv::LiveValue keyonValue, flttypeValue, fltonValue, envonValue, envretrigValue;

    void cacheParameters();

    // Every value above, and the convolution stage's, is read on the audio thread from its own copy,
    // taken whole at each control tick and before each stretch; the message thread reads the tree's
    // (LiveValue::inTree).
    // A whole new patch is written inside a PatchWrite, and the copy takes it, with the gain that
    // matches it and the level correction, once the write is over.
    qv::PlayedParameters playedParameters;
    float playedCorrectionDb = 0.0f; // levelCorrectionDb as the copy took it

    // A whole patch as its write finished it, for the audio thread to play while the next write is
    // under way: a take that fails because writes follow each other still gets the latest patch.
    struct FinishedPatch
    {
        qv::PlayedParameters::Values values {};
        std::array<qv::Curve, qv::numCurves> curves {};
        std::array<int, qv::numCurves> curveSequences {};
        std::uint32_t serial = 0; // the write's (PlayedParameters::Write::serial); 0 for none
        std::uint32_t patches = 0; // patchesWritten when it finished
    };
    qv::TripleBuffer<FinishedPatch> finishedPatches;

    // New patches written so far, each counted inside its write, and as many as the audio thread has
    // taken: a patch is new to it while the two differ, however its take came about.
    std::atomic<std::uint32_t> patchesWritten { 0 };
    std::uint32_t patchesTaken = 0;
    std::atomic<int> wholePatchWrites { 0 }; // PatchWrites open now
    // The patch (its count in patchesWritten) whose write asked for the latest response, 0 for a
    // response asked for on its own.
    std::atomic<std::uint32_t> responsePatch { 0 };
    void tieResponseToPatch() noexcept;

    // Held while a whole patch is written (roll, history step, restored state, factory preset): the
    // audio thread plays the patch before until it ends, and then the patch it finished, even while
    // the next write is under way. Writers take it before stateLock.
    class PatchWrite
    {
    public:
        explicit PatchWrite (QuorvelAudioProcessor& processorToWrite);
        ~PatchWrite();

        // The patch written is a new one: the audio thread crossfades to it, with no correction
        // until its own measurement finds one.
        void newPatch() noexcept;

    private:
        void publish();

        QuorvelAudioProcessor& processor;
        const qv::PlayedParameters::Write write;
        bool madeNewPatch = false;

        JUCE_DECLARE_NON_COPYABLE (PatchWrite)
    };

    enum class Take
    {
        held, // a patch is being written, or waits for the next stretch: the copy stays
        values, // the copy follows the tree, or the latest patch finished
        newPatch // the copy holds a new patch; the flag is taken
    };
    // Takes the copy, and a new patch with it when one has come and mayTakeNewPatch holds.
    Take takePlayedValues (bool mayTakeNewPatch) noexcept;
    Take takeFinishedPatch (bool mayTakeNewPatch) noexcept;
    Take arrive (bool newPatch, std::uint32_t patches, float correction) noexcept;

    //==============================================================================
    // The signal chain (ProcessorAudio.cpp, ProcessorOutput.cpp): audio thread, prepared by
    // prepareToPlay.
    qv::Resonator resonatorStage;

public:
    const qv::Resonator& resonator { resonatorStage }; // the editor's const view of it, see above
    qv::Convolver convolver; // the convolution stage, with the record of the response asked for

private:
    qv::StateVariableFilter filter;
    qv::EnvelopeGate envelopeGate;
    qv::EnvelopeGate shadowGate; // runs on the mid while the gate is off, for Auto Level
    // A new patch's gate as it would cut what the gate heard last, for Auto Level's model.
    qv::GateForecast gateForecast;
    float gateForecastGain = 0.0f;
    // For Auto Level, the mids of the response's input and wet and of the gate's input and output.
    juce::AudioBuffer<float> stageMids;
    qv::ClipStage clipStage; // 8x oversampled; its oversampler is built by prepareToPlay
    qv::AutoLevel autoLevel; // the automatic level stage: its loudness filters and the gain it holds
    qv::FinalCeiling finalCeiling; // holds what leaves under -1 dBFS

    // Parameter smoothers; ramp times are set in prepareToPlay. The tuning glides in the resonator's
    // loop length (seconds) rather than in Hz, which near the bottom of the range would shorten the
    // lines by tens of samples per sample; it lands on the tuning in Hz that cutoffTargetHz holds.
    qv::LinearSmoother smoothCutoff, smoothRes, smoothDamp, smoothDrive, smoothSpread, smoothMix;
    float cutoffTargetHz = 0.0f;
    bool cutoffAtRest = true; // the lines were just cleared: the next tuning needs no glide
    static constexpr float maxLoopShortening = 0.2f; // seconds of loop per second of glide
    qv::LinearSmoother smoothOutput, smoothTrim;
    // The filter frequency glides in octaves (log2 of Hz) and lands on filterFreqTargetHz.
    qv::LinearSmoother smoothFilterFreq, smoothFilterRes, smoothFilterMix;
    float filterFreqTargetHz = 8000.0f;
    static constexpr float maxFilterSweep = 50.0f; // octaves per second

    // The block's untouched input, non-finite samples replaced by 0. Its length is the longest
    // stretch the chain processes at once: longer host blocks are taken in pieces of it.
    juce::AudioBuffer<float> dryBuffer;
    static constexpr int defaultBlockSize = 512;

    // The host's transport at the previous block, for the curve triggers.
    bool wasPlaying = false;
    // Filter On as the latest control tick saw it. Switching on clears the filter's states (unless it
    // is still fading out) and fades its mix in; switching off fades the mix out, then the filter stops.
    bool filterWasOn = false;

    // Control rate. The curves, the matrix and every destination's target are worked out once
    // per control period, a fixed stretch of time (32 samples at 48 kHz) counted across host
    // blocks, so the sound does not depend on how the host cuts the stream.
    static constexpr double controlPeriodSeconds = 32.0 / 48000.0;
    int controlPeriod = 32;   // samples at the current rate
    int samplesToNextTick = 0; // 0: a tick is due at the next sample

    // The values the last control tick worked out, held until the next one.
    std::array<float, qv::numDestinations> tickValues {};  // each destination after modulation, real units
    std::array<float, qv::numDestinations> tickNorms {};   // the same, normalised, for the editor
    bool filterOn = false; // running: switched on, or fading its mix out after switching off
    qv::StateVariableFilter::Type filterType {};
    // A new filter type crossfades from the one before over filterTypeFade (0 to 1, 0.01 s); a
    // change asked for during a crossfade waits for its end.
    qv::StateVariableFilter::Type filterFromType {};
    qv::LinearSmoother filterTypeFade;

    // A new patch (a roll, a step through the history, a restored state) crossfades from the chain
    // as it played to the chain with the new settings, instead of gliding the resonator's loops,
    // the filter and the gains from one patch to the other: a glide across a whole patch pitches
    // what rings in the loops through the band and sweeps resonant filters, and clicks. The chain as
    // it played goes on with its settings held (outgoing*): what it makes of the input is turned
    // down to patchDropTo within patchDropSeconds, so that a distorted or bright patch does not
    // carry its edges into the new one, and fades out from there as the new chain, started from
    // rest, takes the input as it fades in over patchFadeSeconds; unfiltered, its plain dry part
    // fades out alongside, so that the dry signal does not dip. A patch change during a crossfade
    // waits for its end. The new chain's loops then hand over to loops that heard the input before
    // the change (loopWarmer), as the patch held all along would ring.
    static constexpr double patchFadeSeconds = 0.01, patchDropSeconds = 0.001;
    static constexpr float patchDropTo = 0.2f;
    struct OutgoingChain
    {
        qv::ResonatorParams params;
        float dry = 1.0f, wet = 0.0f, gain = 1.0f;
        bool filtering = false, typeCrossfade = false;
        qv::StateVariableFilter::Type fromType {}, type {};
        float typeWeight = 1.0f, cutoff = 1000.0f, resonance = 0.0f, mix = 0.0f;
    };
    OutgoingChain outgoing;
    qv::Resonator outgoingResonator;
    qv::LoopWarmer loopWarmer;
    bool warmNewLoops = false; // started at the first tick of a new patch, which gives the loops their values
    // A patch that comes while the warm loops fade in hands them on with the chain it ends: they
    // finish their fade there, and the new patch's loops are warmed once that chain is gone.
    bool warmingOutgoing = false;
    qv::StateVariableFilter outgoingFilter;
    qv::LinearSmoother patchFade;    // 0 to 1: the new chain's input
    qv::LinearSmoother outgoingDrop; // 1 to patchDropTo: the outgoing chain's level before its fade
    bool jumpToTargets = false; // the next targets are taken at once, not glided to
    void startPatchCrossfade() noexcept;
    void renderOutgoing (const float* dryLeft, const float* dryRight, const float* shares, const float* drops,
                         float* left, float* right, int numSamples) noexcept;
    bool patchCrossfading() const noexcept { return patchFade.isRamping(); }

    // What each destination's last conversion started from, and what Key Mode and the trim were
    // worked out from, so that a tick where nothing moved costs no conversion and sets no target.
    std::array<float, qv::numDestinations> convertedBase {}, convertedOffset {};
    int targetKeyOn = -1;
    std::array<float, 3> targetTrimFrom {}; // Auto Level, Auto Gain, the correction
    void forgetTargets() noexcept;
    void predictLevelCorrection() noexcept;
    // The samples the resonator takes to ring in at its present settings, at most maxRingInSeconds.
    int resonatorRingIn() const noexcept;
    static constexpr double maxRingInSeconds = 0.5;

    // The automatic level stage is told of each change to the chain, so that it weighs the new
    // chain afresh: a switch or a choice, or a control (as set, not as the curves move it) moved by
    // more than largeMove of its travel, or the trim by 0.5 dB, since the last change it was told
    // of. Curves and rows are the patch's own movement, which its windows follow calmly.
    static constexpr float largeMove = 0.05f;
    // After the destinations (by qv::ModDest), in this order:
    enum Watched
    {
        watchedFilterOn = qv::numDestinations,
        watchedFilterType,
        watchedResponseOn,
        watchedEnvelopeOn,
        watchedSoftClip,
        watchedKeyMode,
        watchedResponseMix,
        watchedResponseWidth,
        watchedTrim,
        numWatched
    };
    static_assert (numWatched <= 32, "one bit each");
    static constexpr std::uint32_t watchedBit (int index) noexcept { return 1u << index; }
    static constexpr std::uint32_t responseBits = (1u << watchedResponseOn) | (1u << watchedResponseMix) | (1u << watchedResponseWidth);
    std::array<float, numWatched> watchedNow {}, watchedAtChange {}, watchedRaw {};
    bool watchedTaken = false; // false: the next tick takes them as they are, telling nothing
    // The watched values that have changed, one bit each, when the stage is to be told.
    std::uint32_t watchLoudness() noexcept;
    // Samples until the chain has settled from the change: its longest glide or fade just begun.
    int changeLength (std::uint32_t changed) const noexcept;
    // The power gain of the resonator's blend, the filter and the output and trim, as set, in each
    // of the automatic level stage's bands; what they do is all a change of these does.
    qv::AutoLevel::Model chainModel() const noexcept;
    static constexpr std::uint32_t modelledBits = (1u << (int) qv::ModDest::Cutoff) | (1u << (int) qv::ModDest::Resonance)
                                                  | (1u << (int) qv::ModDest::Mix) | (1u << (int) qv::ModDest::FilterFreq)
                                                  | (1u << (int) qv::ModDest::FilterRes) | (1u << (int) qv::ModDest::FilterMix)
                                                  | (1u << (int) qv::ModDest::Output) | (1u << watchedFilterOn)
                                                  | (1u << watchedFilterType) | (1u << watchedTrim) | (1u << watchedResponseOn)
                                                  | (1u << watchedResponseMix) | (1u << watchedResponseWidth) | (1u << watchedEnvelopeOn)
                                                  | (1u << watchedSoftClip);
    bool modelWanted = true; // the stage has no model of the settings played now
    // While the curves move the chain, Auto Level hears its model every heardModelSeconds.
    static constexpr double heardModelSeconds = 0.05;
    int ticksPerHeardModel = 75, ticksSinceHeardModel = 0;
    // How loud the latest response built plays, as the audio thread took it at the last tick, and
    // the serial of the one Auto Level's windows heard then.
    const qv::ResponseLoudness* responseLoudness = nullptr;
    std::uint32_t heardResponseSerial = 0;
    bool curvesMoveTheChain() const noexcept;
    bool predictCorrection = false; // a new patch's first tick takes its level correction from its model

    // The envelope gate runs after the chain on the whole stretch: each control tick that changes
    // its settings starts a new segment of it there.
    struct GateSegment
    {
        int start = 0;
        bool on = false;
        qv::EnvelopeGate::Settings settings;
    };
    std::vector<GateSegment> gateSegments; // room for every tick of the longest stretch
    int numGateSegments = 0;
    GateSegment currentGate;

    // The equal-power mix gains, kept while the mix holds still.
    float mixAngle = std::numeric_limits<float>::quiet_NaN();
    float dryGain = 1.0f, wetGain = 0.0f;

    // Working values of the stretch in progress, for the output stages.
    float resonatorPeak = 0.0f; // largest |resonator output|
    float filterPeak = 0.0f;    // largest |sample| after the filter

    // The rate the host set (getSampleRate), or 48 kHz, the chain's own assumption, before it set one.
    double hostSampleRate() const noexcept;
    void prepareControlRate (double sampleRate, int blockSize);

    void processChunk (juce::AudioBuffer<float>& buffer, int numSamples, double bpm, double ppq, bool playing) noexcept;
    void copyDryInput (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    // One control tick at sample `position` of the stretch.
    void controlTick (int position, double bpm, double ppq, bool playing) noexcept;
    void updateTargets() noexcept;
    void processSamples (juce::AudioBuffer<float>& buffer, int numSamples, double bpm, double ppq, bool playing) noexcept;
    void renderSamples (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;
    static constexpr int renderStretch = 64; // samples the resonator takes at a time
    // Convolution, clip, envelope gate, automatic level, final ceiling, meters and the
    // level-correction measurement, on the chunk the per-sample section has just written.
    void processOutputStages (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void runEnvelopeGate (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    qv::EnvelopeGate::Settings envelopeSettings() const noexcept;
    void updateMeters (float finalPeak) noexcept;

    //==============================================================================
    // Curves and the modulation matrix (ProcessorModulation.cpp).

    // The curves shared with the audio thread. The sequence counter is odd while a write is under
    // way; readers retry instead of waiting. Writers take stateLock, then curveWriteLock, so two never
    // overlap and a slot changes together with its state property.
    struct CurveSlot
    {
        qv::Curve curve;
        std::atomic<int> sequence { 0 };
    };
    std::array<CurveSlot, qv::numCurves> curveSlots;
    juce::CriticalSection curveWriteLock;

    void writeCurveSlot (int index, const qv::Curve& curve);
    juce::RangedAudioParameter* rowParameter (int row, const char* suffix) const;

    // The audio thread's play state of each curve.
    struct CurveRunner
    {
        double sampleRate = 48000.0;
        double phase = 0.0; // 0 ... 1
        bool forward = true;
    };
    std::array<CurveRunner, qv::numCurves> curveRunners {};

    // The audio thread's own copies: the last curve read whole from each slot, and the slot
    // sequence it was read at (an unchanged slot needs no new copy). Each is read first into
    // pendingCurves and played only once the parameters taken with it are (takePlayedValues), so
    // that a patch's curves arrive with the patch.
    std::array<qv::Curve, qv::numCurves> audioCurves {}, pendingCurves {};
    std::array<int, qv::numCurves> audioCurveSequences { -1, -1, -1, -1, -1 };
    std::array<int, qv::numCurves> pendingCurveSequences { -1, -1, -1, -1, -1 };
    void readCurveSlots() noexcept; // into pendingCurves
    void playPendingCurves() noexcept; // pendingCurves become the curves played

    // The matrix's sum for the destinations (normalised, per qv::ModDest).
    std::array<float, qv::numDestinations> modOffsets {};

    // The audio thread's own generator (JUCE's shared one is not thread-safe), for the RANDOM curve
    // trigger. prepareToPlay seeds it: from the dice's seed once seedDice has set one, so a seeded
    // render is reproducible, else afresh.
    juce::Random audioRandom;
    std::optional<juce::int64> audioRandomSeed;
    void seedAudioRandom() noexcept;

    void prepareCurveRunners (double sampleRate) noexcept;   // rate set, phase 0, forward
    void resetCurveRunners() noexcept;                       // phase 0, forward
    void fireCurveTriggers() noexcept;                       // the transport's stopped-to-playing edge
    // Evaluates the five curves and advances them by numSamples (one control period), publishes
    // their play-heads and sums the matrix rows into modOffsets.
    void runCurvesAndMatrix (int numSamples, double bpm, double ppq, bool playing) noexcept;

    //==============================================================================
    // Level correction (ProcessorOutput.cpp).
public:
    // Raised by the writer of a new patch (a state load, a dice roll, a history step, a factory
    // preset), after it set levelCorrectionDb to 0, inside the PatchWrite of the patch; the audio
    // thread lowers it when it takes a new patch, at the start of a stretch, and starts the
    // crossfade to it and a measurement. Raised on its own, it starts them with the values as they are.
    std::atomic<bool> patchChanged { false };

private:
    // The measurement that the flag starts, on the audio thread.
    qv::LevelCorrection levelCorrection;
    void takePatchChange() noexcept;
    // A roll or a history step asks for its response inside its write, and the response stage
    // builds it on a thread of its own: the two wait for each other, so that neither patch is
    // heard through the other's response. A new patch waits while its response is still being
    // built (in real time; offline the engine waits for it itself), and a response that is ready
    // waits until the audio thread takes its patch. Each for at most responseWaitLimit seconds of
    // audio, so a response that builds slowly, or writes that follow each other, never keep a
    // patch, its automation or a response from being heard.
    bool responseAwaitsPatch() const noexcept;
    bool waitsForResponse() const noexcept;
    void holdResponseForPatch() noexcept;
    void countResponseWait (int numSamples) noexcept;
    static constexpr double responseWaitLimit = 1.0;
    int responseWaitSamples = 0; // audio played while a response was being built or held
    void measureLevelCorrection (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    //==============================================================================
    // Impulse responses (ProcessorImpulse.cpp). A load is made ready outside the state lock (a
    // user's file is read there, once) and then applied under it, so that a restore, which holds
    // the lock, never reads a file while it holds it.
    struct PreparedImpulse
    {
        juce::String asked; // the reference as it was given
        juce::String ref;   // as currentIrRef and "irRef" record it
        const char* data = nullptr; // a factory response's bytes, or
        int size = 0;
        std::shared_ptr<const qv::ImpulseSource> response; // a user file's response, read
        juce::String problem; // why neither was found
    };
    static juce::String impulseRefOf (const juce::ValueTree& state); // "irRef", else "irPath"
    static PreparedImpulse prepareImpulseRef (const juce::String& ref);
    static PreparedImpulse prepareImpulseFile (const juce::File& file);
    // Hands it to the engine and records it, or records why it was refused and changes nothing.
    bool applyImpulse (const PreparedImpulse& prepared);
    juce::String refusedImpulseRef, impulseRefusalReason; // under stateLock

    //==============================================================================
    // Dice and patch history (ProcessorDice.cpp), message thread only.

    // The dice's generator and the characters of the last three rolls, most recent first (-1: none).
    juce::Random random;
    std::array<int, 3> lastCharacters { -1, -1, -1 };
    // The impulse-response choice once seeded (see seedDice).
    juce::Random seededImpulseRandom;
    bool impulseChoiceSeeded = false;

    // The roll between its two captures: the new patch, levelled, in one PlayedParameters::Write.
    void rollPatch();
    // The roll's last touch before levelling.
    void applyResonanceHeadroom();

public:
    // Whole patches behind undo and redo, oldest first, each a deep copy; historyIndex is the entry
    // the user is on (-1 while empty). The editor reads both and may step the index itself before
    // restorePatchState.
    std::vector<juce::ValueTree> patchHistory;
    int historyIndex = -1;

private:
    // The standing each entry of patchHistory was recorded with, by index. A history set from
    // outside (its size no longer this one's) has its entries count as rolls.
    std::vector<PresetStanding> historyStandings;

    // Lets the tests drive the block hooks directly.
    friend struct CurveRunnerAccess;
    friend struct DiceAccess;
    friend struct GlideAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvelAudioProcessor)
};

namespace qv
{
// Key Mode: the cutoff snapped to the nearest semitone of the resonance it tunes (four times the cutoff).
float snapToSemitone (float freq) noexcept;
} // namespace qv
