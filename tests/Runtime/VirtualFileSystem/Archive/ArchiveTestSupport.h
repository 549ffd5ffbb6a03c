/*
 * Builds archives in memory or on disk and opens them again, so a test can change chosen header
 * fields and watch the reader's answer. Bytes from Build can be patched with PutU32 or PutU64 at
 * an FSHeaderLayout offset, saved with WriteBytes and read back through OpenStorage and ReadRange.
 * The layout must be made from the options the writer was given, or its offsets miss their fields.
 */
#pragma once

#include "Runtime/VirtualFileSystem/Archive/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/Compression/Decompressor.h"
#include "tests/Runtime/VirtualFileSystem/Compression/TestBytes.h"
#include "tests/Runtime/VirtualFileSystem/VirtualFileSystemTestSupport.h"
#include "tools/DataBuilder/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

struct StorageRelease
{
    void operator()(ArchiveStorageReader* storage) const { storage->Release(); }
};
typedef std::unique_ptr<ArchiveStorageReader, StorageRelease> StoragePtr;

inline void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    // Highest byte first: 0x01020304 is stored as 01 02 03 04. A field past the end throws from
    // at() and does not grow the vector.
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = uint8_t(value >> (24 - 8 * i));
}

inline void PutU64(std::vector<uint8_t>& bytes, size_t offset, uint64_t value)
{
    PutU32(bytes, offset, uint32_t(value >> 32));
    PutU32(bytes, offset + 4, uint32_t(value));
}

// Positions of the fields of a "CorvaFS" header written with these options.
struct FSHeaderLayout
{
    explicit FSHeaderLayout(const ArchiveWriterOptions& options)
    {
        // Version strings of 5 and 6 characters give 11 here, so totalSize is 25 and the header
        // ends at 45, or 47 when padded.
        const size_t strings = options.playerVersion.size() + options.engineVersion.size();
        totalSize = 14 + strings;
        compressedSize = 22 + strings;
        uncompressedSize = 26 + strings;
        flags = 30 + strings;
        headerSize = 34 + strings + (options.paddedHeader ? 2 : 0);
    }
    size_t version = 8;
    size_t totalSize;
    size_t compressedSize;
    size_t uncompressedSize;
    size_t flags;
    size_t headerSize;
};

// A file system and a scratch folder; archives are written there and opened
// with a storage reader of their own.
class ArchiveTest : public FileSystemTest
{
protected:
    std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        return WriteFile(name, std::string(bytes.begin(), bytes.end()));
    }

    static std::vector<uint8_t> Build(const ArchiveWriter& writer)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        // EXPECT and not ASSERT, which cannot leave a function that returns a value.
        EXPECT_TRUE(writer.Write(bytes, &error)) << error;
        return bytes;
    }

    // The storage stays open (its file retained) for the test's reads.
    static StoragePtr OpenStorage(const std::string& path, int32_t* result = nullptr)
    {
        StoragePtr storage(CORVA_NEW(ArchiveStorageReader, kMemFile)(kMemFile));
        const int32_t r = storage->Initialize(FileEntry(path.c_str()));
        if (result != nullptr)
            *result = r;
        // Returned even when Initialize failed; a caller that cares has to look at result.
        return storage;
    }

    static std::vector<uint8_t> ReadRange(ArchiveStorageReader& storage, uint64_t position, uint64_t size,
                                          bool* ok = nullptr)
    {
        std::vector<uint8_t> out(size);
        uint64_t count = 0;
        const bool read = storage.Read(position, size, out.data(), &count);
        if (ok != nullptr)
            *ok = read;
        // A short read gives a shorter vector and a failed one an empty vector; ok tells failure
        // from a read of zero bytes.
        out.resize(read ? count : 0);
        return out;
    }
};
