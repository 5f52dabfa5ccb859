// The help texts: which key finds which text, the curve parameters' shared texts by ending, and
// the keys that have none.
#include "HelpTexts.h"
#include "Parameters.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
struct Phrase
{
    const char* key;
    const char* opening;   // the text's first words
    const char* closing;   // and its last
};

// Every parameter with a text of its own, by exact ID.
const Phrase paramPhrases[] {
    { "cutoff", "The pitch of the whole thing.", "it glides rather than steps." },
    { "res", "How much the delays feed back", "the control that makes it sing." },
    { "damp", "Rolls the top off each repeat", "for a bright metallic ring." },
    { "drive", "Saturation inside the feedback path.", "bloom rather than decay cleanly." },
    { "spread", "Detunes the left and right sides", "move across the stereo field." },
    { "mix", "Blend between your dry signal and the resonator.", "what you want on a send." },
    { "output", "Level on the way out,", "judge the effect honestly." },
    { "clip", "A soft ceiling on the output,", "before you have touched anything." },
    { "autolevel", "Keeps every dice roll at about the same loudness.", "The dB figure underneath is the trim in use." },
    { "keyon", "Melodic mode.", "gliding past them, and stays in key." },
    { "flton", "Switches the filter into the signal path.", "is off until you ask for it." },
    { "flttype", "Which filter shape.", "into a 20 dB bump." },
    { "fltfreq", "Where the filter acts.", "the frequency you are keeping." },
    { "fltres", "Emphasis right at the filter's corner.", "ahead of the soft clip rather than after it." },
    { "fltmix", "Blend between the unfiltered and filtered signal.", "pulling weight out from under it." },
    { "envon", "Switches on an envelope across the master output,", "big reverb that slams shut." },
    { "envthr", "How loud the signal has to get", "does not trigger it." },
    { "enva", "How quickly it opens once triggered.", "softens transients." },
    { "envd", "How long it takes to fall from fully open", "Inaudible while SUSTAIN sits at 100%." },
    { "envs", "The level it holds at", "starts to shape each hit." },
    { "envr", "How long the tail takes to disappear", "rather than slowly approaching gone." },
    { "envdepth", "How far down the closed state reaches.", "ducks the tail instead of killing it." },
    { "envretrig", "On, every new hit above the threshold", "worse for anything rhythmic." },
    { "iron", "Switches the convolution stage into the path.", "after the resonator." },
    { "irmix", "Blend between the signal going into the space", "and the space itself." },
    { "irpre", "Delay before the sound reaches the space.", "swallowing a transient." },
    { "irwidth", "Stereo width of the reverb only,", "widens it past the recording." },
};

// The curve parameters' texts, by the ending of the ID.
const Phrase endingPhrases[] {
    { "rate", "Cycle length when DIV is set to FREE.", "setting the speed instead." },
    { "div", "Speed. FREE hands control to the RATE knob;", "lines up with the bar." },
    { "depth", "Output level of this curve.", "without touching the individual amounts." },
    { "loop", "What happens at the end of the shape.", "ONE SHOT plays once and stops." },
    { "polar", "UNIPOLAR sweeps from the knob in one direction.", "shows the difference." },
    { "trig", "Where the shape starts.", "at a different point each time." },
    { "off", "Mutes this curve everywhere it is assigned,", "A comparison you can undo in one click." },
};

const Phrase widgetPhrases[] {
    { "display", "The resonator's response, drawn from the maths", "playing through it." },
    { "curve", "The modulator's shape.", "double-click a bent one to straighten it." },
    { "chip", "Click to bring this curve up in the editor.", "or right-click the ring for more." },
    { "matrix", "Slides out every modulation route in one list.", "M bypasses a link without losing it, X clears it." },
    { "preset", "Factory and user presets.", "The arrows step through them one at a time." },
    { "save", "Overwrites the preset currently loaded.", "Overwrites the preset currently loaded." },
    { "saveas", "Saves what you have now under a new name.", "Saves what you have now under a new name." },
    { "dice", "Rolls a completely new patch.", "a different one from that same folder." },
    { "undo", "Steps back through patches the dice has rolled.", "shapes and routing included." },
    { "redo", "Forward again, after using undo.", "clears whatever was ahead." },
    { "help", "This mode.", "Hover anything to find out what it does; click again to stop." },
    { "irload", "Pick an impulse response.", "without coming back here." },
    { "irbox", "The factory bank first, then -- below the line --", "only exist on this machine." },
    { "edit", "Opens this curve full size,", "for when a point needs placing precisely." },
};

void expectPhrase (const juce::String& text, const Phrase& p)
{
    EXPECT_TRUE (text.startsWith (p.opening)) << p.key << ": " << text;
    EXPECT_TRUE (text.endsWith (p.closing)) << p.key << ": " << text;
    EXPECT_EQ (text, text.trim()) << p.key;
}
} // namespace

TEST (HelpTexts, EachParameterIdFindsItsOwnText)
{
    for (const auto& p : paramPhrases)
        expectPhrase (quorvel::helpForParam (p.key), p);
}

TEST (HelpTexts, CurveParametersShareOneTextPerKindForEveryCurve)
{
    for (const auto& p : endingPhrases)
    {
        expectPhrase (quorvel::helpForParam (p.key), p);

        for (int n = 1; n <= qv::numCurves; ++n)
            EXPECT_EQ (quorvel::helpForParam (qv::curveParamId (n, p.key)), quorvel::helpForParam (p.key))
                << qv::curveParamId (n, p.key);
    }
}

TEST (HelpTexts, ExactIdsWinOverEndings)
{
    // envdepth ends in "depth" but has its own text; c1depth has the curve's.
    EXPECT_NE (quorvel::helpForParam ("envdepth"), quorvel::helpForParam ("c1depth"));
    EXPECT_TRUE (quorvel::helpForParam ("envdepth").startsWith ("How far down the closed state reaches."));
    EXPECT_TRUE (quorvel::helpForParam ("c1depth").startsWith ("Output level of this curve."));
}

TEST (HelpTexts, EveryWidgetKeyFindsItsText)
{
    for (const auto& p : widgetPhrases)
        expectPhrase (quorvel::helpForWidget (p.key), p);
}

TEST (HelpTexts, AllFortyEightTextsAreDistinct)
{
    std::set<juce::String> texts;

    for (const auto& p : paramPhrases)
        texts.insert (quorvel::helpForParam (p.key));
    for (const auto& p : endingPhrases)
        texts.insert (quorvel::helpForParam (p.key));
    for (const auto& p : widgetPhrases)
        texts.insert (quorvel::helpForWidget (p.key));

    EXPECT_EQ (texts.size(), 48u);
    EXPECT_EQ (texts.count ({}), 0u);
}

TEST (HelpTexts, UnknownKeysGiveNoText)
{
    // Comparisons are exact and case-sensitive; the two tables are apart.
    for (const char* key : { "", "CUTOFF", "cutoff ", "cut", "autogain", "padx", "pady", "mod1src", "mod3dst",
                             "mod10amt", "c1rates", "RATE", "c1OFF", "display", "help", "edit" })
        EXPECT_TRUE (quorvel::helpForParam (key).isEmpty()) << key;

    for (const char* key : { "", "Display", "dice ", "cutoff", "c1off", "browse", "logo", "presetPrev", "irPrev", "mute" })
        EXPECT_TRUE (quorvel::helpForWidget (key).isEmpty()) << key;
}

TEST (HelpTexts, WhichParametersOfTheLayoutHaveAText)
{
    // Every knob and switch of the window has a text; the hidden and matrix parameters have none,
    // except the rows' "off", which reads as the curves' mute by its ending (no control asks).
    QuorvelAudioProcessor processor;
    int withText = 0;

    for (auto* p : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID;
        const bool matrix = id.startsWith ("mod");
        const bool hidden = id == "autogain" || id == "padx" || id == "pady";
        const auto text = quorvel::helpForParam (id);

        if (hidden || (matrix && ! id.endsWith ("off")))
            EXPECT_TRUE (text.isEmpty()) << id;
        else
            EXPECT_TRUE (text.isNotEmpty()) << id;

        withText += text.isNotEmpty() ? 1 : 0;
    }

    EXPECT_EQ (withText, 27 + 7 * qv::numCurves + qv::numModRows);
}
