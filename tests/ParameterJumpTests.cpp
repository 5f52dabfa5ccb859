#include "ModDest.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iomanip>
#include <sstream>

// Hosts jump parameters (stepped automation, preset and patch changes) and the dice are pressed
// while a loop plays: no such jump may click. A 220 Hz sine at -12 dBFS plays through a fresh
// processor; one change comes at 1 s, and the next 50 ms are searched for the largest step from one
// sample to the next, against the largest step a sine at 220 Hz of the local peak level makes.
// Smooth audio scores about 1; a discontinuity scores far above.

using namespace qvtest;

namespace
{
constexpr double rate = 48000.0;
constexpr int hostBlock = 256;
constexpr double toneHz = 220.0;
constexpr int jumpAt = (48000 + hostBlock - 1) / hostBlock * hostBlock; // the first block from 1 s on
constexpr int searched = 2400;         // 50 ms
constexpr int peakReach = 240;         // the local peak: within 5 ms either side
constexpr double clickLimit = 3.0;
constexpr double bendLimit = 6.0;
constexpr int settledAfter = 24000; // 0.5 s: every fade and glide has ended

juce::AudioBuffer<float> tone (int length)
{
    return sine (toneHz, std::pow (10.0f, -12.0f / 20.0f), rate, length);
}

// Renders the tone in host blocks: `before` runs first, `change` at the jump; `after` samples
// follow the jump. A `first` change (when given) comes `earlier` samples before the jump.
template <typename Before, typename Change>
juce::AudioBuffer<float> playWithJump (Before&& before, Change&& change, int after = searched + peakReach, int earlier = 0,
                                       const std::function<void (QuorvelAudioProcessor&)>& first = {})
{
    ProcessorHarness h (rate, hostBlock);
    before (h.processor);

    auto audio = tone (jumpAt + after);
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += hostBlock)
    {
        if (first && start == jumpAt - earlier)
            first (h.processor);
        if (start == jumpAt)
            change (h.processor);
        const auto length = juce::jmin (hostBlock, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        h.processor.processBlock (block, midi);
    }
    return audio;
}

// The worst step in the 50 ms from `from` (the jump), as a multiple of the steepest step of a
// 220 Hz sine at the local peak. Stretches quieter than -80 dBFS around are silence, not a click.
double clickIndex (const juce::AudioBuffer<float>& out, int from = jumpAt)
{
    const auto sineStep = 2.0 * std::sin (juce::MathConstants<double>::pi * toneHz / rate);
    auto worst = 0.0;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
    {
        const auto* x = out.getReadPointer (ch);
        for (int i = from; i < from + searched; ++i)
        {
            auto local = 0.0f;
            for (int j = i - peakReach; j <= i + peakReach; ++j)
                local = juce::jmax (local, std::abs (x[j]));
            if (local < 1.0e-4f)
                continue;
            worst = juce::jmax (worst, std::abs ((double) x[i] - x[i - 1]) / (local * sineStep));
        }
    }
    return worst;
}

// What the tone scores over [from, to) where nothing changes: what a patch makes on its own.
double scoreAlone (const juce::AudioBuffer<float>& out, int from, int to)
{
    auto worst = 0.0;
    for (; from + searched + peakReach < to; from += searched)
        worst = juce::jmax (worst, clickIndex (out, from));
    return worst;
}

// The steepest bend (second difference) within 50 ms from `from`, the largest of the channels.
double steepestBend (const juce::AudioBuffer<float>& out, int from)
{
    auto steepest = 0.0;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
    {
        const auto* x = out.getReadPointer (ch);
        for (int i = from; i < from + searched; ++i)
            steepest = juce::jmax (steepest, std::abs ((double) x[i] - 2.0 * x[i - 1] + x[i - 2]));
    }
    return steepest;
}

// How far the 50 ms after the jump bend more steeply than the sound before the jump and the sound
// it settles to (50 ms from settledAt). A fade or glide bends the tone at its corners, by its change
// over its length: a 10 ms fade bends a 220 Hz tone about as much as the tone bends itself, a 1 ms
// one ten times as much, which a listener hears as a click even where the step is no larger than
// the tone's own (the click index cannot tell them apart).
double transientBend (const juce::AudioBuffer<float>& out, int settledAt)
{
    const auto steady = juce::jmax (steepestBend (out, jumpAt - searched), steepestBend (out, settledAt));
    return steady > 0.0 ? steepestBend (out, jumpAt) / steady : 0.0;
}

// The peak over 5 ms (a period of the tone and a little) from `from`, the largest of the channels.
float peakOver (const juce::AudioBuffer<float>& out, int from)
{
    return out.getMagnitude (from, 240);
}

// How far, in dB, the level strays from the level it settles to (at settledAt) from 10 ms after
// the jump until then.
double levelStrayDb (const juce::AudioBuffer<float>& out, int settledAt)
{
    const auto steady = peakOver (out, settledAt);
    auto worst = 0.0;
    for (int from = jumpAt + 480; from < settledAt; from += 24)
        worst = juce::jmax (worst, std::abs ((double) juce::Decibels::gainToDecibels (peakOver (out, from) / steady, -200.0f)));
    return worst;
}

std::string show (double index)
{
    std::ostringstream s;
    s << std::fixed << std::setprecision (2) << index;
    return s.str();
}

juce::RangedAudioParameter& parameterAt (QuorvelAudioProcessor& p, int index)
{
    return *dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]);
}

// The end of the range farther from the default, normalised.
float farEnd (const juce::RangedAudioParameter& param)
{
    return param.getDefaultValue() >= 0.5f ? 0.0f : 1.0f;
}
} // namespace

namespace
{
using StageSettings = std::vector<std::pair<juce::String, float>>;

// Curve n's or row n's number, from an ID such as "c3rate" or "mod10amt"; 0 for other IDs.
int numberIn (const juce::String& id, const juce::String& prefix)
{
    if (! id.startsWith (prefix) || ! juce::CharacterFunctions::isDigit (id[prefix.length()]))
        return 0;
    return id.substring (prefix.length()).getIntValue();
}

// The stage a parameter acts on, and what it must be set to before the jump for the jump to be
// heard: with the defaults the filter, the envelope, the response, the curves and the rows are
// all off, and most jumps would change nothing at all. The envelope's threshold is swept by a fast
// curve across the tone's level, so that the gate opens and closes and its times count; curves and
// rows are routed to the tuning, and the gate is on at half depth for rows sent to its depth.
StageSettings stageFor (const juce::String& id)
{
    // The cut-off at the tone, so that every type shapes it differently. The notch leaves the
    // output near silent, which the automatic level would raise by 18 dB and then glide back from
    // at the switch (its own test): off, the type's crossfade alone shapes the jump.
    if (id == "flttype")
        return { { "flton", 1.0f }, { "fltfreq", (float) toneHz }, { "autolevel", 0.0f } };
    if (id.startsWith ("flt") && id != "flton")
        return { { "flton", 1.0f } };
    if (id == "envon") // held at a sustain below 1, the tone is turned down once the gate is on
        return { { "envs", 0.5f } };
    if (id.startsWith ("env"))
        return { { "envon", 1.0f }, { "envs", 0.5f }, { "envd", 10.0f }, { "c1rate", 0.1f }, { "mod1src", 1.0f },
                 { "mod1dst", (float) qv::ModDest::EnvThreshold }, { "mod1amt", 1.0f } };
    if (id.startsWith ("ir") && id != "iron")
        return { { "iron", 1.0f } };
    if (id == "clip") // the knee bends only what passes 0.85
        return { { "output", 12.0f }, { "autolevel", 0.0f } };
    if (const auto n = numberIn (id, "c"); n > 0)
        return { { "c" + juce::String (n) + "rate", 0.05f }, { "mod1src", (float) n },
                 { "mod1dst", (float) qv::ModDest::Cutoff }, { "mod1amt", 0.5f } };
    if (const auto n = numberIn (id, "mod"); n > 0)
    {
        // The gate on, so that a row sent to its depth is heard too.
        const auto row = "mod" + juce::String (n);
        return { { "c1rate", 0.05f }, { "envon", 1.0f }, { "envs", 0.5f }, { "envdepth", 0.5f }, { row + "src", 1.0f },
                 { row + "dst", (float) qv::ModDest::Cutoff }, { row + "amt", 0.5f } };
    }
    return {};
}

// Parameters that no jump may change while the transport stands still: nothing reads the pad, the
// gate restarts its attack on every opening whatever Env Retrigger says, and a curve's trigger acts
// only when the transport starts.
bool changesNothingHere (const juce::String& id)
{
    return id == "padx" || id == "pady" || id == "envretrig" || (numberIn (id, "c") > 0 && id.endsWith ("trig"));
}

// A switch or a choice changes its stage at once, which only a crossfade of fixed length hides.
bool isSwitch (const juce::RangedAudioParameter& param)
{
    return dynamic_cast<const juce::AudioParameterBool*> (&param) != nullptr
        || dynamic_cast<const juce::AudioParameterChoice*> (&param) != nullptr;
}

const char* familyOf (const juce::String& id)
{
    if (id.startsWith ("flt"))
        return "filter";
    if (id.startsWith ("env"))
        return "envelope";
    if (id.startsWith ("ir"))
        return "response";
    if (numberIn (id, "c") > 0)
        return "curves";
    if (numberIn (id, "mod") > 0)
        return "rows";
    return "chain";
}

// Every parameter of a family jumps to the far end of its range, and from there back to its
// default, with its stage on: no jump clicks, and each changes the output over the 0.25 s that
// follow (but those that change nothing here).
void jumpEveryParameterOf (const char* family)
{
    constexpr int heard = 12000;
    auto worst = 0.0;
    juce::String worstJump;
    int jumps = 0;

    ProcessorHarness named;
    const auto count = (int) named.processor.getParameters().size();
    ASSERT_EQ (count, 105);
    for (int index = 0; index < count; ++index)
    {
        const auto id = parameterAt (named.processor, index).paramID;
        if (juce::String (familyOf (id)) != family)
            continue;

        for (const auto back : { false, true })
        {
            // Back: the parameter starts at its far end and jumps to its default.
            auto before = [index, back, &id] (QuorvelAudioProcessor& p)
            {
                for (const auto& [stage, value] : stageFor (id))
                    setParam (p, stage, value);
                if (back)
                    parameterAt (p, index).setValueNotifyingHost (farEnd (parameterAt (p, index)));
            };
            const auto out = playWithJump (before,
                                           [index, back] (QuorvelAudioProcessor& p)
                                           {
                                               auto& param = parameterAt (p, index);
                                               param.setValueNotifyingHost (back ? param.getDefaultValue() : farEnd (param));
                                           },
                                           heard);
            const auto unchanged = playWithJump (before, [] (QuorvelAudioProcessor&) {}, heard);
            ++jumps;

            const auto jump = id + (back ? " back to its default" : " to the far end of its range");
            const auto clicks = clickIndex (out);
            EXPECT_LE (clicks, clickLimit) << jump;
            // A switch is heard at once but for its crossfade: one cut short bends the tone.
            if (isSwitch (parameterAt (named.processor, index)))
            {
                EXPECT_LE (transientBend (out, jumpAt + heard - searched - peakReach), bendLimit)
                    << jump << ": a crossfade much shorter than it should be";
            }
            if (clicks > 1.5)
                std::cout << "[          ] " << jump << ": click index " << show (clicks) << "\n";
            if (clicks > worst)
            {
                worst = clicks;
                worstJump = jump;
            }

            auto changed = false;
            for (int ch = 0; ch < out.getNumChannels() && ! changed; ++ch)
                for (int i = jumpAt; i < out.getNumSamples() && ! changed; ++i)
                    changed = out.getSample (ch, i) != unchanged.getSample (ch, i);
            EXPECT_EQ (changed, ! changesNothingHere (id)) << jump << (changed ? " changed the output" : " changed nothing");
        }
    }
    EXPECT_GT (jumps, 0);
    std::cout << "[          ] worst: " << worstJump << ", click index " << show (worst) << "\n";
}
} // namespace

// Hosts jump parameters (stepped automation, preset changes): no jump may click.
TEST (ParameterJump, ChainParametersJumpWithoutClicks) { jumpEveryParameterOf ("chain"); }
TEST (ParameterJump, FilterParametersJumpWithoutClicks) { jumpEveryParameterOf ("filter"); }
TEST (ParameterJump, EnvelopeParametersJumpWithoutClicks) { jumpEveryParameterOf ("envelope"); }
TEST (ParameterJump, ResponseParametersJumpWithoutClicks) { jumpEveryParameterOf ("response"); }
TEST (ParameterJump, CurveParametersJumpWithoutClicks) { jumpEveryParameterOf ("curves"); }
TEST (ParameterJump, RowParametersJumpWithoutClicks) { jumpEveryParameterOf ("rows"); }

TEST (ParameterJump, ADiceRollWithAudioRunningDoesNotClick)
{
    // Among these rolls are ones that switch the envelope on (seed 20) and the filter on with a
    // high-pass far above the tone (seeds 15 and 34). A roll clicks when its score is over 3 and
    // over 1.5 times the worst the new patch scores on its own once it plays (seed 23's resonant
    // patch scores 15 with no change at all).
    constexpr int played = 2 * 48000;
    auto worst = 0.0;
    for (int seed = 1; seed <= 40; ++seed)
    {
        const auto out = playWithJump ([seed] (QuorvelAudioProcessor& p) { p.seedDice (seed); },
                                       [] (QuorvelAudioProcessor& p) { p.randomisePatch(); }, played);
        const auto own = scoreAlone (out, jumpAt + played / 8, jumpAt + played);

        const auto clicks = clickIndex (out);
        EXPECT_TRUE (clicks <= clickLimit || clicks <= 1.5 * own)
            << "roll with seed " << seed << ": click index " << show (clicks) << ", the patch alone " << show (own);
        worst = juce::jmax (worst, clicks / juce::jmax (1.0, own));
    }
    std::cout << "[          ] worst roll against its patch alone: " << show (worst) << "\n";
}

TEST (ParameterJump, ARollThatFollowsAnotherWithinMillisecondsDoesNotClick)
{
    // The second roll comes while the first one's loops crossfade to loops that heard the input
    // before it. When the second roll cut that crossfade short, seed 32's second roll, 16 ms after
    // the first, clicked: index 9.6, against 1.1 with the new loops left to ring in from rest.
    constexpr int played = 2 * 48000, apart = 3 * hostBlock;
    for (int seed = 1; seed <= 40; ++seed)
    {
        const auto out = playWithJump ([seed] (QuorvelAudioProcessor& p) { p.seedDice (seed); },
                                       [] (QuorvelAudioProcessor& p) { p.randomisePatch(); }, played, apart,
                                       [] (QuorvelAudioProcessor& p) { p.randomisePatch(); });
        const auto own = scoreAlone (out, jumpAt + played / 8, jumpAt + played);
        const auto clicks = clickIndex (out);
        EXPECT_TRUE (clicks <= clickLimit || clicks <= 1.5 * own)
            << "rolls with seed " << seed << ": click index " << show (clicks) << ", the patch alone " << show (own);
    }
}

TEST (ParameterJump, RollsAndHistoryStepsOnAPlayingProcessorDoNotClick)
{
    // One processor plays the tone while the dice roll every 2 s, then the history is stepped back
    // and forth, as a user auditions patches over a loop. Each change follows a patch that has
    // played for a while (curves running, levels corrected), not the default one. A change clicks
    // when its 50 ms score over 3 and over 1.5 times the worst the new patch scores on its own
    // while it plays (resonant, driven or filtered patches score above 1 with no change at all).
    constexpr int rolls = 16, steps = 4;
    constexpr int period = 2 * 48000;
    constexpr int changes = rolls + 2 * steps;
    const auto length = (changes + 1) * period;

    ProcessorHarness h (rate, hostBlock);
    h.processor.seedDice (7);
    auto audio = tone (length);
    juce::MidiBuffer midi;
    for (int start = 0, change = 0; start < length; start += hostBlock)
    {
        if (start > 0 && start % period == 0)
        {
            if (change < rolls)
                h.processor.randomisePatch();
            else if (change < rolls + steps)
                EXPECT_TRUE (h.processor.undoPatch());
            else
                EXPECT_TRUE (h.processor.redoPatch());
            ++change;
        }
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, hostBlock);
        h.processor.processBlock (block, midi);
    }

    auto worst = 0.0;
    for (int change = 1; change <= changes; ++change)
    {
        const auto at = change * period;
        const auto own = scoreAlone (audio, at + period / 8, at + period);

        const auto clicks = clickIndex (audio, at);
        const auto what = change <= rolls ? "roll " + std::to_string (change)
                                          : (change <= rolls + steps ? "undo " : "redo ") + std::to_string (change);
        EXPECT_TRUE (clicks <= clickLimit || clicks <= 1.5 * own) << what << ": click index " << show (clicks)
                                                                  << ", the patch alone " << show (own);
        worst = juce::jmax (worst, clicks / juce::jmax (1.0, own));
    }
    std::cout << "[          ] worst change against its patch alone: " << show (worst) << "\n";
}

TEST (ParameterJump, APatchChangeKeepsTheLevelOfADrySignalBothPatchesPass)
{
    // Two patches with the resonator mixed out and no filter pass the tone alike; a change from
    // one to the other (here a restored state, as a preset load) crossfades their chains. The
    // outgoing chain was dropped to a fifth within a millisecond while the new one faded in over
    // ten: the tone dipped by 13 dB.
    juce::MemoryBlock other;
    {
        QuorvelAudioProcessor p;
        setParam (p, "mix", 0.0f);
        setParam (p, "cutoff", 1200.0f);
        p.getStateInformation (other);
    }
    const auto out = playWithJump ([] (QuorvelAudioProcessor& p) { setParam (p, "mix", 0.0f); },
                                   [&other] (QuorvelAudioProcessor& p)
                                   { ASSERT_TRUE (p.restoreState (other.getData(), (int) other.getSize())); });

    // The peak over each 5 ms against the peak before.
    const auto before = peakOver (out, jumpAt - 480);
    auto lowest = before;
    for (int from = jumpAt; from + 240 <= jumpAt + searched; from += 24)
        lowest = juce::jmin (lowest, peakOver (out, from));
    EXPECT_GT (juce::Decibels::gainToDecibels (lowest / before), -1.0f);
}

// Whether the resonator's tuning is still gliding.
struct GlideAccess
{
    static bool cutoffGliding (const QuorvelAudioProcessor& p) { return p.smoothCutoff.isRamping(); }
};

TEST (ParameterJump, TheTuningGlidesInItsRampTimeAndSlowerOnlyFromTheBottomOfTheRange)
{
    // The loops shorten by at most 0.2 s per second: 8 Hz (31.25 ms) to 400 Hz (0.625 ms) takes
    // 30.625 / 0.2 = 153 ms; every other move keeps the 60 ms ramp.
    const struct
    {
        float from, to;
        double seconds;
    } cases[] { { 400.0f, 1600.0f, 0.06 }, { 1600.0f, 400.0f, 0.06 }, { 400.0f, 12000.0f, 0.06 },
                { 400.0f, 8.0f, 0.06 },     { 50.0f, 400.0f, 0.06 },    { 8.0f, 400.0f, 0.153125 } };

    for (const auto& c : cases)
    {
        ProcessorHarness h (rate, 32);
        h.set ("cutoff", c.from);
        h.run (tone (4800));
        ASSERT_FALSE (GlideAccess::cutoffGliding (h.processor));

        h.set ("cutoff", c.to);
        int samples = 0;
        for (; samples < 48000; samples += 32)
        {
            h.run (tone (32));
            if (! GlideAccess::cutoffGliding (h.processor))
                break;
        }
        EXPECT_NEAR (samples, c.seconds * rate, 32) << c.from << " Hz to " << c.to << " Hz";
    }
}

TEST (ParameterJump, SwitchingAStageOrAFilterTypeWhileItSoundsDoesNotClick)
{
    using Settings = std::vector<std::pair<const char*, float>>;
    // A resonator-free chain, so that only the stage switched shapes the tone.
    const Settings plain { { "mix", 0.0f }, { "autolevel", 0.0f } };
    // Some switches must also play at the level they settle to once their own fade is over (10 ms):
    // the filter's frequency waits at its setting while the filter is off, whatever it was before.
    const struct
    {
        const char* what;
        Settings before, change;
        bool atLevelFrom10Ms = false;
    } cases[] {
        { "filter on, low-pass far below the tone", { { "fltfreq", 60.0f } }, { { "flton", 1.0f } } },
        { "filter on, 24 dB low-pass far above the tone", { { "fltfreq", 2000.0f }, { "flttype", 1.0f } }, { { "flton", 1.0f } }, true },
        { "filter on with its cut-off moved far", { { "fltfreq", 60.0f } }, { { "flton", 1.0f }, { "fltfreq", 4000.0f } }, true },
        { "filter off, low-pass far below the tone", { { "flton", 1.0f }, { "fltfreq", 60.0f } }, { { "flton", 0.0f } } },
        { "filter low-pass to high-pass", { { "flton", 1.0f }, { "fltfreq", 800.0f } }, { { "flttype", 2.0f } } },
        { "filter 24 dB low-pass to 24 dB high-pass", { { "flton", 1.0f }, { "flttype", 1.0f }, { "fltfreq", 400.0f } },
          { { "flttype", 3.0f } } },
        { "filter band-pass to 24 dB low-pass", { { "flton", 1.0f }, { "flttype", 4.0f }, { "fltfreq", 2000.0f } },
          { { "flttype", 1.0f } } },
        { "filter type and switch at once", { { "flton", 1.0f }, { "fltfreq", 100.0f } }, { { "flton", 0.0f }, { "flttype", 2.0f } } },
        { "envelope on, threshold over the tone", { { "envthr", 0.0f } }, { { "envon", 1.0f } } },
        { "envelope off while it shuts the tone", { { "envon", 1.0f }, { "envthr", 0.0f } }, { { "envon", 0.0f } } },
        { "envelope depth while it shuts the tone", { { "envon", 1.0f }, { "envthr", 0.0f } }, { { "envdepth", 0.3f } } },
        { "envelope sustain while it holds", { { "envon", 1.0f }, { "envs", 0.2f } }, { { "envs", 1.0f } } },
        { "automatic level on", { { "mix", 1.0f }, { "output", -12.0f } }, { { "autolevel", 1.0f } } },
        { "automatic level off", { { "mix", 1.0f }, { "output", -12.0f }, { "autolevel", 1.0f } }, { { "autolevel", 0.0f } } },
        { "tuning up from the bottom of the range", { { "mix", 1.0f }, { "cutoff", 8.0f } }, { { "cutoff", 400.0f } } },
        { "tuning up from 20 Hz", { { "mix", 1.0f }, { "cutoff", 20.0f } }, { { "cutoff", 2000.0f } } },
    };

    for (const auto& c : cases)
    {
        const auto out = playWithJump (
            [&c, &plain] (QuorvelAudioProcessor& p)
            {
                for (const auto& [id, value] : plain)
                    setParam (p, id, value);
                for (const auto& [id, value] : c.before)
                    setParam (p, id, value);
            },
            [&c] (QuorvelAudioProcessor& p)
            {
                for (const auto& [id, value] : c.change)
                    setParam (p, id, value);
            },
            settledAfter + searched + peakReach);
        const auto clicks = clickIndex (out);
        const auto bend = transientBend (out, jumpAt + settledAfter);
        EXPECT_LE (clicks, clickLimit) << c.what;
        EXPECT_LE (bend, bendLimit) << c.what << ": a fade or glide much shorter than it should be";
        std::cout << "[          ] " << c.what << ": click index " << show (clicks) << ", bend " << show (bend) << "\n";
        if (c.atLevelFrom10Ms)
        {
            EXPECT_LE (levelStrayDb (out, jumpAt + settledAfter), 1.0) << c.what << ": not at its level from 10 ms on";
        }
    }
}

TEST (ParameterJump, DISABLED_SurveyOfRollsOnAPlayingProcessor)
{
    // A survey, run by hand with --gtest_also_run_disabled_tests: QUORVEL_SURVEY_SEEDS="first-last"
    // (default 1-4) processors play the tone in blocks of QUORVEL_SURVEY_BLOCK samples (default
    // 256) while the dice roll every 2 s, ninety rolls each. Each roll is scored against what the
    // patches before and after it score alone while they play; every roll that steps at more than
    // twice both is printed, with its seed and number.
    const auto setting = [] (const char* name) { return juce::String (std::getenv (name)); };
    const auto seeds = setting ("QUORVEL_SURVEY_SEEDS");
    const auto first = seeds.isEmpty() ? 1 : seeds.upToFirstOccurrenceOf ("-", false, false).getIntValue();
    const auto last = seeds.isEmpty() ? 4 : seeds.fromLastOccurrenceOf ("-", false, false).getIntValue();
    const auto blockSetting = setting ("QUORVEL_SURVEY_BLOCK").getIntValue();
    const auto blockLength = blockSetting > 0 ? blockSetting : hostBlock;

    constexpr int rolls = 90, period = 2 * 48000;
    auto worst = 0.0;
    int flagged = 0, flaggedOverLimit = 0, surveyed = 0;
    for (int seed = first; seed <= last; ++seed)
    {
        ProcessorHarness h (rate, blockLength);
        h.processor.seedDice (seed);
        auto audio = tone ((rolls + 1) * period);
        juce::MidiBuffer midi;
        for (int start = 0; start < audio.getNumSamples(); start += blockLength)
        {
            if (start > 0 && start / period != (start - blockLength) / period)
                h.processor.randomisePatch();
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, juce::jmin (blockLength, audio.getNumSamples() - start));
            h.processor.processBlock (block, midi);
        }

        // What each patch scores alone, once it plays (patch 0 is the one before the first roll).
        std::vector<double> own;
        for (int patch = 0; patch <= rolls; ++patch)
            own.push_back (scoreAlone (audio, patch * period + period / 8, (patch + 1) * period));

        for (int roll = 1; roll <= rolls; ++roll)
        {
            const auto clicks = clickIndex (audio, roll * period);
            const auto alone = juce::jmax (own[(size_t) roll - 1], own[(size_t) roll]);
            worst = juce::jmax (worst, clicks / juce::jmax (1.0, alone));
            ++surveyed;
            if (clicks > 2.0 * alone)
            {
                ++flagged;
                flaggedOverLimit += clicks > clickLimit ? 1 : 0;
                std::cout << "[          ] seed " << seed << " roll " << roll << ": click index " << show (clicks)
                          << ", the patch before alone " << show (own[(size_t) roll - 1]) << ", after " << show (own[(size_t) roll]) << "\n";
            }
        }
    }
    std::cout << "[          ] " << surveyed << " rolls: " << flagged << " step at more than twice what both patches score alone ("
              << flaggedOverLimit << " of them over " << show (clickLimit) << "); the worst against the louder score alone "
              << show (worst) << "\n";
}

