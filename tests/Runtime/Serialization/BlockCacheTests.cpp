/*
 * Checks the cursor that moves over data split into fixed-size blocks, in BlockCacheReader and
 * BlockCacheWriter. Both get at the data by locking a block, working between its start and end
 * pointers, and unlocking it when they move on or finish. RecordingCacher and RecordingWriter
 * stand in for the storage and note the calls, so the tests see which blocks were touched as well
 * as which bytes came through. A reader is used in a fixed order: Begin with a start and a size,
 * then reads, then End, which releases its block and returns the position. Failed reads give zeros
 * and set a lasting error that is reported once.
 */
#include "Runtime/Serialization/BlockCacheReader.h"
#include "Runtime/Serialization/BlockCacheWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"

#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{

// The file name in the message is what RecordingCacher::GetPathName returns, so the two have to
// change together.
constexpr const char* kCorrupted =
    "The file 'Recorded' is corrupted! Remove it and launch corva again!\n[Position out of bounds!]";

// A block source over a byte vector that records how it is used.
class RecordingCacher : public CacheReaderBase
{
public:
    RecordingCacher(size_t length, uint32_t blockSize) : bytes(length), m_BlockSize(blockSize)
    {
        // The i / 251 term keeps blocks of 256 bytes from being equal: i * 7 alone repeats after
        // 256 bytes, but with it byte 0 is 0 and byte 256 is 1. Data taken from the wrong block at
        // the right offset is therefore noticed.
        for (size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }

    // Copies without checking the range, so the reader must have cut the request to the data
    // first. Calls are noted apart from locks to show when a block was bypassed.
    void Read(void* data, uint64_t position, uint64_t size) override
    {
        directReads.push_back({position, size});
        std::memcpy(data, bytes.data() + position, size);
    }
    // The last block ends where the data ends: with 100 bytes in blocks of 16, block 6 runs from
    // 96 to 100. The block has to begin inside the data, or the unsigned difference of size and
    // start would wrap around.
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override
    {
        locks.push_back(block);
        ++locked;
        uint64_t begin = uint64_t(block) * m_BlockSize;
        *start = bytes.data() + begin;
        *end = *start + std::min<uint64_t>(m_BlockSize, bytes.size() - begin);
    }
    void UnlockCacheBlock(int32_t) override { --locked; }
    uint32_t GetCacheSize() const override { return m_BlockSize; }
    core::string GetPathName() const override { return core::string("Recorded"); }
    uint64_t GetFileLength() const override { return bytes.size(); }
    void* GetAddressOfMemory() override { return bytes.data(); }

    struct Range
    {
        uint64_t position, size;
        bool operator==(const Range& o) const { return position == o.position && size == o.size; }
    };
    std::vector<uint8_t> bytes;
    std::vector<int32_t> locks;
    std::vector<Range> directReads;
    // Locks still held: raised by each lock and lowered by each unlock. It must be 0 after End,
    // whatever path the reads took.
    int locked = 0;

private:
    uint32_t m_BlockSize;
};

std::vector<uint8_t> Slice(const RecordingCacher& c, size_t from, size_t count)
{
    return std::vector<uint8_t>(c.bytes.begin() + from, c.bytes.begin() + from + count);
}

TEST(BlockCacheReader, ScalarsJoinAcrossABlockBoundary)
{
    RecordingCacher cacher(512, 256);
    BlockCacheReader reader;
    reader.Begin(cacher, 0, 512);
    // Leaves two bytes of block 0, so the four-byte value is put together from both blocks.
    reader.Skip(254);
    uint32_t value = 0;
    reader.Read(value);
    uint32_t expected;
    std::memcpy(&expected, cacher.bytes.data() + 254, 4);
    EXPECT_EQ(expected, value);
    EXPECT_EQ(258u, reader.GetPosition());
    uint64_t wide = 0;
    reader.Read(wide);
    std::memcpy(&expected, cacher.bytes.data() + 258, 4);
    // Only the low half is compared, which on a little-endian host holds the first four of the
    // eight bytes.
    EXPECT_EQ(expected, static_cast<uint32_t>(wide));
    // Each block is locked once; the second read finds block 1 still locked and does not ask
    // again.
    EXPECT_EQ((std::vector<int32_t>{0, 1}), cacher.locks);
    EXPECT_EQ(266u, reader.End());
    EXPECT_EQ(0, cacher.locked);
}

TEST(BlockCacheReader, LongReadsMoveWholeBlocksDirectly)
{
    // 3.5 blocks starting 100 bytes before a boundary.
    RecordingCacher cacher(2048, 256);
    BlockCacheReader reader;
    reader.Begin(cacher, 0, 2048);
    reader.Skip(156);
    std::vector<uint8_t> out(256 * 3 + 128);
    // Forgets the locks made so far. Block 0 stays locked, so the first 100 bytes of the long read
    // come from it without a new entry.
    cacher.locks.clear();
    reader.ReadBytes(out.data(), out.size());
    EXPECT_EQ(Slice(cacher, 156, out.size()), out);
    // 100 bytes from block 0, blocks 1-3 straight into the destination, 28 bytes from block 4.
    EXPECT_EQ((std::vector<RecordingCacher::Range>{{256, 768}}), cacher.directReads);
    EXPECT_EQ((std::vector<int32_t>{4}), cacher.locks);
    EXPECT_EQ(156u + out.size(), reader.GetPosition());
    uint8_t next = 0;
    reader.Read(next);
    EXPECT_EQ(cacher.bytes[156 + out.size()], next);

    // From a block boundary and ending on one: only direct reads.
    reader.SetPosition(512);
    cacher.locks.clear();
    cacher.directReads.clear();
    std::vector<uint8_t> whole(512);
    reader.ReadBytes(whole.data(), whole.size());
    EXPECT_EQ(Slice(cacher, 512, 512), whole);
    // Both blocks arrive in one request of 512 bytes, not one request per block.
    EXPECT_EQ((std::vector<RecordingCacher::Range>{{512, 512}}), cacher.directReads);
    EXPECT_EQ(1024u, reader.GetPosition());
    reader.End();
    EXPECT_EQ(0, cacher.locked);
}

TEST(BlockCacheReader, AlignmentCountsFromTheStartOfTheData)
{
    RecordingCacher cacher(64, 16);
    BlockCacheReader reader;
    reader.Begin(cacher, 6, 40);
    EXPECT_EQ(6u, reader.GetPosition());
    reader.Align();
    // The range starts at 6, which would count as aligned if measured from there. Position 6 moves
    // to 8 because the count starts at the first byte of the data.
    EXPECT_EQ(8u, reader.GetPosition());
    reader.Align();
    EXPECT_EQ(8u, reader.GetPosition());
    reader.Skip(7); // 15
    // Going from 15 to 16 also leaves the first block. The byte read next shows that the cursor
    // really is in the second one.
    reader.Align();
    EXPECT_EQ(16u, reader.GetPosition());
    uint8_t value = 0;
    reader.Read(value);
    EXPECT_EQ(cacher.bytes[16], value);
    reader.End();
}

TEST(BlockCacheReader, OutOfBoundsReportsOnceAndReadsZeros)
{
    struct Case
    {
        const char* what;
        uint64_t start, size, readAt;
    } cases[] = {
        {"past the range end across a block", 0, 70, 62},
        {"past the end of the data", 0, 1000, 126},
        {"before the range start", 32, 32, 20},
    };
    for (const Case& c : cases)
    {
        RecordingCacher cacher(128, 64);
        LogEntries log;
        BlockCacheReader reader;
        reader.Begin(cacher, c.start, c.size);
        reader.SetPosition(c.readAt);
        uint64_t value = 0x1111111111111111ull;
        // Its value is not compared, because it differs between the cases: in the first one the
        // read succeeds.
        reader.Read(value);
        uint32_t more = 0x22222222u;
        reader.ReadAcrossBlocks(&more, 4);
        std::vector<uint8_t> block(100, 0x33);
        reader.ReadBytes(block.data(), block.size());

        EXPECT_TRUE(reader.HasError()) << c.what;
        EXPECT_EQ(0u, more) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(100, 0), block) << c.what;
        reader.End();
        // Several accesses fail in each case but only one entry is logged, since the error stays
        // set until the end.
        ASSERT_EQ(1u, log.entries.size()) << c.what;
        EXPECT_EQ(kCorrupted, log.entries[0].message) << c.what;
        EXPECT_EQ(0x8011, log.entries[0].mode) << c.what;
    }
}

TEST(BlockCacheReader, TheFirstBlockIsCutToTheRange)
{
    RecordingCacher cacher(256, 64);
    LogEntries log;
    BlockCacheReader reader;
    // The range 8 to 14 lies well inside a block that goes on to 64. The end used for quick reads
    // has to be the range's end, or the second read would return real bytes from behind it.
    reader.Begin(cacher, 8, 6);
    uint32_t a = 0;
    reader.Read(a); // 8..12: inside
    EXPECT_EQ(12u, reader.GetPosition());
    uint32_t b = 0xFFFFFFFF;
    reader.Read(b); // 12..16 passes the range end 14
    EXPECT_EQ(0u, b);
    // The cursor stays where the failed read began and End gives that position.
    EXPECT_EQ(12u, reader.End());
    EXPECT_EQ(1u, log.Count("[Position out of bounds!]"));
}

TEST(BlockCacheReader, ReadsAtAbsolutePositions)
{
    RecordingCacher cacher(256, 64);
    BlockCacheReader reader;
    reader.Begin(cacher, 0, 256);
    struct Case
    {
        uint64_t position;
        int width;
    } cases[] = {{10, 4}, {62, 4}, {3, 2}, {200, 8}, {60, 8}, {255, 1}, {0, 1}};
    for (const Case& c : cases)
    {
        // Both start at zero and only their first width bytes are filled, so they can be compared
        // as whole 64-bit numbers for any width.
        uint64_t value = 0, expected = 0;
        switch (c.width)
        {
        case 1:
            reader.ReadAt1(&value, c.position);
            break;
        case 2:
            reader.ReadAt2(&value, c.position);
            break;
        case 4:
            reader.ReadAt4(&value, c.position);
            break;
        default:
            reader.ReadAt8(&value, c.position);
        }
        std::memcpy(&expected, cacher.bytes.data() + c.position, c.width);
        EXPECT_EQ(expected, value) << c.position;
        // A read by position also moves the cursor to its end. The list jumps back and forth, so
        // each entry starts from wherever the previous one stopped.
        EXPECT_EQ(c.position + c.width, reader.GetPosition()) << c.position;
    }
    EXPECT_FALSE(reader.HasError());
    reader.End();
    EXPECT_EQ(0, cacher.locked);
}

// A refused read by position must not leave the cursor outside its block:
// the fast paths that follow trust the cursor, and separately allocated
// blocks have nothing readable around them.
TEST(BlockCacheReader, ARefusedReadByPositionLeavesTheCursorInItsBlock)
{
    struct Case
    {
        const char* what;
        uint64_t readAt;
    } cases[] = {
        {"before the range start, in an earlier block", 8},
        {"past the end of the data", 190},
    };
    for (const Case& c : cases)
    {
        std::vector<std::vector<uint8_t>> storage;
        // Each block is its own allocation with its own fill value, 0x10, 0x20 and 0x30, so the
        // bytes tell which block they came from.
        for (int b = 0; b < 3; ++b)
            storage.emplace_back(64, static_cast<uint8_t>(0x10 * (b + 1)));
        uint8_t* blocks[3] = {storage[0].data(), storage[1].data(), storage[2].data()};
        MemoryCacherReadBlocks cacher(blocks, 192, 64);
        LogEntries log;
        BlockCacheReader reader;
        // The range covers the last two blocks, 64 to 192. Position 8 lies before it, and a read
        // of four bytes at 190 would end at 194.
        reader.Begin(cacher, 64, 128);

        uint32_t refused = 0xFFFFFFFF;
        reader.ReadAt4(&refused, c.readAt);
        EXPECT_EQ(0u, refused) << c.what;
        EXPECT_TRUE(reader.HasError()) << c.what;
        EXPECT_EQ(64u, reader.GetPosition()) << c.what;

        // The error is already set, yet these 16 bytes lie in the current block and are delivered.
        // A cursor moved by the refused read would return something other than 0x20.
        std::vector<uint8_t> next(16, 0);
        reader.ReadBytes(next.data(), next.size());
        EXPECT_EQ(std::vector<uint8_t>(16, 0x20), next) << c.what;
        EXPECT_EQ(80u, reader.End()) << c.what;
        EXPECT_EQ(1u, log.Count("[Position out of bounds!]")) << c.what;
    }
}

TEST(BlockCacheReader, ReadBytesDeliversEveryRangeAndLeavesTheCursorAfterIt)
{
    // Short blocks, the last one shorter still: every split of a range into
    // a first part, whole blocks and a last part.
    RecordingCacher cacher(100, 16);
    for (uint64_t position = 0; position <= 100; ++position)
        for (uint64_t length = 0; position + length <= 100; ++length)
        {
            BlockCacheReader reader;
            reader.Begin(cacher, 0, 100);
            reader.SetPosition(position);
            // One byte more, so that an empty read has a destination.
            std::vector<uint8_t> out(length + 1, 0xEE);
            reader.ReadBytes(out.data(), length);
            // The extra byte must keep its fill value, which shows that the read stored nothing
            // beyond the requested length.
            ASSERT_EQ(0xEE, out.back());
            out.pop_back();
            ASSERT_EQ(Slice(cacher, position, length), out) << position << "+" << length;
            ASSERT_EQ(position + length, reader.GetPosition()) << position << "+" << length;
            // At 100 the data is used up and there is no next byte. Everywhere else the byte read
            // shows that the cursor points into the right block, not merely that the position is
            // right.
            if (position + length < 100)
            {
                uint8_t next = 0;
                reader.Read(next);
                ASSERT_EQ(cacher.bytes[position + length], next) << position << "+" << length;
            }
            reader.End();
            ASSERT_FALSE(reader.HasError()) << position << "+" << length;
            ASSERT_EQ(0, cacher.locked);
        }
}

TEST(BlockCacheReader, TheCheckAtTheCursorAnswersAsTheFullCheck)
{
    // Data of 40 bytes in blocks of 16; ranges that start inside a block,
    // end past the data, or cover one block exactly.
    struct Range
    {
        uint64_t start, size;
    } ranges[] = {{0, 40}, {5, 30}, {20, 40}, {16, 16}, {3, 10}, {36, 4}};
    RecordingCacher cacher(40, 16);
    for (const Range& range : ranges)
    {
        const uint64_t rangeEnd = range.start + range.size;
        // The cursor set inside the range, and moved below its start inside
        // the first block by reads at absolute positions.
        std::vector<std::pair<uint64_t, bool>> cursors;
        // The upper limit is the smaller of range end and data size: the range that starts at 20
        // ends at 60, but the data stops at 40. Position 40 itself is included, where only an
        // empty request can fit.
        for (uint64_t p = range.start; p <= std::min<uint64_t>(rangeEnd, 40); ++p)
            cursors.push_back({p, false});
        // For a range starting at 5 this gives the cursors 1 to 4, all in the block that Begin
        // locks. Starts of 0 and 16 give none.
        for (uint64_t p = range.start / 16 * 16 + 1; p < range.start; ++p)
            cursors.push_back({p, true});
        for (const auto& [position, below] : cursors)
            for (uint64_t length = 0; length <= 48; ++length)
            {
                LogEntries log;
                // Two fresh readers for each pair of cursor and length: a failed check leaves its
                // error set, which would spoil the next answer and also the comparison of the two.
                BlockCacheReader here, full;
                for (BlockCacheReader* reader : {&here, &full})
                {
                    reader->Begin(cacher, range.start, range.size);
                    uint8_t byte = 0;
                    // Reading the byte before the wanted position leaves the cursor just behind
                    // it, below the start of the range.
                    if (below)
                        reader->ReadAt1(&byte, position - 1);
                    else
                        reader->SetPosition(position);
                    ASSERT_EQ(position, reader->GetPosition());
                }
                const bool expected = full.CheckBounds(position, length);
                // The short check must agree both in its answer and in whether it sets the error.
                // Lengths up to 48 go past the block, the range and the whole data.
                ASSERT_EQ(expected, here.CheckBoundsHere(length))
                    << range.start << "+" << range.size << " at " << position << " for " << length;
                ASSERT_EQ(full.HasError(), here.HasError());
                here.End();
                full.End();
            }
        // Once the error is set every check fails, in the block too.
        BlockCacheReader reader;
        reader.Begin(cacher, range.start, range.size);
        LogEntries log;
        reader.SetPosition(range.start + range.size + 1);
        EXPECT_TRUE(reader.HasError());
        EXPECT_FALSE(reader.CheckBoundsHere(1));
        reader.End();
    }
}

TEST(ReadThroughCacheBlocks, ZeroesOnlyWhatNoBlockCovers)
{
    std::vector<std::vector<uint8_t>> storage;
    for (int b = 0; b < 3; ++b)
    {
        storage.emplace_back(64);
        // Each byte holds its position plus one. The largest is 192, so no stored byte is zero and
        // a zero in the output can only come from filling.
        for (int i = 0; i < 64; ++i)
            storage.back()[i] = static_cast<uint8_t>(b * 64 + i + 1);
    }
    uint8_t* blocks[3] = {storage[0].data(), storage[1].data(), storage[2].data()};
    // The data ends 22 bytes into the last block.
    MemoryCacherReadBlocks cacher(blocks, 150, 64);
    struct Case
    {
        uint64_t position, size;
    } cases[] = {{0, 150}, {10, 20}, {60, 10}, {100, 100}, {149, 2}, {150, 30}, {300, 8}, {0, 256}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> out(c.size, 0xAA);
        ReadThroughCacheBlocks(cacher, out.data(), c.position, c.size);
        for (uint64_t i = 0; i < c.size; ++i)
        {
            const uint64_t at = c.position + i;
            // For the case 149 with size 2 the result is 150 and then 0. The case at 300 lies
            // beyond all three blocks and is zeros throughout.
            ASSERT_EQ(at < 150 ? uint8_t(at + 1) : 0, out[i]) << c.position << "+" << c.size << " at " << at;
        }
    }
}

// A block sink over a byte vector that records its locks.
class RecordingWriter : public CacheWriterBase
{
public:
    explicit RecordingWriter(uint32_t blockSize) : m_BlockSize(blockSize) {}

    // Cuts the bytes to the final size, because locking grows them by whole blocks.
    bool CompleteWriting(uint64_t size) override
    {
        completed = size;
        bytes.resize(size);
        return true;
    }
    uint64_t GetFileLength() const override { return 0; }
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override
    {
        locks.push_back(block);
        // New space is filled with 0xEE, so bytes the writer passes over without writing can be
        // told from the zeros of its padding. Growing may move the vector, so pointers from an
        // earlier lock are not valid after a later one.
        if (bytes.size() < size_t(block + 1) * m_BlockSize)
            bytes.resize(size_t(block + 1) * m_BlockSize, 0xEE);
        *start = bytes.data() + size_t(block) * m_BlockSize;
        *end = *start + m_BlockSize;
    }
    void UnlockCacheBlock(int32_t block) override { unlocks.push_back(block); }
    uint32_t GetCacheSize() const override { return m_BlockSize; }
    core::string GetPathName() const override { return core::string("Recorded"); }
    void* GetAddressOfMemory() override { return nullptr; }

    std::vector<uint8_t> bytes;
    std::vector<int32_t> locks, unlocks;
    uint64_t completed = 0;

private:
    uint32_t m_BlockSize;
};

TEST(BlockCacheWriter, AWriteEndingAtTheBlockEndMovesToTheNextBlock)
{
    RecordingWriter sink(16);
    BlockCacheWriter writer;
    writer.Begin(sink);
    std::vector<uint8_t> first(16);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<uint8_t>(i);
    writer.Write(first.data(), first.size());
    EXPECT_EQ(16u, writer.GetPosition());
    // Block 1 is locked as soon as block 0 is full, before there is anything to put into it. The
    // next write therefore starts with room in its block.
    EXPECT_EQ((std::vector<int32_t>{0, 1}), sink.locks);
    EXPECT_EQ((std::vector<int32_t>{0}), sink.unlocks);

    // A write longer than two blocks, then a byte and the alignment.
    std::vector<uint8_t> second(40, 0xAB);
    // From 16 to 56 the write fills blocks 1 and 2 and the first 8 bytes of block 3.
    writer.Write(second.data(), second.size());
    EXPECT_EQ(56u, writer.GetPosition());
    uint8_t one = 0x5A;
    writer.Write(one);
    // The single byte ends at 57, and three zeros bring the position to 60. The comparison with
    // the sink's bytes shows that they are written and not just skipped, as skipped bytes would be
    // 0xEE.
    writer.Align();
    EXPECT_EQ(60u, writer.GetPosition());
    EXPECT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(60u, sink.completed);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3}), sink.locks);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3}), sink.unlocks);

    std::vector<uint8_t> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    expected.insert(expected.end(), {0x5A, 0, 0, 0});
    EXPECT_EQ(expected, sink.bytes);
}

TEST(BlockCacheWriter, SetPositionMovesBetweenBlocks)
{
    RecordingWriter sink(16);
    BlockCacheWriter writer;
    writer.Begin(sink);
    // Position 40 is offset 8 in block 2, reached without writing anything before it.
    writer.SetPosition(40);
    uint32_t value = 0x01020304;
    writer.Write(value);
    writer.SetPosition(2);
    writer.Write(value);
    EXPECT_EQ(6u, writer.GetPosition());
    // Goes back to the end of the furthest write before completing. The cursor stood at 6, and the
    // sink is expected to keep 44 bytes, including the value at 40.
    writer.SetPosition(44);
    EXPECT_TRUE(writer.CompleteWriting());
    ASSERT_EQ(44u, sink.bytes.size());
    uint32_t back = 0;
    std::memcpy(&back, sink.bytes.data() + 40, 4);
    EXPECT_EQ(value, back);
    std::memcpy(&back, sink.bytes.data() + 2, 4);
    EXPECT_EQ(value, back);
}

} // namespace
