#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qv
{
// A FLAC stream decoded by libFLAC, frame by frame, no further than it is read. JUCE's own reader
// decoded a stream of unknown length to its end when it opened, to count it; here such a length
// is counted by skipping frames, and only as far as the use needs. A stream that turns out to hold
// fewer frames than its header said knows so, to the frame, once a read reaches its end.
class FlacReader final : public juce::AudioFormatReader
{
public:
    // Takes `source`, whose FLAC stream ('fLaC', after any ID3 tag) starts at `streamStart`.
    FlacReader (juce::InputStream* source, juce::int64 streamStart);
    ~FlacReader() override;

    // Reads the stream's header. Where the header gives no length, or one of more than
    // `longestSeconds`, the frames are counted, up to one more than that many seconds hold (what
    // lies beyond is never looked at). Empty when it opened, else why not.
    juce::String open (double longestSeconds);

    // The frames the header promises (0 when it does not say).
    juce::int64 claimedFrames() const noexcept { return claimed; }
    // The frames it holds, as far as it is known: fewer than lengthInSamples once a read has found
    // the stream ending earlier.
    juce::int64 framesHeld() const noexcept { return std::min (lengthInSamples, endFound ? end : lengthInSamples); }

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override;

    // libFLAC's decoder and its callbacks (not for outside use).
    struct Decoder;
    struct Callbacks;

private:
    bool readHeader();
    juce::int64 countFrames (juce::int64 most);
    bool decodeNextFrame();
    void frameEnded() noexcept;

    std::unique_ptr<Decoder> owned;
    const juce::int64 headerStart;
    juce::int64 claimed = 0;
    bool hasStreamInfo = false;

    // Where reads stop for now (the header's share, else the whole stream); where a search for a
    // frame started after the decoder lost its way, while it searches.
    juce::int64 readLimit = 0, searchFrom = -1;
    bool frameWasBad = false;

    // The last frame decoded, left-aligned in 32 bits: frames [reservoirStart, + reservoirLength).
    std::vector<int> reservoir;
    juce::int64 reservoirStart = 0;
    int reservoirLength = 0;
    bool frameWritten = false, endFound = false;
    juce::int64 end = 0;

    JUCE_DECLARE_NON_COPYABLE (FlacReader)
};
} // namespace qv
