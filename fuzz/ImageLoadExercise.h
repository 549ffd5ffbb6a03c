#pragma once

#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/ImageLoading.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"

#include <cstdint>
#include <cstdlib>

// Outside bytes as a PNG or JPEG loaded into a new texture and into 8 x 8
// textures that already have storage (in the formats PNG and JPEG load
// into, so the decode goes into the storage they have). Whatever the bytes,
// the load answers true and the texture's pixels lie inside its record.
namespace imageloadfuzz
{
// The engine takes images up to 16384 x 16384; a fuzzer's memory limit
// does not, so larger announced sizes stop at the header here.
constexpr uint64_t kMaxFuzzedPixels = uint64_t(1024) * 1024;

inline void Check(bool holds)
{
    if (!holds)
        std::abort();
}

inline bool Affordable(const uint8_t* data, size_t size)
{
    if (size == 0 || (data[0] != 0xFF && data[0] != 0x89))
        return true;
    if (data[0] == 0xFF)
    {
        JpegDecoder decoder(data, size);
        return decoder.IsFailed() || uint64_t(decoder.GetWidth()) * decoder.GetHeight() <= kMaxFuzzedPixels;
    }
    PngDecoder decoder(data, size);
    return decoder.IsFailed() || uint64_t(decoder.GetWidth()) * decoder.GetHeight() <= kMaxFuzzedPixels;
}

inline void CheckInside(const Texture2D& texture)
{
    const SharedTextureData* record = texture.GetTextureData();
    if (record == nullptr)
        return;
    Check(CalculateImageSize(texture.GetDataWidth(), texture.GetDataHeight(), texture.GetTextureFormat()) <=
          record->GetData().size());
}

inline void LoadInto(const uint8_t* data, size_t size, int side, TextureFormat format, bool markNonReadable)
{
    auto* texture =
        static_cast<Texture2D*>(CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    if (side > 0)
        Check(texture->InitTexture(side, side, format, 0, 1, -1, 0));
    Check(LoadImageIntoTexture(*texture, data, size, 0, markNonReadable));
    CheckInside(*texture);
    DestroySingleObject(texture);
}

inline void ExerciseImageLoad(const uint8_t* data, size_t size)
{
    if (!Affordable(data, size))
        return;
    LoadInto(data, size, 0, kTexFormatNone, false);
    LoadInto(data, size, 8, kTexFormatARGB32, true);
    LoadInto(data, size, 8, kTexFormatRGB24, false);
}
} // namespace imageloadfuzz
