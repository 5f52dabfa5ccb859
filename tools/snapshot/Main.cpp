// quorvel-snapshot: renders a named control to a PNG, headless, at a given scale and palette.
//
//   quorvel-snapshot NAME [--scale S] [--alert] [--set OPTION=VALUE]... [--out FILE.png]
//   quorvel-snapshot --list
#include "OutsideText.h"
#include "Platform.h"
#include "SnapshotCatalogue.h"

#include <iostream>

namespace
{
// Prints the problem, if there is one, and then the usage lines to standard error. It returns exit
// status 2, so every argument error in run can simply return usage(...).
int usage (const juce::String& problem)
{
    if (problem.isNotEmpty())
        std::cerr << "quorvel-snapshot: " << problem << "\n";

    std::cerr << "usage: quorvel-snapshot NAME [--scale 1|2|...] [--alert] [--set OPTION=VALUE]... [--out FILE.png]\n"
                 "       quorvel-snapshot --list\n";
    return 2;
}

int list()
{
    // One line per entry on standard output, name and description separated by a tab, in catalogue
    // order.
    for (const auto& e : qv::snapshot::catalogue())
        std::cout << e.name << "\t" << e.description << "\n";

    return 0;
}

int run (const juce::StringArray& args)
{
    // "--list" anywhere among the arguments wins over every other argument, including invalid
    // ones, because it is checked before any parsing.
    if (args.contains ("--list"))
        return list();

    juce::String name;
    float scale = 1.0f;
    bool alert = false;
    juce::NamedValueSet options;
    juce::File out;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Takes the following argument by advancing i, so the loop skips over it. At the end of
        // the list it yields an empty string, which each option's check then rejects: "--scale"
        // alone gives 0 (out of range), "--set" alone has no '=', and "--out" alone is empty.
        auto value = [&]() -> juce::String { return i + 1 < args.size() ? args[++i] : juce::String(); };

        if (a == "--scale")
        {
            const auto s = value();
            scale = s.getFloatValue();

            // The character check rejects text such as "-1", "1e1" or "2x" before the range is
            // tested. "0.5" passes both tests, while "0.1" passes the characters but fails the
            // range.
            if (! s.containsOnly ("0123456789.") || ! (scale >= 0.25f && scale <= 8.0f))
                return usage ("--scale takes a number from 0.25 to 8");
        }
        else if (a == "--alert")
        {
            alert = true;
        }
        else if (a == "--set")
        {
            const auto pair = value();

            // The option name before the first '=' must not be empty, but the value may be.
            // "size=38=x" sets size to "38=x", and a later --set with the same name replaces the
            // earlier one.
            if (! pair.containsChar ('=') || pair.upToFirstOccurrenceOf ("=", false, false).isEmpty())
                return usage ("--set takes OPTION=VALUE");

            options.set (pair.upToFirstOccurrenceOf ("=", false, false),
                         pair.fromFirstOccurrenceOf ("=", false, false));
        }
        else if (a == "--out")
        {
            const auto path = value();

            if (path.isEmpty())
                return usage ("--out takes a file name");

            const auto file = qv::fileFromTypedPath (path);
            if (! file)
                return usage ("the current folder's path is not UTF-8 text: give --out from /");
            out = *file;
        }
        else if (a.startsWith ("-"))
        {
            return usage ("unknown option " + a);
        }
        else if (name.isEmpty())
        {
            name = a;
        }
        else
        {
            return usage ("one control at a time");
        }
    }

    if (name.isEmpty())
        return usage ("no control named");

    const auto* entry = qv::snapshot::findEntry (name);

    if (entry == nullptr)
        return usage ("no control named " + name + " (--list shows them)");

    // A default-constructed File means no --out was given. The default name is built from the
    // control name, "-alert" if the alert palette was chosen, "@", the scale as text and "x.png",
    // in the current folder.
    if (out == juce::File())
    {
        const auto file = qv::fileFromTypedPath (name + (alert ? "-alert" : "") + "@" + juce::String (scale) + "x.png");
        if (! file)
            return usage ("the current folder's path is not UTF-8 text: give --out from /");
        out = *file;
    }

    const auto image = qv::snapshot::renderEntry (*entry, options, scale, alert);

    // A write failure also exits with 2, but prints no usage text.
    if (! qv::snapshot::savePng (image, out))
    {
        std::cerr << "quorvel-snapshot: cannot write " << out.getFullPathName() << "\n";
        return 2;
    }

    // The reported size is in physical pixels, that is the component's logical size times the
    // scale.
    std::cout << out.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Sets up JUCE's GUI support before any component, font or image is made, and keeps it for the
    // whole of run.
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::StringArray args;
    if (const auto problem = qv::readArguments (argc, argv, args); problem.isNotEmpty())
        return usage (problem);

    return run (args);
}
