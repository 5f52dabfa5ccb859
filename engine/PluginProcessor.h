#pragma once

#include <JuceHeader.h>

#include "Convolver.h"
#include "ModDest.h"
#include "Parameters.h"

#include <array>
#include <atomic>

namespace qv
{
// The five resonator values, in real units.
struct ResonatorParams
{
    float freq = 400.0f;
    float res = 0.5f;
    float damp = 0.0f;
    float drive = 0.0f;
    float spread = 0.35f;
};
} // namespace qv

class QuorvelAudioProcessor : public juce::AudioProcessor
{
public:
    QuorvelAudioProcessor();
    ~QuorvelAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Quorvel Sarnet"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 2.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    // The resonator values the displays show: the latest modulated values, Key Mode applied.
    qv::ResonatorParams currentParams() const;

    //==============================================================================
    // Impulse responses (ProcessorImpulse.cpp). A reference is "factory:" and a factory name, or
    // "file:" and the absolute path of a user file; the state keeps it as "irRef".
    static const juce::StringArray& factoryImpulseNames();           // naturally sorted
    juce::String currentImpulseRefFromState() const;                 // "irRef", else the legacy "irPath"
    void loadImpulseRef (const juce::String& ref);
    void loadImpulseResponse (const juce::File& file);
    juce::StringArray allImpulseRefs() const;                        // factory refs, then the current file's folder

    //==============================================================================
    // 1. The parameter tree: the whole plug-in state.
    juce::AudioProcessorValueTreeState apvts;

    // 5. The convolution stage; the editor reads convolver.currentIrRef.
    qv::Convolver convolver;

    // Values the audio thread publishes every block for the editor; last value wins.
    std::array<std::atomic<float>, qv::numCurves> curvePlayheads {};
    std::array<std::atomic<float>, qv::numDestinations> modulatedValues {};
    std::atomic<float> clipReductionDb { 0.0f };
    std::atomic<float> envelopeLevel { 1.0f };
    std::atomic<float> resonatorLevel { 0.0f };
    std::atomic<float> outputLevel { 0.0f };

    // Raised by the message thread after a state load or history step; the audio thread takes it.
    std::atomic<bool> patchChanged { false };
    std::atomic<float> levelCorrectionDb { 0.0f };

private:
    //==============================================================================
    // The parameter cache: filled once in the constructor, read-only afterwards.
    std::array<juce::RangedAudioParameter*, qv::numDestinations> destParams {};
    std::array<std::atomic<float>*, qv::numDestinations> destValues {};

    struct CurveParams
    {
        std::atomic<float>* rate = nullptr;
        std::atomic<float>* div = nullptr;
        std::atomic<float>* loop = nullptr;
        std::atomic<float>* depth = nullptr;
        std::atomic<float>* polar = nullptr;
        std::atomic<float>* off = nullptr;
        std::atomic<float>* trig = nullptr;
    };
    std::array<CurveParams, qv::numCurves> curveParams {};

    struct RowParams
    {
        std::atomic<float>* src = nullptr;
        std::atomic<float>* dst = nullptr;
        std::atomic<float>* amt = nullptr;
        std::atomic<float>* off = nullptr;
    };
    std::array<RowParams, qv::numModRows> rowParams {};

    std::atomic<float>* padxValue = nullptr;
    std::atomic<float>* padyValue = nullptr;
    std::atomic<float>* clipValue = nullptr;
    std::atomic<float>* autolevelValue = nullptr;
    std::atomic<float>* autogainValue = nullptr;
    std::atomic<float>* keyonValue = nullptr;
    std::atomic<float>* flttypeValue = nullptr;
    std::atomic<float>* fltonValue = nullptr;
    std::atomic<float>* envonValue = nullptr;
    std::atomic<float>* envretrigValue = nullptr;

    void cacheParameters();

    //==============================================================================
    // Curves and matrix, called from processBlock (ProcessorModulation.cpp).
    void prepareCurveRunners (double sampleRate) noexcept;   // rate set, phase 0, forward
    void resetCurveRunners() noexcept;                       // phase 0, forward
    void fireCurveTriggers() noexcept;                       // the transport's stopped-to-playing edge
    // Advances and evaluates the five curves over one block, publishes their play-heads and sums the
    // matrix rows into modOffsets (normalised, per qv::ModDest).
    void runCurvesAndMatrix (int numSamples, double bpm, double ppq, bool playing) noexcept;
    std::array<float, qv::numDestinations> modOffsets {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvelAudioProcessor)
};

namespace qv
{
// Key Mode: the cutoff snapped to the nearest semitone of the resonance it tunes (four times the cutoff).
float snapToSemitone (float freq) noexcept;
} // namespace qv
