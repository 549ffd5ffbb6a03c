/*
 * Produces the stored bytes of texture objects and makes textures from PNG data or from a formula.
 * Writing runs the object's own VirtualTransfer into memory, and the same transfer run on a tree
 * builder yields the type tree, so bytes and description follow one field order. For big-endian
 * output the pixels are swapped by their format and the remaining fields along that tree. The seed
 * builder creates small textures, fills them with a fixed pattern, writes them and destroys them.
 */
#include "tools/DataBuilder/TextureWriter.h"

#include "Runtime/Graphics/RenderTexture/Cubemap.h"
#include "Runtime/Graphics/RenderTexture/CubemapArray.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Serialization/TypeTree.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include <png.h>

namespace
{
// The pixel bytes a texture writes and their format.
uint8_t* PixelBytes(Object& object, size_t& size, int32_t& format)
{
    // Size and format stay zero whenever the result is null. Cubemaps also take the branch below,
    // since they derive from Texture2D.
    size = 0;
    format = 0;
    if (auto* texture = dynamic_cast<Texture2D*>(&object))
    {
        SharedTextureData* record = texture->GetTextureData();
        if (record == nullptr || record->GetData().empty())
            return nullptr;
        size = record->GetData().size();
        format = record->GetFormat();
        return record->GetDataPtr();
    }
    // Arrays and volumes keep their pixels as they are in either order.
    return nullptr;
}
} // namespace

// The pixels are swapped inside the texture itself, so during a big-endian write the object
// briefly holds swapped data and must not be read elsewhere. The second swap restores it before
// the function returns.
std::vector<uint8_t> WriteTextureBytes(Object& texture, bool bigEndian)
{
    size_t size = 0;
    int32_t format = 0;
    uint8_t* pixels = PixelBytes(texture, size, format);
    // The pixels go out in the file's order and come back afterwards.
    if (bigEndian)
        SwapTextureImageBytes(pixels, size, format);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCacheWriter().Begin(cacher);
    texture.VirtualTransfer(writer);
    // Completes the cached writing before the bytes are copied out below.
    writer.GetCacheWriter().CompleteWriting();
    if (bigEndian)
        SwapTextureImageBytes(pixels, size, format);
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    // The tree is built from this same object, so it matches the fields just written. It serves
    // the byte order of the fields, while the pixels were already swapped by format.
    if (bigEndian)
        SwapObjectDataByteOrder(*BuildTextureTypeTree(texture), out);
    return out;
}

std::shared_ptr<TypeTree> BuildTextureTypeTree(Object& texture)
{
    auto tree = std::make_shared<TypeTree>();
    TypeTreeBuilder builder(*tree, kNoTransferOptions);
    texture.VirtualTransfer(builder);
    return tree;
}

namespace
{
// A repeatable pattern that wraps at 256: with seed 3 the bytes start 3, 16, 29, and byte 20 is 3
// + 260 = 263, stored as 7. As 13 is odd, 256 bytes pass before it repeats.
void FillPattern(uint8_t* data, size_t size, uint8_t seed)
{
    for (size_t i = 0; i < size; ++i)
        data[i] = uint8_t(seed + i * 13);
}

// CubemapArray is made by its own Create, the other classes through their registered type. The
// caller owns the result and ends it with DestroySingleObject.
template <class T> T* NewTexture(const char* name)
{
    Object* object = nullptr;
    if constexpr (std::is_same_v<T, CubemapArray>)
        object = CubemapArray::Create(kMemBaseObject);
    else
        object = CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    T* texture = static_cast<T*>(object);
    texture->Reset();
    texture->SetName(name);
    return texture;
}
} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildTextureSeeds()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    // Takes over the texture: it is destroyed once its seeds are written, so the pointer must not
    // be used after the call. The pattern replaces whatever pixels InitTexture left.
    auto add2D = [&](const char* name, Texture2D* texture, bool bothOrders)
    {
        if (SharedTextureData* record = texture->GetTextureData(); record != nullptr && !record->GetData().empty())
            FillPattern(record->GetDataPtr(), record->GetData().size(), 3);
        seeds.emplace_back(name, WriteTextureBytes(*texture));
        if (bothOrders)
            seeds.emplace_back(std::string(name) + "-big-endian", WriteTextureBytes(*texture, true));
        DestroySingleObject(texture);
    };
    Texture2D* mipped = NewTexture<Texture2D>("Mipped");
    mipped->InitTexture(8, 4, kTexFormatRGBA32, kTexture2DMipMaps, 2, -1, 0);
    add2D("texture2d-rgba32-mips", mipped, true);
    // Sides of 6 are no power of two, and the 16-bit pixels make the big-endian seed differ in its
    // pixel data too.
    Texture2D* rgb565 = NewTexture<Texture2D>("Rgb565");
    rgb565->InitTexture(6, 6, kTexFormatRGB565, 0, 1, 1, 0);
    add2D("texture2d-rgb565-npot", rgb565, true);
    // Not readable, with a stream record beside its pixels.
    Texture2D* streamed = NewTexture<Texture2D>("Streamed");
    streamed->InitTexture(16, 16, kTexFormatAlpha8, 0, 1, 1, 0);
    streamed->SetIsReadable(false);
    // The record gives offset 64 and size 256, the latter being the byte count of 16 x 16 one-byte
    // pixels.
    streamed->GetStreamData() = StreamingInfo{64, 256, core::string("sheet.resS")};
    add2D("texture2d-stream-record", streamed, false);
    Cubemap* cube = NewTexture<Cubemap>("Cube");
    cube->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DMipMaps, 6, -1, 0);
    add2D("cubemap-rgba32", cube, false);

    // For the classes that hold their pixels in a buffer of their own. They get one byte order
    // only, and like add2D this destroys the texture.
    auto addBuffered = [&](const char* name, BufferedTexture* texture)
    {
        if (texture->GetPixelData() != nullptr)
            FillPattern(texture->GetPixelData(), size_t(texture->GetDataSize()), 7);
        seeds.emplace_back(name, WriteTextureBytes(*texture));
        DestroySingleObject(texture);
    };
    Texture2DArray* array = NewTexture<Texture2DArray>("Array");
    array->InitTexture(4, 2, 3, kTexFormatRGBA32, true);
    addBuffered("texture2darray-rgba32", array);
    Texture3D* volume = NewTexture<Texture3D>("Volume");
    volume->InitTexture(4, 4, 2, kTexFormatRGB565, true);
    addBuffered("texture3d-rgb565", volume);
    CubemapArray* cubes = NewTexture<CubemapArray>("Cubes");
    cubes->InitTexture(2, 2, 2, kTexFormatAlpha8, false);
    addBuffered("cubemaparray-alpha8", cubes);

    // Shape 8 x 8 (7, 7 << 6), depth 2, format 5; offset 16; then pixels.
    std::vector<uint8_t> resource(16 + 1024);
    // Each part of the shape is stored less one: 7 + 448 + 4096 + 262144 = 266695. The four words
    // take 16 bytes, which is the offset they name for the pixels.
    const uint32_t words[4] = {7u | (7u << 6) | (1u << 12) | (4u << 16), 16, 256, 0};
    std::memcpy(resource.data(), words, sizeof(words));
    FillPattern(resource.data() + 16, 1024, 11);
    seeds.emplace_back("resource-file-8x8", resource);
    return seeds;
}

// The outputs are assigned only after the whole image has decoded, so a failure leaves the
// caller's values as they were.
bool DecodePNG(const std::vector<uint8_t>& png, int32_t& width, int32_t& height, std::vector<uint8_t>& rgba)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (png.empty() || !png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return false;
    // Must be set between the two read calls: it selects the conversion to four 8-bit channels,
    // and the size and stride macros below compute from it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A negative stride stores the bottom row first.
    const png_int_32 stride = -png_int_32(PNG_IMAGE_ROW_STRIDE(image));
    // The start of the buffer is passed even with a negative stride; libpng finds the last row
    // itself. A 3-pixel-wide image has a stride of -12.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), stride, nullptr))
    {
        png_image_free(&image);
        return false;
    }
    width = int32_t(image.width);
    height = int32_t(image.height);
    rgba.swap(pixels);
    return true;
}

Texture2D* MakeTextureFromPNG(const std::vector<uint8_t>& png, const char* name, bool mipMaps, bool readable)
{
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    if (!DecodePNG(png, width, height, rgba))
        return nullptr;
    Texture2D* texture = NewTexture<Texture2D>(name);
    if (!texture->InitTexture(width, height, kTexFormatRGBA32, mipMaps ? uint32_t(kTexture2DMipMaps) : 0u, 1, -1, 0))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    // Fills the base level only, width x height x 4 bytes. The smaller levels are derived from it,
    // so RebuildMipMap has to follow this copy.
    std::memcpy(texture->GetTextureData()->GetDataPtr(), rgba.data(), rgba.size());
    if (mipMaps)
        texture->RebuildMipMap();
    texture->SetIsReadable(readable);
    return texture;
}

Texture2D* MakeSoftCookieTexture()
{
    constexpr int32_t kSide = 32;
    Texture2D* texture = NewTexture<Texture2D>("Soft.psd");
    if (!texture->InitTexture(kSide, kSide, kTexFormatRGBA32, 0u, 1, -1, 0))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    uint8_t* texels = texture->GetTextureData()->GetDataPtr();
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
        {
            // Texel centres mapped to -1..1: x = 0 gives -0.96875 and x = 31 gives 0.96875, so the
            // disc is symmetric and no texel lies exactly at its centre.
            const float dx = (float(x) + 0.5f) / kSide * 2.0f - 1.0f, dy = (float(y) + 0.5f) / kSide * 2.0f - 1.0f;
            // One at the centre, zero from radius 1 outwards; the clamp keeps the corners, which
            // lie beyond that radius, at zero.
            const float falloff = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            uint8_t* texel = texels + (size_t(y) * kSide + x) * 4;
            texel[0] = texel[1] = texel[2] = 255;
            // A smoothstep of the falloff, rounded to the nearest byte. The four middle texels
            // have a falloff of about 0.956 and get alpha 254.
            texel[3] = uint8_t(falloff * falloff * (3.0f - 2.0f * falloff) * 255.0f + 0.5f);
        }
    return texture;
}

// The pixels go to resourcePath now, while storedPath is the name written into the record. On
// success the texture keeps the new stream record.
std::vector<uint8_t> WriteStreamedTextureBytes(Texture2D& texture, const std::string& resourcePath,
                                               const std::string& storedPath)
{
    SharedTextureData* record = texture.GetTextureData();
    if (record == nullptr || record->GetData().empty())
        return {};
    const uint64_t size = uint64_t(record->GetImageSize()) * uint64_t(record->GetImageCount());
    // This mode keeps what the file holds but fails when there is no file, and then the second
    // open creates it.
    std::fstream file(resourcePath, std::ios::binary | std::ios::in | std::ios::out | std::ios::ate);
    if (!file.is_open())
        file.open(resourcePath, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!file.is_open())
        return {};
    file.seekp(0, std::ios::end);
    // The old end of the file is where these pixels begin: after a first texture of 1024 bytes,
    // the next one gets offset 1024.
    const uint64_t offset = uint64_t(file.tellp());
    file.write(reinterpret_cast<const char*>(record->GetData().data()), std::streamsize(size));
    if (!file.good())
        return {};
    // Set only after the write succeeded, and before the transfer, which has to see the new
    // record.
    texture.GetStreamData() = StreamingInfo{uint32_t(offset), uint32_t(size), core::string(storedPath.c_str())};
    return WriteTextureBytes(texture);
}
