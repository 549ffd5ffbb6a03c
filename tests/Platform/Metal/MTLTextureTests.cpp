/*
 * Drives Metal textures on top of OpenGL ES: creation from descriptors, uploads with
 * replaceRegion, reads with getBytes, and sampling through ReadTexels. Most tests put known texels
 * in, by a clear or an upload, and compare what comes back with bytes worked out on the CPU.
 * TexelPattern supplies repeatable texels from a seed, so expected data can be generated again
 * instead of stored. Buffers are filled with a marker byte before a read, which shows both padding
 * that must stay untouched and calls that must do nothing. Compressed formats are checked against
 * the engine's software decoders instead, since their blocks cannot be read back.
 */
#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLPixelFormat.h"
#include "Platform/Metal/MTLRenderCommandEncoder.h"
#include "Platform/Metal/MTLRenderPassDescriptor.h"
#include "Platform/Metal/MTLTexture.h"
#include "Runtime/Core/Math/Half.h"
#include "Runtime/Graphics/Image/DecompressETC.h"
#include "Runtime/Graphics/Image/DecompressPVRTC.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/MetalTestDevice.h"

#include <GLES3/gl32.h>
#include <astcenc.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using namespace metal;

// Adds nothing to its base; it gives these tests a suite name of their own.
class MetalTextureTest : public MetalQueueTest
{
};

// Walks the texture kinds and checks that each property given in the descriptor is reported by the
// texture, then checks serial numbers and descriptor copies.
TEST_F(MetalTextureTest, DescriptorsMakeTexturesOfTheirKindsSizesAndLevels)
{
    struct Case
    {
        const char* name;
        MTLTextureType type;
        MTLPixelFormat format;
        // The last field serves two purposes: it is the depth of a 3D texture and the layer count
        // of a 2D array, and 1 for the other kinds.
        NSUInteger width, height, levels, depthOrLayers;
        uint32_t target;
    };
    // The 2D case asks for a full mip chain: 64 x 32 halves through 32, 16, 8, 4, 2 and 1 on its
    // longer side, which makes 7 levels.
    const Case cases[] = {
        {"2D", MTLTextureType2D, MTLPixelFormatRGBA8Unorm, 64, 32, 7, 1, GL_TEXTURE_2D},
        {"2D array", MTLTextureType2DArray, MTLPixelFormatRGBA16Float, 16, 16, 1, 3, GL_TEXTURE_2D_ARRAY},
        {"cube", MTLTextureTypeCube, MTLPixelFormatBGRA8Unorm, 8, 8, 4, 1, GL_TEXTURE_CUBE_MAP},
        {"3D", MTLTextureType3D, MTLPixelFormatR32Float, 8, 4, 2, 5, GL_TEXTURE_3D},
        {"depth", MTLTextureType2D, MTLPixelFormatDepth32Float, 16, 16, 1, 1, GL_TEXTURE_2D},
        {"stencil", MTLTextureType2D, MTLPixelFormatStencil8, 16, 16, 1, 1, GL_TEXTURE_2D},
    };
    for (const Case& c : cases)
    {
        StrongRef<MTLTextureDescriptor> descriptor =
            NewTextureDescriptor(c.format, c.width, c.height, c.type, c.levels, c.depthOrLayers);
        descriptor->setUsage(MTLTextureUsageRenderTarget | MTLTextureUsageShaderRead);
        StrongRef<MTLTexture> texture = m_Device->newTextureWithDescriptor(descriptor);
        ASSERT_NE(nullptr, texture.get()) << c.name;
        EXPECT_EQ(c.type, texture->textureType()) << c.name;
        EXPECT_EQ(c.format, texture->pixelFormat()) << c.name;
        EXPECT_EQ(c.width, texture->width()) << c.name;
        EXPECT_EQ(c.height, texture->height()) << c.name;
        EXPECT_EQ(c.levels, texture->mipmapLevelCount()) << c.name;
        // The shared field must land in just one of the two properties: the 3D case reports depth
        // 5 and array length 1, the array case depth 1 and array length 3.
        EXPECT_EQ(c.type == MTLTextureType3D ? c.depthOrLayers : 1u, texture->depth()) << c.name;
        EXPECT_EQ(c.type == MTLTextureType2DArray ? c.depthOrLayers : 1u, texture->arrayLength()) << c.name;
        EXPECT_EQ(MTLTextureUsageRenderTarget | MTLTextureUsageShaderRead, texture->usage()) << c.name;
        EXPECT_EQ(c.target, texture->GLTarget()) << c.name;
        EXPECT_NE(0u, texture->GLName()) << c.name;
        EXPECT_EQ(m_Device, texture->device()) << c.name;
    }
    // Serials are never reused, unlike GL names.
    const uint64_t first =
        m_Device->newTextureWithDescriptor(NewTextureDescriptor(MTLPixelFormatRGBA8Unorm, 4, 4, MTLTextureType2D))
            ->Serial();
    // The first texture was a temporary and is gone by now, so GL is free to give its name to this
    // one. The serial must grow all the same, as it tells the two apart.
    EXPECT_LT(first,
              m_Device->newTextureWithDescriptor(NewTextureDescriptor(MTLPixelFormatRGBA8Unorm, 4, 4, MTLTextureType2D))
                  ->Serial());
    // The descriptor's copy keeps every property.
    StrongRef<MTLTextureDescriptor> original =
        NewTextureDescriptor(MTLPixelFormatR8Unorm, 5, 6, MTLTextureType2DArray, 2, 7);
    // The values are not the defaults, so a property that the copy forgets comes back different.
    // Width 5, height 6 and 2 levels also differ from one another, which exposes swapped fields.
    original->setUsage(7);
    original->setStorageMode(MTLStorageModePrivate);
    StrongRef<MTLTextureDescriptor> copy = original->copy();
    EXPECT_EQ(MTLTextureType2DArray, copy->textureType());
    EXPECT_EQ(MTLPixelFormatR8Unorm, copy->pixelFormat());
    EXPECT_EQ(5u, copy->width());
    EXPECT_EQ(6u, copy->height());
    EXPECT_EQ(2u, copy->mipmapLevelCount());
    EXPECT_EQ(7u, copy->arrayLength());
    EXPECT_EQ(7u, copy->usage());
    EXPECT_EQ(MTLStorageModePrivate, copy->storageMode());
    EXPECT_TRUE(MTLTextureDescriptor::StaticClass()->instancesRespondToSelector("usage"));
}

// Creation must fail with a null texture for each descriptor, not with a texture that is partly
// set up.
TEST_F(MetalTextureTest, DescriptorsTheLayerCannotMakeGiveNil)
{
    LogCapture log;
    struct Case
    {
        const char* name;
        MTLTextureType type;
        MTLPixelFormat format;
        NSUInteger width, height, levels, samples;
    };
    // Each case spoils one thing and leaves the rest acceptable, so the name tells which check is
    // absent when a texture does come back. For the levels: 8 x 8 has 8, 4, 2 and 1, so 4 is the
    // most and 5 is refused.
    const Case cases[] = {
        {"no width", MTLTextureType2D, MTLPixelFormatRGBA8Unorm, 0, 4, 1, 1},
        {"too large", MTLTextureType2D, MTLPixelFormatRGBA8Unorm, MTLDevice::kMaxTextureSize + 1, 4, 1, 1},
        {"more levels than the size has", MTLTextureType2D, MTLPixelFormatRGBA8Unorm, 8, 8, 5, 1},
        {"no levels", MTLTextureType2D, MTLPixelFormatRGBA8Unorm, 8, 8, 0, 1},
        {"a cube that is not square", MTLTextureTypeCube, MTLPixelFormatRGBA8Unorm, 8, 4, 1, 1},
        {"1D", MTLTextureType1D, MTLPixelFormatRGBA8Unorm, 8, 1, 1, 1},
        {"multisampled", MTLTextureType2D, MTLPixelFormatRGBA8Unorm, 8, 8, 1, 4},
        {"no storage for the format", MTLTextureType2D, MTLPixelFormatBGRA10_XR, 8, 8, 1, 1},
        {"PVRTC of a side that is not a power of two", MTLTextureType2D, MTLPixelFormatPVRTC_RGBA_4BPP, 12, 8, 1, 1},
        {"invalid format", MTLTextureType2D, MTLPixelFormatInvalid, 8, 8, 1, 1},
    };
    for (const Case& c : cases)
    {
        StrongRef<MTLTextureDescriptor> descriptor =
            NewTextureDescriptor(c.format, c.width, c.height, c.type, c.levels);
        // Set separately because the descriptor helper is not given a sample count; the cases with
        // 1 sample fail for their own reason.
        descriptor->setSampleCount(c.samples);
        EXPECT_EQ(nullptr, m_Device->newTextureWithDescriptor(descriptor).get()) << c.name;
    }
    EXPECT_EQ(nullptr, m_Device->newTextureWithDescriptor(nullptr).get());
}

// Each format cleared to one colour and read back in Metal's bytes.
TEST_F(MetalTextureTest, GetBytesGivesEachFormatsBytesInMetalsOrder)
{
    // Four different channel values, so that swapped channels show. As 8-bit values they are 255,
    // 127.5 rounded to 128, 63.75 rounded to 64, and 191.25 rounded to 191.
    const MTLClearColor color = MTLClearColorMake(1.0, 0.5, 0.25, 0.75);
    const uint16_t half1 = FloatToHalf(1.0f), half05 = FloatToHalf(0.5f), half025 = FloatToHalf(0.25f),
                   half075 = FloatToHalf(0.75f);
    struct Case
    {
        const char* name;
        MTLPixelFormat format;
        MTLClearColor clear;
        std::vector<uint8_t> expected;
    };
    // Copies a value as it lies in memory. Packed words therefore appear in the byte order of the
    // host, which matches the expected texel layout on a little-endian machine.
    auto bytes = [](const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(p, p + size);
    };
    // Formats with fewer channels take the front of this array and of the next two: 2 bytes are
    // red alone, 4 bytes are red and green.
    const uint16_t halves[4] = {half1, half05, half025, half075};
    const float floats[4] = {1.0f, 0.5f, 0.25f, 0.75f};
    // 300000 needs more than 16 bits, so a 32-bit format that loses its upper half is caught.
    const uint32_t uints[4] = {7, 300000, 9, 65535};
    // 0x93E0 is 37856, the low 16 bits of 300000. The 16-bit case also clears with that value, so
    // nothing has to be cut down on the way.
    const uint16_t shorts[4] = {7, 0x93E0, 9, 65535};
    // Red sits in the low 10 bits and alpha in the top 2. This case clears with only zeros and
    // ones, which are exact in 10 and in 2 bits, so no rounding enters the comparison.
    const uint32_t rgb10a2 = 1023u | (0u << 10) | (1023u << 20) | (3u << 30);
    // 1, 0.5 and 0.25 as 11-, 11- and 10-bit floats (exponent bias 15).
    const uint32_t rg11b10 = (15u << 6) | ((14u << 6) << 11) | ((13u << 5) << 22);
    const Case cases[] = {
        {"RGBA8", MTLPixelFormatRGBA8Unorm, color, {255, 128, 64, 191}},
        {"BGRA8 swaps red and blue", MTLPixelFormatBGRA8Unorm, color, {64, 128, 255, 191}},
        {"R8", MTLPixelFormatR8Unorm, color, {255}},
        {"RG8", MTLPixelFormatRG8Unorm, color, {255, 128}},
        {"RGB10A2", MTLPixelFormatRGB10A2Unorm, MTLClearColorMake(1.0, 0.0, 1.0, 1.0), bytes(&rgb10a2, 4)},
        {"RG11B10", MTLPixelFormatRG11B10Float, color, bytes(&rg11b10, 4)},
        {"R16F", MTLPixelFormatR16Float, color, bytes(halves, 2)},
        {"RG16F", MTLPixelFormatRG16Float, color, bytes(halves, 4)},
        {"RGBA16F", MTLPixelFormatRGBA16Float, color, bytes(halves, 8)},
        {"R32F", MTLPixelFormatR32Float, color, bytes(floats, 4)},
        {"RG32F", MTLPixelFormatRG32Float, color, bytes(floats, 8)},
        {"RGBA32F", MTLPixelFormatRGBA32Float, color, bytes(floats, 16)},
        {"R32UI", MTLPixelFormatR32Uint, MTLClearColorMake(7, 300000, 9, 65535), bytes(uints, 4)},
        {"RGBA32UI", MTLPixelFormatRGBA32Uint, MTLClearColorMake(7, 300000, 9, 65535), bytes(uints, 16)},
        {"RGBA16UI", MTLPixelFormatRGBA16Uint, MTLClearColorMake(7, 0x93E0, 9, 65535), bytes(shorts, 8)},
    };
    for (const Case& c : cases)
    {
        StrongRef<MTLTexture> texture =
            m_Device->newTextureWithDescriptor(NewTextureDescriptor(c.format, 3, 2, MTLTextureType2D));
        ASSERT_NE(nullptr, texture.get()) << c.name;
        ClearTexture(texture, c.clear);
        // The expected bytes of one texel also give its size. For RGBA8 that is 4, so a row takes
        // 4 x 3 + 5 = 17 bytes and the second row starts at byte 17, which is not a whole number
        // of texels. GL's pack row length counts pixels and cannot express that.
        const size_t texel = c.expected.size();
        // Rows longer than the texels, to see that the row length is kept.
        const size_t rowBytes = texel * 3 + 5;
        std::vector<uint8_t> read(rowBytes * 2, 0xEE);
        texture->getBytes(read.data(), rowBytes, MTLRegionMake2D(0, 0, 3, 2), 0);
        for (size_t row = 0; row < 2; ++row)
            for (size_t column = 0; column < 3; ++column)
                EXPECT_EQ(c.expected, std::vector<uint8_t>(read.begin() + row * rowBytes + column * texel,
                                                           read.begin() + row * rowBytes + (column + 1) * texel))
                    << c.name << " at " << column << ", " << row;
        // The last byte of the first row lies in its padding, index 16 for RGBA8, and must still
        // hold the filler.
        EXPECT_EQ(0xEE, read[rowBytes - 1]) << c.name << ": the row's padding is not written";
    }
}

// A refused read must leave the caller's buffer exactly as it was, with no partial copy of the
// texels that do lie inside.
TEST_F(MetalTextureTest, GetBytesOutsideTheTextureOrOfDepthReadsNothing)
{
    LogCapture log;
    StrongRef<MTLTexture> texture =
        m_Device->newTextureWithDescriptor(NewTextureDescriptor(MTLPixelFormatRGBA8Unorm, 4, 4, MTLTextureType2D, 2));
    // Red is stored as bytes of 255 and 0, neither of which equals the 0xEE filler, so a single
    // copied texel would be seen.
    ClearTexture(texture, MTLClearColorMake(1, 0, 0, 1));
    std::vector<uint8_t> read(64, 0xEE);
    // The texture has two levels, 4 x 4 and 2 x 2. Reading 4 texels from x = 1 ends at 5, past the
    // width; a 4 x 4 region is too large for level 1; level 2 does not exist; and 4 RGBA8 texels
    // need 16 bytes, so a row of 15 is too short.
    const struct
    {
        const char* name;
        MTLRegion region;
        NSUInteger level;
        NSUInteger rowBytes;
    } cases[] = {
        {"past the width", MTLRegionMake2D(1, 0, 4, 1), 0, 16},
        {"past the level", MTLRegionMake2D(0, 0, 4, 4), 1, 16},
        {"no such level", MTLRegionMake2D(0, 0, 1, 1), 2, 16},
        {"rows too short", MTLRegionMake2D(0, 0, 4, 1), 0, 15},
        {"more than one plane", MTLRegion{MTLOrigin{}, MTLSize{1, 1, 2}}, 0, 16},
    };
    for (const auto& c : cases)
    {
        // The buffer is not refilled between cases, so once a case writes to it the ones after it
        // fail too; look at the first failure.
        texture->getBytes(read.data(), c.rowBytes, c.region, c.level);
        EXPECT_EQ(std::vector<uint8_t>(64, 0xEE), read) << c.name;
    }
    StrongRef<MTLTexture> depth =
        m_Device->newTextureWithDescriptor(NewTextureDescriptor(MTLPixelFormatDepth32Float, 4, 4, MTLTextureType2D));
    depth->getBytes(read.data(), 16, MTLRegionMake2D(0, 0, 1, 1), 0);
    EXPECT_EQ(std::vector<uint8_t>(64, 0xEE), read);
    // The five bad regions together must leave one such message, not one for each call.
    EXPECT_EQ(1u, log.Count("getBytes outside the texture")) << log.Text();
}

// Texels that GL keeps as they are: any bytes, but finite floats, and
// shared-exponent texels whose largest mantissa uses its top bit (a single
// encoding of their value).
std::vector<uint8_t> TexelPattern(MTLPixelFormat format, size_t count, uint32_t seed)
{
    // The lookup is dereferenced directly, so the format has to be one that the table knows.
    const PixelFormatGL& info = *GetPixelFormatGL(format);
    // The same format, count and seed give the same texels again. Callers rely on this to rebuild
    // the expected data instead of keeping it.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count * info.bytesPerPixel);
    for (uint8_t& byte : bytes)
        byte = uint8_t(random());
    // Overwrites the whole buffer with values from the given function, whose return type sets the
    // step: 2 bytes for a half, 4 for a float or a packed word. Copying with memcpy avoids any
    // need for alignment, and the loop bound keeps a word from running past the end.
    auto words = [&](auto make)
    {
        using Word = decltype(make());
        for (size_t i = 0; i + sizeof(Word) <= bytes.size(); i += sizeof(Word))
        {
            const Word word = make();
            std::memcpy(bytes.data() + i, &word, sizeof(Word));
        }
    };
    switch (format)
    {
    case MTLPixelFormatR16Float:
    case MTLPixelFormatRG16Float:
    case MTLPixelFormatRGBA16Float:
        // Gives multiples of 1/64 from -15.625 to 15.625. The numerator needs at most 10 bits, so
        // each one is exact as a half. The cast to int must come before the subtraction, as the
        // generator's unsigned result would wrap instead of going negative.
        words([&] { return FloatToHalf(float(int(random() % 2001) - 1000) / 64.0f); });
        break;
    case MTLPixelFormatR32Float:
    case MTLPixelFormatRG32Float:
    case MTLPixelFormatRGBA32Float:
        // Gives multiples of 1/1024 from -97.65625 to 97.65625; the numerator fits in 17 bits, so
        // a float holds it exactly.
        words([&] { return float(int(random() % 200001) - 100000) / 1024.0f; });
        break;
    case MTLPixelFormatRG11B10Float:
        // Exponents below 31: no infinities or NaNs.
        words(
            [&]
            {
                // Red and green have a 5-bit exponent above 6 mantissa bits, blue one above 5
                // bits. That makes fields of 11, 11 and 10 bits, placed at bits 0, 11 and 22.
                const uint32_t r = (random() % 31) << 6 | (random() & 63);
                const uint32_t g = (random() % 31) << 6 | (random() & 63);
                const uint32_t b = (random() % 31) << 5 | (random() & 31);
                return uint32_t(r | g << 11 | b << 22);
            });
        break;
    case MTLPixelFormatRGB9E5Float:
        words(
            [&]
            {
                // Red runs from 256 to 511, so bit 8 is always set and the shared exponent cannot
                // be lowered for the same colour. Green takes 9 bits at bit 9, blue stays below
                // 256 at bit 18, and the exponent, 1 to 30, starts at bit 27.
                const uint32_t top = 256 + random() % 256;
                return uint32_t(top | (random() & 511) << 9 | (random() & 255) << 18 | (1 + random() % 30) << 27);
            });
        break;
    // The remaining formats keep the raw random bytes. A float format added to the tests needs a
    // case above, or it may receive NaNs that do not compare byte for byte after a conversion.
    default:
        break;
    }
    return bytes;
}

struct FormatCase
{
    const char* name;
    MTLPixelFormat format;
};

// Every format the device uploads into and the layer's render formats.
const FormatCase kTexelFormats[] = {
    {"A8", MTLPixelFormatA8Unorm},
    {"R8", MTLPixelFormatR8Unorm},
    {"R8 sRGB", MTLPixelFormatR8Unorm_sRGB},
    {"R16", MTLPixelFormatR16Unorm},
    {"R16F", MTLPixelFormatR16Float},
    {"RG8", MTLPixelFormatRG8Unorm},
    {"RG8 sRGB", MTLPixelFormatRG8Unorm_sRGB},
    {"B5G6R5", MTLPixelFormatB5G6R5Unorm},
    {"A1BGR5", MTLPixelFormatA1BGR5Unorm},
    {"ABGR4", MTLPixelFormatABGR4Unorm},
    {"R32UI", MTLPixelFormatR32Uint},
    {"R32F", MTLPixelFormatR32Float},
    {"RG16", MTLPixelFormatRG16Unorm},
    {"RG16F", MTLPixelFormatRG16Float},
    {"RGBA8", MTLPixelFormatRGBA8Unorm},
    {"RGBA8 sRGB", MTLPixelFormatRGBA8Unorm_sRGB},
    {"BGRA8", MTLPixelFormatBGRA8Unorm},
    {"BGRA8 sRGB", MTLPixelFormatBGRA8Unorm_sRGB},
    {"RGB10A2", MTLPixelFormatRGB10A2Unorm},
    {"RG11B10F", MTLPixelFormatRG11B10Float},
    {"RGB9E5", MTLPixelFormatRGB9E5Float},
    {"RG32UI", MTLPixelFormatRG32Uint},
    {"RG32F", MTLPixelFormatRG32Float},
    {"RGBA16", MTLPixelFormatRGBA16Unorm},
    {"RGBA16UI", MTLPixelFormatRGBA16Uint},
    {"RGBA16F", MTLPixelFormatRGBA16Float},
    {"RGBA32UI", MTLPixelFormatRGBA32Uint},
    {"RGBA32F", MTLPixelFormatRGBA32Float},
    {"GBGR422", MTLPixelFormatGBGR422},
};

// Metal's bytes in, the same bytes out: a whole 6 x 3 level, then a 2 x 2
// region of other texels written over it, rows padded on the way in and out.
TEST_F(MetalTextureTest, ReplaceRegionThenGetBytesGiveBackEveryFormatsBytes)
{
    // The width is even, and the patch below starts at x = 2 and is 2 wide, so that GBGR422, which
    // stores pixels in pairs, never has a pair split.
    constexpr NSUInteger kWidth = 6, kHeight = 3;
    for (const FormatCase& c : kTexelFormats)
    {
        const size_t texel = GetPixelFormatGL(c.format)->bytesPerPixel;
        StrongRef<MTLTexture> texture = NewTexture(c.format, kWidth, kHeight);
        ASSERT_NE(nullptr, texture.get()) << c.name;
        // Holds what the texture should contain, tightly packed; the patch is later copied into it
        // at the same place as into the texture.
        std::vector<uint8_t> expected = TexelPattern(c.format, kWidth * kHeight, 1);
        // Three spare bytes per row, filled with 0xAB: 27 bytes a row for a 4-byte texel. An
        // upload that took the rows as packed would shift the later ones and draw the filler in as
        // texels.
        const size_t inRow = kWidth * texel + 3;
        std::vector<uint8_t> upload(inRow * kHeight, 0xAB);
        for (NSUInteger y = 0; y < kHeight; ++y)
            std::memcpy(upload.data() + y * inRow, expected.data() + y * kWidth * texel, kWidth * texel);
        texture->replaceRegion(MTLRegionMake2D(0, 0, kWidth, kHeight), 0, upload.data(), inRow);

        // Another seed than the first upload, so a patch that was not written is noticed.
        const std::vector<uint8_t> patch = TexelPattern(c.format, 4, 2);
        texture->replaceRegion(MTLRegionMake2D(2, 1, 2, 2), 0, patch.data(), 2 * texel);
        // The same patch in the CPU copy: its rows land at texels 1 x 6 + 2 = 8 and 2 x 6 + 2 =
        // 14. The row above and the columns beside it must keep the first upload.
        for (NSUInteger y = 0; y < 2; ++y)
            std::memcpy(expected.data() + ((1 + y) * kWidth + 2) * texel, patch.data() + y * 2 * texel, 2 * texel);

        // The padding differs from that of the upload, 7 bytes instead of 3, so a read that reused
        // the upload's row length would fail.
        const size_t outRow = kWidth * texel + 7;
        std::vector<uint8_t> read(outRow * kHeight, 0xEE);
        texture->getBytes(read.data(), outRow, MTLRegionMake2D(0, 0, kWidth, kHeight), 0);
        for (NSUInteger y = 0; y < kHeight; ++y)
            for (NSUInteger x = 0; x < kWidth; ++x)
                EXPECT_EQ(0, std::memcmp(expected.data() + (y * kWidth + x) * texel,
                                         read.data() + y * outRow + x * texel, texel))
                    << c.name << " at " << x << ", " << y;
        EXPECT_EQ(0xEE, read[outRow - 1]) << c.name;
    }
}

// What a shader samples of formats whose bytes GL does not hold as Metal
// does: each channel from where Metal puts it (an asymmetric texel each).
TEST_F(MetalTextureTest, ShadersSampleTheChannelsWhereMetalPutsThem)
{
    // The sRGB decoding curve, because sampling an sRGB format returns linear values: 128 becomes
    // about 0.216, not 0.502, and 64 about 0.051.
    auto srgb = [](uint8_t value)
    {
        const double c = value / 255.0;
        return float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    };
    struct Case
    {
        const char* name;
        MTLPixelFormat format;
        std::vector<uint8_t> texel;
        float expected[4];
    };
    // Texels are listed low byte first: {0x00, 0xFC} is the word 0xFC00, whose bits 11111 100000
    // 00000 are red 31, green 32 and blue 0. Channels that a format does not store are expected as
    // 0 for colour and 1 for alpha.
    const Case cases[] = {
        // Red in bits 11-15 (all set), green 5-10 (0b100000), blue 0-4 (0).
        {"B5G6R5", MTLPixelFormatB5G6R5Unorm, {0x00, 0xFC}, {1.0f, 32 / 63.0f, 0.0f, 1.0f}},
        // Red 12-15 (15), green 8-11 (0), blue 4-7 (5), alpha 0-3 (10).
        {"ABGR4", MTLPixelFormatABGR4Unorm, {0x5A, 0xF0}, {1.0f, 0.0f, 5 / 15.0f, 10 / 15.0f}},
        // Red 11-15 (31), green 6-10 (0), blue 1-5 (3), alpha bit 0 (0).
        {"A1BGR5", MTLPixelFormatA1BGR5Unorm, {0x06, 0xF8}, {1.0f, 0.0f, 3 / 31.0f, 0.0f}},
        {"BGRA8", MTLPixelFormatBGRA8Unorm, {255, 0, 51, 102}, {0.2f, 0.0f, 1.0f, 0.4f}},
        {"A8", MTLPixelFormatA8Unorm, {51}, {0.0f, 0.0f, 0.0f, 0.2f}},
        {"R8 sRGB", MTLPixelFormatR8Unorm_sRGB, {128}, {srgb(128), 0.0f, 0.0f, 1.0f}},
        {"RG8 sRGB", MTLPixelFormatRG8Unorm_sRGB, {128, 64}, {srgb(128), srgb(64), 0.0f, 1.0f}},
        // Green of each pixel, then the pair's blue and red.
        {"GBGR422", MTLPixelFormatGBGR422, {51, 102, 153, 204}, {0.8f, 0.2f, 0.4f, 1.0f}},
        // 256 x 2^(16 - 24) = 1, 128 x ... = 0.5, 64 x ... = 0.25.
        {"RGB9E5", MTLPixelFormatRGB9E5Float, {0x00, 0x01, 0x01, 0x81}, {1.0f, 0.5f, 0.25f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        // A GBGR422 texel pair shares its blue and red, so two pixels are the smallest image; the
        // other formats need one.
        const NSUInteger width = c.format == MTLPixelFormatGBGR422 ? 2 : 1;
        StrongRef<MTLTexture> texture = NewTexture(c.format, width, 1);
        ASSERT_NE(nullptr, texture.get()) << c.name;
        texture->replaceRegion(MTLRegionMake2D(0, 0, width, 1), 0, c.texel.data(), c.texel.size());
        float sampled[8] = {};
        // Reads only the first pixel. For GBGR422 that one takes its green from byte 0, 51 / 255 =
        // 0.2, and leaves the second pixel's green, 153, unused.
        ASSERT_TRUE(texture->ReadTexels(sampled, 0, 0, MTLRegionMake2D(0, 0, 1, 1))) << c.name;
        // The tolerance is below one 8-bit step of about 0.0039, so it absorbs rounding but not a
        // wrong value.
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(c.expected[channel], sampled[channel], 0.003f) << c.name << " channel " << channel;
    }
}

// Every level of a mipped 2D texture, every face of a cube, every slice of
// an array and every plane of a 3D texture keeps its own texels.
TEST_F(MetalTextureTest, LevelsFacesSlicesAndPlanesKeepTheirOwnTexels)
{
    struct Case
    {
        const char* name;
        MTLTextureType type;
        // Layers is what the texture is created with, slices is how many are addressed one by one.
        // A cube is made with 1 layer but has 6 faces, and a 3D texture has 4 planes but a single
        // slice, since its planes are reached through the region.
        NSUInteger levels, layers, slices;
    };
    const Case cases[] = {
        {"mipped 2D", MTLTextureType2D, 4, 1, 1},
        {"cube", MTLTextureTypeCube, 2, 1, 6},
        {"2D array", MTLTextureType2DArray, 2, 3, 3},
        {"3D", MTLTextureType3D, 2, 4, 1},
    };
    for (const Case& c : cases)
    {
        StrongRef<MTLTexture> texture = NewTexture(MTLPixelFormatBGRA8Unorm, 8, 8, c.type, c.levels, c.layers);
        ASSERT_NE(nullptr, texture.get()) << c.name;
        // All the uploads are done before the first read. An upload that lands in the wrong level
        // or slice then overwrites a neighbour, and the second pass finds it.
        for (NSUInteger level = 0; level < c.levels; ++level)
        {
            const NSUInteger side = texture->LevelWidth(level);
            // The depth of a 3D texture shrinks with the level, here from 4 planes to 2, while the
            // layers of an array stay the same in number.
            const NSUInteger planes = c.type == MTLTextureType3D ? texture->LevelDepth(level) : 1;
            for (NSUInteger slice = 0; slice < c.slices; ++slice)
            {
                // Different for each level and slice, as long as there are fewer than ten slices:
                // level 1, slice 2 gives 121. The reading pass must use the same formula, or it
                // would expect other texels.
                const uint32_t seed = uint32_t(100 * level + 10 * slice + 1);
                const std::vector<uint8_t> bytes = TexelPattern(MTLPixelFormatBGRA8Unorm, side * side * planes, seed);
                // One call uploads all planes of the level; the last argument is the distance
                // between planes, 8 x 8 x 4 = 256 bytes at level 0.
                texture->replaceRegion(MTLRegion{MTLOrigin{}, MTLSize{side, side, planes}}, level, slice, bytes.data(),
                                       side * 4, side * side * 4);
            }
        }
        for (NSUInteger level = 0; level < c.levels; ++level)
        {
            const NSUInteger side = texture->LevelWidth(level);
            const NSUInteger planes = c.type == MTLTextureType3D ? texture->LevelDepth(level) : 1;
            for (NSUInteger slice = 0; slice < c.slices; ++slice)
            {
                const uint32_t seed = uint32_t(100 * level + 10 * slice + 1);
                const std::vector<uint8_t> expected =
                    TexelPattern(MTLPixelFormatBGRA8Unorm, side * side * planes, seed);
                std::vector<uint8_t> read(expected.size(), 0);
                texture->getBytes(read.data(), side * 4, side * side * 4,
                                  MTLRegion{MTLOrigin{}, MTLSize{side, side, planes}}, level, slice);
                EXPECT_EQ(expected, read) << c.name << " level " << level << " slice " << slice;
                // What a shader samples is the same texels.
                std::vector<float> sampled(side * side * 4);
                // Samples only the last plane, the one that goes wrong first if the distance
                // between planes is off. For the 3D texture's level 0 that is plane 3, which
                // starts at byte 768 of the expected data.
                ASSERT_TRUE(texture->ReadTexels(sampled.data(), level, slice,
                                                MTLRegion{MTLOrigin{0, 0, planes - 1}, MTLSize{side, side, 1}}));
                const uint8_t* plane = expected.data() + (planes - 1) * side * side * 4;
                for (NSUInteger i = 0; i < side * side; ++i)
                {
                    // The stored bytes run blue, green, red, alpha, while sampled values come as
                    // red, green, blue, alpha, so the outer two colours are swapped before
                    // comparing.
                    const uint8_t* bgra = plane + 4 * i;
                    const uint8_t rgba[4] = {bgra[2], bgra[1], bgra[0], bgra[3]};
                    // An assertion that ends the test, so a wrong level reports its first bad
                    // texel instead of hundreds.
                    for (int channel = 0; channel < 4; ++channel)
                        ASSERT_NEAR(rgba[channel] / 255.0f, sampled[4 * i + channel], 0.002f)
                            << c.name << " level " << level << " slice " << slice << " texel " << i;
                }
            }
        }
    }
}

// One ASTC image made by the codec that the engine decodes with.
std::vector<uint8_t> CompressASTC(int side, int width, int height, const std::vector<uint8_t>& rgba)
{
    astcenc_config config;
    // EXPECT is used throughout because GoogleTest's ASSERT macros need a function that returns
    // void. The block depth of 1 selects 2D blocks.
    EXPECT_EQ(ASTCENC_SUCCESS,
              astcenc_config_init(ASTCENC_PRF_LDR, unsigned(side), unsigned(side), 1, ASTCENC_PRE_FASTEST, 0, &config));
    astcenc_context* context = nullptr;
    // The context is made for one thread, so the single compress call below, with thread index 0,
    // handles the whole image.
    EXPECT_EQ(ASTCENC_SUCCESS, astcenc_context_alloc(&config, 1, &context));
    // The codec's image type wants an array with one pointer per z slice, not const even for
    // input; compression only reads the pixels.
    void* slices[1] = {const_cast<uint8_t*>(rgba.data())};
    astcenc_image image;
    image.dim_x = unsigned(width);
    image.dim_y = unsigned(height);
    image.dim_z = 1;
    image.data_type = ASTCENC_TYPE_U8;
    image.data = slices;
    const astcenc_swizzle identity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    // An ASTC block takes 16 bytes whatever its footprint, and partial blocks at the edges count
    // as whole ones. For 16 x 16 pixels, 4 x 4 blocks need 16 x 16 = 256 bytes, 6 x 6 need 3 x 3 x
    // 16 = 144, and 12 x 12 need 2 x 2 x 16 = 64.
    std::vector<uint8_t> blocks(size_t((width + side - 1) / side) * size_t((height + side - 1) / side) * 16);
    EXPECT_EQ(ASTCENC_SUCCESS, astcenc_compress_image(context, &image, &identity, blocks.data(), blocks.size(), 0));
    astcenc_context_free(context);
    return blocks;
}

// What the GPU samples of compressed blocks is what the engine's decoders
// make of them: ETC2 and EAC by GL, ASTC by GL, PVRTC by the layer (with the
// engine's decoder, as GL ES has none).
TEST_F(MetalTextureTest, CompressedBlocksSampleAsTheEnginesDecodersDecodeThem)
{
    // A power of two, as PVRTC requires, and no multiple of 6 or 12, so those ASTC cases also
    // cover blocks that hang over the edge.
    constexpr int kSize = 16;
    std::mt19937 random(7);
    std::vector<uint8_t> gradient(kSize * kSize * 4);
    // Red and green grow by 16 per column and per row, blue falls by 8 per column and alpha grows
    // by 8 per row, all without leaving the byte range. Pixel 35 is column 3 of row 2 and gets 48,
    // 32, 231 and 144.
    for (int i = 0; i < kSize * kSize; ++i)
    {
        gradient[4 * i] = uint8_t(i % kSize * 16);
        gradient[4 * i + 1] = uint8_t(i / kSize * 16);
        gradient[4 * i + 2] = uint8_t(255 - i % kSize * 8);
        gradient[4 * i + 3] = uint8_t(128 + i / kSize * 8);
    }
    struct Case
    {
        const char* name;
        MTLPixelFormat format;
        // Must name the same encoding as the Metal format beside it, since the engine's decoder is
        // given this one for the same blocks.
        TextureFormat engineFormat;
        std::vector<uint8_t> blocks;
    };
    // Random bits serve for the ETC2 and PVRTC cases and reach many block modes. ASTC has bit
    // patterns that are not legal blocks, so its cases compress a real image. The cases draw from
    // one generator in order, so inserting one changes the blocks of those after it.
    auto randomBlocks = [&](size_t bytes)
    {
        std::vector<uint8_t> blocks(bytes);
        for (uint8_t& byte : blocks)
            byte = uint8_t(random());
        return blocks;
    };
    // This is 16 blocks: 128 bytes for formats with 8-byte blocks and 256 for EAC RGBA8. A block
    // of 2 bpp PVRTC covers 8 x 4 pixels, so half as many are needed, 64 bytes.
    const size_t blocks4x4 = (kSize / 4) * (kSize / 4);
    const Case cases[] = {
        {"ETC2 RGB8", MTLPixelFormatETC2_RGB8, kTexFormatETC2_RGB, randomBlocks(blocks4x4 * 8)},
        {"ETC2 RGB8A1", MTLPixelFormatETC2_RGB8A1, kTexFormatETC2_RGBA1, randomBlocks(blocks4x4 * 8)},
        {"EAC RGBA8", MTLPixelFormatEAC_RGBA8, kTexFormatETC2_RGBA8, randomBlocks(blocks4x4 * 16)},
        {"ASTC 4x4", MTLPixelFormatASTC_4x4_LDR, kTexFormatASTC_RGBA_4x4, CompressASTC(4, kSize, kSize, gradient)},
        {"ASTC 6x6", MTLPixelFormatASTC_6x6_LDR, kTexFormatASTC_RGBA_6x6, CompressASTC(6, kSize, kSize, gradient)},
        {"ASTC 12x12", MTLPixelFormatASTC_12x12_LDR, kTexFormatASTC_RGBA_12x12,
         CompressASTC(12, kSize, kSize, gradient)},
        {"PVRTC 4bpp", MTLPixelFormatPVRTC_RGBA_4BPP, kTexFormatPVRTC_RGBA4, randomBlocks(blocks4x4 * 8)},
        {"PVRTC 2bpp", MTLPixelFormatPVRTC_RGBA_2BPP, kTexFormatPVRTC_RGBA2, randomBlocks(blocks4x4 / 2 * 8)},
    };
    for (const Case& c : cases)
    {
        StrongRef<MTLTexture> texture = NewTexture(c.format, kSize, kSize);
        ASSERT_NE(nullptr, texture.get()) << c.name;
        const PixelFormatGL& info = texture->GLFormat();
        // For compressed formats Metal's row length covers a row of blocks, not of pixels: 4
        // blocks of 8 bytes, so 32, for ETC2 RGB8.
        texture->replaceRegion(MTLRegionMake2D(0, 0, kSize, kSize), 0, c.blocks.data(), MetalRowBytes(info, kSize));
        std::vector<uint8_t> decoded(kSize * kSize * 4);
        // The reference image: the same blocks decoded on the CPU to four bytes per pixel, in the
        // order in which the sampled channels arrive.
        ASSERT_EQ(1, DecompressTextureImage(c.engineFormat, kTexFormatRGBA32, kSize, kSize, c.blocks.data(),
                                            c.blocks.size(), kSize, kSize, decoded.data()))
            << c.name;
        std::vector<float> sampled(kSize * kSize * 4);
        ASSERT_TRUE(texture->ReadTexels(sampled.data(), 0, 0, MTLRegionMake2D(0, 0, kSize, kSize))) << c.name;
        // Samples are scaled back to 0 to 255 and rounded before comparing; the largest difference
        // over the image is kept, and one step is allowed for rounding between the two decoders.
        int worst = 0;
        for (size_t i = 0; i < decoded.size(); ++i)
            worst = std::max(worst, std::abs(int(std::lround(sampled[i] * 255.0f)) - int(decoded[i])));
        EXPECT_LE(worst, 1) << c.name;
        // Their blocks do not come back: OpenGL ES cannot read them.
        std::vector<uint8_t> read(c.blocks.size(), 0xEE);
        LogCapture log;
        texture->getBytes(read.data(), MetalRowBytes(info, kSize), MTLRegionMake2D(0, 0, kSize, kSize), 0);
        EXPECT_EQ(std::vector<uint8_t>(c.blocks.size(), 0xEE), read) << c.name;
    }
    // The other EAC and ETC2 forms are GL's own and take their blocks.
    for (MTLPixelFormat format : {MTLPixelFormatEAC_R11Unorm, MTLPixelFormatEAC_R11Snorm, MTLPixelFormatEAC_RG11Unorm,
                                  MTLPixelFormatEAC_RG11Snorm, MTLPixelFormatETC2_RGB8_sRGB,
                                  MTLPixelFormatASTC_8x8_sRGB, MTLPixelFormatPVRTC_RGB_2BPP_sRGB})
    {
        // Creation alone is checked for these formats.
        StrongRef<MTLTexture> texture = NewTexture(format, kSize, kSize);
        EXPECT_NE(nullptr, texture.get()) << format;
    }
}

// Each bad upload must be refused as a whole, leaving the texels that were there.
TEST_F(MetalTextureTest, ReplaceRegionOutsideTheTextureOrPartOfABlockWritesNothing)
{
    LogCapture log;
    StrongRef<MTLTexture> plain = NewTexture(MTLPixelFormatRGBA8Unorm, 4, 4, MTLTextureType2D, 2);
    StrongRef<MTLTexture> etc = NewTexture(MTLPixelFormatETC2_RGB8, 8, 8);
    StrongRef<MTLTexture> pvrtc = NewTexture(MTLPixelFormatPVRTC_RGBA_4BPP, 8, 8);
    StrongRef<MTLTexture> yuv = NewTexture(MTLPixelFormatGBGR422, 4, 2);
    StrongRef<MTLTexture> cube = NewTexture(MTLPixelFormatRGBA8Unorm, 4, 4, MTLTextureTypeCube);
    std::vector<uint8_t> bytes(256, 0x77);
    // Starts from zeros, so that any of the 0x77 bytes reaching the texture would show in the read
    // at the end.
    ClearTexture(plain, MTLClearColorMake(0, 0, 0, 0));
    // An ETC2 region has to start on a 4 x 4 block, so x = 2 is refused, and must end on a block
    // or at the level's edge, so a width of 6 in a level of 8 is too. For PVRTC even whole blocks
    // are refused unless they cover the level. Cube faces run from 0 to 5, and a GBGR422 region
    // starting at x = 1 would split a pair.
    const struct
    {
        const char* name;
        // A plain pointer; the strong references above own the textures and outlive the array.
        MTLTexture* texture;
        MTLRegion region;
        NSUInteger level, slice, rowBytes;
    } cases[] = {
        {"past the width", plain, MTLRegionMake2D(1, 0, 4, 1), 0, 0, 16},
        {"past the level", plain, MTLRegionMake2D(0, 0, 4, 4), 1, 0, 16},
        {"no such level", plain, MTLRegionMake2D(0, 0, 1, 1), 2, 0, 16},
        {"rows too short", plain, MTLRegionMake2D(0, 0, 4, 1), 0, 0, 15},
        {"a second plane of a 2D texture", plain, MTLRegion{MTLOrigin{}, MTLSize{1, 1, 2}}, 0, 0, 16},
        {"a seventh face", cube, MTLRegionMake2D(0, 0, 1, 1), 0, 6, 16},
        {"part of a block", etc, MTLRegionMake2D(2, 0, 4, 4), 0, 0, 8},
        {"blocks cut short", etc, MTLRegionMake2D(0, 0, 6, 4), 0, 0, 16},
        {"part of a PVRTC level", pvrtc, MTLRegionMake2D(0, 0, 4, 4), 0, 0, 8},
        {"a GBGR422 pair cut", yuv, MTLRegionMake2D(1, 0, 2, 1), 0, 0, 8},
    };
    for (const auto& c : cases)
        c.texture->replaceRegion(c.region, c.level, c.slice, bytes.data(), c.rowBytes, 0);
    std::vector<uint8_t> read(64, 0xEE);
    plain->getBytes(read.data(), 16, MTLRegionMake2D(0, 0, 4, 4), 0);
    EXPECT_EQ(std::vector<uint8_t>(64, 0), read);
    // One message is expected for the whole run of cases, not one for each refused call.
    EXPECT_EQ(1u, log.Count("replaceRegion outside the texture")) << log.Text();
}

// The class method takes the class as its first argument, the way an Objective-C class method
// receives its receiver.
TEST_F(MetalTextureTest, TheClassMethodMakesA2DDescriptorWithOrWithoutItsMipChain)
{
    MTLTextureDescriptor* mipped = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(
        MTLTextureDescriptor::StaticClass(), MTLPixelFormatRGBA8Unorm, 16, 4, true);
    ASSERT_NE(nullptr, mipped);
    EXPECT_EQ(MTLTextureType2D, mipped->textureType());
    EXPECT_EQ(MTLPixelFormatRGBA8Unorm, mipped->pixelFormat());
    EXPECT_EQ(16u, mipped->width());
    EXPECT_EQ(4u, mipped->height());
    // The longer side decides the count: 16, 8, 4, 2 and 1 are 5 levels, with the shorter side
    // staying at 1 once it gets there.
    EXPECT_EQ(5u, mipped->mipmapLevelCount());
    EXPECT_EQ(1u, MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLTextureDescriptor::StaticClass(),
                                                                           MTLPixelFormatR8Unorm, 16, 4, false)
                      ->mipmapLevelCount());
    // Without a class there is nothing to instantiate, so the result is null.
    EXPECT_EQ(nullptr,
              MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(nullptr, MTLPixelFormatR8Unorm, 4, 4, false));
    // A class that is not a texture descriptor is refused as well; an object of another type must
    // not come back under the descriptor's pointer type.
    EXPECT_EQ(nullptr, MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLTexture::StaticClass(),
                                                                                MTLPixelFormatR8Unorm, 4, 4, false));
}
} // namespace
