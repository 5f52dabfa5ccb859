#include "AudioFileReader.h"

#include "AudioFileLimits.h"
#include "FlacReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace qv
{
// Reads a stream through a buffer, so that walking small chunks costs one read of the source per
// buffer, not one per chunk header. Its end is where its reads end, whatever length the source
// gave (a file that holds less than its size, or is cut short while it is read): from then on
// every reader, FLAC's decoder included, finds the end there instead of waiting for more.
class BufferedSource final : public juce::InputStream
{
public:
    explicit BufferedSource (std::unique_ptr<juce::InputStream> in) : source (std::move (in))
    {
        // A source of unknown length is taken as long as its reads go (far from overflowing a sum).
        const auto length = source->getTotalLength();
        end = length >= 0 ? length : std::numeric_limits<juce::int64>::max() / 4;
    }

    // Reads stop here from now on: the end of what was checked.
    void holdTo (juce::int64 limit) noexcept { end = std::min (end, limit); }
    juce::int64 endOfReads() const noexcept { return end; }

    juce::int64 getTotalLength() override { return end; }
    bool isExhausted() override { return position >= end; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = std::max ((juce::int64) 0, newPosition);
        return true;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        auto* dest = static_cast<char*> (destBuffer);
        int done = 0;
        while (done < maxBytesToRead && position < end)
        {
            const auto wanted = (int) std::min ((juce::int64) (maxBytesToRead - done), end - position);
            if (position >= bufferStart && position < bufferStart + bufferLength)
            {
                const auto n = (int) std::min ((juce::int64) wanted, bufferStart + bufferLength - position);
                std::memcpy (dest + done, buffer.data() + (position - bufferStart), (size_t) n);
                done += n;
                position += n;
            }
            else if (wanted >= bufferSize)
            {
                const auto got = readSource (position, dest + done, wanted);
                done += got;
                position += got;
            }
            else
            {
                bufferStart = position;
                bufferLength = readSource (position, buffer.data(), (int) std::min ((juce::int64) bufferSize, end - position));
            }
        }
        return done;
    }

private:
    // What the source holds at `at`; a read that comes back short ends the stream there.
    int readSource (juce::int64 at, char* dest, int numBytes)
    {
        int got = 0;
        if (source->setPosition (at))
            for (int n = 0; got < numBytes && (n = source->read (dest + got, numBytes - got)) > 0;)
                got += n;
        if (got < numBytes)
            end = at + got;
        return got;
    }

    static constexpr int bufferSize = 16384;
    std::unique_ptr<juce::InputStream> source;
    juce::int64 end = 0, position = 0, bufferStart = 0;
    int bufferLength = 0;
    std::vector<char> buffer = std::vector<char> ((size_t) bufferSize);
};

namespace
{
using juce::int64;
using juce::uint64;

constexpr auto notAudio = "it is not audio in a format the plug-in reads";

// A real file keeps its format and its sound among its first few chunks. The walk looks at no
// more than this many, so a file of millions of tiny chunks is refused at once, not walked; and it
// stops as soon as it has found both, so chunks after them (however many, whatever they claim)
// are never looked at.
constexpr int mostChunksWalked = 4096;

bool readAt (juce::InputStream& in, int64 position, void* dest, int numBytes)
{
    return in.setPosition (position) && in.read (dest, numBytes) == numBytes;
}

bool isNamed (const char* chunk, const char* name) { return std::memcmp (chunk, name, 4) == 0; }

// Frames that JUCE's WAV and AIFF readers step through as the header gives them, of samples they
// write. Checked on the header's own fields, before JUCE's reader sees them: for more than 64 bits
// a sample, its WAV reader takes the frame from the byte rate instead (dividing by the sample rate
// as it stands) and reads frames of another size than the check allowed, or none at all.
juce::String frameProblem (juce::uint32 channels, juce::uint32 bits)
{
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "its samples of " + juce::String (bits) + " bits are of a size the plug-in does not read";
    if ((int64) channels * bits / 8 > largestReadableFrameBytes)
        return "its frames of " + juce::String (channels) + " channels of " + juce::String (bits) + " bits are too large to read";
    return {};
}

// The chunk headers of a container, one at a time, from its first chunk up to its end (or the
// file's, when that comes first), and no further than mostChunksWalked of them.
class ChunkWalk
{
public:
    ChunkWalk (BufferedSource& source, int64 first, int64 containerEnd, bool bigEndianSizes)
        : in (source), position (first), end (containerEnd), bigEndian (bigEndianSizes)
    {
    }

    // The next chunk's header; false at the end, or past the last chunk it may look at.
    bool next()
    {
        char header[8];
        if (position + 8 > std::min (end, in.getTotalLength()) || walked == mostChunksWalked || ! readAt (in, position, header, 8))
            return false;
        ++walked;
        std::memcpy (id, header, 4);
        size = bigEndian ? juce::ByteOrder::bigEndianInt (header + 4) : juce::ByteOrder::littleEndianInt (header + 4);
        body = position + 8;
        return true;
    }

    // On past the chunk, taken as `length` bytes long (padded to an even length). Held to the
    // file before adding, so that a 64-bit length cannot overflow the sum.
    void skip (uint64 length)
    {
        const auto held = (int64) std::min (length, (uint64) std::max ((int64) 0, in.getTotalLength() - body));
        position = body + held + (held & 1);
    }

    // Why the walk ended without the chunk named (the sound's, when `isSound`).
    juce::String missing (const char* chunkName, bool isSound) const
    {
        if (walked == mostChunksWalked)
            return "its '" + juce::String (chunkName) + "' chunk is not among its first " + juce::String (mostChunksWalked) + " chunks";
        return isSound ? juce::String ("it holds no sound data") : "it has no '" + juce::String (chunkName) + "' chunk";
    }

    char id[4] {};
    uint64 size = 0;
    int64 body = 0;

private:
    BufferedSource& in;
    int64 position, end;
    const bool bigEndian;
    int walked = 0;
};

// What the walk found: the header made for JUCE's reader, where the sound lies in the file and
// what the file claimed of it.
struct Walked
{
    juce::MemoryBlock header;
    int64 soundStart = 0, soundBytes = 0;
    int64 claimedBytes = -1; // WAV: sound bytes
    int64 claimedFrames = -1; // AIFF: frames, as its 'COMM' chunk says
};

// The canonical WAV header: the checked format chunk, then the sound chunk's header. RF64 where
// the sizes do not fit in 32 bits.
juce::MemoryBlock wavHeader (const juce::MemoryBlock& format, int64 soundBytes)
{
    const auto formatBytes = (int64) format.getSize() + (int64) (format.getSize() & 1);
    const auto riffBytes = 4 + 8 + formatBytes + 8 + soundBytes;
    const auto rf64 = riffBytes > (int64) 0xffffffffu;

    juce::MemoryOutputStream out;
    out.write (rf64 ? "RF64" : "RIFF", 4);
    out.writeInt (rf64 ? -1 : (int) (juce::uint32) riffBytes);
    out.write ("WAVE", 4);
    if (rf64)
    {
        out.write ("ds64", 4);
        out.writeInt (28);
        out.writeInt64 (riffBytes + 36);
        out.writeInt64 (soundBytes);
        out.writeInt64 (0); // frames (JUCE's reader takes them from the sizes)
        out.writeInt (0); // no table
    }
    out.write ("fmt ", 4);
    out.writeInt ((int) format.getSize());
    out << format;
    if ((format.getSize() & 1) != 0)
        out.writeByte (0);
    out.write ("data", 4);
    out.writeInt (rf64 ? -1 : (int) (juce::uint32) soundBytes);
    return out.getMemoryBlock();
}

// RIFF and RF64. The first 'fmt ' and the first 'data' chunk count.
juce::String walkWav (BufferedSource& in, bool rf64, Walked& walked)
{
    char riff[12];
    if (! readAt (in, 0, riff, 12) || ! isNamed (riff + 8, "WAVE"))
        return notAudio;

    auto end = 8 + (int64) juce::ByteOrder::littleEndianInt (riff + 4);
    int64 position = 12;
    uint64 rf64SoundBytes = 0;
    if (rf64)
    {
        // The real sizes are in a 'ds64' chunk right after "WAVE".
        char ds64[8 + 28];
        if (! readAt (in, position, ds64, (int) sizeof (ds64)) || ! isNamed (ds64, "ds64"))
            return "it has no 'ds64' chunk";
        const auto size = (int64) juce::ByteOrder::littleEndianInt (ds64 + 4);
        if (size < 28)
            return "its 'ds64' chunk is too short";
        const auto riffBytes = juce::ByteOrder::littleEndianInt64 (ds64 + 8);
        if (riffBytes >= (uint64) std::numeric_limits<int64>::max() - 8)
            return "its 'ds64' chunk claims more bytes than any file holds";
        end = 8 + (int64) riffBytes;
        rf64SoundBytes = juce::ByteOrder::littleEndianInt64 (ds64 + 16);
        position += 8 + size + (size & 1);
    }

    juce::MemoryBlock format;
    int64 soundStart = -1;
    uint64 soundClaimed = 0;
    for (ChunkWalk chunk (in, position, end, false); format.isEmpty() || soundStart < 0;)
    {
        if (! chunk.next())
            return format.isEmpty() ? chunk.missing ("fmt ", false) : chunk.missing ("data", true);

        auto length = chunk.size;
        if (isNamed (chunk.id, "fmt ") && format.isEmpty())
        {
            // JUCE's reader looks at no more than the first 40 bytes (those of WAVE_FORMAT_EXTENSIBLE).
            if (chunk.size < 16)
                return "its 'fmt ' chunk is too short";
            format.setSize ((size_t) std::min (chunk.size, (uint64) 40));
            if (! readAt (in, chunk.body, format.getData(), (int) format.getSize()))
                return "its 'fmt ' chunk is cut off";
            const auto* fields = static_cast<const char*> (format.getData());
            if (auto problem = frameProblem (juce::ByteOrder::littleEndianShort (fields + 2), juce::ByteOrder::littleEndianShort (fields + 14));
                problem.isNotEmpty())
                return problem;
        }
        else if (isNamed (chunk.id, "data") && soundStart < 0)
        {
            // In RF64 a size of 0xffffffff stands for the 64-bit one in 'ds64'.
            soundStart = chunk.body;
            soundClaimed = rf64 && chunk.size == 0xffffffffu ? rf64SoundBytes : chunk.size;
            length = soundClaimed;
        }
        chunk.skip (length);
    }

    // Sound cut off by the end of the file plays as far as it goes.
    const auto maxBytes = (uint64) std::numeric_limits<int64>::max();
    walked.soundStart = soundStart;
    walked.soundBytes = (int64) std::min (soundClaimed, (uint64) std::max ((int64) 0, in.getTotalLength() - soundStart));
    walked.claimedBytes = (int64) std::min (soundClaimed, maxBytes);
    walked.header = wavHeader (format, walked.soundBytes);
    return {};
}

// FORM AIFF and AIFC. JUCE's reader reads sizes as signed: it plays no more than 2 GB of sound,
// and the header made here never claims that much.
constexpr int64 mostAiffSoundBytes = 0x7fff0000;

juce::MemoryBlock aiffHeader (const char* type, const juce::MemoryBlock& common, int64 soundBytes)
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian ((int) (4 + 8 + (int64) common.getSize() + 16 + soundBytes));
    out.write (type, 4);
    out.write ("COMM", 4);
    out.writeIntBigEndian ((int) common.getSize());
    out << common;
    out.write ("SSND", 4);
    out.writeIntBigEndian ((int) (8 + soundBytes));
    out.writeIntBigEndian (0); // offset
    out.writeIntBigEndian (0); // block size
    return out.getMemoryBlock();
}

juce::String walkAiff (BufferedSource& in, Walked& walked)
{
    char form[12];
    if (! readAt (in, 0, form, 12) || (! isNamed (form + 8, "AIFF") && ! isNamed (form + 8, "AIFC")))
        return notAudio;

    // The walk takes the FORM size as it is; only the header made for JUCE's reader keeps to its
    // signed sizes.
    const auto end = 8 + (int64) juce::ByteOrder::bigEndianInt (form + 4);
    juce::MemoryBlock common;
    int64 soundStart = -1, soundEnd = 0;
    for (ChunkWalk chunk (in, 12, end, true); common.isEmpty() || soundStart < 0;)
    {
        if (! chunk.next())
            return common.isEmpty() ? chunk.missing ("COMM", false) : chunk.missing ("SSND", true);

        if (isNamed (chunk.id, "COMM") && common.isEmpty())
        {
            // 18 bytes, and in an AIFC file the compression type after them (its name is not read).
            if (chunk.size < 18)
                return "its 'COMM' chunk is too short";
            common.setSize (chunk.size >= 22 ? 22 : 18);
            if (! readAt (in, chunk.body, common.getData(), (int) common.getSize()))
                return "its 'COMM' chunk is cut off";
            const auto* fields = static_cast<const char*> (common.getData());
            if (auto problem = frameProblem (juce::ByteOrder::bigEndianShort (fields), juce::ByteOrder::bigEndianShort (fields + 6));
                problem.isNotEmpty())
                return problem;
        }
        else if (isNamed (chunk.id, "SSND") && soundStart < 0)
        {
            // The sound starts `offset` bytes after the chunk's offset and block-size fields.
            char offset[4];
            if (chunk.size < 8 || ! readAt (in, chunk.body, offset, 4))
                return "its 'SSND' chunk is too short";
            const auto skipped = (int64) (juce::int32) juce::ByteOrder::bigEndianInt (offset);
            soundStart = chunk.body + 8 + skipped;
            soundEnd = chunk.body + (int64) chunk.size;
            if (skipped < 0 || soundStart > soundEnd)
                return "its sound data starts outside its 'SSND' chunk";
        }
        chunk.skip (chunk.size);
    }

    const auto* fields = static_cast<const char*> (common.getData());
    const auto frameBytes = (int64) juce::ByteOrder::bigEndianShort (fields) * juce::ByteOrder::bigEndianShort (fields + 6) / 8;
    const auto claimedFrames = (int64) juce::ByteOrder::bigEndianInt (fields + 2);

    walked.soundStart = soundStart;
    walked.soundBytes = juce::jlimit ((int64) 0, mostAiffSoundBytes, std::min (soundEnd, in.getTotalLength()) - soundStart);
    walked.claimedFrames = claimedFrames;

    // The header made here says how many frames the file holds, not how many it claims.
    const auto framesHeld = frameBytes > 0 ? std::min (claimedFrames, walked.soundBytes / frameBytes) : 0;
    auto* numFrames = static_cast<juce::uint8*> (common.getData()) + 2;
    for (int i = 0; i < 4; ++i)
        numFrames[i] = (juce::uint8) ((juce::uint32) framesHeld >> (24 - 8 * i));
    walked.header = aiffHeader (form + 8, common, walked.soundBytes);
    return {};
}
} // namespace

//==============================================================================
// What JUCE's WAV or AIFF reader is given: the header made from the checked chunks, then the file's
// sound bytes, held to what was checked and ending where the reads of the file end.
class CheckedSound final : public juce::InputStream
{
public:
    CheckedSound (juce::MemoryBlock madeHeader, std::unique_ptr<BufferedSource> file, int64 start, int64 bytes)
        : header (std::move (madeHeader)), source (std::move (file)), soundStart (start), soundLength (bytes)
    {
        source->holdTo (soundStart + soundLength);
    }

    // The sound bytes the file has held so far.
    int64 soundBytes() const noexcept { return juce::jlimit ((int64) 0, soundLength, source->endOfReads() - soundStart); }

    int64 getTotalLength() override { return headerBytes() + soundBytes(); }
    bool isExhausted() override { return position >= getTotalLength(); }
    int64 getPosition() override { return position; }

    bool setPosition (int64 newPosition) override
    {
        position = std::max ((int64) 0, newPosition);
        return true;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        auto* dest = static_cast<char*> (destBuffer);
        int done = 0;
        if (maxBytesToRead > 0 && position < headerBytes())
        {
            done = (int) std::min ((int64) maxBytesToRead, headerBytes() - position);
            std::memcpy (dest, static_cast<const char*> (header.getData()) + position, (size_t) done);
            position += done;
        }

        const auto wanted = std::min ((int64) maxBytesToRead - done, getTotalLength() - position);
        if (wanted > 0 && source->setPosition (soundStart + position - headerBytes()))
        {
            const auto got = source->read (dest + done, (int) wanted);
            done += got;
            position += got;
        }
        return done;
    }

private:
    int64 headerBytes() const noexcept { return (int64) header.getSize(); }

    const juce::MemoryBlock header;
    const std::unique_ptr<BufferedSource> source;
    const int64 soundStart, soundLength;
    int64 position = 0;
};

juce::int64 AudioFile::framesHeld() const noexcept
{
    if (reader == nullptr)
        return 0;
    if (flac != nullptr)
        return flac->framesHeld();
    if (sound == nullptr)
        return reader->lengthInSamples;
    const auto frameBytes = (int64) reader->numChannels * reader->bitsPerSample / 8;
    return std::min (reader->lengthInSamples, sound->soundBytes() / frameBytes);
}

namespace
{
// Where a FLAC stream starts: at the file's start, or after an ID3v2 tag (taggers write them
// there); -1 when the file holds no FLAC stream there.
int64 flacStreamStart (BufferedSource& in)
{
    char header[10];
    if (! readAt (in, 0, header, 10))
        return -1;
    int64 start = 0;
    if (std::memcmp (header, "ID3", 3) == 0)
    {
        // Its size in four bytes of seven bits, after the ten of its header, and ten more of footer
        // when its flags say so.
        start = 10 + ((header[5] & 0x10) != 0 ? 10 : 0);
        for (int i = 6; i < 10; ++i)
            start += (int64) (header[i] & 0x7f) << (7 * (9 - i));
        if (! readAt (in, start, header, 4))
            return -1;
    }
    return isNamed (header, "fLaC") ? start : -1;
}
} // namespace

AudioFile openAudioFile (std::unique_ptr<juce::InputStream> stream, juce::String& problem, double longestSeconds)
{
    AudioFile file;
    problem = {};
    if (stream == nullptr)
    {
        problem = "it cannot be opened";
        return file;
    }

    auto source = std::make_unique<BufferedSource> (std::move (stream));
    char magic[4] = {};
    readAt (*source, 0, magic, 4);
    const auto isWav = isNamed (magic, "RIFF") || isNamed (magic, "RF64"), isAiff = isNamed (magic, "FORM");

    // A file goes to a decoder only by its own mark: anything else (a file of zeros, say) is
    // refused unread, not handed to every decoder to search it for a header.
    Walked walked;
    if (isWav || isAiff)
    {
        if (problem = isWav ? walkWav (*source, magic[1] == 'F', walked) : walkAiff (*source, walked); problem.isNotEmpty())
            return file;

        auto checked = std::make_unique<CheckedSound> (std::move (walked.header), std::move (source), walked.soundStart, walked.soundBytes);
        file.sound = checked.get();
        if (isWav)
            file.reader.reset (juce::WavAudioFormat().createReaderFor (checked.release(), true));
        else
            file.reader.reset (juce::AiffAudioFormat().createReaderFor (checked.release(), true));
    }
    else if (const auto flacStart = flacStreamStart (*source); flacStart >= 0)
    {
        source->setPosition (0);
        auto flac = std::make_unique<FlacReader> (source.release(), flacStart);
        problem = flac->open (longestSeconds);
        file.flac = flac.get();
        file.reader = std::move (flac);
    }
#if JUCE_USE_OGGVORBIS
    else if (isNamed (magic, "OggS"))
    {
        source->setPosition (0);
        file.reader.reset (juce::OggVorbisAudioFormat().createReaderFor (source.release(), true));
    }
#endif

    const auto* reader = file.reader.get();
    if (problem.isEmpty() && reader == nullptr)
        problem = notAudio;
    else if (problem.isEmpty() && (reader->numChannels == 0 || reader->lengthInSamples <= 0))
        problem = "it holds no audio";

    if (problem.isNotEmpty())
    {
        file.reader.reset();
        file.sound = nullptr;
        file.flac = nullptr;
        return file;
    }

    if (walked.claimedBytes >= 0)
        file.claimedFrames = walked.claimedBytes / ((int64) reader->numChannels * reader->bitsPerSample / 8);
    else if (walked.claimedFrames >= 0)
        file.claimedFrames = walked.claimedFrames;
    else if (file.flac != nullptr && file.flac->claimedFrames() > 0)
        file.claimedFrames = file.flac->claimedFrames();
    else
        file.claimedFrames = reader->lengthInSamples;
    return file;
}
} // namespace qv
