#include "FuzzSupport.h"

// A user's impulse-response file: the first byte picks the extension it is saved under, the rest
// is the file.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    auto& p = qvfuzz::processor();

    const char* const extensions[] { ".wav", ".aiff", ".flac", ".aif" };
    const auto file = qvfuzz::privateHome().getChildFile (juce::String ("impulse") + extensions[data[0] % 4]);
    if (! file.replaceWithData (data + 1, size - 1))
        qvfuzz::fail ("cannot write", file.getFullPathName());

    p.loadImpulseResponse (file);

    // The engine reads the file on its loader thread; preparing it stops the loader and reads
    // what is queued on this thread, so whatever the file does happens within this input.
    p.convolver.convolution.prepare ({ qvfuzz::sampleRate, (juce::uint32) qvfuzz::blockSize, 2 });

    qvfuzz::checkAudio (p);
    return 0;
}
