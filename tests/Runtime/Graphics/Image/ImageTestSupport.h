#pragma once

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A pixel buffer owned by a test, with guard bytes before and after and room
// for the pixel a sampler reads past the end of a row.
class GuardedPixels
{
public:
    static constexpr size_t kGuard = 32;
    static constexpr uint8_t kGuardByte = 0xA5;

    GuardedPixels(int32_t width, int32_t height, TextureFormat format, int32_t rowBytes = -1)
        : m_Width(width), m_Height(height), m_Format(format)
    {
        const int32_t pixelBytes = GetBytesFromTextureFormat(format);
        m_RowBytes = rowBytes >= 0 ? rowBytes : width * pixelBytes;
        m_Span = size_t(height > 0 ? height - 1 : 0) * size_t(m_RowBytes) + size_t(width) * size_t(pixelBytes) + 16;
        m_Bytes.assign(m_Span + 2 * kGuard, kGuardByte);
    }

    uint8_t* Data() { return m_Bytes.data() + kGuard; }
    ImageReference Ref() { return ImageReference(m_Width, m_Height, m_RowBytes, m_Format, Data()); }
    uint8_t* Pixel(int32_t x, int32_t y)
    {
        return Data() + size_t(y) * m_RowBytes + size_t(x) * GetBytesFromTextureFormat(m_Format);
    }

    // Fills every pixel byte from a seed; padding and guards keep their bytes.
    void Fill(uint32_t seed)
    {
        const size_t rowPixels = size_t(m_Width) * GetBytesFromTextureFormat(m_Format);
        for (int32_t y = 0; y < m_Height; ++y)
            for (size_t i = 0; i < rowPixels; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                Data()[size_t(y) * m_RowBytes + i] = uint8_t(seed >> 24);
            }
    }

    bool GuardsIntact() const
    {
        for (size_t i = 0; i < kGuard; ++i)
            if (m_Bytes[i] != kGuardByte || m_Bytes[kGuard + m_Span + i] != kGuardByte)
                return false;
        return true;
    }

    std::vector<uint8_t> Bytes() const { return m_Bytes; }

private:
    int32_t m_Width;
    int32_t m_Height;
    TextureFormat m_Format;
    int32_t m_RowBytes;
    size_t m_Span;
    std::vector<uint8_t> m_Bytes;
};

// The rows of an image as bytes, row 0 first.
inline std::vector<uint8_t> RowBytesOf(const ImageReference& image)
{
    std::vector<uint8_t> bytes;
    const size_t rowPixels = size_t(image.GetWidth()) * GetBytesFromTextureFormat(image.GetFormat());
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        bytes.insert(bytes.end(), image.GetRowPtr(y), image.GetRowPtr(y) + rowPixels);
    return bytes;
}
