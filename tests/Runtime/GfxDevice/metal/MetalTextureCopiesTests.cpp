/*
 * Checks how the Metal device plans and carries out texture copies. The first test asks for copy
 * plans and compares slice and level counts, block size and the choice between a bitwise copy, a
 * view and a conversion. The second fills textures with plain colours, copies through the device
 * and reads texels back after Finish. Both go through the fixture, which registers Metal textures
 * under numeric ids, because the device calls take ids and not textures. The counter behind those
 * ids is also what TearDown walks to unregister them.
 */
#include "Platform/Metal/MTLBlitCommandEncoder.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "tests/Runtime/GfxDevice/metal/GfxDeviceMetalTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace metaltest;
using metal::MTLPixelFormat;

class MetalTextureCopiesTest : public MetalDeviceTest
{
protected:
    // The id map comes up after the base fixture and goes down before it, so the two functions
    // mirror each other and must be changed together.
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        TextureIdMap::Initialize();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp failed, so there may be no device here to
        // finish.
        if (m_Gfx != nullptr)
            Finish();
        // Ids run from 1 without gaps, so counting up to the last one reaches each registered
        // texture. This has to come before the map is uninitialized.
        for (uint32_t id = 1; id <= m_LastId; ++id)
            RemoveMetalTexture(TextureID(id));
        TextureIdMap::Uninitialize();
        MetalDeviceTest::TearDown();
    }

    // The texture registered under a new id.
    TextureID Register(metal::MTLTexture* texture)
    {
        // The increment comes first, so the first id is 1 and id 0 is not handed out.
        const TextureID id(++m_LastId);
        SetMetalTexture(id, texture);
        return id;
    }

    // Every texel of the level and slice written with the colour.
    static void Fill(metal::MTLTexture* texture, const Rgba& color, metal::NSUInteger level = 0,
                     metal::NSUInteger slice = 0)
    {
        // The size is that of the chosen level, so level 1 of an 8 x 8 texture takes 4 x 4 texels.
        const metal::NSUInteger width = texture->LevelWidth(level), height = texture->LevelHeight(level);
        std::vector<uint8_t> bytes;
        for (metal::NSUInteger i = 0; i < width * height; ++i)
            bytes.insert(bytes.end(), color.begin(), color.end());
        // The row and image strides count four bytes a texel, so Fill serves only formats with
        // four bytes a texel, such as RGBA8.
        texture->replaceRegion(metal::MTLRegionMake2D(0, 0, width, height), level, slice, bytes.data(), width * 4,
                               width * height * 4);
    }

    // One texel of a slice, through a 2D copy.
    Rgba SliceTexel(metal::MTLTexture* texture, metal::NSUInteger slice, metal::NSUInteger level, int x, int y)
    {
        // The helper texture is square with the level's width as its side, so the level must not
        // be taller than it is wide.
        metal::StrongRef<metal::MTLTexture> plain = Texture(texture->pixelFormat(), int(texture->LevelWidth(level)));
        // This copy has its own command buffer. Callers run Finish first, so that the device's
        // copy comes before this one.
        metal::MTLCommandBuffer* commands = m_Queue->commandBuffer();
        metal::MTLBlitCommandEncoder* blit = commands->blitCommandEncoder();
        blit->copyFromTexture(texture, slice, level, metal::MTLOrigin{},
                              metal::MTLSize{texture->LevelWidth(level), texture->LevelHeight(level), 1}, plain, 0, 0,
                              metal::MTLOrigin{});
        blit->endEncoding();
        commands->commit();
        // Pixel reads the helper texture next, so the blit has to be complete by then.
        commands->waitUntilCompleted();
        return Pixel(plain, x, y);
    }

    // The last id handed out, 0 while there is none.
    uint32_t m_LastId = 0;
};

// Builds a pair of textures of one shape for each case and compares the plan made for them. Ids
// without a texture, block sizes and the list of copyable formats follow.
TEST_F(MetalTextureCopiesTest, ThePlanCountsSlicesAndLevelsAndViewsOrConvertsOtherFormats)
{
    struct Case
    {
        // Added to each failure message, as the cases share one loop.
        const char* name;
        metal::MTLTextureType type;
        int levels, layers;
        MTLPixelFormat source, destination;
        // Passed on as the last argument of PrepareTextureCopyMetal; the fields after it are what
        // the plan should hold.
        bool viewFlag;
        metal::NSUInteger slices;
        bool bitwise, view;
    };
    // Slices are array layers or cube faces: three layers give 3, a cube made with one layer gives
    // 6. RGBA8 and RGBA8 sRGB texels have the same four bytes, so a view keeps the copy bitwise.
    // RGBA16Float texels have eight, so that pair is not bitwise.
    const Case cases[] = {
        {"2D, equal", metal::MTLTextureType2D, 3, 1, metal::MTLPixelFormatRGBA8Unorm, metal::MTLPixelFormatRGBA8Unorm,
         false, 1, true, false},
        {"2D array", metal::MTLTextureType2DArray, 1, 3, metal::MTLPixelFormatRGBA8Unorm,
         metal::MTLPixelFormatRGBA8Unorm, false, 3, true, false},
        {"cube", metal::MTLTextureTypeCube, 2, 1, metal::MTLPixelFormatRGBA8Unorm, metal::MTLPixelFormatRGBA8Unorm,
         false, 6, true, false},
        {"copyable other format: the blit shader", metal::MTLTextureType2D, 1, 1, metal::MTLPixelFormatRGBA8Unorm,
         metal::MTLPixelFormatRGBA16Float, false, 1, false, false},
        {"view flag: a view in the source's format", metal::MTLTextureType2D, 1, 1, metal::MTLPixelFormatRGBA8Unorm,
         metal::MTLPixelFormatRGBA8Unorm_sRGB, true, 1, true, true},
    };
    for (const Case& c : cases)
    {
        metal::StrongRef<metal::MTLTexture> source = Texture(c.source, 8, c.type, c.levels, c.layers);
        metal::StrongRef<metal::MTLTexture> destination = Texture(c.destination, 8, c.type, c.levels, c.layers);
        const MetalTextureCopyPlan plan = PrepareTextureCopyMetal(Register(source), Register(destination), c.viewFlag);
        EXPECT_TRUE(plan.valid) << c.name;
        EXPECT_EQ(source.get(), plan.source) << c.name;
        EXPECT_EQ(c.slices, plan.sliceCount) << c.name;
        EXPECT_EQ(metal::NSUInteger(c.levels), plan.levelCount) << c.name;
        EXPECT_EQ(c.bitwise, plan.bitwiseCopy) << c.name;
        EXPECT_EQ(1u, plan.blockSize) << c.name;
        if (c.view)
        {
            // An assertion that stops the test, because the pixel format is read through this
            // pointer two lines on.
            ASSERT_NE(nullptr, plan.destination) << c.name;
            EXPECT_NE(destination.get(), plan.destination) << c.name;
            EXPECT_EQ(c.source, plan.destination->pixelFormat()) << c.name;
        }
        else
            EXPECT_EQ(destination.get(), plan.destination) << c.name;
    }

    metal::StrongRef<metal::MTLTexture> only = Texture(metal::MTLPixelFormatRGBA8Unorm, 4);
    // Id 9999 is not registered. A plan is invalid when either side is missing, so both sides are
    // tried.
    EXPECT_FALSE(PrepareTextureCopyMetal(Register(only), TextureID(9999), false).valid);
    EXPECT_FALSE(PrepareTextureCopyMetal(TextureID(9999), Register(only), false).valid);

    // Sizes are in texels along an edge. ASTC 12x12 gives 12 and uncompressed formats 1, while
    // PVRTC gives twice its block width: 16 for 2 bits a pixel, 8 for 4.
    struct Block
    {
        MTLPixelFormat format;
        metal::NSUInteger size;
    };
    const Block blocks[] = {{metal::MTLPixelFormatPVRTC_RGB_2BPP, 16},   {metal::MTLPixelFormatPVRTC_RGBA_2BPP_sRGB, 16},
                            {metal::MTLPixelFormatPVRTC_RGB_4BPP, 8},    {metal::MTLPixelFormatPVRTC_RGBA_4BPP_sRGB, 8},
                            {metal::MTLPixelFormatEAC_R11Unorm, 4},      {metal::MTLPixelFormatETC2_RGB8A1_sRGB, 4},
                            {metal::MTLPixelFormatASTC_4x4_LDR, 4},      {metal::MTLPixelFormatASTC_6x6_sRGB, 6},
                            {metal::MTLPixelFormatASTC_10x10_LDR, 10},   {metal::MTLPixelFormatASTC_12x12_sRGB, 12},
                            {metal::MTLPixelFormatRGBA8Unorm, 1},        {metal::MTLPixelFormatDepth32Float, 1}};
    for (const Block& b : blocks)
        EXPECT_EQ(b.size, MetalCopyBlockSize(b.format)) << b.format;
    for (const MTLPixelFormat copyable : {metal::MTLPixelFormatR8Unorm, metal::MTLPixelFormatRGB9E5Float,
                                          metal::MTLPixelFormatRGBA32Uint, metal::MTLPixelFormatBGRA8Unorm_sRGB})
        EXPECT_TRUE(IsMetalCopyableColorFormat(copyable)) << copyable;
    for (const MTLPixelFormat other : {metal::MTLPixelFormatA8Unorm, metal::MTLPixelFormatDepth32Float,
                                       metal::MTLPixelFormatETC2_RGB8, metal::MTLPixelFormatBGRA10_XR})
        EXPECT_FALSE(IsMetalCopyableColorFormat(other)) << other;
}

// Destinations start out blue, so a texel that a copy missed, or one it should have left alone,
// shows by its colour.
TEST_F(MetalTextureCopiesTest, CopiesOfWholeTexturesElementsAndRegionsReadBackAsPixels)
{
    // Whole: every level.
    metal::StrongRef<metal::MTLTexture> source = Texture(metal::MTLPixelFormatRGBA8Unorm, 8, metal::MTLTextureType2D, 2);
    metal::StrongRef<metal::MTLTexture> destination =
        Texture(metal::MTLPixelFormatRGBA8Unorm, 8, metal::MTLTextureType2D, 2);
    // The levels differ in colour, so copying level 0 alone or mixing up the levels fails the
    // checks.
    Fill(source, kRed, 0);
    Fill(source, kGreen, 1);
    Fill(destination, kBlue, 0);
    Fill(destination, kBlue, 1);
    m_Gfx->CopyTexture(Register(source), Register(destination));
    Finish();
    EXPECT_TRUE(AllPixels(destination, kRed, 0));
    EXPECT_TRUE(AllPixels(destination, kGreen, 1));

    // Element: level 1 of cube face 2 into slice 1 of a 2D array of that size.
    metal::StrongRef<metal::MTLTexture> cube = Texture(metal::MTLPixelFormatRGBA8Unorm, 8, metal::MTLTextureTypeCube, 2);
    // Only face 2 is green, so a copy from another face would bring red.
    for (metal::NSUInteger face = 0; face < 6; ++face)
        Fill(cube, face == 2 ? kGreen : kRed, 1, face);
    metal::StrongRef<metal::MTLTexture> array =
        Texture(metal::MTLPixelFormatRGBA8Unorm, 4, metal::MTLTextureType2DArray, 1, 2);
    Fill(array, kBlue, 0, 0);
    Fill(array, kBlue, 0, 1);
    m_Gfx->CopyTextureElement(Register(cube), 2, 1, 0, Register(array), 1, 0, 0);
    Finish();
    EXPECT_EQ(kGreen, SliceTexel(array, 1, 0, 3, 3));
    // The neighbouring slice keeps its blue, so the copy did not spill over.
    EXPECT_EQ(kBlue, SliceTexel(array, 0, 0, 3, 3));

    // Region: 2 x 2 from (1, 1) to (0, 2), into an sRGB texture through a
    // view: the same bytes.
    metal::StrongRef<metal::MTLTexture> from = Texture(metal::MTLPixelFormatRGBA8Unorm, 4);
    Fill(from, kRed);
    metal::StrongRef<metal::MTLTexture> to = Texture(metal::MTLPixelFormatRGBA8Unorm_sRGB, 4);
    Fill(to, kBlue);
    m_Gfx->CopyTextureRegion(Register(from), 0, 0, 0, 1, 1, 2, 2, Register(to), 0, 0, 0, 2, 0);
    Finish();
    // Four of the sixteen texels turn red, those with x 0 to 1 and y 2 to 3; the other twelve stay
    // blue.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(x < 2 && y >= 2 ? kRed : kBlue, Pixel(to, x, y)) << x << ", " << y;
}
} // namespace
