/*
 * Opens an archive, decodes its header, block table and directory for four layouts, and serves
 * reads by logical position, the position in the uncompressed data. Opening settles where the
 * stored data starts and builds running sums of the block sizes; reads then use those tables to
 * turn a logical position into a block and a place in the file. Uncompressed blocks go straight
 * from the file to the caller, while compressed ones pass through a cache of entries that threads
 * share under m_CacheMutex, with a busy flag and a user count per entry. The archive file is
 * opened by its first user and closed by its last, which also empties the cache. The directory of
 * a legacy "CorvaWeb" archive lies inside the compressed stream, so it is picked up from the bytes
 * that early reads produce.
 */
#include "Runtime/VirtualFileSystem/Archive/ArchiveStorageReader.h"

#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"
#include "Runtime/VirtualFileSystem/Compression/Decompressor.h"
#include "Runtime/VirtualFileSystem/IFile.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"
#include "Runtime/VirtualFileSystem/MemoryFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace
{
// Block-info buffers below this size live on the stack.
constexpr size_t kStackBufferSize = 2000;
// The legacy "CorvaWeb" stream hides an 8-byte length after its 5 LZMA
// property bytes.
constexpr uint64_t kLegacySkipPosition = 5;
// These 8 bytes are not part of the compressed stream: stored position 4 is at data start + 4, but
// stored position 5 is at data start + 13. Open takes them off the block's size and ReadStored
// jumps over them.
constexpr uint64_t kLegacySkipSize = 8;
// A legacy stream-header entry: compressed and uncompressed size.
constexpr uint64_t kLegacyEntrySize = 8;
// A "CorvaArchive" block table row: one logical position and one stored record.
constexpr uint64_t kLegacyArchiveBlockRowSize = 8 + 16;

// The descriptor under an open local file (its open file is a FILE*), or -1.
int LocalDescriptor(FileAccessor& file)
{
    // The cast to FILE* below holds only for files of the local file system, so the handler's type
    // is checked before the open file is touched. With -1, ReadFileAt falls back to reads through
    // the FileAccessor under a lock.
    FileEntry& entry = file.GetEntry();
    if (!file.IsOpen() || dynamic_cast<LocalFileSystemPosix*>(entry.GetHandler()) == nullptr)
        return -1;
    FILE* stream = static_cast<FILE*>(entry.GetOpenFile());
    return stream != nullptr ? fileno(stream) : -1;
}

// Turns a short read into a failure. The parsers below depend on this: a true result means that
// all the bytes are there, so a truncated file ends parsing instead of leaving half-filled values.
bool ReadExact(FileAccessor& file, void* destination, uint64_t size)
{
    // An empty table has no buffer to read into.
    if (size == 0)
        return true;
    uint64_t count = 0;
    return file.Read(size, destination, &count) && count == size;
}

// Assembles the value byte by byte, so the result does not depend on the byte order of the
// machine: 00 00 01 02 gives 258. On failure the value is left as it was.
bool ReadU32(FileAccessor& file, uint32_t& value)
{
    uint8_t bytes[4];
    if (!ReadExact(file, bytes, sizeof(bytes)))
        return false;
    value = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    return true;
}

bool ReadU64(FileAccessor& file, uint64_t& value)
{
    uint32_t high, low;
    if (!ReadU32(file, high) || !ReadU32(file, low))
        return false;
    value = (uint64_t(high) << 32) | low;
    return true;
}

// Keeps the bit pattern, so a file can yield a negative value here. Callers have to check the
// range themselves, as ReadBlockInfoArea does for the total size and HasBelievableSize for the
// nodes.
bool ReadI64(FileAccessor& file, int64_t& value)
{
    uint64_t bits;
    if (!ReadU64(file, bits))
        return false;
    value = static_cast<int64_t>(bits);
    return true;
}

// Reads the bytes and drops them instead of seeking, so a file that ends within the skipped part
// fails here and not at some later field.
bool Skip(FileAccessor& file, uint64_t size)
{
    uint8_t scratch[32];
    while (size > 0)
    {
        const uint64_t part = std::min<uint64_t>(size, sizeof(scratch));
        if (!ReadExact(file, scratch, part))
            return false;
        size -= part;
    }
    return true;
}

// Reads one byte at a time up to the NUL, which is consumed but not stored, so the file is left at
// the field that follows. There is no length limit besides the end of the file, which counts as a
// failure.
bool ReadString(FileAccessor& file, core::string& out)
{
    out.clear();
    out.reserve(64);
    for (;;)
    {
        char c;
        if (!ReadExact(file, &c, 1))
            return false;
        if (c == '\0')
            return true;
        out.push_back(c);
    }
}

// Seek takes a signed offset; a position above its largest value would turn negative in the cast,
// so it is refused first. Positions computed from file contents can be that large.
bool SeekTo(FileAccessor& file, uint64_t position)
{
    if (position > uint64_t(std::numeric_limits<int64_t>::max()))
        return false;
    return file.Seek(int64_t(position), kFileSeekBegin);
}

// Counts in the tables are checked against this before anything is sized
// by them: a count that cannot fit in the rest of the file is a truncated or
// corrupt table.
uint64_t BytesLeft(FileAccessor& file)
{
    // A position at or past the end gives 0, where a plain subtraction would wrap to a huge count
    // and let any table pass.
    const uint64_t size = file.Size();
    const uint64_t position = file.Position();
    return position < size ? size - position : 0;
}

// Divides rather than multiplies, so a huge count cannot overflow its way past the check. With 100
// bytes left and records of 21 bytes, up to 4 records fit. The record size is the smallest
// possible one, so passing means "not impossible", and the reads that follow still have to
// succeed.
bool FitsInRest(FileAccessor& file, uint64_t count, uint64_t recordSize)
{
    const uint64_t left = BytesLeft(file);
    return count <= left / recordSize;
}

// The count is checked against the rest of the file before memory is reserved for it. On a failure
// part way, the output keeps the nodes read so far, so callers must drop the result when this
// returns false.
bool ReadNodeRecords(FileAccessor& file, uint32_t count, dynamic_array<ArchiveNode>& out)
{
    if (!FitsInRest(file, count, kArchiveMinNodeRecordSize))
        return false;
    out.clear();
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveNode& node = out.push_back();
        if (!ReadI64(file, node.offset) || !ReadI64(file, node.size) || !ReadU32(file, node.flags) ||
            !ReadString(file, node.path))
            return false;
    }
    return true;
}

// Legacy directories carry no flags: serialized files are known by their
// extension (exact case), and files without one are serialized files too.
uint32_t LegacyNodeFlagsForPath(const core::string& path)
{
    // A dot counts only within the file name: in "data.v1/level0" the last dot comes before the
    // name, so the path has no extension and is a serialized file. "level0." ends in an empty
    // extension and counts too, while "a.resource" gets no flag.
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == core::string::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    if (dot == core::string::npos || dot < nameStart)
        return kArchiveNodeSerializedFile;
    const char* extension = path.c_str() + dot + 1;
    if (*extension == '\0' || std::strcmp(extension, "assets") == 0 || std::strcmp(extension, "sharedAssets") == 0)
        return kArchiveNodeSerializedFile;
    return 0;
}

// A buffer on the stack when small, else from the temporary allocator.
class ScratchBuffer
{
public:
    // A size of 1999 stays on the stack and 2000 goes to the heap. The heap allocation may fail,
    // and Data() then returns null, so callers test it before use.
    explicit ScratchBuffer(size_t size) : m_Heap(nullptr), m_OnHeap(size >= kStackBufferSize)
    {
        if (m_OnHeap)
            m_Heap = static_cast<uint8_t*>(CORVA_MALLOC_NULL(kMemTempAlloc, size));
    }
    ~ScratchBuffer()
    {
        if (m_Heap != nullptr)
            CORVA_FREE(kMemTempAlloc, m_Heap);
    }
    // The destructor frees m_Heap, so a copy would free the same block twice.
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;

    // Null when the heap block could not be had: the stack part is too small
    // to stand in for it.
    uint8_t* Data() { return m_OnHeap ? m_Heap : m_Stack; }

private:
    uint8_t* m_Heap;
    bool m_OnHeap;
    // Left uninitialized: callers fill it before reading from it.
    uint8_t m_Stack[kStackBufferSize];
};
} // namespace

// Starts with no file open: a descriptor of -1 sends reads through m_File, and a known size of 0
// makes HasStoredBytes ask the file. Nothing is read until Initialize.
ArchiveStorageReader::ArchiveStorageReader(MemLabel label)
    : ThreadSharedObject<ArchiveStorageReader>(label), m_DirectoryAccumulator(nullptr), m_DirectoryLoaded(false),
      m_DataStart(0), m_OpenCount(0), m_EightByteSkip(false), m_BlockCache(kMemFile), m_NextStamp(0), m_StoredSize(0),
      m_Descriptor(-1), m_KnownFileSize(0), m_FileOpen(false), m_DecompressionCount(0)
{
    for (IDecompressor*& decompressor : m_Decompressors)
        decompressor = nullptr;
}

// The cache goes before the decompressors, because freeing an entry hands its stream context back
// to the decompressor that made it.
ArchiveStorageReader::~ArchiveStorageReader()
{
    CORVA_DELETE(m_DirectoryAccumulator, kMemFile);
    FreeBlockCache();
    for (IDecompressor*& decompressor : m_Decompressors)
    {
        CORVA_DELETE(decompressor, kMemFile);
        decompressor = nullptr;
    }
    m_File.Close();
}

// Retains the file, then parses it. On success that use is kept, so the file stays open until a
// matching ReleaseFile; on failure it is given back here. A format error is logged, while a read
// failure is reported through the result alone.
int32_t ArchiveStorageReader::Initialize(const FileEntry& archive)
{
    m_ArchiveEntry = archive;
    if (!RetainFile())
    {
        // RetainFile counts its caller even when the open fails, so the failed try is given back
        // as well.
        ReleaseFile();
        return kOpenFormatError;
    }
    const int32_t result = Open();
    if (result != kOpenSuccess)
    {
        if (result == kOpenFormatError)
            LogReportFormat(kLogModeError, 0, "Unable to read header from archive file: %s", m_ArchiveEntry.GetPath());
        ReleaseFile();
    }
    return result;
}

// Opens the file for the first user and lets later ones share it. The count goes up whatever the
// result, so a call that returns false needs its ReleaseFile too.
bool ArchiveStorageReader::RetainFile()
{
    ScopedLock lock(m_FileMutex);
    if (m_OpenCount++ == 0)
    {
        m_FileOpen = m_File.Open(m_ArchiveEntry, kFilePermissionRead, 0);
        // The file may have changed size while it was closed, so the remembered size is dropped
        // and HasStoredBytes asks again.
        m_KnownFileSize.store(0, std::memory_order_relaxed);
        m_Descriptor.store(m_FileOpen ? LocalDescriptor(m_File) : -1, std::memory_order_relaxed);
        if (!m_FileOpen)
            CORVA_REPORT_RETURN(false, kLogModeError, "Unable to open archive file: %s", m_ArchiveEntry.GetPath());
    }
    // Later users of a file that failed to open are refused too; the open is
    // tried again once every user has given the file back.
    return m_FileOpen;
}

// Gives back one use; the last one closes the file and drops the cached blocks. Calls beyond the
// number of uses are ignored, so the count does not go below zero. A reader must not give its use
// back while a read is still running, since the descriptor and the cache entries go away here.
void ArchiveStorageReader::ReleaseFile()
{
    ScopedLock lock(m_FileMutex);
    if (m_OpenCount <= 0)
        return;
    if (--m_OpenCount == 0)
    {
        m_Descriptor.store(-1, std::memory_order_relaxed);
        m_File.Close();
        m_FileOpen = false;
        // Takes m_CacheMutex while m_FileMutex is held. Code that holds m_CacheMutex must
        // therefore not wait for m_FileMutex, or the two could block each other.
        FreeBlockCache();
    }
}

// ---------------------------------------------------------------------------
// Opening

int32_t ArchiveStorageReader::Open()
{
    // The steps build on each other: the signature chooses the parser, the parser fills the header
    // and block table, these give the data start, and only then can the block starts be summed.
    // Each failure returns at once and Initialize cleans up.
    FileAccessor& file = m_File;
    if (!SeekTo(file, 0))
        return kOpenReadFailure;
    int32_t result = ReadSignature(file);
    if (result != kOpenSuccess)
        return result;

    // Taken after ReadSignature, which may have changed "CorvaWeb" to "CorvaFS". The three flags
    // below therefore tell layouts apart, not the characters in the file.
    const core::string& signature = m_Header.signature;
    const bool legacyArchive = signature == kArchiveSignatureArchive;
    const bool legacyRaw = signature == kArchiveSignatureRaw;
    const bool legacyWeb = signature == kArchiveSignatureWeb;
    if (legacyArchive || legacyRaw)
    {
        result = ReadLegacyArchiveHeader(file);
        if (result != kOpenSuccess)
            return result;
        m_DirectoryLoaded.store(true, std::memory_order_release);
    }
    else if (legacyWeb)
    {
        result = ReadLegacyStreamHeader(file);
        if (result != kOpenSuccess)
            return result;
        // The directory is in the compressed stream and cannot be read yet. With the flag false,
        // Read passes what it decompresses to FeedDirectory until the directory has been parsed.
        m_DirectoryLoaded.store(false, std::memory_order_release);
    }
    else
    {
        result = ReadHeader(file);
        if (result != kOpenSuccess)
            return result;
        result = ReadBlockInfoArea(file);
        if (result != kOpenSuccess)
            return result;
        m_DirectoryLoaded.store(true, std::memory_order_release);
    }

    // Legacy parsers leave the data offset in compressedBlockInfoSize. For "CorvaFS" the data
    // follows the header, with the block info between them unless it is at the end of the file: a
    // 49-byte header and 100 bytes of block info give 149, or 49 with the info at the end.
    if (legacyArchive || legacyRaw || legacyWeb)
        m_DataStart = m_Header.compressedBlockInfoSize;
    else if ((m_Header.flags & kArchiveBlockInfoAtEnd) != 0)
        m_DataStart = ComputeHeaderSize();
    else
        m_DataStart = ComputeHeaderSize() + m_Header.compressedBlockInfoSize;
    if (!SeekTo(file, m_DataStart))
        return kOpenReadFailure;

    dynamic_array<ArchiveBlock>& blocks = m_BlockInfo.blocks;
    // The header's compressed size includes the 8 hidden bytes, which the decoder must not see.
    // The size is cut before BuildBlockStarts, as the stored positions are summed from it. A first
    // block of 8 bytes or less has no room for them and is left alone.
    if (legacyWeb && !blocks.empty() && blocks[0].compressedSize > kLegacySkipSize)
    {
        blocks[0].compressedSize -= uint32_t(kLegacySkipSize);
        m_EightByteSkip = true;
    }
    BuildBlockStarts();
    // The stored bytes the file can really supply, 0 when it ends before the data: a file of 1000
    // bytes with data at 60 and the 8-byte skip has 932. ResetCachedBlock uses this to limit what
    // a stream may ask for.
    const uint64_t fileSize = file.Size();
    const uint64_t skipped = m_DataStart + (m_EightByteSkip ? kLegacySkipSize : 0);
    m_StoredSize = fileSize > skipped ? fileSize - skipped : 0;
    return kOpenSuccess;
}

int32_t ArchiveStorageReader::ReadSignature(FileAccessor& file)
{
    // The signature decides which flag bits hold before any header is read. An unknown signature
    // is a format error, a file that ends within it a read failure.
    if (!ReadString(file, m_Header.signature))
        return kOpenReadFailure;
    const core::string& signature = m_Header.signature;
    if (signature == kArchiveSignatureFS)
        return kOpenSuccess;
    if (signature == kArchiveSignatureArchive || signature == kArchiveSignatureRaw)
    {
        // Clears the compression type (0x3f) and the directory bit (0x40), which together make
        // 0x7f, then sets the directory bit again.
        m_Header.flags = (m_Header.flags & ~0x7fu) | kArchiveDirectoryInBlockInfo;
        return kOpenSuccess;
    }
    if (signature == kArchiveSignatureWeb)
    {
        // Looks ahead at the version and seeks back, because the header parser that runs next
        // reads the version itself. A version of 6 means the "CorvaFS" layout, so the signature is
        // changed and Open takes that path.
        const uint64_t position = file.Position();
        uint32_t version;
        if (!ReadU32(file, version) || !SeekTo(file, position))
            return kOpenReadFailure;
        if (version == kArchiveFSVersion)
        {
            m_Header.signature = kArchiveSignatureFS;
            m_Header.flags |= kArchivePaddedHeader;
        }
        m_Header.flags &= ~0x7fu;
        return kOpenSuccess;
    }
    return kOpenFormatError;
}

// Reads the fixed fields in file order, leaving the file just after the flags. Versions below the
// newest one are accepted and parsed the same way; a newer one is refused before its fields are
// read, since their layout is unknown here.
int32_t ArchiveStorageReader::ReadHeader(FileAccessor& file)
{
    if (m_Header.signature != kArchiveSignatureFS)
        return kOpenFormatError;
    if (!ReadU32(file, m_Header.version))
        return kOpenReadFailure;
    if (m_Header.version > kArchiveFSVersion)
        return kOpenFormatError;
    if (!ReadString(file, m_Header.playerVersion) || !ReadString(file, m_Header.engineVersion) ||
        !ReadI64(file, m_Header.totalSize) || !ReadU32(file, m_Header.compressedBlockInfoSize) ||
        !ReadU32(file, m_Header.uncompressedBlockInfoSize))
        return kOpenReadFailure;
    // Block info is expected not to grow when compressed, so a header that claims this is taken as
    // corrupt.
    if (m_Header.compressedBlockInfoSize > m_Header.uncompressedBlockInfoSize)
        return kOpenFormatError;
    if (!ReadU32(file, m_Header.flags))
        return kOpenReadFailure;
    return kOpenSuccess;
}

// Works the size out from the strings instead of asking the file for its position. The fixed 27
// bytes are three NULs, the version, the 8-byte total size, two sizes and the flags. "CorvaFS"
// with version strings of 5 and 10 characters gives 7 + 27 + 5 + 10 = 49.
uint64_t ArchiveStorageReader::ComputeHeaderSize() const
{
    uint64_t size = m_Header.signature.size() + kArchiveHeaderFixedSize + m_Header.playerVersion.size() +
                    m_Header.engineVersion.size();
    if ((m_Header.flags & kArchivePaddedHeader) != 0)
        size += 2;
    return size;
}

int32_t ArchiveStorageReader::ReadBlockInfoArea(FileAccessor& file)
{
    // Finds the block info, decompresses it if needed, and runs ReadBlocksInfo and then
    // ReadDirectory over it. The directory follows the block table with nothing in between, so
    // this order is fixed.
    const uint32_t compressedSize = m_Header.compressedBlockInfoSize;
    const uint32_t uncompressedSize = m_Header.uncompressedBlockInfoSize;
    uint64_t position;
    if ((m_Header.flags & kArchiveBlockInfoAtEnd) != 0)
    {
        // Without a total size there is no end to count back from.
        if (m_Header.totalSize == 0 || m_Header.totalSize < int64_t(compressedSize))
            return kOpenReadFailure;
        // A total size of 1000 with 120 compressed bytes puts the block info at 880. The check
        // above also catches a negative total size, so the subtraction cannot wrap.
        position = uint64_t(m_Header.totalSize) - compressedSize;
    }
    else
    {
        position = ComputeHeaderSize();
    }
    if (!SeekTo(file, position))
        return kOpenReadFailure;

    const int32_t compression = int32_t(m_Header.flags & kArchiveBlockInfoCompressionMask);
    const bool withDirectory = (m_Header.flags & kArchiveDirectoryInBlockInfo) != 0;
    // Without compression the tables are parsed in place from the archive file; otherwise the same
    // two functions run over a memory file, so there is one parser for both cases.
    if (compression == kCompressionNone)
    {
        int32_t result = ReadBlocksInfo(file);
        if (result == kOpenSuccess && withDirectory)
            result = ReadDirectory(file);
        return result;
    }

    // A temporary decompressor for this one use, separate from those in m_Decompressors, which
    // serve block reads. It is deleted on the single way out below, so no return may be added in
    // between.
    IDecompressor* decompressor = CreateDecompressor(compression, kMemTempAlloc);
    if (decompressor == nullptr)
        return kOpenFormatError;
    // Stays a read failure unless the parse at the end replaces it, so each step below can fail by
    // simply not going on.
    int32_t result = kOpenReadFailure;
    // An empty area cannot hold the hash; a compressed size beyond the file
    // would read short; an uncompressed size beyond what the compressed bytes
    // can decode to cannot come out, and nothing is sized by it.
    if (uncompressedSize != 0 && compressedSize <= BytesLeft(file) &&
        uncompressedSize <= GetMaxDecompressedSize(compression, compressedSize))
    {
        ScratchBuffer compressed(compressedSize);
        if (compressed.Data() != nullptr && ReadExact(file, compressed.Data(), compressedSize))
        {
            // The uncompressed size is taken from the header as it stands.
            ScratchBuffer decompressed(uncompressedSize);
            // Both sizes are passed as variables because Decompress writes back how much it used
            // and produced. The produced size must match the header exactly; fewer bytes would
            // leave uninitialized memory to be parsed as tables.
            size_t sourceSize = compressedSize;
            size_t producedSize = uncompressedSize;
            const bool decompressedAll =
                decompressed.Data() != nullptr &&
                decompressor->Decompress(compressed.Data(), sourceSize, decompressed.Data(), producedSize) &&
                producedSize == uncompressedSize;
            // The decompressed bytes may be on the stack, so they are copied to a block from the
            // temporary allocator that the memory entry can hold.
            void* copy = decompressedAll ? CORVA_MALLOC_NULL(kMemTempAlloc, uncompressedSize) : nullptr;
            if (copy != nullptr)
            {
                std::memcpy(copy, decompressed.Data(), uncompressedSize);
                FileAccessor memory;
                if (memory.Open(MakeMemoryBufferEntry(kMemTempAlloc, kFilePermissionRead, copy, uncompressedSize, true),
                                kFilePermissionRead, 0))
                {
                    result = ReadBlocksInfo(memory);
                    if (result == kOpenSuccess && withDirectory)
                        result = ReadDirectory(memory);
                }
                memory.Close();
            }
        }
    }
    CORVA_DELETE(decompressor, kMemTempAlloc);
    return result;
}

// Reads the 16-byte hash, the count and then the records. The hash is stored but not compared with
// anything here.
int32_t ArchiveStorageReader::ReadBlocksInfo(FileAccessor& file)
{
    uint32_t count;
    if (!ReadExact(file, m_BlockInfo.hash, kArchiveBlockInfoHashSize) || !ReadU32(file, count))
        return kOpenReadFailure;
    if (!FitsInRest(file, count, kArchiveBlockRecordSize))
        return kOpenReadFailure;
    // All records come in with one read and are decoded from memory, which spares three small file
    // reads for each block.
    dynamic_array<uint8_t> records(kMemTempAlloc);
    records.resize(size_t(count) * kArchiveBlockRecordSize);
    if (!ReadExact(file, records.data(), records.size()))
        return kOpenReadFailure;
    dynamic_array<ArchiveBlock>& blocks = m_BlockInfo.blocks;
    blocks.resize(count);
    const uint8_t* p = records.data();
    for (uint32_t i = 0; i < count; ++i, p += kArchiveBlockRecordSize)
    {
        // A record is two 4-byte sizes and 2 bytes of flags. The bytes 00 02 00 00, 00 01 00 00,
        // 00 03 mean 131072 bytes uncompressed, 65536 stored, compression type 3 and not streamed.
        blocks[i].uncompressedSize = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        blocks[i].compressedSize = (uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) | (uint32_t(p[6]) << 8) | p[7];
        blocks[i].flags = uint16_t((p[8] << 8) | p[9]);
    }
    return kOpenSuccess;
}

// Picks the directory format by signature. "CorvaArchive" is refused because its nodes are read
// together with its header in ReadLegacyArchiveHeader.
int32_t ArchiveStorageReader::ReadDirectory(FileAccessor& file)
{
    const core::string& signature = m_Header.signature;
    if (signature == kArchiveSignatureRaw || signature == kArchiveSignatureWeb)
        return ReadLegacyDirectory(file, m_Directory);
    if (signature == kArchiveSignatureArchive)
        return kOpenFormatError;
    uint32_t count;
    if (!ReadU32(file, count) || !ReadNodeRecords(file, count, m_Directory))
        return kOpenReadFailure;
    return kOpenSuccess;
}

// Shared by "CorvaWeb" and "CorvaRaw". The version decides which fields exist: the 20 ignored
// bytes from version 4, the total size from 2 and one more ignored field from 3. A wrong step here
// shifts the fields that follow.
int32_t ArchiveStorageReader::ReadLegacyStreamHeader(FileAccessor& file)
{
    uint32_t ignored;
    uint32_t headerSize, entriesUsed, entryCount;
    if (!ReadU32(file, m_Header.version) || !ReadString(file, m_Header.playerVersion) ||
        !ReadString(file, m_Header.engineVersion))
        return kOpenReadFailure;
    // Hash and checksum, both ignored.
    if (m_Header.version >= 4 && !Skip(file, 16 + 4))
        return kOpenReadFailure;
    if (!ReadU32(file, ignored) || !ReadU32(file, headerSize) || !ReadU32(file, entriesUsed) ||
        !ReadU32(file, entryCount))
        return kOpenReadFailure;
    if (entriesUsed > entryCount || !FitsInRest(file, entryCount, kLegacyEntrySize))
        return kOpenReadFailure;

    // Only the last entry counts: it gives the sizes of the whole data.
    uint32_t compressedSize = 0, uncompressedSize = 0;
    if (entryCount > 0)
    {
        // Jumps over all entries but the last: with 3 entries, 2 * 8 = 16 bytes are passed. The
        // multiplication is done in 64 bits so a large count cannot wrap.
        if (!SeekTo(file, file.Position() + uint64_t(entryCount - 1) * kLegacyEntrySize) ||
            !ReadU32(file, compressedSize) || !ReadU32(file, uncompressedSize))
            return kOpenReadFailure;
    }
    uint32_t totalSize = 0;
    if (m_Header.version >= 2 && !ReadU32(file, totalSize))
        return kOpenReadFailure;
    if (m_Header.version >= 3 && !ReadU32(file, ignored))
        return kOpenReadFailure;

    // Brings the legacy header into the common form. Open expects the data offset in
    // compressedBlockInfoSize, and the total size stays 0 for versions below 2.
    m_Header.totalSize = totalSize;
    m_Header.compressedBlockInfoSize = headerSize;
    m_Header.uncompressedBlockInfoSize = headerSize;
    m_Header.flags = 0;
    m_BlockInfo.blocks.clear();
    if (entryCount > 0)
    {
        // The whole data becomes one streamed block, so a compressed archive is decoded a window
        // at a time and not held in memory at once. For "CorvaRaw" the type is 0, and ReadBlock
        // then reads the file directly.
        ArchiveBlock& block = m_BlockInfo.blocks.push_back();
        block.uncompressedSize = uncompressedSize;
        block.compressedSize = compressedSize;
        block.flags = m_Header.signature == kArchiveSignatureRaw ? kArchiveBlockStreamed
                                                                 : uint16_t(kArchiveBlockStreamed | kCompressionLzma);
    }
    return kOpenSuccess;
}

int32_t ArchiveStorageReader::ReadLegacyArchiveHeader(FileAccessor& file)
{
    if (m_Header.signature == kArchiveSignatureRaw)
    {
        const int32_t result = ReadLegacyStreamHeader(file);
        if (result != kOpenSuccess)
            return result;
        // The data is not compressed, so the directory can be read at once from where the data
        // begins.
        if (!SeekTo(file, m_Header.compressedBlockInfoSize))
            return kOpenReadFailure;
        return ReadLegacyDirectory(file, m_Directory);
    }

    // A "CorvaArchive" file starts with a pointer to its header, which may lie anywhere in the
    // file. The offset of the tables is counted from that header and not from the start of the
    // file.
    uint64_t headerPosition;
    if (!ReadU64(file, headerPosition) || !SeekTo(file, headerPosition))
        return kOpenReadFailure;
    if (!ReadU32(file, m_Header.version))
        return kOpenReadFailure;
    if (m_Header.version != kArchiveLegacyArchiveVersion)
        return kOpenFormatError;
    uint32_t tablesOffset, dataOffset, nodeCount, blockCount;
    if (!ReadString(file, m_Header.playerVersion) || !ReadString(file, m_Header.engineVersion) ||
        !Skip(file, 16 + 4 + 4) || !ReadU32(file, tablesOffset) || !SeekTo(file, headerPosition + tablesOffset))
        return kOpenReadFailure;
    if (!ReadU32(file, dataOffset) || !ReadU32(file, nodeCount) || !ReadNodeRecords(file, nodeCount, m_Directory) ||
        !ReadU32(file, blockCount))
        return kOpenReadFailure;

    dynamic_array<ArchiveBlock>& blocks = m_BlockInfo.blocks;
    blocks.clear();
    if (blockCount != 0)
    {
        // There is one row more than there are blocks, because the last row marks the end.
        // Computed in 64 bits, the largest 32-bit block count plus one does not wrap to 0.
        const uint64_t rows = uint64_t(blockCount) + 1;
        if (!FitsInRest(file, rows, kLegacyArchiveBlockRowSize))
            return kOpenReadFailure;
        // All logical positions come before the stored records, so they are kept until the records
        // are read and the two can be combined.
        dynamic_array<uint64_t> logical(kMemTempAlloc);
        logical.resize(rows);
        for (uint64_t& position : logical)
        {
            if (!ReadU64(file, position))
                return kOpenReadFailure;
        }
        blocks.resize(blockCount);
        uint64_t previousStored = 0;
        for (uint64_t i = 0; i < rows; ++i)
        {
            uint64_t stored;
            uint32_t compression, streamed;
            if (!ReadU64(file, stored) || !ReadU32(file, compression) || !ReadU32(file, streamed))
                return kOpenReadFailure;
            if (i < blockCount)
            {
                // Sizes keep the low 32 bits of each difference.
                blocks[i].uncompressedSize = uint32_t(logical[i + 1] - logical[i]);
                blocks[i].flags = uint16_t((compression & kArchiveBlockCompressionMask) |
                                           ((streamed & 1) != 0 ? kArchiveBlockStreamed : 0));
            }
            // A block's stored size is known once the next row has been read. Logical positions 0,
            // 100, 250 and stored positions 0, 60, 140 give two blocks of 100 and 150 bytes,
            // stored in 60 and 80.
            if (i > 0)
                blocks[i - 1].compressedSize = uint32_t(stored - previousStored);
            previousStored = stored;
        }
    }
    m_Header.compressedBlockInfoSize = dataOffset;
    m_Header.uncompressedBlockInfoSize = dataOffset;
    m_Header.flags = kArchiveDirectoryInBlockInfo;
    return kOpenSuccess;
}

int32_t ArchiveStorageReader::ReadLegacyDirectory(FileAccessor& file, dynamic_array<ArchiveNode>& out)
{
    uint32_t count;
    if (!ReadU32(file, count) || !FitsInRest(file, count, kArchiveMinLegacyNodeRecordSize))
        return kOpenReadFailure;
    // Parses into a local array and hands it over at the end, so a failure leaves the output
    // untouched. FeedDirectory relies on this, as it tries again and again with an incomplete
    // directory.
    dynamic_array<ArchiveNode> nodes;
    nodes.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveNode& node = nodes.push_back();
        uint32_t offset, size;
        if (!ReadString(file, node.path) || !ReadU32(file, offset) || !ReadU32(file, size))
            return kOpenReadFailure;
        node.offset = offset;
        node.size = size;
        node.flags = LegacyNodeFlagsForPath(node.path);
    }
    out = std::move(nodes);
    return kOpenSuccess;
}

// Builds running sums with one element more than there are blocks, the last being the total.
// Uncompressed sizes 100, 0, 50 give logical starts 0, 100, 100, 150. The arrays must be rebuilt
// if block sizes change; readers use them without a lock.
void ArchiveStorageReader::BuildBlockStarts()
{
    const dynamic_array<ArchiveBlock>& blocks = m_BlockInfo.blocks;
    m_LogicalStarts.resize(blocks.size() + 1);
    m_StoredStarts.resize(blocks.size() + 1);
    m_LogicalStarts[0] = 0;
    m_StoredStarts[0] = 0;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        m_LogicalStarts[i + 1] = m_LogicalStarts[i] + blocks[i].uncompressedSize;
        m_StoredStarts[i + 1] = m_StoredStarts[i] + blocks[i].compressedSize;
    }
}

// ---------------------------------------------------------------------------
// Reading

bool ArchiveStorageReader::Read(uint64_t position, uint64_t size, void* buffer, uint64_t* outCount)
{
    // Reads from consecutive blocks until the request is met, the data ends or a block comes
    // short. A short read returns true with a smaller count. A start at or past the end of the
    // data, or an archive without blocks, returns false.
    if (outCount != nullptr)
        *outCount = 0;
    const dynamic_array<ArchiveBlock>& blocks = m_BlockInfo.blocks;
    if (blocks.empty())
        return false;
    if (position >= m_LogicalStarts.back())
        return false;

    // Lengths within one read are 32-bit.
    const uint32_t wanted = uint32_t(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
    const uint64_t* starts = m_LogicalStarts.data();
    // Finds the last block that starts at or before the position. With starts 0, 100, 100 and
    // position 100 this gives index 2, passing over the empty block 1. The first start is 0, so
    // the subtraction cannot go below zero.
    size_t index = size_t(std::upper_bound(starts, starts + blocks.size(), position) - starts) - 1;
    uint8_t* destination = static_cast<uint8_t*>(buffer);
    uint32_t copied = 0;
    const StagedBytes staged = StagePassedOverBlocks(index, position, wanted);
    for (bool first = true; copied < wanted && index < blocks.size(); ++index, first = false)
    {
        const uint32_t offset = first ? uint32_t(position - starts[index]) : 0;
        const uint32_t blockLeft = blocks[index].uncompressedSize - offset;
        // An empty block holds nothing; the data goes on in the next one.
        if (blockLeft == 0)
            continue;
        const uint32_t length = std::min(wanted - copied, blockLeft);
        // Whole blocks that the read goes on past need no cache entry: a
        // reader keeps one block at a time, and the next one would take its
        // place. They are decompressed straight into the buffer.
        const bool passedOver = offset == 0 && length == blockLeft && copied + length < wanted;
        uint32_t count = 0;
        if (!ReadBlock(uint32_t(index), offset, length, passedOver, &staged, destination + copied, count))
        {
            // The staged bytes belong to this call, so they are freed on this way out as well as
            // after the loop.
            CORVA_FREE(kMemTempAlloc, const_cast<uint8_t*>(staged.bytes));
            return false;
        }
        copied += count;
        // A block that came short ends the read, so the bytes stay contiguous.
        if (count < length)
            break;
    }
    CORVA_FREE(kMemTempAlloc, const_cast<uint8_t*>(staged.bytes));

    // Until a "CorvaWeb" directory is known, the decompressed bytes are offered to the directory
    // parser. The acquire pairs with the release in TryLoadLegacyDirectory, so a thread that sees
    // the flag set also sees the nodes.
    if (copied != 0 && !m_DirectoryLoaded.load(std::memory_order_acquire))
        FeedDirectory(position, destination, copied);
    if (outCount != nullptr)
        *outCount = copied;
    return true;
}

// Whole blocks passed over are decompressed one after the other: their stored
// bytes are contiguous in the file and come in one read instead of one per
// block, and so do those of the block the read ends in, which is decompressed
// whole into its cache entry. Up to this much at a time.
constexpr uint64_t kLargestStagedRead = 512 * 1024;

ArchiveStorageReader::StagedBytes ArchiveStorageReader::StagePassedOverBlocks(size_t index, uint64_t position,
                                                                              uint32_t wanted)
{
    // Returned without bytes when staging does not pay or is not possible; each block then reads
    // the file for itself. Only one stretch at the start of the read is staged, and blocks after
    // it do the same.
    StagedBytes staged;
    const dynamic_array<ArchiveBlock>& blocks = m_BlockInfo.blocks;
    // The first block counts only when the read starts at its start.
    if (position != m_LogicalStarts[index])
        ++index;
    const uint64_t readEnd = position + wanted;
    size_t end = index;
    // Blocks of type 0 are read straight into the caller's buffer, streamed
    // ones a window at a time: a stretch stops at either.
    while (end < blocks.size() && m_LogicalStarts[end] < readEnd &&
           blocks[end].GetCompressionType() != kCompressionNone && !blocks[end].IsStreamed() &&
           m_StoredStarts[end + 1] - m_StoredStarts[index] <= kLargestStagedRead)
        ++end;
    // One block alone gains nothing, as it takes one file read either way. With blocks of 100 KiB
    // stored, the limit of 512 KiB lets at most 5 of them into a stretch.
    if (end - index < 2)
        return staged;
    const uint64_t size = m_StoredStarts[end] - m_StoredStarts[index];
    uint8_t* bytes = static_cast<uint8_t*>(CORVA_MALLOC_NULL(kMemTempAlloc, size));
    if (bytes == nullptr)
        return staged;
    uint64_t count = 0;
    // A failed or short read stages what it got: the blocks beyond it read
    // the file themselves and meet the failure there.
    if (!ReadStored(m_StoredStarts[index], size, bytes, count))
        count = 0;
    staged.storedStart = m_StoredStarts[index];
    staged.count = count;
    staged.bytes = bytes;
    return staged;
}

// Returns a block's stored bytes if the staged range holds all of them, else null, which sends the
// caller to the file. With staged bytes from 1000 and a count of 300, a block at 1200 may have up
// to 100 bytes. The tests run in this order so that no subtraction wraps.
const uint8_t* ArchiveStorageReader::StagedBlockBytes(const StagedBytes* staged, uint64_t storedStart, uint32_t size)
{
    if (staged == nullptr || staged->bytes == nullptr || storedStart < staged->storedStart ||
        storedStart - staged->storedStart > staged->count || size > staged->count - (storedStart - staged->storedStart))
        return nullptr;
    return staged->bytes + (storedStart - staged->storedStart);
}

bool ArchiveStorageReader::ReadFileAt(uint64_t filePosition, uint64_t size, uint8_t* destination, uint64_t& outCount)
{
    outCount = 0;
    // Set while the file is open, and every reader holds it open.
    const int descriptor = m_Descriptor.load(std::memory_order_relaxed);
    if (descriptor < 0)
    {
        // A read through the shared accessor may not run beside another one, so it takes the lock.
        // The pread path below needs none, because pread leaves the file's position alone.
        ScopedLock lock(m_FileMutex);
        return m_File.ReadAt(filePosition, size, destination, &outCount);
    }
    while (outCount < size)
    {
        // One call asks for 1 GiB at most. pread may return less than asked, so the loop goes on
        // until the request is full or the file ends; the end is not an error and shows in the
        // count.
        const size_t chunk = size_t(std::min<uint64_t>(size - outCount, 1u << 30));
        const ssize_t count = pread(descriptor, destination + outCount, chunk, off_t(filePosition + outCount));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            break;
        outCount += uint64_t(count);
    }
    return true;
}

bool ArchiveStorageReader::ReadStored(uint64_t position, uint64_t size, void* destination, uint64_t& outCount)
{
    // Positions here count from the data start, without the hidden 8 bytes. A request that crosses
    // them is split: position 3 with size 10 reads 2 bytes at data start + 3 and then 8 bytes at
    // data start + 13.
    outCount = 0;
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    if (m_EightByteSkip && position < kLegacySkipPosition && size > 0)
    {
        const uint64_t head = std::min(size, kLegacySkipPosition - position);
        uint64_t count = 0;
        if (!ReadFileAt(m_DataStart + position, head, bytes, count))
            return false;
        outCount = count;
        // The file ended within the head. Going on would put later bytes right after a gap.
        if (count < head)
            return true;
        position += head;
        bytes += head;
        size -= head;
    }
    if (size == 0)
        return true;
    const uint64_t filePosition = m_DataStart + position + (m_EightByteSkip ? kLegacySkipSize : 0);
    uint64_t count = 0;
    if (!ReadFileAt(filePosition, size, bytes, count))
        return false;
    outCount += count;
    return true;
}

// Tells whether the file is long enough for a block before any memory is sized by the block's
// record.
bool ArchiveStorageReader::HasStoredBytes(uint64_t position, uint64_t size)
{
    uint64_t filePosition = m_DataStart + position;
    if (m_EightByteSkip && position >= kLegacySkipPosition)
        filePosition += kLegacySkipSize;
    // The size seen last answers most calls without the lock. If it is too small, the file is
    // asked again, so a file that has grown since is seen at its new length.
    if (filePosition + size <= m_KnownFileSize.load(std::memory_order_relaxed))
        return true;
    ScopedLock lock(m_FileMutex);
    // There is no size to compare with, so the question is left to the read that follows.
    if (!m_FileOpen)
        return true;
    const uint64_t fileSize = m_File.Size();
    m_KnownFileSize.store(fileSize, std::memory_order_relaxed);
    return filePosition <= fileSize && size <= fileSize - filePosition;
}

// Copies part of one block to the destination. It returns false for read errors and bad data, but
// true with a smaller count when bytes or memory run out; Read takes that as the end of the read.
bool ArchiveStorageReader::ReadBlock(uint32_t blockIndex, uint32_t offset, uint32_t length, bool passedOver,
                                     const StagedBytes* staged, uint8_t* destination, uint32_t& outCount)
{
    outCount = 0;
    const ArchiveBlock& block = m_BlockInfo.blocks[blockIndex];
    if (block.GetCompressionType() == kCompressionNone)
    {
        // For type 0, stored and logical offsets within the block are the same, so the bytes are
        // read straight into the destination and the cache is not involved.
        uint64_t count = 0;
        const bool ok = ReadStored(m_StoredStarts[blockIndex] + offset, length, destination, count);
        outCount = uint32_t(count);
        return ok;
    }

    // A block the cache holds already is copied from there all the same.
    uint8_t* direct = passedOver && !block.IsStreamed() ? destination : nullptr;
    int32_t status = 0;
    bool decompressedHere = false;
    ArchiveBlockCacheEntry* entry = nullptr;
    // Repeats when AcquireBlock finds that another thread has put the block into the cache since
    // the search. The next search then waits for that thread's result. An entry that comes out of
    // this loop is held and must go through ReleaseBlock.
    for (;;)
    {
        entry = FindCachedBlock(blockIndex, offset);
        if (entry != nullptr)
            break;
        bool retry = false;
        entry = AcquireBlock(blockIndex, direct, staged, status, retry, decompressedHere);
        if (!retry)
            break;
    }
    // Two cases end here: the block was decompressed straight into the destination, or acquiring
    // it failed and the status tells whether that is an error or a short read.
    if (entry == nullptr)
    {
        if (decompressedHere)
            outCount = length;
        return status >= 0;
    }

    uint32_t copied = 0;
    while (copied < length)
    {
        // For a stream, windows move forward until the wanted bytes are in one. If the window
        // holds bytes 0 to 99 and 20 bytes from offset 90 are wanted, 10 are copied, the next
        // window is decoded and the other 10 follow.
        const uint32_t p = offset + copied;
        const uint32_t held = uint32_t(entry->data.size());
        if (p >= entry->windowStart && p - entry->windowStart < held)
        {
            const uint32_t from = p - entry->windowStart;
            const uint32_t count = std::min(length - copied, held - from);
            std::memcpy(destination + copied, entry->data.data() + from, count);
            copied += count;
            continue;
        }
        // A whole block holds all of its bytes; only streams move on.
        if (!block.IsStreamed())
            break;
        status = DecompressNextWindow(entry);
        if (status != 0)
            break;
        // An empty window means that the stream has reached the end of its block. Without this
        // stop the loop would ask for windows forever.
        if (entry->data.empty())
        {
            status = 1;
            break;
        }
    }
    ReleaseBlock(entry);
    outCount = copied;
    return status >= 0;
}

// Returns an entry with this reader counted in, or null. Whole blocks are shared by any number of
// readers, whereas a streamed entry belongs to one reader at a time because reading moves its
// window.
ArchiveBlockCacheEntry* ArchiveStorageReader::FindCachedBlock(uint32_t blockIndex, uint32_t offset)
{
    const bool streamed = m_BlockInfo.blocks[blockIndex].IsStreamed();
    m_CacheMutex.Lock();
    for (size_t i = 0; i < m_BlockCache.size(); ++i)
    {
        ArchiveBlockCacheEntry* entry = m_BlockCache[i];
        if (entry->block != blockIndex)
            continue;
        if (!streamed)
        {
            // Counted as a user, the entry cannot be taken as a victim while
            // its decompression is awaited outside the lock.
            entry->users.fetch_add(1, std::memory_order_relaxed);
            m_CacheMutex.Unlock();
            while (entry->busy.load(std::memory_order_acquire) != 0)
                ThreadSleep(0.01);
            m_CacheMutex.Lock();
            // The decompression that was awaited may have failed, and the entry then no longer
            // holds this block. The count is taken back and the caller tries to acquire the block
            // itself.
            if (entry->block != blockIndex)
            {
                entry->users.fetch_sub(1, std::memory_order_relaxed);
                m_CacheMutex.Unlock();
                return nullptr;
            }
            entry->stamp = m_NextStamp++;
            m_CacheMutex.Unlock();
            return entry;
        }
        int32_t expected = 0;
        // A busy streamed entry is in use by another reader. The search goes on, because several
        // entries may hold the same block with windows at different places.
        if (!entry->busy.compare_exchange_strong(expected, 1, std::memory_order_acquire))
            continue;
        // A window cannot move back, so it must start at or before the offset. An offset right at
        // its end also fits, which is how a reader going forward finds its stream again: a window
        // of 100 bytes from 0 serves offsets 0 to 100.
        if (offset >= entry->windowStart && offset - entry->windowStart <= entry->data.size())
        {
            entry->users.fetch_add(1, std::memory_order_relaxed);
            entry->stamp = m_NextStamp++;
            m_CacheMutex.Unlock();
            // The entry is returned with busy still set. ReleaseBlock clears it, so a streamed
            // entry that is not released stays blocked for good.
            return entry;
        }
        entry->busy.store(0, std::memory_order_release);
    }
    m_CacheMutex.Unlock();
    return nullptr;
}

ArchiveBlockCacheEntry* ArchiveStorageReader::AcquireBlock(uint32_t blockIndex, uint8_t* direct,
                                                           const StagedBytes* staged, int32_t& status, bool& retry,
                                                           bool& decompressedHere)
{
    // Claims an entry under the lock, then decompresses into it without the lock, so readers of
    // other blocks are not held up. Readers of the same whole block find the claimed entry and
    // wait on its busy flag.
    const bool streamed = m_BlockInfo.blocks[blockIndex].IsStreamed();
    retry = false;
    decompressedHere = false;
    m_CacheMutex.Lock();
    if (!streamed)
    {
        // Another reader may have taken the block since the search: wait for
        // its decompression rather than decompressing it a second time.
        for (ArchiveBlockCacheEntry* entry : m_BlockCache)
        {
            if (entry->block == blockIndex)
            {
                m_CacheMutex.Unlock();
                retry = true;
                return nullptr;
            }
        }
    }

    // Looks for the unused entry with the oldest stamp. With stamps 7, 3 and 5 and the entry at 3
    // in use, 7 is taken first and given back when 5 turns up.
    ArchiveBlockCacheEntry* victim = nullptr;
    for (ArchiveBlockCacheEntry* entry : m_BlockCache)
    {
        int32_t expected = 0;
        if (!entry->busy.compare_exchange_strong(expected, 1, std::memory_order_acquire))
            continue;
        // Acquire: the last user's reads of the entry come before the reset.
        if (entry->users.load(std::memory_order_acquire) == 0 && (victim == nullptr || entry->stamp < victim->stamp))
        {
            // Just one candidate stays marked busy; the earlier one is let go, or no reader could
            // use it again.
            if (victim != nullptr)
                victim->busy.store(0, std::memory_order_release);
            victim = entry;
        }
        else
        {
            entry->busy.store(0, std::memory_order_release);
        }
    }
    if (victim != nullptr)
    {
        ResetCachedBlock(victim, blockIndex);
    }
    else
    {
        // With all entries in use the cache grows by one instead of waiting, so its size follows
        // the number of blocks held at the same time.
        victim = CORVA_NEW(ArchiveBlockCacheEntry, kMemFile)();
        victim->busy.store(1, std::memory_order_relaxed);
        victim->stamp = m_NextStamp++;
        ResetCachedBlock(victim, blockIndex);
        m_BlockCache.push_back(victim);
    }
    victim->users.store(1, std::memory_order_relaxed);
    m_CacheMutex.Unlock();

    status = streamed ? DecompressNextWindow(victim) : DecompressWholeBlock(victim, direct, staged);
    // A stream that came short is still of use, as its window holds the bytes decoded so far. A
    // whole block that came short is given up.
    const bool ok = status >= 0 && (streamed || status != 1);
    if (ok && direct != nullptr)
    {
        PublishDirectBlock(victim, direct);
        decompressedHere = true;
        return nullptr;
    }
    if (ok)
    {
        // The release makes the decompressed bytes visible to waiters that load busy with acquire.
        // A streamed entry stays busy, since this reader may still move its window.
        if (!streamed)
            victim->busy.store(0, std::memory_order_release);
        return victim;
    }

    // The entry is emptied before busy is cleared, so waiters that wake up see that the block is
    // gone. The count goes down by one and is not set to 0, because waiters may have added
    // themselves in the meantime.
    m_CacheMutex.Lock();
    ResetCachedBlock(victim, ArchiveBlockCacheEntry::kNoBlock);
    victim->users.fetch_sub(1, std::memory_order_relaxed);
    victim->busy.store(0, std::memory_order_release);
    m_CacheMutex.Unlock();
    return nullptr;
}

// The block went straight into a reader's buffer; the entry only held the
// place. Readers that came for the block meanwhile wait on it: they get a
// copy, so the block is still decompressed once. With none, the entry is free
// again and holds nothing.
void ArchiveStorageReader::PublishDirectBlock(ArchiveBlockCacheEntry* entry, const uint8_t* bytes)
{
    // FindCachedBlock adds users under this lock, so a count of 1 seen here means that no one
    // waits and no one can join before the entry is reset.
    m_CacheMutex.Lock();
    if (entry->users.load(std::memory_order_relaxed) == 1)
    {
        ResetCachedBlock(entry, ArchiveBlockCacheEntry::kNoBlock);
        entry->users.store(0, std::memory_order_relaxed);
        entry->busy.store(0, std::memory_order_release);
        m_CacheMutex.Unlock();
        return;
    }
    m_CacheMutex.Unlock();

    // With waiters present, busy is still set and keeps the entry from being taken over, so the
    // copy can be made outside the lock.
    const uint32_t size = m_BlockInfo.blocks[entry->block].uncompressedSize;
    if (entry->data.try_reserve(size))
    {
        entry->data.resize(size);
        std::memcpy(entry->data.data(), bytes, size);
        entry->windowStart = 0;
    }
    else
    {
        // The waiters find the entry reset and decompress the block themselves.
        m_CacheMutex.Lock();
        ResetCachedBlock(entry, ArchiveBlockCacheEntry::kNoBlock);
        m_CacheMutex.Unlock();
    }
    entry->users.fetch_sub(1, std::memory_order_release);
    // Cleared last: waiters go on as soon as they see 0 and must find either the finished copy or
    // the reset entry.
    entry->busy.store(0, std::memory_order_release);
}

void ArchiveStorageReader::ReleaseBlock(ArchiveBlockCacheEntry* entry)
{
    // Read before the count drops: after that, an entry of a whole block may be reset for another
    // block by a different thread. The release on the count pairs with the acquire in
    // AcquireBlock, so this reader's copying is over before the reset.
    const bool streamed = m_BlockInfo.blocks[entry->block].IsStreamed();
    entry->users.fetch_sub(1, std::memory_order_release);
    if (streamed)
        entry->busy.store(0, std::memory_order_release);
}

// Prepares an entry for another block, or empties it for kNoBlock. Callers hold m_CacheMutex,
// which also guards m_NextStamp.
void ArchiveStorageReader::ResetCachedBlock(ArchiveBlockCacheEntry* entry, uint32_t blockIndex)
{
    const dynamic_array<ArchiveBlock>& blocks = m_BlockInfo.blocks;
    const bool newStreamed = blockIndex != ArchiveBlockCacheEntry::kNoBlock && blocks[blockIndex].IsStreamed();
    const int32_t newType =
        blockIndex != ArchiveBlockCacheEntry::kNoBlock ? blocks[blockIndex].GetCompressionType() : 0;
    // A stream context is kept when the new block is streamed with the same compression type.
    // Otherwise the old type's decompressor takes it back, which has to happen before entry->block
    // changes, as the type is looked up through it.
    if (entry->streamContext != nullptr && entry->block != ArchiveBlockCacheEntry::kNoBlock)
    {
        const int32_t oldType = blocks[entry->block].GetCompressionType();
        if (!newStreamed || newType != oldType)
        {
            if (IDecompressor* decompressor = GetDecompressor(oldType))
                decompressor->ReleaseStreamContext(entry->streamContext);
            entry->streamContext = nullptr;
        }
    }
    entry->block = blockIndex;
    entry->windowStart = 0;
    entry->data.resize(0);
    if (newStreamed && newType != kCompressionNone)
    {
        // A stream produces no more than its block holds, nor more than the
        // compressed bytes in the file can decode to (a truncated file reads
        // short): the decoder keeps no more history than that.
        const ArchiveBlock& block = blocks[blockIndex];
        const uint64_t storedStart = m_StoredStarts[blockIndex];
        // If 10300 stored bytes are available and the block starts at 10000 with a recorded size
        // of 500, only 300 can be read, and the output limit is worked out from those.
        const uint64_t readable =
            std::min<uint64_t>(block.compressedSize, m_StoredSize > storedStart ? m_StoredSize - storedStart : 0);
        const uint64_t outputSize =
            std::min<uint64_t>(block.uncompressedSize, GetMaxDecompressedSize(newType, readable));
        if (IDecompressor* decompressor = GetDecompressor(newType))
            decompressor->CreateStreamContext(entry->streamContext, outputSize);
    }
    // Leftover input of the previous block would otherwise be fed to the new stream.
    entry->input.resize(0);
    entry->inputConsumed = 0;
    entry->inputRead = 0;
    entry->stamp = m_NextStamp++;
}

int32_t ArchiveStorageReader::DecompressWholeBlock(ArchiveBlockCacheEntry* entry, uint8_t* direct,
                                                   const StagedBytes* staged)
{
    // Returns 0 for a complete block, 1 when file bytes or memory are lacking, -1 for an unusable
    // type, size or content and -2 for a failed read. The file and size checks come before the
    // allocations, which are sized by the block's record.
    const ArchiveBlock& block = m_BlockInfo.blocks[entry->block];
    IDecompressor* decompressor = GetDecompressor(block.GetCompressionType());
    if (decompressor == nullptr)
        return -1;
    const uint64_t storedStart = m_StoredStarts[entry->block];
    // A block running past the end of the file would read short: nothing is
    // sized by it.
    if (!HasStoredBytes(storedStart, block.compressedSize))
        return 1;
    if (!HasBelievableSize(entry->block))
        return -1;

    // Sizes that pass can still be more than the memory there is: the read
    // then comes short rather than ending the process.
    const bool stored = block.compressedSize == block.uncompressedSize;
    // Staged bytes are decoded where they lie, so the entry's input buffer is needed only when
    // there are none and the block is really compressed.
    const uint8_t* input = StagedBlockBytes(staged, storedStart, block.compressedSize);
    if ((direct == nullptr && !entry->data.try_reserve(block.uncompressedSize)) ||
        (!stored && input == nullptr && !entry->input.try_reserve(block.compressedSize)))
        return 1;
    uint8_t* output = direct;
    // Without a direct buffer the block is decoded into the entry for later readers. With one,
    // entry->data stays empty and PublishDirectBlock fills it if others are waiting.
    if (output == nullptr)
    {
        entry->data.resize(block.uncompressedSize);
        output = entry->data.data();
    }
    uint64_t count = 0;
    if (stored)
    {
        // A block that did not shrink is kept as it is, whatever its type.
        if (input != nullptr)
        {
            std::memcpy(output, input, block.compressedSize);
        }
        else
        {
            if (!ReadStored(storedStart, block.compressedSize, output, count))
                return -2;
            if (count < block.compressedSize)
                return 1;
        }
    }
    else
    {
        if (input == nullptr)
        {
            entry->input.resize(block.compressedSize);
            if (!ReadStored(storedStart, block.compressedSize, entry->input.data(), count))
                return -2;
            if (count < block.compressedSize)
                return 1;
            input = entry->input.data();
        }
        // Counts real decompressions; blocks copied as they are do not add to it.
        m_DecompressionCount.fetch_add(1, std::memory_order_relaxed);
        size_t sourceSize = block.compressedSize;
        size_t producedSize = block.uncompressedSize;
        // The decoder must fill the block exactly. Fewer bytes would leave part of the output
        // undefined while readers take the block as complete.
        if (!decompressor->Decompress(input, sourceSize, output, producedSize) ||
            producedSize != block.uncompressedSize)
            return -1;
    }
    entry->windowStart = 0;
    return 0;
}

int32_t ArchiveStorageReader::DecompressNextWindow(ArchiveBlockCacheEntry* entry)
{
    // Replaces the entry's window with the one that follows it; the decoder's state is carried in
    // streamContext between calls. With windows of 100 bytes, a block of 250 comes as 100, 100 and
    // 50, and a further call leaves an empty window and returns 0. The status values are those of
    // DecompressWholeBlock.
    const ArchiveBlock& block = m_BlockInfo.blocks[entry->block];
    IDecompressor* decompressor = GetDecompressor(block.GetCompressionType());
    if (decompressor == nullptr)
        return -1;
    const uint64_t storedStart = m_StoredStarts[entry->block];

    // The end of the old window is the start of the new one. Windows are cut to the block's size,
    // so this does not pass the end of the block and the subtraction below cannot wrap.
    const uint32_t start = entry->windowStart + uint32_t(entry->data.size());
    // The decoder's history is sized by the block's uncompressed size.
    if (start == 0 && !HasBelievableSize(entry->block))
        return -1;
    const uint32_t windowSize = std::min(kStreamWindowSize, block.uncompressedSize - start);
    entry->windowStart = start;
    entry->data.resize(windowSize);
    if (windowSize == 0)
        return 0;
    if (start == 0)
        m_DecompressionCount.fetch_add(1, std::memory_order_relaxed);

    const bool windowEndsBlock = start + windowSize == block.uncompressedSize;
    uint32_t produced = 0;
    int32_t status = 0;
    while (produced < windowSize)
    {
        // More input is read only when the previous chunk is used up, as the decoder may fill a
        // window before it has taken the whole chunk. The rest waits in the entry for the next
        // call.
        if (entry->inputConsumed == entry->input.size() && entry->inputRead < block.compressedSize)
        {
            const uint32_t chunk = std::min(kStreamWindowSize, block.compressedSize - entry->inputRead);
            entry->input.resize(chunk);
            uint64_t count = 0;
            if (!ReadStored(storedStart + entry->inputRead, chunk, entry->input.data(), count))
            {
                status = -2;
                break;
            }
            // Cut to what was really read, so a truncated file does not feed stale bytes to the
            // decoder.
            entry->input.resize(size_t(count));
            entry->inputConsumed = 0;
            entry->inputRead += uint32_t(count);
        }
        const bool inputLeft = entry->inputConsumed < entry->input.size();
        // The decoder is told to finish when all stored bytes have been handed over and this
        // window reaches the block's end. It may still hold output at that point, so it is called
        // once more without input.
        const bool finish = !inputLeft && entry->inputRead == block.compressedSize && windowEndsBlock;
        if (!inputLeft && !finish)
        {
            status = 1;
            break;
        }
        size_t sourceSize = entry->input.size() - entry->inputConsumed;
        size_t destinationSize = windowSize - produced;
        const void* source = inputLeft ? entry->input.data() + entry->inputConsumed : nullptr;
        if (!decompressor->DecompressStream(entry->streamContext, source, sourceSize, entry->data.data() + produced,
                                            destinationSize, finish))
        {
            status = -1;
            break;
        }
        // Neither input used nor output made: another round would change nothing, so the window
        // ends short.
        if (sourceSize == 0 && destinationSize == 0)
        {
            status = 1;
            break;
        }
        entry->inputConsumed += uint32_t(sourceSize);
        produced += uint32_t(destinationSize);
    }
    // A short window keeps just the bytes that were produced, which leaves the start of the next
    // window correct.
    entry->data.resize(produced);
    return produced == windowSize ? 0 : status;
}

// Checks a block's claimed size before memory is sized by it: first against what its compressed
// bytes can decode to, then against the end of the data named by the directory.
bool ArchiveStorageReader::HasBelievableSize(uint32_t blockIndex) const
{
    const ArchiveBlock& block = m_BlockInfo.blocks[blockIndex];
    // A whole block that did not shrink is stored; the file bounds it.
    const bool stored = !block.IsStreamed() && block.compressedSize == block.uncompressedSize;
    const int32_t type = stored ? kCompressionNone : block.GetCompressionType();
    if (block.uncompressedSize > GetMaxDecompressedSize(type, block.compressedSize))
        return false;
    // Nor does a block reach past the end of the data that the nodes take
    // up. The directory does not change once loaded; an archive without one
    // has nothing to say here.
    if (!IsDirectoryLoaded() || m_Directory.empty())
        return true;
    uint64_t end = 0;
    for (const ArchiveNode& node : m_Directory)
    {
        // Corrupt nodes may hold negative or huge values; those count as
        // empty or as reaching everything.
        const uint64_t offset = node.offset > 0 ? uint64_t(node.offset) : 0;
        const uint64_t size = node.size > 0 ? uint64_t(node.size) : 0;
        const uint64_t nodeEnd = size <= std::numeric_limits<uint64_t>::max() - offset
                                     ? offset + size
                                     : std::numeric_limits<uint64_t>::max();
        end = std::max(end, nodeEnd);
    }
    // With nodes covering 0 to 100 and 100 to 400 the data ends at 400, so a block of 200 bytes
    // starting at 300 is refused and one of 100 is accepted.
    return m_LogicalStarts[blockIndex] + block.uncompressedSize <= end;
}

void ArchiveStorageReader::FeedDirectory(uint64_t position, const uint8_t* bytes, uint64_t count)
{
    // Readers of several threads may feed at once.
    ScopedLock lock(m_CacheMutex);
    // Another thread may have loaded the directory between the test in Read and this lock;
    // replacing it now would pull the nodes from under open files.
    if (m_DirectoryLoaded.load(std::memory_order_relaxed))
        return;
    // A first read from position 0 often holds the whole directory, so it is tried alone before
    // anything is gathered. If it is too short, the same bytes go into the accumulator below.
    if (position == 0 && m_DirectoryAccumulator == nullptr)
    {
        void* copy = CORVA_MALLOC(kMemTempAlloc, count);
        std::memcpy(copy, bytes, count);
        FileEntry entry = MakeMemoryBufferEntry(kMemTempAlloc, kFilePermissionRead, copy, count, true);
        if (TryLoadLegacyDirectory(entry))
            return;
    }
    if (m_DirectoryAccumulator == nullptr)
        m_DirectoryAccumulator = CORVA_NEW(MemoryFile, kMemFile)(kMemFile, nullptr, kFilePermissionReadWrite);
    // Only bytes that continue the gathered ones are added: a gap would read
    // as zeros and could parse as a wrong directory.
    const uint64_t gathered = m_DirectoryAccumulator->Size();
    if (position > gathered || position + count <= gathered)
        return;
    // Overlapping bytes are dropped: with 100 gathered, a read of 50 bytes at 80 skips 20 and adds
    // 30. A read at 120 would leave a gap and was turned away above.
    const uint64_t skip = gathered - position;
    m_DirectoryAccumulator->WriteAt(gathered, count - skip, bytes + skip, nullptr);
    // The accumulator stays with this object: it is deleted here once the directory has loaded, or
    // else in the destructor.
    FileEntry entry = MakeEntryOverFile(kMemFile, m_DirectoryAccumulator, false);
    if (TryLoadLegacyDirectory(entry))
    {
        CORVA_DELETE(m_DirectoryAccumulator, kMemFile);
        m_DirectoryAccumulator = nullptr;
    }
}

// Parses from the start on each call. A failure is normal while bytes are still missing and leaves
// m_Directory as it was. The caller holds m_CacheMutex, so two threads cannot load the directory
// at once.
bool ArchiveStorageReader::TryLoadLegacyDirectory(FileEntry& entry)
{
    FileAccessor file;
    if (!file.Open(entry, kFilePermissionRead, 0))
        return false;
    dynamic_array<ArchiveNode> nodes;
    const bool loaded = SeekTo(file, 0) && ReadLegacyDirectory(file, nodes) == kOpenSuccess;
    file.Close();
    if (loaded)
    {
        // The nodes are in place before the flag is set with release. In the other order a reader
        // could see the flag and use an empty directory.
        m_Directory = std::move(nodes);
        m_DirectoryLoaded.store(true, std::memory_order_release);
    }
    return loaded;
}

// ---------------------------------------------------------------------------
// Cache housekeeping

IDecompressor* ArchiveStorageReader::GetDecompressor(int32_t compressionType)
{
    // Types without a slot cannot be read.
    if (compressionType < 0 || compressionType >= kDecompressorSlots)
        return nullptr;
    // ResetCachedBlock and FreeCacheEntry get here with m_CacheMutex already held, so it has to be
    // a mutex that its owner can lock again. Decompressors are created on first use, shared by all
    // entries of a type and kept until the destructor.
    ScopedLock lock(m_CacheMutex);
    if (m_Decompressors[compressionType] == nullptr)
        m_Decompressors[compressionType] = CreateDecompressor(compressionType, kMemFile);
    return m_Decompressors[compressionType];
}

// The stream context goes back to its decompressor before the entry is deleted, while entry->block
// still tells which type made it.
void ArchiveStorageReader::FreeCacheEntry(ArchiveBlockCacheEntry* entry)
{
    if (entry->streamContext != nullptr && entry->block != ArchiveBlockCacheEntry::kNoBlock)
    {
        if (IDecompressor* decompressor = GetDecompressor(m_BlockInfo.blocks[entry->block].GetCompressionType()))
            decompressor->ReleaseStreamContext(entry->streamContext);
    }
    CORVA_DELETE(entry, kMemFile);
}

// Frees entries without looking at busy or the user count, so no read may be running. ReleaseFile
// calls it after the last user and the destructor at the end of the object's life.
void ArchiveStorageReader::FreeBlockCache()
{
    ScopedLock lock(m_CacheMutex);
    for (ArchiveBlockCacheEntry* entry : m_BlockCache)
        FreeCacheEntry(entry);
    m_BlockCache.clear();
}

size_t ArchiveStorageReader::GetCachedBlockCount()
{
    ScopedLock lock(m_CacheMutex);
    return m_BlockCache.size();
}

bool ArchiveStorageReader::GetCachedBlockWindow(size_t index, uint32_t& block, uint32_t& windowStart,
                                                uint32_t& windowSize)
{
    // The cache may have shrunk since the caller asked for the count, so the index is checked
    // under this lock. An entry that holds nothing is reported too, with kNoBlock as its block.
    ScopedLock lock(m_CacheMutex);
    if (index >= m_BlockCache.size())
        return false;
    const ArchiveBlockCacheEntry* entry = m_BlockCache[index];
    block = entry->block;
    windowStart = entry->windowStart;
    windowSize = uint32_t(entry->data.size());
    return true;
}
