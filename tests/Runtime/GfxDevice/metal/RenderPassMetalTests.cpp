/*
 * Drives a Metal graphics device through binds, clears, draws, mip generation and resolves, then
 * inspects the render pass that results. A test wraps textures in surfaces with Surface, hands
 * them to Bind, and opens the pass with a Clear or with the fixture's Draw, because binding new
 * targets leaves no pass open. ColorAttachment and Pass then expose what was built, and Finish
 * closes the round before pixels are read with AllPixels. The tests also lean on state outside the
 * fixture's pass, namely the graphics caps and the real device pointer, which are saved, changed
 * and put back in that order.
 */
#include "Platform/Metal/MetalLayer.h"
#include "tests/Runtime/GfxDevice/metal/GfxDeviceMetalTestSupport.h"
#include "tests/TestSupport/MetalTestTriangles.h"

#include <GLES3/gl32.h>

#include <string>
#include <vector>

namespace
{
using namespace metaltest;
using metal::MTLLoadActionClear;
using metal::MTLLoadActionDontCare;
using metal::MTLLoadActionLoad;
using metal::MTLStoreActionDontCare;
using metal::MTLStoreActionMultisampleResolve;
using metal::MTLStoreActionStore;
using metal::MTLStoreActionStoreAndMultisampleResolve;
using metaltest::Triangles;

class RenderPassMetalTest : public MetalDeviceTest
{
protected:
    // A draw's way into the pass: the next draw binds its programs first.
    void Draw()
    {
        // All stages stay null, so no geometry reaches the target. The call matters only for
        // opening the pass, which leaves the load actions as the sole thing that can change
        // pixels.
        const GpuProgram* programs[kShaderStageCount] = {};
        const GpuProgramParameters* parameters[kShaderStageCount] = {};
        const uint8_t* values[kShaderStageCount] = {};
        m_Gfx->SetShaders(programs, parameters, values);
    }
};

TEST_F(RenderPassMetalTest, BindingTheSameTargetsKeepsThePassAndAnyChangeEndsIt)
{
    // The second texture has two mip levels and the others one. The sizes are equal, so a pass can
    // hold any two of them together with the depth texture.
    metal::StrongRef<metal::MTLTexture> textures[3] = {
        Texture(metal::MTLPixelFormatRGBA8Unorm, 16),
        Texture(metal::MTLPixelFormatRGBA8Unorm, 16, metal::MTLTextureType2D, 2),
        Texture(metal::MTLPixelFormatRGBA8Unorm, 16)};
    metal::StrongRef<metal::MTLTexture> depthTexture = Texture(metal::MTLPixelFormatDepth32Float, 16);
    RenderSurface* a = Surface(true, textures[0]);
    RenderSurface* b = Surface(true, textures[1]);
    RenderSurface* c = Surface(true, textures[2]);
    RenderSurface* depth = Surface(false, depthTexture);
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; their auto
        // parameters take their types from this signature. The fixture is passed in since a
        // captureless lambda has no this.
        void (*bind)(RenderPassMetalTest&, RenderSurface*, RenderSurface*, RenderSurface*, RenderSurface*);
        // True when the bind must close the open pass, false when the pass must survive it.
        bool ends;
    };
    const Case cases[] = {
        {"the same setup",
         [](auto& t, auto a, auto b, auto, auto d) {
             t.Bind({a, b}, d);
         },
         false},
        {"another colour surface",
         [](auto& t, auto a, auto, auto c, auto d) {
             t.Bind({a, c}, d);
         },
         true},
        {"another depth surface",
         [](auto& t, auto a, auto b, auto, auto) {
             // Taking the depth surface away counts as a change of depth target, just as swapping
             // it would.
             t.Bind({a, b}, nullptr);
         },
         true},
        {"another count", [](auto& t, auto a, auto, auto, auto d) { t.Bind({a}, d); }, true},
        {"another mip level",
         [](auto& t, auto a, auto b, auto, auto d) {
             t.Bind({a, b}, d, 1);
         },
         true},
        {"another face",
         [](auto& t, auto a, auto b, auto, auto d) {
             t.Bind({a, b}, d, 0, 2);
         },
         true},
        {"another slice",
         [](auto& t, auto a, auto b, auto, auto d) {
             t.Bind({a, b}, d, 0, -1, 1);
         },
         true},
    };
    for (const Case& k : cases)
    {
        // The base setup is bound again in every round, so a case is compared with {a, b} plus
        // depth and not with whatever the case before it left bound.
        Bind({a, b}, depth);
        Draw();
        metal::MTLRenderCommandEncoder* encoder = m_Gfx->GetCommandState().RenderEncoder();
        ASSERT_NE(nullptr, encoder) << k.name;
        // Read after the base bind, which may itself count as a switch. The difference checked
        // below then belongs to the case's bind alone.
        const int changes = m_Gfx->GetFrameStats().GetDrawCounters().renderTargetSwitches;
        // 3 is a marker that differs from the reset value -1. If the pass is kept the index must
        // still be 3, and if it ends the index must be back at -1.
        m_Gfx->SetRenderPassFormatIndex(3);
        k.bind(*this, a, b, c, depth);
        EXPECT_EQ(k.ends, !IsRenderPassOpenMetal()) << k.name;
        // The encoder is asked as well as the device's own flag, so a pass marked closed while its
        // encoder still runs would be noticed.
        EXPECT_EQ(k.ends, !encoder->IsEncoding()) << k.name;
        EXPECT_EQ(changes + (k.ends ? 1 : 0), m_Gfx->GetFrameStats().GetDrawCounters().renderTargetSwitches) << k.name;
        EXPECT_EQ(k.ends ? -1 : 3, m_Gfx->GetRenderPassFormatIndex()) << k.name;
        Finish();
    }
}

TEST_F(RenderPassMetalTest, AClearBeforeThePassBecomesItsLoadActionsAndOneInsideItTakesTheQuad)
{
    metal::StrongRef<metal::MTLTexture> texture = Texture(metal::MTLPixelFormatRGBA8Unorm, 16);
    metal::StrongRef<metal::MTLTexture> depthTexture = Texture(metal::MTLPixelFormatDepth32Float, 16);
    RenderSurface* color = Surface(true, texture);
    RenderSurface* depth = Surface(false, depthTexture);
    Bind({color}, depth);
    // Mask 3 combines colour (1) and depth (2). No pass is open yet, so the values can go into the
    // pass descriptor and no drawing is needed.
    m_Gfx->Clear(3, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 0.25f, 0);
    // Clear has already opened the encoder at this point. It is remembered so that Draw can be
    // shown to join it and not start a second pass, which would need to load the cleared contents
    // again.
    metal::MTLRenderCommandEncoder* encoder = m_Gfx->GetCommandState().RenderEncoder();
    ASSERT_NE(nullptr, encoder);
    Draw();
    EXPECT_EQ(encoder, m_Gfx->GetCommandState().RenderEncoder()) << "one encoder for the clear and the draw";
    metal::MTLRenderPassColorAttachmentDescriptor* attachment = ColorAttachment(0);
    ASSERT_NE(nullptr, attachment);
    EXPECT_EQ(texture.get(), attachment->texture());
    EXPECT_EQ(MTLLoadActionClear, attachment->loadAction());
    EXPECT_EQ(1.0, attachment->clearColor().green);
    EXPECT_EQ(0.0, attachment->clearColor().red);
    metal::MTLRenderPassDepthAttachmentDescriptor* depthAttachment = Pass()->ExistingDepthAttachment();
    ASSERT_NE(nullptr, depthAttachment);
    EXPECT_EQ(MTLLoadActionClear, depthAttachment->loadAction());
    // The device stores 1 - depth, so 0.25 becomes 0.75. Both values are exact in binary, which is
    // why a plain equality check works.
    EXPECT_EQ(0.75, depthAttachment->clearDepth()) << "depth runs reversed";
    EXPECT_EQ(nullptr, Pass()->ExistingStencilAttachment()) << "a depth surface without stencil texture";

    // Inside the open pass a clear is a quad, in the same encoder (its
    // vertex layout comes from the real device).
    GfxDevice* previous = GetUncheckedRealGfxDevice();
    // The quad's clear looks up the device through this global, so the tested device has to be
    // installed for both clears. The previous one goes back before any check runs.
    SetRealGfxDevice(m_Gfx);
    m_Gfx->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    // The second clear shows that the quad can be repeated without leaving the encoder.
    m_Gfx->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    SetRealGfxDevice(previous);
    EXPECT_EQ(encoder, m_Gfx->GetCommandState().RenderEncoder());
    EXPECT_TRUE(encoder->IsEncoding());
    Finish();
    // The load action made the target green, so red in every pixel shows that the quad covered the
    // whole texture.
    EXPECT_TRUE(AllPixels(texture, kRed)) << m_Log->Text();
}

TEST_F(RenderPassMetalTest, LoadAndStoreActionsComeFromTheSetup)
{
    // Load: 0 load, 1 clear, 2 don't care; a clear flag wins.
    EXPECT_EQ(MTLLoadActionLoad, LoadActionMetal(0, false));
    EXPECT_EQ(MTLLoadActionClear, LoadActionMetal(1, false));
    EXPECT_EQ(MTLLoadActionDontCare, LoadActionMetal(2, false));
    // A value outside 0 to 2 falls back to load, the choice that keeps the contents.
    EXPECT_EQ(MTLLoadActionLoad, LoadActionMetal(7, false));
    EXPECT_EQ(MTLLoadActionClear, LoadActionMetal(2, true));
    // Store: 1 don't care; a resolve target is always resolved.
    struct Case
    {
        // The numbers do not mean the same as for loading: 2 is don't care for a load action but
        // an ordinary store here.
        uint8_t setup;
        bool resolveTarget;
        bool storeAndResolve;
        metal::MTLStoreAction store;
    };
    // Without a resolve target only setup 1 drops the contents. With one, the samples are kept
    // beside the resolve only if the setup is not 1 and the device can do both: {0, true, true}
    // stores and resolves, while {0, true, false} resolves and loses the samples.
    const Case cases[] = {
        {0, false, false, MTLStoreActionStore},
        {0, false, true, MTLStoreActionStore},
        {1, false, true, MTLStoreActionDontCare},
        {2, false, false, MTLStoreActionStore},
        {0, true, true, MTLStoreActionStoreAndMultisampleResolve},
        {0, true, false, MTLStoreActionMultisampleResolve},
        {1, true, true, MTLStoreActionMultisampleResolve},
        {1, true, false, MTLStoreActionMultisampleResolve},
    };
    // The setup is cast to int for the message because a uint8_t would be streamed as a character.
    for (const Case& c : cases)
        EXPECT_EQ(c.store, ColorStoreActionMetal(c.setup, c.resolveTarget, c.storeAndResolve))
            << int(c.setup) << " " << c.resolveTarget << " " << c.storeAndResolve;

    // Through a pass: the setup's don't-care actions.
    metal::StrongRef<metal::MTLTexture> texture = Texture(metal::MTLPixelFormatRGBA8Unorm, 8);
    metal::StrongRef<metal::MTLTexture> depthTexture = Texture(metal::MTLPixelFormatDepth32Float, 8);
    // The last two arguments are the load action 2 and the store action 1. One pair serves colour
    // and depth alike, as the checks on both attachments show.
    Bind({Surface(true, texture)}, Surface(false, depthTexture), 0, -1, 0, 2, 1);
    Draw();
    ASSERT_NE(nullptr, ColorAttachment(0));
    EXPECT_EQ(MTLLoadActionDontCare, ColorAttachment(0)->loadAction());
    EXPECT_EQ(MTLStoreActionDontCare, ColorAttachment(0)->storeAction());
    EXPECT_EQ(nullptr, ColorAttachment(0)->resolveTexture());
    EXPECT_EQ(MTLLoadActionDontCare, Pass()->ExistingDepthAttachment()->loadAction());
    EXPECT_EQ(MTLStoreActionDontCare, Pass()->ExistingDepthAttachment()->storeAction());
    Finish();

    // A multisampled surface with a resolve texture resolves it, kept or not.
    metal::StrongRef<metal::MTLTexture> resolve = Texture(metal::MTLPixelFormatRGBA8Unorm, 8);
    RenderSurface* multisampled = Surface(true, texture, 0, kMetalSurface2D, 4);
    // For a colour surface this field holds the resolve texture. It has to be set before the bind
    // and draw that build the pass from it.
    SetSurfaceTextureMetal(AsMetal(multisampled)->resolveOrStencilTexture, resolve);
    for (const uint8_t store : {uint8_t(0), uint8_t(1)})
    {
        Bind({multisampled}, nullptr, 0, -1, 0, 0, store);
        Draw();
        ASSERT_NE(nullptr, ColorAttachment(0));
        EXPECT_EQ(resolve.get(), ColorAttachment(0)->resolveTexture());
        // The expected action follows the device's ability. Store 0 keeps the samples too where
        // that is supported; store 1, or a device without support, gives the resolve alone.
        EXPECT_EQ(GetGraphicsCaps().metal.hasStoreAndMultisampleResolve && store == 0
                      ? MTLStoreActionStoreAndMultisampleResolve
                      : MTLStoreActionMultisampleResolve,
                  ColorAttachment(0)->storeAction());
        Finish();
        // The two rounds differ in nothing but the store action. Binding another surface in
        // between makes the next bind of the multisampled one a real change of targets.
        Bind({Surface(true, texture)}, nullptr);
    }
    // With resolve flag 4 and no store-and-resolve it renders straight into
    // the resolve texture.
    const bool storeAndResolve = GetGraphicsCaps().metal.hasStoreAndMultisampleResolve;
    // Switched off whatever the device can do, so the direct path is reached on any hardware. The
    // saved value is written back after the last check, because other code reads the same caps.
    GetGraphicsCaps().metal.hasStoreAndMultisampleResolve = false;
    m_Gfx->SetRenderSurfaceUserFlags(multisampled, kMetalResolveFlagSingleSample);
    EXPECT_EQ(kMetalResolveFlagSingleSample, AsMetal(multisampled)->resolveFlags);
    Bind({multisampled}, nullptr);
    Draw();
    ASSERT_NE(nullptr, ColorAttachment(0));
    // The resolve texture takes the place of the colour texture itself, so nothing is left to
    // resolve and the action is a plain store.
    EXPECT_EQ(resolve.get(), ColorAttachment(0)->texture());
    EXPECT_EQ(nullptr, ColorAttachment(0)->resolveTexture());
    EXPECT_EQ(MTLStoreActionStore, ColorAttachment(0)->storeAction());
    Finish();
    GetGraphicsCaps().metal.hasStoreAndMultisampleResolve = storeAndResolve;
}

TEST_F(RenderPassMetalTest, SlicesFacesAndLevelsAreKeptInsideTheTexture)
{
    metal::StrongRef<metal::MTLTexture> cube = Texture(metal::MTLPixelFormatRGBA8Unorm, 8, metal::MTLTextureTypeCube);
    metal::StrongRef<metal::MTLTexture> array =
        Texture(metal::MTLPixelFormatRGBA8Unorm, 8, metal::MTLTextureType2DArray, 1, 3);
    metal::StrongRef<metal::MTLTexture> volume =
        Texture(metal::MTLPixelFormatRGBA8Unorm, 8, metal::MTLTextureType3D, 1, 4);
    metal::StrongRef<metal::MTLTexture> mipped =
        Texture(metal::MTLPixelFormatRGBA8Unorm, 8, metal::MTLTextureType2D, 3);
    struct Case
    {
        const char* name;
        // A borrowed pointer: the strong references above own the textures and outlive the loop.
        metal::MTLTexture* texture;
        int32_t dimension;
        // A face of -1 means that no cube face is chosen. The face matters for the cube and the
        // slice for the array and the volume.
        int mip, face, slice;
        // Arrays and cubes are addressed through the attachment's slice, a 3D texture through its
        // depth plane, so in each row at least one of the two is 0.
        metal::NSUInteger level, expectedSlice, plane;
    };
    // Out-of-range values are clamped, not rejected. Face 7 becomes 5, the last of six; mip 9 of a
    // texture with three levels becomes 2; slices -1 and -2 become 0.
    const Case cases[] = {
        {"a cube face above 5", cube, kMetalSurfaceCube, 0, 7, 0, 0, 5, 0},
        {"a cube face", cube, kMetalSurfaceCube, 0, 2, 0, 0, 2, 0},
        {"no cube face", cube, kMetalSurfaceCube, 0, -1, 0, 0, 0, 0},
        {"a negative array slice", array, kMetalSurface2DArray, 0, -1, -1, 0, 0, 0},
        {"an array slice", array, kMetalSurface2DArray, 0, -1, 2, 0, 2, 0},
        {"a 3D plane", volume, kMetalSurface3D, 0, -1, 3, 0, 0, 3},
        {"a negative 3D plane", volume, kMetalSurface3D, 0, -1, -2, 0, 0, 0},
        {"a mip beyond the count", mipped, kMetalSurface2D, 9, -1, 0, 2, 0, 0},
        {"a mip", mipped, kMetalSurface2D, 1, -1, 0, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        Bind({Surface(true, c.texture, 0, c.dimension)}, nullptr, c.mip, c.face, c.slice);
        Draw();
        metal::MTLRenderPassColorAttachmentDescriptor* attachment = ColorAttachment(0);
        ASSERT_NE(nullptr, attachment) << c.name;
        EXPECT_EQ(c.level, attachment->level()) << c.name;
        EXPECT_EQ(c.expectedSlice, attachment->slice()) << c.name;
        EXPECT_EQ(c.plane, attachment->depthPlane()) << c.name;
        Finish();
    }
}

TEST_F(RenderPassMetalTest, PlaceholdersAndSurfacesWithoutTexturesGetNoAttachment)
{
    metal::StrongRef<metal::MTLTexture> texture = Texture(metal::MTLPixelFormatRGBA8Unorm, 8);
    // This surface does have a texture, so a missing attachment must be due to the placeholder
    // flag and not to a null texture.
    RenderSurface* placeholder = Surface(true, texture, kMetalSurfacePlaceholder);
    // The opposite case: no flag, but no texture either.
    RenderSurface* empty = Surface(true, nullptr);
    RenderSurface* real = Surface(true, texture);
    RenderSurface* depthPlaceholder = Surface(false, nullptr, kMetalSurfacePlaceholder);
    Bind({placeholder, empty, real}, depthPlaceholder);
    // The mask asks for more than colour although no depth attachment will exist; the clear must
    // still reach the colour slot that is real.
    m_Gfx->Clear(7, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    ASSERT_NE(nullptr, Pass());
    EXPECT_EQ(nullptr, ColorAttachment(0));
    EXPECT_EQ(nullptr, ColorAttachment(1));
    // The real surface keeps slot 2. Skipped slots are left empty and later ones do not move down,
    // so shader outputs still match their index.
    ASSERT_NE(nullptr, ColorAttachment(2));
    EXPECT_EQ(nullptr, Pass()->ExistingDepthAttachment());
    Finish();
    EXPECT_TRUE(AllPixels(texture, kRed)) << m_Log->Text();
    // Null surfaces too.
    Bind({nullptr}, nullptr);
    // Here no colour or depth target is left at all, and the clear has to cope with that.
    m_Gfx->Clear(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    EXPECT_EQ(nullptr, ColorAttachment(0));
    Finish();
}

TEST_F(RenderPassMetalTest, ANilDrawableLeavesTheBackBufferWithItsTexture)
{
    metal::StrongRef<metal::MTLTexture> previous = Texture(metal::MTLPixelFormatBGRA8Unorm, 8);
    // Gives the back buffer a known texture, so the fallback can be recognised by its pointer when
    // no drawable arrives.
    SetSurfaceTextureMetal(m_Shell->color.texture, previous);
    m_Shell->nilDrawables = true;
    m_Gfx->BeginFrame();
    m_Gfx->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    // The drawable is requested while the frame's first pass is set up, and the null answer must
    // not lead to a second request.
    EXPECT_EQ(1u, m_Shell->Count("nextDrawable"));
    ASSERT_NE(nullptr, ColorAttachment(0));
    EXPECT_EQ(previous.get(), ColorAttachment(0)->texture());
    EXPECT_EQ(nullptr, GetBackBufferColorMetal().drawableSource) << "asked once a frame";
    m_Gfx->PresentFrame();
    // With drawables the next frame renders into its own.
    m_Shell->nilDrawables = false;
    // A new frame makes a new attempt, so one failed frame does not tie the back buffer to its old
    // texture.
    m_Gfx->BeginFrame();
    m_Gfx->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    ASSERT_NE(nullptr, m_Shell->Drawable());
    EXPECT_EQ(m_Shell->Drawable()->texture(), ColorAttachment(0)->texture());
    m_Gfx->PresentFrame();
}

TEST_F(RenderPassMetalTest, ABlitClosesThePassAndTheNextDrawClearsAgain)
{
    metal::StrongRef<metal::MTLTexture> texture =
        Texture(metal::MTLPixelFormatRGBA8Unorm, 8, metal::MTLTextureType2D, 4);
    RenderSurface* color = Surface(true, texture, kMetalSurfaceHasMipmaps);
    // The final 1 is the load action clear, chosen because it makes a reopened pass visible in the
    // attachment.
    Bind({color}, nullptr, 0, -1, 0, 1);
    Draw();
    metal::MTLRenderCommandEncoder* first = m_Gfx->GetCommandState().RenderEncoder();
    EXPECT_EQ(MTLLoadActionClear, ColorAttachment(0)->loadAction());
    // A Metal command buffer can have one encoder open at a time, so the render encoder must end
    // before the blit that makes the mips can begin.
    m_Gfx->GenerateMips(color);
    EXPECT_FALSE(IsRenderPassOpenMetal());
    EXPECT_FALSE(first->IsEncoding());
    EXPECT_EQ(color, m_Gfx->GetActiveRenderColorSurface(0)) << "the same targets stay bound";
    // No bind comes in between: the pass is rebuilt from the setup still held by the device. Its
    // clear therefore runs a second time, and anything drawn before the blit is wiped.
    Draw();
    ASSERT_NE(nullptr, m_Gfx->GetCommandState().RenderEncoder());
    EXPECT_NE(first, m_Gfx->GetCommandState().RenderEncoder());
    EXPECT_EQ(texture.get(), ColorAttachment(0)->texture());
    EXPECT_EQ(MTLLoadActionClear, ColorAttachment(0)->loadAction()) << "the setup's load action again";
    Finish();
}

TEST_F(RenderPassMetalTest, EndingAPassMakesWantedMipsAndReturnsToTheBackBuffer)
{
    metal::StrongRef<metal::MTLTexture> texture =
        Texture(metal::MTLPixelFormatRGBA8Unorm, 8, metal::MTLTextureType2D, 4);
    metal::StrongRef<metal::MTLTexture> plain = Texture(metal::MTLPixelFormatRGBA8Unorm, 8, metal::MTLTextureType2D, 4);
    // Having mip levels and wanting them filled are separate flags. The other surface has only the
    // first, so it must be left alone when the pass ends.
    RenderSurface* wanted = Surface(true, texture, kMetalSurfaceHasMipmaps | kMetalSurfaceGenerateMips);
    RenderSurface* unwanted = Surface(true, plain, kMetalSurfaceHasMipmaps);
    metal::StrongRef<metal::MTLTexture> depthTexture = Texture(metal::MTLPixelFormatDepth32Float, 8);
    RenderSurface* depth = Surface(false, depthTexture);
    Bind({wanted, unwanted}, depth, 0, 3, 0);
    // Both colour targets get green at level 0, so any difference in their lower levels comes from
    // mip generation alone.
    m_Gfx->Clear(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    m_Gfx->EndRenderPassMetal();
    // Only colour slot 0 and the depth surface are replaced by the back buffer's. The count of 2,
    // slot 1 and face 3 remain from the bind above.
    const GfxRenderTargetSetup& active = GetActiveRenderTargetsMetal();
    EXPECT_EQ(&GetBackBufferColorMetal(), active.color[0]);
    EXPECT_EQ(&GetBackBufferDepthMetal(), active.depth);
    EXPECT_EQ(unwanted, active.color[1]) << "the count and the other slots stay";
    EXPECT_EQ(2, active.colorCount);
    EXPECT_EQ(3, active.cubemapFace);
    EXPECT_EQ(RectInt(0, 0, GetBackBufferColorMetal().width, GetBackBufferColorMetal().height),
              GetAppliedViewportMetal());
    EXPECT_EQ(-1, m_Gfx->GetRenderPassFormatIndex());
    // The mips exist in the textures only once the recorded commands have run, so the commit has
    // to precede the pixel reads.
    m_Gfx->GetCommandState().Commit(true);
    EXPECT_TRUE(AllPixels(texture, kGreen, 1)) << "mips made from the green level";
    // An 8 pixel texture has levels of 8, 4, 2 and 1 pixels, so level 3 is the last and shows that
    // the whole chain was filled.
    EXPECT_TRUE(AllPixels(texture, kGreen, 3));
    EXPECT_FALSE(AllPixels(plain, kGreen, 1)) << "not wanted, not made";
}

TEST_F(RenderPassMetalTest, MipsResolvesAndDiscardsOutsidePasses)
{
    // GenerateMips for a surface with mipmaps and a texture only.
    metal::StrongRef<metal::MTLTexture> texture =
        Texture(metal::MTLPixelFormatRGBA8Unorm, 8, metal::MTLTextureType2D, 4);
    RenderSurface* color = Surface(true, texture, kMetalSurfaceHasMipmaps);
    // It shares the texture with its four levels but lacks the flag, so the flag on the surface
    // decides and not the texture's level count.
    RenderSurface* noMips = Surface(true, texture);
    Bind({color}, nullptr);
    m_Gfx->Clear(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    m_Gfx->GenerateMips(noMips);
    EXPECT_TRUE(IsRenderPassOpenMetal()) << "nothing to do, nothing closed";
    m_Gfx->GenerateMips(Surface(true, nullptr, kMetalSurfaceHasMipmaps));
    EXPECT_TRUE(IsRenderPassOpenMetal());
    m_Gfx->GenerateMips(color);
    EXPECT_FALSE(IsRenderPassOpenMetal());
    Finish();
    EXPECT_TRUE(AllPixels(texture, kGreen, 2));

    // The active depth texture copied into a depth surface's texture: a
    // depth cleared to 0.25 (0.75 stored, reversed) in the copy tests as such.
    metal::StrongRef<metal::MTLTexture> depthTexture = Texture(metal::MTLPixelFormatDepth32Float, 8);
    metal::StrongRef<metal::MTLTexture> copiedDepth = Texture(metal::MTLPixelFormatDepth32Float, 8);
    RenderSurface* depth = Surface(false, depthTexture);
    RenderSurface* destination = Surface(false, copiedDepth);
    Bind({color}, depth);
    // Mask 2 clears depth alone, so the colour passed here has no effect.
    m_Gfx->Clear(2, ColorRGBAf(0, 0, 0, 1), 0.25f, 0);
    // No source is named, so the depth surface of the current setup is used. The copy needs the
    // render encoder closed, like the mip generation above.
    m_Gfx->ResolveDepthIntoTexture(nullptr, destination);
    EXPECT_FALSE(IsRenderPassOpenMetal());
    Finish();
    // The copy holds 0.75: a triangle at 0.5 passes a LESS test, one at 0.9 not.
    Triangles triangles;
    for (const auto& [z, drawn] : {std::pair<float, bool>{0.5f, true}, {0.9f, false}})
    {
        // The checking pass is built by hand, without the tested device, so its reversed depth and
        // load action rules cannot colour the result.
        metal::StrongRef<metal::MTLRenderPassDescriptor> pass =
            metal::New<metal::MTLRenderPassDescriptor>(metal::MTLRenderPassDescriptor::StaticClass());
        metal::MTLRenderPassColorAttachmentDescriptor* attachment =
            pass->colorAttachments()->objectAtIndexedSubscript(0);
        attachment->setTexture(texture);
        attachment->setLoadAction(MTLLoadActionClear);
        // Blue is the answer for a failed depth test: a rejected triangle leaves the cleared
        // colour in place.
        attachment->setClearColor(metal::MTLClearColorMake(0, 0, 1, 1));
        attachment->setStoreAction(MTLStoreActionStore);
        pass->depthAttachment()->setTexture(copiedDepth);
        // Loading keeps the copied depth for the test. Clearing here would replace the very values
        // being examined.
        pass->depthAttachment()->setLoadAction(MTLLoadActionLoad);
        metal::MTLCommandBuffer* check = m_Shell->Queue()->commandBuffer();
        metal::MTLRenderCommandEncoder* encoder = check->renderCommandEncoderWithDescriptor(pass);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        // The corners reach out to 3, so this one triangle covers the entire target and pixel (4,
        // 4) lies inside it. Only the depth test can keep it from turning red.
        triangles.Draw({-1, -1, z, 3, -1, z, -1, 3, z}, kRed);
        // The depth test is turned off again so that it does not affect later GL drawing.
        glDisable(GL_DEPTH_TEST);
        encoder->endEncoding();
        check->commit();
        // The pixel is read by the CPU next, so the GPU has to be done first.
        check->waitUntilCompleted();
        EXPECT_EQ(drawn ? kRed : kBlue, Pixel(texture, 4, 4)) << "a triangle at " << z;
    }

    // ResolveColorSurface names the source's resolve texture.
    metal::StrongRef<metal::MTLTexture> resolve = Texture(metal::MTLPixelFormatRGBA8Unorm, 8);
    RenderSurface* multisampled = Surface(true, texture, 0, kMetalSurface2D, 4);
    // 77 is an arbitrary mark, used to see that the ID travels to the destination along with the
    // texture.
    multisampled->textureID = TextureID(77);
    SetSurfaceTextureMetal(AsMetal(multisampled)->resolveOrStencilTexture, resolve);
    // Starts without a texture, so the pointer found afterwards can only have been set by the
    // resolve.
    RenderSurface* resolved = Surface(true, nullptr);
    m_Gfx->ResolveColorSurface(multisampled, resolved);
    EXPECT_EQ(resolve.get(), AsMetal(resolved)->texture);
    EXPECT_EQ(TextureID(77), resolved->textureID);

    // DiscardContents makes the next pass drop what the surface held.
    m_Gfx->DiscardContents(color);
    // 2 is the value that LoadActionMetal turns into don't care. It is read from the surface
    // itself, and no pass is opened here.
    EXPECT_EQ(2, color->loadAction);
}
} // namespace
