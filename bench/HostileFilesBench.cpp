// Reading what a user or a host hands over at its worst: a state whose note is all character
// references, and a preset folder of many links to one large preset. Both must take time in
// proportion to what they hold.
#include "BenchPresetLibrary.h"
#include "XmlInput.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

namespace
{
// A state whose note is `kilobytes` KB of "&#10;": JUCE's parser decoded each reference with a
// copy of all before it.
void xmlReadReferences (benchmark::State& state)
{
    const auto bytes = (int) state.range (0) * 1024;
    const auto text = "<QUORVEL notes=\"" + juce::String::repeatedString ("&#10;", bytes / 5) + "\"><PARAM id=\"mix\" value=\"1\"/></QUORVEL>";
    for (auto _ : state)
        benchmark::DoNotOptimize (qv::parseXmlText (text, qv::XmlSource::preset));
    state.SetBytesProcessed ((int64_t) state.iterations() * bytes);
}
BENCHMARK (xmlReadReferences)->ArgName ("KB")->Arg (100)->Arg (1000)->Arg (4000)->Unit (benchmark::kMillisecond);

// `count` links beside one preset of 1 MB of notes: the list reads the file once and keeps no notes.
void presetRefreshLinks (benchmark::State& state)
{
    BenchPresetLibrary library (0);
    const auto root = library.manager->presetRoot();
    const auto big = root.getChildFile ("Big.quorvel");
    big.replaceWithText ("<QUORVEL rating=\"3\" notes=\"" + juce::String::repeatedString ("x", 1000 * 1024) + "\"><PARAM id=\"mix\" value=\"1\"/></QUORVEL>");
    for (int i = 0; i < (int) state.range (0); ++i)
        ::symlink ("Big.quorvel", root.getChildFile ("Link " + juce::String (i) + ".quorvel").getFullPathName().toRawUTF8());

    for (auto _ : state)
    {
        library.manager->refresh();
        benchmark::DoNotOptimize (library.manager->infos.data());
    }
    state.counters["presets"] = (double) library.manager->names.size();
}
BENCHMARK (presetRefreshLinks)->ArgName ("links")->Arg (100)->Arg (2000)->Unit (benchmark::kMillisecond);
} // namespace
