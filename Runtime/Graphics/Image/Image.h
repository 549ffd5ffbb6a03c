#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"

#include <cstddef>
#include <cstdint>

// A rectangle of pixels that somebody else owns. Row r starts at
// data + r x rowBytes; rowBytes is negative for a view that walks the rows
// backwards. Data is null unless width > 0, height > 0 and the format is one
// that images carry pixels in (IsPlainTextureFormat); every operation treats
// null data as nothing to do.
class ImageReference
{
public:
    // Bits of ClearImage's mask.
    enum ClearMask
    {
        kClearColor = 1,
        kClearAlpha = 2,
        kClearAll = 3,
    };

    ImageReference() = default;
    // Note the order: width, height, rowBytes, format, data.
    ImageReference(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* data);

    TextureFormat GetFormat() const { return m_Format; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Image; }
    uint8_t* GetRowPtr(int32_t row) const { return m_Image + ptrdiff_t(row) * m_RowBytes; }

    // A sub-rectangle: x and y are clamped into the image, and the size cut
    // to what remains (a negative x keeps the requested width from column 0).
    ImageReference ClipImage(int32_t x, int32_t y, int32_t width, int32_t height) const;
    // Reverses the order of the rows in place.
    void FlipImageY();
    // Sets the masked channels of every pixel (kClearColor: R, G and B,
    // kClearAlpha: A); half and float formats are refused.
    void ClearImage(const ColorRGBA32& color, int clearMask = kClearAll);

protected:
    TextureFormat m_Format = kTexFormatNone;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowBytes = 0;
    uint8_t* m_Image = nullptr;
};

// An image that owns its pixels: packed rows (rowBytes = width x bytes per
// pixel), 16-byte aligned, with a zeroed 16-byte tail behind the last row so
// samplers may read one pixel past a row's end.
class Image : public ImageReference
{
public:
    Image() = default;
    Image(int32_t width, int32_t height, TextureFormat format);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // New size and format. The buffer is kept (contents reinterpreted) unless
    // the new size needs more, or exactSize is set and the need differs.
    void ReformatImage(int32_t width, int32_t height, TextureFormat format, bool exactSize = false);
    // Takes the source's size and format and copies its pixels.
    void CopyFrom(const ImageReference& source, bool exactSize = false);

private:
    void Allocate();
    void Release();

    // Bytes allocated at data (pixels and tail); a kept buffer may be larger
    // than the current size needs.
    size_t m_Capacity = 0;
};

enum ImageBlitMode
{
    kImageBlitCopy = 0,
    kImageBlitNearest = 1,
    kImageBlitBilinear = 2,
    kImageBlitHighQuality = 3,
};

// Copies, converts and scales the source into the destination (whose pixels
// are written). With a position other than (0, 0) the source is placed there
// and copied without scaling, whatever the mode. flipY reads the source
// upside down.
void BlitImage(const ImageReference& dst, int32_t x, int32_t y, const ImageReference& src, int mode, bool flipY);
void BlitImage(const ImageReference& dst, const ImageReference& src, int mode = kImageBlitCopy);
void BlitImageAt(const ImageReference& dst, int32_t x, int32_t y, const ImageReference& src);

// Bytes of one image in a format, compressed formats included; 0 for a
// non-positive side.
uint64_t CalculateImageSize(int32_t width, int32_t height, TextureFormat format);
// Bytes of the first mipCount levels, or of the full chain.
uint64_t CalculateMipMapsSize(int32_t width, int32_t height, TextureFormat format, int32_t mipCount);
uint64_t CalculateMipMapsSize(int32_t width, int32_t height, TextureFormat format);
uint64_t CalculateMipLevelSize(int32_t width, int32_t height, TextureFormat format, int32_t level);
