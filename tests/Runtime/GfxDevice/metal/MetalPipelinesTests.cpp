/*
 * Checks how the Metal device turns engine state into Metal objects and encoder calls. The plain
 * tests need no fixture and compare the enum mappings, the packed pipeline word and the vertex
 * descriptor arrays with literal expectations. The fixture tests set state through the device and
 * read back what the cached object, the descriptor or the open encoder holds. Depth, stencil and
 * raster state wait on the device until ApplyDepthStencilAndRasterMetal hands them to the encoder,
 * so a pass has to be open by then. Some tests change the shared graphics caps and put them back
 * afterwards.
 */
#include "Runtime/GfxDevice/metal/MetalClasses.h"
#include "Runtime/GfxDevice/metal/MetalPipelines.h"
#include "tests/Runtime/GfxDevice/metal/GfxDeviceMetalTestSupport.h"

#include <GLES3/gl32.h>

#include <string>

namespace
{
using namespace metaltest;
using namespace metal;

// Adds to the device fixture a key builder, a ready render pass and the saving of one capability
// flag. The flag lives in the shared caps object, so a test may change it freely and TearDown
// undoes that even when the test stops at a fatal assertion.
class MetalPipelinesTest : public MetalDeviceTest
{
protected:
    void TearDown() override
    {
        GetGraphicsCaps().metal.swapsStencilFaces = m_SwapsStencilFaces;
        MetalDeviceTest::TearDown();
    }

    // Builds the lookup key straight from its five parts, so a test can ask for combinations such
    // as a stencil state without a stencil format, with no surfaces to bind.
    DepthStencilKey Key(const DeviceDepthState* depth, const DeviceStencilState* stencil, bool flipped, bool hasDepth,
                        bool hasStencil)
    {
        // Starting from a zeroed key leaves nothing undefined in the bytes that the assignments
        // below do not write, such as padding after the flags. Two calls with the same arguments
        // can then be compared as equal keys.
        DepthStencilKey key = MakeZeroedKey<DepthStencilKey>();
        key.depthState = depth;
        key.stencilState = stencil;
        key.facesFlipped = flipped;
        key.hasDepth = hasDepth;
        key.hasStencil = hasStencil;
        return key;
    }

    // A colour target with a depth surface over a depth-stencil texture and
    // a separate stencil texture (or no depth surface), its pass open.
    void OpenPass(bool withDepth)
    {
        m_Color = Texture(MTLPixelFormatRGBA8Unorm, 8);
        RenderSurface* depth = nullptr;
        if (withDepth)
        {
            m_Depth = Texture(MTLPixelFormatDepth32Float_Stencil8, 8);
            depth = Surface(false, m_Depth);
            // On a depth surface the resolve slot doubles as the stencil slot. The combined
            // texture goes into both places, which gives the pass a depth format and a stencil
            // format.
            SetSurfaceTextureMetal(AsMetal(depth)->resolveOrStencilTexture, m_Depth);
        }
        Bind({Surface(true, m_Color)}, depth);
        // Binding alone does not give the test an encoder to inspect. The pass is opened here, and
        // the check below confirms that the encoder exists.
        m_Gfx->EnsureRenderPassMetal();
        ASSERT_NE(nullptr, m_Gfx->GetCommandState().RenderEncoder());
    }
    // Dereferences the current encoder without a check, so it may be called only while a pass is
    // open, that is after OpenPass and before Finish.
    MTLRenderCommandEncoder& Encoder() { return *m_Gfx->GetCommandState().RenderEncoder(); }

    // Read when the fixture object is constructed, before the test body can change the flag, so
    // TearDown has the untouched value.
    bool m_SwapsStencilFaces = GetGraphicsCaps().metal.swapsStencilFaces;
    // The strong references keep the attachments alive for as long as the fixture, beyond the end
    // of OpenPass.
    StrongRef<MTLTexture> m_Color;
    StrongRef<MTLTexture> m_Depth;
};

// The same engine number maps differently for the two uses. Depth exchanges less with greater,
// while stencil keeps the direction: engine value 2 is Less for stencil and Greater for depth.
// Equal, NotEqual, Never and Always have no direction and stay the same in both.
TEST(MetalPipelineTables, CompareFunctionsAreMirroredForDepthOnly)
{
    struct Case
    {
        int engine;
        MTLCompareFunction stencil;
        MTLCompareFunction depth;
    };
    // The last two rows lie outside the engine's range. Both mappings answer Always for them, as
    // they do for the disabled function, so an unknown number never hides geometry.
    const Case cases[] = {
        {kFuncDisabled, MTLCompareFunctionAlways, MTLCompareFunctionAlways},
        {1, MTLCompareFunctionNever, MTLCompareFunctionNever},
        {2, MTLCompareFunctionLess, MTLCompareFunctionGreater},
        {3, MTLCompareFunctionEqual, MTLCompareFunctionEqual},
        {4, MTLCompareFunctionLessEqual, MTLCompareFunctionGreaterEqual},
        {5, MTLCompareFunctionGreater, MTLCompareFunctionLess},
        {6, MTLCompareFunctionNotEqual, MTLCompareFunctionNotEqual},
        {7, MTLCompareFunctionGreaterEqual, MTLCompareFunctionLessEqual},
        {kFuncAlways, MTLCompareFunctionAlways, MTLCompareFunctionAlways},
        {9, MTLCompareFunctionAlways, MTLCompareFunctionAlways},
        {-1, MTLCompareFunctionAlways, MTLCompareFunctionAlways},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.stencil, MetalStencilCompareFunction(c.engine)) << c.engine;
        EXPECT_EQ(c.depth, MetalDepthCompareFunction(c.engine)) << c.engine;
    }
    // The position in the array is the engine's number for the operation. The ninth entry, index
    // 8, is one past the last real operation and falls back to Keep.
    const MTLStencilOperation operations[] = {
        MTLStencilOperationKeep,           MTLStencilOperationZero,           MTLStencilOperationReplace,
        MTLStencilOperationIncrementClamp, MTLStencilOperationDecrementClamp, MTLStencilOperationInvert,
        MTLStencilOperationIncrementWrap,  MTLStencilOperationDecrementWrap,  MTLStencilOperationKeep,
    };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(operations[i], MetalStencilOperation(i)) << i;
}

// Follows one depth state and one stencil state through several keys. The formats in the key
// decide which parts of the states take effect: without depth there are no depth writes, without
// stencil neither face is enabled.
TEST_F(MetalPipelinesTest, DepthStencilStatesAreMadeOncePerKeyWithTheirFacesAndLabels)
{
    GfxDepthStateDesc lessWrite;
    // Engine function 2 is less, which the depth mapping mirrors, so each row below expects
    // Greater.
    lessWrite.depthFunc = 2;
    lessWrite.depthWrite = 1;
    const DeviceDepthState* depth = m_Gfx->CreateDepthState(lessWrite);
    // The front face gets a different value in each field so that a mix-up between them would
    // show. Traced through the tables, function 3 gives Equal, pass 2 gives Replace, fail 1 gives
    // Zero and depth fail 5 gives Invert.
    GfxStencilStateDesc frontOnlyDesc;
    frontOnlyDesc.stencilEnable = 1;
    frontOnlyDesc.readMask = 0x0F;
    frontOnlyDesc.writeMask = 0x3C;
    frontOnlyDesc.stencilFuncFront = 3;
    frontOnlyDesc.stencilPassOpFront = 2;
    frontOnlyDesc.stencilFailOpFront = 1;
    frontOnlyDesc.stencilZFailOpFront = 5;
    // A disabled function turns off this one face although stencilEnable is set. That makes front
    // and back distinguishable, which the face swap further down depends on.
    frontOnlyDesc.stencilFuncBack = kFuncDisabled;
    const DeviceStencilState* frontOnly = m_Gfx->CreateStencilState(frontOnlyDesc);

    struct Case
    {
        const char* name;
        DepthStencilKey key;
        bool depthWrite;
        bool front;
        bool back;
    };
    // Each row needs a key that no earlier row used, because the loop expects one more state per
    // row. The last row differs from the first only in the flipped flag and still gets its own
    // state, with the front face in place while swapsStencilFaces is off.
    const Case cases[] = {
        {"depth and stencil", Key(depth, frontOnly, false, true, true), true, true, false},
        {"no depth format: no depth writes", Key(depth, frontOnly, false, false, true), false, true, false},
        {"no stencil format: no faces", Key(depth, frontOnly, false, true, false), true, false, false},
        {"no stencil state", Key(depth, nullptr, false, true, true), true, false, false},
        {"flipped faces stay where they are", Key(depth, frontOnly, true, true, true), true, true, false},
    };
    // Counts the states made so far. It starts at zero because the device is expected to hold none
    // yet, and labels are numbered from there: the third row's state is DepthState_#2.
    int index = 0;
    for (const Case& c : cases)
    {
        MTLDepthStencilState* state = m_Gfx->GetDepthStencilStateMetal(c.key);
        ASSERT_NE(nullptr, state) << c.name;
        EXPECT_EQ(std::string("DepthState_#") + std::to_string(index), state->label()->UTF8String()) << c.name;
        EXPECT_EQ(MTLCompareFunctionGreater, state->DepthCompare()) << c.name;
        EXPECT_EQ(c.depthWrite, state->DepthWrite()) << c.name;
        EXPECT_EQ(c.front, state->FrontFace().enabled) << c.name;
        EXPECT_EQ(c.back, state->BackFace().enabled) << c.name;
        // The same key gives the same state and makes none.
        EXPECT_EQ(state, m_Gfx->GetDepthStencilStateMetal(c.key)) << c.name;
        // The increment gives the expected count for this row and, at the same time, the label
        // number of the next one. Since it comes after the second lookup, a state made twice for
        // one key would raise the count and fail here.
        EXPECT_EQ(size_t(++index), m_Gfx->GetDepthStencilStateCountMetal()) << c.name;
    }
    // Looking up the first key again returns the state made in the loop, so its front face can be
    // checked field by field against the description.
    const MTLDepthStencilState::Face& face = m_Gfx->GetDepthStencilStateMetal(cases[0].key)->FrontFace();
    EXPECT_EQ(MTLCompareFunctionEqual, face.compare);
    EXPECT_EQ(MTLStencilOperationReplace, face.pass);
    EXPECT_EQ(MTLStencilOperationZero, face.stencilFail);
    EXPECT_EQ(MTLStencilOperationInvert, face.depthFail);
    EXPECT_EQ(0x0Fu, face.readMask);
    EXPECT_EQ(0x3Cu, face.writeMask);

    // Old systems swap the faces under a flipped projection.
    GetGraphicsCaps().metal.swapsStencilFaces = true;
    // Flipped without a depth format is a combination the table above has not requested. An
    // already used key would return the state built while the flag was off, and the swap would not
    // be seen.
    MTLDepthStencilState* swapped = m_Gfx->GetDepthStencilStateMetal(Key(depth, frontOnly, true, false, true));
    EXPECT_FALSE(swapped->FrontFace().enabled);
    EXPECT_TRUE(swapped->BackFace().enabled);
    EXPECT_EQ(MTLCompareFunctionEqual, swapped->BackFace().compare);
    MTLDepthStencilState* unflipped = m_Gfx->GetDepthStencilStateMetal(Key(depth, frontOnly, false, false, true));
    EXPECT_TRUE(unflipped->FrontFace().enabled);
    EXPECT_FALSE(unflipped->BackFace().enabled);

    // No depth state: always passes, writes nothing.
    MTLDepthStencilState* none = m_Gfx->GetDepthStencilStateMetal(Key(nullptr, nullptr, false, true, true));
    EXPECT_EQ(MTLCompareFunctionAlways, none->DepthCompare());
    EXPECT_FALSE(none->DepthWrite());
}

// Runs the same steps in a pass without depth and then in one with it. The stencil reference
// reaches the encoder both times, whereas the state object is set only when the pass has a depth
// format.
TEST_F(MetalPipelinesTest, TheDepthStencilStateIsSetOnlyWithADepthFormatAndTheReferenceAlways)
{
    GfxDepthStateDesc lessWrite;
    // Depth writing is left at the description's default, which is on, as the DepthWrite check
    // below shows.
    lessWrite.depthFunc = 2;
    for (const bool withDepth : {false, true})
    {
        OpenPass(withDepth);
        m_Gfx->SetDepthState(m_Gfx->CreateDepthState(lessWrite));
        // The default stencil description is enough to enable the front face once the pass has a
        // stencil format. The 3 is the reference value.
        m_Gfx->SetStencilState(m_Gfx->CreateStencilState(GfxStencilStateDesc()), 3);
        ASSERT_TRUE(m_Gfx->IsDepthStencilDirty());
        m_Gfx->ApplyDepthStencilAndRasterMetal();
        EXPECT_FALSE(m_Gfx->IsDepthStencilDirty());
        EXPECT_EQ(3u, Encoder().StencilReference()) << withDepth;
        MTLDepthStencilState* state = Encoder().DepthStencilState();
        EXPECT_EQ(withDepth, state != nullptr);
        if (state != nullptr)
        {
            EXPECT_TRUE(state->DepthWrite());
            EXPECT_TRUE(state->FrontFace().enabled);
        }
        // Not dirty: nothing is set again.
        Encoder().setStencilReferenceValue(9);
        m_Gfx->ApplyDepthStencilAndRasterMetal();
        EXPECT_EQ(9u, Encoder().StencilReference());
        // The stencil description is the same as before and the reference alone moves from 3 to 4.
        // That must be enough to have the reference sent again.
        m_Gfx->SetStencilState(m_Gfx->CreateStencilState(GfxStencilStateDesc()), 4);
        m_Gfx->ApplyDepthStencilAndRasterMetal();
        EXPECT_EQ(4u, Encoder().StencilReference());
        Finish();
        // Makes the next turn start from no depth state, so that setting one there is a change
        // even if the device hands out the same object.
        m_Gfx->SetDepthState(nullptr);
    }
}

// Winding follows the parity of three flags: none or two of them give clockwise, one or three give
// counterclockwise. With culling off the winding is clockwise regardless of the flags. A forced
// cull mode replaces the raster state's own unless it is kCullUnknown.
TEST_F(MetalPipelinesTest, RasterStateAppliesCullWindingAndNegatedBias)
{
    // One pass serves all the rows, so each row overwrites what the previous one left on the
    // encoder. No depth surface is needed for raster state.
    OpenPass(false);
    struct Case
    {
        const char* name;
        int rasterCull;
        int forcedCull;
        bool invertWinding;
        bool userBackface;
        bool invertProjection;
        MTLCullMode cull;
        MTLWinding winding;
    };
    // The rows set flags one at a time, then in pairs, then together, to show that they cancel
    // rather than add up. The forced rows go both ways: off over back, and front over off.
    const Case cases[] = {
        {"back, no flags", kCullBack, kCullUnknown, false, false, false, MTLCullModeBack, MTLWindingClockwise},
        {"back, projection flipped", kCullBack, kCullUnknown, false, false, true, MTLCullModeBack,
         MTLWindingCounterClockwise},
        {"back, winding inverted", kCullBack, kCullUnknown, true, false, false, MTLCullModeBack,
         MTLWindingCounterClockwise},
        {"back, user backface", kCullBack, kCullUnknown, false, true, false, MTLCullModeBack,
         MTLWindingCounterClockwise},
        {"back, both winding flags", kCullBack, kCullUnknown, true, true, false, MTLCullModeBack, MTLWindingClockwise},
        {"back, all three", kCullBack, kCullUnknown, true, true, true, MTLCullModeBack, MTLWindingCounterClockwise},
        {"front, projection and winding", kCullFront, kCullUnknown, true, false, true, MTLCullModeFront,
         MTLWindingClockwise},
        {"off: clockwise whatever the flags", kCullOff, kCullUnknown, false, false, true, MTLCullModeNone,
         MTLWindingClockwise},
        {"forced off over back", kCullBack, kCullOff, false, false, true, MTLCullModeNone, MTLWindingClockwise},
        {"forced front over off", kCullOff, kCullFront, false, false, false, MTLCullModeFront, MTLWindingClockwise},
    };
    for (const Case& c : cases)
    {
        GfxRasterStateDesc desc;
        desc.cullMode = c.rasterCull;
        // The two bias parts are chosen so that the raster state's share and the global share can
        // be told apart in the sum.
        desc.depthBias = 2;
        desc.slopeScaledDepthBias = 0.5f;
        m_Gfx->SetRasterState(m_Gfx->CreateRasterState(desc));
        m_Gfx->SetForceCullMode(c.forcedCull);
        m_Gfx->SetInvertWinding(c.invertWinding);
        m_Gfx->SetUserBackfaceMode(c.userBackface);
        m_Gfx->SetInvertProjectionMatrix(c.invertProjection);
        // The global bias adds to the raster state's and the sum is negated, in line with the
        // mirrored depth comparison. The constant part is -(2 + 1) = -3 and the slope part is
        // -(0.5 + 0.25) = -0.75.
        m_Gfx->SetGlobalDepthBias(1.0f, 0.25f);
        m_Gfx->ApplyDepthStencilAndRasterMetal();
        EXPECT_FALSE(m_Gfx->IsRasterStateDirty()) << c.name;
        EXPECT_EQ(c.cull, Encoder().CullMode()) << c.name;
        EXPECT_EQ(c.winding, Encoder().Winding()) << c.name;
        // The bias is read from the current OpenGL ES context, where the encoder's call ends up.
        // In GL terms the units are the constant part and the factor is the slope part.
        GLfloat units = 0;
        GLfloat factor = 0;
        glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
        glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
        EXPECT_EQ(-3.0f, units) << c.name;
        EXPECT_EQ(-0.75f, factor) << c.name;
    }
    // Without a raster state nothing is applied and the state stays dirty.
    m_Gfx->SetRasterState(nullptr);
    // Drops the forced mode left by the last row. Were the cull mode applied in spite of the
    // missing raster state, the encoder would no longer hold Front.
    m_Gfx->SetForceCullMode(kCullUnknown);
    m_Gfx->ApplyDepthStencilAndRasterMetal();
    EXPECT_TRUE(m_Gfx->IsRasterStateDirty());
    // Front is what the last row of the table left behind, so seeing it here proves that the
    // encoder was not touched.
    EXPECT_EQ(MTLCullModeFront, Encoder().CullMode());
}

// A format record describes what a pass renders into, and its number goes into pipeline keys.
// Binding targets only invalidates the current number; the lookup is left to the next draw that
// asks for it.
TEST_F(MetalPipelinesTest, RenderPassFormatsAreNumberedByFirstUseAndLookedUpAfterATargetChange)
{
    StrongRef<MTLTexture> rgba = Texture(MTLPixelFormatRGBA8Unorm, 8);
    StrongRef<MTLTexture> bgra = Texture(MTLPixelFormatBGRA8Unorm, 8);
    StrongRef<MTLTexture> depth = Texture(MTLPixelFormatDepth32Float_Stencil8, 8);
    StrongRef<MTLTexture> stencil = Texture(MTLPixelFormatStencil8, 8);
    RenderSurface* depthSurface = Surface(false, depth);
    // Here the stencil slot gets a texture of its own, so the depth and stencil formats of the
    // record come from two different textures and can be checked separately.
    SetSurfaceTextureMetal(AsMetal(depthSurface)->resolveOrStencilTexture, stencil);
    RenderSurface* first = Surface(true, rgba);
    RenderSurface* second = Surface(true, bgra);
    // The device may already know some formats, so the expected numbers are counted from here
    // instead of from zero.
    const size_t before = m_Gfx->GetRenderPassFormatCountMetal();

    Bind({first, second}, depthSurface);
    // The bind has reset the index to -1, and no record is looked up until the draw call below
    // asks.
    EXPECT_EQ(-1, m_Gfx->GetRenderPassFormatIndex());
    const int withDepth = m_Gfx->GetRenderPassFormatIndexForDrawMetal();
    EXPECT_EQ(int(before), withDepth);
    EXPECT_EQ(withDepth, m_Gfx->GetRenderPassFormatIndex());
    const RenderPassFormat* format = m_Gfx->GetRenderPassFormatMetal(withDepth);
    ASSERT_NE(nullptr, format);
    EXPECT_EQ(MTLPixelFormatRGBA8Unorm, format->colorFormats[0]);
    EXPECT_EQ(MTLPixelFormatBGRA8Unorm, format->colorFormats[1]);
    // Colour slots past the bound targets hold zero, the invalid format, so equal target sets
    // compare equal.
    EXPECT_EQ(0, format->colorFormats[2]);
    EXPECT_EQ(MTLPixelFormatDepth32Float_Stencil8, format->depthFormat);
    EXPECT_EQ(MTLPixelFormatStencil8, format->stencilFormat);
    EXPECT_EQ(1, format->sampleCount);
    EXPECT_EQ(2, format->colorCount);

    // Between target changes the current index is reused as it is.
    m_Gfx->SetRenderPassFormatIndex(withDepth + 7);
    EXPECT_EQ(withDepth + 7, m_Gfx->GetRenderPassFormatIndexForDrawMetal());

    // A new signature takes the next free number. Only the second colour target is bound and there
    // is no depth, so the depth format has to be zero.
    Bind({second}, nullptr);
    const int colorOnly = m_Gfx->GetRenderPassFormatIndexForDrawMetal();
    EXPECT_EQ(withDepth + 1, colorOnly);
    EXPECT_EQ(0, m_Gfx->GetRenderPassFormatMetal(colorOnly)->depthFormat);
    // A signature met before keeps its number.
    Bind({first, second}, depthSurface);
    EXPECT_EQ(withDepth, m_Gfx->GetRenderPassFormatIndexForDrawMetal());
    // Three binds have produced two records. The highest valid number is therefore before + 1, and
    // the next one, like -1, gives null instead of reading outside the list.
    EXPECT_EQ(before + 2, m_Gfx->GetRenderPassFormatCountMetal());
    EXPECT_EQ(nullptr, m_Gfx->GetRenderPassFormatMetal(int(before + 2)));
    EXPECT_EQ(nullptr, m_Gfx->GetRenderPassFormatMetal(-1));

    // A multisampled surface counts its samples, unless it renders straight
    // into its resolve texture where the device cannot store and resolve.
    RenderSurface* multisampled = Surface(true, rgba, 0, kMetalSurface2D, 4);
    Bind({multisampled}, nullptr);
    struct Case
    {
        int32_t resolveFlags;
        bool storeAndResolve;
        int samples;
    };
    // This fixture's TearDown restores only swapsStencilFaces, so the test saves this flag itself
    // and writes it back after the loop. A fatal assertion added in between would skip that.
    const bool storeAndResolve = GetGraphicsCaps().metal.hasStoreAndMultisampleResolve;
    // The single-sample flag matters only when the device lacks store and resolve. Hence the
    // results 4, 1 and 4: no flag, flag without the capability, flag with it.
    for (const Case& c : {Case{0, false, 4}, Case{kMetalResolveFlagSingleSample, false, 1},
                          Case{kMetalResolveFlagSingleSample, true, 4}})
    {
        GetGraphicsCaps().metal.hasStoreAndMultisampleResolve = c.storeAndResolve;
        AsMetal(multisampled)->resolveFlags = c.resolveFlags;
        // Forces a new lookup without another bind. Otherwise the index from the previous row
        // would be reused and the changed flags would go unnoticed.
        m_Gfx->SetRenderPassFormatIndex(-1);
        EXPECT_EQ(c.samples,
                  m_Gfx->GetRenderPassFormatMetal(m_Gfx->GetRenderPassFormatIndexForDrawMetal())->sampleCount)
            << c.resolveFlags << " " << c.storeAndResolve;
    }
    GetGraphicsCaps().metal.hasStoreAndMultisampleResolve = storeAndResolve;
}

// Equal channel arrays must give the same declaration pointer and different ones different
// pointers. Pipeline keys hold that pointer, so two objects for one layout would split the cache.
TEST_F(MetalPipelinesTest, VertexDeclarationsAreOnePerLayoutAndKeepTheirChannels)
{
    ChannelInfoArray positions;
    // The four values are stream, offset, format and dimension.
    positions[0] = ChannelInfo{0, 0, 0, 3};
    // Copies the first layout and adds a single channel, so the two arrays differ in one entry and
    // a comparison that skipped it would return the wrong declaration.
    ChannelInfoArray withColor = positions;
    withColor[2] = ChannelInfo{1, 12, 2, 4};
    VertexDeclaration* first = m_Gfx->GetVertexDeclaration(positions);
    VertexDeclaration* second = m_Gfx->GetVertexDeclaration(withColor);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first, m_Gfx->GetVertexDeclaration(positions));
    const VertexDeclarationMetal* metalDeclaration = dynamic_cast<VertexDeclarationMetal*>(second);
    ASSERT_NE(nullptr, metalDeclaration);
    EXPECT_EQ(withColor, metalDeclaration->GetChannels());
    // The frame end merges the new layouts; they stay the same records.
    m_Gfx->EndFrame();
    EXPECT_EQ(second, m_Gfx->GetVertexDeclaration(withColor));
}

// A vertex format is chosen by channel format and component count together. Counts outside 1 to 4
// and formats past the last one give Invalid, and so do the one-component half and 8-bit integer
// cases, for which the table has no format.
TEST(MetalPipelineTables, VertexFormatsByChannelFormatAndDimension)
{
    struct Case
    {
        int format;
        int dimension;
        MTLVertexFormat expected;
    };
    const Case cases[] = {
        {kChannelFormatFloat, 1, MTLVertexFormatFloat},
        {kChannelFormatFloat, 4, MTLVertexFormatFloat4},
        {kChannelFormatFloat16, 1, MTLVertexFormatInvalid},
        {kChannelFormatFloat16, 2, MTLVertexFormatHalf2},
        {kChannelFormatColor, 4, MTLVertexFormatUChar4Normalized},
        {kChannelFormatUNorm8, 3, MTLVertexFormatUChar3Normalized},
        {kChannelFormatSNorm8, 2, MTLVertexFormatChar2Normalized},
        {kChannelFormatUNorm16, 4, MTLVertexFormatUShort4Normalized},
        {kChannelFormatSNorm16, 3, MTLVertexFormatShort3Normalized},
        {kChannelFormatUInt8, 1, MTLVertexFormatInvalid},
        {kChannelFormatUInt8, 4, MTLVertexFormatUChar4},
        {kChannelFormatSInt8, 2, MTLVertexFormatChar2},
        {kChannelFormatUInt16, 3, MTLVertexFormatUShort3},
        {kChannelFormatSInt16, 4, MTLVertexFormatShort4},
        {kChannelFormatUInt32, 1, MTLVertexFormatUInt},
        {kChannelFormatSInt32, 3, MTLVertexFormatInt3},
        {kChannelFormatFloat, 0, MTLVertexFormatInvalid},
        {kChannelFormatFloat, 5, MTLVertexFormatInvalid},
        {kChannelFormatCount, 2, MTLVertexFormatInvalid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, MetalVertexFormat(c.format, c.dimension)) << c.format << " x " << c.dimension;
}

// Builds a descriptor from three sources: the declaration says where the data lies, the locations
// say what the program reads, and the packed word gives the channel mask and the first vertex
// buffer. A channel that is read but not declared comes from a default stream with one constant
// value.
TEST_F(MetalPipelinesTest, TheVertexDescriptorDescribesWhatTheProgramReads)
{
    // Position and normal in stream 0, colour in stream 1; no texture
    // coordinates.
    ChannelInfoArray channels;
    channels[0] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    channels[1] = ChannelInfo{0, 12, kChannelFormatFloat, 3};
    channels[2] = ChannelInfo{1, 0, kChannelFormatColor, 4};
    const VertexDeclarationMetal* declaration =
        static_cast<VertexDeclarationMetal*>(m_Gfx->GetVertexDeclaration(channels));
    // The program reads position, colour and texture coordinates, not the
    // normal.
    const int locations[kShaderChannelCount] = {0, -1, 3, 1, -1, -1, -1, -1};
    // Starting at 2 instead of 0 shows that the offset is applied. Streams 0 and 1 land in buffers
    // 2 and 3, and the default stream sits four past the first, in buffer 6.
    constexpr NSUInteger kFirst = 2;
    MetalPipelineKey key = MakeZeroedKey<MetalPipelineKey>();
    key.vertexDeclaration = declaration;
    // The mask covers channels 0 to 3, including the normal, so it is the missing location and not
    // the mask that leaves the normal out.
    key.packed = PackMetalPipelineWord(true, uint32_t(kFirst), 0x0F, 0);
    // Stream 0 holds two vectors of three floats, 12 bytes each, and stream 1 holds four colour
    // bytes.
    key.streamStrides[0] = 24;
    key.streamStrides[1] = 4;

    StrongRef<MTLVertexDescriptor> descriptor = BuildVertexDescriptorMetal(key, locations);
    ASSERT_NE(nullptr, descriptor.get());
    struct Attribute
    {
        int location;
        MTLVertexFormat format;
        NSUInteger offset;
        NSUInteger buffer;
    };
    // The third row is the undeclared texture coordinate. It reads four floats at offset 0 of the
    // default stream.
    for (const Attribute& a :
         {Attribute{0, MTLVertexFormatFloat3, 0, kFirst}, Attribute{3, MTLVertexFormatUChar4Normalized, 0, kFirst + 1},
          Attribute{1, MTLVertexFormatFloat4, 0, kFirst + 4}})
    {
        // Existing looks an entry up without making it. The subscript call would create a default
        // entry and so could not show that a location is unused.
        const MTLVertexAttributeDescriptor* attribute = descriptor->attributes()->Existing(NSUInteger(a.location));
        ASSERT_NE(nullptr, attribute) << a.location;
        EXPECT_EQ(a.format, attribute->format()) << a.location;
        EXPECT_EQ(a.offset, attribute->offset()) << a.location;
        EXPECT_EQ(a.buffer, attribute->bufferIndex()) << a.location;
    }
    // The normal, which the program does not read, is not described.
    EXPECT_EQ(nullptr, descriptor->attributes()->Existing(2));
    for (NSUInteger location = 4; location < 31; ++location)
        EXPECT_EQ(nullptr, descriptor->attributes()->Existing(location)) << location;

    struct Layout
    {
        NSUInteger index;
        NSUInteger stride;
        MTLVertexStepFunction step;
        NSUInteger rate;
    };
    // The default stream has a constant step function with rate 0, so each vertex reads the same
    // 16 bytes, one vector of four floats.
    for (const Layout& l : {Layout{kFirst, 24, MTLVertexStepFunctionPerVertex, 1},
                            Layout{kFirst + 1, 4, MTLVertexStepFunctionPerVertex, 1},
                            Layout{kFirst + 4, 16, MTLVertexStepFunctionConstant, 0}})
    {
        const MTLVertexBufferLayoutDescriptor* layout = descriptor->layouts()->Existing(l.index);
        ASSERT_NE(nullptr, layout) << l.index;
        EXPECT_EQ(l.stride, layout->stride()) << l.index;
        EXPECT_EQ(l.step, layout->stepFunction()) << l.index;
        EXPECT_EQ(l.rate, layout->stepRate()) << l.index;
    }
    // Indices 0 and 1 lie below the first vertex buffer, and 4 and 5 belong to streams 2 and 3,
    // which no channel uses.
    for (NSUInteger index : {NSUInteger(0), NSUInteger(1), kFirst + 2, kFirst + 3})
        EXPECT_EQ(nullptr, descriptor->layouts()->Existing(index)) << index;

    // Without a declaration every channel of the mask reads the default
    // stream; channels outside the mask are not described.
    key.vertexDeclaration = nullptr;
    // The first buffer is now 0, which puts the default stream at 0 + 4 = 4. The mask keeps
    // position alone, so colour gets no attribute although the program has a location for it.
    key.packed = PackMetalPipelineWord(false, 0, 0x01, 3);
    descriptor = BuildVertexDescriptorMetal(key, locations);
    ASSERT_NE(nullptr, descriptor->attributes()->Existing(0));
    EXPECT_EQ(MTLVertexFormatFloat4, descriptor->attributes()->Existing(0)->format());
    EXPECT_EQ(4u, descriptor->attributes()->Existing(0)->bufferIndex());
    EXPECT_EQ(nullptr, descriptor->attributes()->Existing(3));
    // The strides from the first half are still in the key, but a stride by itself does not make a
    // layout; a channel has to read the stream.
    EXPECT_EQ(nullptr, descriptor->layouts()->Existing(0));
    ASSERT_NE(nullptr, descriptor->layouts()->Existing(4));
    EXPECT_EQ(MTLVertexStepFunctionConstant, descriptor->layouts()->Existing(4)->stepFunction());
}

// Both arrays have 31 slots, 0 to 30. Reading a valid slot through the subscript makes the entry
// and keeps it, while an index of 31 gives null.
TEST(MetalVertexDescriptor, ArraysMakeDefaultEntriesOnReadUpTo31)
{
    StrongRef<MTLVertexDescriptor> descriptor = New<MTLVertexDescriptor>(MTLVertexDescriptor::StaticClass());
    EXPECT_EQ(nullptr, descriptor->attributes()->Existing(0));
    MTLVertexAttributeDescriptor* attribute = descriptor->attributes()->objectAtIndexedSubscript(30);
    ASSERT_NE(nullptr, attribute);
    EXPECT_EQ(attribute, descriptor->attributes()->Existing(30));
    EXPECT_EQ(MTLVertexFormatInvalid, attribute->format());
    EXPECT_EQ(nullptr, descriptor->attributes()->objectAtIndexedSubscript(31));
    MTLVertexBufferLayoutDescriptor* layout = descriptor->layouts()->objectAtIndexedSubscript(0);
    ASSERT_NE(nullptr, layout);
    // A fresh layout steps once per vertex with rate 1 and has no stride yet, so code that fills a
    // descriptor must at least set the stride.
    EXPECT_EQ(0u, layout->stride());
    EXPECT_EQ(MTLVertexStepFunctionPerVertex, layout->stepFunction());
    EXPECT_EQ(1u, layout->stepRate());
    EXPECT_EQ(nullptr, descriptor->layouts()->objectAtIndexedSubscript(31));
}

TEST(MetalPipelineTables, BlendFactorsAndOperations)
{
    // The position is the engine's number for the factor. Number 11, one past the end, gives Zero.
    const MTLBlendFactor factors[] = {
        MTLBlendFactorZero,
        MTLBlendFactorOne,
        MTLBlendFactorDestinationColor,
        MTLBlendFactorSourceColor,
        MTLBlendFactorOneMinusDestinationColor,
        MTLBlendFactorSourceAlpha,
        MTLBlendFactorOneMinusSourceColor,
        MTLBlendFactorDestinationAlpha,
        MTLBlendFactorOneMinusDestinationAlpha,
        MTLBlendFactorSourceAlphaSaturated,
        MTLBlendFactorOneMinusSourceAlpha,
    };
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(factors[i], MetalBlendFactor(i)) << i;
    EXPECT_EQ(MTLBlendFactorZero, MetalBlendFactor(11));
    // Only the five basic operations have a Metal counterpart. The logical and advanced ones, and
    // numbers past the end such as 36, fall back to Add.
    const std::pair<int, MTLBlendOperation> operations[] = {
        {kBlendOpAdd, MTLBlendOperationAdd},
        {kBlendOpSub, MTLBlendOperationSubtract},
        {kBlendOpRevSub, MTLBlendOperationReverseSubtract},
        {kBlendOpMin, MTLBlendOperationMin},
        {kBlendOpMax, MTLBlendOperationMax},
        {kBlendOpLogicalClear, MTLBlendOperationAdd},
        {kBlendOpMultiply, MTLBlendOperationAdd},
        {kBlendOpHSLLuminosity, MTLBlendOperationAdd},
        {36, MTLBlendOperationAdd},
    };
    for (const auto& [engine, metal] : operations)
        EXPECT_EQ(metal, MetalBlendOperation(engine)) << engine;
    // Whether a format can blend depends on its kind and not on its size: normalized and float
    // colour formats can, integer, depth and invalid ones cannot.
    for (const MTLPixelFormat format : {MTLPixelFormatRGBA8Unorm, MTLPixelFormatBGRA8Unorm_sRGB,
                                        MTLPixelFormatRGBA16Float, MTLPixelFormatR32Float, MTLPixelFormatBGR10_XR})
        EXPECT_TRUE(IsBlendablePixelFormatMetal(format)) << format;
    for (const MTLPixelFormat format : {MTLPixelFormatInvalid, MTLPixelFormatR32Uint, MTLPixelFormatRGBA16Uint,
                                        MTLPixelFormatRGBA32Uint, MTLPixelFormatDepth32Float})
        EXPECT_FALSE(IsBlendablePixelFormatMetal(format)) << format;
}

// An attachment takes its blending from entry 0 of the blend state, or from its own entry when the
// state blends per target. An entry that changes nothing leaves blending off, and so does a format
// that cannot blend.
TEST_F(MetalPipelinesTest, ColorAttachmentsBlendByTargetUnlessTheyPassThrough)
{
    // One description is altered step by step and passed three times, so each created state must
    // stand for the values at the time of its call.
    GfxBlendStateDesc desc;
    GfxBlendTargetDesc alpha;
    alpha.srcBlend = kBlendSrcAlpha;
    alpha.dstBlend = kBlendOneMinusSrcAlpha;
    alpha.srcBlendAlpha = kBlendOne;
    alpha.dstBlendAlpha = kBlendOneMinusSrcAlpha;
    // The colour operation has a Metal counterpart and the alpha operation has none, so a correct
    // result is ReverseSubtract for colour and Add for alpha.
    alpha.blendOp = kBlendOpRevSub;
    alpha.blendOpAlpha = kBlendOpMultiply;
    // In Metal's mask red is 8 and alpha is 1, which gives the 9 expected in the table. Green
    // alone, used further down, is 4.
    alpha.renderTargetWriteMask = kColorWriteR | kColorWriteA;
    desc.renderTargets[0] = alpha;
    const DeviceBlendState* shared = m_Gfx->CreateBlendState(desc);
    desc.flags = kBlendStateSeparateMRTBlend;
    // Entry 1 is still at its defaults here, so target 1 passes through once the entries are used
    // separately.
    const DeviceBlendState* separate = m_Gfx->CreateBlendState(desc);
    GfxBlendTargetDesc maskOnly;
    maskOnly.renderTargetWriteMask = kColorWriteG;
    desc.renderTargets[1] = maskOnly;
    const DeviceBlendState* masked = m_Gfx->CreateBlendState(desc);

    struct Case
    {
        const char* name;
        MTLPixelFormat format;
        const DeviceBlendState* blend;
        int target;
        bool blends;
        MTLColorWriteMask mask;
        size_t messages;
    };
    // The last two rows use a state that would blend and differ in the log: an integer format is
    // reported once, while an absent attachment is no error and stays silent.
    const Case cases[] = {
        {"no blend state", MTLPixelFormatRGBA8Unorm, nullptr, 0, false, MTLColorWriteMaskAll, 0},
        {"target 0", MTLPixelFormatRGBA8Unorm, shared, 0, true, 9, 0},
        {"target 1 takes entry 0", MTLPixelFormatBGRA8Unorm, shared, 1, true, 9, 0},
        {"per target: entry 1 passes through", MTLPixelFormatRGBA8Unorm, separate, 1, false, MTLColorWriteMaskAll, 0},
        {"per target: a mask alone blends with one and zero", MTLPixelFormatRGBA8Unorm, masked, 1, true, 4, 0},
        {"an integer target", MTLPixelFormatRGBA32Uint, shared, 0, false, MTLColorWriteMaskAll, 1},
        {"no attachment format", MTLPixelFormatInvalid, shared, 0, false, MTLColorWriteMaskAll, 0},
    };
    for (const Case& c : cases)
    {
        // Emptied per row so that the count below belongs to this row alone.
        m_Log->lines.clear();
        StrongRef<MTLRenderPipelineColorAttachmentDescriptor> attachment =
            New<MTLRenderPipelineColorAttachmentDescriptor>(
                gMetalClasses[kMetalClassRenderPipelineColorAttachmentDescriptor]);
        ASSERT_NE(nullptr, attachment.get());
        SetUpColorAttachmentMetal(attachment, c.format, c.blend, c.target);
        EXPECT_EQ(c.format, attachment->pixelFormat()) << c.name;
        EXPECT_EQ(c.blends, attachment->isBlendingEnabled()) << c.name;
        EXPECT_EQ(c.mask, attachment->writeMask()) << c.name;
        const std::string message = "Metal: Blending not supported for format " + std::to_string(int(c.format)) + "\n";
        EXPECT_EQ(c.messages, m_Log->Count(message.c_str())) << c.name << m_Log->Text();
        // Restricted to the rows that take entry 0 of the shared state, for targets 0 and 1. The
        // row with the mask alone blends too, but with other factors.
        if (c.blends && c.blend == shared)
        {
            EXPECT_EQ(MTLBlendFactorSourceAlpha, attachment->sourceRGBBlendFactor()) << c.name;
            EXPECT_EQ(MTLBlendFactorOneMinusSourceAlpha, attachment->destinationRGBBlendFactor()) << c.name;
            EXPECT_EQ(MTLBlendFactorOne, attachment->sourceAlphaBlendFactor()) << c.name;
            EXPECT_EQ(MTLBlendFactorOneMinusSourceAlpha, attachment->destinationAlphaBlendFactor()) << c.name;
            EXPECT_EQ(MTLBlendOperationReverseSubtract, attachment->rgbBlendOperation()) << c.name;
            EXPECT_EQ(MTLBlendOperationAdd, attachment->alphaBlendOperation()) << c.name;
        }
    }
}

// The word has no spare bits: 1 for the default attributes flag, 5 for the first vertex buffer, 8
// for the channel mask and 18 for the format index, together 32. Arguments beyond these widths
// would run into the neighbouring field.
TEST(MetalPipelineKeyWord, FieldsPackIntoTheirBitsAndTheFormatIndexTakesTheHighBits)
{
    struct Case
    {
        bool defaults;
        uint32_t first;
        uint32_t mask;
        uint32_t format;
        uint32_t packed;
    };
    // Each field is tried at its largest value or with its neighbours at zero, then all are
    // combined. The last row is 1 + 10 + 0x20C0 + 0xFFFFC000 = 0xFFFFE0CB.
    const Case cases[] = {
        {false, 0, 0, 0, 0},
        {true, 0, 0, 0, 1},
        {false, 31, 0, 0, 31u << 1},
        {false, 0, 0xFF, 0, 0xFFu << 6},
        {false, 0, 0, 255, 255u << 14},
        // The 257th signature is not the first one's.
        {false, 0, 0, 256, 256u << 14},
        {true, 5, 0x83, (1u << 18) - 1, 1u | (5u << 1) | (0x83u << 6) | (((1u << 18) - 1) << 14)},
    };
    for (const Case& c : cases)
    {
        const uint32_t packed = PackMetalPipelineWord(c.defaults, c.first, c.mask, c.format);
        EXPECT_EQ(c.packed, packed) << c.format;
        // Reading the fields back one by one shows that no field leaks into another, which the
        // comparison of the whole word would not pin down.
        EXPECT_EQ(c.defaults, MetalPipelineDefaultAttributes(packed));
        EXPECT_EQ(c.first, MetalPipelineFirstVertexBuffer(packed));
        EXPECT_EQ(c.mask, MetalPipelineChannelMask(packed));
        EXPECT_EQ(c.format, MetalPipelineFormatIndex(packed));
    }
    // If the index kept only its low eight bits, 256 would become 0 and two different pass formats
    // would share a pipeline key.
    EXPECT_NE(PackMetalPipelineWord(false, 0, 0, 0), PackMetalPipelineWord(false, 0, 0, 256));
}
} // namespace
