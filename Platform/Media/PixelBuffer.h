#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace media
{
class PixelBufferPool;

// The pixel format code of 32-bit BGRA buffers ('BGRA').
constexpr uint32_t kPixelFormat32BGRA = 0x42475241u;

// One decoded video frame: rows of 32-bit BGRA pixels, top row first. Shared
// by whoever holds it (a sample buffer, a video output, a texture cache).
class PixelBuffer : public std::enable_shared_from_this<PixelBuffer>
{
public:
    // Null when the size is empty or its byte count leaves 32 bits.
    static std::shared_ptr<PixelBuffer> Create(int32_t width, int32_t height);
    // The byte count of a width × height BGRA image, or 0 when it is empty or
    // does not fit in 32 bits.
    static size_t ByteCountFor(int32_t width, int32_t height);

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    size_t GetBytesPerRow() const { return static_cast<size_t>(m_Width) * 4; }
    uint32_t GetPixelFormat() const { return kPixelFormat32BGRA; }
    uint8_t* GetBaseAddress() { return m_Pixels.get(); }
    const uint8_t* GetBaseAddress() const { return m_Pixels.get(); }

    // A copy with its own pixels.
    std::shared_ptr<PixelBuffer> Copy() const;

    // A pooled buffer hands its pixels back to its pool, when the pool is
    // still there.
    ~PixelBuffer();

private:
    friend class PixelBufferPool;
    PixelBuffer(int32_t width, int32_t height, std::unique_ptr<uint8_t[]> pixels);

    int32_t m_Width;
    int32_t m_Height;
    std::unique_ptr<uint8_t[]> m_Pixels;
    std::weak_ptr<PixelBufferPool> m_Pool;
};

// Pixel memory of one size kept for reuse: a decoder hands out a new frame
// every few milliseconds, and a fresh allocation of a frame's size goes to
// the system and back each time (page faults on every first touch). A buffer
// comes back when its last holder lets go, on whatever thread that is.
class PixelBufferPool : public std::enable_shared_from_this<PixelBufferPool>
{
public:
    static constexpr size_t kMaxKept = 4;

    static std::shared_ptr<PixelBufferPool> Create();

    // A buffer with unspecified pixels; null as PixelBuffer::Create. A
    // different size than before drops what the pool keeps.
    std::shared_ptr<PixelBuffer> Acquire(int32_t width, int32_t height);
    size_t GetKeptCount();

private:
    friend class PixelBuffer;
    PixelBufferPool() = default;
    void Recycle(std::unique_ptr<uint8_t[]> pixels, size_t bytes);

    std::mutex m_Mutex;
    size_t m_Bytes = 0;
    std::vector<std::unique_ptr<uint8_t[]>> m_Kept;
};
} // namespace media
