/*
 * Gives access to a bundle folder's settings and resources, and answers which platform frameworks
 * count as present. Info.plist is parsed on the first request and kept, while resource paths are
 * checked on disk at each call. The framework query is static and needs no bundle.
 */
#include "Platform/UIKit/Bundle.h"

#include "Platform/UIKit/AppFolders.h"
#include "Platform/UIKit/PropertyList.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace uikit
{
Bundle& Bundle::Main()
{
    static Bundle bundle(GetBundlePath());
    return bundle;
}

Bundle::Bundle(std::string path) : m_Path(std::move(path)) {}

const Value& Bundle::InfoDictionary() const
{
    // Threads that arrive during the first read wait for it to end, and later calls go straight to
    // the stored value. A failed read is not tried again.
    std::call_once(
        m_InfoRead,
        [this]
        {
            // Set first, so every early return below leaves an empty dictionary; only a parsed
            // dictionary replaces it.
            m_Info = Value::Dictionary();
            const std::string file = m_Path + "/Info.plist";
            std::ifstream in(file, std::ios::binary);
            if (!in)
            {
                LogReportFormat(kLogModeWarning, 0, "Info.plist: %s is missing; no settings read", file.c_str());
                return;
            }
            // The extra parentheses around the first argument keep this from being parsed as a
            // function declaration.
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            Value value;
            std::string error;
            if (!ReadPropertyList(bytes.data(), bytes.size(), value, error))
            {
                LogReportFormat(kLogModeError, 0, "Info.plist: %s is malformed (%s); no settings read", file.c_str(),
                                error.c_str());
                return;
            }
            if (!value.IsDictionary())
            {
                LogReportFormat(kLogModeError, 0, "Info.plist: %s holds no dictionary at its top; no settings read",
                                file.c_str());
                return;
            }
            m_Info = std::move(value);
        });
    return m_Info;
}

const Value* Bundle::ObjectForInfoDictionaryKey(const char* key) const
{
    return key != nullptr ? InfoDictionary().Find(key) : nullptr;
}

std::string Bundle::PathForResource(const char* name, const char* type) const
{
    // A slash is refused in name and type alike, so a lookup stays directly in the bundle folder.
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr)
        return std::string();
    std::string file = m_Path + "/" + name;
    if (type != nullptr && type[0] != '\0')
    {
        if (std::strchr(type, '/') != nullptr)
            return std::string();
        file += ".";
        file += type;
    }
    struct stat info;
    // stat follows symbolic links, so a link to a regular file counts, while a folder of that name
    // does not.
    if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::string();
    return file;
}

bool Bundle::IsFrameworkAvailable(const char* name)
{
    static const char* const kPresent[] = {"AVKit", "GameController", "QuartzCore"};
    if (name == nullptr)
        return false;
    // GameKit is the local game-services store; CORVA_GAMEKIT=off plays a
    // device without it.
    if (std::strcmp(name, "GameKit") == 0)
    {
        const char* setting = std::getenv("CORVA_GAMEKIT");
        // Only the exact text "off" counts; unset, empty or "OFF" leaves it present.
        return setting == nullptr || std::strcmp(setting, "off") != 0;
    }
    for (const char* present : kPresent)
        if (std::strcmp(present, name) == 0)
            return true;
    return false;
}
} // namespace uikit
