#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/ThreadSharedObject.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"

#include <cstdint>

// The pixel bytes of a 2D texture, shared by the texture and its pending
// uploads: imageCount images one after another, each imageSize bytes with its
// whole mip chain. Created with a count of 1; the last Release frees it.
class SharedTextureData : public ThreadSharedObject<SharedTextureData>
{
public:
    // Construction options.
    static constexpr uint32_t kAllocate = 1u << 0;
    // With kAllocate: the bytes are set to 0xCD so that unwritten pixels show.
    static constexpr uint32_t kFill = 1u << 1;
    static constexpr uint8_t kFillByte = 0xCD;

    // The extra property belongs to the creating texture. With kAllocate the
    // bytes are imageSize × imageCount plus one pixel of the format (none for
    // block-compressed formats).
    SharedTextureData(MemLabel label, int32_t width, int32_t height, TextureFormat format, int64_t imageSize,
                      int32_t imageCount, int32_t extraProperty, uint32_t options);

    // Image i, mip level m; false for a block without bytes, for a
    // block-compressed format and for an image or level outside the block.
    bool GetImageReference(int32_t image, int32_t mipLevel, ImageReference& out) const;
    // Empty on failure.
    ImageReference GetImageReference(int32_t image, int32_t mipLevel) const;

    const dynamic_array<uint8_t>& GetData() const { return m_Data; }
    uint8_t* GetDataPtr() { return m_Data.data(); }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    int64_t GetImageSize() const { return m_ImageSize; }
    int32_t GetImageCount() const { return m_ImageCount; }
    int32_t GetExtraProperty() const { return m_ExtraProperty; }

private:
    friend class ThreadSharedObject<SharedTextureData>;
    ~SharedTextureData() = default;

    dynamic_array<uint8_t> m_Data;
    int32_t m_Width;
    int32_t m_Height;
    TextureFormat m_Format;
    int64_t m_ImageSize;
    int32_t m_ImageCount;
    int32_t m_ExtraProperty;
};

// The record the texture upload path fills for the device.
struct TextureUploadDescription
{
    const uint8_t* data;
    int64_t imageSize;
    int32_t width;
    int32_t height;
    int32_t mipCount;
    TextureFormat format;
    int32_t imageCount;
};

void ClearUploadDescription(TextureUploadDescription& description);
// Image i, mip level m of the described bytes; the caller vouches for them.
ImageReference GetUploadImageReference(const TextureUploadDescription& description, int32_t image, int32_t mipLevel);

// A float colour in the shared-exponent format: 9-bit mantissas for red
// (bits 0-8), green (9-17) and blue (18-26) and a 5-bit exponent of bias 15
// (27-31). Channels clamp to [0, 65408]; negative ones and NaN become 0.
uint32_t EncodeRGB9E5(float r, float g, float b);
