// quorvel-bands: octave-band levels of WAV files, to compare renders made at different sample
// rates (a band's level is its power, independent of the file's rate), and the test signals to
// render: pink noise and impulse responses that start at full strength.
#include <JuceHeader.h>

#include "OctaveBands.h"
#include "OutsideText.h"
#include "PinkNoise.h"
#include "Platform.h"
#include "ShortResponses.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace
{
const char* const usage =
    "usage: quorvel-bands pink OUT.wav [--rate HZ] [--seconds S] [--seed N]\n"
    "       quorvel-bands impulse|burst OUT.wav [--rate HZ]\n"
    "       quorvel-bands [--skip SECONDS] REF.wav [FILE.wav]...\n"
    "The first writes stereo pink noise at -20 dBFS RMS (24-bit; 48000 Hz and 10 s by default).\n"
    "The second writes an impulse response whose peak is its first sample (24-bit, 44100 Hz by\n"
    "default): a single impulse, or a 5 ms decaying noise burst.\n"
    "The third prints the octave-band levels (31.5 Hz to 16 kHz, both channels' power summed, in dB)\n"
    "of each file, and then each FILE's difference from REF in every band below both files' Nyquist\n"
    "frequency. --skip leaves out the first seconds of every file.\n";

// Reports a problem in one line and gives the exit code 2.
int fail (const juce::String& message)
{
    std::cerr << "quorvel-bands: " << message << std::endl;
    return 2;
}

// Column headings in band order: index b is centred at octaveBandCentre(b) = 1000 * 2^(b - 5), so
// index 0 is 31.25 Hz (headed "31.5") and index 5 is 1 kHz.
const char* const bandNames[qvmeasure::numOctaveBands] { "31.5", "63", "125", "250", "500", "1k", "2k", "4k", "8k", "16k" };

// One decoded file: at most two channels, at the rate from the file's header, which
// octaveBandPowers needs to place its bins.
struct Audio
{
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
};

// Empty when the file does not read as audio or is too long to hold.
std::optional<Audio> readWav (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The length limit is 120 s at 384 kHz, or 46,080,000 frames, whatever the file's own rate: a
    // 48 kHz file may last up to 960 s.
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->numChannels == 0 || ! (reader->sampleRate > 0.0)
        || reader->lengthInSamples > (juce::int64) 120 * 384000)
        return {};

    Audio audio;
    audio.rate = reader->sampleRate;
    // Only the first two channels are kept. A mono file stays mono, so its bands hold one
    // channel's power, not two.
    audio.buffer.setSize ((int) juce::jmin (2u, reader->numChannels), (int) reader->lengthInSamples);
    // Reads from frame 0 of the file into the whole buffer. The right-channel flag is set only
    // when the buffer has a second channel to fill.
    reader->read (&audio.buffer, 0, audio.buffer.getNumSamples(), 0, true, audio.buffer.getNumChannels() > 1);
    return audio;
}

// Power to dB with a floor: a band with zero power gives -200 instead of minus infinity, so its
// difference stays a number. A sine of amplitude 1 reads power 0.5, which is -3.01 dB.
double decibels (double power) { return power > 0.0 ? 10.0 * std::log10 (power) : -200.0; }

void printRow (const juce::String& label, const std::vector<double>& values)
{
    // The label is padded to 28 columns, then each value takes 8 columns with two decimals. NaN
    // prints as "-", so missing bands stay under their headings.
    std::printf ("%-28s", label.toRawUTF8());
    for (auto v : values)
        std::isnan (v) ? std::printf ("%8s", "-") : std::printf ("%8.2f", v);
    std::printf ("\n");
}

juce::String rowLabel (const juce::File& file, double rate)
{
    // At most 18 characters of the name, then the rate in kHz to one decimal, e.g. "mix.wav
    // 44.1k". At most 25 characters, so it fits the 28-column label.
    return file.getFileName().substring (0, 18) + " " + juce::String (rate / 1000.0, 1) + "k";
}

int compare (const juce::StringArray& args)
{
    double skip = 0.0;
    juce::Array<juce::File> files;
    // Every argument that is not an option is a file, and the first file is REF. A "--skip" with
    // no value after it falls to the next branch and is refused as unknown. A negative skip is
    // clamped to 0.
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--skip" && i + 1 < args.size())
            skip = juce::jmax (0.0, args[++i].getDoubleValue());
        else if (args[i].startsWith ("-"))
            return fail ("unknown option " + args[i]);
        else
        {
            const auto file = qv::fileFromTypedPath (args[i]);
            if (! file)
                return fail ("the current folder's path is not UTF-8 text: give " + args[i] + " from /");
            files.add (*file);
        }
    }
    if (files.isEmpty())
        return fail ("no file given");

    std::vector<Audio> audio;
    std::vector<std::vector<double>> levels;
    // Every file is read and measured before anything prints, so one unreadable or too-short file
    // ends with exit code 2 and no table at all.
    for (const auto& file : files)
    {
        auto read = readWav (file);
        if (! read)
            return fail ("cannot read " + file.getFullPathName() + " as audio");
        audio.push_back (std::move (*read));
        auto powers = qvmeasure::octaveBandPowers (audio.back().buffer, audio.back().rate, skip);
        if (powers.empty())
            return fail (file.getFullPathName() + " is too short to measure after --skip");
        // Bands above a file's Nyquist frequency stay NaN; the rest are turned to dB.
        for (auto& p : powers)
            p = std::isnan (p) ? p : decibels (p);
        levels.push_back (std::move (powers));
    }

    std::printf ("%-28s", "band (Hz), level in dB");
    for (auto* name : bandNames)
        std::printf ("%8s", name);
    std::printf ("\n");
    for (size_t f = 0; f < audio.size(); ++f)
        printRow (rowLabel (files[(int) f], audio[f].rate), levels[f]);

    if (files.size() > 1)
    {
        std::printf ("difference from %s\n", files[0].getFileName().toRawUTF8());
        // Each later file is measured against the first in dB, FILE minus REF, e.g. +0.50 when the
        // band is 0.5 dB louder than in REF.
        for (size_t f = 1; f < audio.size(); ++f)
        {
            std::vector<double> difference (qvmeasure::numOctaveBands);
            for (size_t b = 0; b < difference.size(); ++b)
                difference[b] = levels[f][b] - levels[0][b]; // NaN where either lacks the band
            printRow (rowLabel (files[(int) f], audio[f].rate), difference);
        }
    }
    return 0;
}

// Writes stereo audio as 24-bit WAV; 0 on success, else the exit code of fail().
int writeWav (const juce::File& output, const juce::AudioBuffer<float>& audio, double rate)
{
    // An existing file is removed first, because JUCE's createOutputStream appends to a file that
    // already exists.
    output.deleteFile();
    auto stream = output.createOutputStream();
    juce::WavAudioFormat wav;
    // A stream that could not be opened gives a null writer too, so both failures take the same
    // error path.
    std::unique_ptr<juce::AudioFormatWriter> writer (stream == nullptr ? nullptr : wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return fail ("cannot write " + output.getFullPathName());
    stream.release(); // the writer owns it now
    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        return fail ("failed writing " + output.getFullPathName());
    return 0;
}

// The options of the writing commands: OUT.wav, then --rate and whatever else `extra` takes
// (it returns false for an option it does not know).
struct WriteOptions
{
    juce::File output;
    // The default for pink noise; writeResponse sets 44100 before parsing.
    double rate = 48000.0;
};

juce::String parseWriteOptions (const juce::StringArray& args, WriteOptions& options,
                                const std::function<bool (const juce::String&, const juce::String&)>& extra)
{
    // After OUT.wav the options come in option-value pairs, so the loop steps by two; a last
    // option with no value is an error. --rate is handled here and any other option goes to
    // `extra`. An empty result means success. Example: "out.wav --seed 3" gives option "--seed"
    // and value "3" at i = 1.
    if (args.isEmpty() || args[0].startsWith ("-"))
        return "no output file given";
    const auto output = qv::fileFromTypedPath (args[0]);
    if (! output)
        return "the current folder's path is not UTF-8 text: give " + args[0] + " from /";
    options.output = *output;
    for (int i = 1; i < args.size(); i += 2)
    {
        if (i + 1 >= args.size())
            return "option " + args[i] + " needs a value";
        if (args[i] == "--rate")
            options.rate = args[i + 1].getDoubleValue();
        else if (! extra (args[i], args[i + 1]))
            return "unknown option " + args[i];
    }
    // Written as a negated range test, so a rate read as 0 from text that is not a number also
    // fails.
    if (! (options.rate >= 8000.0 && options.rate <= 384000.0))
        return "the rate must lie from 8000 to 384000 Hz";
    return {};
}

// Pink noise (Kellet's filter over white noise), independent on each side.
int writePink (const juce::StringArray& args)
{
    WriteOptions options;
    double seconds = 10.0;
    int seed = 1;
    const auto takeOption = [&] (const juce::String& option, const juce::String& value)
    {
        if (option == "--seconds")
            seconds = value.getDoubleValue();
        else if (option == "--seed")
            seed = value.getIntValue();
        else
            return false;
        return true;
    };
    const auto error = parseWriteOptions (args, options, takeOption);
    if (error.isNotEmpty())
        return fail (error);
    // In the same negated form, a length read as 0 from text that is not a number is refused.
    if (! (seconds > 0.0 && seconds <= 600.0))
        return fail ("the length must lie from 0 to 600 s");

    // An RMS of 0.1 is -20 dBFS (20 * log10 0.1). The frame count is rounded: 10 s at 48000 Hz
    // gives 480,000 frames per channel.
    return writeWav (options.output, qvmeasure::pinkNoise (0.1f, (int) std::lround (seconds * options.rate), seed), options.rate);
}

// A response that starts at full strength, to load as a user file.
int writeResponse (qvmeasure::ShortResponse kind, const juce::StringArray& args)
{
    WriteOptions options;
    options.rate = 44100.0;
    // Only --rate is accepted, so any other option is reported as unknown.
    const auto noOtherOption = [] (const juce::String&, const juce::String&) { return false; };
    const auto error = parseWriteOptions (args, options, noOtherOption);
    if (error.isNotEmpty())
        return fail (error);
    return writeWav (options.output, qvmeasure::shortResponse (kind, options.rate), options.rate);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    if (const auto problem = qv::readArguments (argc, argv, args); problem.isNotEmpty())
        return fail (problem);

    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h")
    {
        std::cerr << usage;
        // --help and -h exit with 0; no arguments prints the same text and exits with 2.
        return args.isEmpty() ? 2 : 0;
    }

    // The arguments after the command word, for the two writing commands.
    const juce::StringArray rest (args.begin() + 1, args.size() - 1);
    if (args[0] == "pink")
        return writePink (rest);
    if (args[0] == "impulse" || args[0] == "burst")
        return writeResponse (args[0] == "impulse" ? qvmeasure::ShortResponse::impulse : qvmeasure::ShortResponse::burst, rest);
    // Any other first word, a file name or --skip, belongs to the comparison, so the whole list is
    // passed, first word included.
    return compare (args);
}
