#pragma once

#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"

// The local handler with the app shell's folders and backup-exclusion flag.
class LocalFileSystemiPhone : public LocalFileSystemPosix
{
public:
    bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value) override;

    core::string GetApplicationPath() override;
    core::string GetApplicationContentsPath() override;
    core::string GetTemporaryCachePath() override;
    core::string GetLibraryPath() override;
};
