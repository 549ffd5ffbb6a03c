#include "Platform/Metal/MTLCommandBuffer.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLRenderCommandEncoder.h"
#include "Platform/Metal/MTLRenderPassDescriptor.h"
#include "Platform/Metal/MTLTexture.h"
#include "Runtime/Core/Math/Half.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/MetalTestDevice.h"

#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using namespace metal;

class MetalTextureTest : public MetalQueueTest
{
};

TEST_F(MetalTextureTest, DescriptorsMakeTexturesOfTheirKindsSizesAndLevels)
{
    struct Case
    {
        const char* name;
        MTLTextureType type;
        MTLPixelFormat format;
        NSUInteger width, height, levels, depthOrLayers;
        uint32_t target;
    };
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
    EXPECT_LT(first,
              m_Device->newTextureWithDescriptor(NewTextureDescriptor(MTLPixelFormatRGBA8Unorm, 4, 4, MTLTextureType2D))
                  ->Serial());
    // The descriptor's copy keeps every property.
    StrongRef<MTLTextureDescriptor> original =
        NewTextureDescriptor(MTLPixelFormatR8Unorm, 5, 6, MTLTextureType2DArray, 2, 7);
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
    const Case cases[] = {
        {"no width", MTLTextureType2D, MTLPixelFormatRGBA8Unorm, 0, 4, 1, 1},
        {"too large", MTLTextureType2D, MTLPixelFormatRGBA8Unorm, MTLDevice::kMaxTextureSize + 1, 4, 1, 1},
        {"more levels than the size has", MTLTextureType2D, MTLPixelFormatRGBA8Unorm, 8, 8, 5, 1},
        {"no levels", MTLTextureType2D, MTLPixelFormatRGBA8Unorm, 8, 8, 0, 1},
        {"a cube that is not square", MTLTextureTypeCube, MTLPixelFormatRGBA8Unorm, 8, 4, 1, 1},
        {"1D", MTLTextureType1D, MTLPixelFormatRGBA8Unorm, 8, 1, 1, 1},
        {"multisampled", MTLTextureType2D, MTLPixelFormatRGBA8Unorm, 8, 8, 1, 4},
        {"no storage for the format", MTLTextureType2D, MTLPixelFormatB5G6R5Unorm, 8, 8, 1, 1},
        {"invalid format", MTLTextureType2D, MTLPixelFormatInvalid, 8, 8, 1, 1},
    };
    for (const Case& c : cases)
    {
        StrongRef<MTLTextureDescriptor> descriptor =
            NewTextureDescriptor(c.format, c.width, c.height, c.type, c.levels);
        descriptor->setSampleCount(c.samples);
        EXPECT_EQ(nullptr, m_Device->newTextureWithDescriptor(descriptor).get()) << c.name;
    }
    EXPECT_EQ(nullptr, m_Device->newTextureWithDescriptor(nullptr).get());
}

// Each format cleared to one colour and read back in Metal's bytes.
TEST_F(MetalTextureTest, GetBytesGivesEachFormatsBytesInMetalsOrder)
{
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
    auto bytes = [](const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(p, p + size);
    };
    const uint16_t halves[4] = {half1, half05, half025, half075};
    const float floats[4] = {1.0f, 0.5f, 0.25f, 0.75f};
    const uint32_t uints[4] = {7, 300000, 9, 65535};
    const uint16_t shorts[4] = {7, 0x93E0, 9, 65535};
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
        EXPECT_EQ(0xEE, read[rowBytes - 1]) << c.name << ": the row's padding is not written";
    }
}

TEST_F(MetalTextureTest, GetBytesOutsideTheTextureOrOfDepthReadsNothing)
{
    LogCapture log;
    StrongRef<MTLTexture> texture =
        m_Device->newTextureWithDescriptor(NewTextureDescriptor(MTLPixelFormatRGBA8Unorm, 4, 4, MTLTextureType2D, 2));
    ClearTexture(texture, MTLClearColorMake(1, 0, 0, 1));
    std::vector<uint8_t> read(64, 0xEE);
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
        texture->getBytes(read.data(), c.rowBytes, c.region, c.level);
        EXPECT_EQ(std::vector<uint8_t>(64, 0xEE), read) << c.name;
    }
    StrongRef<MTLTexture> depth =
        m_Device->newTextureWithDescriptor(NewTextureDescriptor(MTLPixelFormatDepth32Float, 4, 4, MTLTextureType2D));
    depth->getBytes(read.data(), 16, MTLRegionMake2D(0, 0, 1, 1), 0);
    EXPECT_EQ(std::vector<uint8_t>(64, 0xEE), read);
    EXPECT_EQ(1u, log.Count("getBytes outside the texture")) << log.Text();
}
} // namespace
