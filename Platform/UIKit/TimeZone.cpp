/*
 * Checks that a time zone name exists in the zoneinfo folder and wraps it in a TimeZone. Named
 * vets the name as a relative path before joining it to ZoneInfoFolder, then opens the file and
 * looks at its first four bytes. Nothing else of the zone data is read or kept.
 */
#include "Platform/UIKit/TimeZone.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace uikit
{
namespace
{
// Names are relative paths of letters, digits and "+-_" in parts that
// never climb out of the folder.
bool IsZoneNameWellFormed(std::string_view name)
{
    if (name.empty() || name.size() > 255 || name.front() == '/' || name.back() == '/')
        return false;
    size_t partStart = 0;
    // Runs one step past the end so that the last part is checked too: "Europe/Oslo" yields
    // "Europe" at i = 6 and "Oslo" at i = 11.
    for (size_t i = 0; i <= name.size(); ++i)
    {
        if (i == name.size() || name[i] == '/')
        {
            const std::string_view part = name.substr(partStart, i - partStart);
            // A doubled slash gives an empty part.
            if (part.empty() || part == "." || part == ".." || part.front() == '.')
                return false;
            partStart = i + 1;
            continue;
        }
        const char c = name[i];
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                             c == '-' || c == '+';
        if (!allowed)
            return false;
    }
    return true;
}
} // namespace

std::string ZoneInfoFolder()
{
    // An empty variable counts as unset.
    const char* moved = std::getenv("CORVA_ZONEINFO_PATH");
    return moved != nullptr && moved[0] != '\0' ? std::string(moved) : std::string("/usr/share/zoneinfo");
}

std::optional<TimeZone> TimeZone::Named(std::string_view name)
{
    if (!IsZoneNameWellFormed(name))
        return std::nullopt;
    std::ifstream file(ZoneInfoFolder() + "/" + std::string(name), std::ios::binary);
    char magic[4] = {};
    // A missing file or one shorter than four bytes fails the read.
    if (!file.read(magic, sizeof(magic)) || std::memcmp(magic, "TZif", sizeof(magic)) != 0)
        return std::nullopt;
    return TimeZone(std::string(name));
}
} // namespace uikit
