/*
 * Allocates frames either singly or through a pool that takes their memory back. A pooled buffer
 * refers weakly to its pool, and its destructor returns the pixel array, not the buffer object.
 * The pool's mutex guards the kept arrays and the one byte count they all share.
 */
#include "Platform/Media/PixelBuffer.h"

#include <cstring>
#include <limits>
#include <new>

namespace media
{
size_t PixelBuffer::ByteCountFor(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Widened before multiplying, since 32 bits would wrap. 32768 × 32768 × 4 is 4294967296, one
    // past the limit, and gives 0.
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
    if (bytes > std::numeric_limits<uint32_t>::max())
        return 0;
    return static_cast<size_t>(bytes);
}

std::shared_ptr<PixelBuffer> PixelBuffer::Create(int32_t width, int32_t height)
{
    const size_t bytes = ByteCountFor(width, height);
    if (bytes == 0)
        return nullptr;
    // The nothrow form turns a failed allocation into a null result instead of an exception.
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[bytes]);
    if (!pixels)
        return nullptr;
    return std::shared_ptr<PixelBuffer>(new PixelBuffer(width, height, std::move(pixels)));
}

PixelBuffer::PixelBuffer(int32_t width, int32_t height, std::unique_ptr<uint8_t[]> pixels)
    : m_Width(width), m_Height(height), m_Pixels(std::move(pixels))
{
}

PixelBuffer::~PixelBuffer()
{
    // A buffer from Create has no pool, so lock yields null and the array is simply freed.
    if (std::shared_ptr<PixelBufferPool> pool = m_Pool.lock())
        pool->Recycle(std::move(m_Pixels), ByteCountFor(m_Width, m_Height));
}

std::shared_ptr<PixelBuffer> PixelBuffer::Copy() const
{
    std::shared_ptr<PixelBuffer> copy = Create(m_Width, m_Height);
    // Rows carry no padding, so one copy covers the image. The copy belongs to no pool.
    if (copy)
        std::memcpy(copy->GetBaseAddress(), GetBaseAddress(), ByteCountFor(m_Width, m_Height));
    return copy;
}
std::shared_ptr<PixelBufferPool> PixelBufferPool::Create()
{
    return std::shared_ptr<PixelBufferPool>(new PixelBufferPool());
}

std::shared_ptr<PixelBuffer> PixelBufferPool::Acquire(int32_t width, int32_t height)
{
    const size_t bytes = PixelBuffer::ByteCountFor(width, height);
    if (bytes == 0)
        return nullptr;
    std::unique_ptr<uint8_t[]> pixels;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Memory is matched by byte count, not shape: an array from a 640 × 360 frame also serves
        // 360 × 640.
        if (bytes != m_Bytes)
        {
            m_Kept.clear();
            m_Bytes = bytes;
        }
        else if (!m_Kept.empty())
        {
            pixels = std::move(m_Kept.back());
            m_Kept.pop_back();
        }
    }
    // Allocated outside the lock, so that buffers released meanwhile on other threads do not wait
    // for it.
    if (!pixels)
    {
        pixels.reset(new (std::nothrow) uint8_t[bytes]);
        if (!pixels)
            return nullptr;
    }
    std::shared_ptr<PixelBuffer> buffer(new PixelBuffer(width, height, std::move(pixels)));
    buffer->m_Pool = weak_from_this();
    return buffer;
}

size_t PixelBufferPool::GetKeptCount()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Kept.size();
}

void PixelBufferPool::Recycle(std::unique_ptr<uint8_t[]> pixels, size_t bytes)
{
    // An array that is not kept is freed along with the parameter.
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Memory of an older size, or more than the pool keeps, goes.
    if (bytes == m_Bytes && m_Kept.size() < kMaxKept)
        m_Kept.push_back(std::move(pixels));
}
} // namespace media
