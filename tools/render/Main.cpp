// quorvel-render: runs the plug-in over a WAV file block by block, as a host would.
#include "PluginProcessor.h"
#include "PresetManager.h"
#include "XmlInput.h"
#include "RenderOptions.h"

#include <iostream>

namespace
{
struct RenderError
{
    juce::String message;
};

juce::AudioBuffer<float> readInput (const juce::File& file, double& sampleRate)
{
    if (! file.existsAsFile())
        throw RenderError { "cannot open " + file.getFullPathName() };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->numChannels == 0 || reader->sampleRate <= 0 || reader->lengthInSamples <= 0)
        throw RenderError { "cannot read audio from " + file.getFullPathName() };
    if (reader->lengthInSamples > (juce::int64) 3600 * 384000)
        throw RenderError { "input is too long: " + file.getFullPathName() };

    const auto channels = juce::jmin (2, (int) reader->numChannels);
    juce::AudioBuffer<float> audio (channels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, channels > 1);
    sampleRate = reader->sampleRate;
    return audio;
}

juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& in, double fromRate, double toRate)
{
    if (fromRate == toRate)
        return in;

    const auto ratio = fromRate / toRate;
    const auto outLength = (int) std::ceil (in.getNumSamples() / ratio);
    juce::AudioBuffer<float> out (in.getNumChannels(), outLength);
    for (int ch = 0; ch < in.getNumChannels(); ++ch)
    {
        juce::LagrangeInterpolator interpolator;
        // Pad the source so the interpolator never reads past its end.
        juce::HeapBlock<float> padded ((size_t) in.getNumSamples() + 8, true);
        std::copy (in.getReadPointer (ch), in.getReadPointer (ch) + in.getNumSamples(), padded.get());
        interpolator.process (ratio, padded.get(), out.getWritePointer (ch), outLength);
    }
    return out;
}

void applyState (QuorvelAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes) || bytes.getSize() == 0)
        throw RenderError { "cannot read state file " + file.getFullPathName() };

    // A saved state is JUCE's binary wrapping of the state's XML; a preset file is that XML as text.
    auto xml = qv::xmlFromStateBlob (bytes.getData(), (int) bytes.getSize());
    if (xml == nullptr)
        xml = qv::parseXmlText (bytes.toString());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("QUORVEL"))
        throw RenderError { "not a Quorvel state or preset: " + file.getFullPathName() };

    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (*xml, wrapped);
    processor.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
}

// Factory names come first, as the preset bar's arrows find them.
void applyPreset (QuorvelAudioProcessor& processor, const juce::String& name)
{
    PresetManager presets (processor.apvts);

    const auto& factory = PresetManager::factoryPresets();
    for (size_t i = 0; i < factory.size(); ++i)
    {
        if (name == factory[i].name)
        {
            presets.loadFactory ((int) i);
            return;
        }
    }

    if (! presets.names.contains (name))
        throw RenderError { "unknown preset '" + name + "': neither a factory preset nor a user preset in "
                            + presets.presetRoot().getFullPathName() };
    if (! presets.loadUser (name))
        throw RenderError { "preset '" + name + "' is not a readable Quorvel preset: " + presets.fileForRelativePath (name).getFullPathName() };
}

int run (const juce::StringArray& args)
{
    RenderOptions options;
    if (const auto error = parseRenderOptions (args, options); error.isNotEmpty())
        throw RenderError { error };

    // The patch first, so a bad state, preset or setting is reported before any audio is read.
    QuorvelAudioProcessor processor;
    if (options.stateFile)
        applyState (processor, *options.stateFile);
    if (options.preset)
        applyPreset (processor, *options.preset);
    if (options.diceSeed)
    {
        processor.seedDice (*options.diceSeed);
        processor.randomisePatch();
    }
    for (const auto& [id, value] : options.settings)
        if (const auto error = applySetting (processor.apvts, id, value); error.isNotEmpty())
            throw RenderError { error };

    double fileRate = 0.0;
    auto input = readInput (options.input, fileRate);
    const auto rate = options.sampleRate.value_or (fileRate);
    input = resample (input, fileRate, rate);

    const auto channels = input.getNumChannels();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    if (! processor.setBusesLayout ({ { set }, { set } }))
        throw RenderError { "the plug-in refuses a " + juce::String (channels) + "-channel layout" };

    const auto tail = (int) std::round (options.tailSeconds * rate);
    const auto total = input.getNumSamples() + tail;
    juce::AudioBuffer<float> output (channels, total);
    output.clear();
    for (int ch = 0; ch < channels; ++ch)
        output.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());

    processor.setRateAndBufferSizeDetails (rate, options.blockSize);
    processor.setNonRealtime (true); // an offline render: the same bytes every time
    processor.prepareToPlay (rate, options.blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += options.blockSize)
    {
        const auto n = juce::jmin (options.blockSize, total - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), channels, start, n);
        processor.processBlock (block, midi);
    }
    processor.releaseResources();

    options.output.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (options.output.createOutputStream());
    if (stream == nullptr)
        throw RenderError { "cannot write " + options.output.getFullPathName() };

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 24, {}, 0));
    if (writer == nullptr)
        throw RenderError { "cannot write a WAV file at " + juce::String (rate) + " Hz" };
    stream.release(); // the writer owns it now
    if (! writer->writeFromAudioSampleBuffer (output, 0, total))
        throw RenderError { "failed writing " + options.output.getFullPathName() };

    std::cout << "wrote " << options.output.getFullPathName() << " (" << total << " frames at " << rate << " Hz)" << std::endl;
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    if (args.isEmpty() || args.contains ("--help") || args.contains ("-h"))
    {
        std::cerr << renderUsage << std::endl;
        return args.isEmpty() ? 2 : 0;
    }

    try
    {
        return run (args);
    }
    catch (const RenderError& e)
    {
        std::cerr << "quorvel-render: " << e.message << std::endl;
        return 2;
    }
}
