#include "GateForecast.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvtest;

TEST (GateForecast, TellsWhatAGateOfOtherSettingsWouldHaveTakenFromTheSignal)
{
    // Drums (the two channels unlike) through a gate that has run on them all along: the mid's
    // power it passed over the last 0.4 s against what it was given, and the forecast of it from
    // those 0.4 s alone, taken in groups at 12 kHz; for gates that barely act, cut between the
    // hits or cut deep, and for the drums as they were kept and 12 dB quieter.
    constexpr double rate = 48000.0;
    const auto drums = drumsAndBass ((int) (2.0 * rate), rate);
    const struct
    {
        const char* what;
        qv::EnvelopeGate::Settings settings;
    } cases[] {
        { "a gate under every sound", { -60.0f, 0.1f, 60.0f, 1.0f, 30.0f, 0.9f } },
        { "a deep gate between hits", { -33.0f, 0.1f, 60.0f, 0.7f, 28.0f, 0.85f } },
        { "a slow, deep one", { -20.0f, 5.0f, 200.0f, 0.25f, 300.0f, 1.0f } },
        { "one over the drums' peaks", { -3.0f, 1.0f, 50.0f, 0.5f, 50.0f, 0.9f } },
    };
    for (const auto level : { 1.0f, 0.25f })
        for (const auto& c : cases)
        {
            const auto kept = (int) (0.3 * rate);
            qv::GateForecast forecast;
            forecast.prepare (rate);
            forecast.keep (drums.getReadPointer (0), drums.getReadPointer (1), kept);
            EXPECT_EQ (forecast.powerGain (c.settings, level), 0.0f) << "less than its history heard";
            forecast.keep (drums.getReadPointer (0, kept), drums.getReadPointer (1, kept), drums.getNumSamples() - kept);

            qv::EnvelopeGate gate;
            gate.prepare (rate);
            auto played = drums;
            played.applyGain (level);
            gate.process (played, played.getNumSamples(), true, c.settings);
            const auto from = drums.getNumSamples() - (int) (qv::GateForecast::historySeconds * rate);
            auto given = 0.0, passed = 0.0;
            for (int i = from; i < drums.getNumSamples(); ++i)
            {
                const auto in = 0.5 * level * (drums.getSample (0, i) + drums.getSample (1, i));
                const auto out = 0.5 * (played.getSample (0, i) + played.getSample (1, i));
                given += in * in;
                passed += out * out;
            }
            EXPECT_NEAR (10.0 * std::log10 (forecast.powerGain (c.settings, level)), 10.0 * std::log10 (juce::jmax (1.0e-6, passed / given)), 1.0)
                << c.what << " at " << level;
        }
}
