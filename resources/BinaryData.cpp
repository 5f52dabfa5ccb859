#include "BinaryData.h"

#include <cstring>

namespace BinaryData
{
namespace
{
// A plain scan with exact comparison: 47 names, looked up only when something is loaded.
int indexOf (const char* resourceNameUTF8) noexcept
{
    if (resourceNameUTF8 == nullptr)
        return -1;

    for (int i = 0; i < namedResourceListSize; ++i)
        if (std::strcmp (namedResourceList[i], resourceNameUTF8) == 0)
            return i;

    return -1;
}
} // namespace

const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes)
{
    const auto i = indexOf (resourceNameUTF8);
    dataSizeInBytes = i >= 0 ? detail::resourceSizes[i] : 0;
    return i >= 0 ? detail::resourceData[i] : nullptr;
}

const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)
{
    const auto i = indexOf (resourceNameUTF8);
    return i >= 0 ? originalFilenames[i] : nullptr;
}
} // namespace BinaryData
