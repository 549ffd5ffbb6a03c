/*
 * Serves the data assets of the asset catalog as read-only files. A path is cut down to an asset
 * name, checked, and looked up through the shell's class registry; Open then hangs an
 * OpenDataAsset on the file entry, and reads, seeks and position queries work on that record until
 * Close frees it. Size and Exists also work on an entry that is not open, at the cost of a lookup
 * each time. The record has no lock of its own, and reads move its position.
 */
#include "Runtime/Platform/iOS/AssetCatalogFileSystemHandler.h"

#include "Classes/Corva/PlatformClasses.h"
#include "Classes/Corva/ShellClassRegistry.h"
#include "Platform/UIKit/DataAsset.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"

#include <algorithm>
#include <cstring>

namespace
{
// What an open entry holds.
struct OpenDataAsset
{
    // Owned here so that the bytes the reads copy from stay alive until Close.
    std::unique_ptr<uikit::DataAsset> asset;
    // Taken once at Open; the reads and seeks are bounded by it.
    uint64_t length;
    uint64_t position;
};
static_assert(sizeof(OpenDataAsset) == 24, "an open asset is its asset, its length and its position");

OpenDataAsset* OpenAssetOf(FileEntry& entry)
{
    return static_cast<OpenDataAsset*>(entry.GetOpenFile());
}

// An asset is named, never reached by a path: one more "/" or a ".." would
// lead out of the catalog.
bool IsAssetName(const char* name)
{
    return std::strchr(name, '/') == nullptr && std::strstr(name, "..") == nullptr;
}
} // namespace

AssetCatalogFileSystemHandler::AssetCatalogFileSystemHandler(const char* prefix) : m_Prefix(prefix, kMemFile) {}

AssetCatalogFileSystemHandler::~AssetCatalogFileSystemHandler() = default;

const char* AssetCatalogFileSystemHandler::AssetNameOf(const char* path) const
{
    const char* name = path;
    // With the prefix "res:", the path "res:/name" loses four characters here and its slash in the
    // next loop, leaving "name". The result points into the path, so it lives only as long as the
    // path does.
    for (size_t i = 0; i < m_Prefix.size() && *name != '\0' && *name == m_Prefix[i]; ++i)
        ++name;
    while (*name == '/')
        ++name;
    return name;
}

std::unique_ptr<uikit::DataAsset> AssetCatalogFileSystemHandler::LookUp(const char* path) const
{
    const shell::ShellClass* dataAssetClass = shell::ShellClassFromName(shell::kDataAssetClassName);
    // A missing class, or one without a method table, means that data assets are not available on
    // this system; each lookup then logs and finds nothing.
    if (dataAssetClass == nullptr || dataAssetClass->methods == nullptr)
    {
        PrintfConsole("Asset catalog file system is since iOS9 (path: \"%s\")\n", path);
        return nullptr;
    }
    const char* name = AssetNameOf(path);
    // A bare prefix such as "res:" names nothing and fails without a log line.
    if (name[0] == '\0')
        return nullptr;
    // The check sees the name after the prefix and leading slashes are gone, so "res:/name" passes
    // while "res:a/b" is refused.
    if (!IsAssetName(name))
    {
        LogReportFormat(kLogModeError, 0, "Asset catalog: \"%s\" names no asset (names hold no \"/\" and no \"..\")",
                        path);
        return nullptr;
    }
    const auto* methods = static_cast<const shell::DataAssetClassMethods*>(dataAssetClass->methods);
    return methods->initWithName(name);
}

bool AssetCatalogFileSystemHandler::Open(FileEntry& entry, int32_t permission, int32_t)
{
    // This refusal leaves the entry's error untouched; only a failed lookup sets one.
    if (permission != kFilePermissionRead)
        return false;
    std::unique_ptr<uikit::DataAsset> asset = LookUp(entry.GetPath());
    if (asset == nullptr)
    {
        entry.SetError(kFileErrorNotFound);
        return false;
    }
    // Read before the asset is moved into the record, because the local pointer is null
    // afterwards.
    const uint64_t length = asset->Data().size();
    // Allocated under kMemFile, the label Close has to free it with.
    OpenDataAsset* open = CORVA_NEW(OpenDataAsset, kMemFile){std::move(asset), length, 0};
    entry.SetOpenFile(open);
    Bind(entry);
    return true;
}

bool AssetCatalogFileSystemHandler::ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer,
                                           uint64_t* outCount)
{
    OpenDataAsset* open = OpenAssetOf(entry);
    if (open == nullptr || open->asset == nullptr)
        return false;
    // Clips the read to what is left: with length 12, offset 10 and size 8 the count is 2. The
    // comparison comes first because the unsigned subtraction would wrap for an offset past the
    // end. Reading at or past the end succeeds with a count of 0.
    const uint64_t count = offset > open->length ? 0 : std::min(size, open->length - offset);
    if (count > 0)
        std::memcpy(buffer, open->asset->Data().data() + offset, size_t(count));
    if (outCount != nullptr)
        *outCount = count;
    // Reading at an explicit offset moves the position too, so a following Read goes on from where
    // this one stopped.
    open->position = offset + count;
    return true;
}

bool AssetCatalogFileSystemHandler::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* outCount)
{
    OpenDataAsset* open = OpenAssetOf(entry);
    return open != nullptr && ReadAt(entry, open->position, size, buffer, outCount);
}

bool AssetCatalogFileSystemHandler::Close(FileEntry& entry)
{
    OpenDataAsset* open = OpenAssetOf(entry);
    if (open == nullptr)
        return false;
    CORVA_DELETE(open, kMemFile);
    // With the pointer cleared, a second Close answers false instead of freeing the record twice.
    entry.SetOpenFile(nullptr);
    return true;
}

bool AssetCatalogFileSystemHandler::Seek(FileEntry& entry, int64_t offset, int32_t origin)
{
    OpenDataAsset* open = OpenAssetOf(entry);
    if (open == nullptr)
        return false;
    // Worked out wide: no offset can wrap round to a position inside the data.
    __int128 target = 0;
    switch (origin)
    {
    case kFileSeekBegin:
        target = offset;
        break;
    case kFileSeekCurrent:
        target = __int128(open->position) + offset;
        break;
    case kFileSeekEnd:
        // The offset counts backwards here: length 100 and offset 10 give 90, and a negative
        // offset lands past the end and fails below.
        target = __int128(open->length) - offset;
        break;
    default:
        open->position = 0;
        return true;
    }
    // A target equal to the length is allowed; the next read there returns 0 bytes.
    if (target < 0 || target > __int128(open->length))
        return false;
    open->position = uint64_t(target);
    return true;
}

uint64_t AssetCatalogFileSystemHandler::Position(FileEntry& entry)
{
    const OpenDataAsset* open = OpenAssetOf(entry);
    return open != nullptr ? open->position : 0;
}

uint64_t AssetCatalogFileSystemHandler::Size(FileEntry& entry)
{
    if (const OpenDataAsset* open = OpenAssetOf(entry))
        return open->length;
    // Without an open record the asset is looked up just for its size and released on return.
    const std::unique_ptr<uikit::DataAsset> asset = LookUp(entry.GetPath());
    return asset != nullptr ? asset->Data().size() : 0;
}

bool AssetCatalogFileSystemHandler::OwnsPath(const char* path)
{
    // The comparison is case-sensitive, and an empty prefix matches every non-null path.
    return path != nullptr && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

core::string AssetCatalogFileSystemHandler::ToAbsolutePath(const char* path)
{
    return AppendPathName(std::string_view(m_Prefix.c_str(), m_Prefix.size()), path != nullptr ? path : "");
}

bool AssetCatalogFileSystemHandler::IsAbsolutePath(const char* path)
{
    return OwnsPath(path);
}

bool AssetCatalogFileSystemHandler::Exists(FileEntry& entry)
{
    return LookUp(entry.GetPath()) != nullptr;
}

FileSystemHandler* NewAssetCatalogFileSystemHandler(const char* prefix)
{
    // A null prefix becomes an empty one. The label has to match the one the delete function uses.
    return CORVA_NEW(AssetCatalogFileSystemHandler, kMemPermanent)(prefix != nullptr ? prefix : "");
}

void DeleteAssetCatalogFileSystemHandler(FileSystemHandler* handler)
{
    CORVA_DELETE(handler, kMemPermanent);
}
