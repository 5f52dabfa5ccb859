// quorvel-demo-input: writes a short synthesised phrase (plucks, a kick and noise hits) to feed the demo render.
#include <JuceHeader.h>

#include "OutsideText.h"
#include "Platform.h"

#include <cmath>
#include <iostream>

// Writes 6 s of stereo 24-bit WAV at 48 kHz to the single path given. Exits with 2 on wrong
// arguments or a path it cannot write, otherwise with 0.
int main (int argc, char* argv[])
{
    juce::StringArray args;
    if (const auto problem = qv::readArguments (argc, argv, args); problem.isNotEmpty())
    {
        std::cerr << "quorvel-demo-input: " << problem << std::endl;
        return 2;
    }
    if (args.size() != 1)
    {
        std::cerr << "usage: quorvel-demo-input OUT.wav" << std::endl;
        return 2;
    }
    const auto named = qv::fileFromTypedPath (args[0]);
    if (! named)
    {
        std::cerr << "quorvel-demo-input: the current folder's path is not UTF-8 text: give OUT.wav from /" << std::endl;
        return 2;
    }

    constexpr double rate = 48000.0;
    // 288,000 frames.
    constexpr int length = (int) (rate * 6.0);
    juce::AudioBuffer<float> audio (2, length);
    audio.clear();
    // A fixed seed, so the noise hits and the whole file come out the same on every run.
    juce::Random random (20261213);

    // Plucked notes of a minor arpeggio, alternating slightly left and right.
    const float notes[] { 57, 60, 64, 67, 69, 64, 60, 62 };
    // 16 notes 0.3 s apart go twice through the eight-note list. Each rings for 0.6 s, so
    // neighbouring notes overlap.
    for (int i = 0; i < 16; ++i)
    {
        const auto start = (int) (i * rate * 0.3);
        // MIDI note number to Hz: note 57 gives 440 * 2^(-12/12) = 220 Hz.
        const auto hz = 440.0f * std::pow (2.0f, (notes[i % 8] - 69.0f) / 12.0f);
        // The left gain is 1 - pan: even notes are 0.65 left and 0.35 right, odd notes the
        // reverse.
        const auto pan = (i % 2 == 0) ? 0.35f : 0.65f;
        for (int n = 0; n < (int) (rate * 0.6) && start + n < length; ++n)
        {
            const auto t = (float) n / (float) rate;
            // A 7-per-second decay, times a linear rise over the first 48 samples (1 ms).
            const auto env = std::exp (-t * 7.0f) * std::min (1.0f, (float) n / 48.0f);
            const auto s = 0.3f * env * (std::sin (juce::MathConstants<float>::twoPi * hz * t)
                                         + 0.3f * std::sin (juce::MathConstants<float>::twoPi * 2.0f * hz * t));
            audio.addSample (0, start + n, s * (1.0f - pan));
            audio.addSample (1, start + n, s * pan);
        }
    }

    // A kick on every beat and a short noise hit on the off-beats.
    for (int beat = 0; beat < 12; ++beat)
    {
        // Beats fall 0.5 s apart, so 12 beats fill the 6 s.
        const auto start = (int) (beat * rate * 0.5);
        float phase = 0.0f;
        for (int n = 0; n < (int) (rate * 0.25) && start + n < length; ++n)
        {
            const auto t = (float) n / (float) rate;
            // The phase is summed sample by sample because the pitch keeps moving: it starts at
            // 165 Hz and falls towards 45 Hz.
            phase += juce::MathConstants<float>::twoPi * (45.0f + 120.0f * std::exp (-t * 30.0f)) / (float) rate;
            const auto s = 0.5f * std::exp (-t * 12.0f) * std::sin (phase);
            audio.addSample (0, start + n, s);
            audio.addSample (1, start + n, s);
        }
        // The hit lands 0.25 s after the beat, halfway to the next one. It lasts 50 ms, decays
        // with a 10 ms time constant and uses separate noise on each side.
        const auto hit = start + (int) (rate * 0.25);
        for (int n = 0; n < (int) (rate * 0.05) && hit + n < length; ++n)
        {
            const auto env = 0.15f * std::exp (-(float) n / (float) (rate * 0.01));
            audio.addSample (0, hit + n, env * (random.nextFloat() * 2.0f - 1.0f));
            audio.addSample (1, hit + n, env * (random.nextFloat() * 2.0f - 1.0f));
        }
    }

    const auto out = *named;
    // Deleted first, so the stream starts an empty file and does not add to an old one.
    out.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (out.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0) : nullptr);
    if (writer == nullptr)
    {
        std::cerr << "quorvel-demo-input: cannot write " << out.getFullPathName() << std::endl;
        return 2;
    }
    // The writer owns the stream once it exists.
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, length);
    return 0;
}
