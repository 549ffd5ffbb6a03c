/*
 * Keeps generated texture outputs on disk, so that a material whose key is unchanged can skip
 * generation. TryLoadFromCache reads what the entry folder holds and reports through the cached
 * set which package UIDs were served; the generator makes the rest, and WriteToCache then stores
 * what was not in that set. Both methods work on the same folder, derived from m_Hash, and on the
 * entry's file list, which must match the files on disk. A file that fails to read or write is
 * deleted and taken off the list.
 */
#include "Runtime/Graphics/Substance/SubstanceCache.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Substance/ProceduralMaterialData.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Platform/iOS/CorvaDeviceInfo.h"
#include "Runtime/Player/DiskCache.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/Compression/Lz4Compressor.h"
#include "Runtime/VirtualFileSystem/Compression/Lz4Decompressor.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace
{
// Built byte by byte, so the result does not depend on the processor's byte order: 01 0D 00 F0
// reads as 0xF0000D01. The cast comes before the shift because a top byte of 0x80 or more would
// not fit a signed int after << 24.
uint32_t SubstanceCacheLoad32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void SubstanceCacheStore32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

core::string SubstanceCacheFilePath(const core::string& folder, const SubstanceOutputInfo& info)
{
    char name[32];
    std::snprintf(name, sizeof(name), "%u.cache", SubstancePackageUID(info.textureUID));
    return folder + "/" + name;
}

bool IsSubstanceCacheBehavior(int32_t behavior)
{
    return behavior == kProceduralGenerateAtLoadCached || behavior == kProceduralGenerateOnRequestCached;
}

void EraseSubstanceCachePath(dynamic_array<core::string>& files, const core::string& path)
{
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
}
} // namespace

core::string SubstanceCacheFolderName(const Hash128& key)
{
    core::string name(kMemTempAlloc);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(key.u64);
    for (int i = 0; i < 16; ++i)
    {
        // Three digits and the terminator fit a byte's largest value, 255. There is no padding:
        // bytes 0, 15, 255 add "015255".
        char digits[4];
        std::snprintf(digits, sizeof(digits), "%u", unsigned(bytes[i]));
        name += digits;
    }
    return name;
}

core::string GetSubstanceCachePath(DiskCache& cache, const Hash128& key)
{
    return cache.GetPath(SubstanceCacheFolderName(key).c_str(), true);
}

// Computes the size from the description alone, so the reader can check a file's U and the writer
// knows how many bytes to compress. Code 0 takes four bytes per pixel: 256 x 128 with a mip count
// of 1 gives 131072.
uint64_t SubstanceCachedOutputSize(uint64_t description)
{
    SubstanceOutput output;
    output.description = description;
    const int32_t width = output.GetWidth(), height = output.GetHeight();
    int32_t format;
    switch (output.GetPixelFormat())
    {
    case 0:
        format = kTexFormatRGBA32;
        break;
    case 7:
        format = kTexFormatPVRTC_RGBA4;
        break;
    default:
        return 0;
    }
    if (width == 0 || height == 0)
        return 0;
    // A stored count of 0 is replaced by the length of the full chain; other counts are used as
    // they are.
    const int32_t mips = output.GetMipCount() == 0 ? MipLevelCount(width, height, 1) : output.GetMipCount();
    return CalculateMipMapsSize(width, height, TextureFormat(format), mips);
}

bool ReadCachedOutput(const ProceduralMaterialData& data, core::string& filePath, SubstanceOutputMap* outputs,
                      const core::string& folder, const SubstanceOutputInfo& info, bool probeOnly)
{
    (void)data;
    filePath = SubstanceCacheFilePath(folder, info);
    File file;
    if (!file.Open(filePath.c_str(), kFilePermissionRead))
        return false;
    uint8_t header[kSubstanceCacheHeaderSize];
    const uint64_t length = file.GetFileLength();
    if (length < kSubstanceCacheHeaderSize || file.Read(uint64_t(0), header, sizeof(header)) != sizeof(header) ||
        SubstanceCacheLoad32(header) != kSubstanceCacheMagic)
        return false;
    const uint32_t compressed = SubstanceCacheLoad32(header + 12);
    const uint32_t uncompressed = SubstanceCacheLoad32(header + 16);
    // Exact equality turns away a truncated file as well as one with trailing bytes. The sum is
    // made in 64 bits, so a large C cannot wrap round to a matching length.
    if (compressed == 0 || uncompressed == 0 || length != uint64_t(compressed) + kSubstanceCacheHeaderSize)
        return false;
    uint64_t description = 0;
    for (int i = 0; i < 7; ++i)
        description |= uint64_t(header[4 + i]) << (8 * i);
    // The file's sizes are outside bytes: U must be what its own
    // description says before anything is sized by it.
    if (SubstanceCachedOutputSize(description) != uncompressed)
        return false;
    // A probe ends before the block is read: true then means that header, length and size agree,
    // not that the block decompresses. The outputs pointer is not touched on this path.
    if (probeOnly)
        return true;

    dynamic_array<uint8_t> block(kMemTempAlloc);
    block.resize_uninitialized(compressed);
    if (file.Read(block.data(), compressed) != compressed)
        return false;
    uint8_t* pixels = static_cast<uint8_t*>(SubstanceSystem::OnMalloc(uncompressed, 16));
    if (pixels == nullptr)
        return false;
    size_t sourceSize = compressed, produced = uncompressed;
    Lz4Decompressor decompressor;
    if (!decompressor.Decompress(block.data(), sourceSize, pixels, produced) || produced != uncompressed)
    {
        SubstanceSystem::OnFree(pixels);
        return false;
    }
    // Reached after the last check, so a rejected file leaves the map as it was. The map entry
    // takes over the pixels; an earlier buffer under the same texture ID is freed first.
    SubstanceOutput& output = (*outputs)[info.textureInstanceID];
    if (output.pixels != nullptr)
        SubstanceSystem::OnFree(output.pixels);
    output.pixels = pixels;
    output.description = description;
    return true;
}

bool WriteCachedOutput(const ProceduralMaterialData& data, core::string& filePath, DiskCache& cache,
                       const core::string& folder, const SubstanceOutputInfo& info, const SubstanceOutput& output)
{
    (void)data;
    filePath = SubstanceCacheFilePath(folder, info);
    // The path is filled in before this return, since the caller lists the file by it on success
    // and deletes by it on failure.
    if (IsFileCreated(filePath.c_str()) &&
        (info.uploadState == kSubstanceUploadBaked || info.uploadState == kSubstanceUploadGenerated))
        return true;
    const uint64_t size = SubstanceCachedOutputSize(output.description);
    if (size == 0 || size > 0x7FFFFFFE || output.pixels == nullptr)
        return false;
    File file;
    if (!file.Open(filePath.c_str(), kFilePermissionWrite))
        return false;
    Lz4Compressor compressor;
    const size_t bound = compressor.GetMaxCompressedSize(size_t(size));
    uint8_t* block = static_cast<uint8_t*>(CORVA_MALLOC_NULL(kMemTempAlloc, bound));
    if (block == nullptr)
    {
        LogReportFormat(kLogModeError, 0, "Could not allocate %d bytes for cache data compression", int(bound));
        return false;
    }
    // In: the room in the block. Out: the bytes used. Space is reserved after compression because
    // the real size is known only then. If compression, the reservation or a write fails, written
    // stays false and the caller deletes the file that was opened.
    size_t compressed = bound;
    bool written = false;
    if (!compressor.Compress(output.pixels, size_t(size), block, compressed))
        LogReport(kLogModeError, "LZ4 compression failure during cache data compression");
    else if (cache.ReserveSpace(compressed + kSubstanceCacheHeaderSize))
    {
        uint8_t header[kSubstanceCacheHeaderSize] = {};
        SubstanceCacheStore32(header, kSubstanceCacheMagic);
        // The low seven bytes of the description go to header bytes 4 to 10, lowest first, which
        // is the order ReadCachedOutput puts them back in.
        for (int i = 0; i < 7; ++i)
            header[4 + i] = uint8_t(output.description >> (8 * i));
        header[11] = 0;
        SubstanceCacheStore32(header + 12, uint32_t(compressed));
        SubstanceCacheStore32(header + 16, uint32_t(size));
        written = file.Write(header, sizeof(header)) && file.Write(block, compressed);
        if (!written)
            LogReport(kLogModeError, "Error while writing compressed cache data");
    }
    CORVA_FREE(kMemTempAlloc, block);
    file.Close();
    if (written)
        CorvaSetExcludeFromBackup(filePath.c_str(), true);
    return written;
}

// True means that every output with a texture came from disk and generation can be skipped. False
// can still be a partial hit: outputs then holds what was read and cached names it, so the caller
// must pass cached on to avoid making those outputs again. Behaviors without caching, and
// materials whose inputs changed at run time, leave before the disk is touched.
bool ProceduralMaterialData::TryLoadFromCache(DiskCache& cache, SubstanceOutputMap& outputs, std::set<uint32_t>& cached)
{
    if (!IsSubstanceCacheBehavior(m_LoadingBehavior) || (m_Flags & kProceduralInputsChangedAtRunTime) != 0)
        return false;
    const core::string folder = GetSubstanceCachePath(cache, m_Hash);
    if (folder.empty())
        return false;
    int64_t time = 0;
    dynamic_array<core::string> files(kMemTempAlloc);
    if (!ReadEntryInfo(folder.c_str(), time, &files) || files.empty())
        return false;

    bool all = true;
    SubstanceOutputMap read;
    for (const SubstanceOutputInfo& info : m_OutputInfos)
    {
        if (info.textureInstanceID == 0)
            continue;
        core::string path;
        if (ReadCachedOutput(*this, path, &read, folder, info, false))
            cached.insert(SubstancePackageUID(info.textureUID));
        else
        {
            // Deleted and unlisted together, so that the entry's list does not name a missing file
            // and WriteToCache can create the file anew.
            DeleteFileOrDirectoryIfExists(path.c_str(), false);
            EraseSubstanceCachePath(files, path);
            all = false;
        }
    }
    // The caller's buffers are freed before the swap, as the map holds bare pointers and would
    // drop them unfreed.
    for (auto& entry : outputs)
        if (entry.second.pixels != nullptr)
            SubstanceSystem::OnFree(entry.second.pixels);
    outputs.swap(read);

    if (files.empty())
    {
        DeleteFileOrDirectory(folder.c_str());
        return false;
    }
    // The list is written back even after a full hit, because the entry's time has to move along
    // with the cache's own record of its last use.
    const int64_t now = int64_t(std::time(nullptr));
    WriteEntryInfo(folder.c_str(), files, now);
    cache.TouchEntry(folder.c_str(), now);
    return all;
}

// Runs after a generation with the cached set that TryLoadFromCache filled. The flag set at the
// end makes later calls on the same data return at once.
void ProceduralMaterialData::WriteToCache(DiskCache& cache, const SubstanceOutputMap& outputs,
                                          const std::set<uint32_t>& cached)
{
    if (!IsSubstanceCacheBehavior(m_LoadingBehavior) ||
        (m_Flags & (kProceduralWroteCache | kProceduralInputsChangedAtRunTime)) != 0)
        return;
    const core::string folder = GetSubstanceCachePath(cache, m_Hash);
    if (folder.empty())
        return;
    int64_t time = 0;
    dynamic_array<core::string> files(kMemTempAlloc);
    ReadEntryInfo(folder.c_str(), time, &files);
    for (const auto& [textureID, output] : outputs)
    {
        const SubstanceOutputInfo* info = nullptr;
        for (const SubstanceOutputInfo& candidate : m_OutputInfos)
            if (candidate.textureInstanceID == textureID)
            {
                info = &candidate;
                break;
            }
        // An output whose texture is not among this material's infos has no UID to name a file by;
        // one served from disk already has its file.
        if (info == nullptr || cached.count(SubstancePackageUID(info->textureUID)) != 0)
            continue;
        core::string path;
        if (WriteCachedOutput(*this, path, cache, folder, *info, output))
        {
            // The list may already hold the path from an earlier run, and a path must not appear
            // in it twice.
            if (std::find(files.begin(), files.end(), path) == files.end())
                files.push_back(path);
        }
        else
        {
            DeleteFileOrDirectoryIfExists(path.c_str(), false);
            EraseSubstanceCachePath(files, path);
        }
    }
    if (files.empty())
    {
        DeleteFileOrDirectory(folder.c_str());
        return;
    }
    // The whole list is registered, including files kept from earlier runs, with the sizes they
    // have on disk now.
    for (const core::string& path : files)
        cache.AddEntry(path.c_str(), GetFileLength(path.c_str()));
    WriteEntryInfo(folder.c_str(), files, int64_t(std::time(nullptr)));
    m_Flags |= kProceduralWroteCache;
}
