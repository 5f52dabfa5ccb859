#include "AudioFileLimits.h"

#include <cstring>
#include <initializer_list>
#include <limits>

namespace qv
{
namespace
{
// A chunk's four-character name, printable in a message.
juce::String chunkName (const char* id)
{
    char name[4];
    for (int i = 0; i < 4; ++i)
        name[i] = id[i] >= ' ' && id[i] <= '~' ? id[i] : '?';
    return "'" + juce::String (name, 4) + "'";
}

bool isOneOf (const char* id, std::initializer_list<const char*> names)
{
    for (auto* name : names)
        if (std::memcmp (id, name, 4) == 0)
            return true;
    return false;
}

juce::String claimsTooMuch (const char* id, juce::int64 size, juce::int64 bytesLeft)
{
    return "its " + chunkName (id) + " chunk claims " + juce::String (size) + " bytes where the file holds "
           + juce::String (juce::jmax ((juce::int64) 0, bytesLeft));
}

juce::String tooLarge (const char* id, juce::int64 size)
{
    return "its " + chunkName (id) + " chunk of " + juce::String (size) + " bytes is larger than any real one";
}

// Reads whole headers at given places; false when the file ends first.
struct Reader
{
    juce::InputStream& in;

    bool at (juce::int64 position, void* dest, int numBytes) const
    {
        // JUCE's streams take a place before the start as the start itself.
        return position >= 0 && in.setPosition (position) && in.read (dest, numBytes) == numBytes;
    }
};

// RIFF and RF64, as JUCE's WAV reader walks them: every chunk after "WAVE" up to the end the RIFF
// header gives (or the end of the file, when that comes first); the last 'data' chunk counts.
juce::String wavProblem (const Reader& read, juce::int64 base, juce::int64 fileEnd, bool rf64, std::optional<SoundData>& sound)
{
    char header[12];
    if (! read.at (base, header, 12) || std::memcmp (header + 8, "WAVE", 4) != 0)
        return {}; // not a WAV file: JUCE's reader gives up on it by itself

    auto end = base + 8 + (juce::int64) juce::ByteOrder::littleEndianInt (header + 4);
    auto position = base + 12;
    juce::int64 rf64DataBytes = 0;
    if (rf64)
    {
        // JUCE reads the real sizes from a 'ds64' chunk right after "WAVE", and nowhere else.
        char ds64[8 + 28];
        if (! read.at (position, ds64, (int) sizeof (ds64)) || std::memcmp (ds64, "ds64", 4) != 0)
            return "it has no 'ds64' chunk";
        const auto size = (juce::int64) juce::ByteOrder::littleEndianInt (ds64 + 4);
        if (size < 28)
            return "its 'ds64' chunk is too short";
        if (position + 8 + size > fileEnd)
            return claimsTooMuch (ds64, size, fileEnd - position - 8);
        // JUCE's reader finds no chunk at all past a RIFF size this large.
        if (juce::ByteOrder::littleEndianInt64 (ds64 + 8) >= (juce::uint64) std::numeric_limits<juce::int64>::max() - 8)
            return "its 'ds64' chunk claims more bytes than any file holds";
        // 64-bit sizes, held to the file's length before any sum can overflow.
        const auto heldToFile = [fileEnd] (const char* field)
        { return (juce::int64) juce::jmin (juce::ByteOrder::littleEndianInt64 (field), (juce::uint64) fileEnd); };
        end = base + 8 + heldToFile (ds64 + 8);
        rf64DataBytes = heldToFile (ds64 + 16);
        position += 8 + size + (size & 1);
    }
    end = juce::jmin (end, fileEnd);

    for (char chunk[8]; position + 8 <= end && read.at (position, chunk, 8);)
    {
        const auto size = (juce::int64) juce::ByteOrder::littleEndianInt (chunk + 4);
        const auto body = position + 8;
        const auto next = body + size + (size & 1);

        if (std::memcmp (chunk, "data", 4) == 0)
        {
            // Sound data cut off by the end of the file still plays, as far as it goes.
            const auto claimed = rf64 ? rf64DataBytes : size;
            sound = SoundData { body, juce::jlimit ((juce::int64) 0, juce::jmax ((juce::int64) 0, claimed), fileEnd - body) };
            position = rf64 && rf64DataBytes > 0 ? body + rf64DataBytes + (rf64DataBytes & 1) : next;
            continue;
        }

        // JUCE's reader walks a list chunk's entries up to its padded end, and never gets past an
        // end that lies beyond the file.
        const auto isList = std::memcmp (chunk, "LIST", 4) == 0;
        const auto claimed = isList ? next - body : size;
        if (body + claimed > fileEnd)
            return claimsTooMuch (chunk, claimed, fileEnd - body);
        if (size > largestMetadataChunkBytes && (isList || isOneOf (chunk, { "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "Trkn" })))
            return tooLarge (chunk, size);
        position = next;
    }

    if (! sound.has_value())
        return "it holds no sound data";
    return {};
}

// FORM AIFF and AIFC, as JUCE's AIFF reader walks them. Its reader takes the sound from the start
// of the file when there is no 'SSND' chunk: such a file is refused.
juce::String aiffProblem (const Reader& read, juce::int64 base, juce::int64 fileEnd, std::optional<SoundData>& sound)
{
    char header[12];
    if (! read.at (base, header, 12) || (std::memcmp (header + 8, "AIFF", 4) != 0 && std::memcmp (header + 8, "AIFC", 4) != 0))
        return {};

    const auto end = juce::jmin (base + 8 + (juce::int64) (juce::int32) juce::ByteOrder::bigEndianInt (header + 4), fileEnd);
    auto position = base + 12;
    bool hasFormat = false;

    for (char chunk[12]; position + 8 <= end && read.at (position, chunk, 8);)
    {
        const auto size = (juce::int64) juce::ByteOrder::bigEndianInt (chunk + 4);
        const auto body = position + 8;
        const auto chunkEnd = body + size;
        const auto next = chunkEnd + (chunkEnd & 1);

        if (std::memcmp (chunk, "SSND", 4) == 0)
        {
            // The sound starts `offset` bytes after the chunk's offset and block-size fields.
            if (size < 8 || ! read.at (body, chunk + 8, 4))
                return "its 'SSND' chunk is too short";
            const auto offset = (juce::int64) (juce::int32) juce::ByteOrder::bigEndianInt (chunk + 8);
            const auto start = body + 8 + offset;
            if (offset < 0 || start > chunkEnd)
                return "its sound data starts outside its 'SSND' chunk";
            sound = SoundData { start, juce::jmax ((juce::int64) 0, juce::jmin (chunkEnd, fileEnd) - start) };
            position = next;
            continue;
        }

        if (chunkEnd > fileEnd)
            return claimsTooMuch (chunk, size, fileEnd - body);
        if (size > largestMetadataChunkBytes && isOneOf (chunk, { "INST", "MARK", "COMT", "cate" }))
            return tooLarge (chunk, size);
        hasFormat = hasFormat || std::memcmp (chunk, "COMM", 4) == 0;
        position = next;
    }

    if (! hasFormat)
        return "it has no 'COMM' chunk";
    if (! sound.has_value())
        return "it holds no sound data";
    return {};
}
} // namespace

juce::String audioFileProblem (juce::InputStream& stream, std::optional<SoundData>& sound)
{
    sound.reset();
    const auto base = stream.getPosition();
    const auto fileEnd = stream.getTotalLength();
    const Reader read { stream };

    juce::String problem;
    char magic[4];
    if (fileEnd >= 0 && read.at (base, magic, 4))
    {
        if (std::memcmp (magic, "RIFF", 4) == 0 || std::memcmp (magic, "RF64", 4) == 0)
            problem = wavProblem (read, base, fileEnd, magic[1] == 'F', sound);
        else if (std::memcmp (magic, "FORM", 4) == 0)
            problem = aiffProblem (read, base, fileEnd, sound);
    }

    stream.setPosition (base);
    if (problem.isNotEmpty())
        sound.reset();
    return problem;
}
} // namespace qv
