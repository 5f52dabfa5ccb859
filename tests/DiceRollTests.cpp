#include "DiceAccess.h"
#include "Dice.h"
#include "PresetManager.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace qvtest;

namespace
{
juce::String curveId (int n, const char* suffix) { return qv::curveParamId (n, suffix); }
juce::String rowId (int n, const char* suffix) { return qv::modParamId (n, suffix); }

// What one roll promises, read from the processor's live values.
void checkRoll (QuorvelAudioProcessor& p)
{
    EXPECT_EQ (paramValue (p, "clip"), 1.0f);
    EXPECT_EQ (paramValue (p, "envretrig"), 1.0f);
    EXPECT_NEAR (paramValue (p, "output"), 0.0f, 1e-4f);
    EXPECT_GE (paramValue (p, "autogain"), -24.0f);
    EXPECT_LE (paramValue (p, "autogain"), 6.0f);

    const auto res = paramValue (p, "res");
    EXPECT_GE (res, 0.05f - 1e-6f);
    EXPECT_LE (res, 0.93f + 1e-6f);

    // Ranges that every roll uses, whatever the character (normalised).
    const std::tuple<const char*, float, float> ranges[] {
        { "fltfreq", 0.2f, 0.9f }, { "fltres", 0.05f, 0.6f }, { "fltmix", 0.65f, 1.0f }, { "envthr", 0.25f, 0.65f },
        { "enva", 0.0f, 0.2f },    { "envd", 0.1f, 0.6f },    { "irmix", 0.25f, 0.8f },  { "irpre", 0.0f, 0.4f },
        { "irwidth", 0.35f, 0.8f },
    };
    for (auto [id, lo, hi] : ranges)
    {
        EXPECT_GE (normalisedOf (p, id), lo - 1e-5f) << id;
        EXPECT_LE (normalisedOf (p, id), hi + 1e-5f) << id;
    }

    // The short envelope belongs to Gated Slam with its envelope on.
    const auto shortEnvelope = DiceAccess::lastCharacters (p)[0] == qv::dice::gatedSlam && paramValue (p, "envon") > 0.5f;
    const std::tuple<const char*, float, float, float, float> envelope[] {
        { "envs", 0.2f, 0.55f, 0.45f, 1.0f }, { "envr", 0.02f, 0.25f, 0.15f, 0.7f }, { "envdepth", 0.7f, 0.95f, 0.5f, 1.0f },
    };
    for (auto [id, shortLo, shortHi, longLo, longHi] : envelope)
    {
        EXPECT_GE (normalisedOf (p, id), (shortEnvelope ? shortLo : longLo) - 1e-5f) << id << (shortEnvelope ? " short" : " long");
        EXPECT_LE (normalisedOf (p, id), (shortEnvelope ? shortHi : longHi) + 1e-5f) << id << (shortEnvelope ? " short" : " long");
    }

    // Curves: all synced or all free, settings in range, shapes that close unless played once.
    std::set<bool> synced;
    std::array<qv::dice::HeadroomCurve, qv::numCurves> curves;
    for (int n = 1; n <= qv::numCurves; ++n)
    {
        SCOPED_TRACE ("curve " + juce::String (n));
        synced.insert (paramValue (p, curveId (n, "div")) > 0.5f);
        EXPECT_GE (paramValue (p, curveId (n, "rate")), 0.4f - 1e-4f);
        EXPECT_LE (paramValue (p, curveId (n, "rate")), 3.6f + 1e-4f);
        EXPECT_GE (paramValue (p, curveId (n, "depth")), 0.45f - 1e-6f);
        EXPECT_EQ (paramValue (p, curveId (n, "off")), 0.0f);

        const auto curve = qv::Curve::fromString (p.apvts.state.getProperty ("curve" + juce::String (n)).toString());
        EXPECT_EQ (p.readCurve (n - 1).toString(), curve.toString());
        EXPECT_GE (curve.numPoints, 3);
        EXPECT_LE (curve.numPoints, 5);
        EXPECT_EQ (curve.points[0].x, 0.0f);
        EXPECT_EQ (curve.points[(size_t) curve.numPoints - 1].x, 1.0f);
        if ((int) paramValue (p, curveId (n, "loop")) != 1)
        {
            EXPECT_EQ (curve.points[(size_t) curve.numPoints - 1].y, curve.points[0].y);
        }

        curves[(size_t) n - 1] = { paramValue (p, curveId (n, "depth")), paramValue (p, curveId (n, "polar")) > 0.5f };
    }
    EXPECT_EQ (synced.size(), 1u);

    // Rows: the active ones first, each route once, only to destinations the roll switched on.
    const auto allowed = qv::dice::allowedDestinations (paramValue (p, "flton") > 0.5f, paramValue (p, "envon") > 0.5f);
    int active = 0;
    while (active < qv::numModRows && paramValue (p, rowId (active + 1, "src")) > 0.5f)
        ++active;
    EXPECT_GE (active, 2);

    std::set<std::pair<int, int>> routes;
    std::array<int, qv::numDestinations> sharing {};
    std::array<qv::dice::HeadroomRow, qv::numModRows> rows {};
    for (int n = 1; n <= qv::numModRows; ++n)
    {
        SCOPED_TRACE ("row " + juce::String (n));
        const auto src = (int) paramValue (p, rowId (n, "src"));
        const auto dst = (int) paramValue (p, rowId (n, "dst"));
        const auto amt = paramValue (p, rowId (n, "amt"));
        EXPECT_EQ (paramValue (p, rowId (n, "off")), 0.0f);
        rows[(size_t) n - 1] = { src, dst, amt };

        if (n > active)
        {
            EXPECT_EQ (src, 0);
            EXPECT_EQ (dst, 0);
            EXPECT_EQ (amt, 0.0f);
            continue;
        }

        EXPECT_GE (src, 1);
        EXPECT_LE (src, qv::numCurves);
        EXPECT_TRUE (allowed.contains (dst)) << "destination " << dst;
        EXPECT_TRUE (routes.insert ({ src, dst }).second) << "route repeated";
        ++sharing[(size_t) juce::jlimit (0, qv::numDestinations - 1, dst)];
    }

    for (int n = 1; n <= active; ++n)
    {
        const auto& row = rows[(size_t) n - 1];
        const auto a = qv::dice::baseAmount (row.dest) / (float) juce::jmax (1, sharing[(size_t) juce::jlimit (0, qv::numDestinations - 1, row.dest)]);
        EXPECT_LE (std::abs (row.amount), a + 1e-5f) << "row " << n;
        if (row.dest != (int) qv::ModDest::Resonance) // the headroom may scale these down
        {
            EXPECT_GE (std::abs (row.amount), 0.45f * a - 1e-5f) << "row " << n;
        }
    }

    // The modulated resonance stays inside 0.05 ... 0.93.
    float up = 0.0f, down = 0.0f;
    for (const auto& row : rows)
    {
        if (row.dest != (int) qv::ModDest::Resonance || row.source < 1)
            continue;
        const auto& c = curves[(size_t) row.source - 1];
        const auto v = row.amount * c.depth;
        up += c.bipolar ? std::abs (v) : juce::jmax (v, 0.0f);
        down += c.bipolar ? std::abs (v) : juce::jmax (-v, 0.0f);
    }
    EXPECT_LE (res + up, 0.93f + 1e-5f);
    EXPECT_GE (res - down, 0.05f - 1e-5f);
}
} // namespace

TEST (DiceRoll, FiftySeededRollsKeepTheirPromises)
{
    QuorvelAudioProcessor p;
    p.seedDice (2024);

    // Settings the roll leaves alone.
    setParam (p, "autolevel", 0.0f);
    setParam (p, "padx", 0.2f);
    setParam (p, "pady", 0.9f);

    // The roll sets values without change gestures.
    qvtest::ParameterLog gestures (p);
    std::set<int> picks;
    std::set<float> trims;
    int filters = 0, envelopes = 0, responses = 0, keys = 0;

    for (int roll = 1; roll <= 50; ++roll)
    {
        SCOPED_TRACE ("roll " + juce::String (roll));
        const auto previousIr = p.currentIrRef();
        const auto previousMemory = DiceAccess::lastCharacters (p);
        p.levelCorrectionDb = 1.5f;

        p.randomisePatch();

        EXPECT_TRUE (p.patchChanged.exchange (false));
        EXPECT_EQ (p.levelCorrectionDb.load(), 0.0f);
        EXPECT_EQ ((int) p.patchHistory.size(), juce::jmin (roll + 1, QuorvelAudioProcessor::maxHistoryEntries));
        EXPECT_EQ (p.historyIndex, (int) p.patchHistory.size() - 1);

        const auto& memory = DiceAccess::lastCharacters (p);
        EXPECT_TRUE (juce::isPositiveAndBelow (memory[0], qv::dice::numCharacters));
        EXPECT_EQ (memory[1], previousMemory[0]);
        EXPECT_EQ (memory[2], previousMemory[1]);
        picks.insert (memory[0]);

        // A new response every roll, and the state names it.
        EXPECT_NE (p.currentIrRef(), previousIr);
        EXPECT_TRUE (p.currentIrRef().startsWith ("factory:"));
        EXPECT_EQ (p.currentImpulseRefFromState(), p.currentIrRef());

        EXPECT_EQ (paramValue (p, "autolevel"), 0.0f);
        EXPECT_FLOAT_EQ (paramValue (p, "padx"), 0.2f);
        EXPECT_FLOAT_EQ (paramValue (p, "pady"), 0.9f);

        checkRoll (p);
        trims.insert (paramValue (p, "autogain"));

        filters += paramValue (p, "flton") > 0.5f;
        envelopes += paramValue (p, "envon") > 0.5f;
        responses += paramValue (p, "iron") > 0.5f;
        keys += paramValue (p, "keyon") > 0.5f;
    }

    EXPECT_EQ (gestures.gestures(), 0);

    // Fifty rolls reach most characters and switch each section both ways.
    EXPECT_GE (picks.size(), 6u);
    EXPECT_GE (trims.size(), 25u) << "the level match sets a trim for each patch";
    for (auto count : { filters, envelopes, responses, keys })
    {
        EXPECT_GT (count, 0);
        EXPECT_LT (count, 50);
    }
}

TEST (DiceRoll, SeededRollsRepeatExactly)
{
    QuorvelAudioProcessor a, b;
    a.seedDice (99);
    b.seedDice (99);

    for (int roll = 0; roll < 3; ++roll)
    {
        a.randomisePatch();

        // Draws elsewhere from JUCE's shared generator do not change a seeded roll.
        juce::Random::getSystemRandom().nextInt();
        b.randomisePatch();

        EXPECT_TRUE (patchOf (a).isEquivalentTo (patchOf (b))) << "roll " << roll;
        EXPECT_EQ (a.currentIrRef(), b.currentIrRef()) << "roll " << roll;
    }

    QuorvelAudioProcessor c;
    c.seedDice (100);
    c.randomisePatch();
    EXPECT_FALSE (patchOf (c).isEquivalentTo (a.patchHistory[1]));
}

TEST (DiceRoll, SecondLevelMatchAfterARollLeavesAutogainUnchanged)
{
    for (int seed : { 3, 17, 41, 2024 })
    {
        QuorvelAudioProcessor p;
        p.seedDice (seed);
        p.randomisePatch();

        const auto rolled = paramValue (p, "autogain");
        p.matchOutputLevel();
        EXPECT_EQ (paramValue (p, "autogain"), rolled) << "seed " << seed;
    }
}

namespace
{
// Loudness as the automatic level weighs it: the mid signal through the 80 Hz high-pass and the
// +4 dB shelf at 1800 Hz, as an RMS level in dB over [from, to).
double weightedLoudnessDb (const juce::AudioBuffer<float>& b, int from, int to)
{
    const auto coefficients = qv::makeLoudnessCoefficients (48000.0);
    juce::dsp::IIR::Filter<float> highPass (coefficients.highPass), shelf (coefficients.shelf);
    double sum = 0.0;
    for (int i = 0; i < to; ++i)
    {
        const auto mid = 0.5f * (b.getSample (0, i) + b.getSample (b.getNumChannels() > 1 ? 1 : 0, i));
        const auto weighted = shelf.processSample (highPass.processSample (mid));
        if (i >= from)
            sum += (double) weighted * weighted;
    }
    return qvtest::decibels (std::sqrt (sum / (to - from)));
}
} // namespace

TEST (DiceRoll, RolledPatchesPlayAtTheSameWeightedLoudness)
{
    // Twenty rolls as a user hears them: pink noise in, Auto Level as the roll leaves it, and the
    // level correction landed (it counts 1.5 s after 0.35 s of settling). The curves of a roll
    // swing the loudness for seconds, and the automatic level lets them: the loudness is taken
    // over the 5.5 s that follow.
    const auto input = qvtest::pinkNoise (0.1f, 8 * 48000, 12);
    const auto from = (int) (2.5 * 48000), to = input.getNumSamples();
    const auto inputDb = weightedLoudnessDb (input, from, to);

    auto quietest = 1000.0, loudest = -1000.0;
    for (int seed = 11; seed <= 220; seed += 11)
    {
        qvtest::ProcessorHarness h;
        h.processor.seedDice (seed);
        h.processor.randomisePatch();
        const auto db = weightedLoudnessDb (h.run (input), from, to) - inputDb;
        quietest = juce::jmin (quietest, db);
        loudest = juce::jmax (loudest, db);
        std::cout << "[          ] seed " << seed << ": " << db << " dB against the input\n";
    }

    // Until seeds were spread, seeds this small all rolled the first character; across all of
    // them the twenty rolls span 3.2 dB.
    EXPECT_LE (loudest - quietest, 3.5) << "from " << quietest << " dB to " << loudest << " dB against the input";
}

TEST (DiceRoll, BlocksPlayedWhileAPatchIsWrittenPlayThePatchBefore)
{
    // The audio thread may run at any moment of a roll, a history step, a restored state or a
    // factory preset, each of which writes a hundred parameters, the curves and the gain that levels
    // the patch: whatever it plays meanwhile is the patch before, whole and at its own gain. A block
    // is played after each write, and beside it the same block on a twin that does not change: the
    // two are the same to the bit. The block after the change plays the new patch.
    juce::MemoryBlock otherState;
    {
        QuorvelAudioProcessor other;
        other.seedDice (8);
        other.randomisePatch();
        other.getStateInformation (otherState);
    }

    const struct
    {
        const char* what;
        std::function<void (QuorvelAudioProcessor&)> change;
    } cases[] {
        { "a roll", [] (QuorvelAudioProcessor& p) { p.randomisePatch(); } },
        { "an undo", [] (QuorvelAudioProcessor& p) { EXPECT_TRUE (p.undoPatch()); } },
        { "a restored state", [&otherState] (QuorvelAudioProcessor& p)
          { EXPECT_TRUE (p.restoreState (otherState.getData(), (int) otherState.getSize())); } },
        { "a factory preset", [] (QuorvelAudioProcessor& p)
          { EXPECT_TRUE (PresetManager::applyFactory (p.apvts, 2)); } },
    };

    constexpr int block = 256, playedBefore = 24000;
    const auto tone = sine (220.0, 0.25f, 48000.0, 4 * 48000);
    for (const auto& c : cases)
    {
        // Twins on one rolled patch, its response off: the stage loads a new one on its own thread.
        ProcessorHarness changing (48000.0, block), alone (48000.0, block);
        for (auto* h : { &changing, &alone })
        {
            h->processor.seedDice (21);
            h->processor.randomisePatch();
            h->set ("iron", 0.0f);
        }

        auto position = 0;
        const auto next = [&] (int length)
        {
            juce::AudioBuffer<float> chunk (2, length);
            for (int ch = 0; ch < 2; ++ch)
                chunk.copyFrom (ch, 0, tone, ch, position, length);
            position += length;
            return chunk;
        };
        // Plays the next block on both twins; true when they differ.
        const auto playBlock = [&]
        {
            const auto chunk = next (block);
            return ! sameToTheBit (changing.run (chunk), alone.run (chunk));
        };

        const auto start = next (playedBefore);
        changing.run (start);
        alone.run (start);

        const auto played = playWhileWritten (changing.processor, playBlock, c.change);
        EXPECT_GT (played.blocks, 20) << c.what;
        EXPECT_EQ (played.differing, 0) << c.what << ": of " << played.blocks << " blocks played while it was written";
        EXPECT_TRUE (playBlock()) << c.what << " was not heard at the next block";
    }
}
