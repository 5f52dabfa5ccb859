// Audio files whose headers lie (rates of gigahertz, chunks claiming gigabytes, sound that is not
// there, samples that are not numbers) and paths that are no files at all, through every road
// that reads them: a response read by the engine, named by a state or a preset, picked by the
// dice, and the render tool's input.
#include "AllocationCounter.h"
#include "AudioFileReader.h"
#include "ConvolutionEngine.h"
#include "HangGuard.h"
#include "LyingAudioFiles.h"
#include "PresetTestFixture.h"
#include "ProcessorHarness.h"
#include "RegularFile.h"
#include "RenderToolRunner.h"
#include "Signals.h"
#include "TempFolder.h"
#include "WavFiles.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Everything in a namespace of its own: the tests are built in batches of files.
namespace lyingfiles
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
 #else
constexpr bool sanitized = false;
 #endif
#else
constexpr bool sanitized = false;
#endif

using namespace qvtest::lying;
using Conv = juce::dsp::Convolution;

enum class Verdict
{
    plays,
    refused
};

struct LyingResponse
{
    const char* what;
    Bytes bytes;
    Verdict verdict;
    int framesAtMost = 0; // when it plays
    const char* reason = nullptr; // when it is refused, what the reason names (if it matters)
    // As the render tool's input, where that differs: no input lasts more than an hour.
    std::optional<Verdict> asInput = {};
};

std::vector<float> withSampleAt100 (float bad)
{
    auto x = tone (4800);
    x[100] = bad;
    return x;
}

std::vector<LyingResponse> lyingResponses()
{
    const auto mono = [] (int frames)
    { return pcm16 (tone (frames), 1); };
    const auto stereo = [] (int frames)
    { return pcm16 (tone (frames), 2); };
    const auto atRate = [&] (juce::uint32 rate)
    { return wave ({ fmt (1, rate, 16), chunk ("data", mono (100)) }); };
    const auto refused = Verdict::refused;
    const auto withSound = wave ({ fmt (2, 48000, 16), chunk ("data", stereo (100)) });
    // A format chunk as it stands, whatever its fields say.
    const auto format = [] (juce::uint32 channels, juce::uint32 byteRate, juce::uint32 blockAlign, juce::uint32 bits)
    { return chunk ("fmt ", join ({ le16 (1), le16 (channels), le32 (48000), le32 (byteRate), le16 (blockAlign), le16 (bits) })); };
    auto formHuge = aiff ({ comm (1, 100, 16, 44100), ssnd (pcm16 (tone (100), 1, true)) });
    formHuge.copyFrom (be32 (0x80000000u).getData(), 4, 4);
    const auto flacTone = [] (juce::uint64 claimed)
    { return flac::toneFile (4800, 48000, 2, claimed); };
    // An ID3v2.4 tag of 100 bytes, no flags.
    const auto id3 = join ({ Bytes ("ID3\x04\0\0", 6), be32 (100), Bytes (100, true) });

    return {
        { "244 bytes at 2 147 483 647 Hz claiming 4 GB", wave ({ fmt (2, 0x7fffffffu, 8), chunk ("data", Bytes (200, true), 0xfffffff0u) }), refused },
        { "56-byte AIFF at 1 GHz, one frame", aiff ({ comm (1, 1, 16, 1'000'000'000u), ssnd (pcm16 (tone (1), 1, true)) }), refused },
        { "100 MHz", wave ({ fmt (1, 100'000'000u, 16), chunk ("data", mono (2000)) }), refused },
        { "7999 Hz", atRate (7999), refused },
        { "384001 Hz", atRate (384001), refused },
        { "8000 Hz", atRate (8000), Verdict::plays, 100 },
        { "384000 Hz", atRate (384000), Verdict::plays, 100 },
        { "2 KB with a 'bext' chunk claiming 4 GB",
          wave ({ fmt (2, 48000, 16), chunk ("bext", Bytes (2000, true), 0xfffffff0u), chunk ("data", stereo (10)) }), refused },
        { "an AIFF 'INST' chunk claiming 4 GB",
          aiff ({ comm (1, 100, 16, 44100), chunk ("INST", Bytes (20, true), 0xfffffff0u, true), ssnd (pcm16 (tone (100), 1, true)) }), refused },
        { "a 'LIST' chunk running past the end",
          wave ({ fmt (2, 48000, 16), chunk ("LIST", join ({ tag ("adtl"), chunk ("labl", tag ("abcd")) }), 1000), chunk ("data", stereo (100)) }), refused },
        // After the sound: never looked at (JUCE's reader looped for ever on it).
        { "a last 'LIST' chunk without its pad byte",
          wave ({ fmt (2, 48000, 16), chunk ("data", stereo (100)), chunk ("LIST", join ({ tag ("adtl"), Bytes (3, true) }), {}, false, false) }), Verdict::plays, 100 },
        { "an AIFF cut off before its sound", aiff ({ comm (1, 1000, 16, 44100) }), refused },
        { "data claiming 4 GB, 1000 frames held", wave ({ fmt (2, 48000, 16), chunk ("data", stereo (1000), 0xfffffff0u) }), Verdict::plays, 1000 },
        { "RF64 claiming 2^40 bytes of data, 100 frames held",
          rf64 (1ull << 41, 1ull << 40, { fmt (2, 48000, 16), chunk ("data", stereo (100), 0xffffffffu) }), Verdict::plays, 100 },
        { "RF64 claiming 2^64 - 1 bytes", rf64 (~0ull, ~0ull, { fmt (2, 48000, 16), chunk ("data", stereo (100), 0xffffffffu) }), refused },
        { "RF64 claiming 2^63 - 1 bytes of data, 100 frames held",
          rf64 (1ull << 41, (1ull << 63) - 1, { fmt (2, 48000, 16), chunk ("data", stereo (100), 0xffffffffu) }), Verdict::plays, 100 },
        { "one infinite float sample", wave ({ fmt (2, 48000, 32, 3), chunk ("data", float32 (withSampleAt100 (INFINITY), 2)) }), refused },
        { "one NaN float sample", wave ({ fmt (2, 48000, 32, 3), chunk ("data", float32 (withSampleAt100 (NAN), 2)) }), refused },
        { "float peaking at 1e20", wave ({ fmt (2, 48000, 32, 3), chunk ("data", float32 (tone (4800, 1.0e20f), 2)) }), Verdict::plays, 4800 },

        // Chunks that JUCE's reader parsed by its own rules, after our walk: a header straddling the
        // container's end made it allocate 4 GB (a crash under a 4 GB address-space limit), metadata
        // cost seconds and gigabytes, a million tiny chunks minutes. Only the format and the sound
        // reach it now; chunks after them are never looked at.
        { "a 'bext' header claiming 4 GB straddling the RIFF end", straddling (withSound, "bext", 0xfffffff0u), Verdict::plays, 100 },
        { "a 'smpl' header claiming 4 GB straddling the RIFF end", straddling (withSound, "smpl", 0xfffffff0u), Verdict::plays, 100 },
        { "a 'cue ' header claiming 2 GB straddling the RIFF end", straddling (withSound, "cue ", 0x7ffffff0u), Verdict::plays, 100 },
        { "an 'inst' header claiming 4 GB straddling the RIFF end", straddling (withSound, "inst", 0xfffffff0u), Verdict::plays, 100 },
        { "a 'bext' header claiming 4 GB straddling the RF64 end",
          straddling (rf64 (0, 400, { fmt (2, 48000, 16), chunk ("data", stereo (100), 0xffffffffu) }), "bext", 0xfffffff0u), Verdict::plays, 100 },
        { "an AIFF 'INST' header claiming 4 GB straddling the FORM end",
          straddling (aiff ({ comm (1, 100, 16, 44100), ssnd (pcm16 (tone (100), 1, true)) }), "INST", 0xfffffff0u), Verdict::plays, 100 },
        { "cue points before the sound",
          wave ({ fmt (2, 48000, 16), chunk ("cue ", join ({ le32 (100), repeated (Bytes (24, true), 100) })), chunk ("data", stereo (100)) }), Verdict::plays, 100 },
        { "'smpl' loops before the sound",
          wave ({ fmt (2, 48000, 16), chunk ("smpl", join ({ repeated (le32 (0), 7), le32 (100), le32 (0), repeated (Bytes (24, true), 100) })),
                  chunk ("data", stereo (100)) }),
          Verdict::plays, 100 },
        { "a 'LIST' of text entries before the sound",
          wave ({ fmt (2, 48000, 16), chunk ("LIST", join ({ tag ("INFO"), repeated (chunk ("INAM", tag ("abc")), 100) })), chunk ("data", stereo (100)) }),
          Verdict::plays, 100 },
        { "an 84-byte AIFF whose 'MARK' claims 65 535 markers",
          aiff ({ comm (1, 10, 16, 44100), chunk ("MARK", be16 (65535), {}, true), ssnd (pcm16 (tone (10), 1, true)) }), Verdict::plays, 10 },
        { "5000 tiny chunks before the sound", wave ({ fmt (2, 48000, 16), repeated (chunk ("junk", Bytes (2, true)), 5000), chunk ("data", stereo (100)) }), refused },
        { "100 000 empty chunks after the sound", wave ({ fmt (2, 48000, 16), chunk ("data", stereo (100)), repeated (chunk ("junk", {}), 100'000) }),
          Verdict::plays, 100 },

        // Frames that JUCE's reader takes from the byte rate (for more than 64 bits a sample) were
        // larger than the check allowed: its read loop stood still.
        { "1440 channels of 100 bits in frames of 5800 bytes", wave ({ format (1440, 278'400'000u, 5800, 100), chunk ("data", Bytes (11600, true)) }),
          refused, 0, "100 bits" },
        { "5760 channels of 100 bits in frames of 6000 bytes", wave ({ format (5760, 288'000'000u, 6000, 100), chunk ("data", Bytes (12000, true)) }),
          refused, 0, "100 bits" },
        { "no format among 5000 tiny chunks", wave ({ repeated (chunk ("junk", Bytes (2, true)), 5000), chunk ("data", stereo (100)) }), refused, 0,
          "'fmt '" },
        { "an AIFF whose FORM claims 2 GB", formHuge, Verdict::plays, 100 },

        // FLAC goes to its decoder by its mark alone; zeros went to every decoder, which searched
        // them whole. A length of 0 (unknown) was counted by decoding the whole file at open.
        { "1 MB of zeros", Bytes (1 << 20, true), refused, 0, "not audio" },
        { "a FLAC of unknown length", flacTone (0), Verdict::plays, 4800 },
        { "a FLAC after an ID3 tag", join ({ id3, flacTone (4800) }), Verdict::plays, 4800 },
        { "an ID3 tag before a WAV file", join ({ id3, withSound }), refused, 0, "not audio" },
        { "a FLAC holding 0.1 s, claiming 10 hours", flacTone (36000ull * 48000), Verdict::plays, 4800 },
        { "a FLAC bomb: 40 000 constant frames of 65 535 samples, unknown length", flac::bomb (40'000, 8000), Verdict::plays, 20 * 8000,
          nullptr, refused },

        { "an honest one", wave ({ fmt (2, 48000, 16), chunk ("data", stereo (4800)) }), Verdict::plays, 4800 },
    };
}

// A tone as JUCE's FLAC writer encodes it (predicted subframes, as encoders make them), with the
// total its STREAMINFO gives set to `claimed` when given (0: unknown, as streaming encoders leave it).
Bytes encodedFlac (int frames, std::optional<juce::uint64> claimed = {}, int bits = 16)
{
    Bytes bytes;
    {
        juce::FlacAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false), 48000, 2, bits, {}, 0));
        juce::AudioBuffer<float> audio (2, frames);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < frames; ++n)
                audio.setSample (ch, n, 0.25f * std::sin (0.05f * (float) n));
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
    }
    // The total: the low 4 bits of byte 21 and the 4 bytes after, big-endian.
    if (claimed)
    {
        auto* total = static_cast<juce::uint8*> (bytes.getData()) + 21;
        total[0] = (juce::uint8) ((total[0] & 0xf0) | ((*claimed >> 32) & 0x0f));
        for (int i = 1; i <= 4; ++i)
            total[i] = (juce::uint8) (*claimed >> (8 * (4 - i)));
    }
    return bytes;
}

// A scratch folder, removed with everything in it when the test ends.
struct Scratch
{
    Scratch() : folder (qvtest::makeTempFolder ("quorvel-lying")) {}
    ~Scratch() { folder.deleteRecursively(); }

    juce::File write (const juce::String& name, const Bytes& bytes) const
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    juce::File pipe (const juce::String& name) const
    {
        const auto file = folder.getChildFile (name);
        EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
        return file;
    }

    juce::File folder;
};

juce::String fileName (const LyingResponse& r, int index)
{
    const auto what = juce::String (r.what);
    const auto* extension = ".wav";
    if (what.contains ("AIFF"))
        extension = ".aiff";
    else if (what.contains ("FLAC"))
        extension = ".flac";
    return "case " + juce::String (index) + extension;
}

// A state as a host hands it over: the response named, the stage on at half mix.
juce::MemoryBlock stateNaming (const juce::File& response)
{
    juce::XmlElement xml ("QUORVEL");
    xml.setAttribute ("irRef", "file:" + response.getFullPathName());
    for (const auto& [id, value] : { std::pair { "iron", 1.0 }, std::pair { "irmix", 0.5 }, std::pair { "autolevel", 0.0 } })
    {
        auto* param = xml.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

qv::ImpulseSource readResponse (std::unique_ptr<juce::InputStream> stream, juce::String& problem)
{
    return qv::readImpulseSource (std::move (stream), 0, Conv::Stereo::yes, Conv::Trim::yes, Conv::Normalise::yes, &problem);
}

//==============================================================================
// A header decides nothing: a rate outside the engine's range or a chunk claiming more than the
// file holds is refused before anything is allocated for it (they took gigabytes, minutes or for
// ever), and a response never holds more frames than its file does. A sample that is infinite or
// NaN is refused before the engine is asked for the response. JUCE's reader is given the format
// and the sound of a WAV or AIFF file and nothing else: no metadata, and no size that a chunk
// claims.
TEST (LyingResponses, AreRefusedBeforeTheirClaimsCostAnything)
{
    Scratch scratch;
    const auto cases = lyingResponses();
    for (int i = 0; i < (int) cases.size(); ++i)
    {
        const auto& c = cases[(size_t) i];
        SCOPED_TRACE (c.what);
        const auto file = scratch.write (fileName (c, i), c.bytes);

        juce::String problem;
        const auto read = qv::readImpulseFile (file, &problem);
        EXPECT_EQ (read != nullptr, c.verdict == Verdict::plays) << problem;
        EXPECT_EQ (problem.isEmpty(), read != nullptr) << problem;
        if (c.reason != nullptr)
        {
            EXPECT_TRUE (problem.contains (c.reason)) << problem;
        }

        // From a file and from memory (as the built-in responses are read) alike.
        size_t largestBlock = 0;
        for (auto fromMemory : { false, true })
        {
            qvtest::AllocationCounter counter;
            const auto source = fromMemory ? readResponse (std::make_unique<juce::MemoryInputStream> (c.bytes, false), problem)
                                           : readResponse (qv::openRegularFile (file), problem);
            largestBlock = std::max (largestBlock, counter.largestAllocation());
            ASSERT_EQ (source.isValid(), c.verdict == Verdict::plays) << problem;
            EXPECT_EQ (problem.isEmpty(), source.isValid()) << problem;
            if (! source.isValid())
                continue;
            EXPECT_LE (source.buffer.getNumSamples(), c.framesAtMost);
            EXPECT_TRUE (qvtest::allFinite (source.buffer));
            EXPECT_GT (qvtest::peak (source.buffer), 0.0f);
        }
        EXPECT_LT (largestBlock, (size_t) 1 << 20);

        if (c.verdict == Verdict::plays)
        {
            // Untrimmed: the trimming hid a response that kept every frame its header claimed (20 s
            // at the rate for one whose data claims 4 GB).
            const auto whole = qv::readImpulseSource (std::make_unique<juce::MemoryInputStream> (c.bytes, false), 0, Conv::Stereo::yes,
                                                      Conv::Trim::no, Conv::Normalise::no);
            EXPECT_EQ (whole.buffer.getNumSamples(), c.framesAtMost);

            const auto opened = qv::openAudioFile (std::make_unique<juce::MemoryInputStream> (c.bytes, false), problem, 20.0);
            ASSERT_NE (opened.reader, nullptr) << problem;
            EXPECT_EQ (opened.reader->metadataValues.size(), 0) << opened.reader->metadataValues.getDescription();
        }

        // The processor changes nothing for a refused one.
        QuorvelAudioProcessor p;
        const auto before = p.currentIrRef();
        EXPECT_EQ (p.loadImpulseResponse (file), c.verdict == Verdict::plays);
        if (c.verdict == Verdict::refused)
        {
            EXPECT_EQ (p.currentIrRef(), before);
            EXPECT_EQ (p.apvts.state.getProperty ("irRef").toString(), before);
        }
    }
}

// An allocation that fails while a response is read (here its stream runs out of memory half-way)
// refuses the response: an exception out of the engine's loader thread would end the host.
TEST (LyingResponses, AnAllocationThatFailsRefusesTheResponse)
{
    struct OutOfMemoryHalfWay final : juce::MemoryInputStream
    {
        using juce::MemoryInputStream::MemoryInputStream;
        int read (void* dest, int numBytes) override
        {
            if (getPosition() > getTotalLength() / 2)
                throw std::bad_alloc();
            return juce::MemoryInputStream::read (dest, numBytes);
        }
    };
    const auto bytes = wave ({ fmt (2, 48000, 16), chunk ("data", pcm16 (tone (48000), 2)) });
    juce::String problem;
    EXPECT_FALSE (readResponse (std::make_unique<OutOfMemoryHalfWay> (bytes, false), problem).isValid());
    EXPECT_TRUE (problem.contains ("memory")) << problem;
}

// A header rewritten in place while responses load (a 'bext' size flipping between 20 and
// 0xfffffff0, as a small program did beside the renders) changes only whether a response loads:
// JUCE's reader parsed the file again after our check, and allocated 4 GB when a flip fell in
// between (a crash under an address-space limit).
TEST (LyingResponses, AHeaderRewrittenWhileTheyLoadGetsNothingPastTheCheck)
{
    Scratch scratch;
    const auto file = scratch.write ("flipping.wav", wave ({ fmt (2, 48000, 16), chunk ("bext", Bytes (20, true)), chunk ("data", pcm16 (tone (1000), 2)) }));
    constexpr off_t bextSizeAt = 12 + 24 + 4; // after the RIFF header, the format chunk and "bext"

    std::atomic<bool> stop { false };
    std::atomic<long> flips { 0 };
    std::thread writer ([&]
    {
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
        for (auto size = 0xfffffff0u; fd >= 0 && ! stop; size = size == 20 ? 0xfffffff0u : 20)
            if (::pwrite (fd, le32 (size).getData(), 4, bextSizeAt) == 4)
                ++flips;
        if (fd >= 0)
            ::close (fd);
    });
    ASSERT_TRUE (qvtest::waitUntil ([&] { return flips > 0; }, [] { std::this_thread::yield(); }));

    int longest = 0;
    size_t largestBlock = 0;
    for (int i = 0; i < 400; ++i)
    {
        qvtest::AllocationCounter counter;
        juce::String problem;
        if (const auto response = qv::readImpulseFile (file, &problem))
        {
            longest = std::max (longest, response->buffer.getNumSamples());
            EXPECT_TRUE (qvtest::allFinite (response->buffer));
        }
        else
        {
            EXPECT_TRUE (problem.isNotEmpty());
        }
        largestBlock = std::max (largestBlock, counter.largestAllocation());
    }
    stop = true;
    writer.join();

    EXPECT_LE (longest, 1000);
    EXPECT_LT (largestBlock, (size_t) 1 << 20);
}

// Counts the opens of one file, by any process, from its making on. Closes are watched too: the
// kernel merges an event with the one queued before it when they are the same.
struct OpenCounter
{
    explicit OpenCounter (const juce::File& file) : fd (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd >= 0)
            ::inotify_add_watch (fd, file.getFullPathName().toRawUTF8(), IN_OPEN | IN_CLOSE_NOWRITE);
    }
    ~OpenCounter()
    {
        if (fd >= 0)
            ::close (fd);
    }

    int opens()
    {
        alignas (inotify_event) char events[4096];
        for (ssize_t n; (n = ::read (fd, events, sizeof (events))) > 0;)
            for (auto* e = events; e < events + n; e += sizeof (inotify_event) + reinterpret_cast<const inotify_event*> (e)->len)
                if ((reinterpret_cast<const inotify_event*> (e)->mask & IN_OPEN) != 0)
                    ++count;
        return count;
    }

    int fd, count = 0;
};

// A response is opened and read once per load, where it is asked for: the restore's check and then
// the engine's loader each opened it.
TEST (LyingResponses, ARestoredResponseIsOpenedOnce)
{
    Scratch scratch;
    const auto file = scratch.write ("once.wav", wave ({ fmt (2, 48000, 16), chunk ("data", pcm16 (tone (4800), 2)) }));
    qvtest::ProcessorHarness h;
    OpenCounter counter (file);
    ASSERT_GE (counter.fd, 0);

    const auto state = stateNaming (file);
    h.processor.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (h.processor.currentIrRef(), "file:" + file.getFullPathName());
    ASSERT_TRUE (qvtest::waitUntil ([&] { return ! h.processor.convolver.convolution.isBuilding(); }, [] { std::this_thread::yield(); }));
    EXPECT_EQ (counter.opens(), 1);
}

// A stream whose reads end before the length it gave (a file in /sys holds 23 bytes of the 4096 it
// reports; a file cut short while it is read) ends where its reads end, for every reader: FLAC's
// decoder waited at the length it was given, for ever.
TEST (LyingResponses, AStreamEndsWhereItsReadsEndNotAtItsLength)
{
    // Its reads end 4096 bytes before its length. After many reads that found nothing it admits
    // its end, so that a reader waiting for more stops: a hang would never end the test.
    struct ShortStream final : juce::MemoryInputStream
    {
        ShortStream (const Bytes& bytes, int& emptyReadsSeen) : juce::MemoryInputStream (bytes, false), emptyReads (emptyReadsSeen) {}
        juce::int64 getTotalLength() override { return juce::MemoryInputStream::getTotalLength() + 4096; }
        bool isExhausted() override { return emptyReads >= 1000 || getPosition() >= getTotalLength(); }
        int read (void* dest, int numBytes) override
        {
            const auto got = juce::MemoryInputStream::read (dest, numBytes);
            if (numBytes > 0 && got == 0)
                ++emptyReads;
            return got;
        }
        int& emptyReads;
    };

    // A FLAC file cut to two fifths: its header claims all its frames.
    auto flac = encodedFlac (48000);
    flac.setSize (flac.getSize() * 2 / 5);

    const struct
    {
        const char* what;
        Bytes bytes;
        bool plays;
        int framesAtMost;
    } cases[] {
        { "a FLAC file cut short", flac, true, 48000 },
        { "text in /sys", Bytes ("always [madvise] never\n", 23), false, 0 },
        { "a WAV file whose data claims 4 GB", wave ({ fmt (2, 48000, 16), chunk ("data", pcm16 (tone (1000), 2), 0xfffffff0u) }), true, 1000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String problem;
        int emptyReads = 0;
        const auto source = qv::readImpulseSource (std::make_unique<ShortStream> (c.bytes, emptyReads), 0, Conv::Stereo::yes,
                                                   Conv::Trim::no, Conv::Normalise::no, &problem);
        EXPECT_EQ (source.isValid(), c.plays) << problem;
        EXPECT_LT (emptyReads, 10);
        if (c.plays)
        {
            EXPECT_LE (source.buffer.getNumSamples(), c.framesAtMost);
        }
    }
}

qv::ImpulseSource readUntouched (std::unique_ptr<juce::InputStream> stream)
{
    return qv::readImpulseSource (std::move (stream), 0, Conv::Stereo::yes, Conv::Trim::no, Conv::Normalise::no);
}

// Our FLAC decoder gives what JUCE's gives, sample for sample, and a FLAC whose header gives no
// length plays whole just the same: JUCE's reader decoded such a file to its end at open to count
// it, which left the stream at its end, and the first read then found nothing (256 frames played).
// Its frames read the same in any order.
TEST (LyingResponses, AFlacOfUnknownLengthReadsAsJucesDecoderReadsItsLength)
{
    constexpr int frames = 30000;
    for (const auto bits : { 16, 24 })
    {
        SCOPED_TRACE (bits);
        const auto known = encodedFlac (frames, {}, bits);
        std::unique_ptr<juce::AudioFormatReader> juces (juce::FlacAudioFormat().createReaderFor (new juce::MemoryInputStream (known, false), true));
        ASSERT_NE (juces, nullptr);
        juce::AudioBuffer<float> expected (2, frames);
        ASSERT_TRUE (juces->read (&expected, 0, frames, 0, true, true));
        EXPECT_GT (qvtest::peak (expected), 0.2f);

        for (const auto& bytes : { known, encodedFlac (frames, 0, bits) })
        {
            const auto read = readUntouched (std::make_unique<juce::MemoryInputStream> (bytes, false));
            ASSERT_EQ (read.buffer.getNumSamples(), frames);
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < frames; ++n)
                    ASSERT_EQ (read.buffer.getSample (ch, n), expected.getSample (ch, n)) << "frame " << n;
        }

        juce::String problem;
        auto file = qv::openAudioFile (std::make_unique<juce::MemoryInputStream> (encodedFlac (frames, 0, bits), true), problem, 20.0);
        ASSERT_NE (file.reader, nullptr) << problem;
        EXPECT_EQ (file.claimedFrames, frames);
        for (const auto start : { 20000, 100, 29000, 0 })
        {
            juce::AudioBuffer<float> part (2, 1000);
            ASSERT_TRUE (file.reader->read (&part, 0, 1000, start, true, true));
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < 1000; ++n)
                    ASSERT_EQ (part.getSample (ch, n), expected.getSample (ch, start + n)) << "frame " << start + n;
        }
    }
}

// A stream that counts the bytes read from it.
struct CountingStream final : juce::InputStream
{
    explicit CountingStream (std::unique_ptr<juce::InputStream> in, juce::int64& bytesRead) : source (std::move (in)), count (bytesRead) {}
    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 p) override { return source->setPosition (p); }
    int read (void* dest, int numBytes) override
    {
        const auto got = source->read (dest, numBytes);
        count += std::max (0, got);
        return got;
    }
    std::unique_ptr<juce::InputStream> source;
    juce::int64& count;
};

// 2 GB of zeros after a start, made up as they are read.
struct Zeros final : juce::InputStream
{
    explicit Zeros (const Bytes& startBytes) : start (startBytes) {}
    juce::int64 getTotalLength() override { return (juce::int64) start.getSize() + (2ll << 30); }
    bool isExhausted() override { return position >= getTotalLength(); }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 p) override
    {
        position = juce::jlimit ((juce::int64) 0, getTotalLength(), p);
        return true;
    }
    int read (void* dest, int numBytes) override
    {
        const auto n = (int) std::min ((juce::int64) numBytes, getTotalLength() - position);
        for (int i = 0; i < n; ++i, ++position)
            static_cast<char*> (dest)[i] = position < (juce::int64) start.getSize() ? start[(size_t) position] : 0;
        return n;
    }
    Bytes start;
    juce::int64 position = 0;
};

// What a response reads of a file is bounded by what the plug-in plays, not by what the file holds
// or claims. 2 GB of zeros (a preallocated recording never written) went to every decoder, and
// FLAC's searched it whole for a header; with FLAC's mark before them the decoder gives up within
// a bounded look. Of a FLAC bomb (598 KB, 2.6 billion samples, no length) JUCE's reader decoded
// everything at open, and the render did so twice: only the first 20 s are decoded now.
TEST (LyingResponses, WhatAResponseReadsIsBoundedByWhatItPlays)
{
    const auto bomb = flac::bomb (40'000, 48000);
    const struct
    {
        const char* what;
        Bytes bytes;
        bool thenZeros; // 2 GB of them
        juce::int64 mostBytesRead;
        int frames; // 0: refused
    } cases[] {
        { "2 GB of zeros", {}, true, 1 << 16, 0 },
        { "'fLaC' and 2 GB of zeros", tag ("fLaC"), true, 65 << 20, 0 },
        { "a FLAC header and 2 GB of zeros", flac::header (4096, 48000, 2, 48000), true, 5 << 20, 0 },
        { "a FLAC header of unknown length and 2 GB of zeros", flac::header (4096, 48000, 2, 0), true, 5 << 20, 0 },
        { "'OggS' and 2 GB of zeros", tag ("OggS"), true, 1 << 20, 0 },
        { "a FLAC bomb", bomb, false, (juce::int64) bomb.getSize() / 10, 20 * 48000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::int64 bytesRead = 0;
        std::unique_ptr<juce::InputStream> stream;
        if (c.thenZeros)
            stream = std::make_unique<Zeros> (c.bytes);
        else
            stream = std::make_unique<juce::MemoryInputStream> (c.bytes, false);
        const auto source = readUntouched (std::make_unique<CountingStream> (std::move (stream), bytesRead));
        EXPECT_EQ (source.buffer.getNumSamples(), c.frames);
        EXPECT_LT (bytesRead, c.mostBytesRead);
    }
}

// Named by a state that a host hands over after prepareToPlay, each is read on the engine's loader
// thread (a claimed rate of 2 GHz aborted the host there), and none silences the signal: one
// infinite or NaN sample made the whole output silent, the dry half of the mix included.
TEST (LyingResponses, NamedByAStateAfterPrepareLeaveTheSignalPlaying)
{
    Scratch scratch;
    qvtest::ProcessorHarness h;
    const auto input = qvtest::sine (440.0, 0.25f, h.sampleRate, 24000);
    const auto inputLevel = qvtest::rms (input, 0, 0, input.getNumSamples());

    const auto good = scratch.write ("good.wav", wave ({ fmt (2, 48000, 16), chunk ("data", pcm16 (tone (4800), 2)) }));
    const auto goodState = stateNaming (good);
    h.processor.setStateInformation (goodState.getData(), (int) goodState.getSize());
    ASSERT_EQ (h.processor.currentIrRef(), "file:" + good.getFullPathName());

    const auto cases = lyingResponses();
    for (int i = 0; i < (int) cases.size(); ++i)
    {
        const auto& c = cases[(size_t) i];
        SCOPED_TRACE (c.what);
        const auto file = scratch.write (fileName (c, i), c.bytes);
        const auto state = stateNaming (file);
        h.processor.setStateInformation (state.getData(), (int) state.getSize());

        // The state keeps naming the file, whatever plays.
        EXPECT_EQ (h.processor.apvts.state.getProperty ("irRef").toString(), "file:" + file.getFullPathName());

        const auto output = h.run (input);
        ASSERT_TRUE (qvtest::allFinite (output));
        // Far from silence: the dry half of the mix and the wet half, after the level match's
        // trim, come to a third of the input or more.
        EXPECT_GT (qvtest::rms (output, 0, 12000, 24000), 0.25 * inputLevel);
    }
}

// Normalised in single precision, a response peaking at 1e20 squared to infinity and was scaled
// to silence. It plays as the same shape at an ordinary level does.
TEST (LyingResponses, HugeButFiniteSamplesNormaliseLikeOrdinaryOnes)
{
    const auto shapeAt = [] (float peak)
    {
        const auto bytes = wave ({ fmt (2, 48000, 32, 3), chunk ("data", float32 (tone (4800, peak), 2)) });
        juce::String problem;
        return readResponse (std::make_unique<juce::MemoryInputStream> (bytes, true), problem).buffer;
    };
    const auto ordinary = shapeAt (0.5f);
    for (auto peak : { 1.0e20f, 3.0e38f })
    {
        SCOPED_TRACE (peak);
        const auto scaled = shapeAt (peak);
        ASSERT_EQ (scaled.getNumSamples(), ordinary.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < ordinary.getNumSamples(); ++n)
                ASSERT_NEAR (scaled.getSample (ch, n), ordinary.getSample (ch, n), 1.0e-6f) << "frame " << n;
    }
}

// A pipe or a device named as a response hung open() for ever (with the state lock held), and
// reading a device never ends: only regular files are opened, and the dice are not offered them.
TEST (LyingResponses, APipeOrADeviceIsNeverRead)
{
    Scratch scratch;
    const auto good = scratch.write ("good.wav", wave ({ fmt (2, 48000, 16), chunk ("data", pcm16 (tone (4800), 2)) }));
    const auto pipe = scratch.pipe ("pipe.wav");

    for (const auto& notAFile : { pipe, juce::File ("/dev/zero"), juce::File ("/dev/null"), scratch.folder })
    {
        SCOPED_TRACE (notAFile.getFullPathName());
        EXPECT_FALSE (qv::isRegularFile (notAFile));
        EXPECT_EQ (qv::openRegularFile (notAFile), nullptr);
        juce::String problem;
        EXPECT_EQ (qv::readImpulseFile (notAFile, &problem), nullptr);
        EXPECT_TRUE (problem.isNotEmpty());

        QuorvelAudioProcessor p;
        ASSERT_TRUE (p.loadImpulseResponse (good));
        EXPECT_FALSE (p.loadImpulseRef ("file:" + notAFile.getFullPathName()));
        const auto state = stateNaming (notAFile);
        p.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (p.currentIrRef(), "file:" + good.getFullPathName());
        EXPECT_FALSE (p.allImpulseRefs().contains ("file:" + pipe.getFullPathName()));
    }

    // A regular file reads as JUCE's own stream reads it, a position past its end included.
    auto stream = qv::openRegularFile (good);
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->getTotalLength(), good.getSize());
    juce::MemoryBlock bytes;
    stream->readIntoMemoryBlock (bytes);
    juce::MemoryBlock expected;
    ASSERT_TRUE (good.loadFileAsData (expected));
    EXPECT_EQ (bytes, expected);
    EXPECT_TRUE (stream->isExhausted());
    EXPECT_TRUE (stream->setPosition (good.getSize() + 100));
    char byte = 0;
    EXPECT_EQ (stream->read (&byte, 1), 0);
    EXPECT_TRUE (stream->setPosition (8));
    EXPECT_EQ (stream->readInt(), 0x45564157); // "WAVE"
}

// The dice pick among the files beside the user's response: such files there aborted a roll.
TEST (LyingResponses, TheDiceRollPastThemBesideAUserResponse)
{
    Scratch scratch;
    const auto cases = lyingResponses();
    juce::StringArray refused;
    for (int i = 0; i < (int) cases.size(); ++i)
    {
        const auto file = scratch.write (fileName (cases[(size_t) i], i), cases[(size_t) i].bytes);
        if (cases[(size_t) i].verdict == Verdict::refused)
            refused.add ("file:" + file.getFullPathName());
    }
    scratch.pipe ("pipe.wav");
    const auto good = scratch.write ("good.wav", wave ({ fmt (2, 48000, 16), chunk ("data", pcm16 (tone (4800), 2)) }));

    qvtest::ProcessorHarness h;
    ASSERT_TRUE (h.processor.loadImpulseResponse (good));
    h.processor.seedDice (10910);
    const auto input = qvtest::sine (440.0, 0.25f, h.sampleRate, 4800);
    for (int roll = 0; roll < 40; ++roll)
    {
        SCOPED_TRACE (roll);
        h.processor.randomisePatch();
        EXPECT_FALSE (refused.contains (h.processor.currentIrRef())) << h.processor.currentIrRef();
        ASSERT_TRUE (qvtest::allFinite (h.run (input)));
    }
}

//==============================================================================
// The render tool with a home of its own, so user presets live in the fixture's folder.
class RenderLyingFiles : public PresetFixture
{
protected:
    void SetUp() override
    {
        PresetFixture::SetUp();
        input = home.getChildFile ("in.wav");
        output = home.getChildFile ("out.wav");
        ASSERT_TRUE (qvtest::writeWav (input, qvtest::sine (440.0, 0.25f, 48000.0, 4800), 48000.0, 16));
    }

    // Under the 4 GB of address space a user may give a batch job: a chunk claiming 4 GB that
    // reached an allocation crashed the tool there. (A sanitizer's runtime reserves terabytes of
    // address space, so a sanitized tool runs without the limit.)
    qvtest::RenderRun render (const juce::StringArray& options, const juce::File& in)
    {
        output.deleteFile();
        juce::StringArray args { in.getFullPathName(), output.getFullPathName(), "--tail", "0" };
        args.addArray (options);
        return qvtest::runRenderTool (args, sanitized ? std::vector<std::string>() : qvtest::underAddressSpace (4 * 1024 * 1024));
    }

    qvtest::RenderRun renderWithResponse (const juce::File& response)
    {
        const auto state = home.getChildFile ("state.quorvel");
        const auto blob = stateNaming (response);
        EXPECT_TRUE (state.replaceWithData (blob.getData(), blob.getSize()));
        return render ({ "--state", state.getFullPathName() }, input);
    }

    static juce::String notUsed (const juce::File& response)
    {
        return "quorvel-render: warning: impulse response " + response.getFullPathName() + " is not used: ";
    }

    juce::File input, output;
};

// A response that cannot be used renders anyway, with one line on standard error saying so (it
// said nothing); one that can, without a word.
TEST_F (RenderLyingFiles, AnUnusableResponseIsOneWarningLine)
{
    const auto folder = home.getChildFile ("responses");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto cases = lyingResponses();
    std::vector<std::pair<juce::File, bool>> responses;
    for (int i = 0; i < (int) cases.size(); ++i)
    {
        const auto& c = cases[(size_t) i];
        const auto file = folder.getChildFile (fileName (c, i));
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        responses.emplace_back (file, c.verdict == Verdict::plays);
    }
    const auto pipe = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    responses.emplace_back (pipe, false);
    responses.emplace_back (folder.getChildFile ("missing.wav"), false);
    responses.emplace_back (juce::File ("/dev/zero"), false);

    for (const auto& [response, plays] : responses)
    {
        SCOPED_TRACE (response.getFileName());
        const auto run = renderWithResponse (response);
        ASSERT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_TRUE (output.existsAsFile());
        EXPECT_EQ (run.errorLines(), plays ? 0 : 1) << run.errors;
        if (! plays)
        {
            EXPECT_TRUE (run.errors.startsWith (notUsed (response))) << run.errors;
        }
    }

    // Through a user preset, and through the dice rolling beside them.
    writeText (defaultRoot().getChildFile ("Pipe.quorvel"),
               "<QUORVEL irRef=\"file:" + pipe.getFullPathName() + "\"><PARAM id=\"iron\" value=\"1\"/></QUORVEL>");
    auto run = render ({ "--preset", "Pipe" }, input);
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_EQ (run.errors, notUsed (pipe) + "it is not a regular file; the render goes on without it");

    const auto honest = folder.getChildFile (fileName (cases.back(), (int) cases.size() - 1));
    ASSERT_EQ (cases.back().verdict, Verdict::plays);
    const auto state = home.getChildFile ("state.quorvel");
    const auto blob = stateNaming (honest);
    ASSERT_TRUE (state.replaceWithData (blob.getData(), blob.getSize()));
    for (auto* seed : { "1", "2", "10910" })
    {
        SCOPED_TRACE (seed);
        run = render ({ "--state", state.getFullPathName(), "--dice", seed }, input);
        EXPECT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_TRUE (output.existsAsFile());
    }
}

// As the input, a file whose chunks lie is one line and exit code 2 before JUCE's reader sees it
// (a 2 KB file cost 4 GB, or hung), and so is a pipe or a device (it hung), and a FLAC file that
// lasts far more than an hour (decoded whole at open, only to be refused).
TEST_F (RenderLyingFiles, AnInputWhoseChunksLieIsOneLineWithCode2)
{
    const auto cases = lyingResponses();
    std::vector<juce::File> inputs;
    for (int i = 0; i < (int) cases.size(); ++i)
    {
        const auto& c = cases[(size_t) i];
        // Rates are the input's own business (it may be brought to another rate), samples too.
        const auto what = juce::String (c.what);
        if (c.asInput.value_or (c.verdict) == Verdict::plays || what.contains ("Hz") || what.endsWith ("sample"))
            continue;
        const auto file = home.getChildFile (fileName (c, i));
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        inputs.push_back (file);
    }
    ASSERT_EQ (inputs.size(), 12u);
    const auto pipe = home.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    inputs.push_back (pipe);
    inputs.push_back (juce::File ("/dev/zero"));

    for (const auto& file : inputs)
    {
        SCOPED_TRACE (file.getFileName());
        const auto run = render ({}, file);
        EXPECT_EQ (run.exitCode, 2) << run.errors;
        EXPECT_EQ (run.errorLines(), 1) << run.errors;
        EXPECT_TRUE (run.errors.startsWith ("quorvel-render: cannot read audio from " + file.getFullPathName() + ": ")
                     || run.errors.startsWith ("quorvel-render: input is too long: " + file.getFullPathName()))
            << run.errors;
        EXPECT_FALSE (output.exists());
    }
}

// As the input, a file that holds its sound renders exactly the frames it holds, however its other
// chunks lie (a chunk claiming 4 GB across the container's end crashed the tool under an
// address-space limit; metadata took seconds to minutes), with at most a warning that its header
// promises more.
TEST_F (RenderLyingFiles, AnInputThatHoldsItsSoundRendersWhatItHolds)
{
    const auto cases = lyingResponses();
    int rendered = 0;
    for (int i = 0; i < (int) cases.size(); ++i)
    {
        const auto& c = cases[(size_t) i];
        const auto what = juce::String (c.what);
        if (c.asInput.value_or (c.verdict) == Verdict::refused || what.contains ("Hz") || what.endsWith ("sample"))
            continue;
        SCOPED_TRACE (c.what);
        const auto file = home.getChildFile (fileName (c, i));
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        const auto run = render ({}, file);
        ASSERT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_LE (run.errorLines(), 1) << run.errors;
        EXPECT_TRUE (run.errors.isEmpty() || run.errors.startsWith ("quorvel-render: warning: " + file.getFullPathName() + " promises "))
            << run.errors;
        const auto audio = qvtest::readWav (output);
        ASSERT_TRUE (audio.has_value());
        EXPECT_EQ (audio->samples.getNumSamples(), c.framesAtMost);
        ++rendered;
    }
    EXPECT_EQ (rendered, 21);
}

// A file that holds less than its size (a file in /sys reports 4096 bytes and holds a line), named
// as an x.flac input and as a response: FLAC's decoder waited for the rest for ever.
TEST_F (RenderLyingFiles, AFileHoldingLessThanItsSizeIsAnswered)
{
    juce::File holdsLess;
    for (auto* path : { "/sys/kernel/mm/transparent_hugepage/enabled", "/sys/kernel/mm/transparent_hugepage/defrag", "/sys/power/state" })
    {
        struct stat info {};
        if (::stat (path, &info) == 0 && S_ISREG (info.st_mode) && ::access (path, R_OK) == 0
            && (juce::int64) juce::File (path).loadFileAsString().getNumBytesAsUTF8() < (juce::int64) info.st_size)
        {
            holdsLess = juce::File (path);
            break;
        }
    }
    if (holdsLess == juce::File())
        GTEST_SKIP() << "no file here holds less than its size";

    const auto linked = home.getChildFile ("x.flac");
    ASSERT_TRUE (holdsLess.createSymbolicLink (linked, true));

    auto run = render ({}, linked);
    EXPECT_EQ (run.exitCode, 2) << run.errors;
    EXPECT_EQ (run.errorLines(), 1) << run.errors;
    EXPECT_TRUE (run.errors.startsWith ("quorvel-render: cannot read audio from " + linked.getFullPathName() + ": ")) << run.errors;

    run = renderWithResponse (linked);
    EXPECT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_EQ (run.errorLines(), 1) << run.errors;
    EXPECT_TRUE (run.errors.startsWith (notUsed (linked))) << run.errors;
}

// The render tool opens a response once: at the state's restore. The stage keeps it for the rate
// it is prepared at (it opened it four times: its own check, the restore's, a reload for the rate
// and the engine's; then twice, the reload costing a bomb's decoding again).
TEST_F (RenderLyingFiles, AResponseIsOpenedOnce)
{
    const auto response = home.getChildFile ("response.wav");
    const auto bytes = wave ({ fmt (2, 48000, 16), chunk ("data", pcm16 (tone (4800), 2)) });
    ASSERT_TRUE (response.replaceWithData (bytes.getData(), bytes.getSize()));
    OpenCounter counter (response);
    ASSERT_GE (counter.fd, 0);

    const auto run = renderWithResponse (response);
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_EQ (counter.opens(), 1);
}

// As the input, a FLAC plays what it holds, and says what it promised only when it promised
// something: one of unknown length rendered 256 frames after a warning that it promised 48000, and
// one holding 0.1 s but claiming 10 hours was "too long". The limit of an hour is taken in the
// input's own time: a FLAC bomb is too long at once (it was decoded whole first), and so is a file
// of 1 Hz brought to 48 kHz, which lasts 80 minutes (it was rendered).
TEST_F (RenderLyingFiles, AnInputIsAsLongAsItHoldsInItsOwnTime)
{
    const auto write = [this] (const char* name, const Bytes& bytes)
    {
        const auto file = home.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    };

    ASSERT_EQ (render ({}, write ("known.flac", encodedFlac (30000))).exitCode, 0);
    const auto knownRender = qvtest::readWav (output);
    ASSERT_TRUE (knownRender.has_value());
    ASSERT_EQ (knownRender->samples.getNumSamples(), 30000);

    auto run = render ({}, write ("unknown.flac", encodedFlac (30000, 0)));
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_EQ (run.errors, "");
    const auto unknownRender = qvtest::readWav (output);
    ASSERT_TRUE (unknownRender.has_value());
    ASSERT_EQ (unknownRender->samples.getNumSamples(), 30000);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < 30000; ++n)
            ASSERT_EQ (unknownRender->samples.getSample (ch, n), knownRender->samples.getSample (ch, n)) << "frame " << n;

    const auto claiming = write ("claiming.flac", flac::toneFile (4800, 48000, 2, 36000ull * 48000));
    run = render ({}, claiming);
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_EQ (run.errors, "quorvel-render: warning: " + claiming.getFullPathName() + " promises 1728000000 frames but holds 4800; rendering what it holds");
    EXPECT_EQ (qvtest::readWav (output)->samples.getNumSamples(), 4800);

    const std::pair<juce::File, juce::StringArray> tooLong[] {
        { write ("bomb.flac", flac::bomb (40'000, 48000)), {} },
        { write ("one-hertz.wav", wave ({ fmt (1, 1, 16), chunk ("data", pcm16 (tone (4800), 1)) })), { "--rate", "48000" } },
    };
    for (const auto& [file, options] : tooLong)
    {
        SCOPED_TRACE (file.getFileName());
        run = render (options, file);
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_EQ (run.errors, "quorvel-render: input is too long: " + file.getFullPathName() + " lasts more than an hour, the longest the tool renders");
        EXPECT_FALSE (output.exists());
    }
}

// 2 GB that hold no audio (a preallocated recording never written, or a FLAC or Ogg mark before
// zeros) are answered from their first bytes, as the input and as a response: FLAC's decoder
// searched them whole, seconds to minutes, in a render and in a host's state restore.
TEST_F (RenderLyingFiles, TwoGigabytesOfNothingAreAnsweredFromTheirStart)
{
    const std::pair<const char*, Bytes> files[] {
        { "zeros.wav", {} },
        { "zeros.flac", tag ("fLaC") },
        { "unknown-length.flac", flac::header (4096, 48000, 2, 0) },
        { "zeros.ogg", tag ("OggS") },
    };
    for (const auto& [name, start] : files)
    {
        SCOPED_TRACE (name);
        const auto file = home.getChildFile (name);
        ASSERT_TRUE (file.create().wasOk());
        ASSERT_TRUE (file.appendData (start.getData(), start.getSize()));
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) 2 << 30), 0);

        auto run = render ({}, file);
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_TRUE (run.errors.startsWith ("quorvel-render: cannot read audio from " + file.getFullPathName() + ": ")) << run.errors;

        run = renderWithResponse (file);
        EXPECT_EQ (run.exitCode, 0);
        EXPECT_TRUE (run.errors.startsWith (notUsed (file))) << run.errors;
        EXPECT_EQ (run.errorLines(), 1) << run.errors;
        ASSERT_TRUE (file.deleteFile());
    }
}
} // namespace lyingfiles
