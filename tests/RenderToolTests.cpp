// The render tool as a batch user meets it: hostile and large files, rate conversion, and an
// output that must never destroy its own input.
#include "PresetTestFixture.h"
#include "RenderToolRunner.h"
#include "TempFolder.h"
#include "Signals.h"
#include "WavFiles.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <unistd.h>

namespace
{
using qvtest::readWav;
using qvtest::WavFile;

// ASSERT_TRUE in a void helper leaves only this helper on failure; the calling test goes on, and
// its later checks then fail on the missing or stale input.
void writeSine (const juce::File& file, double rate, double frequency, int frames, float amplitude)
{
    ASSERT_TRUE (qvtest::writeWav (file, qvtest::sine (frequency, amplitude, rate, frames, 1), rate, 32));
}

// RMS level in dB relative to full scale of channel 0, leaving out `margin` frames at each end.
double levelDb (const juce::AudioBuffer<float>& audio, int margin)
{
    // Leaves out `margin` frames at both ends. For example, one second rendered at 8000 Hz with a
    // margin of 400 measures frames 400 to 7599.
    const auto length = audio.getNumSamples() - 2 * margin;
    // When the margins cover the whole buffer there is nothing to measure, and 0 dB is returned.
    if (length <= 0)
        return 0.0;
    const auto rms = audio.getRMSLevel (0, margin, length);
    // Pure silence reads as a -400 dB floor rather than minus infinity, so the "more than 90 dB
    // down" checks still compare finite numbers.
    return rms > 0.0f ? juce::Decibels::gainToDecibels ((double) rms, -400.0) : -400.0;
}

// Each test gets a fresh temporary folder as HOME, and the tool inherits it because
// startRenderTool spawns the tool in this process's environment.
class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = qvtest::makeTempFolder ("quorvel-render");
        ASSERT_TRUE (folder.isDirectory());
        // The tool's plug-in finds its user folders in here, never in the real home.
        homeVariable.set (folder.getFullPathName());
        // XDG_CONFIG_HOME is unset so that it cannot point the tool's user folders anywhere but
        // the temporary HOME.
        xdgVariable.unset();
        input = folder.getChildFile ("in.wav");
        output = folder.getChildFile ("out.wav");
    }

    // Removes the inputs, the outputs and any user folders the tool made in one go.
    void TearDown() override { folder.deleteRecursively(); }

    qvtest::RenderRun render (const juce::StringArray& options, const juce::File& out)
    {
        // The caller's options follow the input, the output and "--tail 0", so each case adds to
        // this fixed start.
        juce::StringArray args { input.getFullPathName(), out.getFullPathName(), "--tail", "0" };
        args.addArray (options);
        return qvtest::runRenderTool (args);
    }

    qvtest::RenderRun render (const juce::StringArray& options = {}) { return render (options, output); }

    // The dry signal alone, so what comes out is what the tool fed the plug-in.
    static juce::StringArray dry() { return { "--set", "mix=0", "--set", "autolevel=off", "--set", "clip=off" }; }

    ScopedEnvironmentVariable homeVariable { "HOME" };
    ScopedEnvironmentVariable xdgVariable { "XDG_CONFIG_HOME" };
    juce::File folder, input, output;
};
} // namespace

TEST_F (RenderTool, HostileAndLargeFilesEndCleanly)
{
    constexpr auto exitError = 2;
    struct Case
    {
        const char* what;
        WavFile file;
        juce::StringArray options;
        int exitCode;
        bool warns;
        int frames; // frames written when it renders
    };
    // Builds a WAV whose header claims `claimedBytes` of data while only `framesHeld` frames are
    // written after it.
    const auto claimsTooMuch = [] (int framesHeld, juce::uint32 claimedBytes, juce::uint32 rate = 48000)
    {
        WavFile f;
        f.framesHeld = framesHeld;
        f.claimedBytes = claimedBytes;
        f.rate = rate;
        return f;
    };
    const auto atRate = [] (juce::uint32 rate, int framesHeld)
    {
        WavFile f;
        f.rate = rate;
        f.framesHeld = framesHeld;
        return f;
    };
    // Holds 24000 frames but claims more. The three extra bytes leave a partial frame at the end,
    // and the expected 24000 rendered frames show that it is dropped.
    auto truncated = claimsTooMuch (24000, 48000 * 4);
    truncated.extraBytes = 3;
    // 2000 channels of 32-bit audio over two frames, refused whole with exit code 2.
    auto manyChannels = WavFile {};
    manyChannels.channels = 2000;
    manyChannels.bits = 32;
    manyChannels.framesHeld = 2;
    // A header claiming data with none behind it is an error rather than a warning, since no frame
    // is left to render.
    auto headerOnly = claimsTooMuch (0, 48000 * 4);

    // Rates outside 8000 to 384000 Hz are refused unless --rate brings them into range. Traced,
    // 240 frames at 1 GHz brought to 48 kHz give ceil(240 × 48000 / 1e9) = ceil(0.01152) = 1
    // frame, and 14 frames at 7 Hz brought to 8 kHz give 14 × 8000 / 7 = 16000. A rate beyond the
    // signed range is refused even with --rate.
    const std::vector<Case> cases {
        { "1 KB claiming 4 GB", claimsTooMuch (240, 0xfffffff0u), {}, 0, true, 240 },
        { "4 KB claiming 20 M frames", claimsTooMuch (1000, 20'000'000u * 4), {}, 0, true, 1000 },
        { "cut off half-way, mid-frame", truncated, {}, 0, true, 24000 },
        { "a header and no data", headerOnly, {}, exitError, false, 0 },
        { "1 GHz", atRate (1'000'000'000u, 240), {}, exitError, false, 0 },
        { "1 GHz claiming 4 GB", claimsTooMuch (240, 0xfffffff0u, 1'000'000'000u), {}, exitError, false, 0 },
        { "1 GHz brought to 48 kHz", atRate (1'000'000'000u, 240), { "--rate", "48000" }, 0, false, 1 },
        { "1 Hz", atRate (1, 4), {}, exitError, false, 0 },
        { "7 Hz", atRate (7, 14), {}, exitError, false, 0 },
        { "7 Hz brought to 8 kHz", atRate (7, 14), { "--rate", "8000" }, 0, false, 16000 },
        { "7999 Hz", atRate (7999, 100), {}, exitError, false, 0 },
        { "384001 Hz", atRate (384001, 100), {}, exitError, false, 0 },
        { "8000 Hz", atRate (8000, 100), {}, 0, false, 100 },
        { "384000 Hz", atRate (384000, 100), {}, 0, false, 100 },
        { "0 Hz", atRate (0, 100), {}, exitError, false, 0 },
        { "4 GHz (beyond a signed rate)", atRate (0xffffffffu, 100), { "--rate", "48000" }, exitError, false, 0 },
        { "2000 channels", manyChannels, {}, exitError, false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (input.replaceWithData (c.file.bytes().getData(), c.file.bytes().getSize()));
        // Deleting the output first keeps a file from an earlier case from satisfying the "no
        // output on error" check.
        output.deleteFile();
        auto options = dry();
        options.addArray (c.options);

        const auto run = render (options);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.errors;
        // Once the exit code is wrong, the remaining checks would only fail in a cascade, so the
        // case is skipped.
        if (run.exitCode != c.exitCode)
            continue;
        // Exactly one line on stderr for an error or a warning, and none at all otherwise.
        EXPECT_EQ (run.errorLines(), c.exitCode != 0 || c.warns ? 1 : 0) << run.errors;
        EXPECT_TRUE (run.errors.isEmpty() || run.errors.startsWith ("quorvel-render: ")) << run.errors;
        EXPECT_EQ (run.errors.contains ("warning"), c.warns) << run.errors;
        if (c.exitCode != 0)
        {
            EXPECT_FALSE (output.exists());
            continue;
        }

        const auto audio = readWav (output);
        ASSERT_TRUE (audio.has_value());
        EXPECT_EQ (audio->samples.getNumSamples(), c.frames);
        // A lying header may add only the warning. The same frames in a truthful file, with no
        // claimed size and no stray bytes, must render sample for sample the same.
        if (c.warns)
        {
            // Exactly what an honest file of the frames it holds renders.
            auto honest = c.file;
            honest.claimedBytes.reset();
            honest.extraBytes = 0;
            ASSERT_TRUE (input.replaceWithData (honest.bytes().getData(), honest.bytes().getSize()));
            // The honest render goes to its own file, so `audio`, already read from the case's
            // output, is compared against it.
            const auto honestOutput = folder.getChildFile ("honest.wav");
            ASSERT_EQ (render (options, honestOutput).exitCode, 0);
            const auto expected = readWav (honestOutput);
            ASSERT_TRUE (expected.has_value());
            ASSERT_EQ (expected->samples.getNumSamples(), c.frames);
            for (int ch = 0; ch < expected->samples.getNumChannels(); ++ch)
                for (int i = 0; i < c.frames; ++i)
                    ASSERT_EQ (audio->samples.getSample (ch, i), expected->samples.getSample (ch, i)) << "frame " << i;
        }
    }
}

TEST_F (RenderTool, CompressedFilesRenderWholeAndEndWhereTheirDataEnds)
{
    constexpr int frames = 96000;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    // A FLAC file's header holds its length, so a cut file claims more than it holds; an Ogg
    // Vorbis file cut before its last page does not open.
    for (auto* format : std::initializer_list<juce::AudioFormat*> { &flac, &ogg })
    {
        SCOPED_TRACE (format->getFormatName());
        // Only FLAC's header states a length, so only a cut FLAC file is expected to render
        // partially, with a warning.
        const auto claimsItsLength = format == &flac;
        input = folder.getChildFile ("in" + format->getFileExtensions()[0]);
        {
            juce::AudioBuffer<float> audio (2, frames);
            for (int i = 0; i < frames; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    audio.setSample (ch, i, 0.25f * std::sin (0.05f * (float) i + (float) ch));
            std::unique_ptr<juce::OutputStream> stream (input.createOutputStream());
            ASSERT_NE (stream, nullptr);
            // On success the writer takes ownership of the stream, hence the release. Closing this
            // block destroys the writer, which finishes the file before it is rendered.
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), 48000, 2, 16, {}, 0));
            ASSERT_NE (writer, nullptr);
            stream.release();
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, frames));
        }

        // Whole, it renders whole and without a word.
        auto run = render (dry());
        ASSERT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_EQ (run.errorLines(), 0) << run.errors;
        auto audio = readWav (output);
        ASSERT_TRUE (audio.has_value());
        EXPECT_EQ (audio->samples.getNumSamples(), frames);

        juce::MemoryBlock whole;
        ASSERT_TRUE (input.loadFileAsData (whole));
        // Keeps the first two fifths of the encoded bytes.
        ASSERT_TRUE (input.replaceWithData (whole.getData(), whole.getSize() * 2 / 5));
        output.deleteFile();
        run = render (dry());
        EXPECT_EQ (run.errorLines(), 1) << run.errors;
        // A cut Ogg Vorbis file is refused with code 2 and leaves no output.
        if (! claimsItsLength)
        {
            EXPECT_EQ (run.exitCode, 2);
            EXPECT_FALSE (output.exists());
            continue;
        }
        ASSERT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_TRUE (run.errors.startsWith ("quorvel-render: warning: ")) << run.errors;
        audio = readWav (output);
        ASSERT_TRUE (audio.has_value());
        // About two fifths of the frames, give or take a read.
        EXPECT_GT (audio->samples.getNumSamples(), frames / 4);
        EXPECT_LT (audio->samples.getNumSamples(), frames * 3 / 5);
    }
}

TEST_F (RenderTool, NonWavBytesAndMissingFilesAreOneLineErrors)
{
    ASSERT_TRUE (input.replaceWithText ("this is not audio"));
    auto run = render();
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_EQ (run.errorLines(), 1) << run.errors;

    // A path that does not exist, with the same one-line error and exit code 2.
    input = folder.getChildFile ("missing.wav");
    run = render();
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_EQ (run.errorLines(), 1) << run.errors;
    EXPECT_FALSE (output.exists());
}

TEST_F (RenderTool, OutputNeverOverwritesItsInput)
{
    const auto original = WavFile {}.bytes();
    ASSERT_TRUE (input.replaceWithData (original.getData(), original.getSize()));
    // The same file is named four ways: its own path, the path with "/./" in it, a symbolic link
    // and a hard link, which shares the inode under another name. Every one must be refused with
    // its bytes untouched.
    const auto symlink = folder.getChildFile ("link.wav");
    ASSERT_TRUE (input.createSymbolicLink (symlink, true));
    const auto hardLink = folder.getChildFile ("hard.wav");
    ASSERT_EQ (::link (input.getFullPathName().toRawUTF8(), hardLink.getFullPathName().toRawUTF8()), 0);

    for (const auto& target : { input, juce::File (folder.getFullPathName() + "/./in.wav"), symlink, hardLink })
    {
        SCOPED_TRACE (target.getFullPathName());
        const auto run = render ({}, target);
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_EQ (run.errorLines(), 1) << run.errors;
        juce::MemoryBlock after;
        ASSERT_TRUE (input.loadFileAsData (after));
        EXPECT_EQ (after, original);
    }

    // A folder is no output either, and stays as it was.
    const auto run = render ({}, folder);
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_EQ (run.errorLines(), 1) << run.errors;
    EXPECT_TRUE (folder.isDirectory());
}

TEST_F (RenderTool, RateConversionFiltersAliasesAndKeepsThePassband)
{
    struct Case
    {
        double fileRate, frequency, runRate;
        bool passes; // inside both Nyquist limits
    };
    // `passes` is false when the tone lies above either Nyquist frequency. 6000 Hz is above 4000
    // Hz, and 30000 Hz is above 22050 Hz, so those tones must come out more than 90 dB down.
    for (const auto& c : { Case { 48000, 6000, 8000, false }, Case { 48000, 1000, 8000, true }, Case { 44100, 1000, 96000, true },
                           Case { 96000, 30000, 44100, false }, Case { 8000, 3000, 384000, true } })
    {
        SCOPED_TRACE (juce::String (c.frequency) + " Hz from " + juce::String (c.fileRate) + " to " + juce::String (c.runRate));
        const auto frames = (int) c.fileRate; // one second
        writeSine (input, c.fileRate, c.frequency, frames, 0.5f);
        auto options = dry();
        options.addArray ({ "--rate", juce::String (c.runRate) });

        const auto run = render (options);
        ASSERT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_TRUE (run.errors.isEmpty()) << run.errors;
        const auto audio = readWav (output);
        ASSERT_TRUE (audio.has_value());
        EXPECT_EQ (audio->rate, c.runRate);
        // The output length is rounded up. For example, 8000 frames at 8 kHz brought to 384 kHz
        // give 384000 frames.
        EXPECT_EQ (audio->samples.getNumSamples(), (int) std::ceil (frames * c.runRate / c.fileRate));

        // Away from the edges, where the tone starts and stops at once.
        const auto sineDb = juce::Decibels::gainToDecibels (0.5 / std::sqrt (2.0));
        // Leaves out 50 ms at each end of the output.
        const auto level = levelDb (audio->samples, (int) (c.runRate / 20));
        if (c.passes)
            EXPECT_NEAR (level, sineDb, 0.05);
        else
            EXPECT_LT (level, sineDb - 90.0);
    }
}

TEST_F (RenderTool, SameInputAndOptionsGiveTheSameBytes)
{
    writeSine (input, 44100, 440, 44100, 0.5f);
    // The impulse-response stage is held off: its engine swaps responses on its own thread.
    const juce::StringArray options { "--rate", "48000", "--block", "100", "--set", "iron=off", "--tail", "1" };
    juce::MemoryBlock first, second;
    // Each render rewrites `output`, so the first file's bytes are loaded before the second run.
    ASSERT_EQ (render (options).exitCode, 0);
    ASSERT_TRUE (output.loadFileAsData (first));
    ASSERT_EQ (render (options).exitCode, 0);
    ASSERT_TRUE (output.loadFileAsData (second));
    // The size check keeps two empty or nearly empty files from passing the equality check below.
    EXPECT_GT (first.getSize(), 48000u * 3);
    EXPECT_EQ (first, second);
}
