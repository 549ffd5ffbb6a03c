/*
 * Checks readers and writers that hand out data in fixed-size blocks through lock and unlock, and
 * an image that loads a whole resource file. Ranges past the end come back empty from a lock and
 * zero-filled from a direct read. Several file tests rewrite the file under an open reader to
 * learn when a block is really read: old bytes mean it was already held, new bytes mean a fresh
 * read. Those tests need the fixture's mounted memory file system and running read manager.
 */
#include "Runtime/Serialization/FileCacherRead.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/ResourceImage.h"

#include "Runtime/Serialization/BlockCacheReader.h"
#include "Runtime/Serialization/BlockCacheWriter.h"
#include "Runtime/VirtualFileSystem/MemoryFileData.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"
#include "tests/Runtime/VirtualFileSystem/VirtualFileSystemTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Fills a string with bytes that depend on position and salt. i * 31 alone would repeat every 256
// bytes; i / 7 breaks that: with salt 0, byte 0 is 0 while byte 256 is 7936 + 36, masked to 36.
// Salts 0 and 5 give strings that differ at every byte.
std::string Pattern(size_t length, int salt = 0)
{
    std::string s(length, '\0');
    for (size_t i = 0; i < length; ++i)
        s[i] = static_cast<char>((i * 31 + i / 7 + salt) & 0xFF);
    return s;
}

std::string Span(const uint8_t* start, const uint8_t* end)
{
    return std::string(reinterpret_cast<const char*>(start), static_cast<size_t>(end - start));
}

class FileCacherReadTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        ASSERT_TRUE(GetFileSystem()->Mount(GetFileSystem()->GetMemoryHandler()));
        CreateAsyncReadManager();
    }
    // Undoes SetUp in reverse, so the read manager is gone before the memory file system its reads
    // may use is unmounted.
    void TearDown() override
    {
        DestroyAsyncReadManager();
        GetFileSystem()->Unmount(GetFileSystem()->GetMemoryHandler());
        FileSystemTest::TearDown();
    }

    // The read thread takes requests in order: once a later one has
    // completed, every read-ahead queued before it has too.
    static void DrainReads()
    {
        AsyncReadCommand marker;
        marker.skip = true;
        GetAsyncReadManager()->Request(marker);
        // The marker lives on this stack frame, so the function must not return before its request
        // is done.
        GetAsyncReadManager()->WaitForCompletion(marker);
    }

    // Locks a block, takes its bytes and unlocks it again.
    static std::string Block(FileCacherRead& cacher, int32_t block)
    {
        uint8_t* start = nullptr;
        uint8_t* end = nullptr;
        cacher.LockCacheBlock(block, &start, &end);
        // The bytes are copied while the block is still locked, since a later lock may refill the
        // same slot.
        std::string bytes = Span(start, end);
        cacher.UnlockCacheBlock(block);
        return bytes;
    }

    // A file of the memory file system, whose contents the test can change
    // under an open cacher.
    static std::string MemoryFile(const char* name, const std::string& contents)
    {
        const std::string path = std::string("mem:/") + name;
        MemoryFileNode* node = GetFileSystem()->GetMemoryHandler()->CreateNode(path.c_str(), false);
        // Emptying the node first keeps an old tail from surviving when the new contents are
        // shorter.
        node->contents->SetSize(0);
        node->contents->Write(0, contents.size(), contents.data());
        return path;
    }
    // Relies on CreateNode giving back the node already at the path, as does a second MemoryFile
    // call with the same name; a new node would leave the open cacher's file unchanged.
    static void Truncate(const std::string& path, uint64_t size)
    {
        GetFileSystem()->GetMemoryHandler()->CreateNode(path.c_str(), false)->contents->SetSize(size);
    }
};

// Compares inside EXPECT_TRUE so that a failure prints the expression's text instead of thousands
// of raw bytes.
#define EXPECT_BYTES(expected, actual) EXPECT_TRUE((expected) == (actual)) << #actual

TEST_F(FileCacherReadTest, BlocksOfATenThousandByteFile)
{
    const std::string contents = Pattern(10000);
    const std::string path = WriteFile("ten", contents);
    FileCacherRead cacher(kMemFile, path.c_str(), 7168, false);
    EXPECT_EQ(10000u, cacher.GetFileLength());
    EXPECT_EQ(7168u, cacher.GetCacheSize());
    EXPECT_STREQ(path.c_str(), cacher.GetPathName().c_str());

    EXPECT_BYTES(contents.substr(0, 7168), Block(cacher, 0));
    const std::string second = Block(cacher, 1);
    EXPECT_EQ(2832u, second.size());
    EXPECT_BYTES(contents.substr(7168), second);
    EXPECT_EQ(0u, Block(cacher, 2).size());
}

TEST_F(FileCacherReadTest, WithoutReadAheadEveryBlockGoesThroughSlotOne)
{
    const std::string contents = Pattern(10000);
    const std::string path = MemoryFile("ten", contents);
    FileCacherRead cacher(kMemFile, path.c_str(), 7168, false);

    EXPECT_BYTES(contents.substr(0, 7168), Block(cacher, 0));
    // -1 marks a slot that holds no block; slot 0 stays so because nothing is read ahead.
    EXPECT_EQ(-1, cacher.GetSlotBlock(0));
    EXPECT_EQ(0, cacher.GetSlotBlock(1));
    // Locking the same block again does not read the file again.
    const std::string changed = Pattern(10000, 5);
    MemoryFile("ten", changed);
    EXPECT_BYTES(contents.substr(0, 7168), Block(cacher, 0));

    EXPECT_BYTES(changed.substr(7168), Block(cacher, 1));
    EXPECT_EQ(-1, cacher.GetSlotBlock(0));
    EXPECT_EQ(1, cacher.GetSlotBlock(1));
    // Block 0 was pushed out of the only slot in use: it is read once more.
    EXPECT_BYTES(changed.substr(0, 7168), Block(cacher, 0));
    EXPECT_EQ(0, cacher.GetSlotBlock(1));
    EXPECT_EQ(-1, cacher.GetSlotBlock(0));
}

TEST_F(FileCacherReadTest, WithReadAheadTheSlotsAlternate)
{
    const std::string contents = Pattern(3 * 1024 + 100);
    const std::string path = MemoryFile("three", contents);
    FileCacherRead cacher(kMemFile, path.c_str(), 1024, true);

    EXPECT_BYTES(contents.substr(0, 1024), Block(cacher, 0));
    EXPECT_EQ(0, cacher.GetSlotBlock(1));
    // This is checked before DrainReads, so the slot must carry its block number from the request
    // on, not from the arrival of the bytes.
    EXPECT_EQ(1, cacher.GetSlotBlock(0)); // read ahead into the other slot

    // Block 1 comes from the read-ahead, not from the file as it is now.
    DrainReads();
    // The read-ahead has to be finished before this rewrite, or block 1 might pick up the new
    // bytes.
    const std::string changed = Pattern(3 * 1024 + 100, 9);
    MemoryFile("three", changed);
    EXPECT_BYTES(contents.substr(1024, 1024), Block(cacher, 1));
    // Locking block 1 queued block 2 into slot 1, replacing block 0, while block 1 itself stays in
    // slot 0.
    EXPECT_EQ(2, cacher.GetSlotBlock(1));
    EXPECT_EQ(1, cacher.GetSlotBlock(0));

    DrainReads();
    EXPECT_BYTES(changed.substr(2048, 1024), Block(cacher, 2));
    EXPECT_EQ(3, cacher.GetSlotBlock(0));
    // Nothing is read ahead past the end of the file.
    EXPECT_EQ(100u, Block(cacher, 3).size());
    EXPECT_EQ(3, cacher.GetSlotBlock(0));
    EXPECT_EQ(2, cacher.GetSlotBlock(1));
}

TEST_F(FileCacherReadTest, DirectReadsBypassTheBlocks)
{
    const std::string contents = Pattern(4000);
    const std::string path = MemoryFile("direct", contents);
    FileCacherRead cacher(kMemFile, path.c_str(), 1024, false);
    EXPECT_BYTES(contents.substr(0, 1024), Block(cacher, 0));

    const std::string changed = Pattern(4000, 3);
    MemoryFile("direct", changed);
    std::string out(1500, 'x');
    LogEntries log;
    // Bytes 100 to 1599 start inside block 0, which slot 1 holds with the old contents. The result
    // must be new throughout, so even the held part has to come from the file.
    cacher.Read(out.data(), 100, out.size());
    EXPECT_TRUE(log.entries.empty());
    EXPECT_BYTES(changed.substr(100, 1500), out);
}

TEST_F(FileCacherReadTest, AShortDirectReadReportsAndZeroFillsTheRest)
{
    const std::string contents = Pattern(1000);
    const std::string path = WriteFile("short", contents);
    FileCacherRead cacher(kMemFile, path.c_str(), 256, false);
    std::string out(100, 'x');
    LogEntries log;
    // Only 50 bytes follow position 950. The 'x' fill proves that the zeros after them are written
    // by the read.
    cacher.Read(out.data(), 950, out.size());
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("m_FileSize - position < size", log.entries[0].message);
    EXPECT_EQ(0x8011, log.entries[0].mode);
    EXPECT_BYTES(contents.substr(950) + std::string(50, '\0'), out);

    // A start past the end is just as short.
    std::string beyond(10, 'x');
    // An unsigned 1000 - 2000 would wrap to a huge value, yet this read must still count as short
    // and deliver only zeros.
    cacher.Read(beyond.data(), 2000, beyond.size());
    EXPECT_EQ(2u, log.Count("m_FileSize - position < size"));
    EXPECT_BYTES(std::string(10, '\0'), beyond);
}

TEST_F(FileCacherReadTest, AFailedBlockReadServesZerosAndReportsTheFile)
{
    const std::string contents = Pattern(3000);
    const std::string path = MemoryFile("shrinks", contents);
    FileCacherRead cacher(kMemFile, path.c_str(), 1024, false);
    EXPECT_BYTES(contents.substr(0, 1024), Block(cacher, 0));
    // The file loses its tail after the cacher measured it.
    Truncate(path, 1500);

    LogEntries log;
    // The block keeps the size worked out from the length at opening. Bytes 1024 to 1499 still
    // exist in the file, but a partly read block is served wholly as zeros, never as a mix.
    EXPECT_BYTES(std::string(1024, '\0'), Block(cacher, 1));
    EXPECT_BYTES(std::string(952, '\0'), Block(cacher, 2));
    EXPECT_EQ(2u, log.entries.size());
    EXPECT_EQ(2u, log.Count("The file '" + path + "' is corrupted! Remove it and launch corva again!"));
    EXPECT_EQ(0x8011, log.entries[0].mode);
    // The same block locked again is not reported again.
    Block(cacher, 2);
    // The zeroed block stays in its slot like a good one, so locking it again starts no new read.
    EXPECT_EQ(2u, log.entries.size());
}

TEST_F(FileCacherReadTest, AMissingFileHasNoData)
{
    FileCacherRead cacher(kMemFile, PathTo("missing").c_str(), 1024, false);
    EXPECT_EQ(0u, cacher.GetFileLength());
    LogEntries log;
    EXPECT_EQ(0u, Block(cacher, 0).size());
    EXPECT_EQ(nullptr, cacher.GetAddressOfMemory());
    EXPECT_EQ(1u, log.Count("GetAddressOfMemory called on CacheReaderBase which does not support it"));
}

TEST_F(FileCacherReadTest, TheBlockCursorReadsTheFileThroughIt)
{
    const std::string contents = Pattern(10000);
    const std::string path = WriteFile("cursor", contents);
    FileCacherRead cacher(kMemFile, path.c_str(), 7168, false);
    BlockCacheReader reader;
    // The range crosses the block boundary at 7168: 168 bytes come from block 0 and 2832 from
    // block 1.
    reader.Begin(cacher, 7000, 3000);
    std::string out(3000, 'x');
    reader.ReadBytes(out.data(), out.size());
    EXPECT_BYTES(contents.substr(7000), out);
    // End gives the absolute position, 7000 + 3000, not the number of bytes read.
    EXPECT_EQ(10000u, reader.End());
    // The header reader's way: any range through the blocks.
    std::string header(300, 'x');
    ReadThroughCacheBlocks(cacher, header.data(), 7000, 300);
    EXPECT_BYTES(contents.substr(7000, 300), header);
}

TEST(MemoryCacheWriter, GrowsByBlocksAndEndsAtTheWrittenSize)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BlockCacheWriter writer;
    writer.Begin(cacher);
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    writer.Write(data.data(), data.size());
    EXPECT_EQ(512u, bytes.size());
    EXPECT_EQ(1, cacher.GetLockCount());
    // Completion unlocks the last block and cuts the array from two whole blocks, 512 bytes, to
    // the 300 written. Until then its size includes 212 bytes that are not data.
    EXPECT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(0, cacher.GetLockCount());
    EXPECT_EQ(data, ToVector(bytes));
    EXPECT_EQ(300u, bytes.capacity());
    EXPECT_EQ(256u, cacher.GetCacheSize());
    EXPECT_STREQ("MemoryStream", cacher.GetPathName().c_str());

    LogEntries log;
    EXPECT_EQ(nullptr, cacher.GetAddressOfMemory());
    EXPECT_EQ(1u, log.Count("GetAddressOfMemory called on CacheWriterBase which does not support it"));
}

TEST(MemoryCacheReader, BlocksOf256Bytes)
{
    Bytes source;
    for (int i = 0; i < 300; ++i)
        source.U8(static_cast<uint8_t>(i));
    dynamic_array<uint8_t> bytes = source.Array();
    MemoryCacheReader cacher(bytes);
    struct Case
    {
        int32_t block;
        size_t offset, length;
    } cases[] = {{0, 0, 256}, {1, 256, 44}, {2, 0, 0}};
    for (const Case& c : cases)
    {
        uint8_t* start = nullptr;
        uint8_t* end = nullptr;
        cacher.LockCacheBlock(c.block, &start, &end);
        EXPECT_EQ(c.length, size_t(end - start)) << c.block;
        if (c.length != 0)
        {
            // The range points into the source array itself, not into a copy, so the array must
            // stay alive and unresized while blocks are in use.
            EXPECT_EQ(bytes.data() + c.offset, start) << c.block;
        }
        cacher.UnlockCacheBlock(c.block);
    }
    EXPECT_EQ(0, cacher.GetLockCount());
    EXPECT_EQ(300u, cacher.GetFileLength());
    EXPECT_EQ(bytes.data(), cacher.GetAddressOfMemory());

    std::vector<uint8_t> out(20, 0xFF);
    cacher.Read(out.data(), 290, out.size()); // ten bytes past the end
    std::vector<uint8_t> expected(source.data.begin() + 290, source.data.end());
    expected.resize(20, 0);
    EXPECT_EQ(expected, out);
}

TEST(MemoryCacherReadBlocks, ReadsAcrossSeparateBlocks)
{
    std::vector<std::vector<uint8_t>> storage(3, std::vector<uint8_t>(256));
    for (size_t b = 0; b < storage.size(); ++b)
        for (size_t i = 0; i < 256; ++i)
            storage[b][i] = static_cast<uint8_t>(b * 100 + i);
    uint8_t* blocks[3] = {storage[0].data(), storage[1].data(), storage[2].data()};
    // The length of 600 is less than the 768 bytes of storage, so block 2 ends after 600 - 512 =
    // 88 bytes.
    MemoryCacherReadBlocks cacher(blocks, 600, 256);

    struct Case
    {
        int32_t block;
        size_t length;
    } cases[] = {{0, 256}, {1, 256}, {2, 88}, {3, 0}};
    for (const Case& c : cases)
    {
        uint8_t* start = nullptr;
        uint8_t* end = nullptr;
        cacher.LockCacheBlock(c.block, &start, &end);
        EXPECT_EQ(c.length, size_t(end - start)) << c.block;
    }
    std::vector<uint8_t> out(21, 0xFF);
    // The 21 bytes span two separate allocations: 6 from the end of block 0 and 15 from the start
    // of block 1.
    cacher.Read(out.data(), 250, out.size());
    std::vector<uint8_t> expected(storage[0].begin() + 250, storage[0].end());
    expected.insert(expected.end(), storage[1].begin(), storage[1].begin() + 15);
    EXPECT_EQ(expected, out);
    EXPECT_STREQ("none", cacher.GetPathName().c_str());
    // This is the address of block 0 alone; the blocks are separate allocations, so it cannot be
    // used to walk all 600 bytes.
    EXPECT_EQ(blocks[0], cacher.GetAddressOfMemory());

    // A range past the data ends in zeros.
    std::vector<uint8_t> tail(20, 0xFF);
    cacher.Read(tail.data(), 590, tail.size());
    // Position 590 is byte 78 of block 2, and the data stops at 88. Storage goes on after that,
    // but bytes past the length must read as zeros.
    std::vector<uint8_t> expectedTail(storage[2].begin() + 78, storage[2].begin() + 88);
    expectedTail.resize(20, 0);
    EXPECT_EQ(expectedTail, tail);
}

class ResourceImageTest : public FileSystemTest
{
};

TEST_F(ResourceImageTest, HoldsTheWholeFile)
{
    const std::string contents = Pattern(5000);
    ResourceImage image(WriteFile("level0.resS", contents).c_str());
    EXPECT_EQ(5000u, image.GetSize());
    EXPECT_EQ(contents, std::string(reinterpret_cast<const char*>(image.GetData()), image.GetSize()));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(image.GetData()) % 16);
}

TEST_F(ResourceImageTest, AFailedLoadReportsAndLeavesZeros)
{
    LogEntries log;
    ResourceImage missing(PathTo("missing.resS").c_str());
    EXPECT_EQ(0u, missing.GetSize());
    EXPECT_EQ(1u, log.Count("Resource image couldn't be loaded completely"));

    // A folder has a length but reads nothing.
    std::filesystem::create_directory(PathTo("folder"));
    ResourceImage folder(PathTo("folder").c_str());
    EXPECT_EQ(2u, log.Count("Resource image couldn't be loaded completely"));
    // The length reported for a folder depends on the platform, so the test takes it from the
    // image and expects that many zeros.
    EXPECT_EQ(std::string(folder.GetSize(), '\0'),
              std::string(reinterpret_cast<const char*>(folder.GetData()), folder.GetSize()));
}

} // namespace
