#include "RenderInput.h"

#include "AudioFileLimits.h"
#include "ConvolutionEngine.h"
#include "RegularFile.h"

#include <soxr.h>

// The file's stream, watched. A WAV or AIFF reader reads whole frames straight from the file, so
// where its first read starts and how many bytes that read asks for tell how many frames the file
// can hold; a decoder that wants more when there is nothing more has reached the end of the data.
class InputFile::WatchedStream final : public juce::InputStream
{
public:
    explicit WatchedStream (std::unique_ptr<juce::InputStream> file) : stream (std::move (file)) {}

    void startWatching()
    {
        firstReadAt = -1;
        bytesAsked = 0;
        ranDry = false;
    }

    juce::int64 firstReadAt = -1, bytesAsked = 0;
    bool ranDry = false;

    int read (void* destBuffer, int maxBytesToRead) override
    {
        if (firstReadAt < 0)
            firstReadAt = stream->getPosition();
        const auto got = stream->read (destBuffer, maxBytesToRead);
        bytesAsked += maxBytesToRead;
        if (maxBytesToRead > 0 && got <= 0)
            ranDry = true;
        return got;
    }

    juce::int64 getTotalLength() override { return stream->getTotalLength(); }

    // libFLAC asks this before it reads, and only reads what is there.
    bool isExhausted() override
    {
        const auto exhausted = stream->isExhausted();
        ranDry = ranDry || exhausted;
        return exhausted;
    }
    juce::int64 getPosition() override { return stream->getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return stream->setPosition (newPosition); }

private:
    std::unique_ptr<juce::InputStream> stream;
};

namespace
{
bool readsFramesStraight (const juce::AudioFormat& format)
{
    return dynamic_cast<const juce::WavAudioFormat*> (&format) != nullptr
           || dynamic_cast<const juce::AiffAudioFormat*> (&format) != nullptr;
}

// A FLAC file's length comes from its header, and JUCE's reader decodes no further than it is
// asked: its decoder wants more data only when the file ends before the header said. (An Ogg
// Vorbis file's length comes from its last page, and its reader decodes ahead.)
bool lengthFromHeaderAlone (const juce::AudioFormat& format)
{
#if JUCE_USE_FLAC
    return dynamic_cast<const juce::FlacAudioFormat*> (&format) != nullptr;
#else
    juce::ignoreUnused (format);
    return false;
#endif
}
} // namespace

juce::String impulseResponseProblem (const juce::String& ref, const juce::String& loaded)
{
    if (ref.isEmpty())
        return {};
    if (ref.startsWith ("factory:"))
        return ref == loaded ? juce::String() : "there is no factory response of that name";

    const auto path = ref.startsWith ("file:") ? ref.substring (5) : ref;
    if (! juce::File::isAbsolutePath (path) || path.startsWithChar ('~'))
        return "its path is not absolute";
    juce::String problem;
    qv::impulseFileRate (juce::File (path), &problem);
    return problem;
}

InputFile::InputFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    // Only a regular file: a pipe or a device would block the open or the reads for ever.
    if (file.exists() && ! file.isDirectory() && ! qv::isRegularFile (file))
        throw RenderError { "cannot read audio from " + path + ": not a regular file" };
    const auto open = [&]
    {
        auto stream = qv::openRegularFile (file);
        if (stream == nullptr)
            throw RenderError { "cannot open " + path };
        return stream;
    };

    // JUCE's readers trust the sizes of a WAV or AIFF file's chunks: they are checked first.
    {
        std::optional<qv::SoundData> sound;
        if (const auto problem = qv::audioFileProblem (*open(), sound); problem.isNotEmpty())
            throw RenderError { "cannot read audio from " + path + ": " + problem };
    }

    // As JUCE's own format manager chooses a reader for a file, with the stream watched.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const juce::AudioFormat* format = nullptr;
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
    {
        auto* candidate = formats.getKnownFormat (i);
        if (! candidate->canHandleFile (file))
            continue;
        auto watched = std::make_unique<WatchedStream> (open());
        auto* raw = watched.get();
        reader.reset (candidate->createReaderFor (watched.release(), true));
        if (reader != nullptr)
        {
            stream = raw;
            format = candidate;
        }
    }

    const auto rate = reader != nullptr ? reader->sampleRate : 0.0;
    if (reader == nullptr || reader->numChannels == 0 || ! std::isfinite (rate) || rate <= 0 || reader->lengthInSamples <= 0)
        throw RenderError { "cannot read audio from " + path };

    length = reader->lengthInSamples;
    if (readsFramesStraight (*format))
    {
        if (! qv::hasReadableFrames (*reader))
            throw RenderError { "cannot read audio from " + path + ": " + juce::String (reader->numChannels) + " channels of "
                                + juce::String (reader->bitsPerSample) + " bits are more than a frame can hold" };

        stream->startWatching();
        int probe[2] = {};
        int* probeChannels[2] = { probe, probe + 1 };
        reader->read (probeChannels, 2, 0, 1, false);
        if (stream->firstReadAt >= 0 && stream->bytesAsked > 0)
        {
            const auto held = (stream->getTotalLength() - stream->firstReadAt) / stream->bytesAsked;
            length = juce::jlimit ((juce::int64) 0, length, held);
        }
        if (length == 0)
            throw RenderError { "cannot read audio from " + path };
    }

    channels = juce::jmin (2, (int) reader->numChannels);
    watchesForTheEnd = lengthFromHeaderAlone (*format);
    stream->startWatching();
}

InputFile::~InputFile() = default;

double InputFile::sampleRate() const noexcept { return reader->sampleRate; }

juce::int64 InputFile::claimedLength() const noexcept { return reader->lengthInSamples; }

int InputFile::read (float* const* dest, int numFrames)
{
    // Where the end is watched for, in small reads: the one that runs dry is padded with silence
    // past the data, and nothing lies beyond it.
    const auto step = watchesForTheEnd ? 256 : numFrames;
    int done = 0;
    while (done < numFrames && position < length)
    {
        const auto count = (int) juce::jmin ((juce::int64) juce::jmin (step, numFrames - done), length - position);
        float* channelsAt[2] = { dest[0] + done, channels > 1 ? dest[1] + done : nullptr };
        juce::AudioBuffer<float> view (channelsAt, channels, count);
        reader->read (&view, 0, count, position, true, channels > 1);
        position += count;
        done += count;
        if (watchesForTheEnd && stream->ranDry)
        {
            length = position;
            endedEarly = true;
        }
    }
    return done;
}

RateConverter::RateConverter (InputFile& source, double rate)
    : input (source), fromRate (source.sampleRate()), toRate (rate), pending (source.numChannels(), 4096)
{
    soxr_error_t error = nullptr;
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_VHQ, SOXR_LINEAR_PHASE);
    // One thread, so the same input gives the same bytes every time.
    const auto runtime = soxr_runtime_spec (1);
    resampler = soxr_create (fromRate, toRate, (unsigned) input.numChannels(), &error, &io, &quality, &runtime);
    if (error != nullptr || resampler == nullptr)
        throw RenderError { "cannot resample from " + juce::String (fromRate) + " Hz to " + juce::String (toRate)
                            + " Hz: " + soxr_strerror (error) };
}

RateConverter::~RateConverter() { soxr_delete (resampler); }

juce::int64 RateConverter::convertedLength (juce::int64 inputFrames) const
{
    // Whole rates in whole numbers, so a length that comes out even is not rounded up a frame.
    if (fromRate == std::floor (fromRate) && toRate == std::floor (toRate) && fromRate <= 1.0e12 && inputFrames < ((juce::int64) 1 << 40))
    {
        const auto from = (juce::int64) fromRate, to = (juce::int64) toRate;
        return (inputFrames * to + from - 1) / from;
    }
    // A file at a fraction of a hertz would convert to more frames than anything can count.
    const auto frames = std::ceil ((double) inputFrames * toRate / fromRate);
    return frames < 1.0e18 ? (juce::int64) frames : (juce::int64) 1.0e18;
}

int RateConverter::read (float* const* dest, int numFrames)
{
    const auto channels = input.numChannels();
    int done = 0;
    while (done < numFrames && ! flushed)
    {
        if (pendingStart == pendingEnd && ! inputEnded)
        {
            pendingStart = 0;
            pendingEnd = input.read (pending.getArrayOfWritePointers(), pending.getNumSamples());
            inputEnded = pendingEnd < pending.getNumSamples();
        }

        float* out[2] = {};
        const float* in[2] = {};
        for (int ch = 0; ch < channels; ++ch)
        {
            out[ch] = dest[ch] + done;
            in[ch] = pending.getReadPointer (ch, juce::jmin (pendingStart, pending.getNumSamples() - 1));
        }

        size_t used = 0, made = 0;
        soxr_error_t error = nullptr;
        if (pendingStart < pendingEnd)
        {
            error = soxr_process (resampler, in, (size_t) (pendingEnd - pendingStart), &used, out, (size_t) (numFrames - done), &made);
        }
        else
        {
            // No more input: what the filter still holds comes out.
            error = soxr_process (resampler, nullptr, 0, nullptr, out, (size_t) (numFrames - done), &made);
            flushed = made == 0;
        }
        if (error != nullptr)
            throw RenderError { juce::String ("resampling failed: ") + error };
        pendingStart += (int) used;
        done += (int) made;
    }

    if (inputEnded)
    {
        // Exactly the converted length of what the file held: cut what the filter rings on
        // past it, and pad with silence when it gives less.
        const auto left = juce::jmax ((juce::int64) 0, convertedLength (input.expectedLength()) - delivered);
        done = (int) juce::jmin ((juce::int64) done, left);
        if (flushed && done < numFrames)
        {
            const auto padded = (int) juce::jmin ((juce::int64) numFrames, left);
            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::clear (dest[ch] + done, padded - done);
            done = padded;
        }
    }
    delivered += done;
    return done;
}
