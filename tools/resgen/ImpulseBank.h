#pragma once

#include "FileFormats.h"

#include <string>
#include <vector>

// The factory impulse responses: synthesised rooms, halls and cabinets, stereo 44.1 kHz.
namespace resgen
{
constexpr int impulseSampleRate = 44100;

struct ImpulseResource
{
    std::string name;       // factory name
    int frames = 0;
    std::vector<float> interleaved; // stereo, peak just under full scale
};

// The 38 responses in table order.
std::vector<ImpulseResource> makeImpulseResponses();
} // namespace resgen
