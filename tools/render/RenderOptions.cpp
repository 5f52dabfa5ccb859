/*
 * Turns the render tool's command-line words into a RenderOptions, checking each value before any
 * audio is touched, and sets one plug-in parameter from text in its own units. parseRenderOptions
 * walks the arguments once. Words without a leading "--" are kept as the input and output paths,
 * and each option takes the next word as its value. The first problem found comes back as a
 * one-line message, with the options already set left in place. applySetting tries the parameter
 * as a choice, then a toggle, then a ranged float, and names the problem when the text fits none.
 */
#include "RenderOptions.h"

#include "Platform.h"

const char* const renderUsage =
    "usage: quorvel-render IN.wav OUT.wav [--block N] [--rate HZ] [--state FILE] [--preset NAME] [--dice SEED] [--set ID=VALUE]... [--tail SECONDS]";

namespace
{
bool parseNumber (const juce::String& text, double& value)
{
    const auto t = text.trim();
    // Only digits, signs, points and exponent marks may appear, so text such as "12abc" is refused
    // rather than read in part; the finiteness check then refuses an exponent too large to hold.
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-+eE"))
        return false;
    value = t.getDoubleValue();
    return std::isfinite (value);
}

// A path as typed, from the current folder when it is relative; an error when that cannot be named.
juce::String resolvePath (const juce::String& typed, juce::File& file)
{
    const auto resolved = qv::fileFromTypedPath (typed);
    if (! resolved)
        return "the current folder's path is not UTF-8 text (or the folder is gone): give '" + typed + "' from /";
    file = *resolved;
    return {};
}
} // namespace

juce::String parseRenderOptions (const juce::StringArray& args, RenderOptions& options)
{
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (! arg.startsWith ("--"))
        {
            positional.add (arg);
            continue;
        }

        // Every option takes a value, so an option given as the last word is an error, not a flag.
        if (i + 1 >= args.size())
            return "missing value after " + arg;
        // The value is consumed here, so a value that itself begins with "--" is taken as the
        // value, not as the next option.
        const auto value = args[++i];
        double number = 0.0;

        if (arg == "--block")
        {
            // "512.5" fails the whole-number test, while "1e3" passes as 1000.
            if (! parseNumber (value, number) || number < 1 || number > 65536 || number != std::floor (number))
                return "--block wants a whole number of samples from 1 to 65536, not '" + value + "'";
            options.blockSize = (int) number;
        }
        else if (arg == "--rate")
        {
            if (! parseNumber (value, number) || number < lowestRenderRate || number > highestRenderRate)
                return "--rate wants a sample rate from 8000 to 384000 Hz, not '" + value + "'";
            options.sampleRate = number;
        }
        else if (arg == "--tail")
        {
            if (! parseNumber (value, number) || number < 0 || number > 600)
                return "--tail wants seconds from 0 to 600, not '" + value + "'";
            options.tailSeconds = number;
        }
        else if (arg == "--state")
        {
            juce::File file;
            if (const auto error = resolvePath (value, file); error.isNotEmpty())
                return error;
            options.stateFile = file;
        }
        else if (arg == "--preset")
        {
            if (value.trim().isEmpty())
                return "--preset wants a factory preset's name or a user preset's id";
            options.preset = value;
        }
        else if (arg == "--dice")
        {
            const auto t = value.trim();
            // At most 18 digits with no sign, so the largest, 999999999999999999, still fits a
            // signed 64-bit integer and negatives are refused.
            if (t.isEmpty() || t.length() > 18 || ! t.containsOnly ("0123456789"))
                return "--dice wants a whole number from 0 to 999999999999999999, not '" + value + "'";
            options.diceSeed = t.getLargeIntValue();
        }
        else if (arg == "--set")
        {
            if (! value.containsChar ('='))
                return "--set wants ID=VALUE, not '" + value + "'";
            // Only the first "=" splits, so "ID=a=b" gives the value "a=b"; both sides are
            // trimmed.
            options.settings.emplace_back (value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                           value.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else
        {
            return "unknown option " + arg;
        }
    }

    // Any count of paths other than two returns the usage line as the error.
    if (positional.size() != 2)
        return renderUsage;

    // A name that ends as a folder's would lose its meaning as a path: "new/" would write a file "new".
    const auto& output = positional[1];
    // "out/new/" gives an empty last name and "out/.." gives "..", so both are refused before any
    // path is resolved.
    const auto lastName = output.fromLastOccurrenceOf ("/", false, false);
    if (lastName.isEmpty() || lastName == "." || lastName == "..")
        return "the output names a folder, not a file: " + output;

    if (const auto error = resolvePath (positional[0], options.input); error.isNotEmpty())
        return error;
    return resolvePath (output, options.output);
}

juce::String applySetting (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, const juce::String& value)
{
    auto* param = apvts.getParameter (id);
    if (param == nullptr)
        return "unknown parameter '" + id + "'";

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
    {
        // A choice's name matches regardless of case; failing that, a whole number picks by index,
        // so "2" picks the third choice and "2.5" is refused.
        auto index = choice->choices.indexOf (value, true);
        double number = 0.0;
        if (index < 0 && parseNumber (value, number) && number == std::floor (number))
            index = (int) number;
        if (index < 0 || index >= choice->choices.size())
            return "'" + value + "' is not one of " + choice->choices.joinIntoString (", ") + " for " + id;
        choice->setValueNotifyingHost (choice->convertTo0to1 ((float) index));
        return {};
    }

    if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (param))
    {
        const auto v = value.toLowerCase();
        if (v == "1" || v == "on" || v == "true")
            toggle->setValueNotifyingHost (1.0f);
        else if (v == "0" || v == "off" || v == "false")
            toggle->setValueNotifyingHost (0.0f);
        else
            return "'" + value + "' is not on or off for " + id;
        return {};
    }

    if (auto* ranged = dynamic_cast<qv::FloatParameter*> (param))
    {
        const auto t = value.trim();
        // The text must start like a number, so a bare word is refused here before the format's
        // parser sees it.
        if (t.isEmpty() || ! (juce::CharacterFunctions::isDigit (t[0]) || t[0] == '-' || t[0] == '+' || t[0] == '.'))
            return "'" + value + "' is not a value for " + id;
        // The parameter's own text parser reads its units ("2 kHz", "35 %", "1.5 s").
        const auto real = qv::parseValue (ranged->format, t);
        // The check is made in real units before converting to 0..1, so an out-of-range value is
        // refused and the message gives the bounds in the parameter's own units.
        if (! std::isfinite (real) || real < ranged->range.start || real > ranged->range.end)
            return "'" + value + "' is outside the range of " + id + " (" + qv::formatValue (ranged->format, ranged->range.start)
                   + " to " + qv::formatValue (ranged->format, ranged->range.end) + ")";
        ranged->setValueNotifyingHost (ranged->convertTo0to1 (real));
        return {};
    }

    // Reached by any parameter that is none of the three types handled above.
    return "parameter '" + id + "' cannot be set";
}
