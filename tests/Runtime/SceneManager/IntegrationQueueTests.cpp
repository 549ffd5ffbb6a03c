/*
 * Checks IntegrationQueue, a first-in, first-out queue of fixed-size entries stored in chunks. It
 * is built from an entry size and the byte size of the first chunk. Push copies an entry in, Peek
 * returns a pointer to the oldest one or null, and Pop moves past it. The tests cover growth,
 * chunk boundaries, the empty queue, and one thread pushing while another reads.
 */
#include "Runtime/SceneManager/IntegrationQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{
struct Wide
{
    uint64_t a;
    uint64_t b;
    int32_t sequence;
    int32_t pad;
};
// The boundary test computes positions from a 24-byte entry: 8 + 8 + 4 + 4, with pad filling the
// tail explicitly.
static_assert(sizeof(Wide) == 24);

// Returns -1 for an empty queue, so it suits tests that push non-negative values.
int32_t PeekInt(IntegrationQueue& queue)
{
    const void* entry = queue.Peek();
    int32_t value = -1;
    if (entry != nullptr)
        memcpy(&value, entry, sizeof(value));
    return value;
}

TEST(IntegrationQueueTest, EachNewChunkDoublesTheCapacity)
{
    IntegrationQueue queue(sizeof(int32_t), 4096);
    EXPECT_EQ(4096u, queue.GetCapacity());
    EXPECT_EQ(1u, queue.GetChunkCount());
    struct Step
    {
        int32_t pushedTotal;
        size_t chunks;
        size_t capacity;
    };
    // The first chunk holds 4096 / 4 = 1024 entries. Each further chunk is as large as all earlier
    // ones together: entry 1025 adds 4096 bytes, entry 2049 adds 8192 and entry 4097 adds 16384,
    // for 32768 in total.
    const Step steps[] = {{1024, 1, 4096}, {1025, 2, 8192}, {2048, 2, 8192}, {2049, 3, 16384}, {4097, 4, 32768}};
    int32_t pushed = 0;
    for (const Step& step : steps)
    {
        for (; pushed < step.pushedTotal; ++pushed)
            queue.Push(&pushed);
        EXPECT_EQ(step.chunks, queue.GetChunkCount()) << step.pushedTotal;
        EXPECT_EQ(step.capacity, queue.GetCapacity()) << step.pushedTotal;
    }
    for (int32_t expected = 0; expected < pushed; ++expected)
    {
        ASSERT_EQ(expected, PeekInt(queue));
        queue.Pop();
    }
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(nullptr, queue.Peek());
    // Read chunks are freed; the last stays for the producer.
    EXPECT_EQ(1u, queue.GetChunkCount());
}

TEST(IntegrationQueueTest, AnEntryNeverStraddlesTwoChunks)
{
    // 32768 / 24 leaves 8 bytes at the end of the first chunk.
    IntegrationQueue queue(sizeof(Wide), 32768);
    // 32768 / 24 is 1365, which fills 32760 bytes. The loop runs up to and including 1365, so the
    // 1366th entry has to open the second chunk.
    const int32_t perChunk = 32768 / 24;
    for (int32_t i = 0; i <= perChunk; ++i)
    {
        const Wide entry = {uint64_t(i) * 3, ~uint64_t(i), i, 0};
        queue.Push(&entry);
    }
    EXPECT_EQ(2u, queue.GetChunkCount());
    const uint8_t* firstChunkStart = nullptr;
    for (int32_t i = 0; i <= perChunk; ++i)
    {
        const uint8_t* at = static_cast<const uint8_t*>(queue.Peek());
        ASSERT_NE(nullptr, at);
        if (i == 0)
            firstChunkStart = at;
        if (i < perChunk)
        {
            // Entries within a chunk lie exactly 24 bytes apart. The last entry is left out
            // because it lives in another chunk.
            EXPECT_EQ(firstChunkStart + 24 * i, at);
        }
        Wide entry;
        memcpy(&entry, at, sizeof(entry));
        ASSERT_EQ(i, entry.sequence);
        ASSERT_EQ(uint64_t(i) * 3, entry.a);
        ASSERT_EQ(~uint64_t(i), entry.b);
        queue.Pop();
        if (i == perChunk - 1)
        {
            EXPECT_EQ(1u, queue.GetChunkCount()) << "the first chunk is freed once read";
        }
    }
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(IntegrationQueueTest, APopOfAnEmptyQueueDoesNothing)
{
    IntegrationQueue queue(sizeof(int32_t), 4096);
    // The extra Pop must not move the read position, or the 7 pushed next would be skipped.
    queue.Pop();
    EXPECT_TRUE(queue.IsEmpty());
    const int32_t value = 7;
    queue.Push(&value);
    EXPECT_EQ(7, PeekInt(queue));
    // The 7 is still unread. FreeChunks discards it along with its chunk, and Peek must cope with
    // having no chunk at all.
    queue.FreeChunks();
    EXPECT_EQ(0u, queue.GetChunkCount());
    EXPECT_EQ(nullptr, queue.Peek());
}

TEST(IntegrationQueueTest, TheConsumerSeesEveryEntryInOrderWhileAProducerThreadPushes)
{
    // Far more than the 1365 entries of the first chunk, so the reader crosses chunk boundaries
    // during the run.
    constexpr int32_t kCount = 200000;
    IntegrationQueue queue(sizeof(Wide), 32768);
    std::thread producer(
        [&]
        {
            for (int32_t i = 0; i < kCount; ++i)
            {
                const Wide entry = {uint64_t(i), uint64_t(i) * 7, i, 0};
                queue.Push(&entry);
            }
        });
    int32_t expected = 0;
    while (expected < kCount)
    {
        const void* at = queue.Peek();
        // Null means that nothing is available yet, not that the producer has finished, so the
        // loop is ended by the count instead.
        if (at == nullptr)
        {
            std::this_thread::yield();
            continue;
        }
        Wide entry;
        // The entry is copied out before Pop, which may free the chunk that the pointer refers to.
        memcpy(&entry, at, sizeof(entry));
        ASSERT_EQ(expected, entry.sequence);
        ASSERT_EQ(uint64_t(expected) * 7, entry.b);
        queue.Pop();
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(1u, queue.GetChunkCount());
}
} // namespace
