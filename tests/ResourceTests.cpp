/*
 * Checks the resources compiled into BinaryData against a hand-kept table of forty-seven entries:
 * their order and names, the name lookups, the file formats and sizes, and whether the images and
 * impulse responses look and sound as expected. The first numImages table entries are PNG images
 * and the rest are WAV impulse responses, so each test picks its range by index. Raw bytes come
 * from bytesOf and decoded images from imageOf, both built on getNamedResource, while decoded
 * audio comes from the qvtest helpers. The table must keep BinaryData's own order, because entries
 * are compared by position.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "WavFiles.h"

#include <cmath>
#include <cstring>
#include <set>

// The built-in resources: the table, the lookups, and the files themselves.

namespace
{
// One expected resource; the tests use width and height both as the decoded size and, for impulse
// responses, to derive the exact file length.
struct Entry
{
    // The identifier passed to getNamedResource: the file name with spaces and dots turned into
    // underscores and commas dropped, as the Chateau entry shows.
    const char* resourceName;
    const char* fileName;
    int width;  // images: pixels; impulse responses: frames
    int height; // images: pixels; impulse responses: 0
};

// Both brand marks are 1000 x 1000: they are only ever cropped to their ink and scaled down.
const Entry table[] {
    { "KIRUfullblk01_png", "KIRU-full-blk-01.png", 1000, 1000 },
    { "fenwix_logo_png", "fenwix_logo.png", 420, 106 },
    { "KIRUtrs_png", "KIRU-trs.png", 1000, 1000 },
    { "tolma_logo_png", "tolma_logo.png", 3010, 552 },
    { "master_bg_png", "master_bg.png", 1536, 1024 },
    { "matrix_bg_png", "matrix_bg.png", 720, 1080 },
    { "bg_resonator_png", "bg_resonator.png", 1400, 460 },
    { "bg_master_png", "bg_master.png", 760, 1140 },
    { "bg_modulators_png", "bg_modulators.png", 760, 1140 },
    { "Block_Inside_wav", "Block Inside.wav", 62522, 0 },
    { "Bottle_Hall_wav", "Bottle Hall.wav", 28191, 0 },
    { "Cement_Blocks_1_wav", "Cement Blocks 1.wav", 66367, 0 },
    { "Cement_Blocks_2_wav", "Cement Blocks 2.wav", 95868, 0 },
    { "Chateau_de_Logne_Outside_wav", "Chateau de Logne, Outside.wav", 38741, 0 },
    { "Conic_Long_Echo_Hall_wav", "Conic Long Echo Hall.wav", 176519, 0 },
    { "Deep_Space_wav", "Deep Space.wav", 7178, 0 },
    { "Derlon_Sanctuary_wav", "Derlon Sanctuary.wav", 176547, 0 },
    { "Direct_Cabinet_N1_wav", "Direct Cabinet N1.wav", 759, 0 },
    { "Direct_Cabinet_N2_wav", "Direct Cabinet N2.wav", 1634, 0 },
    { "Direct_Cabinet_N3_wav", "Direct Cabinet N3.wav", 4097, 0 },
    { "Direct_Cabinet_N4_wav", "Direct Cabinet N4.wav", 1730, 0 },
    { "Five_Columns_Long_wav", "Five Columns Long.wav", 176546, 0 },
    { "Five_Columns_wav", "Five Columns.wav", 88431, 0 },
    { "French_18th_Century_Salon_wav", "French 18th Century Salon.wav", 88300, 0 },
    { "Going_Home_wav", "Going Home.wav", 176536, 0 },
    { "Greek_7_Echo_Hall_wav", "Greek 7 Echo Hall.wav", 55824, 0 },
    { "Highly_Damped_Large_Room_wav", "Highly Damped Large Room.wav", 41763, 0 },
    { "In_The_Silo_Revised_wav", "In The Silo Revised.wav", 47766, 0 },
    { "In_The_Silo_wav", "In The Silo.wav", 114426, 0 },
    { "Large_Bottle_Hall_wav", "Large Bottle Hall.wav", 176550, 0 },
    { "Large_Long_Echo_Hall_wav", "Large Long Echo Hall.wav", 176584, 0 },
    { "Large_Wide_Echo_Hall_wav", "Large Wide Echo Hall.wav", 176596, 0 },
    { "Masonic_Lodge_wav", "Masonic Lodge.wav", 53502, 0 },
    { "Musikvereinsaal_wav", "Musikvereinsaal.wav", 132450, 0 },
    { "Narrow_Bumpy_Space_wav", "Narrow Bumpy Space.wav", 56663, 0 },
    { "Nice_Drum_Room_wav", "Nice Drum Room.wav", 49465, 0 },
    { "On_a_Star_wav", "On a Star.wav", 154497, 0 },
    { "Parking_Garage_wav", "Parking Garage.wav", 164363, 0 },
    { "Rays_wav", "Rays.wav", 87635, 0 },
    { "Right_Glass_Triangle_wav", "Right Glass Triangle.wav", 176477, 0 },
    { "Ruby_Room_wav", "Ruby Room.wav", 55368, 0 },
    { "Scala_Milan_Opera_Hall_wav", "Scala Milan Opera Hall.wav", 88594, 0 },
    { "Small_Drum_Room_wav", "Small Drum Room.wav", 33582, 0 },
    { "Small_Prehistoric_Cave_wav", "Small Prehistoric Cave.wav", 48453, 0 },
    { "St_Nicolaes_Church_wav", "St Nicolaes Church.wav", 352193, 0 },
    { "Trig_Room_wav", "Trig Room.wav", 46338, 0 },
    { "Vocal_Duo_wav", "Vocal Duo.wav", 132270, 0 },
};

// The first nine table entries are the PNGs; indices 9 to 46 are the thirty-eight WAVs. Moving an
// entry across this boundary sends it to the wrong tests.
constexpr int numImages = 9;
constexpr int numEntries = (int) std::size (table);

// Copies the resource into a block; an unknown name gives an empty block, so callers assert on the
// size before reading any header bytes.
juce::MemoryBlock bytesOf (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
}

// Decodes the resource as PNG; an unknown name gives a null image, which the callers catch with
// isValid.
juce::Image imageOf (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    return data != nullptr ? juce::PNGImageFormat::loadFrom (data, (size_t) size) : juce::Image();
}

// Picks out the four cabinet responses by file name, which HaveStereoWidth holds to a different
// correlation range.
bool isCabinet (const Entry& e)
{
    return juce::String (e.fileName).startsWith ("Direct Cabinet");
}
} // namespace

TEST (ResourceTable, HoldsTheFortySevenEntriesInOrder)
{
    // ASSERT rather than EXPECT, so a length mismatch stops the test before the loop can index
    // past the end of either list.
    ASSERT_EQ (BinaryData::namedResourceListSize, numEntries);

    for (int i = 0; i < numEntries; ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], table[i].resourceName) << "entry " << i;
        EXPECT_STREQ (BinaryData::originalFilenames[i], table[i].fileName) << "entry " << i;
    }
}

TEST (ResourceTable, ExactLookupsFindEveryEntryAndItsFileName)
{
    // Holds each returned data pointer; a failed insert means two names resolve to the same bytes.
    std::set<const char*> seen;
    for (const auto& e : table)
    {
        // Starts at -1 so that the check below shows the lookup really wrote a size.
        int size = -1;
        const auto* data = BinaryData::getNamedResource (e.resourceName, size);
        ASSERT_NE (data, nullptr) << e.resourceName;
        EXPECT_GT (size, 0) << e.resourceName;
        EXPECT_TRUE (seen.insert (data).second) << e.resourceName << " shares its bytes with another entry";
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (e.resourceName), e.fileName);

        // A copy of the name, so the lookup compares text, not pointers.
        const std::string copy (e.resourceName);
        int copySize = 0;
        EXPECT_EQ (BinaryData::getNamedResource (copy.c_str(), copySize), data);
        EXPECT_EQ (copySize, size);
    }
}

TEST (ResourceTable, NearMissesAndNullFindNothing)
{
    // Each of these differs from a real name by one rule, which shows that the lookup wants an
    // exact, case-sensitive match of the whole resource name.
    const char* misses[] {
        "block_inside_wav",              // case differs
        "Block_Inside_wa",               // prefix of a name
        "Block_Inside_wav ",             // trailing blank
        "Block_Inside_wavx",             // longer
        "Block Inside.wav",              // the file name, not the resource name
        "Chateau_de_Logne,_Outside_wav", // the naming rule without dropping the comma
        "",
    };

    for (const auto* name : misses)
    {
        // Preset to a non-zero value so the check below shows a miss resets the size to 0 rather
        // than leaving it untouched.
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << '"' << name << '"';
        EXPECT_EQ (size, 0) << '"' << name << '"';
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr) << '"' << name << '"';
    }

    int size = 123;
    // A null name must give the same empty result as an unknown one.
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (nullptr), nullptr);
}

TEST (ResourceFiles, ImpulseResponsesAreSixteenBitStereoWavAtTheirListedLength)
{
    // The range covers only the WAVs; the index starts at numImages.
    for (int i = numImages; i < numEntries; ++i)
    {
        const auto& e = table[i];
        const auto bytes = bytesOf (e.resourceName);
        // 44 bytes is the plain RIFF/WAVE header, so anything not larger holds no samples; the
        // magic words sit at offsets 0 and 8.
        ASSERT_GT (bytes.getSize(), 44u) << e.fileName;
        EXPECT_EQ (std::memcmp (bytes.getData(), "RIFF", 4), 0) << e.fileName;
        EXPECT_EQ (std::memcmp (static_cast<const char*> (bytes.getData()) + 8, "WAVE", 4), 0) << e.fileName;

        auto reader = qvtest::resourceWavReader (e.resourceName);
        ASSERT_NE (reader, nullptr) << e.fileName;
        EXPECT_EQ (reader->numChannels, 2u) << e.fileName;
        EXPECT_EQ (reader->sampleRate, 44100.0) << e.fileName;
        EXPECT_EQ (reader->bitsPerSample, 16u) << e.fileName;
        EXPECT_FALSE (reader->usesFloatingPointData) << e.fileName;
        // For a WAV entry, width holds the frame count, so the decoded length must equal it
        // exactly.
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) e.width) << e.fileName;
        // Exactly header and samples: nothing trails the data.
        EXPECT_EQ (bytes.getSize(), 44u + 4u * (size_t) e.width) << e.fileName;
    }
}

TEST (ResourceFiles, ImagesDecodeAtTheirListedSize)
{
    // The standard PNG file signature, compared against the first bytes of each image before
    // decoding.
    const juce::uint8 signature[] { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

    for (int i = 0; i < numImages; ++i)
    {
        const auto& e = table[i];
        const auto bytes = bytesOf (e.resourceName);
        // The size is asserted first so the memcmp below never reads past a short block.
        ASSERT_GT (bytes.getSize(), sizeof (signature)) << e.fileName;
        EXPECT_EQ (std::memcmp (bytes.getData(), signature, sizeof (signature)), 0) << e.fileName;

        const auto image = imageOf (e.resourceName);
        ASSERT_TRUE (image.isValid()) << e.fileName;
        EXPECT_EQ (image.getWidth(), e.width) << e.fileName;
        EXPECT_EQ (image.getHeight(), e.height) << e.fileName;
    }
}

// Tests the four marks by name, not by index, since the table mixes them with the backdrops.
TEST (ResourceFiles, LogosAreInkWithTransparentMargins)
{
    // The brand marks and the logos are cropped and sampled by their alpha: a transparent border
    // all round, and opaque ink inside.
    for (const auto* name : { "KIRUfullblk01_png", "KIRUtrs_png", "fenwix_logo_png", "tolma_logo_png" })
    {
        const auto image = imageOf (name);
        ASSERT_TRUE (image.isValid()) << name;
        ASSERT_TRUE (image.hasAlphaChannel()) << name;

        // Read-only bitmap access for the per-pixel scan; the loops visit every pixel, which for
        // the 3010 x 552 logo is about 1.66 million reads.
        const juce::Image::BitmapData px (image, juce::Image::BitmapData::readOnly);
        const auto w = image.getWidth(), h = image.getHeight();
        // The bounding box of every pixel with any alpha. The first such pixel starts the box, so
        // the default empty rectangle at the origin cannot widen it.
        juce::Rectangle<int> ink;
        int opaque = 0;
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                const auto alpha = px.getPixelColour (x, y).getAlpha();
                if (alpha > 0)
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
                opaque += alpha == 255 ? 1 : 0;
            }
        }

        // At least 1 % of pixels fully opaque; for a 1000 x 1000 mark that means more than 10000.
        // The four edge checks need the box to stop short of row 0, column 0, the last column and
        // the last row.
        EXPECT_GT (opaque, w * h / 100) << name << ": too little solid ink";
        EXPECT_GT (ink.getX(), 0) << name;
        EXPECT_GT (ink.getY(), 0) << name;
        EXPECT_LT (ink.getRight(), w) << name;
        EXPECT_LT (ink.getBottom(), h) << name;
        EXPECT_LT (ink.getWidth() * ink.getHeight(), w * h) << name;
    }

    // The wordmark is a line of text: clearly wider than tall once cropped.
    const auto wordmark = imageOf ("KIRUfullblk01_png");
    const juce::Image::BitmapData px (wordmark, juce::Image::BitmapData::readOnly);
    // Extents start inverted, so any inked pixel replaces them. The comparison below uses
    // last-minus-first indices, not pixel counts.
    int minX = wordmark.getWidth(), maxX = -1, minY = wordmark.getHeight(), maxY = -1;
    for (int y = 0; y < wordmark.getHeight(); ++y)
        for (int x = 0; x < wordmark.getWidth(); ++x)
            if (px.getPixelColour (x, y).getAlpha() > 0)
            {
                minX = std::min (minX, x); maxX = std::max (maxX, x);
                minY = std::min (minY, y); maxY = std::max (maxY, y);
            }
    // Ink wider than twice its height. An image with no ink leaves both spans at -1 - width or -1
    // - height and fails.
    EXPECT_GT (maxX - minX, 2 * (maxY - minY));
}

TEST (ResourceFiles, BackdropsAreOpaqueAndDark)
{
    // Index 4 is the first backdrop, so this covers the five backgrounds at indices 4 to 8.
    for (int i = 4; i < numImages; ++i)
    {
        const auto image = imageOf (table[i].resourceName);
        ASSERT_TRUE (image.isValid()) << table[i].fileName;

        const juce::Image::BitmapData px (image, juce::Image::BitmapData::readOnly);
        double brightness = 0.0;
        int samples = 0;
        // Samples every seventh pixel in each direction. Every sampled pixel must be fully opaque,
        // and the mean perceived brightness must stay under 0.15.
        for (int y = 0; y < image.getHeight(); y += 7)
        {
            for (int x = 0; x < image.getWidth(); x += 7)
            {
                const auto c = px.getPixelColour (x, y);
                EXPECT_EQ (c.getAlpha(), 255) << table[i].fileName;
                brightness += c.getPerceivedBrightness();
                ++samples;
            }
        }
        EXPECT_LT (brightness / samples, 0.15) << table[i].fileName;
    }
}

//==============================================================================
// The factory responses must sound like rooms: a smooth decay, a sensible spectrum, stereo width.

TEST (FactoryImpulseResponses, DecaySmoothly)
{
    // Splits each response into twelve equal windows. Integer division drops up to eleven trailing
    // samples; for Deep Space, 7178 / 12 = 598, so the last 2 samples are ignored.
    constexpr int numWindows = 12;

    for (int i = numImages; i < numEntries; ++i)
    {
        const auto& e = table[i];
        const auto ir = qvtest::decodeResource (e.resourceName);
        ASSERT_EQ (ir.getNumChannels(), 2) << e.fileName;

        // A window's energy is the sum of squared samples over both channels.
        const auto windowLength = ir.getNumSamples() / numWindows;
        std::array<double, numWindows> energy {};
        for (int w = 0; w < numWindows; ++w)
            for (int ch = 0; ch < 2; ++ch)
                for (int n = w * windowLength; n < (w + 1) * windowLength; ++n)
                    energy[(size_t) w] += juce::square ((double) ir.getSample (ch, n));

        // A build-up is allowed (some spaces bloom); from the loudest window on, every window
        // holds less energy than the one before, until it is below one 16-bit step.
        const auto silence = 2.0 * windowLength * juce::square (1.0 / 32768.0);
        // The window with the most energy must be one of the first three, so only a short build-up
        // is allowed.
        const auto loudest = (int) (std::max_element (energy.begin(), energy.end()) - energy.begin());
        EXPECT_LE (loudest, 2) << e.fileName << ": the energy peaks too late";
        for (int w = loudest + 1; w < numWindows; ++w)
            EXPECT_TRUE (energy[(size_t) w] < energy[(size_t) w - 1] || energy[(size_t) w - 1] <= silence)
                << e.fileName << ", window " << w << ": " << energy[(size_t) w] << " after " << energy[(size_t) w - 1];

        // The drop from the loudest to the last window in decibels; the floor of 1e-20 keeps a
        // silent last window from dividing by zero. The last window must be more than 40 dB down,
        // a power ratio above 10000.
        const auto totalDrop = 10.0 * std::log10 (energy[(size_t) loudest] / std::max (energy.back(), 1.0e-20));
        EXPECT_GT (totalDrop, 40.0) << e.fileName << ": does not die away";

        // It ends in silence, with no step: the last samples are all but zero.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT (std::abs (ir.getSample (ch, ir.getNumSamples() - 1)), 1.0e-3f) << e.fileName;

        // A sound level: the peak sits just under full scale, never clipped.
        EXPECT_GT (ir.getMagnitude (0, ir.getNumSamples()), 0.5f) << e.fileName;
        // getMagnitude over all samples takes the largest absolute value across both channels.
        EXPECT_LT (ir.getMagnitude (0, ir.getNumSamples()), 0.99f) << e.fileName;
    }
}

// Each response is assumed to have two channels here; DecaySmoothly is the test that asserts it.
TEST (FactoryImpulseResponses, HaveStereoWidth)
{
    for (int i = numImages; i < numEntries; ++i)
    {
        const auto& e = table[i];
        const auto ir = qvtest::decodeResource (e.resourceName);
        const auto* l = ir.getReadPointer (0);
        const auto* r = ir.getReadPointer (1);

        // The correlation of the two sides after the first 5 %, where the diffuse part lives.
        double ll = 0.0, rr = 0.0, lr = 0.0;
        // Starts at one twentieth of the length, skipping the direct sound and early part, and
        // accumulates the sums for a zero-lag normalised correlation of left and right.
        for (int n = ir.getNumSamples() / 20; n < ir.getNumSamples(); ++n)
        {
            ll += (double) l[n] * l[n];
            rr += (double) r[n] * r[n];
            lr += (double) l[n] * r[n];
        }
        // Near 1 means the sides are almost identical, and near 0 means they are unrelated.
        const auto correlation = lr / std::sqrt (ll * rr);

        // A cabinet is one source under two microphones: alike, but not the same.
        if (isCabinet (e))
            EXPECT_TRUE (correlation > 0.3 && correlation < 0.99) << e.fileName << ": correlation " << correlation;
        else
            EXPECT_LT (std::abs (correlation), 0.5) << e.fileName << ": too narrow, correlation " << correlation;

        // The two sides are about as loud as each other.
        EXPECT_NEAR (10.0 * std::log10 (ll / rr), 0.0, 3.0) << e.fileName;
    }
}

TEST (FactoryImpulseResponses, HaveASensibleSpectrum)
{
    // 2^16 = 65536 points, about 1.49 s at 44100 Hz. Longer responses are cut there and shorter
    // ones are zero-padded.
    constexpr int order = 16; // the first 1.5 s: where nearly all of the energy is
    juce::dsp::FFT fft (order);
    const auto size = fft.getSize();

    for (int i = numImages; i < numEntries; ++i)
    {
        const auto& e = table[i];
        const auto ir = qvtest::decodeResource (e.resourceName);
        // Twice the FFT size, because the in-place frequency-only transform needs that room; only
        // the first size entries get samples, as a mono mix of both sides.
        std::vector<float> data ((size_t) size * 2, 0.0f);
        for (int n = 0; n < std::min (size, ir.getNumSamples()); ++n)
            data[(size_t) n] = 0.5f * (ir.getSample (0, n) + ir.getSample (1, n));
        fft.performFrequencyOnlyForwardTransform (data.data());

        double total = 0.0, below40 = 0.0, above12k = 0.0, weighted = 0.0;
        // Bin 0 (DC) is skipped, and bins run up to Nyquist at size / 2. Each bin spans 44100 /
        // 65536, about 0.67 Hz, so below40 gathers roughly the first 59 bins.
        for (int k = 1; k <= size / 2; ++k)
        {
            const auto freq = k * 44100.0 / size;
            const auto power = juce::square ((double) data[(size_t) k]);
            total += power;
            weighted += power * freq;
            below40 += freq < 40.0 ? power : 0.0;
            above12k += freq > 12000.0 ? power : 0.0;
        }
        // The power-weighted mean frequency. It must lie between 600 and 4000 Hz, with under 5 %
        // of the power below 40 Hz and under 10 % above 12 kHz.
        const auto centroid = weighted / total;

        EXPECT_LT (below40 / total, 0.05) << e.fileName << ": rumble";
        EXPECT_LT (above12k / total, 0.10) << e.fileName << ": hiss";
        EXPECT_GT (centroid, 600.0) << e.fileName << ": muffled";
        EXPECT_LT (centroid, 4000.0) << e.fileName << ": harsh";
    }
}
