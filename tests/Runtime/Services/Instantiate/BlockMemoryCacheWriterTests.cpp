/*
 * Writes byte patterns through a BlockCacheWriter into a BlockMemoryCacheWriter and reads them
 * back from its blocks with a BlockCacheReader. One cacher is reused for writes of different
 * sizes, so its blocks must grow and shrink with the latest write. A last test covers the request
 * for contiguous memory, which this block storage cannot answer.
 */
#include "Runtime/Services/Instantiate/BlockMemoryCacheWriter.h"

#include "Runtime/Serialization/BlockCacheReader.h"
#include "Runtime/Serialization/BlockCacheWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Byte i is seed + 7 * i cut to eight bits, so seed 1 gives 1, 8, 15. A new seed changes every
// byte, which exposes data left over from an earlier write.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

void WriteAll(BlockMemoryCacheWriter& cacher, const std::vector<uint8_t>& bytes)
{
    BlockCacheWriter writer;
    writer.Begin(cacher);
    // An empty vector may hand out a null pointer, so the write is left out while Begin and
    // CompleteWriting still run.
    if (!bytes.empty())
        writer.Write(bytes.data(), bytes.size());
    writer.CompleteWriting();
}

std::vector<uint8_t> ReadBack(BlockMemoryCacheWriter& cacher)
{
    const uint64_t size = cacher.GetCompletedSize();
    MemoryCacherReadBlocks blocks(cacher.GetBlocks(), static_cast<int32_t>(size), cacher.GetCacheSize());
    BlockCacheReader reader;
    reader.Begin(blocks, 0, size);
    std::vector<uint8_t> bytes(size);
    if (size != 0)
        reader.ReadBytes(bytes.data(), size);
    reader.End();
    return bytes;
}

TEST(BlockMemoryCacheWriter, KeepsTheBlocksOfTheLastWriteAndReadsBack)
{
    BlockMemoryCacheWriter cacher(kMemTempAlloc);
    EXPECT_EQ(256u, cacher.GetCacheSize());
    EXPECT_STREQ("MemoryStream", cacher.GetPathName().c_str());
    EXPECT_EQ(0u, cacher.GetFileLength());

    // The expected count is size / 256 + 1 with the division rounded down: 600 gives 2 + 1 = 3. An
    // exact multiple has one more block than its data fills, so 256 gives 2, and an empty write
    // still keeps one.
    struct Case
    {
        size_t size;
        size_t blocks;
    } cases[] = {{600, 3}, {100, 1}, {0, 1}, {256, 2}, {512, 3}, {70000, 274}, {1000, 4}};
    uint8_t seed = 1;
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> bytes = Pattern(c.size, seed++);
        WriteAll(cacher, bytes);
        EXPECT_EQ(c.size, cacher.GetCompletedSize());
        EXPECT_EQ(c.blocks, cacher.GetBlockCount()) << c.size;
        // Completing the write must release each block it locked.
        EXPECT_EQ(0, cacher.GetLockCount()) << c.size;
        EXPECT_EQ(bytes, ReadBack(cacher)) << c.size;
    }
}

TEST(BlockMemoryCacheWriter, HasNoContiguousMemory)
{
    BlockMemoryCacheWriter cacher(kMemTempAlloc);
    LogCapture log;
    EXPECT_EQ(nullptr, cacher.GetAddressOfMemory());
    EXPECT_NE(std::string::npos,
              log.Text().find("GetAddressOfMemory called on CacheWriterBase which does not support it"));
}
} // namespace
