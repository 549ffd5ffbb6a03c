/*
 * Describes pixel rectangles, owns their memory and computes the size of images and mip chains. A
 * view nulls its data pointer when size or format cannot carry pixels, and the other operations
 * rely on that one test. An owning image sets size, format and row bytes first and allocates from
 * those fields afterwards. Blits are only prepared here: orientation and clipping are settled,
 * then the pixels are handed to the converting or the high-quality path.
 */
#include "Runtime/Graphics/Image/Image.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/ImageResize.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

namespace
{
// Swaps two rows through registers, in blocks of a size known when compiled
// (a copy of a length known only at run time becomes a string instruction
// whose start-up costs more than a short block's copy; a block held in an
// array would be stored to the stack as well).
typedef uint8_t ImageRowBlock __attribute__((vector_size(16)));

// The two rows must not overlap. Ever smaller steps finish the length: 100 bytes are one block of
// 64, four of 8 and four single bytes.
void SwapImageRowBytes(uint8_t* a, uint8_t* b, size_t bytes)
{
    size_t at = 0;
    for (; at + 64 <= bytes; at += 64)
    {
        ImageRowBlock fromA[4], fromB[4];
        for (size_t i = 0; i < 4; ++i)
        {
            std::memcpy(&fromA[i], a + at + 16 * i, 16);
            std::memcpy(&fromB[i], b + at + 16 * i, 16);
        }
        // Stores start only once both blocks are fully loaded; storing earlier would overwrite
        // bytes still to be swapped.
        for (size_t i = 0; i < 4; ++i)
        {
            std::memcpy(a + at + 16 * i, &fromB[i], 16);
            std::memcpy(b + at + 16 * i, &fromA[i], 16);
        }
    }
    for (; at + 8 <= bytes; at += 8)
    {
        uint64_t fromA, fromB;
        // Copies through memcpy, since a row of 1- or 3-byte pixels need not start at a multiple
        // of 8.
        std::memcpy(&fromA, a + at, 8);
        std::memcpy(&fromB, b + at, 8);
        std::memcpy(a + at, &fromB, 8);
        std::memcpy(b + at, &fromA, 8);
    }
    for (; at < bytes; ++at)
        std::swap(a[at], b[at]);
}

// The condition for having pixel data at all, shared by the view's constructor, the owning
// constructor and ReformatImage so that they agree on when data is null.
bool CarriesPixels(int32_t width, int32_t height, TextureFormat format)
{
    return width > 0 && height > 0 && format > 0 && IsPlainTextureFormat(format);
}

// width x bytes per pixel, or false when that does not fit the 32-bit field.
bool PackedRowBytes(int32_t width, TextureFormat format, int32_t& rowBytes)
{
    const int64_t bytes = int64_t(width) * GetBytesFromTextureFormat(format);
    // The product is taken in 64 bits so that it can be compared: 134217728 pixels of 16 bytes are
    // exactly 2^31, one more than the field can hold.
    if (bytes > INT32_MAX || bytes < INT32_MIN)
    {
        rowBytes = 0;
        return false;
    }
    rowBytes = int32_t(bytes);
    return true;
}

void ReportRowsTooLarge(int32_t width, int32_t height, TextureFormat format)
{
    LogReportFormat(kLogModeError, 0, "Image of %d x %d in format %d is too large: its rows exceed 2 GB", width, height,
                    int(format));
}

int64_t Clamp(int64_t v, int64_t low, int64_t high)
{
    return v < low ? low : (v > high ? high : v);
}

// The source viewed upside down.
ImageReference UpsideDown(const ImageReference& src)
{
    // Starts at the last row and steps backwards, so row 0 of the view is the bottom row and no
    // pixel moves. The source needs at least one row.
    return ImageReference(src.GetWidth(), src.GetHeight(), -src.GetRowBytes(), src.GetFormat(),
                          src.GetRowPtr(src.GetHeight() - 1));
}
} // namespace

ImageReference::ImageReference(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* data)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes), m_Image(static_cast<uint8_t*>(data))
{
    // Negative row bytes are accepted here, as upside-down views depend on them.
    if (!CarriesPixels(width, height, format))
        m_Image = nullptr;
}

ImageReference ImageReference::ClipImage(int32_t x, int32_t y, int32_t width, int32_t height) const
{
    if (m_Image == nullptr)
        return ImageReference(0, 0, 0, m_Format, nullptr);
    // Worked out in 64 bits so that position plus size cannot overflow. In an image 10 wide, x = 8
    // with width 5 leaves 2 columns, while x = -3 with width 5 becomes columns 0 to 4.
    const int64_t clippedX = Clamp(x, 0, m_Width);
    const int64_t clippedY = Clamp(y, 0, m_Height);
    const int64_t clippedWidth = Clamp(clippedX + width, 0, m_Width) - clippedX;
    const int64_t clippedHeight = Clamp(clippedY + height, 0, m_Height) - clippedY;
    // May point just past the image when nothing remains; the size is then 0 and the constructor
    // turns the pointer into null.
    uint8_t* data = m_Image + clippedY * m_RowBytes + clippedX * GetBytesFromTextureFormat(m_Format);
    return ImageReference(int32_t(clippedWidth > 0 ? clippedWidth : 0), int32_t(clippedHeight > 0 ? clippedHeight : 0),
                          m_RowBytes, m_Format, data);
}

void ImageReference::FlipImageY()
{
    // One row, or rows that all share the same address, have nothing to exchange.
    if (m_Image == nullptr || int64_t(m_RowBytes) * (m_Height - 1) == 0)
        return;
    // Rows are swapped whole; every format's pixels are whole elements of a row.
    const size_t bytes = size_t(m_Width) * size_t(GetBytesFromTextureFormat(m_Format));
    uint8_t* top = GetRowPtr(0);
    uint8_t* bottom = GetRowPtr(m_Height - 1);
    for (int32_t pair = 0; pair < m_Height / 2; ++pair)
    {
        // Only pixel bytes are exchanged, so padding between rows stays where it is. With an odd
        // height the middle row is not touched: 5 rows make 2 pairs.
        SwapImageRowBytes(top, bottom, bytes);
        top += m_RowBytes;
        bottom -= m_RowBytes;
    }
}

Image::Image(int32_t width, int32_t height, TextureFormat format)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    const bool rowsFit = PackedRowBytes(width, format, m_RowBytes);
    // Tested before the row size, so a format that carries no pixels is not reported as too large.
    // Size and format stay readable although the data is null.
    if (!CarriesPixels(width, height, format))
        return;
    if (!rowsFit)
    {
        ReportRowsTooLarge(width, height, format);
        return;
    }
    Allocate();
}

Image::~Image()
{
    Release();
}

// Takes the size from the fields, which must already describe an image that carries pixels. Any
// earlier buffer must have been released, or its pointer would be lost; after a failure m_Image is
// still null.
void Image::Allocate()
{
    const size_t pixelBytes = size_t(m_Height) * size_t(m_RowBytes);
    void* data = AllocateWithLabel(pixelBytes + kImageTailGuard, kDefaultMemoryAlignment, kMemNewDelete,
                                   kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (data == nullptr)
    {
        LogReportFormat(kLogModeError, 0, "Could not allocate an image of %d x %d in format %d (%zu bytes)", m_Width,
                        m_Height, int(m_Format), pixelBytes);
        return;
    }
    m_Image = static_cast<uint8_t*>(data);
    // Records the real extent of the buffer, which CopyFrom needs to recognise views into it.
    m_Capacity = pixelBytes + kImageTailGuard;
    // Only the tail is cleared; the pixels themselves start out with undefined contents.
    std::memset(m_Image + pixelBytes, 0, kImageTailGuard);
}

void Image::Release()
{
    FreeWithLabel(m_Image, kMemNewDelete);
    m_Image = nullptr;
    m_Capacity = 0;
}

void Image::ReformatImage(int32_t width, int32_t height, TextureFormat format, bool exactSize)
{
    // Has to be computed before the fields change. It measures the current size, not m_Capacity,
    // so an image that shrank in a kept buffer is allocated anew when it grows again.
    const int64_t oldNeed = int64_t(m_Height) * m_RowBytes + GetBytesFromTextureFormat(m_Format);
    m_Width = width;
    m_Height = height;
    m_Format = format;
    const bool rowsFit = PackedRowBytes(width, format, m_RowBytes);
    if (!rowsFit && CarriesPixels(width, height, format))
        ReportRowsTooLarge(width, height, format);
    // Without pixels to carry no buffer is kept: data stays null unless the
    // size and format can have pixels.
    if (!rowsFit || !CarriesPixels(width, height, format))
    {
        Release();
        return;
    }
    const int64_t newNeed = int64_t(height) * m_RowBytes + GetBytesFromTextureFormat(format);
    // A null pointer here can also come from an earlier failed allocation, which is then tried
    // again.
    if (m_Image == nullptr || newNeed > oldNeed || (exactSize && newNeed != oldNeed))
    {
        // Freeing first means the old and new buffers never exist together, at the price of losing
        // the old contents.
        Release();
        Allocate();
    }
}

void Image::CopyFrom(const ImageReference& source, bool exactSize)
{
    if (&source == this)
        return;
    const uint8_t* sourceData = source.GetImageData();
    // Tests where the view's first row starts. For an upside-down view that is the last row, which
    // still lies inside the buffer.
    if (sourceData != nullptr && m_Image != nullptr && sourceData >= m_Image && sourceData < m_Image + m_Capacity)
    {
        // A view into this image's own pixels would be freed by the reformat.
        Image copy;
        // The pixels move to a temporary with its own buffer, so the second call no longer finds
        // them inside this image and the recursion ends there.
        copy.CopyFrom(source, true);
        CopyFrom(copy, exactSize);
        return;
    }
    // Afterwards both sides agree in size and format, so the blit below is a plain copy of rows. A
    // source with a size but null data gives its size and no pixels.
    ReformatImage(source.GetWidth(), source.GetHeight(), source.GetFormat(), exactSize);
    if (m_Image != nullptr && sourceData != nullptr)
        BlitImage(*this, source, kImageBlitCopy);
}

void BlitImage(const ImageReference& dst, int32_t x, int32_t y, const ImageReference& src, int mode, bool flipY)
{
    if (dst.GetImageData() == nullptr || src.GetImageData() == nullptr)
        return;
    if (x == 0 && y == 0 && mode == kImageBlitHighQuality)
    {
        // The resize reads the source as it lies and flips its result.
        BlitImageHighQuality(src, dst, flipY);
        return;
    }
    // Flipping is done by the view alone; everything below reads its rows in the order they should
    // land.
    const ImageReference source = flipY ? UpsideDown(src) : src;
    if (x != 0 || y != 0)
    {
        // The part of the placed source that lies inside the destination, in 64 bits against
        // overflow. For x = -2, a source 5 wide and a destination 10 wide, left is 0 and right is
        // 3.
        const int64_t left = x > 0 ? x : 0;
        const int64_t bottom = y > 0 ? y : 0;
        const int64_t right = std::min<int64_t>(dst.GetWidth(), int64_t(x) + source.GetWidth());
        const int64_t top = std::min<int64_t>(dst.GetHeight(), int64_t(y) + source.GetHeight());
        if (right <= left || top <= bottom)
            return;
        const int32_t width = int32_t(right - left);
        const int32_t height = int32_t(top - bottom);
        // Skips the columns and rows cut off at the start: in that example left - x = 2 source
        // pixels. Rows are counted in the possibly flipped view.
        uint8_t* from =
            source.GetRowPtr(int32_t(bottom - y)) + (left - x) * GetBytesFromTextureFormat(source.GetFormat());
        uint8_t* to = dst.GetRowPtr(int32_t(bottom)) + left * GetBytesFromTextureFormat(dst.GetFormat());
        // Both views now have the same size, so copy mode converts the format if needed and never
        // scales.
        BlitImageConvert(ImageReference(width, height, source.GetRowBytes(), source.GetFormat(), from),
                         ImageReference(width, height, dst.GetRowBytes(), dst.GetFormat(), to), kImageBlitCopy);
        return;
    }
    switch (mode)
    {
    case kImageBlitCopy:
    case kImageBlitNearest:
    case kImageBlitBilinear:
        BlitImageConvert(source, dst, mode);
        break;
    // An unknown mode leaves the destination as it was.
    default:
        break;
    }
}

void BlitImage(const ImageReference& dst, const ImageReference& src, int mode)
{
    BlitImage(dst, 0, 0, src, mode, false);
}

void BlitImageAt(const ImageReference& dst, int32_t x, int32_t y, const ImageReference& src)
{
    BlitImage(dst, x, y, src, kImageBlitCopy, false);
}

uint64_t CalculateImageSize(int32_t width, int32_t height, TextureFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    const uint64_t w = uint64_t(width);
    const uint64_t h = uint64_t(height);
    // Block formats hold whole blocks, however little of the last one the
    // image covers: readers decode block by block. Below one block the
    // block is the size.
    auto blocks = [&](uint64_t across, uint64_t down) { return ((w + across - 1) / across) * ((h + down - 1) / down); };
    // Partial blocks count in full: 5 x 5 pixels in 4 x 4 blocks are 2 x 2 blocks, or 32 bytes at
    // 8 bytes each.
    switch (format)
    {
    case 10:
    case 26:
    case 34:
    case 35:
    case 41:
    case 42:
    case 45:
    case 46:
    case 60:
        return blocks(4, 4) * 8;
    case 11:
    case 12:
    case 24:
    case 25:
    case 27:
    case 36:
    case 43:
    case 44:
    case 47:
    case 48:
    case 54:
    case 61:
        return blocks(4, 4) * 16;
    // PVRTC in its least units: 16 x 8 pixels at 2 bits, 8 x 8 at 4 bits.
    case 30:
    case 31:
        // 16 x 8 pixels at 2 bits are 2 x 2 blocks of 8 bytes, which matches the smallest grid the
        // PVRTC decoder reads.
        return blocks(16, 8) * 32;
    case 32:
    case 33:
        return blocks(8, 8) * 32;
    case 21:
        return w * h * 2;
    case 49:
    case 55:
        return blocks(5, 5) * 16;
    case 50:
    case 56:
        return blocks(6, 6) * 16;
    case 51:
    case 57:
        return blocks(8, 8) * 16;
    case 52:
    case 58:
        return blocks(10, 10) * 16;
    case 53:
    case 59:
        return blocks(12, 12) * 16;
    default:
        // Without the 32-bit row product: a wide row does not wrap.
        return h * w * uint64_t(GetBytesFromTextureFormat(format));
    }
}

namespace
{
int32_t MipSide(int32_t side, int32_t level)
{
    // Shifting a 32-bit value by 32 or more is undefined, hence the limit on level. A side of 5
    // runs 5, 2, 1 and then stays at 1.
    const int32_t shifted = level < 31 ? side >> level : 0;
    return shifted > 1 ? shifted : 1;
}
} // namespace

uint64_t CalculateMipMapsSize(int32_t width, int32_t height, TextureFormat format, int32_t mipCount)
{
    if (width <= 0 || height <= 0 || mipCount <= 0)
        return 0;
    uint64_t total = 0;
    // Bounds the loop for very large counts: of 40 levels 32 are added one by one and the other 8
    // by a multiplication.
    const int32_t walked = mipCount < 32 ? mipCount : 32;
    // Each level is rounded up to whole blocks separately. A 4 x 4 image with 16-byte blocks takes
    // 16 bytes for each of its three levels, 48 in all.
    for (int32_t level = 0; level < walked; ++level)
        total += CalculateImageSize(MipSide(width, level), MipSide(height, level), format);
    // Every level from 31 on is 1 x 1.
    if (mipCount > walked)
        total += uint64_t(mipCount - walked) * CalculateImageSize(1, 1, format);
    return total;
}

uint64_t CalculateMipMapsSize(int32_t width, int32_t height, TextureFormat format)
{
    return CalculateMipMapsSize(width, height, format, MipLevelCount(width, height, 1));
}

uint64_t CalculateMipLevelSize(int32_t width, int32_t height, TextureFormat format, int32_t level)
{
    // A negative level has no size and would be an undefined shift in MipSide.
    if (level < 0)
        return 0;
    return CalculateImageSize(MipSide(width, level), MipSide(height, level), format);
}
