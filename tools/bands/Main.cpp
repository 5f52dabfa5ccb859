// quorvel-bands: octave-band levels of WAV files, to compare renders made at different sample
// rates (a band's level is its power, independent of the file's rate), and a pink-noise source.
#include <JuceHeader.h>

#include "Signals.h" // the tests' pink noise, so a measurement here matches theirs

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace
{
const char* const usage =
    "usage: quorvel-bands pink OUT.wav [--rate HZ] [--seconds S] [--seed N]\n"
    "       quorvel-bands [--skip SECONDS] REF.wav [FILE.wav]...\n"
    "The first writes stereo pink noise at -20 dBFS RMS (24-bit; 48000 Hz and 10 s by default).\n"
    "The second prints the octave-band levels (31.5 Hz to 16 kHz, both channels' power summed, in dB)\n"
    "of each file, and then each FILE's difference from REF in every band below both files' Nyquist\n"
    "frequency. --skip leaves out the first seconds of every file.\n";

// Reports a problem in one line and gives the exit code 2.
int fail (const juce::String& message)
{
    std::cerr << "quorvel-bands: " << message << std::endl;
    return 2;
}

constexpr int numBands = 10;
const char* const bandNames[numBands] { "31.5", "63", "125", "250", "500", "1k", "2k", "4k", "8k", "16k" };

double bandCentre (int band) { return 1000.0 * std::pow (2.0, band - 5); }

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
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->numChannels == 0 || ! (reader->sampleRate > 0.0)
        || reader->lengthInSamples > (juce::int64) 120 * 384000)
        return {};

    Audio audio;
    audio.rate = reader->sampleRate;
    audio.buffer.setSize ((int) juce::jmin (2u, reader->numChannels), (int) reader->lengthInSamples);
    reader->read (&audio.buffer, 0, audio.buffer.getNumSamples(), 0, true, audio.buffer.getNumChannels() > 1);
    return audio;
}

// Band powers by Welch's method: Hann-windowed frames of 1 s overlapping by half, the same
// stretches of time at every rate, each zero-padded to a power of two. NaN for a band above the
// Nyquist frequency; empty when the audio after `skipSeconds` is shorter than one frame.
std::vector<double> bandPowers (const Audio& audio, double skipSeconds)
{
    const auto start = (int) std::lround (skipSeconds * audio.rate);
    const auto frameLength = (int) std::lround (audio.rate);
    const auto order = (int) std::ceil (std::log2 ((double) frameLength));
    const auto size = 1 << order;
    if (audio.buffer.getNumSamples() - start < frameLength)
        return {};

    std::vector<float> window ((size_t) frameLength);
    double windowPower = 0.0;
    for (int i = 0; i < frameLength; ++i)
    {
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / frameLength));
        windowPower += (double) window[(size_t) i] * window[(size_t) i];
    }

    juce::dsp::FFT fft (order);
    std::vector<float> padded ((size_t) size * 2);
    std::vector<double> spectrum ((size_t) size / 2 + 1, 0.0);
    int frames = 0;
    for (int frame = 0;; ++frame)
    {
        const auto at = start + (int) std::lround (frame * 0.5 * audio.rate);
        if (at + frameLength > audio.buffer.getNumSamples())
            break;
        ++frames;

        for (int ch = 0; ch < audio.buffer.getNumChannels(); ++ch)
        {
            const auto* x = audio.buffer.getReadPointer (ch, at);
            std::fill (padded.begin(), padded.end(), 0.0f);
            for (int i = 0; i < frameLength; ++i)
                padded[(size_t) i] = x[i] * window[(size_t) i];
            fft.performRealOnlyForwardTransform (padded.data(), true);
            for (size_t k = 0; k < spectrum.size(); ++k)
                spectrum[k] += (double) padded[2 * k] * padded[2 * k] + (double) padded[2 * k + 1] * padded[2 * k + 1];
        }
    }

    // One-sided: a sine of amplitude A reads A^2 / 2.
    const auto scale = 2.0 / ((double) size * windowPower * frames);
    const auto binWidth = audio.rate / size;
    std::vector<double> powers (numBands, std::nan (""));
    for (int band = 0; band < numBands; ++band)
    {
        const auto low = bandCentre (band) / std::sqrt (2.0), high = bandCentre (band) * std::sqrt (2.0);
        if (high > audio.rate / 2.0)
            continue;
        double sum = 0.0;
        for (auto k = (size_t) std::ceil (low / binWidth); k < spectrum.size() && k * binWidth < high; ++k)
            sum += spectrum[k];
        powers[(size_t) band] = sum * scale;
    }
    return powers;
}

double decibels (double power) { return power > 0.0 ? 10.0 * std::log10 (power) : -200.0; }

void printRow (const juce::String& label, const std::vector<double>& values)
{
    std::printf ("%-28s", label.toRawUTF8());
    for (auto v : values)
        std::isnan (v) ? std::printf ("%8s", "-") : std::printf ("%8.2f", v);
    std::printf ("\n");
}

juce::String rowLabel (const juce::File& file, double rate)
{
    return file.getFileName().substring (0, 18) + " " + juce::String (rate / 1000.0, 1) + "k";
}

int compare (const juce::StringArray& args)
{
    double skip = 0.0;
    juce::Array<juce::File> files;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--skip" && i + 1 < args.size())
            skip = juce::jmax (0.0, args[++i].getDoubleValue());
        else if (args[i].startsWith ("-"))
            return fail ("unknown option " + args[i]);
        else
            files.add (juce::File::getCurrentWorkingDirectory().getChildFile (args[i]));
    }
    if (files.isEmpty())
        return fail ("no file given");

    std::vector<Audio> audio;
    std::vector<std::vector<double>> levels;
    for (const auto& file : files)
    {
        auto read = readWav (file);
        if (! read)
            return fail ("cannot read " + file.getFullPathName() + " as audio");
        audio.push_back (std::move (*read));
        auto powers = bandPowers (audio.back(), skip);
        if (powers.empty())
            return fail (file.getFullPathName() + " is too short to measure after --skip");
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
        for (size_t f = 1; f < audio.size(); ++f)
        {
            std::vector<double> difference (numBands);
            for (size_t b = 0; b < numBands; ++b)
                difference[b] = levels[f][b] - levels[0][b]; // NaN where either lacks the band
            printRow (rowLabel (files[(int) f], audio[f].rate), difference);
        }
    }
    return 0;
}

// Pink noise (Kellet's filter over white noise), independent on each side.
int writePink (const juce::StringArray& args)
{
    if (args.isEmpty() || args[0].startsWith ("-"))
        return fail ("no output file given");
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    double rate = 48000.0, seconds = 10.0;
    int seed = 1;
    for (int i = 1; i < args.size(); ++i)
    {
        if (i + 1 >= args.size())
            return fail ("option " + args[i] + " needs a value");
        if (args[i] == "--rate")
            rate = args[++i].getDoubleValue();
        else if (args[i] == "--seconds")
            seconds = args[++i].getDoubleValue();
        else if (args[i] == "--seed")
            seed = args[++i].getIntValue();
        else
            return fail ("unknown option " + args[i]);
    }
    if (! (rate >= 8000.0 && rate <= 384000.0) || ! (seconds > 0.0 && seconds <= 600.0))
        return fail ("the rate must lie from 8000 to 384000 Hz and the length from 0 to 600 s");

    const auto length = (int) std::lround (seconds * rate);
    const auto audio = qvtest::pinkNoise (0.1f, length, seed);

    output.deleteFile();
    auto stream = output.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (stream == nullptr ? nullptr : wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return fail ("cannot write " + output.getFullPathName());
    stream.release(); // the writer owns it now
    if (! writer->writeFromAudioSampleBuffer (audio, 0, length))
        return fail ("failed writing " + output.getFullPathName());
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h")
    {
        std::cerr << usage;
        return args.isEmpty() ? 2 : 0;
    }

    if (args[0] == "pink")
        return writePink (juce::StringArray (args.begin() + 1, args.size() - 1));
    return compare (args);
}
