/*
 * Checks which Metal textures a render surface ends up with, given its format, sample count,
 * dimension, flags and the device's capabilities. The tests build surfaces in two ways: through
 * the graphics device, which creates the textures too, or as bare records that are adjusted and
 * then passed to the texture creation functions directly. Results are read back from the surface's
 * record and from the textures themselves. Several tests write to the global graphics caps before
 * creating a surface, since creation depends on them, and the fixture puts the old values back
 * afterwards.
 */
#include "Platform/Metal/NSString.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "tests/Runtime/GfxDevice/metal/GfxDeviceMetalTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace metaltest;
using metal::MTLPixelFormat;

// Fixture that tracks the surfaces made through the device and isolates each test's changes to the
// global caps. Tests may overwrite GetGraphicsCaps().metal freely, because TearDown restores it
// even when an ASSERT ends the test early.
class RenderSurfaceMetalTest : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        TextureIdMap::Initialize();
    }
    // Undoes the setup in reverse: surfaces go first, then the id map, then the caps, then the
    // base fixture with its device. Destroying a surface also drops the registration of its id, so
    // the map has to be there until the loop is done.
    void TearDown() override
    {
        // Without a device there is nothing to finish or destroy, but the remaining cleanup still
        // has to run.
        if (m_Gfx != nullptr)
        {
            Finish();
            for (RenderSurface*& surface : m_Created)
                m_Gfx->DestroyRenderSurface(surface);
        }
        m_Created.clear();
        TextureIdMap::Uninitialize();
        GetGraphicsCaps().metal = m_Caps;
        MetalDeviceTest::TearDown();
    }

    // Through the device's interface, destroyed at the test's end.
    RenderSurface* Create(bool color, int format, uint32_t flags = 0, int samples = 1, int dimension = kMetalSurface2D,
                          int width = 8, int height = 8, int depth = 1, TextureID id = TextureID())
    {
        // The device takes samples, depth and dimension after the size, an order that differs from
        // this helper's own parameters. Here the dimension follows the samples and the size comes
        // later, so that the commonly varied arguments can be given without the rest.
        RenderSurface* surface =
            color ? m_Gfx->CreateRenderColorSurface(id, width, height, samples, depth, dimension, format, flags)
                  : m_Gfx->CreateRenderDepthSurface(id, width, height, samples, depth, dimension, format, flags);
        // Surfaces that came back without textures are recorded too, as failed ones are still
        // records to be destroyed.
        m_Created.push_back(surface);
        return surface;
    }

    // A record filled as CreateRenderSurface fills it, without its textures:
    // for what must be set before they are made.
    RenderSurface* Record(bool color, int samples, uint32_t flags = 0)
    {
        // The record is not added to m_Created, so the loop in TearDown does not pass it to
        // DestroyRenderSurface.
        RenderSurface* surface = Surface(color, nullptr, flags, kMetalSurface2D, samples);
        surface->width = 8;
        surface->height = 8;
        surface->colorSurface = color ? 1 : 0;
        return surface;
    }

    static metal::MTLTexture* TextureOf(RenderSurface* surface) { return AsMetal(surface)->texture; }
    // One field serves two purposes: for a colour surface it holds the single-sampled resolve
    // texture, for a depth surface the stencil texture. The tests therefore use this accessor for
    // both.
    static metal::MTLTexture* ResolveOf(RenderSurface* surface) { return AsMetal(surface)->resolveOrStencilTexture; }

    // Copied when the fixture object is constructed, which is before SetUp and the test body run,
    // so it holds the caps from before a test changes them.
    GraphicsCapsMetal m_Caps = GetGraphicsCaps().metal;
    std::vector<RenderSurface*> m_Created;
};

// Checks the format table twice: by calling the conversion directly, and by creating a surface per
// format and flag and asking for its colour format.
TEST_F(RenderSurfaceMetalTest, RenderTextureFormatsGetTheirPixelFormatsSRGBByFlag)
{
    struct Case
    {
        int format;
        // Where a format has no sRGB variant in the table, both columns are equal and the flag
        // changes nothing. Format 2 stays RGBA16Float either way, while format 7 turns from
        // RGBA8Unorm into RGBA8Unorm_sRGB.
        MTLPixelFormat linear, sRGB;
    };
    const Case cases[] = {
        {0, metal::MTLPixelFormatBGRA8Unorm, metal::MTLPixelFormatBGRA8Unorm_sRGB},
        {2, metal::MTLPixelFormatRGBA16Float, metal::MTLPixelFormatRGBA16Float},
        {4, metal::MTLPixelFormatB5G6R5Unorm, metal::MTLPixelFormatB5G6R5Unorm},
        {5, metal::MTLPixelFormatABGR4Unorm, metal::MTLPixelFormatABGR4Unorm},
        {6, metal::MTLPixelFormatA1BGR5Unorm, metal::MTLPixelFormatA1BGR5Unorm},
        {7, metal::MTLPixelFormatRGBA8Unorm, metal::MTLPixelFormatRGBA8Unorm_sRGB},
        {8, metal::MTLPixelFormatRGB10A2Unorm, metal::MTLPixelFormatRGB10A2Unorm},
        {9, metal::MTLPixelFormatRG11B10Float, metal::MTLPixelFormatRG11B10Float},
        {10, metal::MTLPixelFormatRGBA16Unorm, metal::MTLPixelFormatRGBA16Unorm},
        {11, metal::MTLPixelFormatRGBA32Float, metal::MTLPixelFormatRGBA32Float},
        {12, metal::MTLPixelFormatRG32Float, metal::MTLPixelFormatRG32Float},
        {13, metal::MTLPixelFormatRG16Float, metal::MTLPixelFormatRG16Float},
        {14, metal::MTLPixelFormatR32Float, metal::MTLPixelFormatR32Float},
        {15, metal::MTLPixelFormatR16Float, metal::MTLPixelFormatR16Float},
        {16, metal::MTLPixelFormatR8Unorm, metal::MTLPixelFormatR8Unorm_sRGB},
        {17, metal::MTLPixelFormatRGBA32Uint, metal::MTLPixelFormatRGBA32Uint},
        {18, metal::MTLPixelFormatRG32Uint, metal::MTLPixelFormatRG32Uint},
        {19, metal::MTLPixelFormatR32Uint, metal::MTLPixelFormatR32Uint},
        {20, metal::MTLPixelFormatBGRA8Unorm, metal::MTLPixelFormatBGRA8Unorm_sRGB},
        {22, metal::MTLPixelFormatRG11B10Float, metal::MTLPixelFormatRG11B10Float},
        {23, metal::MTLPixelFormatRG16Unorm, metal::MTLPixelFormatRG16Unorm},
        {24, metal::MTLPixelFormatRGBA16Uint, metal::MTLPixelFormatRGBA16Uint},
        {25, metal::MTLPixelFormatRG8Unorm, metal::MTLPixelFormatRG8Unorm_sRGB},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.linear, RenderTextureFormatToMetal(c.format, false)) << c.format;
        EXPECT_EQ(c.sRGB, RenderTextureFormatToMetal(c.format, true)) << c.format;
        for (const uint32_t flags : {0u, kMetalSurfaceSRGB})
        {
            RenderSurface* surface = Create(true, c.format, flags);
            ASSERT_NE(nullptr, TextureOf(surface)) << "format " << c.format << ", flags " << flags;
            EXPECT_EQ(flags != 0 ? c.sRGB : c.linear, MetalSurfaceColorFormat(surface)) << c.format;
            EXPECT_EQ(0u, surface->flags & kMetalSurfacePlaceholder);
        }
    }
    // 1, 3 and 21 are the gaps in the table above and 26 is the first number past its end.
    // Creation still returns a record for them, with no texture and the placeholder flag set.
    for (const int none : {1, 3, 21, 26})
    {
        EXPECT_EQ(metal::MTLPixelFormatInvalid, RenderTextureFormatToMetal(none, false)) << none;
        RenderSurface* surface = Create(true, none);
        EXPECT_EQ(nullptr, TextureOf(surface)) << none;
        EXPECT_NE(0u, surface->flags & kMetalSurfacePlaceholder) << "a failed surface is a placeholder";
        EXPECT_EQ(metal::MTLPixelFormatInvalid, MetalSurfaceColorFormat(surface));
    }
}

// Covers depth formats 0, 1 and 2: no textures, depth alone, and depth with stencil.
TEST_F(RenderSurfaceMetalTest, DepthFormatsGetDepth32FloatAndFormatTwoAStencil8OverOneGLTexture)
{
    RenderSurface* none = Create(false, 0);
    EXPECT_EQ(nullptr, TextureOf(none));
    EXPECT_EQ(nullptr, ResolveOf(none));
    // Format 0 leaves the textures null just as a failure does, so the placeholder flag is what
    // tells the two apart.
    EXPECT_EQ(0u, none->flags & kMetalSurfacePlaceholder) << "no depth is no failure";

    RenderSurface* depth = Create(false, 1);
    EXPECT_EQ(metal::MTLPixelFormatDepth32Float, MetalSurfaceColorFormat(depth));
    EXPECT_EQ(metal::MTLPixelFormatInvalid, MetalSurfaceStencilFormat(depth));

    RenderSurface* stencil = Create(false, 2);
    EXPECT_EQ(metal::MTLPixelFormatDepth32Float, MetalSurfaceColorFormat(stencil));
    EXPECT_EQ(metal::MTLPixelFormatStencil8, MetalSurfaceStencilFormat(stencil));
    ASSERT_NE(nullptr, ResolveOf(stencil));
    // Depth and stencil are two Metal texture objects, but equal GL names show that one GL texture
    // backs them both.
    EXPECT_EQ(TextureOf(stencil)->GLName(), ResolveOf(stencil)->GLName());

    // Both attached to one pass form a complete framebuffer and clear.
    RenderSurface* color = Create(true, 7);
    Bind({color}, stencil);
    // The colour is the green that the pixels are compared with below, and 1.0 and 5 are the depth
    // and stencil values.
    m_Gfx->Clear(7, ColorRGBAf(0, 1, 0, 1), 1.0f, 5);
    Finish();
    EXPECT_TRUE(AllPixels(TextureOf(color), kGreen));
    EXPECT_EQ(std::string::npos, m_Log->Text().find("complete framebuffer")) << m_Log->Text();

    // A placeholder gets nothing, and the formats answer 0 for it, for a
    // colour surface's stencil and for no surface.
    RenderSurface* placeholder = Record(false, 1, kMetalSurfacePlaceholder);
    // Returning true means that skipping a placeholder counts as success, although format 2 would
    // otherwise produce two textures.
    EXPECT_TRUE(CreateDepthSurfaceTexturesMetal(placeholder, 2));
    EXPECT_EQ(nullptr, TextureOf(placeholder));
    EXPECT_EQ(metal::MTLPixelFormatInvalid, MetalSurfaceColorFormat(placeholder));
    EXPECT_EQ(metal::MTLPixelFormatInvalid, MetalSurfaceStencilFormat(placeholder));
    EXPECT_EQ(metal::MTLPixelFormatInvalid, MetalSurfaceStencilFormat(color));
    EXPECT_EQ(metal::MTLPixelFormatInvalid, MetalSurfaceColorFormat(nullptr));
    EXPECT_EQ(metal::MTLPixelFormatInvalid, MetalSurfaceStencilFormat(nullptr));
}

// Follows surface settings into the descriptor and on into the texture made from it, then checks
// the texture kinds, and last the usage and storage mode under different caps.
TEST_F(RenderSurfaceMetalTest, DescriptorsTakeSamplesLevelsUsageAndStorageFromTheSurface)
{
    struct Case
    {
        const char* name;
        int samples;
        int32_t resolveFlags;
        uint32_t flags;
        int width, height;
        // From here on the fields are expected results. Eight requested samples become 4, and the
        // single-sample resolve flag turns four into 1 with a plain 2D type. A full chain for 16x4
        // has 5 levels, 16, 8, 4, 2 and 1, counted from the larger side.
        metal::NSUInteger sampleCount;
        metal::MTLTextureType type;
        metal::NSUInteger levels;
    };
    const Case cases[] = {
        {"one sample", 1, 0, 0, 8, 8, 1, metal::MTLTextureType2D, 1},
        {"two samples", 2, 0, 0, 8, 8, 2, metal::MTLTextureType2DMultisample, 1},
        {"eight samples, at most four", 8, 0, 0, 8, 8, 4, metal::MTLTextureType2DMultisample, 1},
        {"resolve flag 4", 4, kMetalResolveFlagSingleSample, 0, 8, 8, 1, metal::MTLTextureType2D, 1},
        {"full chain", 1, 0, kMetalSurfaceHasMipmaps, 16, 4, 1, metal::MTLTextureType2D, 5},
    };
    for (const Case& c : cases)
    {
        RenderSurface* surface = Record(true, c.samples, c.flags);
        surface->width = c.width;
        surface->height = c.height;
        AsMetal(surface)->resolveFlags = c.resolveFlags;
        // The call returns the descriptor and stores the texture in the surface, so both are
        // compared with the same expectations. Size and resolve flags have to be in the record by
        // now.
        metal::StrongRef<metal::MTLTextureDescriptor> descriptor =
            CreateRenderSurfaceTextureMetal(surface, metal::MTLPixelFormatRGBA8Unorm);
        ASSERT_NE(nullptr, descriptor.get());
        EXPECT_EQ(c.sampleCount, descriptor->sampleCount()) << c.name;
        EXPECT_EQ(c.type, descriptor->textureType()) << c.name;
        EXPECT_EQ(c.levels, descriptor->mipmapLevelCount()) << c.name;
        ASSERT_NE(nullptr, TextureOf(surface)) << c.name;
        EXPECT_EQ(c.sampleCount, TextureOf(surface)->sampleCount()) << c.name;
        EXPECT_EQ(c.levels, TextureOf(surface)->mipmapLevelCount()) << c.name;
    }

    // Kinds by dimension.
    RenderSurface* cube = Create(true, 7, 0, 1, kMetalSurfaceCube);
    EXPECT_EQ(metal::MTLTextureTypeCube, TextureOf(cube)->textureType());
    // The largest of 4, 4 and 16 sets the chain: 16, 8, 4, 2, 1 makes 5 levels, where width and
    // height alone would give 3.
    RenderSurface* volume = Create(true, 7, kMetalSurfaceHasMipmaps, 1, kMetalSurface3D, 4, 4, 16);
    EXPECT_EQ(metal::MTLTextureType3D, TextureOf(volume)->textureType());
    EXPECT_EQ(16u, TextureOf(volume)->depth());
    EXPECT_EQ(5u, TextureOf(volume)->mipmapLevelCount()) << "the chain counts the depth";
    // The depth argument becomes the number of slices for an array, not a texture depth.
    RenderSurface* array = Create(true, 7, 0, 1, kMetalSurface2DArray, 8, 8, 3);
    EXPECT_EQ(metal::MTLTextureType2DArray, TextureOf(array)->textureType());
    EXPECT_EQ(3u, TextureOf(array)->arrayLength());

    // Usage where it can be set; memoryless only with the capability and the flag.
    struct Storage
    {
        bool usage, memoryless;
        uint32_t flags;
        metal::MTLTextureUsage expectedUsage;
        metal::MTLStorageMode expectedMode;
    };
    // The second row asks for memoryless without the capability and falls back to shared storage;
    // the third has the capability but does not ask. In the last row usage cannot be set, so the
    // texture reports Metal's default, shader read.
    const Storage storage[] = {
        {true, true, kMetalSurfaceMemoryless, 7, metal::MTLStorageModeMemoryless},
        {true, false, kMetalSurfaceMemoryless, 7, metal::MTLStorageModeShared},
        {true, true, 0, 7, metal::MTLStorageModeShared},
        {false, false, 0, metal::MTLTextureUsageShaderRead, metal::MTLStorageModeShared},
    };
    for (const Storage& s : storage)
    {
        // The caps must be set before the textures are created, as the outcome in each row depends
        // on them.
        GetGraphicsCaps().metal.hasTextureUsage = s.usage;
        GetGraphicsCaps().metal.hasNoLoadStoreSurfaces = s.memoryless;
        RenderSurface* surface = Record(true, 1, s.flags);
        CreateColorSurfaceTexturesMetal(surface, 7);
        ASSERT_NE(nullptr, TextureOf(surface));
        EXPECT_EQ(s.expectedUsage, TextureOf(surface)->usage()) << s.usage << s.memoryless << s.flags;
        EXPECT_EQ(s.expectedMode, TextureOf(surface)->storageMode()) << s.usage << s.memoryless << s.flags;
    }
}

// Covers when a colour surface gets a resolve texture, how that texture is labelled and stored,
// and what the plug-in getters return.
TEST_F(RenderSurfaceMetalTest, MultisampledSurfacesGetResolveTexturesLabelledAfterTheirOwn)
{
    RenderSurface* single = Create(true, 7);
    EXPECT_EQ(nullptr, ResolveOf(single));

    RenderSurface* multi = Create(true, 7, 0, 4);
    ASSERT_NE(nullptr, ResolveOf(multi));
    EXPECT_EQ(1u, ResolveOf(multi)->sampleCount());
    EXPECT_EQ(metal::MTLTextureType2D, ResolveOf(multi)->textureType());
    EXPECT_EQ(nullptr, ResolveOf(multi)->label()) << "no label to follow";

    // A surface that has its labelled texture already keeps it, and the
    // new resolve texture follows its label.
    metal::StrongRef<metal::MTLTextureDescriptor> descriptor =
        SurfaceTextureDescriptorMetal(multi, metal::MTLPixelFormatRGBA8Unorm);
    metal::StrongRef<metal::MTLTexture> labelled = m_Device->newTextureWithDescriptor(descriptor);
    labelled->setLabel(metal::NSString::stringWithUTF8String("Camera Target"));
    RenderSurface* kept = Surface(true, labelled, 0, kMetalSurface2D, 4);
    kept->colorSurface = 1;
    ASSERT_TRUE(CreateColorSurfaceTexturesMetal(kept, 7));
    // Creation adds what is missing and leaves an existing texture alone, so the very same object
    // must still be there.
    EXPECT_EQ(labelled.get(), TextureOf(kept));
    ASSERT_NE(nullptr, ResolveOf(kept));
    EXPECT_STREQ("Camera Target resolved", ResolveOf(kept)->label()->UTF8String());

    // A memoryless multisampled surface resolves into a private texture.
    GetGraphicsCaps().metal.hasNoLoadStoreSurfaces = true;
    // Memoryless contents do not outlive the render pass, so the resolved image needs a texture
    // with real storage.
    RenderSurface* memoryless = Record(true, 4, kMetalSurfaceMemoryless);
    ASSERT_TRUE(CreateColorSurfaceTexturesMetal(memoryless, 7));
    EXPECT_EQ(metal::MTLStorageModeMemoryless, TextureOf(memoryless)->storageMode());
    EXPECT_EQ(metal::MTLStorageModePrivate, ResolveOf(memoryless)->storageMode());

    // The plug-in entries answer over the records.
    EXPECT_EQ(TextureOf(multi), m_Gfx->GetPluginSurfaceTexture(multi));
    EXPECT_EQ(ResolveOf(multi), m_Gfx->GetPluginSurfaceResolveTexture(multi));
    // The shared resolve or stencil field is filled here, yet the stencil getter answers null
    // because the surface is a colour one. The depth surface below shows the opposite case, with
    // null from the resolve getter.
    EXPECT_EQ(nullptr, m_Gfx->GetPluginSurfaceStencilTexture(multi));
    RenderSurface* stencil = Create(false, 2);
    EXPECT_EQ(ResolveOf(stencil), m_Gfx->GetPluginSurfaceStencilTexture(stencil));
    EXPECT_EQ(nullptr, m_Gfx->GetPluginSurfaceResolveTexture(stencil));
}

// Covers both moments at which a multisampled depth surface can get its single-sampled copies: at
// creation when the capability is there, otherwise when a pass first needs them.
TEST_F(RenderSurfaceMetalTest, ResolvedDepthTexturesComeWithStoreAndResolveOrLazilyWithoutIt)
{
    GetGraphicsCaps().metal.hasStoreAndMultisampleResolve = true;
    RenderSurfaceMetalDepth* stored = AsMetalDepth(Create(false, 2, 0, 4));
    ASSERT_NE(nullptr, stored->resolvedDepthTexture);
    ASSERT_NE(nullptr, stored->resolvedStencilTexture);
    EXPECT_EQ(1u, stored->resolvedDepthTexture->sampleCount());
    EXPECT_EQ(metal::MTLPixelFormatStencil8, stored->resolvedStencilTexture->pixelFormat());
    RenderSurfaceMetalDepth* single = AsMetalDepth(Create(false, 2));
    EXPECT_EQ(nullptr, single->resolvedDepthTexture) << "one sample resolves nothing";

    // Without: none at creation, made by the first pass that renders
    // single-sampled (resolve flag 4), labelled as the surface's own.
    GetGraphicsCaps().metal.hasStoreAndMultisampleResolve = false;
    RenderSurface* surface = Create(false, 2, 0, 4);
    RenderSurfaceMetalDepth* lazy = AsMetalDepth(surface);
    EXPECT_EQ(nullptr, lazy->resolvedDepthTexture);
    // The record keeps the requested format, which tells that stencil was asked for as well as
    // depth.
    EXPECT_EQ(2, lazy->depthFormat);
    // Labels are set before the pass because the resolved textures take them over when they are
    // made. They are copied unchanged, without the suffix that colour resolve textures get.
    lazy->texture->setLabel(metal::NSString::stringWithUTF8String("Depth"));
    lazy->resolveOrStencilTexture->setLabel(metal::NSString::stringWithUTF8String("Stencil"));
    m_Gfx->SetRenderSurfaceUserFlags(surface, kMetalResolveFlagSingleSample);
    RenderSurface* color = Create(true, 7, 0, 4);
    Bind({color}, surface);
    m_Gfx->Clear(7, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    // Checked after the clear and before Finish: binding and clearing are enough to have the
    // textures made.
    ASSERT_NE(nullptr, lazy->resolvedDepthTexture);
    ASSERT_NE(nullptr, lazy->resolvedStencilTexture);
    EXPECT_EQ(1u, lazy->resolvedDepthTexture->sampleCount());
    EXPECT_STREQ("Depth", lazy->resolvedDepthTexture->label()->UTF8String());
    EXPECT_STREQ("Stencil", lazy->resolvedStencilTexture->label()->UTF8String());
    // The resolved pair shares one GL texture, like the multisampled pair it stands in for.
    EXPECT_EQ(lazy->resolvedDepthTexture->GLName(), lazy->resolvedStencilTexture->GLName());
    Finish();
}

// Holds a reference of its own to each texture, destroys the surfaces, and reads the retain counts
// to see that the surfaces let go of theirs.
TEST_F(RenderSurfaceMetalTest, DestructionUnregistersTheIdAndReleasesEveryTexture)
{
    const TextureID id = m_Gfx->CreateTextureID();
    GetGraphicsCaps().metal.hasStoreAndMultisampleResolve = true;
    RenderSurface* color = Create(true, 7, 0, 4, kMetalSurface2D, 8, 8, 1, id);
    EXPECT_EQ(TextureOf(color), GetMetalTexture(id)) << "registered under its id";
    // Retain adds a reference owned by the test, so the texture can still be inspected once its
    // surface is gone.
    metal::StrongRef<metal::MTLTexture> texture = metal::StrongRef<metal::MTLTexture>::Retain(TextureOf(color));
    metal::StrongRef<metal::MTLTexture> resolve = metal::StrongRef<metal::MTLTexture>::Retain(ResolveOf(color));
    RenderSurfaceMetalDepth* depth = AsMetalDepth(Create(false, 2, 0, 4));
    // The order matters for the counts below: depth, stencil, resolved depth, resolved stencil.
    metal::StrongRef<metal::MTLTexture> depthTextures[] = {
        metal::StrongRef<metal::MTLTexture>::Retain(depth->texture),
        metal::StrongRef<metal::MTLTexture>::Retain(depth->resolveOrStencilTexture),
        metal::StrongRef<metal::MTLTexture>::Retain(depth->resolvedDepthTexture),
        metal::StrongRef<metal::MTLTexture>::Retain(depth->resolvedStencilTexture)};
    Finish();
    for (RenderSurface*& surface : m_Created)
        m_Gfx->DestroyRenderSurface(surface);
    // The surfaces are already destroyed, so the list is emptied to keep TearDown from destroying
    // them a second time.
    m_Created.clear();
    EXPECT_EQ(nullptr, GetMetalTexture(id));
    // One remaining reference is the test's own, so the surface has released its share.
    EXPECT_EQ(1u, texture->retainCount());
    EXPECT_EQ(1u, resolve->retainCount());
    // The stencil textures hold their depth textures' storage.
    EXPECT_EQ(2u, depthTextures[0]->retainCount());
    EXPECT_EQ(1u, depthTextures[1]->retainCount());
    EXPECT_EQ(2u, depthTextures[2]->retainCount());
    EXPECT_EQ(1u, depthTextures[3]->retainCount());
}
} // namespace
