/*
 * Copies whole textures, single elements, single mip levels or regions, on the CPU side where both
 * textures keep pixels and on the GPU through the device. Each entry point validates its
 * arguments, then copies the CPU bytes, then issues the device copy, so a rejected call logs an
 * error and returns false before its own device copy. Textures without CPU pixels still get the
 * GPU copy, and without a device the call succeeds with the CPU part alone. An element is an image
 * of a 2D texture, a slice of an array or a depth slice of a volume.
 */
#include "Runtime/Graphics/RenderTexture/TextureCopy.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
// The CPU bytes of one element: where they start, how many bytes lie behind
// that start in the texture's buffer, and their format.
struct ElementData
{
    // Null means there are no CPU bytes to copy; callers then skip the CPU part without reporting
    // an error.
    uint8_t* data = nullptr;
    uint64_t capacity = 0;
    TextureFormat format = kTexFormatNone;
    // For a volume, data is the start of the whole buffer and not of a slice, since where a slice
    // lies depends on the mip level. LocateLevel adds that offset.
    bool volume = false;
};

int32_t MipSize(int32_t side, int32_t mip)
{
    // A side stops at 1 while the other still shrinks: 5 at mip 1 is 2, and 4 at mip 3 would shift
    // to 0 and becomes 1.
    return std::max(side >> mip, 1);
}

// Finds the CPU bytes of one element. The result keeps its null data when the texture holds no
// pixels, when the element lies outside the buffer, or when the texture is none of the three kinds
// below, such as a render texture.
ElementData GetTextureElementData(Texture& texture, int32_t element)
{
    ElementData result;
    if (auto* texture2D = dynamic_cast<Texture2D*>(&texture))
    {
        if (texture2D->GetTextureData() == nullptr)
            return result;
        // Unshare before taking the record and its pointer, because the texture may refer to a
        // different record afterwards. This runs for a source as well as a destination, as the
        // function does not know which one it was given.
        texture2D->UnshareTextureData();
        SharedTextureData& record = *texture2D->GetTextureData();
        const uint64_t imageSize = uint64_t(record.GetImageSize());
        if (record.GetData().empty() || element >= record.GetImageCount())
            return result;
        result.data = record.GetDataPtr() + uint64_t(element) * imageSize;
        result.capacity = std::min<uint64_t>(imageSize, record.GetData().size() - uint64_t(element) * imageSize);
        result.format = texture2D->GetTextureFormat();
    }
    else if (auto* array = dynamic_cast<Texture2DArray*>(&texture))
    {
        if (array->GetPixelData() == nullptr)
            return result;
        const uint64_t offset = uint64_t(element) * array->GetSliceSize();
        if (offset >= array->GetDataSize())
            return result;
        result.data = array->GetPixelData() + offset;
        // The last slice may be cut short by the end of the buffer: with slices of 1000 bytes and
        // 2500 bytes of data, element 2 starts at 2000 and has a capacity of 500.
        result.capacity = std::min(array->GetSliceSize(), array->GetDataSize() - offset);
        result.format = array->GetTextureFormat();
    }
    else if (auto* volume = dynamic_cast<Texture3D*>(&texture))
    {
        if (volume->GetPixelData() == nullptr)
            return result;
        result.data = volume->GetPixelData();
        result.capacity = volume->GetDataSize();
        result.format = volume->GetTextureFormat();
        result.volume = true;
    }
    return result;
}

// The bytes of one mip level of an element, or null when the texture's
// buffer does not hold them. A volume keeps each level whole, so slice e of
// level m lies after the levels before m.
uint8_t* LocateLevel(Texture& texture, const ElementData& element, int32_t elementIndex, int32_t mip,
                     uint64_t& levelSize)
{
    const int32_t width = texture.GetDataWidth();
    const int32_t height = texture.GetDataHeight();
    // Mip levels follow one another inside an element. For 8x8 at 4 bytes a pixel the levels take
    // 256, 64, 16 and 4 bytes, so mip 2 starts at 320 and is 16 long.
    uint64_t offset = CalculateMipMapsSize(width, height, element.format, mip);
    // Set before the returns below, so callers can compare level sizes even when the result is
    // null.
    levelSize = CalculateMipLevelSize(width, height, element.format, mip);
    if (element.volume)
    {
        const int32_t depth = texture.GetImageCount();
        // Depth halves with the mip too, while callers have checked the index only against the
        // full depth. In a volume 8 deep, mip 2 has 2 slices, so index 3 passes their check and is
        // refused here.
        if (elementIndex >= MipSize(depth, mip))
            return nullptr;
        // For a volume of 4x4x4 at 4 bytes a pixel, level 0 takes 256 bytes and a slice of level 1
        // takes 16, so slice 1 of level 1 starts at 272.
        offset =
            Texture3D::GetVolumeSize(mip, width, height, depth, element.format) + uint64_t(elementIndex) * levelSize;
    }
    // The first comparison protects the second: the values are unsigned, and a capacity smaller
    // than the offset would wrap to a huge remainder.
    if (offset > element.capacity || levelSize > element.capacity - offset)
        return nullptr;
    return element.data + offset;
}

bool CheckNotNull(const Texture* src, const Texture* dst)
{
    if (src == nullptr)
    {
        LogReport(kLogModeError, "Graphics.CopyTexture called with null source texture", 0);
        return false;
    }
    if (dst == nullptr)
    {
        LogReport(kLogModeError, "Graphics.CopyTexture called with null destination texture", 0);
        return false;
    }
    return true;
}

bool CheckMipCounts(const Texture& src, const Texture& dst)
{
    if (src.GetMipmapCount() == dst.GetMipmapCount())
        return true;
    LogReportFormat(kLogModeError, src.GetInstanceID(),
                    "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", src.GetMipmapCount(),
                    dst.GetMipmapCount());
    return false;
}

// The whole CPU copy when both textures are of one kind and keep pixels;
// false (logged) when their buffers disagree in size.
bool CopyWholeData(Texture& src, Texture& dst)
{
    uint64_t srcSize = 0;
    uint64_t dstSize = 0;
    uint8_t* from = nullptr;
    uint8_t* to = nullptr;
    uint64_t bytes = 0;
    auto* src2D = dynamic_cast<Texture2D*>(&src);
    auto* dst2D = dynamic_cast<Texture2D*>(&dst);
    if (src2D != nullptr && dst2D != nullptr)
    {
        // Missing pixels on either side are not a failure: true lets CopyTexture go on to the GPU
        // copy.
        if (src2D->GetTextureData() == nullptr || dst2D->GetTextureData() == nullptr ||
            src2D->GetTextureData()->GetData().empty() || dst2D->GetTextureData()->GetData().empty())
            return true;
        // The destination must own its record before it is written, or other textures sharing that
        // record would change too. The source is only read and stays shared.
        dst2D->UnshareTextureData();
        const SharedTextureData& from2D = *src2D->GetTextureData();
        SharedTextureData& to2D = *dst2D->GetTextureData();
        // The size check compares one image, while the copy covers as many bytes as both buffers
        // hold. Two cube maps with images of 100 bytes compare 100 with 100 and copy 600.
        srcSize = uint64_t(from2D.GetImageSize());
        dstSize = uint64_t(to2D.GetImageSize());
        // Every image the two records share: all six faces of cube maps.
        bytes = std::min(from2D.GetData().size(), to2D.GetData().size());
        from = const_cast<uint8_t*>(from2D.GetData().data());
        to = to2D.GetDataPtr();
    }
    else
    {
        BufferedTexture* srcBuffered = nullptr;
        BufferedTexture* dstBuffered = nullptr;
        if (dynamic_cast<Texture2DArray*>(&src) != nullptr && dynamic_cast<Texture2DArray*>(&dst) != nullptr)
        {
            srcBuffered = static_cast<BufferedTexture*>(&src);
            dstBuffered = static_cast<BufferedTexture*>(&dst);
        }
        else if (dynamic_cast<Texture3D*>(&src) != nullptr && dynamic_cast<Texture3D*>(&dst) != nullptr)
        {
            srcBuffered = static_cast<BufferedTexture*>(&src);
            dstBuffered = static_cast<BufferedTexture*>(&dst);
        }
        // Both pointers are set together, so testing the source for null covers the destination as
        // well. Textures of different kinds end here too, with nothing copied on the CPU.
        if (srcBuffered == nullptr || srcBuffered->GetPixelData() == nullptr || dstBuffered->GetPixelData() == nullptr)
            return true;
        srcSize = srcBuffered->GetDataSize();
        dstSize = dstBuffered->GetDataSize();
        bytes = srcSize;
        from = srcBuffered->GetPixelData();
        to = dstBuffered->GetPixelData();
    }
    // For arrays and volumes this is also the bounds check of the copy, since bytes is the
    // source's size.
    if (srcSize != dstSize)
    {
        LogReportFormat(kLogModeError, src.GetInstanceID(),
                        "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are "
                        "incompatible? (srcsize=%i dstsize=%i)",
                        int(srcSize), int(dstSize));
        return false;
    }
    std::memmove(to, from, size_t(bytes));
    return true;
}

// The checks the three element entries share.
bool ValidateElementCopy(const Texture* src, int32_t srcElement, int32_t srcMip, const Texture* dst, int32_t dstElement,
                         int32_t dstMip)
{
    // Has to come first; the checks after it dereference both textures.
    if (!CheckNotNull(src, dst))
        return false;
    // Levels count from 0, so a texture with 5 mips accepts 0 to 4. Elements are ranged the same
    // way below.
    if (srcMip < 0 || srcMip >= src->GetMipmapCount())
    {
        LogReportFormat(kLogModeError, src->GetInstanceID(),
                        "Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)", srcMip,
                        src->GetMipmapCount());
        return false;
    }
    if (dstMip < 0 || dstMip >= dst->GetMipmapCount())
    {
        LogReportFormat(kLogModeError, dst->GetInstanceID(),
                        "Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)", dstMip,
                        dst->GetMipmapCount());
        return false;
    }
    if (srcElement < 0 || srcElement >= src->GetImageCount())
    {
        LogReportFormat(kLogModeError, src->GetInstanceID(),
                        "Graphics.CopyTexture called with invalid source element index (got %i, have %i "
                        "elements/layers)",
                        srcElement, src->GetImageCount());
        return false;
    }
    if (dstElement < 0 || dstElement >= dst->GetImageCount())
    {
        LogReportFormat(kLogModeError, dst->GetInstanceID(),
                        "Graphics.CopyTexture called with invalid destination element index (got %i, have %i "
                        "elements/layers)",
                        dstElement, dst->GetImageCount());
        return false;
    }
    // Copying within one texture is allowed as long as the element or the mip differs; only a copy
    // of a subresource onto itself is refused.
    if (src->GetTextureID() == dst->GetTextureID() && srcElement == dstElement && srcMip == dstMip)
    {
        LogReportFormat(kLogModeError, src->GetInstanceID(),
                        "Graphics.CopyTexture called with identical source and destination element (srcElement %i, "
                        "srcMip %i, dstElement %i, dstMip %i).",
                        srcElement, srcMip, srcElement, srcMip);
        return false;
    }
    return true;
}

// Whether [position, position + size) lies in [0, limit), without overflow.
bool Fits(int32_t position, int32_t size, int32_t limit)
{
    // The sum is taken in 64 bits: 2147483647 + 1 would overflow an int32_t, but here it compares
    // as 2147483648 and fails. The lower bound is not tested, so callers must reject negative
    // values beforehand.
    return int64_t(position) + int64_t(size) <= int64_t(limit);
}

// The CPU half of a region copy, done as far as possible. It returns nothing: when it gives up,
// with or without a warning, CopyTextureRegion still issues the device copy.
void CopyRegionData(Texture& src, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY, int32_t width,
                    int32_t height, Texture& dst, int32_t dstElement, int32_t dstMip, int32_t dstX, int32_t dstY)
{
    const ElementData from = GetTextureElementData(src, srcElement);
    const ElementData to = GetTextureElementData(dst, dstElement);
    if (from.data == nullptr || to.data == nullptr)
        return;
    // Checked on both sides, because either texture may be compressed while the other is not. It
    // is a warning and not an error, as the GPU copy still takes place.
    if (IsCompressedTextureFormat(from.format))
    {
        LogReportFormat(kLogModeWarning, src.GetInstanceID(),
                        "Graphics.CopyTexture with a region will not copy readable texture data for compressed "
                        "formats (source texture format %i)",
                        int(from.format));
        return;
    }
    if (IsCompressedTextureFormat(to.format))
    {
        LogReportFormat(kLogModeWarning, dst.GetInstanceID(),
                        "Graphics.CopyTexture with a region will not copy readable texture data for compressed "
                        "formats (destination texture format %i)",
                        int(to.format));
        return;
    }
    uint64_t srcLevelSize = 0;
    uint64_t dstLevelSize = 0;
    uint8_t* srcLevel = LocateLevel(src, from, srcElement, srcMip, srcLevelSize);
    uint8_t* dstLevel = LocateLevel(dst, to, dstElement, dstMip, dstLevelSize);
    if (srcLevel == nullptr || dstLevel == nullptr)
        return;
    // Wraps the bytes of one level as an image. It uses the data size, as LocateLevel does, so
    // that the row length agrees with the offsets computed there.
    auto levelImage = [](Texture& texture, const ElementData& element, int32_t mip, uint8_t* level)
    {
        const int32_t mipWidth = MipSize(texture.GetDataWidth(), mip);
        const int32_t mipHeight = MipSize(texture.GetDataHeight(), mip);
        return ImageReference(mipWidth, mipHeight, GetRowBytesFromWidthAndFormat(mipWidth, element.format),
                              element.format, level);
    };
    // Both clips use the same width and height, so the two images given to BlitImage cover equal
    // areas. They refer to the textures' own memory, and the blit writes straight into the
    // destination level.
    const ImageReference srcImage = levelImage(src, from, srcMip, srcLevel).ClipImage(srcX, srcY, width, height);
    const ImageReference dstImage = levelImage(dst, to, dstMip, dstLevel).ClipImage(dstX, dstY, width, height);
    BlitImage(dstImage, srcImage, kImageBlitCopy);
}
} // namespace

bool CopyTexture(Texture* src, Texture* dst)
{
    if (!CheckNotNull(src, dst))
        return false;
    // A whole copy needs equal dimension, size, image count and mip count. The element functions
    // do not compare dimensions, so a cube face can go to an array slice through them.
    if (src->GetDimension() != dst->GetDimension())
    {
        LogReportFormat(kLogModeError, src->GetInstanceID(),
                        "Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)",
                        src->GetDimension(), dst->GetDimension());
        return false;
    }
    if (src->GetGPUWidth() != dst->GetGPUWidth() || src->GetGPUHeight() != dst->GetGPUHeight() ||
        src->GetImageCount() != dst->GetImageCount())
    {
        LogReportFormat(kLogModeError, src->GetInstanceID(),
                        "Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)",
                        src->GetGPUWidth(), src->GetGPUHeight(), src->GetImageCount(), dst->GetGPUWidth(),
                        dst->GetGPUHeight(), dst->GetImageCount());
        return false;
    }
    if (!CheckMipCounts(*src, *dst))
        return false;
    if (src->GetTextureID() == dst->GetTextureID())
    {
        LogReport(kLogModeError,
                  "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.",
                  src->GetInstanceID());
        return false;
    }
    // Runs before the device copy, so buffers of different sizes stop the call while the GPU
    // texture is still unchanged.
    if (!CopyWholeData(*src, *dst))
        return false;
    if (GfxDevice* device = GetGfxDevice())
        device->CopyTexture(src->GetTextureID(), dst->GetTextureID());
    return true;
}

bool CopyTextureElement(Texture* src, int32_t srcElement, Texture* dst, int32_t dstElement)
{
    // Validating with mip 0 reports null textures and bad elements before CheckMipCounts
    // dereferences the pointers.
    if (!ValidateElementCopy(src, srcElement, 0, dst, dstElement, 0))
        return false;
    if (!CheckMipCounts(*src, *dst))
        return false;
    // Stops at the first level that fails; levels copied before it keep their new contents.
    for (int32_t mip = 0; mip < src->GetMipmapCount(); ++mip)
        if (!CopyTextureElementMip(src, srcElement, mip, dst, dstElement, mip))
            return false;
    return true;
}

bool CopyTextureElementMip(Texture* src, int32_t srcElement, int32_t srcMip, Texture* dst, int32_t dstElement,
                           int32_t dstMip)
{
    if (!ValidateElementCopy(src, srcElement, srcMip, dst, dstElement, dstMip))
        return false;
    // The levels are compared and not the base sizes, so mip 1 of a 512x512 texture can be copied
    // to mip 0 of a 256x256 one.
    const int32_t srcWidth = MipSize(src->GetGPUWidth(), srcMip);
    const int32_t srcHeight = MipSize(src->GetGPUHeight(), srcMip);
    const int32_t dstWidth = MipSize(dst->GetGPUWidth(), dstMip);
    const int32_t dstHeight = MipSize(dst->GetGPUHeight(), dstMip);
    if (srcWidth != dstWidth || srcHeight != dstHeight)
    {
        LogReportFormat(kLogModeError, src->GetInstanceID(),
                        "Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)", srcWidth, srcHeight,
                        dstWidth, dstHeight);
        return false;
    }
    const ElementData from = GetTextureElementData(*src, srcElement);
    const ElementData to = GetTextureElementData(*dst, dstElement);
    if (from.data != nullptr && to.data != nullptr)
    {
        uint64_t srcSize = 0;
        uint64_t dstSize = 0;
        uint8_t* srcLevel = LocateLevel(*src, from, srcElement, srcMip, srcSize);
        uint8_t* dstLevel = LocateLevel(*dst, to, dstElement, dstMip, dstSize);
        // Equal pixel sizes do not imply equal formats. At 4x4, a format of 4 bytes a pixel needs
        // 64 bytes and one of 2 bytes needs 32, which is refused here before anything is written.
        if (srcSize != dstSize)
        {
            LogReportFormat(kLogModeError, src->GetInstanceID(),
                            "Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are "
                            "incompatible? (srcsize=%i dstsize=%i)",
                            int(srcSize), int(dstSize));
            return false;
        }
        // A level outside its buffer skips the CPU copy alone; the device copy below still runs.
        if (srcLevel != nullptr && dstLevel != nullptr)
            std::memmove(dstLevel, srcLevel, size_t(srcSize));
    }
    if (GfxDevice* device = GetGfxDevice())
        device->CopyTextureElement(src->GetTextureID(), srcElement, srcMip, src->GetMipmapCount(), dst->GetTextureID(),
                                   dstElement, dstMip, dst->GetMipmapCount());
    return true;
}

bool CopyTextureRegion(Texture* src, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY, int32_t srcWidth,
                       int32_t srcHeight, Texture* dst, int32_t dstElement, int32_t dstMip, int32_t dstX, int32_t dstY)
{
    if (!ValidateElementCopy(src, srcElement, srcMip, dst, dstElement, dstMip))
        return false;
    // Zero sizes pass. Negative values must be stopped here because Fits checks the upper bound
    // only.
    if (srcX < 0 || srcY < 0 || srcWidth < 0 || srcHeight < 0 || dstX < 0 || dstY < 0)
    {
        LogReportFormat(kLogModeError, src->GetInstanceID(),
                        "Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY %i, "
                        "srcWidth %i, srcHeight %i, dstX %i, dstY %i)",
                        srcX, srcY, srcWidth, srcHeight, dstX, dstY);
        return false;
    }
    const int32_t srcMipWidth = MipSize(src->GetGPUWidth(), srcMip);
    const int32_t srcMipHeight = MipSize(src->GetGPUHeight(), srcMip);
    if (!Fits(srcX, srcWidth, srcMipWidth) || !Fits(srcY, srcHeight, srcMipHeight))
    {
        LogReportFormat(kLogModeError, src->GetInstanceID(),
                        "Graphics.CopyTexture called with region not fitting in source element (srcX %i, srcY %i, "
                        "srcWidth %i, srcHeight %i, srcMip %i)",
                        srcX, srcY, srcWidth, srcHeight, srcMip);
        return false;
    }
    // The region has one size for both sides, so the source's width and height are tested against
    // the destination level as well.
    if (!Fits(dstX, srcWidth, MipSize(dst->GetGPUWidth(), dstMip)) ||
        !Fits(dstY, srcHeight, MipSize(dst->GetGPUHeight(), dstMip)))
    {
        LogReportFormat(kLogModeError, src->GetInstanceID(),
                        "Graphics.CopyTexture called with region not fitting in destination element (dstX %i, dstY "
                        "%i, srcWidth %i, srcHeight %i, dstMip %i)",
                        dstX, dstY, srcWidth, srcHeight, dstMip);
        return false;
    }
    // srcX and srcY need no test: the region already fits the source, so a width equal to the
    // level's leaves 0 as the only possible srcX, and likewise for the height.
    const bool wholeLevel = srcWidth == srcMipWidth && srcHeight == srcMipHeight && dstX == 0 && dstY == 0;
    if (src->IsDepthTexture() && !wholeLevel)
    {
        LogReport(kLogModeError,
                  "Graphics.CopyTexture called with depth resource with region not fitting whole subresource",
                  src->GetInstanceID());
        return false;
    }
    CopyRegionData(*src, srcElement, srcMip, srcX, srcY, srcWidth, srcHeight, *dst, dstElement, dstMip, dstX, dstY);
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return true;
    // A depth source that gets this far covers its whole level, so it is sent as an element copy,
    // which takes no coordinates.
    if (src->IsDepthTexture())
        device->CopyTextureElement(src->GetTextureID(), srcElement, srcMip, src->GetMipmapCount(), dst->GetTextureID(),
                                   dstElement, dstMip, dst->GetMipmapCount());
    else
        // The destination's mip count is the pass-through last value: the
        // device reads the destination x and y right after the mip.
        device->CopyTextureRegion(src->GetTextureID(), srcElement, srcMip, src->GetMipmapCount(), srcX, srcY, srcWidth,
                                  srcHeight, dst->GetTextureID(), dstElement, dstMip, dstX, dstY,
                                  dst->GetMipmapCount());
    return true;
}
