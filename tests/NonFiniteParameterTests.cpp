#include "HangGuard.h"
#include "OutputCeiling.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// A host may hand any parameter NaN or an infinity. Whatever it sends, the plug-in keeps sounding:
// NaN counts as the parameter's default, and an infinity as the end of the range it points to
// (JUCE limits those before the engine sees them).

using namespace qvtest;

namespace
{
constexpr int block = 256;

// Feeds silence until the engine holds the state's response and its crossfade is over, then
// clears it, so two instances start from the same state.
::testing::AssertionResult settle (ProcessorHarness& h)
{
    const auto arrived = qvtest::waitUntil ([&] { return h.processor.convolver.convolution.getCurrentIRSize() > 1; },
                                            [&]
                                            {
                                                h.run (silence (block));
                                                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                                            });
    if (! arrived)
        return ::testing::AssertionFailure() << "the response never reached the engine";
    h.run (silence (48000 / 10));
    h.processor.reset();
    return ::testing::AssertionSuccess();
}

void setNormalised (ProcessorHarness& h, int index, float value)
{
    h.processor.getParameters()[index]->setValueNotifyingHost (value);
}

::testing::AssertionResult finiteAndUnderTheCeiling (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! (std::abs (b.getSample (ch, i)) < outputCeiling))
                return ::testing::AssertionFailure() << "sample " << i << " of channel " << ch << " is " << b.getSample (ch, i);
    return ::testing::AssertionSuccess();
}
} // namespace

TEST (NonFiniteParameters, EveryParameterRecoversFromNaNAndInfinities)
{
    // The faulted instance and its twin, which is given what each bad value stands for instead.
    ProcessorHarness faulted (48000.0, block), twin (48000.0, block);
    for (auto* h : { &faulted, &twin })
    {
        h->set ("flton", 1.0f);
        h->set ("mod1src", 1.0f);
        h->set ("mod1dst", (float) qv::ModDest::Cutoff);
        h->set ("mod1amt", 0.3f);
        h->set ("mod2src", 1.0f);
        h->set ("mod2dst", (float) qv::ModDest::Output);
        h->set ("mod2amt", -0.2f);
        ASSERT_TRUE (settle (*h));
    }

    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        float value;
    } badValues[] { { "NaN", nan }, { "+Inf", inf }, { "-Inf", -inf } };

    // One smoother ramp: the longest is 0.06 s.
    const auto rampBlocks = (int) std::ceil (0.06 * 48000.0 / block);
    const auto input = pinkNoise (0.1f, block * (2 + rampBlocks + 2), 3);
    const auto& parameters = faulted.processor.getParameters();

    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto* param = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (param, nullptr);
        const auto previous = param->getValue();

        for (const auto& bad : badValues)
        {
            SCOPED_TRACE (param->getParameterID() + " set to " + bad.name);
            const auto standIn = std::isnan (bad.value) ? param->getDefaultValue() : (bad.value > 0.0f ? 1.0f : 0.0f);

            // Two blocks with the bad value, then the previous value again.
            setNormalised (faulted, index, bad.value);
            setNormalised (twin, index, standIn);
            juce::AudioBuffer<float> withBad (2, 2 * block), withBadTwin (2, 2 * block);
            for (int ch = 0; ch < 2; ++ch)
            {
                withBad.copyFrom (ch, 0, input, ch, 0, 2 * block);
                withBadTwin.copyFrom (ch, 0, input, ch, 0, 2 * block);
            }
            withBad = faulted.run (withBad);
            withBadTwin = twin.run (withBadTwin);
            ASSERT_TRUE (finiteAndUnderTheCeiling (withBad));

            setNormalised (faulted, index, previous);
            setNormalised (twin, index, previous);
            juce::AudioBuffer<float> after (2, input.getNumSamples() - 2 * block);
            for (int ch = 0; ch < 2; ++ch)
                after.copyFrom (ch, 0, input, ch, 2 * block, after.getNumSamples());
            const auto out = faulted.run (after), expected = twin.run (after);
            ASSERT_TRUE (finiteAndUnderTheCeiling (out));

            // From one ramp after the previous value came back, the two play alike.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = rampBlocks * block; i < out.getNumSamples(); ++i)
                    ASSERT_NEAR (out.getSample (ch, i), expected.getSample (ch, i), 1.0e-5f)
                        << "channel " << ch << ", sample " << i << " after the previous value came back";
        }
    }

    // Still sounding at the end.
    const auto last = faulted.run (input);
    EXPECT_GT (rms (last, 0, 0, last.getNumSamples()), 0.001);
}
