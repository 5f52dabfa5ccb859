#include "PluginProcessor.h"

#include <cmath>

QuorvelAudioProcessor::QuorvelAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, stateType, createLayout())
{
    cacheParameters();

    // Room for the chain before the host prepares it: it then runs as if prepared at 48 kHz.
    dryBuffer.setSize (2, defaultBlockSize);
    stageMids.setSize (4, defaultBlockSize);
    autoLevel.prepare (48000.0, defaultBlockSize);
    prepareControlRate (48000.0, defaultBlockSize);
    seedAudioRandom();
    // The tuning glides in loop length: 0 Hz is the longest loop.
    smoothCutoff.setCurrentAndTarget (qv::Resonator::loopSeconds (0.0f));

    loadCurvesFromState();

    // A fresh state asks for the first factory response; a state that names one is loaded by
    // prepareToPlay.
    if (currentImpulseRefFromState().isEmpty() && ! factoryImpulseNames().isEmpty())
        loadImpulseRef ("factory:" + factoryImpulseNames()[0]);
}

QuorvelAudioProcessor::~QuorvelAudioProcessor()
{
    // A host may destroy the plug-in on its own thread while JUCE's message thread runs the
    // parameter tree's timer (LV2 on Linux does): a callback in flight would then run on a
    // destroyed tree. On the message thread itself this does nothing.
    teardownPause.engage();
}

juce::AudioProcessorValueTreeState::ParameterLayout QuorvelAudioProcessor::createLayout()
{
    return qv::createParameterLayout();
}

void QuorvelAudioProcessor::cacheParameters()
{
    forgetTargets();
    auto live = [this] (const juce::String& id) { return qv::liveValueOf (apvts, id); };
    namespace ids = qv::ids;

    for (int d = 1; d < qv::numDestinations; ++d)
    {
        destParams[(size_t) d] = apvts.getParameter (qv::destinationIds[(size_t) d]);
        destValues[(size_t) d] = live (qv::destinationIds[(size_t) d]);
    }

    for (int n = 1; n <= qv::numCurves; ++n)
    {
        auto& c = curveParams[(size_t) n - 1];
        c.rate = live (qv::curveParamId (n, ids::curve::rate));
        c.div = live (qv::curveParamId (n, ids::curve::div));
        c.loop = live (qv::curveParamId (n, ids::curve::loop));
        c.depth = live (qv::curveParamId (n, ids::curve::depth));
        c.polar = live (qv::curveParamId (n, ids::curve::polar));
        c.off = live (qv::curveParamId (n, ids::curve::off));
        c.trig = live (qv::curveParamId (n, ids::curve::trig));
    }

    for (int n = 1; n <= qv::numModRows; ++n)
    {
        auto& r = rowParams[(size_t) n - 1];
        r.src = live (qv::modParamId (n, ids::row::src));
        r.dst = live (qv::modParamId (n, ids::row::dst));
        r.amt = live (qv::modParamId (n, ids::row::amt));
        r.off = live (qv::modParamId (n, ids::row::off));
    }

    padxValue = live (ids::padx);
    padyValue = live (ids::pady);
    clipValue = live (ids::clip);
    autolevelValue = live (ids::autolevel);
    autogainValue = live (ids::autogain);
    autogainParam = apvts.getParameter (ids::autogain);
    keyonValue = live (ids::keyon);
    flttypeValue = live (ids::flttype);
    fltonValue = live (ids::flton);
    envonValue = live (ids::envon);
    envretrigValue = live (ids::envretrig);
    convolver.ironValue = live (ids::iron);
    convolver.irmixValue = live (ids::irmix);
    convolver.irpreValue = live (ids::irpre);
    convolver.irwidthValue = live (ids::irwidth);

    for (auto& value : destValues)
        playedParameters.play (value); // entry 0 has no parameter and stays as it is
    for (auto& c : curveParams)
        for (auto* value : { &c.rate, &c.div, &c.loop, &c.depth, &c.polar, &c.off, &c.trig })
            playedParameters.play (*value);
    for (auto& r : rowParams)
        for (auto* value : { &r.src, &r.dst, &r.amt, &r.off })
            playedParameters.play (*value);
    for (auto* value : { &padxValue, &padyValue, &clipValue, &autolevelValue, &autogainValue, &keyonValue, &flttypeValue,
                         &fltonValue, &envonValue, &envretrigValue, &convolver.ironValue, &convolver.irmixValue,
                         &convolver.irpreValue, &convolver.irwidthValue })
        playedParameters.play (*value);
}

double QuorvelAudioProcessor::hostSampleRate() const noexcept
{
    const auto rate = getSampleRate();
    return rate > 1000.0 ? rate : 48000.0;
}

//==============================================================================
bool QuorvelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::stereo() && out != juce::AudioChannelSet::mono())
        return false;

    const auto in = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainInputChannelSet();
    return in == out;
}

//==============================================================================
float qv::snapToSemitone (float freq) noexcept
{
    auto x = 4.0f * freq;
    if (! (x > 1.0f))
        x = 1.0f;
    const auto m = 12.0f * std::log2 (x / 440.0f) + 69.0f;
    const auto n = std::round (m); // halves away from zero
    return 440.0f * std::pow (2.0f, (n - 69.0f) / 12.0f) / 4.0f;
}

qv::ResonatorParams QuorvelAudioProcessor::currentParams() const
{
    qv::ResonatorParams p;
    float* fields[] { &p.freq, &p.res, &p.damp, &p.drive, &p.spread };

    for (int d = 1; d <= 5; ++d)
        if (auto* param = destParams[(size_t) d])
            *fields[d - 1] = param->convertFrom0to1 (modulatedValues[(size_t) d].load (std::memory_order_relaxed));

    // The switch as the user set it: the displays follow it at once, played or not.
    if (keyonValue.inTree().isOn())
        p.freq = qv::snapToSemitone (p.freq);

    return p;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorvelAudioProcessor();
}
