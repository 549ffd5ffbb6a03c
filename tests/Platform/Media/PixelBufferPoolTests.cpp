#include "Platform/Media/PixelBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{
TEST(PixelBufferPoolTests, MemoryComesBackOnlyOnceItsLastHolderLetsGo)
{
    std::shared_ptr<media::PixelBufferPool> pool = media::PixelBufferPool::Create();
    std::shared_ptr<media::PixelBuffer> first = pool->Acquire(64, 48);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetWidth(), 64);
    EXPECT_EQ(first->GetBytesPerRow(), 256u);
    const uint8_t* memory = first->GetBaseAddress();

    // Still held elsewhere: a new buffer gets memory of its own.
    std::shared_ptr<media::PixelBuffer> holder = first;
    first.reset();
    EXPECT_EQ(pool->GetKeptCount(), 0u);
    std::shared_ptr<media::PixelBuffer> second = pool->Acquire(64, 48);
    EXPECT_NE(second->GetBaseAddress(), memory);

    holder.reset();
    EXPECT_EQ(pool->GetKeptCount(), 1u);
    std::shared_ptr<media::PixelBuffer> third = pool->Acquire(64, 48);
    EXPECT_EQ(third->GetBaseAddress(), memory);
    EXPECT_EQ(pool->GetKeptCount(), 0u);

    // A buffer released on another thread comes back as well.
    std::thread([buffer = std::move(third)]() mutable { buffer.reset(); }).join();
    EXPECT_EQ(pool->GetKeptCount(), 1u);
}

TEST(PixelBufferPoolTests, ThePoolKeepsFewBuffersOfOneSize)
{
    std::shared_ptr<media::PixelBufferPool> pool = media::PixelBufferPool::Create();
    std::vector<std::shared_ptr<media::PixelBuffer>> buffers;
    for (size_t i = 0; i < media::PixelBufferPool::kMaxKept + 2; ++i)
        buffers.push_back(pool->Acquire(32, 32));
    buffers.clear();
    EXPECT_EQ(pool->GetKeptCount(), media::PixelBufferPool::kMaxKept);

    // A new size drops the old memory, and a buffer of the old size that
    // comes back later is not kept.
    std::shared_ptr<media::PixelBuffer> old = pool->Acquire(32, 32);
    std::shared_ptr<media::PixelBuffer> resized = pool->Acquire(16, 8);
    ASSERT_NE(resized, nullptr);
    EXPECT_EQ(resized->GetHeight(), 8);
    EXPECT_EQ(pool->GetKeptCount(), 0u);
    old.reset();
    EXPECT_EQ(pool->GetKeptCount(), 0u);

    EXPECT_EQ(pool->Acquire(0, 8), nullptr);
    EXPECT_EQ(pool->Acquire(70000, 70000), nullptr);
}

TEST(PixelBufferPoolTests, BuffersOutliveTheirPool)
{
    std::shared_ptr<media::PixelBufferPool> pool = media::PixelBufferPool::Create();
    std::shared_ptr<media::PixelBuffer> buffer = pool->Acquire(8, 8);
    pool.reset();
    buffer->GetBaseAddress()[8 * 8 * 4 - 1] = 1;
    buffer.reset(); // frees its own memory (the sanitizers check)
}
} // namespace
