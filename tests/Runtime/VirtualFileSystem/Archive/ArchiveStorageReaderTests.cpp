/*
 * Opens archives that mostly hold one node and checks which bytes a read returns, how often blocks
 * are decompressed and what stays cached. The fixture builds and opens such an archive, and the
 * tests then use the decompression count, the cached block count and the cached window to see how
 * the bytes were obtained. Further tests cut, grow or damage the file, or read from several
 * threads that share one storage. A derived fixture covers the legacy web stream, whose directory
 * is collected from the data as it is read. The file must be retained for reads to succeed, and
 * opening a storage already retains it once.
 */
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/VirtualFileSystem/Archive/ArchiveTestSupport.h"

#include <cstdio>
#include <latch>
#include <random>
#include <thread>

namespace
{
// The layout keeps its default, which the callers here treat as CorvaFS. A block size of 0 puts
// all data into one block.
ArchiveWriterOptions FSOptions(int32_t compression, uint32_t blockSize, bool streamed = false)
{
    ArchiveWriterOptions options;
    options.blockCompression = compression;
    options.blockSize = blockSize;
    options.streamedBlocks = streamed;
    return options;
}

// Position of block i's flags in a "CorvaFS" archive with stored block info.
size_t BlockFlagsOffset(const ArchiveWriterOptions& options, size_t block)
{
    // After the header come 16 bytes, the 4-byte block count and records of 10 bytes, with the
    // flags in the last two. Block 2 thus has its flags at headerSize + 16 + 4 + 20 + 8 =
    // headerSize + 48. This works only while the block info is stored, since compressed info has
    // no fixed positions.
    return FSHeaderLayout(options).headerSize + 16 + 4 + 10 * block + 8;
}
} // namespace

class ArchiveStorageReaderTest : public ArchiveTest
{
protected:
    // The only node starts at position 0, so a storage position is also an index into data. When
    // archiveBytes is given it receives the file as written, for a caller that wants to damage a
    // copy.
    StoragePtr OpenSingleNode(const ArchiveWriterOptions& options, const std::vector<uint8_t>& data,
                              std::vector<uint8_t>* archiveBytes = nullptr)
    {
        ArchiveWriter writer(options);
        writer.AddFile("node", data);
        const std::vector<uint8_t> bytes = Build(writer);
        if (archiveBytes != nullptr)
            *archiveBytes = bytes;
        int32_t result = 99;
        StoragePtr storage = OpenStorage(WriteBytes("archive", bytes), &result);
        // EXPECT and not ASSERT, because a failed ASSERT returns without a value and so cannot be
        // used in a function that returns one.
        EXPECT_EQ(0, result);
        return storage;
    }
};

TEST_F(ArchiveStorageReaderTest, OneReaderKeepsOneEntryAndDecompressesAgainAfterSwitching)
{
    const std::vector<uint8_t> data = MakeCompressibleBytes(100000, 1);
    StoragePtr storage = OpenSingleNode(FSOptions(kCompressionLz4, 32768), data);
    // The expected count is the running total. Position 100 is served from the cached block 0,
    // 32773 lies in block 1 and replaces it, and going back to 10 has to decompress block 0 a
    // second time.
    const struct
    {
        uint64_t position;
        uint32_t decompressions;
    } steps[] = {{0, 1}, {100, 1}, {32768 + 5, 2}, {10, 3}};
    for (const auto& step : steps)
    {
        const std::vector<uint8_t> expected(data.begin() + step.position, data.begin() + step.position + 100);
        EXPECT_EQ(expected, ReadRange(*storage, step.position, 100)) << step.position;
        EXPECT_EQ(step.decompressions, storage->GetDecompressionCount()) << step.position;
        EXPECT_EQ(1u, storage->GetCachedBlockCount());
    }
}

TEST_F(ArchiveStorageReaderTest, ABlockThatDidNotShrinkIsReadAsStored)
{
    const std::vector<uint8_t> data = MakeNoiseBytes(70000, 2);
    StoragePtr storage = OpenSingleNode(FSOptions(kCompressionLz4, 32768), data);
    // The type still says LZ4; equal sizes are what marks the block as stored. A reader going by
    // the type alone would hand plain bytes to the decoder.
    for (const ArchiveBlock& block : storage->GetBlockInfo().blocks)
    {
        EXPECT_EQ(kCompressionLz4, block.GetCompressionType());
        EXPECT_EQ(block.uncompressedSize, block.compressedSize);
    }
    EXPECT_EQ(data, ReadRange(*storage, 0, data.size()));
    // Copying stored bytes does not count as a decompression.
    EXPECT_EQ(0u, storage->GetDecompressionCount());
}

TEST_F(ArchiveStorageReaderTest, StreamedBlocksAdvanceInWindowsAndRestartAfterABackwardJump)
{
    const std::vector<uint8_t> data = MakeCompressibleBytes(300000, 3);
    StoragePtr storage = OpenSingleNode(FSOptions(kCompressionLzma, 0, true), data);
    ASSERT_EQ(1u, storage->GetBlockInfo().blocks.size());
    ASSERT_TRUE(storage->GetBlockInfo().blocks[0].IsStreamed());

    // 10000 does not divide the 65536-byte window, so some reads cross from one window into the
    // next. The read at 60000 ends at 69999 and leaves the window starting at 65536 in the cache.
    const uint32_t piece = 10000;
    for (uint32_t position = 0; position < data.size(); position += piece)
    {
        const uint32_t size = std::min<uint32_t>(piece, uint32_t(data.size()) - position);
        const std::vector<uint8_t> expected(data.begin() + position, data.begin() + position + size);
        ASSERT_EQ(expected, ReadRange(*storage, position, size)) << position;
        // The entry holds the window of the last byte read.
        uint32_t block, windowStart, windowSize;
        ASSERT_TRUE(storage->GetCachedBlockWindow(0, block, windowStart, windowSize));
        const uint32_t last = position + size - 1;
        EXPECT_EQ(0u, block);
        EXPECT_EQ(last / 65536 * 65536, windowStart) << position;
        // The last window is shorter than the others: it starts at 262144 and holds 300000 -
        // 262144 = 37856 bytes.
        EXPECT_EQ(std::min<uint32_t>(65536, uint32_t(data.size()) - windowStart), windowSize) << position;
    }
    // Reading forward continues the same stream, so all the pieces together cost one
    // decompression.
    EXPECT_EQ(1u, storage->GetDecompressionCount());
    EXPECT_EQ(1u, storage->GetCachedBlockCount());

    // The cached window now lies at the end of the block and the stream cannot run backwards.
    // Reading position 1000 therefore starts the block again, which raises the count to 2 but
    // reuses the one cache entry.
    const std::vector<uint8_t> expected(data.begin() + 1000, data.begin() + 2000);
    EXPECT_EQ(expected, ReadRange(*storage, 1000, 1000));
    EXPECT_EQ(2u, storage->GetDecompressionCount());
    EXPECT_EQ(1u, storage->GetCachedBlockCount());
}

TEST_F(ArchiveStorageReaderTest, TwoThreadsShareOneDecompressionOfAnLzmaBlock)
{
    const std::vector<uint8_t> data = MakeCompressibleBytes(512 * 1024, 4);
    std::vector<uint8_t> bytes;
    {
        ArchiveWriter writer(FSOptions(kCompressionLzma, 0));
        writer.AddFile("node", data);
        bytes = Build(writer);
    }
    const std::string path = WriteBytes("shared", bytes);
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        // A new storage for each round starts with an empty cache, so the expected count is 1
        // every time.
        StoragePtr storage = OpenStorage(path);
        // Releases both threads together, which makes it likely that one asks for the block while
        // the other is still decompressing it.
        std::latch start(2);
        std::vector<uint8_t> results[2];
        auto reader = [&](int index)
        {
            start.arrive_and_wait();
            // Each thread writes only its own element, and the results are read after both joins,
            // so they need no lock.
            results[index] = ReadRange(*storage, 0, data.size());
        };
        std::thread first(reader, 0), second(reader, 1);
        first.join();
        second.join();
        EXPECT_TRUE(results[0] == data);
        EXPECT_TRUE(results[1] == data);
        // The thread that comes second must wait for or find the finished block; decompressing it
        // itself would give 2.
        EXPECT_EQ(1u, storage->GetDecompressionCount());
        EXPECT_EQ(1u, storage->GetCachedBlockCount());
    }
}

TEST_F(ArchiveStorageReaderTest, TwoThreadsInOneStreamedBlockDecompressTheirOwnCopies)
{
    const std::vector<uint8_t> data = MakeCompressibleBytes(400000, 5);
    StoragePtr storage = OpenSingleNode(FSOptions(kCompressionLzma, 0, true), data);
    std::latch start(2);
    bool same[2] = {false, false};
    auto reader = [&](int index)
    {
        start.arrive_and_wait();
        // The threads read separate halves of the same block, 0 to 199999 and 200000 to 399999.
        // With a single shared window they would keep pulling the stream away from each other.
        const uint32_t from = index == 0 ? 0 : 200000;
        std::vector<uint8_t> got;
        for (uint32_t position = from; position < from + 200000; position += 7000)
        {
            // 200000 is 28 * 7000 + 4000, so the last piece is shortened to 4000 bytes to stay
            // within the thread's half.
            const uint32_t size = std::min<uint32_t>(7000, from + 200000 - position);
            const std::vector<uint8_t> piece = ReadRange(*storage, position, size);
            got.insert(got.end(), piece.begin(), piece.end());
        }
        same[index] = std::equal(got.begin(), got.end(), data.begin() + from) && got.size() == 200000;
    };
    std::thread first(reader, 0), second(reader, 1);
    first.join();
    second.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
    // An upper bound, since whether a second entry is needed depends on how the threads overlap.
    EXPECT_LE(storage->GetCachedBlockCount(), 2u);
}

TEST_F(ArchiveStorageReaderTest, ReadsOfNothingAndPastTheEnd)
{
    const std::vector<uint8_t> data = MakeCompressibleBytes(5000, 6);
    StoragePtr storage = OpenSingleNode(FSOptions(kCompressionLz4, 1000), data);
    uint8_t byte = 0;
    // Starts at a value that no call here should return, so the check for 0 proves that the count
    // was written.
    uint64_t count = 99;
    // Asking for zero bytes inside the data succeeds with a count of 0, but the same request at
    // the very end fails, because the start position has to lie before the end.
    EXPECT_TRUE(storage->Read(10, 0, &byte, &count));
    EXPECT_EQ(0u, count);
    EXPECT_FALSE(storage->Read(data.size(), 0, &byte, &count));
    EXPECT_FALSE(storage->Read(data.size() + 1, 1, &byte, &count));
    // The request for 10 bytes is cut to the single one that is left. The buffer has room for just
    // that byte, so the reader must not write the full requested size.
    EXPECT_TRUE(storage->Read(data.size() - 1, 10, &byte, &count));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(data.back(), byte);
}

TEST_F(ArchiveStorageReaderTest, AReadSpanningThreeBlocksReturnsTheirBytesInOneCall)
{
    const std::vector<uint8_t> data = MakeCompressibleBytes(5000, 7);
    for (int32_t compression : {kCompressionNone, kCompressionLz4, kCompressionLzma})
    {
        SCOPED_TRACE(compression);
        StoragePtr storage = OpenSingleNode(FSOptions(compression, 1000), data);
        // Positions 500 to 2499 take the second half of block 0, all of block 1 and the first half
        // of block 2.
        const std::vector<uint8_t> expected(data.begin() + 500, data.begin() + 2500);
        EXPECT_EQ(expected, ReadRange(*storage, 500, 2000));
    }
}

TEST_F(ArchiveStorageReaderTest, ATruncatedArchiveReadsShort)
{
    const std::vector<uint8_t> data = MakeCompressibleBytes(100000, 8);
    // Describes where the file is cut. A keptData of 0 does not mean an empty file but that the
    // cut is computed from cutBlock. Stored data keeps 40000 bytes, which is block 0 and 7232
    // bytes of block 1, and all of them are expected. With LZ4, cutting block 1 leaves 32768
    // readable bytes and cutting block 3 leaves 98304.
    struct Case
    {
        int32_t compression;
        uint64_t keptData; // stored bytes of data left in the file
        uint64_t expectedCount;
        // With keptData 0: the block cut in half, the blocks before it kept.
        size_t cutBlock;
    };
    // Stored blocks yield what is there; a compressed block that cannot be
    // read whole yields nothing and ends the read, also the block the read
    // ends in, whose bytes come with those of the blocks before it.
    for (const Case& c : {Case{kCompressionNone, 40000, 40000, 0}, Case{kCompressionLz4, 0, 32768, 1},
                          Case{kCompressionLz4, 0, 3 * 32768, 3}})
    {
        SCOPED_TRACE(c.compression);
        const ArchiveWriterOptions options = FSOptions(c.compression, 32768);
        ArchiveWriter writer(options);
        writer.AddFile("node", data);
        std::vector<uint8_t> bytes = Build(writer);
        // The complete archive is opened first to learn where the data starts and how large the
        // compressed blocks are. The storage has to outlive the blocks reference taken from it.
        StoragePtr full = OpenStorage(WriteBytes("full", bytes));
        const uint64_t dataStart = full->GetDataStart();
        const dynamic_array<ArchiveBlock>& blocks = full->GetBlockInfo().blocks;
        uint64_t kept = c.keptData;
        if (kept == 0)
        {
            for (size_t i = 0; i < c.cutBlock; ++i)
                kept += blocks[i].compressedSize;
            kept += blocks[c.cutBlock].compressedSize / 2;
        }
        ASSERT_EQ(4u, blocks.size());
        // The header and block info stay whole, so the archive still opens and the shortage shows
        // only when data is read.
        bytes.resize(dataStart + kept);

        StoragePtr storage = OpenStorage(WriteBytes("truncated", bytes));
        bool ok = false;
        const std::vector<uint8_t> got = ReadRange(*storage, 0, data.size(), &ok);
        // Running out of file after some bytes have arrived counts as a successful short read, not
        // as a failure.
        EXPECT_TRUE(ok);
        ASSERT_EQ(c.expectedCount, got.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
    }
}

// The file's size is kept between blocks: a block past the kept size asks
// again, so an archive still being written is read as far as it has come.
TEST_F(ArchiveStorageReaderTest, AnArchiveThatGrowsWhileOpenIsReadToItsNewEnd)
{
    const std::vector<uint8_t> data = MakeCompressibleBytes(100000, 8);
    ArchiveWriter writer(FSOptions(kCompressionLz4, 32768));
    writer.AddFile("node", data);
    const std::vector<uint8_t> bytes = Build(writer);
    StoragePtr full = OpenStorage(WriteBytes("full", bytes));
    const dynamic_array<ArchiveBlock>& blocks = full->GetBlockInfo().blocks;
    ASSERT_GE(blocks.size(), 3u);
    // Keeps block 0 and half of block 1, so the first read can deliver the 32768 bytes of block 0
    // and no more.
    const size_t cut = size_t(full->GetDataStart() + blocks[0].compressedSize + blocks[1].compressedSize / 2);

    const std::string path = WriteBytes("growing", std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    StoragePtr storage = OpenStorage(path);
    EXPECT_EQ(ReadRange(*storage, 0, data.size()).size(), 32768u);

    // Append mode leaves the bytes already there untouched and continues exactly at the cut, while
    // the storage still has the file open.
    FILE* file = std::fopen(path.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data() + cut, 1, bytes.size() - cut, file), bytes.size() - cut);
    // Must come before the next read: until the stream is closed, part of the appended bytes may
    // still sit in its buffer.
    std::fclose(file);
    // Uses the same storage without reopening it, so neither the old file size nor the earlier
    // failure of block 1 may be held on to.
    const std::vector<uint8_t> got = ReadRange(*storage, 0, data.size());
    ASSERT_EQ(got.size(), data.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
}

TEST_F(ArchiveStorageReaderTest, BlocksWithoutADecoderFailTheRead)
{
    const std::vector<uint8_t> data = MakeCompressibleBytes(10000, 9);
    const ArchiveWriterOptions options = FSOptions(kCompressionLz4, 0);
    // Type 4 is the one that must log a message; the others have to fail silently. The 0x40
    // entries set the streamed bit, for an unknown type and for LZ4.
    const struct
    {
        uint16_t flags;
        const char* message;
    } cases[] = {
        {4, "Decompressing this format (4) is not supported on this platform."},
        {5, nullptr},
        {63, nullptr},
        {0x40 | 5, nullptr},
        {0x40 | kCompressionLz4, nullptr}, // LZ4 cannot be streamed
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        ArchiveWriter writer(options);
        writer.AddFile("node", data);
        std::vector<uint8_t> bytes = Build(writer);
        // The flags are stored big-endian, so 0x40 | 5 becomes the bytes 00 45. Opening accepts
        // the changed value, and the failure comes with the first read of the block.
        const size_t offset = BlockFlagsOffset(options, 0);
        bytes[offset] = uint8_t(c.flags >> 8);
        bytes[offset + 1] = uint8_t(c.flags);
        StoragePtr storage = OpenStorage(WriteBytes("types", bytes));
        LogCapture capture;
        bool ok = true;
        ReadRange(*storage, 0, 100, &ok);
        EXPECT_FALSE(ok);
        if (c.message != nullptr)
        {
            EXPECT_NE(std::string::npos, capture.Text().find(c.message)) << capture.Text();
        }
        else
        {
            EXPECT_TRUE(capture.lines.empty()) << capture.Text();
        }
    }
}

TEST_F(ArchiveStorageReaderTest, ACorruptBlockFailsAndIsTriedAgainLater)
{
    const std::vector<uint8_t> data = MakeCompressibleBytes(10000, 10);
    std::vector<uint8_t> bytes;
    StoragePtr good = OpenSingleNode(FSOptions(kCompressionLz4, 0), data, &bytes);
    const uint64_t dataStart = good->GetDataStart();
    // A literal run far longer than the block.
    for (size_t i = 0; i < 8; ++i)
        bytes[dataStart + i] = 0xFF;
    StoragePtr storage = OpenStorage(WriteBytes("corrupt", bytes));
    for (uint32_t attempt = 1; attempt <= 2; ++attempt)
    {
        bool ok = true;
        ReadRange(*storage, 0, 100, &ok);
        EXPECT_FALSE(ok);
        // A failed block must not stay cached, neither as data nor as a remembered error, so the
        // second attempt decompresses again.
        EXPECT_EQ(attempt, storage->GetDecompressionCount());
    }
}

// Block sizes come from the file: one that the block's compressed bytes
// cannot decode to, or that reaches past the end of the nodes, fails the
// read before anything is sized by it (the block is not even decompressed).
TEST_F(ArchiveStorageReaderTest, ABlockLargerThanItsBytesOrNodesAllowFailsUnsized)
{
    const std::vector<uint8_t> data = MakeCompressibleBytes(10000, 12);
    const ArchiveWriterOptions options = FSOptions(kCompressionLz4, 0);
    ArchiveWriter writer(options);
    writer.AddFile("node", data);
    const std::vector<uint8_t> original = Build(writer);
    // The first block record starts here, and its first field is the uncompressed size that the
    // cases overwrite.
    const size_t blockRecord = FSHeaderLayout(options).headerSize + 16 + 4;
    // One block: the node count, then the node's offset and size.
    const size_t nodeSize = blockRecord + 10 + 4 + 8;
    const uint32_t compressedSize =
        OpenStorage(WriteBytes("original", original))->GetBlockInfo().blocks[0].compressedSize;

    struct Case
    {
        const char* name;
        uint32_t blockSize;
        uint64_t nodeSize;
        bool readable;
    };
    // LZ4 gains at most about 255 bytes per input byte, so compressedSize * 255 + 1 is just out of
    // reach. The node size of 2^40 in that case and the next keeps the end of the nodes from being
    // the reason for the failure. The last case reverses this: 10001 bytes are plausible for the
    // decoder but reach one byte past the 10000-byte node.
    const Case cases[] = {
        {"as written", uint32_t(data.size()), data.size(), true},
        {"beyond what LZ4 expands to", compressedSize * 255 + 1, uint64_t(1) << 40, false},
        {"gigabytes", 0xC0000000u, uint64_t(1) << 40, false},
        {"past the end of the nodes", uint32_t(data.size()) + 1, data.size(), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = original;
        PutU32(bytes, blockRecord, c.blockSize);
        PutU64(bytes, nodeSize, c.nodeSize);
        StoragePtr storage = OpenStorage(WriteBytes("sizes", bytes));
        const BaseAllocator& allocator = *GetMemoryManager().GetAllocator(kMemDynamicArray);
        // Taken after the open, so that only memory used by the read is measured. A readable block
        // may add 2 * 10000 + 4096 = 24096 bytes, while a refused one may add no more than 4096.
        // This works because the cache entry's arrays use the same memory label as this allocator.
        const size_t before = allocator.GetUsedBytes();
        bool ok = false;
        const std::vector<uint8_t> got = ReadRange(*storage, 0, 100, &ok);
        EXPECT_EQ(c.readable, ok);
        // A count of 0 shows that the block was refused before the decoder was called.
        EXPECT_EQ(c.readable ? 1u : 0u, storage->GetDecompressionCount());
        if (c.readable)
        {
            EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
        }
        // The cache entry keeps its buffers: only a block that was read holds one.
        EXPECT_LE(allocator.GetUsedBytes(), before + (c.readable ? 2 * data.size() : 0) + 4096);
    }
}

TEST_F(ArchiveStorageReaderTest, TheFileIsHeldOnlyWhileRetained)
{
    const std::vector<uint8_t> data = MakeCompressibleBytes(10000, 11);
    StoragePtr storage = OpenSingleNode(FSOptions(kCompressionLz4, 4096), data);
    const std::string path = storage->GetArchivePath();
    ReadRange(*storage, 0, 100);
    EXPECT_EQ(1u, storage->GetCachedBlockCount());

    // The last user gives the file back: closed, cache freed.
    storage->ReleaseFile();
    EXPECT_EQ(0u, storage->GetCachedBlockCount());
    bool ok = true;
    ReadRange(*storage, 0, 100, &ok);
    EXPECT_FALSE(ok);

    // With the file moved away the next retain has nothing to open, which lets the test see the
    // failure and the recovery on one storage.
    ASSERT_EQ(0, std::rename(path.c_str(), (path + ".away").c_str()));
    {
        LogCapture capture;
        EXPECT_FALSE(storage->RetainFile());
        // The second failing call must not log again, so a single line is expected for both.
        EXPECT_FALSE(storage->RetainFile());
        ASSERT_EQ(1u, capture.lines.size());
        EXPECT_EQ(0u, capture.lines[0].text.find("Unable to open archive file: " + path + "\n"));
        // Failed retains are released like successful ones. Once both are given back, the next
        // RetainFile tries the file afresh.
        storage->ReleaseFile();
        storage->ReleaseFile();
    }
    ASSERT_EQ(0, std::rename((path + ".away").c_str(), path.c_str()));
    EXPECT_TRUE(storage->RetainFile());
    const std::vector<uint8_t> expected(data.begin(), data.begin() + 100);
    EXPECT_EQ(expected, ReadRange(*storage, 0, 100));
}

// Provides a legacy CorvaWeb archive with a directory too long for a small first read. The tests
// open it themselves, because what matters is how the directory fills as they read.
class LegacyWebStreamTest : public ArchiveStorageReaderTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, since WriteBytes is used below.
        ArchiveStorageReaderTest::SetUp();
        ArchiveWriterOptions options;
        options.layout = ArchiveLayout::kCorvaWeb;
        options.version = 5;
        ArchiveWriter writer(options);
        // The names alone come to 10 * 43 + 90 * 44 = 4390 bytes, which spreads the directory over
        // many reads of 100 to 150 bytes.
        for (int i = 0; i < 100; ++i)
        {
            const std::string name = "level" + std::to_string(i) + "/some/longer/path/sharedassets.assets";
            // Sizes run from 300 to 399 and the seeds differ, so a mixed-up offset, size or entry
            // shows in the comparison.
            const std::vector<uint8_t> bytes = MakeCompressibleBytes(size_t(300 + i), uint32_t(i));
            writer.AddFile(name, bytes);
            m_Names.push_back(name);
            m_Contents.push_back(bytes);
        }
        m_Path = WriteBytes("web", Build(writer));
    }

    // Reads node data through the storage, which could itself advance the loading, so a test has
    // to check the loading state before calling this. A failed ASSERT leaves only this helper, not
    // the calling test.
    void ExpectDirectory(ArchiveStorageReader& storage)
    {
        ASSERT_TRUE(storage.IsDirectoryLoaded());
        const dynamic_array<ArchiveNode>& directory = storage.GetDirectory();
        ASSERT_EQ(m_Names.size(), directory.size());
        for (size_t i = 0; i < directory.size(); ++i)
        {
            EXPECT_STREQ(m_Names[i].c_str(), directory[i].path.c_str());
            EXPECT_EQ(m_Contents[i], ReadRange(storage, uint64_t(directory[i].offset), uint64_t(directory[i].size)));
        }
    }

    std::string m_Path;
    // Runs parallel to m_Contents: index i describes the same node in both and matches directory
    // entry i.
    std::vector<std::string> m_Names;
    std::vector<std::vector<uint8_t>> m_Contents;
};

TEST_F(LegacyWebStreamTest, AFirstReadHoldingTheDirectoryLoadsIt)
{
    StoragePtr storage = OpenStorage(m_Path);
    EXPECT_FALSE(storage->IsDirectoryLoaded());
    // One read from position 0 that is long enough for the whole directory, so nothing has to be
    // gathered across calls.
    ReadRange(*storage, 0, 65536);
    ExpectDirectory(*storage);
}

TEST_F(LegacyWebStreamTest, ALongDirectoryIsGatheredOverTheFollowingReads)
{
    StoragePtr storage = OpenStorage(m_Path);
    // The first read gathers bytes 0 to 99. The loop then reads 50 to 199, of which only 100 to
    // 199 are new, then 150 to 299, and so on with 50 overlapping bytes each time. The limit of
    // 20000 ends the loop if the directory never loads.
    uint64_t position = 0;
    ReadRange(*storage, position, 100);
    EXPECT_FALSE(storage->IsDirectoryLoaded());
    // Overlapping reads add only what continues the gathered bytes.
    for (position = 50; !storage->IsDirectoryLoaded() && position < 20000; position += 100)
        ReadRange(*storage, position, 150);
    // Confirms that the directory took many reads, since a quick success would leave the gathering
    // untested.
    EXPECT_GT(position, 1000u);
    ExpectDirectory(*storage);
}

TEST_F(LegacyWebStreamTest, BytesAfterAGapAreNotTakenForTheDirectory)
{
    StoragePtr storage = OpenStorage(m_Path);
    // Nothing before position 20000 has been read, so these bytes do not continue the directory
    // and must be left out of it.
    ReadRange(*storage, 20000, 100);
    EXPECT_FALSE(storage->IsDirectoryLoaded());
    // The earlier jump must not spoil the gathering: a read from the start still loads the
    // directory.
    ReadRange(*storage, 0, 65536);
    ExpectDirectory(*storage);
}

// Whole blocks that a read goes on past are decompressed straight into the
// caller's buffer; the block a read ends in stays cached as before.
TEST_F(ArchiveStorageReaderTest, ReadsOverWholeBlocksDecompressEachBlockOnceAndKeepTheLast)
{
    const std::vector<uint8_t> data = MakeCompressibleBytes(5000, 13);
    // The cases place the two ends of a read at, before and after block borders. Position 999 with
    // size 2002 ends at byte 3000, so it touches blocks 0 to 3 and costs four decompressions.
    const struct
    {
        const char* name;
        uint64_t position;
        uint64_t size;
    } cases[] = {
        {"the whole node", 0, 5000},
        {"from a block start to a block end", 1000, 3000},
        {"from the last byte of a block to the first of another", 999, 2002},
        {"from mid-block to the end", 2500, 2500},
        {"the last block alone", 4000, 1000},
        {"the first block alone", 0, 1000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoragePtr storage = OpenSingleNode(FSOptions(kCompressionLz4, 1000), data);
        const std::vector<uint8_t> expected(data.begin() + c.position, data.begin() + c.position + c.size);
        EXPECT_TRUE(ReadRange(*storage, c.position, c.size) == expected);
        const uint32_t first = uint32_t(c.position / 1000);
        // Based on the last byte read and not on the position after it. A read of 1000 to 3999
        // ends in block 3, whereas dividing 4000 would wrongly name block 4.
        const uint32_t last = uint32_t((c.position + c.size - 1) / 1000);
        EXPECT_EQ(last - first + 1, storage->GetDecompressionCount());
        // Blocks passed over leave no entry behind; only the one the read ended in does.
        ASSERT_EQ(1u, storage->GetCachedBlockCount());
        uint32_t block = 0, windowStart = 0, windowSize = 0;
        ASSERT_TRUE(storage->GetCachedBlockWindow(0, block, windowStart, windowSize));
        EXPECT_EQ(last, block);
        EXPECT_EQ(1000u, windowSize);
        // The kept block serves the next read without decompressing again.
        const uint64_t lastStart = uint64_t(last) * 1000;
        const std::vector<uint8_t> tail(data.begin() + lastStart, data.begin() + lastStart + 10);
        EXPECT_TRUE(ReadRange(*storage, lastStart, 10) == tail);
        EXPECT_EQ(last - first + 1, storage->GetDecompressionCount());
    }
}

// The stored bytes of whole blocks a read passes over come in one file read:
// over blocks that did not shrink among compressed ones, over more stored
// bytes than one such read takes, from and to every kind of edge, every byte
// arrives and each compressed block is decompressed once.
TEST_F(ArchiveStorageReaderTest, LongReadsOverMixedBlocksGetEveryByte)
{
    constexpr uint32_t kBlock = 65536;
    // Every third block random, so stored as it is; 40 blocks hold well over
    // the half megabyte a stretch reads at once.
    std::vector<uint8_t> data;
    // The fixed seed gives the same data, and so the same stored and compressed blocks, on each
    // run.
    std::mt19937 random(21);
    for (uint32_t i = 0; i < 40; ++i)
    {
        std::vector<uint8_t> part = MakeCompressibleBytes(kBlock, i);
        if (i % 3 == 1)
            for (uint8_t& byte : part)
                byte = uint8_t(random());
        data.insert(data.end(), part.begin(), part.end());
    }
    // Shortens the last block to 64536 bytes, so the end of the data does not fall on a full
    // block; the number of blocks stays 40.
    data.resize(data.size() - 1000);
    StoragePtr storage = OpenSingleNode(FSOptions(kCompressionLz4, kBlock), data);
    const dynamic_array<ArchiveBlock>& blocks = storage->GetBlockInfo().blocks;
    ASSERT_EQ(40u, blocks.size());
    // Checks the mixture that the test depends on: block 1 is stored as it is and block 0 is
    // compressed.
    ASSERT_EQ(blocks[1].compressedSize, blocks[1].uncompressedSize);
    ASSERT_LT(blocks[0].compressedSize, blocks[0].uncompressedSize);

    // The order of the cases matters, because they share one storage and a read may start in the
    // block the one before left cached. The fourth case ends in block 5 and the fifth begins
    // there. The fifth then needs one decompression: block 5 is cached, block 6 is compressed and
    // block 7 is stored.
    const struct
    {
        const char* name;
        uint64_t position;
        uint64_t size;
    } cases[] = {
        {"the whole node", 0, data.size()},
        {"from mid-block to the node's last byte", 100, data.size() - 100},
        {"from a block's last byte to one byte into another", kBlock - 1, 20 * kBlock + 2},
        {"two whole blocks and a byte", 3 * kBlock, 2 * kBlock + 1},
        {"one whole block passed over", 5 * kBlock + 7, kBlock * 2},
        {"whole blocks to the last block's start", kBlock, 38 * kBlock},
    };
    // Starts at an index that no block has, since nothing is cached before the first read.
    uint64_t cached = blocks.size();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The storage's count runs on across the cases, so only the difference belongs to this
        // read.
        const uint64_t decompressionsBefore = storage->GetDecompressionCount();
        const std::vector<uint8_t> expected(data.begin() + c.position, data.begin() + c.position + c.size);
        bool ok = false;
        EXPECT_TRUE(ReadRange(*storage, c.position, c.size, &ok) == expected);
        EXPECT_TRUE(ok);
        // The block the read before ended in is still cached when this read
        // starts in it.
        const uint64_t first = c.position / kBlock;
        const uint64_t last = (c.position + c.size - 1) / kBlock;
        uint64_t decompressions = 0;
        // Adds 1 for a block whose sizes differ, which means it is compressed, unless it is the
        // first block and still cached. Stored blocks add nothing.
        for (uint64_t block = first; block <= last; ++block)
            decompressions +=
                blocks[block].compressedSize != blocks[block].uncompressedSize && !(block == first && block == cached);
        EXPECT_EQ(decompressions, storage->GetDecompressionCount() - decompressionsBefore);
        cached = last;
    }
}

TEST_F(ArchiveStorageReaderTest, ACorruptBlockInsideALongReadFailsItAndIsTriedAgain)
{
    const std::vector<uint8_t> data = MakeCompressibleBytes(5000, 14);
    std::vector<uint8_t> bytes;
    StoragePtr good = OpenSingleNode(FSOptions(kCompressionLz4, 1000), data, &bytes);
    const dynamic_array<ArchiveBlock>& blocks = good->GetBlockInfo().blocks;
    ASSERT_EQ(5u, blocks.size());
    // Block 2 starts with a literal run far longer than the block.
    const uint64_t blockTwo = good->GetDataStart() + blocks[0].compressedSize + blocks[1].compressedSize;
    // In LZ4 a first byte of 0xFF announces 15 literals and the seven that follow add 255 each, at
    // least 1800 in all, against a block of 1000 bytes.
    for (size_t i = 0; i < 8; ++i)
        bytes[blockTwo + i] = 0xFF;
    StoragePtr storage = OpenStorage(WriteBytes("corrupt", bytes));
    for (uint32_t attempt = 1; attempt <= 2; ++attempt)
    {
        bool ok = true;
        ReadRange(*storage, 0, data.size(), &ok);
        // Unlike a truncated file, which gives a short but successful read, a block that does not
        // decode fails the whole read although blocks 0 and 1 came out well.
        EXPECT_FALSE(ok);
        // Blocks 0, 1 and the corrupt one, each time.
        EXPECT_EQ(3 * attempt, storage->GetDecompressionCount());
    }
    // Block 1 lies before the damage and stays readable on its own after the failed reads.
    const std::vector<uint8_t> expected(data.begin() + 1000, data.begin() + 2000);
    EXPECT_TRUE(ReadRange(*storage, 1000, 1000) == expected);
}

TEST_F(ArchiveStorageReaderTest, ThreadsReadingTheSameBlocksAtOnceGetTheirBytes)
{
    const std::vector<uint8_t> data = MakeCompressibleBytes(64 * 1024, 15);
    // One storage serves all rounds, so later rounds also meet the cache entries left by earlier
    // ones.
    StoragePtr storage = OpenSingleNode(FSOptions(kCompressionLz4, 4096), data);
    constexpr int kThreads = 4;
    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE(round);
        std::latch start(kThreads);
        std::vector<uint8_t> results[kThreads];
        auto reader = [&](int index)
        {
            start.arrive_and_wait();
            // Leaving out 100 bytes at both ends makes the first and last of the 16 blocks
            // partial, while those between are read whole. The test compares bytes only, because
            // the number of decompressions depends on how the threads overlap.
            results[index] = ReadRange(*storage, 100, data.size() - 200);
        };
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back(reader, i);
        // The results may be compared only after all threads have been joined, since each fills
        // its own element until then.
        for (std::thread& thread : threads)
            thread.join();
        const std::vector<uint8_t> expected(data.begin() + 100, data.end() - 100);
        for (int i = 0; i < kThreads; ++i)
            EXPECT_TRUE(results[i] == expected) << i;
    }
}

namespace
{
// A byte array given its label in braces would start as one byte holding the
// label's number.
TEST(ArchiveBlockCacheEntryTest, ANewEntryHoldsNoBytesUnderItsLabel)
{
    const ArchiveBlockCacheEntry entry;
    EXPECT_TRUE(entry.data.empty());
    EXPECT_TRUE(entry.input.empty());
    // The label must be set even though the array is empty, so that its later growth is charged to
    // this allocator, the one measured in the block size test.
    EXPECT_EQ(kMemDynamicArray, entry.data.get_memory_label());
}
} // namespace
