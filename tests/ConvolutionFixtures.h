#pragma once

#include "BinaryData.h"
#include "ConvolutionEngine.h"
#include "HangGuard.h"
#include "ProcessorHarness.h"
#include "TempFolder.h"
#include "WavFiles.h"

#include <array>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// What the convolution engine tests share: the responses they load (a unit impulse file, a factory
// room, the 8 s church, a 20 s user file), what either engine should play for each, and drivers.
namespace qvtest::convolution
{
using Conv = juce::dsp::Convolution;
using Kind = qv::ConvolutionEngine::Kind;
inline constexpr double rate = 48000.0;

// A scratch folder for the whole test program: the unit impulse and the 20 s user file.
inline const juce::File& scratchFolder()
{
    static const struct Folder
    {
        ~Folder() { folder.deleteRecursively(); }
        juce::File folder = qvtest::makeTempFolder ("quorvel-engine-test");
    } scratch;
    return scratch.folder;
}

inline juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double fileRate, int bits)
{
    auto file = scratchFolder().getChildFile (name);
    if (file.existsAsFile())
        return file;
    qvtest::writeWav (file, audio, fileRate, bits);
    return file;
}

inline juce::File unitImpulseFile()
{
    juce::AudioBuffer<float> impulse (2, 16);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, -0.5f);
    return writeWav ("unit.wav", impulse, rate, 32);
}

// 20 s of decaying noise, different on each side, at 44.1 kHz (so it is resampled too).
inline juce::File longUserFile()
{
    const auto fileRate = 44100.0;
    juce::AudioBuffer<float> audio (2, (int) (20.0 * fileRate));
    juce::Random random (5);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < audio.getNumSamples(); ++n)
            audio.setSample (ch, n, (0.01f + 0.8f * std::exp (-(float) n / (ch == 0 ? 30000.0f : 50000.0f)))
                                        * (random.nextFloat() * 2.0f - 1.0f));
    return writeWav ("long.wav", audio, fileRate, 24);
}

struct Response
{
    const char* name;
    const char* resource; // a factory response, or else
    juce::File (*file)();
};

inline const Response responses[] {
    { "unit", nullptr, unitImpulseFile },
    { "room", "Nice_Drum_Room_wav", nullptr },
    { "church", "St_Nicolaes_Church_wav", nullptr },
    { "user20s", nullptr, longUserFile },
};

inline void load (qv::ConvolutionEngine& engine, const Response& r)
{
    if (r.resource != nullptr)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (r.resource, size);
        engine.loadImpulseResponse (data, (size_t) size, Conv::Stereo::yes, Conv::Trim::yes, 0, Conv::Normalise::yes);
    }
    else
    {
        engine.loadImpulseResponse (r.file(), Conv::Stereo::yes, Conv::Trim::yes, 0, Conv::Normalise::yes);
    }
}

// What either engine should play: the response read, trimmed, resampled and normalised.
inline juce::AudioBuffer<float> readExpectedResponse (const Response& r)
{
    std::unique_ptr<juce::InputStream> stream;
    if (r.resource != nullptr)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (r.resource, size);
        stream = std::make_unique<juce::MemoryInputStream> (data, (size_t) size, false);
    }
    else
    {
        stream = r.file().createInputStream();
    }
    return qv::responseAtRate (qv::readImpulseSource (std::move (stream), 0, Conv::Stereo::yes, Conv::Trim::yes, Conv::Normalise::yes), rate);
}

inline const juce::AudioBuffer<float>& expectedResponse (const Response& r)
{
    static std::array<juce::AudioBuffer<float>, std::size (responses)> cache;
    auto& cached = cache[(size_t) (&r - responses)];
    if (cached.getNumSamples() == 0)
        cached = readExpectedResponse (r);
    return cached;
}

// Block sizes: a fixed size, or (0) sizes drawn from 1 to 1024, as hosts split blocks.
inline std::vector<int> blockSizes (int fixed, int total)
{
    std::vector<int> sizes;
    juce::Random random (17);
    for (int done = 0; done < total;)
    {
        const auto n = std::min (total - done, fixed > 0 ? fixed : 1 + random.nextInt (1024));
        sizes.push_back (n);
        done += n;
    }
    return sizes;
}

inline void run (qv::ConvolutionEngine& engine, juce::AudioBuffer<float>& audio, const std::vector<int>& sizes, int start = 0)
{
    for (auto n : sizes)
    {
        juce::dsp::AudioBlock<float> block (audio.getArrayOfWritePointers(), 2, (size_t) start, (size_t) n);
        engine.process (juce::dsp::ProcessContextReplacing<float> (block));
        start += n;
    }
}

// The gain that fits b to a best, and what is left, relative to a.
struct Fit
{
    double gain, error;
};

inline Fit fit (const float* a, const float* b, int n)
{
    double ab = 0.0, bb = 0.0, aa = 0.0;
    for (int i = 0; i < n; ++i)
    {
        ab += (double) a[i] * b[i];
        bb += (double) b[i] * b[i];
        aa += (double) a[i] * a[i];
    }
    const auto gain = bb > 0.0 ? ab / bb : 0.0;
    double rest = 0.0;
    for (int i = 0; i < n; ++i)
        rest += ((double) a[i] - gain * b[i]) * ((double) a[i] - gain * b[i]);
    return { gain, aa > 0.0 ? std::sqrt (rest / aa) : 1.0 };
}

inline int threadsOfThisProcess()
{
    return (int) juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

// Joined threads can take a moment to leave the process's list.
inline bool threadCountReturnsTo (int wanted)
{
    return waitUntil ([wanted] { return threadsOfThisProcess() == wanted; },
                      [] { std::this_thread::sleep_for (std::chrono::milliseconds (5)); });
}
} // namespace qvtest::convolution
