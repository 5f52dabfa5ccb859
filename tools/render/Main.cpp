// quorvel-render: runs the plug-in over a WAV file block by block, as a host would.
#include "PluginProcessor.h"
#include "PresetManager.h"
#include "XmlInput.h"
#include "RenderInput.h"
#include "RenderOptions.h"
#include "RenderProgress.h"

#include <iostream>
#include <sys/stat.h>

namespace
{
void applyState (QuorvelAudioProcessor& processor, const juce::File& file)
{
    // A saved state is JUCE's binary wrapping of the state's XML; a preset file is that XML as text.
    juce::String problem;
    const auto xml = qv::readStateFile (file, problem);
    if (xml == nullptr && ! file.existsAsFile())
        throw RenderError { "cannot read state file " + file.getFullPathName() };
    if (xml == nullptr)
        throw RenderError { "not a Quorvel state or preset (" + problem + "): " + file.getFullPathName() };
    if (! xml->getTagName().equalsIgnoreCase ("QUORVEL"))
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

// Two names for one file (the same path, or a link to it).
bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat first, second;
    return ::stat (a.getFullPathName().toRawUTF8(), &first) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

juce::String hertz (double rate)
{
    return (rate == std::floor (rate) ? juce::String ((juce::int64) rate) : juce::String (rate, 2)) + " Hz";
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

    // A response the patch names but the plug-in cannot use leaves the one before it playing.
    const auto responseRef = processor.currentImpulseRefFromState();
    if (const auto problem = impulseResponseProblem (responseRef, processor.currentIrRef()); problem.isNotEmpty())
        std::cerr << "quorvel-render: warning: impulse response " << (responseRef.startsWith ("file:") ? responseRef.substring (5) : responseRef)
                  << " is not used: " << problem << "; the render goes on without it" << std::endl;

    if (options.output.isDirectory())
        throw RenderError { "the output is a folder: " + options.output.getFullPathName() };
    if (isSameFile (options.input, options.output))
        throw RenderError { "the output would overwrite the input: " + options.output.getFullPathName() };

    RenderProgress progress;
    InputFile input (options.input);
    const auto fileRate = input.sampleRate();
    if (! options.sampleRate && (fileRate < lowestRenderRate || fileRate > highestRenderRate))
        throw RenderError { options.input.getFullPathName() + " is at " + hertz (fileRate) + "; the plug-in runs from "
                            + juce::String ((int) lowestRenderRate) + " to " + hertz (highestRenderRate) + ": choose a rate with --rate" };
    const auto rate = options.sampleRate.value_or (fileRate);

    std::unique_ptr<RateConverter> converter;
    FrameSource* source = &input;
    if (rate != fileRate)
    {
        converter = std::make_unique<RateConverter> (input, rate);
        source = converter.get();
    }
    if (source->expectedLength() > (juce::int64) 3600 * 384000)
        throw RenderError { "input is too long: " + options.input.getFullPathName() };

    const auto channels = input.numChannels();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    if (! processor.setBusesLayout ({ { set }, { set } }))
        throw RenderError { "the plug-in refuses a " + juce::String (channels) + "-channel layout" };

    // Written beside the output and moved over it once complete, so a render that fails half-way
    // leaves whatever was there before.
    juce::TemporaryFile temporary (options.output);
    auto stream = temporary.getFile().createOutputStream();
    if (stream == nullptr)
        throw RenderError { "cannot write " + options.output.getFullPathName() };
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 24, {}, 0));
    if (writer == nullptr)
        throw RenderError { "cannot write a WAV file at " + juce::String (rate) + " Hz" };
    auto* file = stream.release(); // the writer owns it now

    // A short WAV or AIFF file shows at once, a compressed one when its decoder runs dry.
    bool warned = false;
    const auto warnIfShort = [&]
    {
        if (warned || ! input.isShorterThanClaimed())
            return;
        progress.endLine();
        std::cerr << "quorvel-render: warning: " << options.input.getFullPathName() << " promises " << input.claimedLength()
                  << " frames but holds " << (input.isLengthExact() ? "" : "at most ") << input.expectedLength()
                  << "; rendering what it holds" << std::endl;
        warned = true;
    };
    warnIfShort();

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (rate, options.blockSize);
    processor.prepareToPlay (rate, options.blockSize);

    // Read, process and write a chunk at a time. A chunk is a whole number of blocks, so blocks
    // fall where they would over the whole input and tail in one piece.
    const auto tail = (juce::int64) std::round (options.tailSeconds * rate);
    const auto chunkSize = options.blockSize * juce::jmax (1, 8192 / options.blockSize);
    juce::AudioBuffer<float> chunk (channels, chunkSize);
    juce::MidiBuffer midi;
    juce::int64 tailLeft = tail, total = 0;
    bool inputLeft = true;
    for (;;)
    {
        int filled = 0;
        if (inputLeft)
        {
            filled = source->read (chunk.getArrayOfWritePointers(), chunkSize);
            inputLeft = filled == chunkSize;
            warnIfShort();
        }
        const auto silence = (int) juce::jmin ((juce::int64) (chunkSize - filled), tailLeft);
        chunk.clear (filled, silence);
        tailLeft -= silence;

        const auto frames = filled + silence;
        for (int start = 0; start < frames; start += options.blockSize)
        {
            juce::AudioBuffer<float> block (chunk.getArrayOfWritePointers(), channels, start, juce::jmin (options.blockSize, frames - start));
            processor.processBlock (block, midi);
        }
        if (frames > 0 && ! writer->writeFromAudioSampleBuffer (chunk, 0, frames))
            throw RenderError { "failed writing " + options.output.getFullPathName() };
        total += frames;
        progress.update (total, source->expectedLength() + tail);
        if (frames < chunkSize)
            break;
    }
    processor.releaseResources();

    // The header completed and everything on the disk, or a message why not (a full disk).
    writer->flush();
    file->flush();
    if (file->getStatus().failed())
        throw RenderError { "failed writing " + options.output.getFullPathName() + ": " + file->getStatus().getErrorMessage() };
    writer.reset();
    if (! temporary.overwriteTargetFileWithTemporary())
        throw RenderError { "cannot write " + options.output.getFullPathName() };
    progress.finish();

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
