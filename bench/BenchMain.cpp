#include <JuceHeader.h>
#include <benchmark/benchmark.h>

// After JUCE's headers, which say which platform this is.
#include "../tests/IgnoreXErrors.h"

int main (int argc, char** argv)
{
    // Standing in for a host: a bare X server (Xvfb) answers JUCE's window hints with errors.
    qvtest::ignoreXErrors();
    juce::ScopedJuceInitialiser_GUI juceInit;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
