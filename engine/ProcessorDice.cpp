#include "PluginProcessor.h"

#include "Dice.h"

// The dice roll and the patch history behind undo and redo.

namespace
{
namespace ids = qv::ids;

// Parameters are set through the host, as a user's moves would be; a missing one is skipped.
void setNormalised (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float normalised)
{
    if (auto* param = apvts.getParameter (id))
        param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
}

// A value in the parameter's own units: a choice index, seconds, dB, 0 or 1 for a switch.
void setReal (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float value)
{
    if (auto* param = apvts.getParameter (id))
        param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, param->convertTo0to1 (value)));
}

void setSwitch (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, bool on)
{
    setReal (apvts, id, on ? 1.0f : 0.0f);
}
} // namespace

//==============================================================================
void QuorvelAudioProcessor::seedDice (juce::int64 seed)
{
    // JUCE's generator keeps a small seed small through its first step, so seeds 1 to a few
    // hundred would all draw nearly the same first numbers (the same response, the same
    // character): each generator's seed has its bits spread first (splitmix64's finaliser), and
    // the response's generator gets a stream of its own.
    const auto spread = [] (juce::uint64 z)
    {
        z += 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return (juce::int64) (z ^ (z >> 31));
    };

    random.setSeed (spread ((juce::uint64) seed));
    seededImpulseRandom.setSeed (spread (~(juce::uint64) seed));
    impulseChoiceSeeded = true;
    audioRandomSeed = spread ((juce::uint64) seed);
}

// The user's window settings live in the tree but are not part of the patch: the history neither
// compares nor restores them, so undo never changes the palette or the window size.
const std::array<juce::Identifier, 2>& QuorvelAudioProcessor::windowSettings()
{
    static const std::array<juce::Identifier, 2> keys { "uiScale", "alert" };
    return keys;
}

juce::ValueTree QuorvelAudioProcessor::currentPatch()
{
    auto tree = copyStateTree();
    for (const auto& key : windowSettings())
        tree.removeProperty (key, nullptr);
    return tree;
}

void QuorvelAudioProcessor::capturePatchState()
{
    auto copy = currentPatch();
    const auto size = (int) patchHistory.size();

    // One standing per entry; a history set from outside starts with none recorded.
    if (historyStandings.size() != (size_t) size)
        historyStandings.assign ((size_t) size, PresetStanding::rolled);

    if (juce::isPositiveAndBelow (historyIndex, size) && copy.isEquivalentTo (patchHistory[(size_t) historyIndex]))
    {
        historyStandings[(size_t) historyIndex] = presetStanding();
        return;
    }

    // A roll after an undo drops the redo branch.
    const auto keep = juce::jlimit (0, size, historyIndex + 1);
    patchHistory.erase (patchHistory.begin() + keep, patchHistory.end());
    historyStandings.erase (historyStandings.begin() + keep, historyStandings.end());

    patchHistory.push_back (std::move (copy));
    historyStandings.push_back (presetStanding());
    if ((int) patchHistory.size() > maxHistoryEntries)
    {
        patchHistory.erase (patchHistory.begin());
        historyStandings.erase (historyStandings.begin());
    }

    historyIndex = (int) patchHistory.size() - 1;
}

void QuorvelAudioProcessor::restorePatchState()
{
    if (! juce::isPositiveAndBelow (historyIndex, (int) patchHistory.size()))
        return;

    auto& entry = patchHistory[(size_t) historyIndex];
    // Made ready before the lock is taken, as a state restore does.
    const auto ref = impulseRefOf (entry);
    const auto response = prepareImpulseRef (ref);

    // The audio thread plays the patch before until the entry is in whole, with its own `autogain`.
    PatchWrite write (*this);
    {
        // Held through the reloads, as a state restore does, so that the curve slots and the response
        // follow the tree that was put in even while another thread saves or restores the state.
        const juce::ScopedLock sl (stateLock);

        // The window settings stay as the user has them. replaceWholeState hands the tree its own
        // copy, so the entry never becomes the live state.
        auto restored = entry.createCopy();
        for (const auto& key : windowSettings())
        {
            if (apvts.state.hasProperty (key))
                restored.setProperty (key, apvts.state.getProperty (key), nullptr);
            else
                restored.removeProperty (key, nullptr);
        }

        replaceWholeState (restored);
        loadCurvesFromState();

        if (ref.isNotEmpty())
            applyImpulse (response);

        // The entry stands to its preset as it did when it was recorded: undoing every roll brings
        // the loaded preset back as that preset, a roll's entry is the dice's.
        const auto recorded = historyStandings.size() == patchHistory.size();
        setPresetStanding (recorded ? historyStandings[(size_t) historyIndex] : PresetStanding::rolled);

        // Values that pass through a skewed parameter can come back a few float steps apart; keeping
        // the tree as it now reports itself lets the next capture compare exactly instead of adding a
        // phantom entry.
        entry = currentPatch();
        noteStateReplaced();
    }

    // The entry's own `autogain` came back with it: no level match.
    write.newPatch();
}

bool QuorvelAudioProcessor::undoPatch()
{
    if (historyIndex <= 0)
        return false;

    --historyIndex;
    restorePatchState();
    return true;
}

bool QuorvelAudioProcessor::redoPatch()
{
    if (historyIndex + 1 >= (int) patchHistory.size())
        return false;

    ++historyIndex;
    restorePatchState();
    return true;
}

//==============================================================================
void QuorvelAudioProcessor::randomisePatch()
{
    capturePatchState();
    rollPatch();
    capturePatchState();
}

void QuorvelAudioProcessor::rollPatch()
{
    namespace dice = qv::dice;

    // The audio thread plays the patch before until this one is set whole and levelled.
    PatchWrite write (*this);

    // From here the patch is the dice's: the preset it came from no longer describes it, and the
    // history keeps that preset's metadata with its own entry.
    for (auto* key : presetMetadata)
        removeStateProperty (key);
    setPresetStanding (PresetStanding::rolled);

    const auto r = [this] { return random.nextFloat(); };
    const auto uniform = [this] (float lo, float hi) { return lo + (hi - lo) * random.nextFloat(); };

    // The character, sometimes blended with a neighbour, and rarely with any other.
    const auto pick = dice::pickCharacter (dice::characterWeights (lastCharacters), r());
    dice::rememberCharacter (lastCharacters, pick);

    const auto b = r();
    const auto partner = b >= 0.9f ? (pick + 1 + random.nextInt (7)) % dice::numCharacters
                                   : dice::neighbours[(size_t) pick][(size_t) random.nextInt (3)];
    const auto blendWeight = b < 0.6f ? 0.0f : uniform (0.2f, 0.5f);
    const auto character = dice::blendCharacters (dice::characters[(size_t) pick], dice::characters[(size_t) partner], blendWeight);

    // Shared steering ties related settings together: a bright cutoff comes with little damping.
    const auto s0 = dice::steer (r());
    const auto s1 = dice::steer (r());
    const auto s2 = dice::steer (r());

    setNormalised (apvts, ids::cutoff, dice::steered (character.cutoffLo, character.cutoffHi, s0, r()));
    setNormalised (apvts, ids::res, dice::resonanceFor (character.qLo, character.qHi, s1, r()));
    setNormalised (apvts, ids::damp, dice::steered (character.dampLo, character.dampHi, 1.0f - s0, r()));
    setNormalised (apvts, ids::drive, dice::steered (character.driveLo, character.driveHi, s1, r()));
    setNormalised (apvts, ids::spread, dice::steered (character.spreadLo, character.spreadHi, s2, r()));
    setNormalised (apvts, ids::mix, dice::steered (character.mixLo, character.mixHi, s2, r()));

    setSwitch (apvts, ids::clip, true);

    // Key Mode plays the resonator as a pitch, so it takes the middle of the cutoff range.
    const auto keyOn = r() < character.keyChance;
    setSwitch (apvts, ids::keyon, keyOn);
    if (keyOn)
        setNormalised (apvts, ids::cutoff, dice::steered (0.3f, 0.7f, s0, r()));

    const auto filterOn = r() < character.filterChance;
    setSwitch (apvts, ids::flton, filterOn);
    setReal (apvts, ids::flttype, (float) random.nextInt (6));
    setNormalised (apvts, ids::fltfreq, uniform (0.2f, 0.9f));
    setNormalised (apvts, ids::fltres, uniform (0.05f, 0.6f));
    setNormalised (apvts, ids::fltmix, uniform (0.65f, 1.0f));

    const auto envOn = r() < character.envChance;
    setSwitch (apvts, ids::envon, envOn);
    setNormalised (apvts, ids::envthr, uniform (0.25f, 0.65f));
    setNormalised (apvts, ids::enva, uniform (0.0f, 0.2f));
    setNormalised (apvts, ids::envd, uniform (0.1f, 0.6f));
    if (envOn && pick == dice::gatedSlam)
    {
        setNormalised (apvts, ids::envs, uniform (0.2f, 0.55f));
        setNormalised (apvts, ids::envr, uniform (0.02f, 0.25f));
        setNormalised (apvts, ids::envdepth, uniform (0.7f, 0.95f));
    }
    else
    {
        setNormalised (apvts, ids::envs, uniform (0.45f, 1.0f));
        setNormalised (apvts, ids::envr, uniform (0.15f, 0.7f));
        setNormalised (apvts, ids::envdepth, uniform (0.5f, 1.0f));
    }
    setSwitch (apvts, ids::envretrig, true);

    // Always a different response than the one playing, when there is another.
    auto refs = allImpulseRefs();
    refs.removeString (currentIrRef());
    if (! refs.isEmpty())
    {
        auto& choice = impulseChoiceSeeded ? seededImpulseRandom : juce::Random::getSystemRandom();
        loadImpulseRef (refs[choice.nextInt (refs.size())]);
    }
    setSwitch (apvts, ids::iron, r() < character.irChance);
    setNormalised (apvts, ids::irmix, uniform (0.25f, 0.8f));
    setNormalised (apvts, ids::irpre, uniform (0.0f, 0.4f));
    setNormalised (apvts, ids::irwidth, uniform (0.35f, 0.8f));

    // The five curves share a feel: all synced or all free, related divisions and rates, one shape
    // kind, and wilder shapes when the blend reached far.
    const auto divisionBase = random.nextInt ((int) dice::curveDivisions.size());
    const auto sync = r();
    const auto rateScale = 0.5f + 2.5f * r();
    const auto shapeKind = random.nextInt (4);
    const auto wildness = b >= 0.9f ? 0.65f : 0.2f;

    for (int n = 1; n <= qv::numCurves; ++n)
    {
        const auto j = random.nextInt (3);
        auto division = 0; // FREE
        if (sync < 0.8f)
            division = r() < 0.85f ? dice::curveDivisions[(size_t) juce::jlimit (0, 6, divisionBase + j - 1)]
                                   : 1 + random.nextInt (12);
        setReal (apvts, qv::curveParamId (n, ids::curve::div), (float) division);

        setReal (apvts, qv::curveParamId (n, ids::curve::rate), rateScale * (0.8f + 0.4f * r()));

        const auto depthA = r();
        const auto depthB = r();
        setNormalised (apvts, qv::curveParamId (n, ids::curve::depth), 0.45f + 0.55f * juce::jmax (depthA, depthB));

        const auto loop = r() < 0.65f ? 0 : random.nextInt (3);
        setReal (apvts, qv::curveParamId (n, ids::curve::loop), (float) loop);
        setReal (apvts, qv::curveParamId (n, ids::curve::polar), (float) random.nextInt (2));
        const auto trig = r() < 0.7f ? 0 : random.nextInt (3);
        setReal (apvts, qv::curveParamId (n, ids::curve::trig), (float) trig);
        setSwitch (apvts, qv::curveParamId (n, ids::curve::off), false);

        constexpr int oneShot = 1;
        setCurve (n - 1, dice::rollCurveShape (random, shapeKind, wildness, loop != oneShot));
    }

    const auto rows = dice::rollMatrixRows (random, filterOn, envOn, character.minRows, character.maxRows);
    for (int n = 1; n <= qv::numModRows; ++n)
    {
        const auto& row = rows[(size_t) n - 1];
        setReal (apvts, qv::modParamId (n, ids::row::src), (float) row.source);
        setReal (apvts, qv::modParamId (n, ids::row::dst), (float) row.dest);
        setReal (apvts, qv::modParamId (n, ids::row::amt), row.amount);
        setSwitch (apvts, qv::modParamId (n, ids::row::off), false);
    }

    // Now and then one setting is pushed to an extreme; far blends twist most often.
    const auto twistChance = b < 0.6f ? 0.12f : (b < 0.9f ? 0.25f : 0.8f);
    if (r() < twistChance)
    {
        switch (random.nextInt (6))
        {
            case 0: setNormalised (apvts, ids::drive, uniform (0.55f, 0.95f)); break;
            case 1: setNormalised (apvts, ids::spread, uniform (0.9f, 1.0f)); break;
            case 2: setSwitch (apvts, ids::keyon, ! keyOn); break;
            case 3: setNormalised (apvts, ids::damp, uniform (0.75f, 1.0f)); break;
            case 4: setNormalised (apvts, ids::res, uniform (0.9f, 0.93f)); break;
            default:
                setNormalised (apvts, ids::cutoff, random.nextBool() ? uniform (0.0f, 0.1f) : uniform (0.88f, 1.0f));
                break;
        }
    }

    applyResonanceHeadroom();
    setReal (apvts, ids::output, 0.0f);
    matchOutputLevel();

    // The audio thread crossfades to the new patch and refines the trim on the real signal.
    write.newPatch();
}

void QuorvelAudioProcessor::applyResonanceHeadroom()
{
    // Live values: the tree's copies of the parameters lag until it is next flushed, and the audio
    // thread's until the roll is over.
    std::array<qv::dice::HeadroomRow, qv::numModRows> rows {};
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rowParams[i];
        rows[i] = { (int) row.src.inTree().get(), (int) row.dst.inTree().get(), row.amt.inTree().get() };
    }

    std::array<qv::dice::HeadroomCurve, qv::numCurves> curves {};
    for (size_t i = 0; i < curves.size(); ++i)
        curves[i] = { curveParams[i].depth.inTree().get(), curveParams[i].polar.inTree().isOn() };

    const auto res = destValues[(size_t) qv::ModDest::Resonance].inTree().get();
    const auto scale = qv::dice::resonanceHeadroomScale (res, rows, curves);

    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].dest == (int) qv::ModDest::Resonance)
            setReal (apvts, qv::modParamId ((int) i + 1, ids::row::amt), rows[i].amount * scale);
}
