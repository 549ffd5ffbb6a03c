#include "Runtime/Serialization/SerializedFileFormat.h"

#include "Runtime/Core/Utilities/Version.h"

#include <cstring>

// Both come from the one version text of the build, "number (revision)".

core::string GetSerializedFileEngineVersion()
{
    const char* text = GetCorvaVersion();
    const char* space = std::strchr(text, ' ');
    return space != nullptr ? core::string(text, size_t(space - text)) : core::string(text);
}

core::string GetSerializedFileBuildRevision()
{
    const char* text = GetCorvaVersion();
    const char* open = std::strchr(text, '(');
    const char* close = open != nullptr ? std::strchr(open, ')') : nullptr;
    return close != nullptr ? core::string(open + 1, size_t(close - open - 1)) : core::string();
}
