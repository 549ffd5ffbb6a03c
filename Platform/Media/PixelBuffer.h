#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace media
{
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

private:
    PixelBuffer(int32_t width, int32_t height, std::unique_ptr<uint8_t[]> pixels);

    int32_t m_Width;
    int32_t m_Height;
    std::unique_ptr<uint8_t[]> m_Pixels;
};
} // namespace media
