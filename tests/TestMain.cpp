#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "IgnoreXErrors.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // The validation run puts the editor on screen.
    qvtest::ignoreXErrors();
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
