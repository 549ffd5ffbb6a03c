#pragma once

// The data assets of the application's asset catalog as read-only files of
// the virtual file system, under a path prefix ("res:"): "res:name" and
// "res:/name" both name the asset "name".

#include "Runtime/Core/Containers/String.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

#include <memory>

namespace uikit
{
class DataAsset;
}

class AssetCatalogFileSystemHandler : public FileSystemHandler
{
public:
    explicit AssetCatalogFileSystemHandler(const char* prefix);
    ~AssetCatalogFileSystemHandler() override;

    // The asset name of a path: the path past the characters that match the
    // prefix and the slashes after them.
    const char* AssetNameOf(const char* path) const;

    // Only for reading.
    bool Open(FileEntry& entry, int32_t permission, int32_t behaviour) override;
    bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* outCount) override;
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* outCount) override;
    bool WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileEntry& entry) override;
    // Origin 1 from the start, 2 from the position, 3 back from the end; a
    // target before the start or past the end fails and keeps the position.
    // Any other origin goes to the start.
    bool Seek(FileEntry& entry, int64_t offset, int32_t origin) override;
    uint64_t Position(FileEntry& entry) override;
    bool SetLength(FileEntry&, uint64_t) override { return false; }
    uint64_t Size(FileEntry& entry) override;

    bool OwnsPath(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() override { return "AssetCatalog"; }
    bool GetParentDirectory(const char*, core::string&) override { return false; }
    bool IsDirectory(FileEntry&) override { return false; }
    bool IsFlagged(FileEntry&) override { return false; }
    bool IsSymLink(FileEntry&) override { return false; }
    int64_t GetModifiedTime(FileEntry&) override { return 0; }
    bool IsLocked(FileEntry&) override { return false; }
    bool SetFileFlags(FileEntry&, uint32_t, uint32_t) override { return false; }
    bool CreateFile(FileEntry&) override { return false; }
    bool CreateDirectory(FileEntry&) override { return false; }
    bool Delete(FileEntry&, bool) override { return false; }
    bool DeleteRecursive(FileEntry&) override { return false; }
    bool ResolveRealPath(FileEntry&, FileEntry&) override { return false; }
    bool Lock(FileEntry&, int32_t) override { return true; }
    bool Copy(FileEntry&, FileEntry&) override { return false; }
    bool Move(FileEntry&, FileEntry&) override { return false; }
    bool ExistsUnlessFlagged(FileEntry&, uint32_t) override { return false; }
    bool Enumerate(FileEntry&, dynamic_array<FileEntryInfo>&, bool, uint64_t*, uint32_t) override { return false; }
    bool Touch(FileEntry&) override { return false; }
    bool Exists(FileEntry& entry) override;

private:
    std::unique_ptr<uikit::DataAsset> LookUp(const char* path) const;

    core::string m_Prefix;
};

// The engine seams' maker and destroyer of the "res:" handler.
FileSystemHandler* NewAssetCatalogFileSystemHandler(const char* prefix);
void DeleteAssetCatalogFileSystemHandler(FileSystemHandler* handler);
