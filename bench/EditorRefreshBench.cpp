// The refresh timer's cost. One even tick (the every-tick feeds plus texts, enablement and lists)
// with nothing new and with every readout, ring and meter changing, in microseconds; and the
// editor's whole cost while open: a real window (under a display, e.g. xvfb-run) running its own
// timers and paints for five seconds while audio runs through the processor on another thread,
// as the message thread's CPU time in percent of one core. The argument is the scale in percent.
#include "BenchPresetLibrary.h"
#include "EditorSizing.h"
#include "PluginEditor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#if JUCE_LINUX
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); // JUCE's own event loop step
}
#endif

namespace
{
// The message loop as a host runs it: it waits for the next event. (JUCE's timed loop instead
// polls and sleeps a millisecond at a time, a thousand wake-ups a second that are not the editor's.)
void runMessageLoopFor (double ms)
{
   #if JUCE_LINUX
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
   #else
    juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) ms);
   #endif
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

void setReal (QuorvelAudioProcessor& p, const juce::String& id, float value)
{
    if (auto* parameter = p.apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A patch that keeps every feed busy: a curve on the cutoff, the sections and readouts on.
void busyPatch (QuorvelAudioProcessor& p)
{
    p.assignModulation (0, qv::ModDest::Cutoff, 0.5f);
    p.assignModulation (1, qv::ModDest::Drive, 0.4f);
    for (const auto* id : { "flton", "envon", "iron", "clip", "autolevel", "keyon" })
        setReal (p, id, 1.0f);
}

// Moves every knob and every published value: the next even tick finds all of them new.
void moveEverything (QuorvelAudioProcessorEditor& e, QuorvelAudioProcessor& p, int step)
{
    const auto phase = (step & 1) != 0 ? 0.3f : 0.7f;

    for (auto& knob : e.knobs)
        if (auto* parameter = p.apvts.getParameter (knob->paramID))
            parameter->setValueNotifyingHost (phase);

    for (auto& value : p.modulatedValues)
        value.store (phase);
    for (auto& playhead : p.curvePlayheads)
        playhead.store (phase);

    p.resonatorLevel.store (phase);
    p.outputLevel.store (phase);
    p.envelopeLevel.store (1.0f - phase);
    p.clipReductionDb.store (-3.0f * phase);
    p.levelCorrectionDb.store (2.0f * phase);
}

void refreshTick (benchmark::State& state, bool busy)
{
    BenchPresetLibrary library (0);
    auto& p = library.processor;
    const qv::EditorSizing::ScopedDisplayArea display ({ 0, 0, 8000, 5000 });
    p.setStateProperty ("uiScale", 1.0);
    busyPatch (p);

    QuorvelAudioProcessorEditor editor (p);
    for (int i = 0; i < 400; ++i)
        editor.timerCallback(); // the displays glide to rest

    int step = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (busy)
            moveEverything (editor, p, ++step);
        editor.timerCallback();   // the odd tick before
        state.ResumeTiming();

        editor.timerCallback();   // the even tick
    }
}

void editorRefreshIdleEvenTick (benchmark::State& state)
{
    refreshTick (state, false);
}

void editorRefreshBusyEvenTick (benchmark::State& state)
{
    refreshTick (state, true);
}

// Five seconds of an open window: its 16 ms refresh, the widgets' own timers and every paint
// they cause, on the message thread, with audio (noise through a busy patch: a curve on the
// cutoff, every section on) on another thread, or with the transport stopped (second argument 0).
void editorOpenWindowLoad (benchmark::State& state)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        state.SkipWithError ("needs a display (xvfb-run)");
        return;
    }

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    const auto audioRunning = state.range (1) != 0;

    BenchPresetLibrary library (0);
    auto& p = library.processor;
    const qv::EditorSizing::ScopedDisplayArea display ({ 0, 0, 8000, 5000 });
    p.setStateProperty ("uiScale", (double) state.range (0) / 100.0);
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
    busyPatch (p);

    for (auto _ : state)
    {
        // Without audio the host has stopped calling the processor: nothing the editor shows moves
        // but its own animations.
        std::atomic<bool> stop { false };
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random random (3);
            const auto start = std::chrono::steady_clock::now();

            for (long long n = 0; audioRunning && ! stop.load(); ++n)
            {
                std::this_thread::sleep_until (start + std::chrono::microseconds ((long long) (n * blockSize * 1.0e6 / sampleRate)));
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        block.setSample (ch, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
                p.processBlock (block, midi);
            }
        });

        auto editor = std::make_unique<QuorvelAudioProcessorEditor> (p);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500); // the window settles

        const auto cpuBefore = threadCpuSeconds();
        const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
        runMessageLoopFor (5000.0);
        const auto cpu = threadCpuSeconds() - cpuBefore;
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;

        stop.store (true);
        audio.join();
        editor->removeFromDesktop();
        editor.reset();

        state.SetIterationTime (wall);
        state.counters["corePercent"] = 100.0 * cpu / wall;
    }
}
} // namespace

BENCHMARK (editorRefreshIdleEvenTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorRefreshBusyEvenTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorOpenWindowLoad)->Args ({ 100, 1 })->Args ({ 200, 1 })->Args ({ 100, 0 })->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
