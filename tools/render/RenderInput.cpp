#include "RenderInput.h"

#include "ImpulseSource.h"
#include "RegularFile.h"

#include <soxr.h>

juce::String impulseResponseProblem (const juce::String& ref, const juce::String& loaded, const juce::String& refusal)
{
    if (ref.isEmpty() || ref == loaded)
        return {};
    if (refusal.isNotEmpty())
        return refusal;
    if (ref.startsWith ("factory:"))
        return "there is no factory response of that name";

    const auto path = ref.startsWith ("file:") ? ref.substring (5) : ref;
    if (! juce::File::isAbsolutePath (path) || path.startsWithChar ('~'))
        return "its path is not absolute";
    juce::String problem;
    qv::readImpulseFile (juce::File (path), &problem);
    return problem;
}

InputFile::InputFile (const juce::File& input)
{
    const auto path = input.getFullPathName();
    // Only a regular file: a pipe or a device would block the open or the reads for ever.
    if (input.exists() && ! input.isDirectory() && ! qv::isRegularFile (input))
        throw RenderError { "cannot read audio from " + path + ": not a regular file" };
    auto stream = qv::openRegularFile (input);
    if (stream == nullptr)
        throw RenderError { "cannot open " + path };

    juce::String problem;
    file = qv::openAudioFile (std::move (stream), problem, longestInputSeconds);
    const auto* reader = file.reader.get();
    if (reader == nullptr)
        throw RenderError { "cannot read audio from " + path + ": " + problem };
    if (! std::isfinite (reader->sampleRate) || reader->sampleRate <= 0)
        throw RenderError { "cannot read audio from " + path + ": it has no usable sample rate" };

    claimed = file.claimedFrames;
    length = file.framesHeld();
    channels = juce::jmin (2, (int) reader->numChannels);
}

InputFile::~InputFile() = default;

double InputFile::sampleRate() const noexcept { return file.reader->sampleRate; }

bool InputFile::isTooLong() const noexcept
{
    return (double) length > longestInputSeconds * sampleRate();
}

int InputFile::read (float* const* dest, int numFrames)
{
    const auto count = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numFrames, length - position);
    if (count > 0)
    {
        juce::AudioBuffer<float> view (dest, channels, count);
        file.reader->read (&view, 0, count, position, true, channels > 1);
    }

    // A file that turns out to hold less ends at its last whole frame: what the read gave past it
    // is silence, and is left out.
    const auto from = position;
    length = juce::jmin (length, file.framesHeld());
    position = juce::jlimit (from, juce::jmax (from, length), position + count);
    return (int) (position - from);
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
