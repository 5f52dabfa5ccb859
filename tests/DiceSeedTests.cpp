// A seed given to the dice (the render tool's --dice) reaches every draw: JUCE's generator alone
// turned nearby small seeds into the same first numbers, and so the same response.
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>

TEST (DiceSeed, NearbySmallSeedsRollDifferentResponses)
{
    std::set<juce::String> responses;
    for (int seed = 1; seed <= 16; ++seed)
    {
        QuorvelAudioProcessor processor;
        processor.seedDice (seed);
        processor.randomisePatch();
        responses.insert (processor.currentIrRef());
    }
    // 37 responses to choose from (all but the one playing): sixteen seeds drawn evenly share few.
    EXPECT_GE (responses.size(), 10u);
}
