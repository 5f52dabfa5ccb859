/*
 * Writes each input as a user preset file, drives a preset manager through loading, rating,
 * editing, rescanning and stepping it, then checks the shared processor's parameters and audio.
 */
#include "FuzzSupport.h"

#include "PresetManager.h"

// A user preset file as it lies in the preset folder: listed, loaded, rated and listed again.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = qvfuzz::processor();

    const auto root = PresetManager::getDefaultPresetDirectory();
    // Static, so the folder is made once per process and that result is reused for every input.
    static const bool made = root.createDirectory().wasOk();
    if (! made)
        qvfuzz::fail ("cannot make the preset folder", root.getFullPathName());

    const auto file = root.getChildFile ("Fuzzed.quorvel");
    if (! file.replaceWithData (data, size))
        qvfuzz::fail ("cannot write", file.getFullPathName());

    {
        // Scoped so the manager is destroyed before the checks run.
        PresetManager presets (p.apvts);
        presets.loadUser ("Fuzzed");
        presets.setRating ("Fuzzed", 4);
        presets.setField ("Fuzzed", "author", "fuzz");
        presets.refresh();
        presets.step (1);
    }

    qvfuzz::checkParameters (p);
    qvfuzz::checkAudio (p);
    return 0;
}
