/*
 * Exercises the Metal clear and blit shaders, mostly by reading pixels back from the textures they
 * drew into. A clear right after a bind opens the render pass, while a later one in the same pass
 * has to draw a quad, so the clear tests issue one clear first to reach the quad path. Blits run
 * as Prepare for the target, then Blit or BlitTextureId, then Finish before the pixels are read.
 * The fixture owns the surfaces the tests create and puts back the global device and the Metal
 * capabilities afterwards.
 */
#include "Platform/Metal/NSString.h"
#include "Runtime/Core/Math/Half.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalBuiltinShaders.h"
#include "Runtime/GfxDevice/metal/MetalConstantStream.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "tests/Runtime/GfxDevice/metal/GfxDeviceMetalTestSupport.h"
#include "tests/TestSupport/MetalTestTriangles.h"

#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace metaltest;

// The immediate quad's vertex layout comes from the real device.
class MetalBuiltinShadersTest : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        // Saved before the null check, because TearDown restores it even when no device was made.
        m_Previous = GetUncheckedRealGfxDevice();
        if (m_Gfx != nullptr)
            SetRealGfxDevice(m_Gfx);
    }
    void TearDown() override
    {
        if (m_Gfx != nullptr)
        {
            // Outstanding work is finished before the surfaces it may draw into are destroyed.
            Finish();
            for (RenderSurface*& surface : m_Created)
                m_Gfx->DestroyRenderSurface(surface);
        }
        m_Created.clear();
        SetRealGfxDevice(m_Previous);
        GetGraphicsCaps().metal = m_Caps;
        MetalDeviceTest::TearDown();
    }

    // Makes an 8 x 8 colour or depth surface and records it in m_Created. Tests only borrow the
    // pointer, as TearDown destroys it.
    RenderSurface* Create(bool color, int format)
    {
        RenderSurface* surface = color ? m_Gfx->CreateRenderColorSurface(TextureID(), 8, 8, 1, 1, kMetalSurface2D,
                                                                          format, 0)
                                       : m_Gfx->CreateRenderDepthSurface(TextureID(), 8, 8, 1, 1, kMetalSurface2D,
                                                                          format, 0);
        m_Created.push_back(surface);
        return surface;
    }

    GfxDevice* m_Previous = nullptr;
    // Initialised when the fixture is constructed, before SetUp runs, so a test may change the
    // capabilities freely and TearDown still has the earlier values.
    GraphicsCapsMetal m_Caps = GetGraphicsCaps().metal;
    std::vector<RenderSurface*> m_Created;
};

TEST_F(MetalBuiltinShadersTest, TheClearShaderIsCompiledOnceWithItsEntryPointsAndParameters)
{
    RenderSurface* color = Create(true, 7);
    Bind({color}, nullptr);
    // This clear is done by opening the pass, without a draw, so the vertex program is still null
    // after it. The next two fall inside the open pass, need the quad, and share one compile.
    m_Gfx->Clear(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    EXPECT_EQ(nullptr, m_Gfx->GetClearShaderMetal().GetVertexProgram()) << "made at the first quad clear";
    m_Gfx->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    m_Gfx->Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    const MetalClearShader& shader = m_Gfx->GetClearShaderMetal();
    EXPECT_EQ(1, shader.GetCompileCount());
    ASSERT_NE(nullptr, shader.GetVertexProgram());
    ASSERT_NE(nullptr, shader.GetFragmentProgram());
    EXPECT_STREQ("Hidden/InternalClearMetal", shader.GetVertexProgram()->GetName()->UTF8String());
    EXPECT_STREQ("Hidden/InternalClearMetal", shader.GetFragmentProgram()->GetName()->UTF8String());
    EXPECT_STREQ("mtlClearVertexShader", shader.GetVertexProgram()->GetFunction()->name()->UTF8String());
    EXPECT_STREQ("mtlClearFragmentShader", shader.GetFragmentProgram()->GetFunction()->name()->UTF8String());
    // Indexed by vertex channel: channel 0 has slot 0, channel 2 has slot 1, and -1 marks the
    // channels without a slot.
    const int expectedSlots[8] = {0, -1, 1, -1, -1, -1, -1, -1};
    for (int channel = 0; channel < 8; ++channel)
        EXPECT_EQ(expectedSlots[channel], shader.GetVertexProgram()->m_Slots[channel]) << channel;
    const GpuProgramParameters& vertex = shader.GetVertexParameters();
    ASSERT_EQ(1u, vertex.m_ConstantBuffers.size());
    EXPECT_EQ(128, vertex.m_ConstantBuffers[0].size);
    EXPECT_EQ(0, vertex.m_ConstantBuffers[0].bindIndex);
    EXPECT_EQ(0u, shader.GetFragmentParameters().m_ConstantBuffers.size());
    Finish();
    // The blue clear came last, so it must have covered the red and green ones on the whole
    // surface.
    EXPECT_TRUE(AllPixels(AsMetal(color)->texture, kBlue));
}

// Each case fills the buffers with known values, clears again with the case's flags, and then
// draws two probes: a red one that passes where stencil is still 5, and a blue one that passes
// where the stored depth is no longer near.
TEST_F(MetalBuiltinShadersTest, QuadClearsWriteFarDepthAndStencilZeroOnlyWhereTheyAreAsked)
{
    struct Case
    {
        const char* name;
        // Bit 1 is colour, 2 is depth and 4 is stencil, so 5 means colour with stencil and 3 means
        // colour with depth.
        uint32_t flags;
        // What the probes find: stencil still 5, and depth still the near
        // plane (a GREATER-than-0.5 probe fails there).
        bool stencilKept, depthKept;
    };
    const Case cases[] = {
        {"colour only", 1, true, true},
        {"colour and stencil", 5, false, true},
        {"colour and depth", 3, true, false},
        {"everything, stencil asked 5", 7, false, false},
    };
    Triangles triangles;
    // One large triangle reaching beyond the clip range in y. In an 8 x 8 target it covers pixel
    // (1, 4), whose centre is at x = -0.625, but not pixel (7, 4) at x = 0.875, which therefore
    // keeps the clear colour.
    const std::array<float, 9> left = {-1, -1, 0.5f, 0, -1, 0.5f, -1, 3, 0.5f};
    for (const Case& c : cases)
    {
        RenderSurface* color = Create(true, 7);
        RenderSurface* depth = Create(false, 2);
        Bind({color}, depth);
        // Opens the pass: depth at the near plane (stored 1, reversed), stencil 5.
        m_Gfx->Clear(7, ColorRGBAf(0, 0, 1, 1), 0.0f, 5);
        // Depth 0 and stencil 5 are what the buffers already hold, so a clear that wrote the asked
        // values would leave no trace. A changed buffer shows that the quad writes values of its
        // own.
        m_Gfx->Clear(c.flags, ColorRGBAf(0, 1, 0, 1), 0.0f, 5);
        // Probes drawn with plain GL into the pass's framebuffer: the left
        // half where stencil is 5, or where stored depth is below 0.5.
        glDisable(GL_DEPTH_TEST);
        // The probe goes past the device's state tracking, so the states it depends on are set
        // here and not assumed from what the clear left.
        glEnable(GL_STENCIL_TEST);
        // With no stencil bits writable the probe can test the stencil without changing it.
        glStencilMask(0);
        glStencilFunc(GL_EQUAL, 5, 0xFF);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        triangles.Draw(left, kRed);
        // Turned off again so that the stencil test does not also limit the depth probe below.
        glDisable(GL_STENCIL_TEST);
        Finish();
        EXPECT_EQ(c.stencilKept ? kRed : kGreen, Pixel(AsMetal(color)->texture, 1, 4)) << c.name << ": stencil";
        EXPECT_EQ(kGreen, Pixel(AsMetal(color)->texture, 7, 4)) << c.name << ": the quad's colour";

        // The depth as the quad clear left it, loaded into a new pass.
        Bind({color}, depth, 0, -1, 0, 0, 0);
        // No clear follows this bind, so the pass has to be opened explicitly before plain GL can
        // draw into its framebuffer.
        m_Gfx->EnsureRenderPassMetal();
        glEnable(GL_DEPTH_TEST);
        // The probe only compares depth and must not write its own.
        glDepthMask(GL_FALSE);
        glDepthFunc(GL_GREATER);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        triangles.Draw(left, kBlue);
        glDisable(GL_DEPTH_TEST);
        Finish();
        // With depth kept, 0.5 is not greater than the stored 1, the blue probe fails, and the
        // pixel shows what the stencil probe left: red if stencil was kept, green if not. With
        // depth cleared the blue probe passes whatever the stencil did, so the last case is blue.
        const Rgba expected = c.depthKept ? (c.stencilKept ? kRed : kGreen) : kBlue;
        EXPECT_EQ(expected, Pixel(AsMetal(color)->texture, 1, 4)) << c.name << ": depth";
    }
}

TEST_F(MetalBuiltinShadersTest, AQuadClearRestoresStatesProgramsTheStreamAndTheMatrices)
{
    RenderSurface* color = Create(true, 7);
    Bind({color}, nullptr);
    // Opens the pass, so that the red clear further down has to draw a quad and disturb the bound
    // state.
    m_Gfx->Clear(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);

    // These states would spoil the quad if it were drawn with them: a partial colour mask, a
    // stencil test against 3, front-face culling and wireframe. The final check for an entirely
    // red target shows that the clear used its own states, and the checks before it show that
    // these came back.
    GfxBlendStateDesc blend;
    blend.renderTargets[0].renderTargetWriteMask = 3;
    GfxDepthStateDesc depth;
    depth.depthFunc = kFuncLess;
    GfxStencilStateDesc stencil;
    stencil.stencilEnable = 1;
    stencil.stencilFuncFront = kFuncEqual;
    GfxRasterStateDesc raster;
    raster.cullMode = kCullFront;
    const DeviceBlendState* blendState = m_Gfx->CreateBlendState(blend);
    const DeviceDepthState* depthState = m_Gfx->CreateDepthState(depth);
    const DeviceStencilState* stencilState = m_Gfx->CreateStencilState(stencil);
    const DeviceRasterState* rasterState = m_Gfx->CreateRasterState(raster);
    m_Gfx->SetBlendState(blendState);
    m_Gfx->SetDepthState(depthState);
    m_Gfx->SetStencilState(stencilState, 3);
    m_Gfx->SetRasterState(rasterState);
    m_Gfx->SetWireframe(true);

    // A bound vertex program's parameters with a constant buffer, whose
    // current block the clear must give back.
    GpuProgramParameters parameters;
    GpuProgramParameters::ConstantBuffer buffer;
    buffer.nameID = 77;
    buffer.size = 64;
    buffer.bindIndex = 2;
    parameters.m_ConstantBuffers.push_back(buffer);
    GpuProgramMetal program;
    // Indexed by shader stage. Only the vertex entry is filled, so the fragment program must still
    // be null after the clear.
    const GpuProgram* programs[kShaderStageCount] = {};
    const GpuProgramParameters* bound[kShaderStageCount] = {};
    const uint8_t* values[kShaderStageCount] = {};
    programs[kShaderStageVertex] = &program;
    bound[kShaderStageVertex] = &parameters;
    m_Gfx->SetShaders(programs, bound, values);
    MetalConstantStream& stream = m_Gfx->GetConstantStream();
    // A recognisable pattern in the 64 bytes of the slot that the buffer's bindIndex names. It is
    // written before the clear and looked for after it.
    std::memset(stream.SlotData(kShaderStageVertex, 2), 0x5A, 64);

    // Three different matrices, so that a clear restoring one in another's place would be noticed.
    Matrix4x4f world, view, projection;
    world.SetTranslate(Vector3f(1, 2, 3));
    view.SetTranslate(Vector3f(0, 0, -4));
    projection.SetOrtho(-2, 2, -2, 2, 0.5f, 20);
    m_Gfx->SetViewMatrix(view);
    m_Gfx->SetProjectionMatrix(projection);
    m_Gfx->SetWorldMatrix(world);

    m_Gfx->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);

    EXPECT_EQ(blendState, m_Gfx->GetCurrentBlendState());
    EXPECT_EQ(depthState, m_Gfx->GetCurrentDepthState());
    EXPECT_EQ(stencilState, m_Gfx->GetCurrentStencilState());
    EXPECT_EQ(3, m_Gfx->GetStencilReference());
    EXPECT_EQ(rasterState, m_Gfx->GetCurrentRasterState());
    EXPECT_TRUE(m_Gfx->GetWireframe());
    EXPECT_EQ(&program, m_Gfx->GetBoundProgram(kShaderStageVertex));
    EXPECT_EQ(&parameters, m_Gfx->GetBoundParameters(kShaderStageVertex));
    EXPECT_EQ(nullptr, m_Gfx->GetBoundProgram(kShaderStageFragment));
    // Only the test's own 64-byte buffer may be pending. The clear shader's 128-byte buffer must
    // not be left in the count.
    EXPECT_EQ(64u, stream.GetPendingSize());
    // The slot is asked for again, because the block was copied and the pointer from before the
    // clear may no longer be the current one.
    ASSERT_NE(nullptr, stream.SlotData(kShaderStageVertex, 2));
    EXPECT_EQ(std::vector<uint8_t>(64, 0x5A),
              std::vector<uint8_t>(stream.SlotData(kShaderStageVertex, 2), stream.SlotData(kShaderStageVertex, 2) + 64))
        << "the saved draw's constants copied forward";
    EXPECT_EQ(0, std::memcmp(world.GetPtr(), m_Gfx->GetWorldMatrix().GetPtr(), sizeof(Matrix4x4f)));
    EXPECT_EQ(0, std::memcmp(view.GetPtr(), m_Gfx->GetViewMatrix().GetPtr(), sizeof(Matrix4x4f)));
    EXPECT_EQ(0, std::memcmp(projection.GetPtr(), m_Gfx->GetProjectionMatrix().GetPtr(), sizeof(Matrix4x4f)));
    m_Gfx->SetWireframe(false);
    m_Gfx->SetShaders(programs, bound, values);
    // The program and its parameters are locals of this test, so the device must let go of them
    // before they go out of scope.
    const GpuProgram* none[kShaderStageCount] = {};
    const GpuProgramParameters* noParameters[kShaderStageCount] = {};
    m_Gfx->SetShaders(none, noParameters, values);
    Finish();
    EXPECT_TRUE(AllPixels(AsMetal(color)->texture, kRed));
}

// A 4 x 4 RGBA8 texture (of levels, or a cube's faces) with each level's or
// face's colour.
void FillLevels(metal::MTLTexture* texture, std::initializer_list<Rgba> colors, bool faces = false)
{
    // Counts the colours, and stands for the level or the face depending on the faces flag.
    metal::NSUInteger index = 0;
    for (const Rgba& color : colors)
    {
        // Faces all go into level 0, with index choosing the slice. Otherwise index chooses the
        // level and the slice stays 0.
        const metal::NSUInteger level = faces ? 0 : index;
        // A 4-wide texture has levels of 4, 2 and 1. Level 1 thus takes four copies of the colour,
        // 16 bytes in rows of 8.
        const metal::NSUInteger size = texture->LevelWidth(level);
        std::vector<uint8_t> bytes;
        for (metal::NSUInteger i = 0; i < size * size; ++i)
            bytes.insert(bytes.end(), color.begin(), color.end());
        texture->replaceRegion(metal::MTLRegionMake2D(0, 0, size, size), level, faces ? index : 0, bytes.data(),
                               size * 4, size * size * 4);
        ++index;
    }
}

TEST_F(MetalBuiltinShadersTest, TheFinalBlitPipelineIsKeptForOneTargetFormatAtATime)
{
    MetalBlitShader blit;
    metal::StrongRef<metal::MTLTexture> rgba = Texture(metal::MTLPixelFormatRGBA8Unorm, 4);
    metal::StrongRef<metal::MTLTexture> rgba2 = Texture(metal::MTLPixelFormatRGBA8Unorm, 4);
    metal::StrongRef<metal::MTLTexture> half = Texture(metal::MTLPixelFormatRGBA16Float, 4);
    ASSERT_TRUE(blit.Prepare(rgba));
    ASSERT_NE(nullptr, blit.GetPipeline());
    EXPECT_STREQ("Final Blit", blit.GetPipeline()->Descriptor().label()->UTF8String());
    metal::MTLRenderPipelineState* first = blit.GetPipeline();
    ASSERT_TRUE(blit.Prepare(rgba2));
    EXPECT_EQ(first, blit.GetPipeline()) << "the same format reuses it";
    EXPECT_EQ(1, blit.GetPipelineBuildCount());
    // Only the last format is remembered. The first two Prepare calls built one pipeline, and each
    // of these three targets differs in format from the one before, which makes 1 + 3 = 4 builds
    // even though RGBA8 had been built already.
    for (metal::MTLTexture* target : {half.get(), rgba.get(), half.get()})
        ASSERT_TRUE(blit.Prepare(target));
    EXPECT_EQ(4, blit.GetPipelineBuildCount()) << "alternating formats rebuild it";
    // The half-float target was prepared last, so its format is the one in the pipeline.
    EXPECT_EQ(metal::MTLPixelFormatRGBA16Float,
              blit.GetPipeline()->Descriptor().colorAttachments()->Existing(0)->pixelFormat());
}

TEST_F(MetalBuiltinShadersTest, BlitsDrawTheSourceLevelOrSliceThroughAOneLevelView)
{
    MetalBlitShader blit;
    // Three levels of different colours, so that a blit from the wrong level shows in the result.
    metal::StrongRef<metal::MTLTexture> source = Texture(metal::MTLPixelFormatRGBA8Unorm, 4, metal::MTLTextureType2D, 3);
    FillLevels(source, {kRed, kGreen, kBlue});
    // Into half floats: the format converts on the way.
    metal::StrongRef<metal::MTLTexture> target = Texture(metal::MTLPixelFormatRGBA16Float, 4);
    ASSERT_TRUE(blit.Prepare(target));
    // The two numbers after the source are its slice and its level: 0, 2 further down is the third
    // level, and 3, 0 is the cube's fourth face.
    blit.Blit(*m_Gfx, source, 0, 0, 0, 0);
    Finish();
    uint16_t texel[4] = {};
    // Reads one texel of four half floats, 8 bytes. Red must arrive as 1 in the red and alpha
    // channels and 0 in green.
    target->getBytes(texel, 8, metal::MTLRegionMake2D(2, 1, 1, 1), 0);
    EXPECT_FLOAT_EQ(1.0f, HalfToFloat(texel[0]));
    EXPECT_FLOAT_EQ(0.0f, HalfToFloat(texel[1]));
    EXPECT_FLOAT_EQ(1.0f, HalfToFloat(texel[3]));

    metal::StrongRef<metal::MTLTexture> plain = Texture(metal::MTLPixelFormatRGBA8Unorm, 4);
    // The blit has no target argument, so the new target has to be prepared before it, which also
    // switches the pipeline back to RGBA8.
    ASSERT_TRUE(blit.Prepare(plain));
    // Level 2 is a single texel, which the draw spreads over all 4 x 4 pixels.
    blit.Blit(*m_Gfx, source, 0, 2, 0, 0);
    Finish();
    EXPECT_TRUE(AllPixels(plain, kBlue)) << "level 2, stretched";

    metal::StrongRef<metal::MTLTexture> cube = Texture(metal::MTLPixelFormatRGBA8Unorm, 4, metal::MTLTextureTypeCube);
    FillLevels(cube, {kRed, kRed, kRed, kGreen, kRed, kRed}, true);
    // The RGBA8 target is still the prepared one, so no new Prepare is needed. Only face 3 is
    // green, so any other face would give red.
    blit.Blit(*m_Gfx, cube, 3, 0, 0, 0);
    Finish();
    EXPECT_TRUE(AllPixels(plain, kGreen)) << "face 3";

    // Into a level of the target, from a texture id.
    TextureIdMap::Initialize();
    metal::StrongRef<metal::MTLTexture> levels = Texture(metal::MTLPixelFormatRGBA8Unorm, 8, metal::MTLTextureType2D, 2);
    metal::StrongRef<metal::MTLTexture> red = Texture(metal::MTLPixelFormatRGBA8Unorm, 4);
    FillLevels(red, {kRed});
    // The id has to be registered before BlitTextureId can look it up, and it is removed again
    // before the map is shut down.
    SetMetalTexture(TextureID(1), red);
    ASSERT_TRUE(blit.Prepare(plain));
    // The target is green from the cube blit, so a red result can only come from this draw.
    blit.BlitTextureId(*m_Gfx, TextureID(1));
    Finish();
    RemoveMetalTexture(TextureID(1));
    TextureIdMap::Uninitialize();
    EXPECT_TRUE(AllPixels(plain, kRed));
}

// Covers both ways to end up without a view: the capability is switched off, or the view cannot be
// made. Each must log the message once and leave the target's pixels alone.
TEST_F(MetalBuiltinShadersTest, WithoutViewsOrWithoutTheViewABlitIsSkippedWithItsMessage)
{
    const char* const message = "Metal: device doesn't support creating texture view with specific slice and level, "
                                "skipping blit";
    MetalBlitShader blit;
    metal::StrongRef<metal::MTLTexture> source = Texture(metal::MTLPixelFormatRGBA8Unorm, 4, metal::MTLTextureType2D, 2);
    FillLevels(source, {kRed, kGreen});
    metal::StrongRef<metal::MTLTexture> target = Texture(metal::MTLPixelFormatRGBA8Unorm, 4);
    FillLevels(target, {kBlue});
    ASSERT_TRUE(blit.Prepare(target));

    // Changes global capabilities, which the fixture's TearDown puts back.
    GetGraphicsCaps().metal.hasTextureViews = false;
    blit.Blit(*m_Gfx, source, 0, 1, 0, 0);
    Finish();
    EXPECT_EQ(1u, m_Log->Count(message));
    EXPECT_TRUE(AllPixels(target, kBlue)) << "nothing drawn";
    // Level 0 of a plain 2D texture needs no view.
    blit.Blit(*m_Gfx, source, 0, 0, 0, 0);
    Finish();
    EXPECT_TRUE(AllPixels(target, kRed));

    // A view Metal does not make: never a draw from nil.
    GetGraphicsCaps().metal.hasTextureViews = true;
    // The previous blit left the target red. It is made blue again so that a skipped blit can be
    // told from a drawn one.
    FillLevels(target, {kBlue});
    // The source has only levels 0 and 1, so no view of level 5 can be made.
    blit.Blit(*m_Gfx, source, 0, 5, 0, 0);
    Finish();
    // The count runs over the whole test: one from the blit without views and one from this. The
    // level 0 blit in between added none.
    EXPECT_EQ(2u, m_Log->Count(message));
    EXPECT_TRUE(AllPixels(target, kBlue));
}

TEST_F(MetalBuiltinShadersTest, CopiesBetweenCopyableFormatsGoThroughTheBlitShader)
{
    TextureIdMap::Initialize();
    metal::StrongRef<metal::MTLTexture> source = Texture(metal::MTLPixelFormatRGBA8Unorm, 4, metal::MTLTextureType2D, 2);
    FillLevels(source, {kRed, kGreen});
    // The same channels in another byte order. Copying the bytes unchanged would swap red and
    // blue, so the copy has to convert.
    metal::StrongRef<metal::MTLTexture> target = Texture(metal::MTLPixelFormatBGRA8Unorm, 4, metal::MTLTextureType2D, 2);
    SetMetalTexture(TextureID(1), source);
    SetMetalTexture(TextureID(2), target);
    // Given no level or slice, the copy has to bring over both levels, which the two checks below
    // look at separately.
    m_Gfx->CopyTexture(TextureID(1), TextureID(2));
    Finish();
    RemoveMetalTexture(TextureID(1));
    RemoveMetalTexture(TextureID(2));
    TextureIdMap::Uninitialize();
    // BGRA bytes: red is blue-first.
    EXPECT_TRUE(AllPixels(target, Rgba{0, 0, 255, 255}, 0));
    // Green has the same bytes in either order, so this check is about the second level having
    // been copied at all.
    EXPECT_TRUE(AllPixels(target, Rgba{0, 255, 0, 255}, 1));
}
} // namespace
