#include "FlacReader.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace qv
{
namespace
{
using juce::int64;

// A header (metadata blocks: tags, pictures, padding) larger than this is no header: libFLAC would
// otherwise walk gigabytes of zeros as empty blocks.
constexpr int64 mostHeaderBytes = 64 << 20;
// The largest frame (65 535 samples of 8 channels of 32 bits, stored verbatim) is about 2 MB. A
// search for the next frame that has gone further than this without finding one has left the
// audio behind: the stream ends there, instead of the decoder scanning gigabytes of anything.
constexpr int64 longestSearch = 4 << 20;
constexpr auto noLimit = std::numeric_limits<int64>::max();
} // namespace

struct FlacReader::Decoder
{
    Decoder() : decoder (FLAC__stream_decoder_new()) {}
    ~Decoder()
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

    FLAC__StreamDecoder* const decoder;
};

struct FlacReader::Callbacks
{
    static FlacReader& of (void* client) { return *static_cast<FlacReader*> (client); }

    static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
    {
        auto& r = of (client);
        const auto position = r.input->getPosition();
        const auto searchedTooFar = r.searchFrom >= 0 && position - r.searchFrom > longestSearch;
        const auto wanted = std::min ((int64) *bytes, r.readLimit - position);
        *bytes = searchedTooFar || wanted <= 0 ? 0 : (size_t) std::max (0, r.input->read (buffer, (int) std::min (wanted, (int64) 1 << 20)));
        return *bytes > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__StreamDecoderSeekStatus seek (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
    {
        if (offset > (FLAC__uint64) noLimit || ! of (client).input->setPosition ((int64) offset))
            return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    }

    static FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
    {
        *offset = (FLAC__uint64) of (client).input->getPosition();
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus length (const FLAC__StreamDecoder*, FLAC__uint64* length, void* client)
    {
        *length = (FLAC__uint64) std::max ((int64) 0, of (client).input->getTotalLength());
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool eof (const FLAC__StreamDecoder*, void* client)
    {
        auto& r = of (client);
        return r.input->getPosition() >= r.readLimit || r.input->isExhausted();
    }

    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[],
                                                 void* client)
    {
        auto& r = of (client);
        const auto length = (int) frame->header.blocksize;
        const auto channels = (int) r.numChannels;
        // Room for the largest frame is made when the stream opens; an exception must not cross libFLAC.
        try
        {
            if ((int) r.reservoir.size() < length * channels)
                r.reservoir.resize ((size_t) (length * channels));
        }
        catch (const std::exception&)
        {
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        // A frame may claim other channels or sample sizes than the header: missing channels are
        // silent, and samples are aligned by the frame's own size.
        const auto shift = 32 - juce::jlimit (1, 32, (int) frame->header.bits_per_sample);
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* dest = r.reservoir.data() + ch * length;
            if (ch >= (int) frame->header.channels)
                std::fill (dest, dest + length, 0);
            else
                for (int i = 0; i < length; ++i)
                    dest[i] = (int) ((juce::uint32) buffer[ch][i] << shift);
        }

        r.reservoirLength = length;
        r.frameWritten = true;
        r.frameEnded();
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client)
    {
        auto& r = of (client);
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO || r.hasStreamInfo)
            return;
        const auto& info = block->data.stream_info;
        r.hasStreamInfo = true;
        r.sampleRate = info.sample_rate;
        r.numChannels = info.channels;
        r.bitsPerSample = info.bits_per_sample;
        r.claimed = (int64) info.total_samples;
    }

    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client)
    {
        auto& r = of (client);
        if (status == FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC && r.searchFrom < 0)
            r.searchFrom = r.input->getPosition();
        else if (status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH)
            r.frameWasBad = true;
    }
};

FlacReader::FlacReader (juce::InputStream* source, juce::int64 streamStart)
    : juce::AudioFormatReader (source, "FLAC file"), owned (std::make_unique<Decoder>()), headerStart (streamStart)
{
    lengthInSamples = 0;
    usesFloatingPointData = false;
}

FlacReader::~FlacReader() = default;

void FlacReader::frameEnded() noexcept
{
    // A frame that checks out ends a search; one that fails its checks may be noise that looks
    // like a frame, so the search goes on counting.
    if (! frameWasBad)
        searchFrom = -1;
    frameWasBad = false;
}

bool FlacReader::readHeader()
{
    searchFrom = -1;
    frameWasBad = false;
    readLimit = headerStart + mostHeaderBytes;
    const auto read = FLAC__stream_decoder_process_until_end_of_metadata (owned->decoder);
    readLimit = noLimit;
    return read && hasStreamInfo && FLAC__stream_decoder_get_state (owned->decoder) == FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC;
}

juce::String FlacReader::open (double longestSeconds)
{
    if (owned->decoder == nullptr)
        return "there is not the memory to read it";

    // Only the stream's own header is kept (no seek table, tags or pictures), and nothing is checked
    // that would make it decode what is not played.
    FLAC__stream_decoder_set_md5_checking (owned->decoder, false);
    FLAC__stream_decoder_set_metadata_ignore_all (owned->decoder);
    FLAC__stream_decoder_set_metadata_respond (owned->decoder, FLAC__METADATA_TYPE_STREAMINFO);
    if (FLAC__stream_decoder_init_stream (owned->decoder, Callbacks::read, Callbacks::seek, Callbacks::tell, Callbacks::length, Callbacks::eof,
                                          Callbacks::write, Callbacks::metadata, Callbacks::error, this)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return "there is not the memory to read it";

    if (! readHeader())
        return "its FLAC header is damaged";
    reservoir.resize ((size_t) numChannels * 65536);

    lengthInSamples = claimed;
    const auto longest = (int64) std::floor (std::max (0.0, longestSeconds) * sampleRate);
    if (claimed == 0 || claimed > longest)
    {
        lengthInSamples = countFrames (longest + 1);
        if (! FLAC__stream_decoder_reset (owned->decoder) || ! readHeader())
            return "its FLAC header is damaged";
    }

    // Without a first frame it holds no audio, whatever its header says.
    if (lengthInSamples > 0 && ! decodeNextFrame())
        lengthInSamples = 0;
    return {};
}

juce::int64 FlacReader::countFrames (juce::int64 most)
{
    // Skipping a frame reads its header and its coded samples, but computes no sample: a frame of
    // 65 535 equal samples costs a few bytes.
    int64 frames = 0;
    while (frames < most && FLAC__stream_decoder_skip_single_frame (owned->decoder))
    {
        if (FLAC__stream_decoder_get_state (owned->decoder) != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC
            && FLAC__stream_decoder_get_state (owned->decoder) != FLAC__STREAM_DECODER_READ_FRAME)
            break;
        frames += FLAC__stream_decoder_get_blocksize (owned->decoder);
        frameEnded();
    }
    return std::min (frames, most);
}

bool FlacReader::decodeNextFrame()
{
    reservoirStart += reservoirLength;
    reservoirLength = 0;
    frameWritten = false;
    if (! endFound && FLAC__stream_decoder_process_single (owned->decoder) && frameWritten)
        return true;

    endFound = true;
    end = reservoirStart;
    return false;
}

bool FlacReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                              int numSamples)
{
    clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples, framesHeld());

    // Reads go forwards; one that goes back starts again from the first frame.
    if (numSamples > 0 && startSampleInFile < reservoirStart)
    {
        reservoirStart = reservoirLength = 0;
        endFound = false;
        if (! FLAC__stream_decoder_reset (owned->decoder) || ! readHeader())
            endFound = true;
    }

    while (numSamples > 0)
    {
        const auto available = reservoirStart + reservoirLength - startSampleInFile;
        if (available <= 0)
        {
            if (decodeNextFrame())
                continue;
            // The stream ends here: silence for the rest.
            for (int ch = 0; ch < numDestChannels; ++ch)
                if (destSamples[ch] != nullptr)
                    std::fill (destSamples[ch] + startOffsetInDestBuffer, destSamples[ch] + startOffsetInDestBuffer + numSamples, 0);
            break;
        }

        const auto count = (int) std::min ((int64) numSamples, available);
        const auto from = (int) (startSampleInFile - reservoirStart);
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destSamples[ch] != nullptr)
            {
                if (ch < (int) numChannels)
                    std::copy_n (reservoir.data() + ch * reservoirLength + from, count, destSamples[ch] + startOffsetInDestBuffer);
                else
                    std::fill_n (destSamples[ch] + startOffsetInDestBuffer, count, 0);
            }
        startOffsetInDestBuffer += count;
        startSampleInFile += count;
        numSamples -= count;
    }
    return true;
}
} // namespace qv
