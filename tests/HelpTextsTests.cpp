// The help texts: which key finds which text, the curve parameters' shared texts by ending, and
// the keys that have none.
#include "HelpTexts.h"
#include "Parameters.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// One lookup key with the exact string the lookup must return for it. The three tables hold one
// entry per text: 27 parameter IDs, 7 curve endings and 14 widget keys, which add up to the 48
// counted in AllFortyEightTextsAreDistinct.
struct Text
{
    // Passed unchanged to helpForParam or helpForWidget. In endingTexts this is the bare ending,
    // such as "rate", and that ending has to resolve on its own as well as at the end of a curve's
    // ID.
    const char* key;
    // The comparison is exact and case-sensitive, so any wording change in HelpTexts has to be
    // copied here character for character, or the matching test fails.
    const char* text;   // the whole text, word for word
};

// Every parameter with a text of its own, by exact ID.
const Text paramTexts[] {
    { "cutoff",
      "The pitch of the whole thing. The resonator is a set of tuned delays, and this sets how long "
      "they are -- so moving it slides the resonant peaks up and down together. Sweep it slowly and it "
      "glides rather than steps." },
    { "res",
      "How much the delays feed back into themselves. Low is a gentle colour; high rings on after the "
      "sound stops and turns the effect into a pitched tail. This is the control that makes it sing." },
    { "damp",
      "Rolls the top off each repeat as it circulates. Turn it up for a darker, shorter, more natural "
      "tail; leave it down for a bright metallic ring." },
    { "drive",
      "Saturation inside the feedback path. A little thickens the resonance and keeps it from getting "
      "brittle. A lot compresses the tail and makes it bloom rather than decay cleanly." },
    { "spread",
      "Detunes the left and right sides against each other. At zero the effect sits dead centre; turn "
      "it up and the resonance widens and starts to move across the stereo field." },
    { "mix",
      "Blend between your dry signal and the resonator. At 100% you hear only the processed sound, "
      "which is usually what you want on a send." },
    { "output",
      "Level on the way out, after everything else. Use it to match the bypassed volume so you can "
      "judge the effect honestly." },
    { "clip",
      "A soft ceiling on the output, oversampled so it does not add harshness. On by default -- the "
      "resonator can get loud when resonance is up, and this stops a fresh patch redlining before you "
      "have touched anything." },
    { "autolevel",
      "Keeps every dice roll at about the same loudness. Before a rolled patch makes a sound, the whole"
      " chain is run offline against a test signal and the trim is solved for -- so a wet, gated, "
      "heavily damped patch arrives at the same level as a bright ringing one. On by default, and worth"
      " leaving on: without it a quiet roll invites you to turn up, and the next roll is the one that "
      "hurts. The dB figure underneath is the trim in use." },
    { "keyon",
      "Melodic mode. The resonator is a tuned network, so it always has a pitch -- this stops it "
      "landing between two of them. CUTOFF then steps in semitones and the readout shows the note. "
      "Modulation is snapped too, so a curve sweeping the cutoff walks through notes rather than "
      "gliding past them, and stays in key." },
    { "flton",
      "Switches the filter into the signal path. It sits at the very end, after the resonator and the "
      "level, and is off until you ask for it." },
    { "flttype",
      "Which filter shape. The 24 dB versions are steeper; the second stage runs flat so turning "
      "resonance up does not square the peak into a 20 dB bump." },
    { "fltfreq",
      "Where the filter acts. On a low-pass this is where the top starts coming off; on a band-pass it "
      "is the frequency you are keeping." },
    { "fltres",
      "Emphasis right at the filter's corner. A little adds focus, a lot adds a whistle. It can add "
      "several dB, which is why the filter sits ahead of the soft clip rather than after it." },
    { "fltmix",
      "Blend between the unfiltered and filtered signal. Worth knowing: part-filtering a resonator is a"
      " different sound from filtering it outright -- you keep the top of the resonance while pulling "
      "weight out from under it." },
    { "envon",
      "Switches on an envelope across the master output, dead last in the chain. Its usual job is "
      "killing the tail: big reverb that slams shut." },
    { "envthr",
      "How loud the signal has to get before the envelope opens. Set it just under your loudest hits so"
      " quiet material does not trigger it." },
    { "enva",
      "How quickly it opens once triggered. Short is a gate; long fades the sound in after each hit and"
      " softens transients." },
    { "envd",
      "How long it takes to fall from fully open down to the SUSTAIN level after the attack finishes. "
      "Inaudible while SUSTAIN sits at 100%." },
    { "envs",
      "The level it holds at while the signal is still above the threshold. At 100% the envelope is a "
      "plain gate and ATTACK and DECAY do nothing audible -- pull it down and the contour starts to "
      "shape each hit." },
    { "envr",
      "How long the tail takes to disappear once the signal drops below the threshold. This is the kill"
      " control. It is linear, so 300 ms means gone in 300 ms rather than slowly approaching gone." },
    { "envdepth",
      "How far down the closed state reaches. At 100% it cuts to silence; back it off and the envelope "
      "ducks the tail instead of killing it." },
    { "envretrig",
      "On, every new hit above the threshold restarts the envelope. Off, a long release has to finish "
      "before anything can retrigger -- better for slow swells, worse for anything rhythmic." },
    { "iron",
      "Switches the convolution stage into the path. It runs an impulse response -- a recording of a "
      "real space -- after the resonator." },
    { "irmix",
      "Blend between the signal going into the space and the space itself." },
    { "irpre",
      "Delay before the sound reaches the space. Gives the dry hit room to speak before the reverb "
      "arrives, which is how you keep a big space from swallowing a transient." },
    { "irwidth",
      "Stereo width of the reverb only, never the dry signal. Below 100% narrows it towards mono; above"
      " widens it past the recording." },
};

// The curve parameters' texts, by the ending of the ID.
const Text endingTexts[] {
    { "rate",
      "Cycle length when DIV is set to FREE. Greyed out when a note value is chosen, because then the "
      "tempo is setting the speed instead." },
    { "div",
      "Speed. FREE hands control to the RATE knob; pick a note value instead and the curve locks to "
      "your project tempo and lines up with the bar." },
    { "depth",
      "Output level of this curve. Everything it drives scales with it, so it is the quick way to back "
      "the whole modulator off without touching the individual amounts." },
    { "loop",
      "What happens at the end of the shape. LOOP jumps back to the start, PING PONG runs it backwards,"
      " ONE SHOT plays once and stops." },
    { "polar",
      "UNIPOLAR sweeps from the knob in one direction. BIPOLAR sweeps both sides of it -- the ring "
      "around an assigned knob shows the difference." },
    { "trig",
      "Where the shape starts. RESTART locks it to the transport so it begins with the bar, FREE lets "
      "it run continuously, RANDOM drops it in at a different point each time." },
    { "off",
      "Mutes this curve everywhere it is assigned, without unassigning anything. A comparison you can "
      "undo in one click." },
};

// The texts of the controls that are not parameters, by widget key.
const Text widgetTexts[] {
    { "display",
      "The resonator's response, drawn from the maths rather than measured off the output -- so it "
      "shows the filter, not whatever happens to be playing through it." },
    { "curve",
      "The modulator's shape. Double-click to add a point, drag to move one, right-click to remove it. "
      "Drag between two points to bend the segment; double-click a bent one to straighten it." },
    { "chip",
      "Click to bring this curve up in the editor. Drag it onto any knob to assign it -- then drag the "
      "green ring that appears to set how far it moves, or right-click the ring for more." },
    { "matrix",
      "Slides out every modulation route in one list. M bypasses a link without losing it, X clears it." },
    { "preset",
      "Factory and user presets. The arrows step through them one at a time." },
    { "save",
      "Overwrites the preset currently loaded." },
    { "saveas",
      "Saves what you have now under a new name." },
    { "dice",
      "Rolls a completely new patch. Constrained so the result is something you might actually keep -- "
      "it will not hand you silence or a scream. If an impulse is loaded it also picks a different one "
      "from that same folder." },
    { "undo",
      "Steps back through patches the dice has rolled. Roll past something you liked and this brings it"
      " back, shapes and routing included." },
    { "redo",
      "Forward again, after using undo. Rolling the dice from anywhere in the history starts a new "
      "branch and clears whatever was ahead." },
    { "help",
      "This mode. Hover anything to find out what it does; click again to stop." },
    { "irload",
      "Pick an impulse response. Whatever folder you choose it from becomes the list next to this "
      "button, so you can audition the rest without coming back here." },
    { "irbox",
      "The factory bank first, then -- below the line -- whatever folder you last loaded from. Factory "
      "spaces travel with a preset; files from your own folder only exist on this machine." },
    { "edit",
      "Opens this curve full size, for when a point needs placing precisely." },
};

// The text is compared as a juce::String, so a single extra space counts as a mismatch. The key is
// streamed into the failure message to show which table entry went wrong.
void expectText (const juce::String& text, const Text& t)
{
    EXPECT_EQ (text, juce::String (t.text)) << t.key;
}
} // namespace

// Each exact ID in paramTexts must give its own entry's text, with no fallback to an ending.
TEST (HelpTexts, EachParameterIdFindsItsOwnText)
{
    // The key is a const char*, converted for helpForParam, the same way a caller passing a raw ID
    // would do.
    for (const auto& p : paramTexts)
        expectText (quorvel::helpForParam (p.key), p);
}

// An ending has one text, and every curve's parameter with that ending must return that same text,
// not a text of its own.
TEST (HelpTexts, CurveParametersShareOneTextPerKindForEveryCurve)
{
    for (const auto& p : endingTexts)
    {
        // First the bare ending must resolve to the table text. The loop below then only has to
        // prove that every numbered ID equals this result.
        expectText (quorvel::helpForParam (p.key), p);

        // Curves are numbered from 1 up to and including qv::numCurves. The failure message
        // streams the built ID so the curve that misses can be named.
        for (int n = 1; n <= qv::numCurves; ++n)
            EXPECT_EQ (quorvel::helpForParam (qv::curveParamId (n, p.key)), quorvel::helpForParam (p.key))
                << qv::curveParamId (n, p.key);
    }
}

// An exact ID has to be tried before any ending match. Otherwise envdepth would pick up the
// curves' "depth" text.
TEST (HelpTexts, ExactIdsWinOverEndings)
{
    // envdepth ends in "depth" but has its own text; c1depth has the curve's.
    EXPECT_NE (quorvel::helpForParam ("envdepth"), quorvel::helpForParam ("c1depth"));
    // Matching only the opening sentence ties each ID to the table it should come from, without
    // repeating the whole text here.
    EXPECT_TRUE (quorvel::helpForParam ("envdepth").startsWith ("How far down the closed state reaches."));
    // "c1depth" is not in paramTexts, so it can only get this text through the ending "depth".
    EXPECT_TRUE (quorvel::helpForParam ("c1depth").startsWith ("Output level of this curve."));
}

// Widget keys are looked up through helpForWidget, which uses a separate table from the parameter
// lookup.
TEST (HelpTexts, EveryWidgetKeyFindsItsText)
{
    // Each of the 14 widget keys must give exactly its own text.
    for (const auto& p : widgetTexts)
        expectText (quorvel::helpForWidget (p.key), p);
}

// A std::set removes duplicates. If two lookups returned the same text, or two keys gave the same
// wrong answer, the count would fall below 48.
TEST (HelpTexts, AllFortyEightTextsAreDistinct)
{
    // The set holds the lookup results, not the table strings. So it checks what the functions
    // return, even if the tables above are correct.
    std::set<juce::String> texts;

    for (const auto& p : paramTexts)
        texts.insert (quorvel::helpForParam (p.key));
    // The endings are looked up in their bare form, so each one adds one text, whatever the number
    // of curves.
    for (const auto& p : endingTexts)
        texts.insert (quorvel::helpForParam (p.key));
    for (const auto& p : widgetTexts)
        texts.insert (quorvel::helpForWidget (p.key));

    // The expected count is 27 + 7 + 14. Any new text needs a new table entry here and an updated
    // count.
    EXPECT_EQ (texts.size(), 48u);
    // A lookup that failed would put an empty string into the set. This check names that failure
    // directly, rather than leaving only a smaller count to explain it.
    EXPECT_EQ (texts.count ({}), 0u);
}

// Each key checks one boundary: letter case ("CUTOFF", "RATE", "c1OFF"), a trailing space, a
// prefix ("cut"), an ending followed by extra letters ("c1rates"), the hidden and matrix IDs, and
// widget keys, which helpForParam must not answer.
TEST (HelpTexts, UnknownKeysGiveNoText)
{
    // Comparisons are exact and case-sensitive; the two tables are apart.
    for (const char* key : { "", "CUTOFF", "cutoff ", "cut", "autogain", "padx", "pady", "mod1src", "mod3dst",
                             "mod10amt", "c1rates", "RATE", "c1OFF", "display", "help", "edit" })
        EXPECT_TRUE (quorvel::helpForParam (key).isEmpty()) << key;

    // The reverse direction: helpForWidget must refuse parameter IDs such as "cutoff" and "c1off",
    // as well as case and spacing variants and widget-like names that have no entry.
    for (const char* key : { "", "Display", "dice ", "cutoff", "c1off", "browse", "logo", "presetPrev", "irPrev", "mute" })
        EXPECT_TRUE (quorvel::helpForWidget (key).isEmpty()) << key;
}

// This walks every parameter the processor actually creates, so adding a parameter without a help
// text, or giving a hidden one a text, fails here and not at runtime.
TEST (HelpTexts, WhichParametersOfTheLayoutHaveAText)
{
    // Every knob and switch of the window has a text; the hidden and matrix parameters have none,
    // except the rows' "off", which reads as the curves' mute by its ending (no control asks).
    QuorvelAudioProcessor processor;
    // Counts the parameters whose lookup returned any text at all, for the total checked at the
    // end.
    int withText = 0;

    for (auto* p : processor.getParameters())
    {
        // paramID is the key helpForParam is built on, so the lookup uses exactly the string the
        // window would pass.
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID;
        // The "mod" prefix marks matrix-row parameters, as in the "mod1src" and "mod3dst" keys
        // refused above.
        const bool matrix = id.startsWith ("mod");
        // These three IDs have no text. They are also listed in UnknownKeysGiveNoText.
        const bool hidden = id == "autogain" || id == "padx" || id == "pady";
        const auto text = quorvel::helpForParam (id);

        // Matrix parameters are expected to be empty except those ending in "off". Those match the
        // curves' "off" ending and so return the curve mute text.
        if (hidden || (matrix && ! id.endsWith ("off")))
            EXPECT_TRUE (text.isEmpty()) << id;
        else
            EXPECT_TRUE (text.isNotEmpty()) << id;

        // Hidden and matrix parameters add to the count only through the "off" exception, so the
        // total below also checks how many of those there are.
        withText += text.isNotEmpty() ? 1 : 0;
    }

    // 27 parameters with their own text, plus 7 endings for each curve, plus qv::numModRows. The
    // last term requires each matrix row to have exactly one parameter ending in "off".
    EXPECT_EQ (withText, 27 + 7 * qv::numCurves + qv::numModRows);
}
