/*
 * Settles on one id for this user and remembers it. GetCloudUserId asks its sources in a fixed
 * order, and the first with an id ends the search. The result is kept in the connect settings
 * object, so later calls return it from there without touching the preferences or the disk.
 */
#include "Runtime/Network/Connect/CloudUserId.h"

#include "Platform/UIKit/PlayerPrefs.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Network/CloudWebService/CloudServiceHandler.h"
#include "Runtime/Network/Connect/CorvaConnectSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"

#include <cstring>

const char* const kCloudUserIdPreferenceKey = "corva.cloud_userid";

namespace
{
const char* const kCloudUserIdNone = "00000000000000000000000000000000";
constexpr size_t kCloudUserIdMaximumLength = 128;

// A short read counts as a failure, while an empty file succeeds and leaves the caller's text as
// it was.
bool ReadCloudUserIdFile(const core::string& path, core::string& out)
{
    FileAccessor accessor;
    if (!accessor.Open(path.c_str(), kFilePermissionRead, 0))
        return false;
    const uint64_t size = accessor.Size();
    bool read = true;
    if (size != 0)
    {
        out.resize(static_cast<size_t>(size));
        uint64_t count = 0;
        read = accessor.Read(size, out.mutable_data(), &count) && count == size;
    }
    accessor.Close();
    return read;
}

// The project id becomes a folder of the path: nothing that climbs out.
bool IsCloudProjectFolderName(const core::string& id)
{
    // The length test refuses an embedded zero byte, at which %s would cut the path short.
    return std::strchr(id.c_str(), '/') == nullptr && id.find("..") == core::string::npos &&
           std::strlen(id.c_str()) == id.size();
}

core::string LookUpLegacyCloudUserId()
{
    PlayerSettings* settings = GetPlayerSettings();
    const core::string projectId = settings != nullptr ? settings->cloudProjectId : core::string();
    if (!IsCloudProjectFolderName(projectId))
        return core::string();
    const core::string base = CorvaEngine::CloudWebService::GetCloudServicePersistentDataPath();
    // Without the folder the path would start at the root of the disk.
    if (base.empty())
        return core::string();
    const char* const kFolders[] = {"%s/Corva/%s/Analytics", "%s/Corva/%s/Cloud/Analytics"};
    // The first file that can be read decides, even when it holds no id; the second folder is
    // tried only if the first file cannot be read.
    for (const char* folder : kFolders)
    {
        core::string text;
        if (ReadCloudUserIdFile(AppendPathName(Format(folder, base.c_str(), projectId.c_str()), "values"), text))
            return FindLegacyCloudUserId(text);
    }
    return core::string();
}
} // namespace

core::string FindLegacyCloudUserId(const core::string& text)
{
    // For {"userid":"abc"} the marker is found at 1 and is 10 long, so start is 11, end is 14 and
    // the result is abc.
    const char* const kMarker = "\"userid\":\"";
    const size_t marker = text.find(kMarker);
    if (marker == core::string::npos)
        return core::string();
    const size_t start = marker + std::strlen(kMarker);
    const size_t end = text.find('"', start);
    if (end == core::string::npos || end - start > kCloudUserIdMaximumLength)
        return core::string();
    for (size_t i = start; i < end; ++i)
    {
        // Plain char may be signed; without the cast, bytes from 0x80 up could compare below 0x20
        // and be refused as control characters.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return core::string();
    }
    return core::string(text.c_str() + start, end - start);
}

core::string GetCloudUserId()
{
    CorvaConnectSettings* settings = GetCorvaConnectSettings();
    if (settings == nullptr)
        return core::string();
    if (!settings->cloudUserId.empty())
        return settings->cloudUserId;

    const std::string stored = PlayerPrefs::GetString(kCloudUserIdPreferenceKey, "");
    settings->cloudUserId.assign(stored.data(), stored.size());
    // A stored kCloudUserIdNone is handled like a missing preference and goes on to the legacy
    // lookup.
    if (!stored.empty() && stored != kCloudUserIdNone)
        return settings->cloudUserId;

    core::string id = LookUpLegacyCloudUserId();
    if (!id.empty())
        PlayerPrefs::SetString(kCloudUserIdPreferenceKey, id.c_str());
    else
    {
        id = GUIDToString(CreateGUID());
        PlayerPrefs::SetString(kCloudUserIdPreferenceKey, id.c_str());
        // A new GUID that got lost could not be made again, whereas a legacy id can be read from
        // its file once more.
        PlayerPrefs::Sync();
    }
    settings->cloudUserId = id;
    return id;
}
