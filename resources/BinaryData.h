#pragma once

// The built-in resources: 9 images, then the 38 factory impulse responses. The bytes and the
// table are generated at build time by tools/resgen; the lookups are in BinaryData.cpp.
namespace BinaryData
{
constexpr int namedResourceListSize = 47;

// Resource names and the original file names, entry i of one belonging to entry i of the other.
extern const char* namedResourceList[namedResourceListSize];
extern const char* originalFilenames[namedResourceListSize];

// The bytes of the resource whose name equals resourceNameUTF8 exactly (case-sensitive), with
// dataSizeInBytes set to their size; null with a size of 0 for a null or unknown name.
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);

// The original file name of the first resource whose name equals resourceNameUTF8 exactly; null when none does.
const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);

namespace detail
{
extern const char* const resourceData[namedResourceListSize];
extern const int resourceSizes[namedResourceListSize];
} // namespace detail
} // namespace BinaryData
