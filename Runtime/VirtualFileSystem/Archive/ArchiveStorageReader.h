#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/ThreadSharedObject.h"
#include "Runtime/Services/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/Archive/ArchiveFormat.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"

#include <atomic>
#include <cstdint>

class IDecompressor;
class MemoryFile;

// One block's decompressed bytes: the whole block, or the current window of a
// streamed block.
struct ArchiveBlockCacheEntry
{
    static constexpr uint32_t kNoBlock = 0xFFFFFFFF;

    uint32_t block = kNoBlock;
    uint32_t windowStart = 0;
    dynamic_array<uint8_t> data = dynamic_array<uint8_t>(kMemDynamicArray);
    // Readers using the entry; an entry with users is never reused.
    std::atomic<int32_t> users{0};
    // Set while a thread decompresses into the entry, and for streamed blocks
    // while one reader holds it.
    std::atomic<int32_t> busy{0};
    int32_t stamp = 0;
    void* streamContext = nullptr;
    dynamic_array<uint8_t> input = dynamic_array<uint8_t>(kMemDynamicArray);
    uint32_t inputConsumed = 0;
    uint32_t inputRead = 0;
};

// An opened archive: its file, header, block list and directory. Serves reads
// of the uncompressed data to several threads at once; compressed blocks are
// decompressed once into cache entries that readers share. The file is held
// open only while someone has retained it.
class ArchiveStorageReader : public ThreadSharedObject<ArchiveStorageReader>
{
public:
    // Results of opening: 0 success, -1 format error, 1 read failure.
    enum
    {
        kOpenSuccess = 0,
        kOpenFormatError = -1,
        kOpenReadFailure = 1,
    };

    static constexpr uint32_t kStreamWindowSize = 65536;

    explicit ArchiveStorageReader(MemLabel label);
    virtual ~ArchiveStorageReader();

    // Opens the archive and loads its tables. On success the file stays
    // retained for the caller, who gives it back with ReleaseFile.
    int32_t Initialize(const FileEntry& archive);

    // Users of the archive file; the first opens it, the last closes it and
    // frees the block cache.
    bool RetainFile();
    void ReleaseFile();

    // Copies up to size bytes of the uncompressed data from position. Fails
    // at or past the end and on an archive without blocks; a truncated
    // archive yields fewer bytes.
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* outCount);

    const ArchiveHeader& GetHeader() const { return m_Header; }
    const ArchiveBlockInfo& GetBlockInfo() const { return m_BlockInfo; }
    const dynamic_array<ArchiveNode>& GetDirectory() const { return m_Directory; }
    bool IsDirectoryLoaded() const { return m_DirectoryLoaded.load(std::memory_order_acquire); }
    uint64_t GetDataStart() const { return m_DataStart; }
    uint64_t GetUncompressedSize() const { return m_LogicalStarts.empty() ? 0 : m_LogicalStarts.back(); }
    // The bytes the blocks take in the file after the data start, and the
    // bytes the file holds there: fewer in a cut archive.
    uint64_t GetStoredBlocksSize() const { return m_StoredStarts.empty() ? 0 : m_StoredStarts.back(); }
    uint64_t GetStoredSize() const { return m_StoredSize; }
    const char* GetArchivePath() const { return m_ArchiveEntry.GetPath(); }

    const core::string& GetMountPoint() const { return m_MountPoint; }
    void SetMountPoint(const char* mountPoint) { m_MountPoint = mountPoint != nullptr ? mountPoint : ""; }
    const core::string& GetArchiveFolder() const { return m_ArchiveFolder; }
    void SetArchiveFolder(const core::string& folder) { m_ArchiveFolder = folder; }

    // Diagnostics: entries in the block cache, and how often a block was
    // decompressed from its start (whole, or the first window of a stream).
    size_t GetCachedBlockCount();
    // The block and the window a cache entry holds; false past the last entry.
    bool GetCachedBlockWindow(size_t index, uint32_t& block, uint32_t& windowStart, uint32_t& windowSize);
    uint32_t GetDecompressionCount() const { return m_DecompressionCount.load(std::memory_order_relaxed); }

private:
    int32_t Open();
    int32_t ReadSignature(FileAccessor& file);
    int32_t ReadHeader(FileAccessor& file);
    int32_t ReadBlockInfoArea(FileAccessor& file);
    int32_t ReadBlocksInfo(FileAccessor& file);
    int32_t ReadDirectory(FileAccessor& file);
    int32_t ReadLegacyStreamHeader(FileAccessor& file);
    int32_t ReadLegacyArchiveHeader(FileAccessor& file);
    int32_t ReadLegacyDirectory(FileAccessor& file, dynamic_array<ArchiveNode>& out);
    uint64_t ComputeHeaderSize() const;
    void BuildBlockStarts();

    bool ReadStored(uint64_t position, uint64_t size, void* destination, uint64_t& outCount);
    // One stretch of the file, through the descriptor when there is one.
    bool ReadFileAt(uint64_t filePosition, uint64_t size, uint8_t* destination, uint64_t& outCount);
    // Whether the file holds size bytes at position of the data area (true
    // without an open file: the read itself fails then).
    bool HasStoredBytes(uint64_t position, uint64_t size);
    // The stored bytes of a stretch of blocks, read from the file in one go.
    struct StagedBytes
    {
        uint64_t storedStart = 0;
        uint64_t count = 0;
        const uint8_t* bytes = nullptr;
    };
    // The stored bytes of a block when the stretch holds all of them.
    static const uint8_t* StagedBlockBytes(const StagedBytes* staged, uint64_t storedStart, uint32_t size);
    // Reads the stored bytes of the whole blocks that a read passes over,
    // from index on, into memory taken with the label TempAlloc (freed by the
    // caller); nothing when fewer than two such blocks follow.
    StagedBytes StagePassedOverBlocks(size_t index, uint64_t position, uint32_t wanted);
    // passedOver: the read covers the whole block and goes on past it.
    bool ReadBlock(uint32_t block, uint32_t offset, uint32_t length, bool passedOver, const StagedBytes* staged,
                   uint8_t* destination, uint32_t& outCount);
    ArchiveBlockCacheEntry* FindCachedBlock(uint32_t block, uint32_t offset);
    // With direct, a whole block is decompressed there instead of into the
    // entry; on success no entry is returned and decompressedHere is set.
    ArchiveBlockCacheEntry* AcquireBlock(uint32_t block, uint8_t* direct, const StagedBytes* staged, int32_t& status,
                                         bool& retry, bool& decompressedHere);
    void PublishDirectBlock(ArchiveBlockCacheEntry* entry, const uint8_t* bytes);
    void ReleaseBlock(ArchiveBlockCacheEntry* entry);
    void ResetCachedBlock(ArchiveBlockCacheEntry* entry, uint32_t block);
    // Whether a block's uncompressed size can be true: within what its
    // compressed bytes can decode to, and not past the end of the nodes of a
    // loaded directory. Nothing is sized by a block that fails.
    bool HasBelievableSize(uint32_t block) const;
    // Into direct when given, else into the entry's data; from the staged
    // bytes when they hold the block's.
    int32_t DecompressWholeBlock(ArchiveBlockCacheEntry* entry, uint8_t* direct, const StagedBytes* staged);
    int32_t DecompressNextWindow(ArchiveBlockCacheEntry* entry);
    void FeedDirectory(uint64_t position, const uint8_t* bytes, uint64_t count);
    bool TryLoadLegacyDirectory(FileEntry& entry);

    IDecompressor* GetDecompressor(int32_t compressionType);
    void FreeCacheEntry(ArchiveBlockCacheEntry* entry);
    void FreeBlockCache();

    ArchiveHeader m_Header;
    ArchiveBlockInfo m_BlockInfo;
    dynamic_array<ArchiveNode> m_Directory;
    dynamic_array<uint64_t> m_LogicalStarts;
    dynamic_array<uint64_t> m_StoredStarts;
    MemoryFile* m_DirectoryAccumulator;
    std::atomic<bool> m_DirectoryLoaded;
    FileEntry m_ArchiveEntry;
    FileAccessor m_File;
    uint64_t m_DataStart;
    int32_t m_OpenCount;
    Mutex m_FileMutex;
    core::string m_MountPoint;
    core::string m_ArchiveFolder;
    bool m_EightByteSkip;
    dynamic_array<ArchiveBlockCacheEntry*> m_BlockCache;
    Mutex m_CacheMutex;
    int32_t m_NextStamp;
    static constexpr int32_t kDecompressorSlots = 5;
    IDecompressor* m_Decompressors[kDecompressorSlots];
    // Bytes of the data area in the file when it was opened.
    uint64_t m_StoredSize;
    // A local archive's descriptor while the file is open, else -1: read
    // with pread, which needs neither a seek nor the file mutex.
    std::atomic<int> m_Descriptor;
    // The file's size when last asked. A file may grow while open (a stream
    // still arriving), so a block past it asks again; one that shrank reads
    // short.
    std::atomic<uint64_t> m_KnownFileSize;
    // Whether the first user opened the file; later users share the answer.
    bool m_FileOpen;
    std::atomic<uint32_t> m_DecompressionCount;
};
