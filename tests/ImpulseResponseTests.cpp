#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "HangGuard.h"
#include "PluginProcessor.h"
#include "TempFolder.h"
#include "WavFiles.h"

#include <chrono>
#include <thread>

// The impulse-response bank of the processor: references, the name lists, and the engine it feeds.

namespace
{
const juce::String defaultRef = "factory:Block Inside";

juce::String stateRef (const QuorvelAudioProcessor& p)
{
    return p.apvts.state.getProperty ("irRef").toString();
}

// A scratch folder, removed with everything in it when the test ends.
struct ScratchFolder
{
    ScratchFolder()
        : folder (qvtest::makeTempFolder ("quorvel-ir-test"))
    {
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;
};

// A short, smoothly decaying stereo tone: something the engine keeps whole after trimming.
juce::AudioBuffer<float> decayingTone (int frames, double sampleRate)
{
    juce::AudioBuffer<float> audio (2, frames);
    for (int n = 0; n < frames; ++n)
    {
        const auto env = std::exp (-5.0 * n / frames);
        audio.setSample (0, n, (float) (0.8 * env * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * n / sampleRate)));
        audio.setSample (1, n, (float) (0.8 * env * std::sin (2.0 * juce::MathConstants<double>::pi * 660.0 * n / sampleRate)));
    }
    return audio;
}

// Runs silent blocks through the engine (which installs new responses only while processing)
// until its response has the wanted size; false only if it never comes.
bool waitForResponse (qv::ConvolutionEngine& engine, int blockSize, const std::function<bool (int)>& sizeIsWanted)
{
    juce::AudioBuffer<float> block (2, blockSize);
    const auto processSilence = [&]
    {
        block.clear();
        juce::dsp::AudioBlock<float> audio (block);
        engine.process (juce::dsp::ProcessContextReplacing<float> (audio));
    };

    processSilence();
    return qvtest::waitUntil ([&] { return sizeIsWanted (engine.getCurrentIRSize()); },
                              [&]
                              {
                                  std::this_thread::sleep_for (std::chrono::milliseconds (2));
                                  processSilence();
                              });
}

// The engine's answer to a unit impulse, once its crossfade to the new response is over.
juce::AudioBuffer<float> impulseAnswer (qv::ConvolutionEngine& engine, int blockSize, int length)
{
    // Faster than real time: as an offline render, so no partition of the response is late.
    engine.setNonRealtime (true);
    juce::AudioBuffer<float> block (2, blockSize);
    for (int i = 0; i < 64; ++i) // well past the engine's own crossfade
    {
        block.clear();
        juce::dsp::AudioBlock<float> audio (block);
        engine.process (juce::dsp::ProcessContextReplacing<float> (audio));
    }
    engine.reset();

    juce::AudioBuffer<float> answer (2, length);
    answer.clear();
    for (int start = 0; start < length; start += blockSize)
    {
        block.clear();
        if (start == 0)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, 0, 1.0f);
        juce::dsp::AudioBlock<float> audio (block);
        engine.process (juce::dsp::ProcessContextReplacing<float> (audio));
        const auto n = std::min (blockSize, length - start);
        for (int ch = 0; ch < 2; ++ch)
            answer.copyFrom (ch, start, block, ch, 0, n);
    }
    return answer;
}

// Normalised correlation at lag 0: 1 when the two have the same shape, whatever their gains.
double shapeMatch (const float* a, const float* b, int n)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int i = 0; i < n; ++i)
    {
        ab += (double) a[i] * b[i];
        aa += (double) a[i] * a[i];
        bb += (double) b[i] * b[i];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

} // namespace

//==============================================================================
TEST (FactoryImpulseNames, AreTheThirtyEightResponsesInNaturalOrder)
{
    const juce::StringArray expected {
        "Block Inside", "Bottle Hall", "Cement Blocks 1", "Cement Blocks 2", "Chateau de Logne, Outside",
        "Conic Long Echo Hall", "Deep Space", "Derlon Sanctuary", "Direct Cabinet N1", "Direct Cabinet N2",
        "Direct Cabinet N3", "Direct Cabinet N4", "Five Columns", "Five Columns Long", "French 18th Century Salon",
        "Going Home", "Greek 7 Echo Hall", "Highly Damped Large Room", "In The Silo", "In The Silo Revised",
        "Large Bottle Hall", "Large Long Echo Hall", "Large Wide Echo Hall", "Masonic Lodge", "Musikvereinsaal",
        "Narrow Bumpy Space", "Nice Drum Room", "On a Star", "Parking Garage", "Rays", "Right Glass Triangle",
        "Ruby Room", "Scala Milan Opera Hall", "Small Drum Room", "Small Prehistoric Cave", "St Nicolaes Church",
        "Trig Room", "Vocal Duo",
    };

    const auto& names = QuorvelAudioProcessor::factoryImpulseNames();
    EXPECT_EQ (names, expected);
    EXPECT_EQ (&names, &QuorvelAudioProcessor::factoryImpulseNames()) << "built once and kept";
}

TEST (Convolver, StartsWithNothingRequested)
{
    qv::Convolver convolver;
    EXPECT_TRUE (convolver.currentIrRef.isEmpty());
    EXPECT_FALSE (convolver.irLoaded);
    EXPECT_EQ (convolver.sampleRate, 48000.0);
    EXPECT_EQ (convolver.workBuffer.getNumChannels(), 0);
}

TEST (ImpulseRef, AFreshProcessorAsksForTheFirstFactoryResponse)
{
    QuorvelAudioProcessor p;
    EXPECT_EQ (p.currentIrRef(), defaultRef);
    EXPECT_TRUE (p.convolver.irLoaded);
    EXPECT_EQ (stateRef (p), defaultRef);
    EXPECT_TRUE (p.convolver.ironValue.exists());
    EXPECT_TRUE (p.convolver.irwidthValue.exists());
}

TEST (ImpulseRef, StateReferenceFallsBackToTheLegacyPath)
{
    QuorvelAudioProcessor p;
    p.apvts.state.setProperty ("irRef", "", nullptr);
    p.apvts.state.setProperty ("irPath", "/a/b.wav", nullptr);
    EXPECT_EQ (p.currentImpulseRefFromState(), "/a/b.wav");

    p.apvts.state.setProperty ("irRef", "factory:Rays", nullptr);
    EXPECT_EQ (p.currentImpulseRefFromState(), "factory:Rays");

    p.apvts.state.removeProperty ("irRef", nullptr);
    p.apvts.state.removeProperty ("irPath", nullptr);
    EXPECT_EQ (p.currentImpulseRefFromState(), "");
}

TEST (ImpulseRef, LoadsEachFormOfReference)
{
    ScratchFolder scratch;
    const auto good = scratch.file ("good.wav");
    ASSERT_TRUE (qvtest::writeWav (good, decayingTone (2000, 44100.0), 44100.0, 16));
    const auto undecodable = scratch.file ("noise.wav");
    undecodable.replaceWithText ("this is not audio, whatever its name says");
    const auto empty = scratch.file ("empty.wav");
    ASSERT_TRUE (qvtest::writeWav (empty, juce::AudioBuffer<float> (2, 0), 44100.0, 16));
    const auto folder = scratch.file ("sub");
    folder.createDirectory();
    const auto missing = scratch.file ("gone.wav");

    const auto fileRef = [] (const juce::File& f) { return "file:" + f.getFullPathName(); };
    const juce::String unchanged = "<unchanged>";

    struct Case
    {
        juce::String ref;
        juce::String engineRef; // the request handed to the engine, or unchanged
        juce::String savedRef;  // "irRef" afterwards, or unchanged
    };

    const Case cases[] {
        { "factory:Rays", "factory:Rays", "factory:Rays" },                                  // exact resource name
        { "factory:Chateau de Logne, Outside", "factory:Chateau de Logne, Outside",
          "factory:Chateau de Logne, Outside" },                                             // found by the file-name scan
        { "factory:rays", "factory:rays", "factory:rays" },                                  // lower case: scan, kept as given
        { "factory:No Such Hall", unchanged, unchanged },                                    // unknown name
        { "factory:KIRU-trs", unchanged, unchanged },                                        // an image is never a response
        { "factory:master_bg", unchanged, unchanged },
        { "factory:", unchanged, unchanged },
        { "", unchanged, unchanged },                                                        // empty
        { fileRef (good), fileRef (good), fileRef (good) },                                  // user file
        { good.getFullPathName(), fileRef (good), fileRef (good) },                          // bare absolute path
        { fileRef (missing), unchanged, unchanged },                                         // missing: the state keeps its response
        { fileRef (folder), unchanged, unchanged },                                          // a folder
        { fileRef (undecodable), unchanged, unchanged },                                     // not audio: as missing
        { fileRef (empty), unchanged, unchanged },                                           // no length: as missing
        { "file:good.wav", unchanged, unchanged },                                           // relative paths are refused
        { "good.wav", unchanged, unchanged },
        { "file:~/good.wav", unchanged, unchanged },
        { "./good.wav", unchanged, unchanged },
    };

    for (const auto& c : cases)
    {
        QuorvelAudioProcessor p;
        EXPECT_EQ (p.loadImpulseRef (c.ref), c.engineRef != unchanged) << "ref \"" << c.ref << '"';

        EXPECT_EQ (p.currentIrRef(), c.engineRef == unchanged ? defaultRef : c.engineRef) << "ref \"" << c.ref << '"';
        EXPECT_EQ (stateRef (p), c.savedRef == unchanged ? defaultRef : c.savedRef) << "ref \"" << c.ref << '"';
        EXPECT_TRUE (p.convolver.irLoaded) << "never cleared";
    }
}

// A load that fails left what played and what was saved apart: the window kept showing and
// playing the good response while the state named the broken file, so the next save, or closing
// and reopening the window, lost the good one.
TEST (ImpulseRef, AFileThatDoesNotLoadLeavesTheSavedResponseAsItWas)
{
    ScratchFolder scratch;
    const auto good = scratch.file ("A Good Room.wav");
    ASSERT_TRUE (qvtest::writeWav (good, decayingTone (1000, 48000.0), 48000.0, 16));
    const auto broken = scratch.file ("B Broken.wav");
    juce::MemoryBlock noise (4096);
    juce::Random (7).fillBitsRandomly (noise.getData(), noise.getSize());
    ASSERT_TRUE (broken.replaceWithData (noise.getData(), noise.getSize()));

    for (const auto& bad : { broken, scratch.file ("gone.aif"), scratch.file ("") })
    {
        QuorvelAudioProcessor p;
        ASSERT_TRUE (p.loadImpulseResponse (good));
        EXPECT_FALSE (p.loadImpulseResponse (bad)) << bad.getFullPathName();
        EXPECT_FALSE (p.loadImpulseRef ("file:" + bad.getFullPathName())) << bad.getFullPathName();
        EXPECT_EQ (p.currentIrRef(), "file:" + good.getFullPathName()) << "the engine keeps the last good file";
        EXPECT_EQ (stateRef (p), "file:" + good.getFullPathName()) << "and so does the state";

        // What a host saves now restores the good response.
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        QuorvelAudioProcessor restored;
        restored.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (restored.currentIrRef(), "file:" + good.getFullPathName());
    }

    // A restored state still names its response when the file is missing: the project may come
    // from another machine, and the file may come back.
    QuorvelAudioProcessor source;
    source.apvts.state.setProperty ("irRef", "file:" + scratch.file ("gone.wav").getFullPathName(), nullptr);
    juce::MemoryBlock saved;
    source.getStateInformation (saved);
    QuorvelAudioProcessor p;
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (stateRef (p), "file:" + scratch.file ("gone.wav").getFullPathName());
    EXPECT_EQ (p.currentIrRef(), defaultRef);
}

// JUCE's WAV reader never gets past a frame of more than 5760 bytes: reading such a file would hang
// the loader thread, and then the plug-in's teardown. It counts as a file that does not read as audio.
TEST (ImpulseRef, AFileWithFramesTooLargeToReadIsRefused)
{
    ScratchFolder scratch;
    qvtest::WavFile wide;
    wide.channels = 2000;
    wide.bits = 32;
    wide.framesHeld = 2;
    const auto file = scratch.file ("wide.wav");
    ASSERT_TRUE (wide.writeTo (file));

    const auto source = qv::readImpulseSource (file.createInputStream(), 0, juce::dsp::Convolution::Stereo::yes,
                                               juce::dsp::Convolution::Trim::yes, juce::dsp::Convolution::Normalise::yes);
    EXPECT_FALSE (source.isValid());

    QuorvelAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.loadImpulseResponse (file);
    EXPECT_EQ (p.currentIrRef(), defaultRef) << "the engine keeps its response";
    EXPECT_EQ (stateRef (p), defaultRef) << "and the state names it still";
    p.releaseResources();
}

//==============================================================================
TEST (AllImpulseRefs, AreTheFactoryResponsesWhenTheStateNamesOne)
{
    QuorvelAudioProcessor p;
    p.apvts.state.setProperty ("irRef", "factory:Rays", nullptr);

    const auto refs = p.allImpulseRefs();
    ASSERT_EQ (refs.size(), 38);
    for (int i = 0; i < 38; ++i)
        EXPECT_EQ (refs[i], "factory:" + QuorvelAudioProcessor::factoryImpulseNames()[i]);
}

TEST (AllImpulseRefs, AddTheAudioFilesBesideTheCurrentFile)
{
    ScratchFolder scratch;
    // Mixed files: audio by extension (decodable or not), other files, a folder with audio inside,
    // and two names that differ only in case, which must come out in a fixed order.
    for (const auto* name : { "c.wav", "D.aif", "e.txt", "f.aiff", "b.flac", "a.wav", "A.wav", "notes" })
        scratch.file (name).replaceWithText ("x");
    scratch.file ("sub").createDirectory();
    scratch.file ("sub").getChildFile ("inner.wav").replaceWithText ("x");
    // A link is not followed out of the folder.
    ASSERT_TRUE (scratch.file ("sub").getChildFile ("inner.wav").createSymbolicLink (scratch.file ("linked.wav"), true));

    QuorvelAudioProcessor p;
    p.apvts.state.setProperty ("irRef", "file:" + scratch.file ("c.wav").getFullPathName(), nullptr);

    const auto refs = p.allImpulseRefs();
    ASSERT_EQ (refs.size(), 38 + 6);
    EXPECT_EQ (refs[0], defaultRef);

    juce::StringArray users;
    for (int i = 38; i < refs.size(); ++i)
        users.add (refs[i].fromFirstOccurrenceOf ("file:", false, false));
    const juce::StringArray expected { scratch.file ("A.wav").getFullPathName(), scratch.file ("a.wav").getFullPathName(),
                                       scratch.file ("b.flac").getFullPathName(), scratch.file ("c.wav").getFullPathName(),
                                       scratch.file ("D.aif").getFullPathName(), scratch.file ("f.aiff").getFullPathName() };
    EXPECT_EQ (users, expected);
    EXPECT_EQ (p.allImpulseRefs(), refs) << "the same folder gives the same list";

    // The current file gone: its folder is still listed. The folder gone: factory only.
    p.apvts.state.setProperty ("irRef", "file:" + scratch.file ("gone.wav").getFullPathName(), nullptr);
    EXPECT_EQ (p.allImpulseRefs().size(), 38 + 6);
    p.apvts.state.setProperty ("irRef", "file:" + scratch.file ("nowhere/c.wav").getFullPathName(), nullptr);
    EXPECT_EQ (p.allImpulseRefs().size(), 38);

    // The legacy path counts when irRef is empty, but only as a "file:" reference.
    p.apvts.state.setProperty ("irRef", "", nullptr);
    p.apvts.state.setProperty ("irPath", scratch.file ("c.wav").getFullPathName(), nullptr);
    EXPECT_EQ (p.allImpulseRefs().size(), 38);

    // A relative path never resolves against the working folder.
    const juce::File cwd = juce::File::getCurrentWorkingDirectory();
    scratch.folder.setAsCurrentWorkingDirectory();
    p.apvts.state.setProperty ("irRef", "file:c.wav", nullptr);
    EXPECT_EQ (p.allImpulseRefs().size(), 38);
    cwd.setAsCurrentWorkingDirectory();
}

//==============================================================================
TEST (ImpulseRefEngine, ALoadedFactoryResponseConvolves)
{
    constexpr int blockSize = 256;
    QuorvelAudioProcessor p;
    auto& engine = p.convolver.convolution;
    engine.prepare ({ 44100.0, (juce::uint32) blockSize, 2 });

    p.loadImpulseRef ("factory:Direct Cabinet N3");
    const auto expected = qvtest::decodeResource ("Direct_Cabinet_N3_wav");

    // The engine loads on its own thread: wait for the cabinet (not the longer default room).
    ASSERT_TRUE (waitForResponse (engine, blockSize, [&] (int size) { return size > 1000 && size <= expected.getNumSamples(); }))
        << "the response never reached the engine; its size is " << engine.getCurrentIRSize();

    const auto answer = impulseAnswer (engine, blockSize, expected.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_GT (shapeMatch (answer.getReadPointer (ch), expected.getReadPointer (ch), expected.getNumSamples()), 0.99)
            << "channel " << ch << " is not the cabinet's response";
}

TEST (ImpulseRefEngine, AUserFileConvolvesAndIsCutAtTwentySeconds)
{
    constexpr int blockSize = 512;
    constexpr double rate = 8000.0; // a low rate keeps a 25 s file small and the engine quick
    ScratchFolder scratch;

    // 25 s of decaying noise that never reaches silence, so trimming keeps its whole length.
    juce::AudioBuffer<float> audio (1, (int) (25.0 * rate));
    juce::Random random (7);
    for (int n = 0; n < audio.getNumSamples(); ++n)
        audio.setSample (0, n, (0.02f + 0.5f * std::exp (-(float) n / 4000.0f)) * (random.nextFloat() * 2.0f - 1.0f));
    const auto file = scratch.file ("long.wav");
    ASSERT_TRUE (qvtest::writeWav (file, audio, rate, 16));

    QuorvelAudioProcessor p;
    auto& engine = p.convolver.convolution;
    engine.prepare ({ rate, (juce::uint32) blockSize, 2 });
    p.loadImpulseRef ("file:" + file.getFullPathName());
    EXPECT_EQ (p.currentIrRef(), "file:" + file.getFullPathName());

    const auto twentySeconds = (int) (20.0 * rate);
    ASSERT_TRUE (waitForResponse (engine, blockSize, [&] (int size) { return size > 100000; }))
        << "the file never reached the engine; its size is " << engine.getCurrentIRSize();
    EXPECT_EQ (engine.getCurrentIRSize(), twentySeconds);

    // The mono file plays on both sides, shaped as written.
    const auto answer = impulseAnswer (engine, blockSize, 4096);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_GT (shapeMatch (answer.getReadPointer (ch), audio.getReadPointer (0), 4096), 0.99) << "channel " << ch;
}
