// quorvel-render: runs the plug-in over a WAV file block by block, as a host would.
#include "OutsideText.h"
#include "PluginProcessor.h"
#include "PresetManager.h"
#include "XmlInput.h"
#include "RenderInput.h"
#include "RenderOptions.h"
#include "RenderOutput.h"
#include "RenderProgress.h"

#include <iostream>
#include <optional>
#include <sys/stat.h>
#include <utility>
#include <vector>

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
    if (! processor.restoreState (wrapped.getData(), (int) wrapped.getSize()))
        throw RenderError { "the state is larger than " + juce::String (qv::maxStateBytes / (1024 * 1024)) + " MB once saved: "
                            + file.getFullPathName() };
}

// Factory names come first, as the preset bar's arrows find them. Returns the path of a user preset.
std::optional<std::string> applyPreset (QuorvelAudioProcessor& processor, const juce::String& name)
{
    // A factory preset does not look at the user's preset folder at all.
    const auto& factory = PresetManager::factoryPresets();
    for (size_t i = 0; i < factory.size(); ++i)
        if (name == factory[i].name)
            if (PresetManager::applyFactory (processor.apvts, (int) i))
                return std::nullopt;

    PresetManager presets (processor.apvts);

    struct stat info {};
    const auto path = presets.pathOf (name);
    if (path.empty() || ::stat (path.c_str(), &info) != 0 || S_ISDIR (info.st_mode))
        throw RenderError { "unknown preset '" + name + "': neither a factory preset nor a user preset in "
                            + presets.presetRoot().getFullPathName() };
    if (! presets.loadUser (name))
    {
        // A preset that reads but is refused is too large for a state, or not a state at all.
        const auto xml = qv::readXmlFile (path, qv::XmlSource::preset);
        const auto why = xml != nullptr && qv::savedStateBytes (*xml) > qv::maxStateBytes
                             ? "holds a state larger than " + juce::String (qv::maxStateBytes / (1024 * 1024)) + " MB once saved"
                             : juce::String ("is not a readable Quorvel preset");
        throw RenderError { "preset '" + name + "' " + why + ": " + qv::readableText (path) };
    }
    return path;
}

// Two names for one file (the same path, or a link to it).
bool isSameFile (const std::string& a, const juce::File& b)
{
    struct stat first, second;
    return ::stat (a.c_str(), &first) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The output never replaces a file the render read or the patch names: the input, the state file,
// the user preset, or the impulse response (read from the state, as the plug-in keeps it).
void refuseOutputOverReadFiles (const RenderOptions& options, const std::optional<std::string>& presetFile,
                                const QuorvelAudioProcessor& processor)
{
    const auto pathOf = [] (const juce::File& file)
    { return file.getFullPathName().toStdString(); };
    std::vector<std::pair<std::string, const char*>> read { { pathOf (options.input), "the input" } };
    if (options.stateFile)
        read.emplace_back (pathOf (*options.stateFile), "the state file");
    if (presetFile)
        read.emplace_back (*presetFile, "the preset file");
    const auto responseRef = processor.currentImpulseRefFromState();
    const auto responsePath = responseRef.startsWith ("file:") ? responseRef.substring (5) : responseRef;
    if (! responseRef.startsWith ("factory:") && juce::File::isAbsolutePath (responsePath) && ! responsePath.startsWithChar ('~'))
        read.emplace_back (responsePath.toStdString(), "the impulse response the patch names");

    for (const auto& [file, what] : read)
        if (isSameFile (file, options.output))
            throw RenderError { juce::String ("the output would overwrite ") + what + ": " + options.output.getFullPathName() };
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
    std::optional<std::string> presetFile;
    if (options.preset)
        presetFile = applyPreset (processor, *options.preset);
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
    if (const auto problem = impulseResponseProblem (responseRef, processor.currentIrRef(), processor.impulseRefusal (responseRef)); problem.isNotEmpty())
        std::cerr << "quorvel-render: warning: impulse response " << (responseRef.startsWith ("file:") ? responseRef.substring (5) : responseRef)
                  << " is not used: " << problem << "; the render goes on without it" << std::endl;

    refuseOutputOverReadFiles (options, presetFile, processor);

    RenderProgress progress;
    InputFile input (options.input);
    const auto fileRate = input.sampleRate();
    if (! options.sampleRate && (fileRate < lowestRenderRate || fileRate > highestRenderRate))
        throw RenderError { options.input.getFullPathName() + " is at " + hertz (fileRate) + "; the plug-in runs from "
                            + juce::String ((int) lowestRenderRate) + " to " + hertz (highestRenderRate) + ": choose a rate with --rate" };
    const auto rate = options.sampleRate.value_or (fileRate);
    // Taken on the input's own time: brought to another rate, a file of 1 Hz lasts as long as it did.
    if (input.isTooLong())
        throw RenderError { "input is too long: " + options.input.getFullPathName() + " lasts more than an hour, the longest the tool renders" };

    std::unique_ptr<RateConverter> converter;
    FrameSource* source = &input;
    if (rate != fileRate)
    {
        converter = std::make_unique<RateConverter> (input, rate);
        source = converter.get();
    }

    const auto channels = input.numChannels();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    if (! processor.setBusesLayout ({ { set }, { set } }))
        throw RenderError { "the plug-in refuses a " + juce::String (channels) + "-channel layout" };

    // A file is written beside its final name and moved there once complete, so a render that
    // fails half-way leaves whatever was there before; a device or a FIFO is written straight through.
    RenderOutput output (options.output);
    juce::WavAudioFormat wav;
    auto stream = output.takeStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 24, {}, 0));
    if (writer == nullptr)
        throw RenderError { "cannot write a WAV file at " + juce::String (rate) + " Hz" };
    stream.release(); // the writer owns it now
    const auto tail = (juce::int64) std::round (options.tailSeconds * rate);
    output.headerWritten ((juce::uint64) (source->expectedLength() + tail) * (juce::uint64) channels * 3);

    // A short WAV or AIFF file shows at once (a FLAC file too when it was counted), others when a
    // read finds the end.
    bool warned = false;
    const auto warnIfShort = [&]
    {
        if (warned || ! input.isShorterThanClaimed())
            return;
        progress.endLine();
        std::cerr << "quorvel-render: warning: " << options.input.getFullPathName() << " promises " << input.claimedLength()
                  << " frames but holds " << input.expectedLength()
                  << "; rendering what it holds" << std::endl;
        warned = true;
    };
    warnIfShort();

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (rate, options.blockSize);
    processor.prepareToPlay (rate, options.blockSize);

    // Read, process and write a chunk at a time. A chunk is a whole number of blocks, so blocks
    // fall where they would over the whole input and tail in one piece.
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
            throw RenderError { "failed writing " + options.output.getFullPathName() + ": " + output.failureText() };
        total += frames;
        progress.update (total, source->expectedLength() + tail);
        if (frames < chunkSize)
            break;
    }
    processor.releaseResources();

    // The header completed and everything on the disk, or a message why not (a full disk).
    writer.reset();
    output.commit();
    progress.finish();

    // Standard output may be the sound itself.
    (output.sharesStandardOutput() ? std::cerr : std::cout) << "wrote " << options.output.getFullPathName() << " (" << total
                                                            << " frames at " << rate << " Hz)" << std::endl;
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    RenderOutput::noteInheritedDescriptors();
    RenderOutput::installSignalHandlers();
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::StringArray args;
    if (const auto problem = qv::readArguments (argc, argv, args); problem.isNotEmpty())
    {
        std::cerr << "quorvel-render: " << problem << std::endl;
        return 2;
    }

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
