#include "PluginProcessor.h"

void QuorvelAudioProcessor::matchOutputLevel()
{
}
