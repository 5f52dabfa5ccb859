#pragma once

#include "FileFormats.h"

#include <string>
#include <vector>

// The built-in images: logos as ink on a transparent background (the editor crops and samples
// them by alpha), panel backdrops dark and plain.
namespace resgen
{
struct ImageResource
{
    std::string resourceName;
    std::string fileName;
    int width = 0, height = 0;
    Bytes bytes;
};

// The nine images in table order.
std::vector<ImageResource> makeImages();
} // namespace resgen
