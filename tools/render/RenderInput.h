#pragma once

#include "AudioFileReader.h"
#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

struct soxr;

// Why the impulse response a patch names (its state's reference) is not used, or empty when it
// is. `loaded` is the reference the plug-in took, `refusal` why the plug-in refused `ref` when it
// did (QuorvelAudioProcessor::impulseRefusal); only without one is the file read again to tell.
juce::String impulseResponseProblem (const juce::String& ref, const juce::String& loaded, const juce::String& refusal);

// Frames for the plug-in, pulled a block at a time so a render's memory stays flat whatever its
// length.
class FrameSource
{
public:
    virtual ~FrameSource() = default;

    // Fills up to numFrames frames of each channel of dest and returns how many it filled; fewer
    // than asked means the source has ended.
    virtual int read (float* const* dest, int numFrames) = 0;

    // The frames this source delivers in all, as far as it knows yet.
    virtual juce::int64 expectedLength() const = 0;
};

// The longest input the tool renders, in the input's own time: an hour.
inline constexpr double longestInputSeconds = 3600.0;

// An audio file read as it really is, through qv::openAudioFile: its header may promise more
// frames than the file holds. WAV and AIFF files are measured when they open; a FLAC file whose
// header gives no length, or more than longestInputSeconds, is counted then (no further than one
// frame past that). Either ends where its reads find the end, to the frame.
class InputFile final : public FrameSource
{
public:
    // Throws RenderError when the file cannot be opened or holds no audio.
    explicit InputFile (const juce::File& input);
    ~InputFile() override;

    double sampleRate() const noexcept;
    int numChannels() const noexcept { return channels; } // 1 or 2: further channels are dropped
    juce::int64 claimedLength() const noexcept { return claimed; }
    // True once the file is known to hold fewer frames than its header claims.
    bool isShorterThanClaimed() const noexcept { return length < claimed; }
    // True when it lasts longer than longestInputSeconds, as far as is known.
    bool isTooLong() const noexcept;

    int read (float* const* dest, int numFrames) override;
    juce::int64 expectedLength() const override { return length; }

private:
    qv::AudioFile file;
    juce::int64 claimed = 0, length = 0, position = 0;
    int channels = 0;
};

// The input at another sample rate, through libsoxr's very-high-quality linear-phase filter:
// what lies above the lower of the two Nyquist frequencies is removed, not folded back. The
// result is as long as the old and new rates make the input (rounded up).
class RateConverter final : public FrameSource
{
public:
    // Throws RenderError when libsoxr cannot convert between the two rates.
    RateConverter (InputFile& input, double toRate);
    ~RateConverter() override;

    int read (float* const* dest, int numFrames) override;
    juce::int64 expectedLength() const override { return convertedLength (input.expectedLength()); }

private:
    juce::int64 convertedLength (juce::int64 inputFrames) const;

    InputFile& input;
    const double fromRate, toRate;
    soxr* resampler = nullptr;
    juce::AudioBuffer<float> pending;
    int pendingStart = 0, pendingEnd = 0;
    bool inputEnded = false, flushed = false;
    juce::int64 delivered = 0;

    JUCE_DECLARE_NON_COPYABLE (RateConverter)
};
