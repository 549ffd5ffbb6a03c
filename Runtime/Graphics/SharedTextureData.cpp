/*
 * Lays out texture pixels as consecutive images, each with its own mip chain, and hands out
 * references to single mip levels. The shared block checks image and level against its own size
 * first, while the upload path trusts its description; both then use the same offset calculation.
 * A separate encoder packs a float colour into 32 bits with a shared exponent.
 */
#include "Runtime/Graphics/SharedTextureData.h"

#include "Runtime/Graphics/Texture/TextureFormatRules.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
ImageReference MipReference(uint8_t* data, int32_t width, int32_t height, TextureFormat format, int64_t imageSize,
                            int32_t image, int32_t mipLevel)
{
    // Shifting a 32-bit value by 32 or more is undefined, hence the cap at 31. The lower bound of
    // 1 covers narrow textures: 8 × 2 at level 2 is 2 × 1.
    const int32_t shift = std::min(mipLevel, 31);
    const int32_t mipWidth = std::max(1, width >> shift);
    const int32_t mipHeight = std::max(1, height >> shift);
    // Skips the whole images before this one, then the larger levels of its own chain. For 8 × 8
    // at 4 bytes a pixel, level 2 begins 256 + 64 = 320 bytes into the image.
    const uint64_t offset =
        uint64_t(image) * uint64_t(imageSize) + CalculateMipMapsSize(width, height, format, mipLevel);
    return ImageReference(mipWidth, mipHeight, GetRowBytesFromWidthAndFormat(mipWidth, format), format, data + offset);
}
} // namespace

SharedTextureData::SharedTextureData(MemLabel label, int32_t width, int32_t height, TextureFormat format,
                                     int64_t imageSize, int32_t imageCount, int32_t extraProperty, uint32_t options)
    : ThreadSharedObject<SharedTextureData>(label), m_Data(label), m_Width(width), m_Height(height), m_Format(format),
      m_ImageSize(imageSize), m_ImageCount(imageCount), m_ExtraProperty(extraProperty)
{
    if ((options & kAllocate) == 0 || imageSize < 0 || imageCount < 0)
        return;
    const uint64_t size = uint64_t(imageSize) * uint64_t(imageCount) + uint64_t(GetTextureFormatPadding(format));
    m_Data.resize(size);
    // One memset: the element-wise fill took longer than the rest of a font
    // texture's rebuild.
    if ((options & kFill) != 0 && !m_Data.empty())
        std::memset(m_Data.data(), kFillByte, m_Data.size());
}

bool SharedTextureData::GetImageReference(int32_t image, int32_t mipLevel, ImageReference& out) const
{
    if (m_Data.empty() || IsCompressedTextureFormat(m_Format))
        return false;
    // Only references inside the image's own mips are handed out.
    if (image < 0 || image >= m_ImageCount || mipLevel < 0 || m_Width <= 0 || m_Height <= 0)
        return false;
    // The level count is mipLevel + 1 because the requested level must fit too, not only those
    // before it. The second test stops a reference from reaching past the bytes really allocated.
    if (CalculateMipMapsSize(m_Width, m_Height, m_Format, mipLevel + 1) > uint64_t(m_ImageSize) ||
        uint64_t(image + 1) * uint64_t(m_ImageSize) > m_Data.size())
        return false;
    out = MipReference(const_cast<uint8_t*>(m_Data.data()), m_Width, m_Height, m_Format, m_ImageSize, image, mipLevel);
    return true;
}

ImageReference SharedTextureData::GetImageReference(int32_t image, int32_t mipLevel) const
{
    ImageReference out;
    // On failure out is left as constructed, which is the empty reference the caller gets.
    GetImageReference(image, mipLevel, out);
    return out;
}

void ClearUploadDescription(TextureUploadDescription& description)
{
    description.data = nullptr;
    description.imageSize = 0;
    description.width = 0;
    description.height = 0;
    description.mipCount = 0;
    description.format = kTexFormatNone;
    description.imageCount = 0;
}

ImageReference GetUploadImageReference(const TextureUploadDescription& description, int32_t image, int32_t mipLevel)
{
    return MipReference(const_cast<uint8_t*>(description.data), description.width, description.height,
                        description.format, description.imageSize, image, std::max(mipLevel, 0));
}

uint32_t EncodeRGB9E5(float r, float g, float b)
{
    static constexpr float kMax = 65408.0f; // (511 / 512) × 2^16
    auto clampChannel = [](float c) { return c > 0.0f ? std::min(c, kMax) : 0.0f; };
    const float red = clampChannel(r);
    const float green = clampChannel(g);
    const float blue = clampChannel(b);
    const float largest = std::max(red, std::max(green, blue));

    uint32_t bits;
    std::memcpy(&bits, &largest, 4);
    // The exponent is read from the float's own bits, which gives floor(log2) for normal values.
    // Zero reads as -127 and is raised to -16, so the stored field, exponent + 16, starts at 0.
    const int32_t exponent = std::max(-16, int32_t((bits >> 23) & 0xFF) - 127);
    double scale = std::ldexp(1.0, exponent - 8);
    int32_t shared = exponent;
    // Rounding can push the largest mantissa to 512, one more than 9 bits hold. For 1.9999 the
    // scale is 1/256 and the mantissa rounds to 512; doubling the scale makes it 256 with the
    // exponent one higher. The clamp value gives exactly 511 at exponent 15, so the field never
    // passes 31.
    if (std::floor(double(largest) / scale + 0.5) == 512.0)
    {
        scale *= 2.0;
        ++shared;
    }
    const uint32_t rm = uint32_t(std::floor(double(red) / scale + 0.5));
    const uint32_t gm = uint32_t(std::floor(double(green) / scale + 0.5));
    const uint32_t bm = uint32_t(std::floor(double(blue) / scale + 0.5));
    // For (1, 0, 0) the exponent is 0 and the scale 1/256, so red stores 256 and the exponent
    // field 16.
    return rm | (gm << 9) | (bm << 18) | (uint32_t(shared + 16) << 27);
}
