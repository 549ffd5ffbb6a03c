/*
 * Answers the folder getters and the file-flag setter by forwarding to app shell and device calls,
 * keeping no results between calls.
 */
#include "Runtime/VirtualFileSystem/LocalFileSystemiPhone.h"

#include "Platform/UIKit/AppFolders.h"
#include "Runtime/Platform/iOS/CorvaDeviceInfo.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"

bool LocalFileSystemiPhone::SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value)
{
    return CorvaSetFileFlags(entry.GetPath(), mask, value);
}

core::string LocalFileSystemiPhone::GetApplicationPath()
{
    return core::string(GetBundlePath());
}

core::string LocalFileSystemiPhone::GetApplicationContentsPath()
{
    // The call is virtual, so a subclass that overrides only GetApplicationPath changes this path
    // as well.
    return GetApplicationPath();
}

core::string LocalFileSystemiPhone::GetTemporaryCachePath()
{
    return core::string(GetCachesFolder());
}

core::string LocalFileSystemiPhone::GetLibraryPath()
{
    return core::string(GetLibraryFolder());
}
