/*
 * Exercises ThreadedStreamBuffer in its growable, threaded and read-only modes, through raw
 * records as well as framed streams. A writer reserves space with GetWriteDataPointer, fills it
 * and publishes with EndWrite; a reader mirrors this with GetReadDataPointer and EndRead, asking
 * for the same sizes in the same order. Most threaded tests use a ring of only 64 bytes, so that
 * wrapping and waiting happen within a few records. Published positions are absolute: they keep
 * counting across laps and include the tail bytes skipped at a wrap. Tests that use a single
 * thread depend on calls that return without waiting, because no other thread could free or
 * publish anything.
 */
#include "Runtime/Services/Threads/ThreadedStreamBuffer.h"

#include "tests/Runtime/Services/Jobs/JobTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Four bytes of sequence and twenty of pattern leave no padding, so whole records can be compared
// with memcmp. Two records take 48 bytes of the 64-byte ring, and the third would end at 72.
struct Record
{
    uint32_t sequence;
    uint8_t bytes[20];
};
static_assert(sizeof(Record) == 24, "three records overflow a 64-byte ring");

// Makes each byte depend on both the record and its place: record 1 holds 31, 32 and so on up to
// 50. Writer and reader build the record independently, so no expected data has to be shared
// between the threads.
Record MakeRecord(uint32_t sequence)
{
    Record record;
    record.sequence = sequence;
    for (size_t i = 0; i < sizeof(record.bytes); ++i)
        record.bytes[i] = static_cast<uint8_t>(sequence * 31 + i);
    return record;
}

TEST(ThreadedStreamBuffer, RingWrapsTheThirdRecordAndWaitsForTheReader)
{
    HangGuard guard;
    ThreadedStreamBuffer buffer;
    buffer.Create(ThreadedStreamBuffer::kModeThreaded, 64, kMemDefault);
    uint8_t* storage = static_cast<uint8_t*>(buffer.GetReadBuffer());

    // Starts at -1 because 0 is a real offset in the ring; a record that was not reserved would
    // then be told apart from one at the front.
    ptrdiff_t offsets[3] = {-1, -1, -1};
    std::atomic<bool> thirdReserved{false};
    uint32_t publishedReadAtThird = 0;
    std::thread writer(
        [&]
        {
            for (uint32_t i = 0; i < 3; ++i)
            {
                void* destination = buffer.GetWriteDataPointer(sizeof(Record));
                // Sampled as soon as the reservation returns, before the record is filled, so the
                // value shows how far the reader had got when the writer was let through.
                if (i == 2)
                {
                    publishedReadAtThird = buffer.GetPublishedReadPosition();
                    thirdReserved.store(true);
                }
                offsets[i] = static_cast<uint8_t*>(destination) - storage;
                const Record record = MakeRecord(i);
                memcpy(destination, &record, sizeof(record));
                buffer.EndWrite();
            }
        });

    // The writer has published two records and sleeps on the third.
    ASSERT_TRUE(SpinUntil([&] { return buffer.IsWriterWaiting(); }));
    // The third record cannot use the 16 bytes left behind offset 48, and the front still holds
    // record 0, so the reservation has to stay pending until the reader releases something.
    EXPECT_FALSE(thirdReserved.load());
    EXPECT_EQ(48u, buffer.GetPublishedWritePosition());

    std::vector<ptrdiff_t> readOffsets;
    for (uint32_t i = 0; i < 3; ++i)
    {
        // The reader passes the size the writer used, and its third request wraps from 48 to the
        // front just as the writer's did.
        const void* source = buffer.GetReadDataPointer(sizeof(Record));
        readOffsets.push_back(static_cast<const uint8_t*>(source) - storage);
        Record record;
        memcpy(&record, source, sizeof(record));
        const Record expected = MakeRecord(i);
        EXPECT_EQ(0, memcmp(&expected, &record, sizeof(record))) << i;
        buffer.EndRead();
    }
    // The offsets and the sampled position are plain variables written by the other thread; they
    // may be read only after the join.
    writer.join();

    EXPECT_EQ(0, offsets[0]);
    EXPECT_EQ(24, offsets[1]);
    EXPECT_EQ(0, offsets[2]);
    // The third record covers positions 64 to 88, and 88 - 64 = 24 bytes must be released first.
    // The reader may already have released more by then, hence a lower bound and not an exact
    // value.
    EXPECT_GE(publishedReadAtThird, 24u);
    EXPECT_EQ(std::vector<ptrdiff_t>({0, 24, 0}), readOffsets);
    // Absolute positions count the skipped tail of the first lap.
    EXPECT_EQ(64u + 24u, buffer.GetPublishedWritePosition());
    EXPECT_EQ(64u + 24u, buffer.GetPublishedReadPosition());
    EXPECT_GT(buffer.GetWriterBlockedTime(), 0.0);
}

TEST(ThreadedStreamBuffer, GrowableBufferGrowsByItsStep)
{
    ThreadedStreamBuffer buffer;
    buffer.Create(ThreadedStreamBuffer::kModeGrowable, 0, kMemDefault);
    EXPECT_EQ(nullptr, buffer.GetReadBuffer());

    struct GrowCase
    {
        uint32_t recordSize;
        uint32_t expectedSize;
    };
    // The ends of the records are 0x10, 0x110, 0x3110 and 0x13110. The first two fit into the
    // initial 0x2000, the third is covered by 0x2000 more, and the fourth is too far for another
    // such step, so the storage becomes exactly as large as needed.
    const GrowCase cases[] = {{16, 0x2000}, {0x100, 0x2000}, {0x3000, 0x4000}, {0x10000, 0x13110}};
    uint32_t position = 0;
    uint8_t fill = 1;
    for (const GrowCase& c : cases)
    {
        // Growing can move the storage, so each pointer is used only until the next reservation.
        uint8_t* destination = static_cast<uint8_t*>(buffer.GetWriteDataPointer(c.recordSize));
        ASSERT_NE(nullptr, destination);
        memset(destination, fill++, c.recordSize);
        position += c.recordSize;
        EXPECT_EQ(c.expectedSize, buffer.GetWriterSize()) << c.recordSize;
        EXPECT_EQ(position, buffer.GetCurrentSize());
    }
    // One EndWrite publishes all four records; GetCurrentSize already counted them while they were
    // unpublished.
    buffer.EndWrite();

    // What was recorded before each move is still there, for the reader too.
    fill = 1;
    for (const GrowCase& c : cases)
    {
        const uint8_t* source = static_cast<const uint8_t*>(buffer.GetReadDataPointer(c.recordSize));
        ASSERT_NE(nullptr, source);
        EXPECT_EQ(fill, source[0]);
        EXPECT_EQ(fill, source[c.recordSize - 1]);
        ++fill;
    }

    // The rewind puts the next record back at the front of the storage, which is why its address
    // equals the read buffer.
    buffer.ResetGrowable();
    EXPECT_EQ(0u, buffer.GetCurrentSize());
    EXPECT_EQ(buffer.GetReadBuffer(), buffer.GetWriteDataPointer(8));
}

// Without the i / 256 term the pattern would repeat every 256 bytes, and chunks of 256 or 4096
// bytes could change places unnoticed. With it, byte 0 is 0 and byte 256 is 1.
std::vector<uint8_t> Payload(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return bytes;
}

// Copies the value out, so the position need not be aligned for a uint32_t.
uint32_t ReadU32(const uint8_t* at)
{
    uint32_t value;
    memcpy(&value, at, sizeof(value));
    return value;
}

// One expected byte layout. The chunk lengths add up to size, and total is the end of the last
// marker, or just the four bytes of the length when there is no payload.
struct StreamLayoutCase
{
    uint32_t size;
    uint32_t alignment;
    uint32_t chunkSize;
    // Where each chunk starts; each marker follows its rounded chunk.
    std::vector<uint32_t> chunkOffsets;
    std::vector<uint32_t> chunkLengths;
    uint32_t total;
};

class StreamLayoutTest : public testing::TestWithParam<StreamLayoutCase>
{
};

// Checks the raw bytes against the table first and only then reads them back, so an error that
// writer and reader share would still show. Growable mode lets one thread do both.
TEST_P(StreamLayoutTest, FramesLengthChunksAndMarkers)
{
    const StreamLayoutCase& param = GetParam();
    const std::vector<uint8_t> payload = Payload(param.size);
    ThreadedStreamBuffer buffer;
    buffer.Create(ThreadedStreamBuffer::kModeGrowable, 0, kMemDefault);
    buffer.WriteStreamingData(payload.data(), param.size, param.alignment, param.chunkSize);
    // Has to hold before going on, because the checks below index the raw bytes with offsets from
    // the table.
    ASSERT_EQ(param.total, buffer.GetCurrentSize());
    EXPECT_EQ(param.total, buffer.GetPublishedWritePosition());

    const uint8_t* bytes = static_cast<const uint8_t*>(buffer.GetReadBuffer());
    EXPECT_EQ(param.size, ReadU32(bytes));
    uint32_t offset = 0;
    for (size_t i = 0; i < param.chunkOffsets.size(); ++i)
    {
        const uint32_t at = param.chunkOffsets[i];
        const uint32_t length = param.chunkLengths[i];
        EXPECT_EQ(0, memcmp(payload.data() + offset, bytes + at, length)) << i;
        // Chunks are padded to the alignment, but to no less than the four bytes of a marker. With
        // alignment 16 a chunk of 10 bytes at 16 is padded to 32, where its marker stands.
        const uint32_t granule = std::max(param.alignment, 4u);
        const uint32_t rounded = (length + granule - 1) / granule * granule;
        EXPECT_EQ(ThreadedStreamBuffer::kStreamMarker, ReadU32(bytes + at + rounded)) << i;
        offset += length;
    }

    std::vector<uint8_t> copy(param.size);
    buffer.ReadStreamingData(copy.data(), param.size, param.alignment, param.chunkSize);
    EXPECT_EQ(payload, copy);
    // Ending at the total means that the last marker was consumed too, so a following record would
    // be read from the right place.
    EXPECT_EQ(param.total, buffer.GetReadPosition());
}

// In the second case the length takes 0 to 4, the first chunk is aligned up to 16, its marker
// takes 32 to 36, and the next chunk is aligned up to 48. The third marker at 96 ends the stream
// at 100. An empty payload writes its length alone, with no marker.
INSTANTIATE_TEST_SUITE_P(Cases, StreamLayoutTest,
                         testing::Values(StreamLayoutCase{10000, 4, 4096, {4, 4104, 8204}, {4096, 4096, 1808}, 10016},
                                         StreamLayoutCase{30, 16, 10, {16, 48, 80}, {10, 10, 10}, 100},
                                         StreamLayoutCase{0, 4, 64, {}, {}, 4}),
                         [](const testing::TestParamInfo<StreamLayoutCase>& info)
                         {
                             // Test names may contain only letters, digits and underscores and
                             // must differ within the suite, so they are built from the numbers of
                             // the case.
                             return "Size" + std::to_string(info.param.size) + "Align" +
                                    std::to_string(info.param.alignment) + "Chunk" +
                                    std::to_string(info.param.chunkSize);
                         });

// Each payload is almost ten times the ring, so the writer can finish only while the reader keeps
// consuming. The 10000 bytes go as 39 chunks of 256 and a last one of 16.
TEST(ThreadedStreamBuffer, StreamedPayloadPassesThroughASmallerRing)
{
    HangGuard guard;
    const std::vector<uint8_t> payload = Payload(10000);
    ThreadedStreamBuffer buffer;
    buffer.Create(ThreadedStreamBuffer::kModeThreaded, 1024, kMemDefault);
    std::thread writer(
        [&]
        {
            for (int round = 0; round < 3; ++round)
                buffer.WriteStreamingData(payload.data(), uint32_t(payload.size()), 16, 256);
        });
    for (int round = 0; round < 3; ++round)
    {
        std::vector<uint8_t> copy(payload.size());
        // The middle round passes no destination: the payload is dropped but must still be
        // consumed completely, or the third round would start at the wrong position.
        buffer.ReadStreamingData(round == 1 ? nullptr : copy.data(), uint32_t(copy.size()), 16, 256);
        if (round != 1)
        {
            EXPECT_EQ(payload, copy) << round;
        }
    }
    writer.join();
    EXPECT_EQ(buffer.GetPublishedWritePosition(), buffer.GetPublishedReadPosition());
}

struct LongChunkCase
{
    // A record before the payload, 0 for none.
    uint32_t before;
    uint32_t chunkSize;
};

class LongChunkTest : public testing::TestWithParam<LongChunkCase>
{
};

// Chunks longer than half the ring wrap right behind the length; the reader
// must be able to free the ring by taking the length first.
TEST_P(LongChunkTest, PassesThroughASmallRing)
{
    // Three chunks per payload make the stream wrap again and again, not just once behind the
    // length.
    const LongChunkCase& c = GetParam();
    HangGuard guard(std::chrono::seconds(20));
    const std::vector<uint8_t> payload = Payload(3 * c.chunkSize);
    ThreadedStreamBuffer buffer;
    buffer.Create(ThreadedStreamBuffer::kModeThreaded, 64, kMemDefault);
    std::thread writer(
        [&]
        {
            if (c.before != 0)
            {
                memset(buffer.GetWriteDataPointer(c.before), 9, c.before);
                buffer.EndWrite();
            }
            buffer.WriteStreamingData(payload.data(), uint32_t(payload.size()), 4, c.chunkSize);
        });
    // The leading record has to be released as well; until then its bytes count as unread data and
    // hold up the wrapped chunk.
    if (c.before != 0)
    {
        buffer.GetReadDataPointer(c.before);
        buffer.EndRead();
    }
    std::vector<uint8_t> copy(payload.size());
    buffer.ReadStreamingData(copy.data(), uint32_t(copy.size()), 4, c.chunkSize);
    writer.join();
    EXPECT_EQ(payload, copy);
    EXPECT_EQ(buffer.GetPublishedWritePosition(), buffer.GetPublishedReadPosition());
}

// A chunk counts together with its 4-byte marker. After 28 bytes and the length the position is
// 32, and 44 more would reach 76, so the chunk wraps to 64 and ends at 108. Chunk 60 needs the
// whole ring. With 12 before it, chunk 56 would run from 16 to 76 and wraps too.
INSTANTIATE_TEST_SUITE_P(Cases, LongChunkTest,
                         testing::Values(LongChunkCase{28, 40}, LongChunkCase{0, 60}, LongChunkCase{12, 56}),
                         [](const testing::TestParamInfo<LongChunkCase>& info) {
                             return "Before" + std::to_string(info.param.before) + "Chunk" +
                                    std::to_string(info.param.chunkSize);
                         });

TEST(ThreadedStreamBuffer, ChunkThatCannotFitWithItsMarkerIsRefusedOnBothSides)
{
    HangGuard guard(std::chrono::seconds(20));
    const std::vector<uint8_t> payload = Payload(200);
    ThreadedStreamBuffer buffer;
    buffer.Create(ThreadedStreamBuffer::kModeThreaded, 64, kMemDefault);
    {
        LogCapture capture;
        // 64 bytes and the marker make 68, more than the ring can ever hold. Both calls run on
        // this thread, so each side has to refuse at once instead of waiting for the other.
        buffer.WriteStreamingData(payload.data(), uint32_t(payload.size()), 4, 64);
        std::vector<uint8_t> copy(payload.size());
        buffer.ReadStreamingData(copy.data(), uint32_t(copy.size()), 4, 64);
        EXPECT_NE(std::string::npos, capture.Text().find("do not fit in a ring of 64 bytes")) << capture.Text();
    }
    // Nothing of the payload went in: the stream goes on with the next record.
    EXPECT_EQ(0u, buffer.GetPublishedWritePosition());
    buffer.WriteValueType<uint32_t>(77);
    buffer.EndWrite();
    EXPECT_EQ(77u, buffer.ReadValueType<uint32_t>());
    // The largest chunk that fits with its marker passes.
    std::vector<uint8_t> copy(payload.size());
    // 60 bytes and the marker fill the ring exactly. The 200 bytes go as three chunks of 60 and
    // one of 20, and now a second thread is needed to drain them.
    std::thread writer([&] { buffer.WriteStreamingData(payload.data(), uint32_t(payload.size()), 4, 60); });
    buffer.ReadStreamingData(copy.data(), uint32_t(copy.size()), 4, 60);
    writer.join();
    EXPECT_EQ(payload, copy);
}

TEST(ThreadedStreamBuffer, NoWakeUpIsLostWhenBothSidesBlockAtOnce)
{
    HangGuard guard;
    ThreadedStreamBuffer buffer;
    buffer.Create(ThreadedStreamBuffer::kModeThreaded, 64, kMemDefault);
    // Without spinning every overflow goes straight to the flag and the wait,
    // so the window between them is crossed all the time.
    buffer.SetSpinCount(0);
    constexpr uint32_t kRecords = 20000;
    std::thread writer(
        [&]
        {
            for (uint32_t i = 0; i < kRecords; ++i)
            {
                // Sizes cycle through 8, 16, 24 and 32 bytes, at most half the ring. Both sides
                // derive them from the index, so nothing about the size has to be passed along.
                const uint32_t size = 8 + 8 * (i % 4);
                uint32_t* destination = static_cast<uint32_t*>(buffer.GetWriteDataPointer(size));
                destination[0] = i;
                destination[1] = size;
                buffer.EndWrite();
            }
        });
    uint32_t mismatches = 0;
    for (uint32_t i = 0; i < kRecords; ++i)
    {
        const uint32_t size = 8 + 8 * (i % 4);
        const uint32_t* source = static_cast<const uint32_t*>(buffer.GetReadDataPointer(size));
        // A record carries its index and size, so a stale or misplaced one is noticed. Counting
        // the mismatches gives one result at the end instead of up to 20000 failures.
        if (source[0] != i || source[1] != size)
            ++mismatches;
        buffer.EndRead();
    }
    writer.join();
    EXPECT_EQ(0u, mismatches);
}

TEST(ThreadedStreamBuffer, RecordLargerThanTheRingIsRefused)
{
    ThreadedStreamBuffer buffer;
    buffer.Create(ThreadedStreamBuffer::kModeThreaded, 64, kMemDefault);
    {
        LogCapture capture;
        EXPECT_EQ(nullptr, buffer.GetWriteDataPointer(65));
        EXPECT_NE(std::string::npos, capture.Text().find("does not fit in a ring of 64 bytes")) << capture.Text();
    }
    // The ring is still usable.
    buffer.WriteValueType<uint64_t>(42);
    buffer.EndWrite();
    {
        LogCapture capture;
        // A read that can never be satisfied is refused like the write. It must not move the read
        // position either: the 42 published before it is still read below.
        EXPECT_EQ(nullptr, buffer.GetReadDataPointer(100));
        EXPECT_NE(std::string::npos, capture.Text().find("does not fit")) << capture.Text();
    }
    EXPECT_EQ(42u, buffer.ReadValueType<uint64_t>());
}

// The two sizes together exceed 64, which forces the second record to wrap.
struct WrapAfterCatchUpCase
{
    uint32_t first;
    uint32_t second;
};

class WrapAfterCatchUpTest : public testing::TestWithParam<WrapAfterCatchUpCase>
{
};

// The reader has consumed everything before the writer wraps: the tail the
// writer skips is no data, so the whole ring is free for the next record,
// even one longer than the part of the lap that was used.
TEST_P(WrapAfterCatchUpTest, RecordAfterTheSkippedTailDoesNotWait)
{
    // Everything runs on one thread, so a writer that waited for room here would wait forever.
    const WrapAfterCatchUpCase& c = GetParam();
    HangGuard guard(std::chrono::seconds(20));
    ThreadedStreamBuffer buffer;
    buffer.Create(ThreadedStreamBuffer::kModeThreaded, 64, kMemDefault);
    uint8_t* storage = static_cast<uint8_t*>(buffer.GetReadBuffer());

    memset(buffer.GetWriteDataPointer(c.first), 1, c.first);
    buffer.EndWrite();
    const uint8_t* first = static_cast<const uint8_t*>(buffer.GetReadDataPointer(c.first));
    EXPECT_EQ(storage, first);
    buffer.EndRead();

    uint8_t* second = static_cast<uint8_t*>(buffer.GetWriteDataPointer(c.second));
    ASSERT_EQ(storage, second);
    memset(second, 2, c.second);
    buffer.EndWrite();
    // With 40 and 50 the 24 tail bytes are skipped and the record runs from 64 to 114. Measured
    // from the reader's 40 that would be 74 bytes, more than the ring, although only 50 of them
    // are data.
    EXPECT_EQ(64u + c.second, buffer.GetPublishedWritePosition());
    const uint8_t* read = static_cast<const uint8_t*>(buffer.GetReadDataPointer(c.second));
    EXPECT_EQ(storage, read);
    EXPECT_EQ(2, read[c.second - 1]);
    buffer.EndRead();
    EXPECT_EQ(64u + c.second, buffer.GetPublishedReadPosition());
}

TEST(ThreadedStreamBuffer, RecordsLongerThanHalfTheRingPassBetweenThreads)
{
    HangGuard guard;
    ThreadedStreamBuffer buffer;
    buffer.Create(ThreadedStreamBuffer::kModeThreaded, 64, kMemDefault);
    buffer.SetSpinCount(0);
    constexpr uint32_t kRecords = 20000;
    // Sizes run from 8 to 56, so many records can be placed only once the reader has caught up
    // completely, tail included.
    auto sizeOf = [](uint32_t i) { return 8 + 8 * (i % 7); };
    std::thread writer(
        [&]
        {
            for (uint32_t i = 0; i < kRecords; ++i)
            {
                uint32_t* destination = static_cast<uint32_t*>(buffer.GetWriteDataPointer(sizeOf(i)));
                destination[0] = i;
                destination[1] = sizeOf(i);
                buffer.EndWrite();
            }
        });
    uint32_t mismatches = 0;
    for (uint32_t i = 0; i < kRecords; ++i)
    {
        const uint32_t* source = static_cast<const uint32_t*>(buffer.GetReadDataPointer(sizeOf(i)));
        if (source[0] != i || source[1] != sizeOf(i))
            ++mismatches;
        buffer.EndRead();
    }
    writer.join();
    EXPECT_EQ(0u, mismatches);
}

// The second case asks for the entire ring after a wrap, and the third skips a tail of just 4
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Sizes, WrapAfterCatchUpTest,
    testing::Values(WrapAfterCatchUpCase{40, 50}, WrapAfterCatchUpCase{33, 64}, WrapAfterCatchUpCase{60, 61}),
    [](const testing::TestParamInfo<WrapAfterCatchUpCase>& info)
    { return "First" + std::to_string(info.param.first) + "Second" + std::to_string(info.param.second); });

// Records the writer never publishes still reach the reader: the writer
// publishes them every 64 KiB, and whenever it has to wait for room.
TEST(ThreadedStreamBuffer, UnpublishedRecordsBecomeVisibleInStepsAndBeforeTheWriterWaits)
{
    HangGuard guard;
    ThreadedStreamBuffer buffer;
    buffer.Create(ThreadedStreamBuffer::kModeThreaded, 0x40000, kMemDefault);
    buffer.SetSpinCount(0);
    constexpr uint32_t kRecord = 16;
    // Writes 100 KiB without a single EndWrite. Only the step at 64 KiB has been passed, the next
    // one being at 128 KiB, so the published position is 0x10000.
    for (uint32_t written = 0; written < 100 * 1024; written += kRecord)
        memset(buffer.GetWriteDataPointer(kRecord), 1, kRecord);
    EXPECT_EQ(0x10000u, buffer.GetPublishedWritePosition());

    // Fill the ring, then one record more: the writer waits, after publishing all of it.
    std::thread writer(
        [&]
        {
            // Continues where this thread stopped; the last pass asks for 16 bytes beyond the full
            // 256 KiB and has to wait.
            for (uint32_t written = 100 * 1024; written < 0x40000 + kRecord; written += kRecord)
                memset(buffer.GetWriteDataPointer(kRecord), 2, kRecord);
        });
    ASSERT_TRUE(SpinUntil([&] { return buffer.IsWriterWaiting(); }));
    EXPECT_EQ(0x40000u, buffer.GetPublishedWritePosition());
    // Releasing one record frees exactly the 16 bytes the writer waits for.
    buffer.GetReadDataPointer(kRecord);
    buffer.EndRead();
    writer.join();
}

TEST(ThreadedStreamBuffer, ReadOnlyBufferReadsTheCallersBlockAndLeavesIt)
{
    uint32_t words[4] = {7, 8, 9, 10};
    ThreadedStreamBuffer buffer;
    buffer.CreateReadOnly(words, sizeof(words));
    EXPECT_EQ(words, buffer.GetReadBuffer());
    EXPECT_EQ(7u, buffer.ReadValueType<uint32_t>());
    EXPECT_EQ(8u, buffer.ReadValueType<uint32_t>());
    {
        LogCapture capture;
        // Two words have been read, so 12 more bytes would end at 20, past the block of 16.
        EXPECT_EQ(nullptr, buffer.GetReadDataPointer(12));
        EXPECT_EQ(nullptr, buffer.GetWriteDataPointer(4));
        EXPECT_NE(std::string::npos, capture.Text().find("goes past the 16 bytes written")) << capture.Text();
        EXPECT_NE(std::string::npos, capture.Text().find("cannot be written")) << capture.Text();
    }
    // The block belongs to the caller: Destroy lets go of the pointer, and the words stay readable
    // and unchanged.
    buffer.Destroy();
    EXPECT_EQ(nullptr, buffer.GetReadBuffer());
    EXPECT_EQ(ThreadedStreamBuffer::kModeReadOnly, buffer.GetMode());
    EXPECT_EQ(10u, words[3]);
    // Destroying an empty buffer does nothing; it can be created again.
    buffer.Destroy();
    buffer.Create(ThreadedStreamBuffer::kModeThreaded, 128, kMemDefault);
    EXPECT_NE(nullptr, buffer.GetReadBuffer());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer.GetReadBuffer()) % 64);

    // A ring without storage still owns its semaphores.
    ThreadedStreamBuffer empty;
    empty.Create(ThreadedStreamBuffer::kModeThreaded, 0, kMemDefault);
    LogCapture capture;
    EXPECT_EQ(nullptr, empty.GetWriteDataPointer(4));
}
} // namespace
