/*
 * Checks the parameter layout a host sees on a fresh QuorvelAudioProcessor: the count and order,
 * each parameter's ID, name, type, range and default, the skews, and the text each float parameter
 * shows and reads back. Each test builds its own processor, so no state carries between tests.
 * Float parameters are reached through qv::FloatParameter, whose format field drives
 * qv::formatValue and qv::parseValue. The text tests check that the shown form follows the rounded
 * number, that it uses a point under any locale, and that the host's getText of the current value
 * matches the value's own text.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
// Picks which JUCE parameter class the layout test casts each entry to.
enum class Kind { floatParam, boolParam, choiceParam };

// One expected parameter, looked up by its host index rather than by ID, so the test also checks
// the order.
struct Expected
{
    int index;
    const char* id;
    const char* name;
    Kind kind;
    // In real units; a switch runs 0 to 1 and a choice runs 0 to one less than its count. The
    // default is compared after converting the stored normalised default back to real units.
    float start, end, def;
    // Number of choice texts; 0 for anything that is not a choice.
    int numChoices;
};

// Every fixed parameter, and samples of the numbered families, with their host index.
const Expected expectedParams[] {
    { 0, "cutoff", "Cutoff", Kind::floatParam, 8.0f, 12000.0f, 400.0f, 0 },
    { 1, "res", "Resonance", Kind::floatParam, 0.0f, 1.0f, 0.5f, 0 },
    { 2, "damp", "Damp", Kind::floatParam, 0.0f, 1.0f, 0.0f, 0 },
    { 3, "drive", "Drive", Kind::floatParam, 0.0f, 1.0f, 0.0f, 0 },
    { 4, "spread", "Spread", Kind::floatParam, 0.0f, 1.0f, 0.35f, 0 },
    { 5, "mix", "Mix", Kind::floatParam, 0.0f, 1.0f, 1.0f, 0 },
    { 6, "clip", "Soft Clip", Kind::boolParam, 0, 1, 1, 0 },
    { 7, "autolevel", "Auto Level", Kind::boolParam, 0, 1, 1, 0 },
    { 8, "autogain", "Auto Gain", Kind::floatParam, -30.0f, 30.0f, 0.0f, 0 },
    { 9, "keyon", "Key Mode", Kind::boolParam, 0, 1, 0, 0 },
    { 10, "flton", "Filter On", Kind::boolParam, 0, 1, 0, 0 },
    { 11, "flttype", "Filter Type", Kind::choiceParam, 0, 5, 0, 6 },
    { 12, "fltfreq", "Filter Freq", Kind::floatParam, 20.0f, 20000.0f, 8000.0f, 0 },
    { 13, "fltres", "Filter Res", Kind::floatParam, 0.0f, 1.0f, 0.2f, 0 },
    { 14, "fltmix", "Filter Mix", Kind::floatParam, 0.0f, 1.0f, 1.0f, 0 },
    { 15, "output", "Output", Kind::floatParam, -24.0f, 12.0f, 0.0f, 0 },
    { 16, "iron", "IR On", Kind::boolParam, 0, 1, 0, 0 },
    { 17, "irmix", "IR Mix", Kind::floatParam, 0.0f, 1.0f, 1.0f, 0 },
    { 18, "irpre", "IR Pre-Delay", Kind::floatParam, 0.0f, 250.0f, 0.0f, 0 },
    { 19, "irwidth", "IR Width", Kind::floatParam, 0.0f, 2.0f, 1.0f, 0 },
    { 20, "envon", "Env On", Kind::boolParam, 0, 1, 0, 0 },
    { 21, "envthr", "Env Threshold", Kind::floatParam, -60.0f, 0.0f, -40.0f, 0 },
    { 22, "enva", "Env Attack", Kind::floatParam, 0.1f, 2000.0f, 5.0f, 0 },
    { 23, "envd", "Env Decay", Kind::floatParam, 1.0f, 5000.0f, 200.0f, 0 },
    { 24, "envs", "Env Sustain", Kind::floatParam, 0.0f, 1.0f, 1.0f, 0 },
    { 25, "envr", "Env Release", Kind::floatParam, 1.0f, 10000.0f, 300.0f, 0 },
    { 26, "envdepth", "Env Depth", Kind::floatParam, 0.0f, 1.0f, 1.0f, 0 },
    { 27, "envretrig", "Env Retrigger", Kind::boolParam, 0, 1, 1, 0 },
    { 28, "c1rate", "Curve 1 Rate", Kind::floatParam, 0.02f, 30.0f, 1.0f, 0 },
    { 29, "c1div", "Curve 1 Sync", Kind::choiceParam, 0, 16, 0, 17 },
    { 30, "c1loop", "Curve 1 Loop", Kind::choiceParam, 0, 2, 0, 3 },
    { 31, "c1depth", "Curve 1 Depth", Kind::floatParam, 0.0f, 1.0f, 1.0f, 0 },
    { 32, "c1polar", "Curve 1 Polarity", Kind::choiceParam, 0, 1, 0, 2 },
    { 33, "c1off", "Curve 1 Bypass", Kind::boolParam, 0, 1, 0, 0 },
    { 34, "c1trig", "Curve 1 Trigger", Kind::choiceParam, 0, 2, 0, 3 },
    { 35, "c2rate", "Curve 2 Rate", Kind::floatParam, 0.02f, 30.0f, 2.0f, 0 },
    { 42, "c3rate", "Curve 3 Rate", Kind::floatParam, 0.02f, 30.0f, 0.5f, 0 },
    { 49, "c4rate", "Curve 4 Rate", Kind::floatParam, 0.02f, 30.0f, 4.0f, 0 },
    { 56, "c5rate", "Curve 5 Rate", Kind::floatParam, 0.02f, 30.0f, 0.25f, 0 },
    { 62, "c5trig", "Curve 5 Trigger", Kind::choiceParam, 0, 2, 0, 3 },
    { 63, "padx", "Pad X", Kind::floatParam, 0.0f, 1.0f, 0.5f, 0 },
    { 64, "pady", "Pad Y", Kind::floatParam, 0.0f, 1.0f, 0.5f, 0 },
    { 65, "mod1src", "Mod 1 Source", Kind::choiceParam, 0, 5, 0, 6 },
    { 66, "mod1dst", "Mod 1 Destination", Kind::choiceParam, 0, 16, 0, 17 },
    { 67, "mod1amt", "Mod 1 Amount", Kind::floatParam, -1.0f, 1.0f, 0.0f, 0 },
    { 68, "mod1off", "Mod 1 Bypass", Kind::boolParam, 0, 1, 0, 0 },
    { 103, "mod10amt", "Mod 10 Amount", Kind::floatParam, -1.0f, 1.0f, 0.0f, 0 },
    { 104, "mod10off", "Mod 10 Bypass", Kind::boolParam, 0, 1, 0, 0 },
};

// Returns the host-facing ID; the cast result is dereferenced directly, so every parameter passed
// in must carry an ID.
juce::String idOf (juce::AudioProcessorParameter* p)
{
    return dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID;
}
} // namespace

TEST (ParameterLayout, HostListsAllParametersInOrderWithTheirAttributes)
{
    QuorvelAudioProcessor processor;
    const auto& params = processor.getParameters();
    // A hard assert, so the indexed lookups below never run past the list if the count changes.
    ASSERT_EQ (params.size(), 105);

    for (const auto& e : expectedParams)
    {
        SCOPED_TRACE (e.id);
        auto* p = params[e.index];
        EXPECT_EQ (idOf (p), e.id);
        // 100 characters is enough that no name is cut short.
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        // Among the listed parameters, autogain alone must report itself as not automatable.
        EXPECT_EQ (p->isAutomatable(), juce::String (e.id) != "autogain");

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        EXPECT_FLOAT_EQ (ranged->getNormalisableRange().start, e.start);
        EXPECT_FLOAT_EQ (ranged->getNormalisableRange().end, e.end);
        // The tolerance scales with the default: for cutoff's 400 Hz it is 1e-4 × 401, about 0.04
        // Hz.
        EXPECT_NEAR (ranged->convertFrom0to1 (p->getDefaultValue()), e.def, 1e-4f * (1.0f + std::abs (e.def)));

        switch (e.kind)
        {
            case Kind::floatParam:  EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr); break;
            case Kind::boolParam:   EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr); break;
            case Kind::choiceParam:
                // A hard assert, because the next line dereferences the same cast.
                ASSERT_NE (dynamic_cast<juce::AudioParameterChoice*> (p), nullptr);
                EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (p)->choices.size(), e.numChoices);
                break;
        }
    }

    // The numbered families follow the host order formulae.
    for (int n = 1; n <= 5; ++n)
    {
        // Curve n's seven parameters start at 28 + 7(n − 1). For example curve 3's rate lands at
        // 28 + 14 = 42, as in the table, and the last curve's trigger lands at 62.
        const char* suffixes[] { "rate", "div", "loop", "depth", "polar", "off", "trig" };
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ (idOf (params[28 + 7 * (n - 1) + k]), qv::curveParamId (n, suffixes[k]));
    }
    for (int n = 1; n <= 10; ++n)
    {
        // Matrix row n's four parameters start at 65 + 4(n − 1). Row 10's bypass lands at 65 + 36
        // + 3 = 104, the last of the 105.
        const char* suffixes[] { "src", "dst", "amt", "off" };
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (idOf (params[65 + 4 * (n - 1) + k]), qv::modParamId (n, suffixes[k]));
    }

    // The destination list of the matrix rows names the destinations in qv::ModDest order.
    auto* dst = dynamic_cast<juce::AudioParameterChoice*> (params[66]);
    // Text for destinations 1 onward; choice 0 is not checked. Destination d is compared with
    // entry d − 1.
    const char* destinationNames[] { "CUTOFF", "RESONANCE", "DAMP", "DRIVE", "SPREAD", "MIX", "FLT FREQ", "FLT RES",
                                     "FLT MIX", "OUTPUT", "ENV THRESH", "ENV ATTACK", "ENV DECAY", "ENV SUSTAIN",
                                     "ENV RELEASE", "ENV DEPTH" };
    for (int d = 1; d < qv::numDestinations; ++d)
    {
        EXPECT_EQ (dst->choices[d], destinationNames[d - 1]);
        // Each destination's ID must also name a real parameter in the tree.
        EXPECT_NE (processor.apvts.getParameter (qv::destinationIds[(size_t) d]), nullptr) << d;
    }
}

// A skewed range maps the normalised value x to start + (end − start) · x^(1/skew). For cutoff
// that gives 8 + 11992 · 0.5^(1/0.18657) ≈ 8 + 11992 · 0.02435 ≈ 300 Hz at half travel.
TEST (ParameterLayout, SkewsPutEachCentreAtMidTravel)
{
    QuorvelAudioProcessor processor;
    const struct { const char* id; float centre; float skew; } cases[] {
        { "cutoff", 300.0f, 0.18656856f }, { "fltfreq", 1000.0f, 0.22990455f }, { "enva", 20.0f, 0.15035298f },
        { "envd", 250.0f, 0.23108447f },   { "envr", 400.0f, 0.21517764f },     { "c3rate", 1.0f, 0.20263118f },
    };
    for (const auto& c : cases)
    {
        auto* p = processor.apvts.getParameter (c.id);
        // The skew itself must match to 1e-6; the centre must match to one part in 10^4 of its
        // value.
        EXPECT_NEAR (p->getNormalisableRange().skew, c.skew, 1e-6f) << c.id;
        EXPECT_NEAR (p->convertFrom0to1 (0.5f), c.centre, c.centre * 1e-4f) << c.id;
    }
}

TEST (ParameterLayout, ValueTextsAtTheirThresholds)
{
    QuorvelAudioProcessor processor;
    // The thresholds switch forms: 99.96 Hz rounds to "100 Hz", while 99.94 Hz stays "99.9 Hz".
    // The pad reads as bipolar, so 0.5 shows "0 %". Small negatives round to an unsigned "0.0 dB".
    // The exact halves 12.5 and 37.5 go to their even neighbours, giving "12 %" and "38 %".
    const struct { const char* id; float value; const char* text; } cases[] {
        { "cutoff", 400.0f, "400 Hz" },       { "cutoff", 8.0f, "8.0 Hz" },         { "cutoff", 523.25f, "523.25 Hz" },
        { "cutoff", 12000.0f, "12.00 kHz" },  { "cutoff", 99.96f, "100 Hz" },       { "cutoff", 999.9999f, "1.00 kHz" },
        { "fltfreq", 8000.0f, "8.00 kHz" },   { "fltfreq", 20.0f, "20 Hz" },        { "fltfreq", 999.6f, "1.00 kHz" },
        { "fltfreq", 1000.0f, "1.00 kHz" },   { "spread", 0.35f, "35 %" },          { "res", 0.125f, "12 %" },
        { "res", 0.375f, "38 %" },            { "irwidth", 2.0f, "200 %" },         { "mod3amt", -1.0f, "-100 %" },
        { "envthr", -40.0f, "-40.0 dB" },     { "output", 0.0f, "0.0 dB" },         { "autogain", -0.01f, "0.0 dB" },
        { "irpre", 12.5f, "12.5 ms" },        { "enva", 5.0f, "5.00 ms" },          { "enva", 20.0f, "20.0 ms" },
        { "envd", 200.0f, "200 ms" },         { "envr", 10000.0f, "10.00 s" },      { "enva", 9.996f, "10.0 ms" },
        { "envd", 99.96f, "100 ms" },         { "envd", 999.6f, "1.00 s" },         { "envd", 1000.0f, "1.00 s" },
        { "c1rate", 1.0f, "1.00 s" },         { "c5rate", 0.25f, "250 ms" },        { "c1rate", 30.0f, "30.00 s" },
        { "c1rate", 0.9996f, "1.00 s" },      { "padx", 0.5f, "0 %" },              { "padx", 0.75f, "50 %" },
        { "pady", 0.0f, "-100 %" },           { "c1rate", 0.99999994f, "1.00 s" },  { "output", -0.04f, "0.0 dB" },
        { "output", -0.06f, "-0.1 dB" },      { "cutoff", 99.94f, "99.9 Hz" },      { "envd", 999.4f, "999 ms" },
    };
    for (const auto& c : cases)
    {
        // Only qv::FloatParameter carries the format that formatValue needs.
        auto* p = dynamic_cast<qv::FloatParameter*> (processor.apvts.getParameter (c.id));
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (qv::formatValue (p->format, c.value), juce::String (c.text)) << c.id << " at " << c.value;
    }
}

// Values whose texts show the same number read the same: the form is chosen by the number as it
// is shown, so a value that rounds up to a threshold reads as the threshold does (a stored rate of
// 0.99999994 s reads "1.00 s", as 1 s does, not "1000 ms").
TEST (ParameterLayout, ValuesThatShowTheSameNumberReadTheSame)
{
    QuorvelAudioProcessor processor;
    int checked = 0;

    for (auto* p : processor.getParameters())
    {
        auto* f = dynamic_cast<qv::FloatParameter*> (p);
        if (f == nullptr)
            continue;

        // A sweep of the range, and each power of ten in it with the values just below it.
        const auto& range = f->getNormalisableRange();
        // Holds the real values whose texts are compared for this parameter.
        std::vector<float> values;
        // 2001 evenly spaced normalised points, passed through the range's skew.
        for (int i = 0; i <= 2000; ++i)
            values.push_back (range.convertFrom0to1 ((float) i / 2000.0f));
        // Tries each power of ten from 0.001 up, with values just under it that round onto or away
        // from it. The negative copies are for bipolar ranges; only values inside the range are
        // kept.
        for (float decade = 0.001f; decade <= 100000.0f; decade *= 10.0f)
            for (auto v : { decade, std::nextafter (decade, 0.0f), decade * 0.9999f, decade * 0.9996f, decade * 0.9994f,
                            -decade * 0.4f, -decade * 0.6f })
                if (range.getRange().contains (v))
                    values.push_back (v);

        // The number each text shows, in the parameter's own unit, and the first text seen for it.
        std::map<float, juce::String> textOf;
        // Each value's text is parsed back, and every value showing that number must match the
        // first text kept for it.
        for (auto v : values)
        {
            const auto text = qv::formatValue (f->format, v);
            const auto shown = qv::parseValue (f->format, text) + 0.0f; // -0 and 0 are one number
            // emplace leaves an existing entry untouched, so entry holds the first text recorded
            // for this shown number.
            const auto [entry, added] = textOf.emplace (shown, text);
            EXPECT_EQ (entry->second, text) << f->paramID << " at " << v << " shows " << shown;
            ++checked;
        }
    }

    // With 42 float parameters and at least 2001 sweep values each, at least 84042 checks run,
    // above the 80000 floor.
    EXPECT_GT (checked, 40 * 2000);
}

TEST (ParameterLayout, FreshInstanceShowsDefaults)
{
    QuorvelAudioProcessor processor;
    // A fresh instance reports its defaults through the same texts. The pad's default of 0.5 reads
    // "0 %", and the 0.5 s rate of curve 3 reads "500 ms".
    const struct { const char* id; const char* text; } cases[] {
        { "cutoff", "400 Hz" }, { "fltfreq", "8.00 kHz" }, { "spread", "35 %" },  { "envthr", "-40.0 dB" },
        { "enva", "5.00 ms" },  { "envd", "200 ms" },      { "envr", "300 ms" },  { "irwidth", "100 %" },
        { "padx", "0 %" },      { "pady", "0 %" },         { "mod7amt", "0 %" },  { "c1rate", "1.00 s" },
        { "c2rate", "2.00 s" }, { "c3rate", "500 ms" },    { "c4rate", "4.00 s" }, { "c5rate", "250 ms" },
        { "clip", "On" },       { "keyon", "Off" },        { "flttype", "LP 12" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (processor.apvts.getParameter (c.id)->getCurrentValueAsText(), juce::String (c.text)) << c.id;
}

TEST (ParameterLayout, TextsUseAPointUnderEveryLocale)
{
    // The name is copied at once, because later setlocale calls may overwrite the buffer it points
    // into.
    const auto* previous = std::setlocale (LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    // A failed setlocale leaves the locale unchanged, so skipping here needs no restore.
    if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale (LC_ALL, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no comma locale installed";
    // Also sets the C++ global locale from the environment, so stream-based formatting would see
    // the comma too.
    std::locale::global (std::locale (""));

    // These EXPECTs do not abort, so the restore below still runs when one fails.
    EXPECT_EQ (qv::decibelText (-1.5f), "-1.5 dB");
    EXPECT_EQ (qv::cutoffText (523.25f), "523.25 Hz");
    EXPECT_FLOAT_EQ (qv::parseValue (qv::ValueFormat::envTime, "1.5 s"), 1500.0f);

    std::locale::global (std::locale::classic());
    std::setlocale (LC_ALL, saved.c_str());
}

TEST (ParameterLayout, TypedTextReadsItsOwnUnits)
{
    QuorvelAudioProcessor processor;
    // A unit in the text decides the scale ("2 kHz" → 2000, "1.50 s" → 1500 ms), and a bare number
    // is taken in the parameter's own unit. The pad maps "50 %" to 0.75 and "-100 %" to 0. An
    // out-of-range "30 kHz" lands on the 20000 end, and "garbage" on 0.
    const struct { const char* id; const char* text; float expected; } cases[] {
        { "spread", "35 %", 0.35f },       { "spread", "0.35", 0.35f },      { "fltfreq", "2 kHz", 2000.0f },
        { "fltfreq", "440", 440.0f },      { "cutoff", "12.00 kHz", 12000.0f }, { "cutoff", "440 Hz", 440.0f },
        { "envd", "1.50 s", 1500.0f },     { "envd", "150 ms", 150.0f },     { "envd", "150", 150.0f },
        { "irpre", "0.1 s", 100.0f },      { "c1rate", "250 ms", 0.25f },    { "c1rate", "2", 2.0f },
        { "output", "-6.0 dB", -6.0f },    { "padx", "50 %", 0.75f },        { "padx", "-100 %", 0.0f },
        { "mod1amt", "-35 %", -0.35f },    { "fltfreq", "30 kHz", 20000.0f }, { "res", "garbage", 0.0f },
    };
    for (const auto& c : cases)
    {
        auto* p = processor.apvts.getParameter (c.id);
        // getValueForText answers a normalised value, which is converted back to real units before
        // comparing.
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (c.text)), c.expected, 1e-3f * (1.0f + std::abs (c.expected)))
            << c.id << " '" << c.text << "'";
    }
}

// Rounding in the text can move the value, so the test asks only that a second trip give the same
// text.
TEST (ParameterLayout, EveryFloatTextRoundTrips)
{
    QuorvelAudioProcessor processor;
    for (auto* p : processor.getParameters())
    {
        auto* f = dynamic_cast<qv::FloatParameter*> (p);
        if (f == nullptr)
            continue;
        for (float norm : { 0.0f, 0.1f, 0.37f, 0.5f, 0.81f, 1.0f })
        {
            const auto text = p->getText (norm, 0);
            const auto back = p->getValueForText (text);
            // The text rounds; reading it back lands on the same text.
            EXPECT_EQ (p->getText (back, 0), text) << f->paramID << " at " << norm;
        }
    }
}

// VST3 and LV2 hosts show a parameter's value as getText of its normalised value: for the current
// value that must read as the value itself, not one float step off through the round trip (curve
// 1's default rate of 1 s read "1000 ms").
TEST (ParameterLayout, HostTextOfTheCurrentValueIsTheValueText)
{
    QuorvelAudioProcessor processor;
    // The host's view: getText of the normalised current value, with room for a long string.
    auto hostText = [] (juce::AudioProcessorParameter& p) { return p.getText (p.getValue(), 1024); };

    int checked = 0;
    for (auto* p : processor.getParameters())
    {
        auto* f = dynamic_cast<qv::FloatParameter*> (p);
        if (f == nullptr)
            continue;
        ++checked;
        EXPECT_EQ (hostText (*p), f->getCurrentValueAsText()) << f->paramID << " at its default";

        // Round values in its own units, as a user types them, and the ends.
        const auto& range = f->getNormalisableRange();
        for (float proportion : { 0.0f, 0.001f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            // A round whole number at the given share of the range. For c1rate, the share 0.001
            // gives 0.02 + 0.02998 ≈ 0.05, which rounds to 0 and is clamped up to 0.02.
            const auto value = (float) juce::roundToInt (range.start + proportion * (range.end - range.start));
            // The two ends are used exactly, not rounded.
            const auto typed = proportion == 0.0f ? range.start : proportion == 1.0f ? range.end : juce::jlimit (range.start, range.end, value);
            // Tenths and thousandths give values typed in smaller units; any that fall below the
            // start are skipped.
            for (auto real : { typed, typed / 10.0f, typed / 1000.0f })
            {
                if (real < range.start || real > range.end)
                    continue;
                f->setValueNotifyingHost (f->convertTo0to1 (real));
                EXPECT_EQ (hostText (*p), f->getCurrentValueAsText()) << f->paramID << " at " << real;
            }
        }
        // Puts the parameter back to its default before the next one is checked.
        p->setValueNotifyingHost (p->getDefaultValue());
    }
    // The count also proves the loop reached every float parameter.
    EXPECT_EQ (checked, 42) << "every float parameter";
}
