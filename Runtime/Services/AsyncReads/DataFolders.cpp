/*
 * Names the application's folders and, for the documents and caches folders, makes sure on each
 * call that they exist.
 */
#include "Runtime/Services/AsyncReads/DataFolders.h"

#include "Platform/UIKit/AppFolders.h"
#include "Platform/UIKit/DocumentsFolder.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"

core::string GetDataFolder()
{
    return AppendPathName(GetApplicationDataFolder().c_str(), "Data");
}

core::string GetSharedFolder()
{
    return core::string("Shared");
}

core::string ExistingOrCreatedFolder(const char* folder)
{
    if (folder == nullptr || folder[0] == '\0')
        return core::string();
    // Creation is tried only when the folder is not there yet; if it fails, the caller gets an
    // empty string and not an unusable path.
    if (IsDirectoryCreated(folder) || CreateDirectoryRecursive(folder))
        return core::string(folder);
    return core::string();
}

core::string GetPersistentDataPath()
{
    return ExistingOrCreatedFolder(GetDocumentsFolder());
}

core::string GetTemporaryCachePath()
{
    const char* caches = GetCachesFolder();
    return ExistingOrCreatedFolder(caches[0] != '\0' ? caches : nullptr);
}
