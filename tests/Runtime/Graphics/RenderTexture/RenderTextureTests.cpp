/*
 * Drives RenderTexture through its life on a recording device: description setters, Create with
 * its checks and corrections, surface registration, mip generation, grabbing, serialization,
 * release and destruction. The tests steer the outcome through the global graphics caps and
 * switches on rtDevice, which have to be set before the call that consults them. Results are read
 * from the texture's description and surfaces, from the recorded device calls, and from the
 * messages gathered by a LogEntries that is alive during the call. Many tests are tables in which
 * a row pairs a preparation with the message or value it must lead to.
 */
#include "tests/Runtime/Graphics/RenderTexture/RenderTextureTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using gfxrecord::Call;

// Adds to the shared fixture a way to give a texture field values that its setters would refuse,
// which the load test needs.
class RenderTextureObjectTest : public RenderTextureTest
{
protected:
    // Stores a description through the serialized form, unchecked as a file carries it.
    void WriteDescAsStored(RenderTexture& rt, const RenderTextureDesc& desc)
    {
        // The setters would reject bad values, so they go into a second texture by casting away
        // the const of GetDesc. The carrier object itself is not const, which makes that write
        // legal. Its serialized bytes are then read into rt, and the values stay as they are until
        // the caller runs AfterLoad.
        RenderTexture* carrier = Make<RenderTexture>();
        const_cast<RenderTextureDesc&>(carrier->GetDesc()) = desc;
        const std::vector<uint8_t> bytes = ToVector(WriteToBytes(*carrier));
        ReadStream<BinaryStreamReader>(rt, bytes);
    }
};

TEST_F(RenderTextureObjectTest, NewTextureHasTheDefaultDescriptionAndMemorySize)
{
    RenderTexture* rt = Make<RenderTexture>();
    const RenderTextureDesc& d = rt->GetDesc();
    EXPECT_EQ(256, d.width);
    EXPECT_EQ(256, d.height);
    EXPECT_EQ(1, d.antiAliasing);
    EXPECT_EQ(1, d.volumeDepth);
    EXPECT_EQ(0, d.colorFormat);
    EXPECT_EQ(2, d.depthFormat);
    EXPECT_EQ(kTexDim2D, d.dimension);
    EXPECT_EQ(0x82u, d.flags);
    EXPECT_EQ(kTexWrapClamp, rt->GetSettings().m_WrapU);
    EXPECT_EQ(kTexWrapClamp, rt->GetSettings().m_WrapW);
    EXPECT_FALSE(rt->IsCreated());
    // Construction alone does not list a texture; it joins the list in AfterLoad, as the load test
    // below checks.
    EXPECT_FALSE(rt->IsInRenderTextureList());
    // Both identifiers exist before any surface does. They must differ because a sampleable depth
    // surface is registered under the second one while the colour surface uses the first.
    EXPECT_NE(rt->GetTextureID().m_ID, rt->GetSecondTextureID().m_ID);
    // The size is worked out from the description, so it is known before Create: 256 * 256 texels
    // at 4 bytes of colour and 4 bytes of depth give 65536 * 8 = 524288.
    EXPECT_EQ(524288, rt->GetGpuMemorySize());
}

TEST_F(RenderTextureObjectTest, SettersOnACreatedTextureRefuseByTheirRule)
{
    RenderTexture* rt = MakeRT();
    ASSERT_TRUE(rt->Create());
    // The lambdas capture nothing, so they convert to plain function pointers and a row needs no
    // more than a name, a setter call and the expected text.
    struct Case
    {
        const char* name;
        void (*set)(RenderTexture&);
        const char* message;
    };
    // Width, height, colour format and mip mode refuse even an unchanged
    // value (the first four); the others compare first and are given new values.
    const Case cases[] = {
        {"width", [](RenderTexture& t) { t.SetWidth(256); },
         "Setting width of already created render texture is not supported!"},
        {"height", [](RenderTexture& t) { t.SetHeight(256); },
         "Setting height of already created render texture is not supported!"},
        {"color", [](RenderTexture& t) { t.SetColorFormat(0); },
         "Setting color format of already created render texture is not supported!"},
        {"mip", [](RenderTexture& t) { t.SetMipMap(false); },
         "Setting mipmap mode of already created render texture is not supported!"},
        {"depth", [](RenderTexture& t) { t.SetDepthFormat(1); },
         "Setting depth format of already created render texture is not supported!"},
        {"autogen", [](RenderTexture& t) { t.SetAutoGenerateMips(false); },
         "Setting mipmap generation of already created render texture is not supported!"},
        {"srgb", [](RenderTexture& t) { t.SetSRGB(true); },
         "Setting sRGB mode of already created render texture is not supported!"},
        {"aa", [](RenderTexture& t) { t.SetAntiAliasing(2); },
         "Setting anti-aliasing of already created render texture is not supported!"},
        {"volume", [](RenderTexture& t) { t.SetVolumeDepth(4); },
         "Setting volume depth of already created render texture is not supported!"},
        {"dimension", [](RenderTexture& t) { t.SetDimension(kTexDim3D); },
         "Setting dimension of already created render texture is not supported!"},
    };
    // One created texture serves all rows because a refused setter changes nothing on it. The log
    // is opened anew in each pass, so a count of 1 means that this setter alone spoke, and spoke
    // once.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogEntries log;
        c.set(*rt);
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_EQ(c.message, log.entries[0].message);
    }
    {
        // The six setters that compare first stay silent when given the value already held. This
        // also proves the refusals above: had SetDepthFormat(1) gone through, SetDepthFormat(2)
        // would now be a change and would log.
        LogEntries log;
        rt->SetDepthFormat(2);
        rt->SetAutoGenerateMips(true);
        rt->SetSRGB(false);
        rt->SetAntiAliasing(1);
        rt->SetVolumeDepth(1);
        rt->SetDimension(kTexDim2D);
        EXPECT_TRUE(log.entries.empty());
    }
    const RenderTextureDesc& d = rt->GetDesc();
    EXPECT_EQ(2, d.depthFormat);
    EXPECT_EQ(1, d.antiAliasing);
    EXPECT_EQ(kTexDim2D, d.dimension);
    LogEntries log;
    // A whole description is refused as one unit with a single message of its own, not with one
    // message for each field.
    rt->SetRenderTextureDesc(RenderTextureDesc());
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("Setting render texture desc of already created render texture is not supported!",
              log.entries[0].message);
}

TEST_F(RenderTextureObjectTest, SetterValueChecksKeepTheOldValue)
{
    // The device has to know its default before the setter runs: colour format 7 is not stored as
    // 7 but replaced by the device's default format, here 8.
    rtDevice.defaultFormat = 8;
    RenderTexture* rt = MakeRT();
    rt->SetColorFormat(7);
    EXPECT_EQ(8, rt->GetDesc().colorFormat);
    struct Case
    {
        void (*set)(RenderTexture&);
        const char* message;
    };
    // Here the texture is not created, so the setters judge the value and not the state. Colour
    // format 26 and depth format 3 lie just above the values used elsewhere in these tests (25 and
    // 2), and dimensions 1 and 7 lie on either side of the accepted ones.
    const Case cases[] = {
        {[](RenderTexture& t) { t.SetColorFormat(26); }, "Invalid RenderTextureFormat!"},
        {[](RenderTexture& t) { t.SetDepthFormat(3); }, "Invalid DepthBufferFormat!"},
        {[](RenderTexture& t) { t.SetAntiAliasing(0); }, "Invalid antiAliasing value (must be at least 1)"},
        {[](RenderTexture& t) { t.SetDimension(7); },
         "Setting unsupported RenderTexture dimension 7 (only 2D, Cube, 3D, 2DArray, CubeArray are supported)"},
        {[](RenderTexture& t) { t.SetDimension(1); },
         "Setting unsupported RenderTexture dimension 1 (only 2D, Cube, 3D, 2DArray, CubeArray are supported)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        LogEntries log;
        c.set(*rt);
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_EQ(c.message, log.entries[0].message);
    }
    const RenderTextureDesc& d = rt->GetDesc();
    // The colour format is still the 8 resolved at the start of the test, not the default 0 of a
    // new texture, so a refusal keeps the last good value and does not reset the field.
    EXPECT_EQ(8, d.colorFormat);
    EXPECT_EQ(2, d.depthFormat);
    EXPECT_EQ(1, d.antiAliasing);
    EXPECT_EQ(kTexDim2D, d.dimension);

    // A depth format forces anisotropy 0; mips follow the caps.
    rt->GetSettings().m_Aniso = 4;
    rt->SetColorFormat(kRTFormatDepth);
    EXPECT_EQ(0, rt->GetSettings().m_Aniso);
    // The caps are consulted when SetMipMap is called. While they deny mips the request leaves the
    // flag clear, so it has to be made again once the caps allow them.
    GetGraphicsCaps().hasRenderTargetMips = false;
    rt->SetMipMap(true);
    EXPECT_EQ(0u, rt->GetDesc().flags & kRTFlagMipMap);
    GetGraphicsCaps().hasRenderTargetMips = true;
    rt->SetMipMap(true);
    // A side of 256 halves eight times before it reaches 1, which makes 9 levels. The setter
    // grants mips even though the format is now a depth format; taking them away is left to
    // AfterLoad.
    EXPECT_EQ(9, rt->GetMipmapCount());

    // A refused field of a whole description keeps its old value, the others change.
    RenderTextureDesc desc;
    // The bad antiAliasing of 0 sits between two good fields, which shows that refusing one field
    // does not stop the rest from being applied: width becomes 64 and volume depth 3, while
    // antiAliasing stays at 1.
    desc.width = 64;
    desc.antiAliasing = 0;
    desc.volumeDepth = 3;
    LogEntries log;
    rt->SetRenderTextureDesc(desc);
    EXPECT_EQ(64, rt->GetDesc().width);
    EXPECT_EQ(1, rt->GetDesc().antiAliasing);
    EXPECT_EQ(3, rt->GetDesc().volumeDepth);
}

TEST_F(RenderTextureObjectTest, CreateChecksInOrderWithTheirMessages)
{
    // This is a reference to the global caps, so what a row's prepare function changes here is
    // what Create sees.
    GraphicsCaps& caps = GetGraphicsCaps();
    struct Case
    {
        const char* name;
        void (*prepare)(RenderTexture&, GraphicsCaps&);
        const char* message;
    };
    // A row breaks one rule while the checks that come before it still pass. The 3000 x 1000 row
    // is refused outright because its sides are no powers of two; a power-of-two size above the
    // limit is halved instead, as the next test shows. The random write row leaves format 0
    // supported for rendering, so the general format check passes and only the table for random
    // writes refuses it.
    const Case cases[] = {
        {"zero width", [](RenderTexture& t, GraphicsCaps&) { t.SetWidth(0); },
         "RenderTexture.Create failed: width & height must be larger than 0"},
        {"cube not square",
         [](RenderTexture& t, GraphicsCaps&)
         {
             t.SetDimension(kTexDimCUBE);
             t.SetHeight(128);
         },
         "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {"npot too large",
         [](RenderTexture& t, GraphicsCaps& c)
         {
             c.maxRenderTextureSize = 1024;
             t.SetWidth(3000);
             t.SetHeight(1000);
         },
         "RenderTexture.Create failed: requested size is too large."},
        {"format", [](RenderTexture&, GraphicsCaps& c) { c.supportsRenderTextureFormat[0] = false; },
         "RenderTexture.Create failed: format unsupported - 0."},
        {"random write",
         [](RenderTexture& t, GraphicsCaps& c)
         {
             c.checkRandomWriteFormat = true;
             c.supportsRandomWriteRenderTextureFormat[0] = false;
             t.SetFlag(kRTFlagEnableRandomWrite, true);
         },
         "RenderTexture.Create failed: format unsupported for random writes - 0."},
        {"npot",
         [](RenderTexture& t, GraphicsCaps& c)
         {
             c.npotRT = 0;
             t.SetWidth(100);
         },
         "RenderTexture.Create failed: non-power-of-two sizes not supported."},
        {"cube depth",
         [](RenderTexture& t, GraphicsCaps&)
         {
             t.SetDimension(kTexDimCUBE);
             t.SetColorFormat(kRTFormatDepth);
         },
         "RenderTexture.Create failed: cubemap not supported."},
        {"cube array", [](RenderTexture& t, GraphicsCaps&) { t.SetDimension(kTexDimCubeArray); },
         "RenderTexture.Create failed: CubeArray textures are not supported."},
        {"2d array", [](RenderTexture& t, GraphicsCaps&) { t.SetDimension(kTexDim2DArray); },
         "RenderTexture.Create failed: 2DArray textures are not supported."},
        {"volume", [](RenderTexture& t, GraphicsCaps&) { t.SetDimension(kTexDim3D); },
         "RenderTexture.Create failed: volume texture not supported."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A copy by value, put back at the end of the pass. Without it the limits set by one row,
        // such as a maximum size of 1024, would leak into the rows after it.
        const GraphicsCaps saved = caps;
        // These three abilities are withdrawn for all rows, so the cube array, 2D array and volume
        // rows need to set nothing but their dimension. The other rows use 2D or cube textures and
        // fail for their own reason.
        caps.shaderCaps &= ~kShaderCapsCubeArray;
        caps.hasRenderTo2DArray = false;
        caps.hasRenderTo3D = false;
        RenderTexture* rt = MakeRT();
        c.prepare(*rt, caps);
        LogEntries log;
        EXPECT_FALSE(rt->Create());
        // Exactly one message shows that Create stops at the first failed check and does not go on
        // to report others.
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_EQ(c.message, log.entries[0].message);
        EXPECT_EQ(kLogModeError, log.entries[0].mode);
        EXPECT_FALSE(rt->IsCreated());
        caps = saved;
    }
    // The cube check does not look at the caps for a depth format, and a 3D
    // texture with random writes needs no render-to-3D.
    caps.shaderCaps |= kShaderCapsCubeArray;
    RenderTexture* volume = MakeRT();
    volume->SetDimension(kTexDim3D);
    volume->SetFlag(kRTFlagEnableRandomWrite, true);
    caps.has3DTextures = true;
    EXPECT_TRUE(volume->Create());
}

TEST_F(RenderTextureObjectTest, CreateHalvesBothSidesDownToTheDeviceLimit)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxRenderTextureSize = 1024;
    // Both sides are halved together so that the proportions stay: 4096 x 2048 becomes 2048 x 1024
    // and then 1024 x 512, where the larger side meets the limit of 1024. The new size is written
    // back to the description, and the surface is made with it.
    RenderTexture* rt = MakeRT(4096, 2048);
    EXPECT_TRUE(rt->Create());
    EXPECT_EQ(1024, rt->GetDesc().width);
    EXPECT_EQ(512, rt->GetDesc().height);
    EXPECT_EQ(1024, rt->GetColorSurface()->width);

    // A limit of 2 is refused as such, with the limit in the message; the texture is not shrunk to
    // 2 x 2 to satisfy it.
    caps.maxRenderTextureSize = 2;
    RenderTexture* small = MakeRT(64, 64);
    LogEntries log;
    EXPECT_FALSE(small->Create());
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("RenderTexture.Create failed: maxRenderTextureSize(2) is too small", log.entries[0].message);
}

TEST_F(RenderTextureObjectTest, CreateStopsHalvingWhenTheDeviceRefusesEvenTheSmallestSize)
{
    rtDevice.refusesEverySize = true;
    // Halving has a floor of 4 for each side, and the side that gets there first waits for the
    // other: 64 x 16, 32 x 8, 16 x 4, 8 x 4, 4 x 4. Without that floor a device that refuses every
    // size would keep the loop going down to nothing.
    RenderTexture* rt = MakeRT(64, 16);
    LogEntries log;
    EXPECT_FALSE(rt->Create());
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("RenderTexture.Create failed: requested size is too large.", log.entries[0].message);
    // A failed Create does not restore the size it was asked for. The description is left at the
    // last size tried, so a caller who wants to try again has to set width and height anew.
    EXPECT_EQ(4, rt->GetDesc().width);
    EXPECT_EQ(4, rt->GetDesc().height);
    EXPECT_FALSE(rt->IsCreated());
}

TEST_F(RenderTextureObjectTest, MemorylessModesAreAdjustedWithTheirWarning)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // Lets the rows with antiAliasing 4 have multisampled surfaces, which the memoryless MSAA mode
    // depends on.
    caps.hasMultiSampleRT = true;
    struct Case
    {
        uint32_t mode;
        int32_t antiAliasing;
        bool randomWrite;
        bool memorylessMSAA;
        uint32_t expected;
        bool warns;
    };
    // Row by row: random writes drop the Color mode, and that is the one change that warns;
    // without random writes Color and Depth are both kept; at 4 samples with memoryless MSAA
    // available, MSAA wins and Color is dropped silently; without that cap MSAA itself is dropped;
    // and at 1 sample it is dropped even with the cap.
    const Case cases[] = {
        {kRTMemorylessColor, 1, true, false, 0, true},
        {kRTMemorylessColor | kRTMemorylessDepth, 1, false, false, kRTMemorylessColor | kRTMemorylessDepth, false},
        {kRTMemorylessColor | kRTMemorylessMSAA, 4, false, true, kRTMemorylessMSAA, false},
        {kRTMemorylessMSAA, 4, false, false, 0, false},
        {kRTMemorylessMSAA, 1, false, true, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        caps.hasMemorylessMSAA = c.memorylessMSAA;
        RenderTexture* rt = MakeRT();
        // The setter takes the mode as given. The corrections are made in Create and written back
        // to the description, so the mode has to be read after Create to be the one in force.
        rt->SetMemorylessMode(c.mode);
        rt->SetAntiAliasing(c.antiAliasing);
        rt->SetFlag(kRTFlagEnableRandomWrite, c.randomWrite);
        LogEntries log;
        ASSERT_TRUE(rt->Create());
        EXPECT_EQ(c.expected, rt->GetDesc().memorylessMode);
        ASSERT_EQ(c.warns ? 1u : 0u, log.entries.size());
        if (c.warns)
        {
            EXPECT_EQ("RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not compatible, "
                      "excluding RenderTextureMemoryles.Color.",
                      log.entries[0].message);
            EXPECT_EQ(kLogModeWarning, log.entries[0].mode);
        }
        // The colour surface is created without load and store when either Color or MSAA remains
        // in the corrected mode. The depth surface follows the Depth bit alone, so the two flags
        // are checked apart.
        const bool noLoadStore = (c.expected & (kRTMemorylessColor | kRTMemorylessMSAA)) != 0;
        EXPECT_EQ(noLoadStore, (rt->GetColorSurface()->flags & kSurfaceCreateNoLoadStore) != 0);
        EXPECT_EQ((c.expected & kRTMemorylessDepth) != 0,
                  (rt->GetDepthSurface()->flags & kSurfaceCreateNoLoadStore) != 0);
    }
}

TEST_F(RenderTextureObjectTest, NativeShadowMapWithoutDepthGetsA16BitDepthBuffer)
{
    GetGraphicsCaps().hasNativeShadowMap = true;
    RenderTexture* rt = MakeRT();
    rt->SetColorFormat(kRTFormatShadowMap);
    rt->SetDepthFormat(0);
    LogEntries log;
    // The missing depth buffer is corrected and not refused: Create succeeds, warns once and
    // changes the stored depth format from 0 to 1.
    ASSERT_TRUE(rt->Create());
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a "
              "16 bit depth buffer.",
              log.entries[0].message);
    EXPECT_EQ(kLogModeWarning, log.entries[0].mode);
    EXPECT_EQ(1, rt->GetDesc().depthFormat);
    EXPECT_EQ(0, rt->GetShadowSamplingMode());
    // The colour surface has no storage and no identifier; the depth surface
    // is the texture, created as a shadow map.
    EXPECT_FALSE(rt->GetColorSurface()->textureID.IsValid());
    EXPECT_EQ(0x40u, rt->GetColorSurface()->flags & 0x40u);
    // With no colour texture to carry it, the first identifier goes to the depth surface, so
    // whoever samples this texture by its usual identifier reads the shadow map.
    EXPECT_EQ(rt->GetTextureID().m_ID, rt->GetDepthSurface()->textureID.m_ID);
    EXPECT_EQ(0x8u, rt->GetDepthSurface()->flags & 0x8u);
    // A native shadow map's colour counts no bytes.
    EXPECT_EQ(int64_t(256 * 256 * 2), rt->GetGpuMemorySize());
}

TEST_F(RenderTextureObjectTest, SampleCountComesFromBothCapsTables)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasMultiSampleRT = true;
    // Format 0 up to 4 samples (linear table), 2 in the sRGB table; depth format 2 up to 8.
    caps.supportedMSAASampleCounts[0] = (1u << 1) | (1u << 2) | (1u << 4);
    // In these masks bit n stands for n samples, so 1 << 4 allows 4 samples. The sRGB counts
    // follow the linear ones, which puts format 0 in sRGB at index kRenderTextureFormatCount.
    caps.supportedMSAASampleCounts[kRenderTextureFormatCount] = (1u << 1) | (1u << 2);
    // The depth formats come after both colour tables, hence twice the format count plus the depth
    // format 2. The value 0x1FE sets bits 1 to 8 and so allows any count from 1 to 8.
    caps.supportedMSAASampleCounts[2 * kRenderTextureFormatCount + 2] = 0x1FE;
    struct Case
    {
        int32_t antiAliasing;
        uint32_t flags;
        bool autoResolve;
        int32_t samples;
        bool resolved;
    };
    // The result is the highest count, not above the one asked for, that both colour and depth
    // allow. Asking for 8 gives 4, since depth would take 8 but colour format 0 ends at 4; asking
    // for 3 gives 2, since colour has no 3. A resolved surface is made only for more than one
    // sample, and is left out when the flag forbids it or the device resolves by itself.
    const Case cases[] = {
        {8, 0, false, 4, true}, {40, 0, false, 4, true},
        {3, 0, false, 2, true}, {8, kRTFlagNoResolvedSurface, false, 4, false},
        {8, 0, true, 4, false}, {1, 0, false, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.antiAliasing);
        caps.hasMultiSampleAutoResolve = c.autoResolve;
        RenderTexture* rt = MakeRT();
        rt->SetAntiAliasing(c.antiAliasing);
        // Mips are requested in every row, so that a multisampled result shows them being withheld
        // and not merely never asked for.
        rt->SetMipMap(true);
        // Rows without a flag pass 0, which sets no bit, so the call needs no condition.
        rt->SetFlag(c.flags, true);
        ASSERT_TRUE(rt->Create());
        EXPECT_EQ(c.samples, rt->GetColorSurface()->samples);
        EXPECT_EQ(c.samples, rt->GetDepthSurface()->samples);
        EXPECT_EQ(c.resolved, rt->GetResolvedSurface() != nullptr);
        // Multisampled textures never have mips.
        EXPECT_EQ(c.samples == 1, rt->HasMipMap());
        // With a resolved surface the identifier moves to it, because that single-sample copy is
        // the one to be read as a texture. The multisampled colour surface then must not claim the
        // same identifier.
        if (c.resolved)
        {
            EXPECT_EQ(1, rt->GetResolvedSurface()->samples);
            EXPECT_EQ(rt->GetTextureID().m_ID, rt->GetResolvedSurface()->textureID.m_ID);
            EXPECT_FALSE(rt->GetColorSurface()->textureID.IsValid());
        }
    }
    // In linear colour space an sRGB texture reads the sRGB table.
    SetColorSpace(1);
    RenderTexture* rt = MakeRT();
    rt->SetAntiAliasing(8);
    rt->SetSRGB(true);
    ASSERT_TRUE(rt->Create());
    // The sRGB table set above ends at 2 samples, so the request for 8 gives 2 here, where the
    // linear table gave 4.
    EXPECT_EQ(2, rt->GetColorSurface()->samples);
    EXPECT_EQ(0x4u, rt->GetColorSurface()->flags & 0x4u);
    EXPECT_EQ(1, rt->GetStoredColorSpace());
}

TEST_F(RenderTextureObjectTest, SurfacesGetTheirIdentifiersOptionsAndRegistrations)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // Needed for the depth surface to be a texture in its own right, bound to the second
    // identifier. The caps must say so before Create makes the surfaces.
    caps.hasSampleableRenderTextureDepth = true;
    RenderTexture* rt = MakeRT(256, 256, "Target");
    rt->SetMipMap(true);
    rt->SetFlag(kRTFlagDepthSurfaceOption | kRTFlagEnableRandomWrite, true);
    // Empties the record so that what is compared below comes from Create alone.
    rtDevice.calls.clear();
    ASSERT_TRUE(rt->Create());
    EXPECT_TRUE(rt->IsDepthTextureBound());
    const int32_t mip = 9;
    EXPECT_EQ(mip, rt->GetMipmapCount());
    EXPECT_EQ(std::vector<std::string>(
                  {Call("CreateRenderColorSurface", rt->GetTextureID(), 256, 256, 1, 1, 2, 0, 0x2u | 0x80u | 0x10u),
                   Call("CreateRenderDepthSurface", rt->GetSecondTextureID(), 256, 256, 1, 1, 2, 2, 0x20u)}),
              rtDevice.CallsNamed({"CreateRenderColorSurface", "CreateRenderDepthSurface"}));
    // One naming call for the colour surface and one for the depth surface.
    EXPECT_EQ(2u, rtDevice.CountOf("SetRenderSurfaceName"));
    // Either identifier, and either surface, leads back to the same object. Release has to undo
    // these entries, or a later lookup would return a texture that no longer owns the surface.
    EXPECT_EQ(rt, Texture::FindTextureByID(rt->GetTextureID()));
    EXPECT_EQ(rt, Texture::FindTextureByID(rt->GetSecondTextureID()));
    EXPECT_EQ(rt, RenderTexture::FindBySurface(rt->GetColorSurface()));
    EXPECT_EQ(rt, RenderTexture::FindBySurface(rt->GetDepthSurface()));
    // This is the only texture created so far, so the device's total equals its own size.
    EXPECT_EQ(uint64_t(rt->GetGpuMemorySize()), rtDevice.GetFrameStats().GetRenderTextureBytes());

    // No depth buffer: a depth surface without storage, no second identifier.
    RenderTexture* flat = MakeRT();
    flat->SetDepthFormat(0);
    rtDevice.calls.clear();
    ASSERT_TRUE(flat->Create());
    EXPECT_FALSE(flat->IsDepthTextureBound());
    EXPECT_EQ(std::vector<std::string>({Call("CreateRenderDepthSurface", TextureID(), 256, 256, 1, 1, 2, 0, 0x1040u)}),
              rtDevice.CallsNamed({"CreateRenderDepthSurface"}));

    // Releasing gives back the bytes, the map entries and the surfaces.
    const RenderSurface* color = rt->GetColorSurface();
    rt->Release();
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_EQ(nullptr, RenderTexture::FindBySurface(color));
    // The created size falls to 0 with the surfaces, unlike GetGpuMemorySize, which is computed
    // from the description and can be asked for without any surface.
    EXPECT_EQ(0, rt->GetCreatedGpuMemorySize());
    // Only the bytes of the released texture are taken off; what remains is the share of the
    // second texture, which is still created.
    EXPECT_EQ(uint64_t(flat->GetGpuMemorySize()), rtDevice.GetFrameStats().GetRenderTextureBytes());
    // The cameras hear of each surface that goes away, colour before depth. The texture that is
    // still alive adds no event.
    EXPECT_EQ(std::vector<std::string>({"surface color", "surface depth"}), camera.events);
}

TEST_F(RenderTextureObjectTest, AFailedSurfaceLeavesNothingCreated)
{
    // The colour surface is made first, so this failure strikes when half of the work is done and
    // Create has something to undo.
    rtDevice.depthSurfaceFails = true;
    RenderTexture* rt = MakeRT();
    rt->SetAntiAliasing(1);
    LogEntries log;
    EXPECT_FALSE(rt->Create());
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("RenderTexture.Create failed", log.entries[0].message);
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_EQ(nullptr, rt->GetColorSurface());
    // The one destroyed surface is the colour surface that had already been made; the depth
    // surface never came to exist. Its bytes must not stay in the statistics either.
    EXPECT_EQ(1u, rtDevice.CountOf("DestroyRenderSurfaceImpl"));
    EXPECT_EQ(0u, rtDevice.GetFrameStats().GetRenderTextureBytes());
    // SetActive then falls back to the back buffer.
    EXPECT_TRUE(RenderTexture::SetActive(rt));
    // The depth surface still fails at this point, so the texture cannot be created on use.
    // SetActive returns true all the same, which means its result does not tell whether the
    // texture itself was bound.
    EXPECT_EQ(rtDevice.GetBackBufferColorSurface(), rtDevice.GetBoundTargets().color[0]);
}

TEST_F(RenderTextureObjectTest, ReleasingTheActiveTargetSwitchesToTheBackBufferFirst)
{
    RenderTexture* rt = MakeRT();
    // No Create is called before this: SetActive creates the texture on demand, and that is why
    // Release has surfaces to give up.
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    EXPECT_EQ(rt, RenderTexture::GetActive(0));
    LogEntries log;
    rt->Release();
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("Releasing render texture that is set to be RenderTexture.active!", log.entries[0].message);
    // The device must no longer be bound to the released surfaces, or later drawing would go to
    // surfaces that do not exist. The active texture is cleared along with the binding.
    EXPECT_EQ(rtDevice.GetBackBufferColorSurface(), rtDevice.GetBoundTargets().color[0]);
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
}

TEST_F(RenderTextureObjectTest, GenerateMipsRefusesWithItsThreeTexts)
{
    RenderTexture* rt = MakeRT();
    struct Case
    {
        bool create;
        bool mips;
        bool autoGenerate;
        const char* message;
    };
    // Each refused row has a single reason: not created, no mips, or automatic generation. The
    // first row therefore has mips on and automatic generation off. A null message marks the row
    // in which the call must reach the device.
    const Case cases[] = {
        {false, true, false,
         "RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a color "
         "surface."},
        {true, false, false,
         "RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true)."},
        {true, true, true,
         "RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically (set "
         "autoGenerateMips to false to disable that behavior)."},
        {true, true, false, nullptr},
    };
    for (const Case& c : cases)
    {
        // The same texture is used for all rows, and its mip setters refuse once it is created, so
        // it has to be released before they are called. The log opens only after this setup and
        // holds nothing but what GenerateMips reports.
        rt->Release();
        rt->SetMipMap(c.mips);
        rt->SetAutoGenerateMips(c.autoGenerate);
        if (c.create)
        {
            ASSERT_TRUE(rt->Create());
        }
        rtDevice.calls.clear();
        LogEntries log;
        rt->GenerateMips();
        // A refusal must not reach the device at all; success means exactly one call.
        EXPECT_EQ(c.message == nullptr ? 1u : 0u, rtDevice.CountOf("GenerateMips"));
        ASSERT_EQ(c.message == nullptr ? 0u : 1u, log.entries.size());
        if (c.message != nullptr)
        {
            EXPECT_EQ(c.message, log.entries[0].message);
        }
    }
}

TEST_F(RenderTextureObjectTest, GrabClampsTheRectangleAndCreatesTheTexture)
{
    RenderTexture* rt = MakeRT(128, 64);
    // The texture is not yet created, so the grab has to do that first. The part left of and above
    // the origin is cut off, leaving 190 x 95, and that is limited to the texture's 128 x 64 at 0,
    // 0.
    rt->GrabIntoTexture(-10, -5, 200, 100);
    ASSERT_TRUE(rt->IsCreated());
    EXPECT_EQ(std::vector<std::string>(
                  {Call("GrabIntoRenderTexture", rt->GetColorSurface(), rt->GetDepthSurface(), 0, 0, 128, 64)}),
              rtDevice.CallsNamed({"GrabIntoRenderTexture"}));
    int32_t x = 3, y = -4, w = 50, h = 30;
    // The rectangle is changed in place through its four arguments. Moving y from -4 to 0 costs 4
    // rows, so the height goes from 30 to 26; x and the width stay, since 3 + 50 is within 128.
    rt->ClampRectToSize(x, y, w, h);
    EXPECT_EQ(3, x);
    EXPECT_EQ(0, y);
    EXPECT_EQ(50, w);
    EXPECT_EQ(26, h);

    // A multisampled texture grabs into its resolved surface; without one nothing happens.
    GetGraphicsCaps().hasMultiSampleRT = true;
    RenderTexture* msaa = MakeRT(64, 64);
    msaa->SetAntiAliasing(4);
    msaa->SetFlag(kRTFlagNoResolvedSurface, true);
    rtDevice.calls.clear();
    msaa->GrabIntoTexture(0, 0, 64, 64);
    EXPECT_TRUE(msaa->IsCreated());
    EXPECT_EQ(0u, rtDevice.CountOf("GrabIntoRenderTexture"));
}

TEST_F(RenderTextureObjectTest, GpuMemorySizeFollowsTheByteTableVolumeAndMips)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasRenderToDepthTexture = true;
    struct Case
    {
        int32_t colorFormat, depthFormat, dimension, volumeDepth, antiAliasing;
        bool mips;
        int64_t expected;
    };
    // The number of texels in one 64 x 64 slice, 4096; the expected sizes below are this times the
    // bytes, slices, faces or samples.
    const int64_t p = 64 * 64;
    // Some rows traced: format 16 with 1 byte and depth format 1 with 2 bytes at 2 samples give 3
    // * 4096 * 2 = 24576. The cube counts six faces and the volume four slices. Mips add a third
    // in whole numbers, 16384 + 5461 = 21845. For the array of three slices only the colour is
    // multiplied, and the depth buffer is counted once: 24576 + 8192 = 32768.
    const Case cases[] = {
        {0, 2, kTexDim2D, 1, 1, false, p * 8},
        {11, 0, kTexDim2D, 1, 1, false, p * 16},
        {16, 1, kTexDim2D, 1, 2, false, (p * 1 + p * 2) * 2},
        {0, 0, kTexDimCUBE, 1, 1, false, p * 4 * 6},
        {2, 0, kTexDim3D, 4, 1, false, p * 8 * 4},
        {0, 0, kTexDim2D, 1, 1, true, p * 4 + p * 4 / 3},
        {kRTFormatDepth, 2, kTexDim2D, 1, 1, false, p * 4},
        {25, 1, kTexDim2DArray, 3, 1, false, p * 2 * 3 + p * 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        RenderTexture* rt = MakeRT(64, 64);
        rt->SetColorFormat(c.colorFormat);
        rt->SetDepthFormat(c.depthFormat);
        rt->SetDimension(c.dimension);
        rt->SetVolumeDepth(c.volumeDepth);
        rt->SetAntiAliasing(c.antiAliasing);
        rt->SetMipMap(c.mips);
        EXPECT_EQ(c.expected, rt->GetGpuMemorySize());
    }
}

TEST_F(RenderTextureObjectTest, AfterLoadNormalisesTheDescriptionAndRefusesOutOfRangeValues)
{
    // The first seven numbers are the stored fields, the next seven are the same fields as
    // AfterLoad must leave them, and the last is the number of messages.
    struct Case
    {
        int32_t width, height, antiAliasing, volumeDepth, colorFormat, depthFormat, dimension;
        int32_t eWidth, eHeight, eAntiAliasing, eVolumeDepth, eColorFormat, eDepthFormat, eDimension;
        size_t errors;
    };
    // Sizes and counts are corrected silently: 0 and -3 become 1, antiAliasing 40 becomes 32 and 0
    // becomes 1, and a 64 x 32 cube takes its height from its width. Formats and dimensions out of
    // range are reported, one message each, and fall back to 0, 2 and 2D. The last two rows probe
    // both ends, with 26, 3 and 7 above the range and -1, -1 and 1 below it.
    const Case cases[] = {
        {0, -3, 40, 0, 0, 2, 2, 1, 1, 32, 1, 0, 2, 2, 0},
        {64, 32, 0, 5, 0, 2, kTexDimCUBE, 64, 64, 1, 5, 0, 2, kTexDimCUBE, 0},
        {64, 64, 1, 1, 26, 3, 7, 64, 64, 1, 1, 0, 2, 2, 3},
        {64, 64, 1, 1, -1, -1, 1, 64, 64, 1, 1, 0, 2, 2, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.colorFormat);
        RenderTexture* rt = Make<RenderTexture>();
        RenderTextureDesc desc;
        desc.width = c.width;
        desc.height = c.height;
        desc.antiAliasing = c.antiAliasing;
        desc.volumeDepth = c.volumeDepth;
        desc.colorFormat = c.colorFormat;
        desc.depthFormat = c.depthFormat;
        desc.dimension = c.dimension;
        // As a reader leaves them: straight into the fields.
        WriteDescAsStored(*rt, desc);
        // Opened after the read, so the count covers the messages of AfterLoad alone.
        LogEntries log;
        rt->AfterLoad(0);
        const RenderTextureDesc& d = rt->GetDesc();
        EXPECT_EQ(c.eWidth, d.width);
        EXPECT_EQ(c.eHeight, d.height);
        EXPECT_EQ(c.eAntiAliasing, d.antiAliasing);
        EXPECT_EQ(c.eVolumeDepth, d.volumeDepth);
        EXPECT_EQ(c.eColorFormat, d.colorFormat);
        EXPECT_EQ(c.eDepthFormat, d.depthFormat);
        EXPECT_EQ(c.eDimension, d.dimension);
        EXPECT_EQ(c.errors, log.entries.size());
        EXPECT_TRUE(rt->IsInRenderTextureList());
    }
    // A depth format loses its mips and wraps clamp.
    RenderTexture* depth = Make<RenderTexture>();
    depth->SetColorFormat(kRTFormatDepth);
    depth->SetMipMap(true);
    // Written straight into the settings so that AfterLoad has a value other than clamp to
    // replace.
    depth->GetSettings().m_WrapV = kTexWrapRepeat;
    depth->AfterLoad(0);
    EXPECT_EQ(0u, depth->GetDesc().flags & kRTFlagMipMap);
    EXPECT_EQ(kTexWrapClamp, depth->GetSettings().m_WrapV);
    // The count follows the cleared flag: one level, although a 256 x 256 texture with mips would
    // have nine.
    EXPECT_EQ(1, depth->GetMipmapCount());
}

TEST_F(RenderTextureObjectTest, SerializedFormRoundTripsAndReadsOnlyThreeFlagBits)
{
    RenderTexture* source = Make<RenderTexture>();
    // The fields set here differ from the defaults of a new texture, so one that was lost on the
    // way would show up in the target as its default.
    RenderTextureDesc desc;
    desc.width = 320;
    desc.height = 200;
    desc.antiAliasing = 4;
    desc.depthFormat = 1;
    desc.colorFormat = 11;
    desc.dimension = kTexDim3D;
    desc.volumeDepth = 6;
    desc.flags = kRTFlagMipMap | kRTFlagSRGB;
    source->SetRenderTextureDesc(desc);
    source->SetVolumeDepth(6);
    source->GetSettings().m_FilterMode = kTexFilterTrilinear;
    const std::vector<uint8_t> bytes = ToVector(WriteToBytes(*source));

    RenderTexture* target = Make<RenderTexture>();
    // The target starts with flags that the source lacks. AutoGenerateMips is among the three
    // stored bits and has to be overwritten by the source's cleared one; EyeTexture, like the
    // stereo usage and the memoryless mode, is not stored and has to survive the read.
    target->SetFlag(kRTFlagEyeTexture | kRTFlagAutoGenerateMips, true);
    target->SetStereoUsage(1);
    target->SetMemorylessMode(kRTMemorylessDepth);
    // The reader must consume exactly as many bytes as were written. A field handled on one side
    // only would shift the ones after it or leave bytes over.
    EXPECT_EQ(bytes.size(), ReadStream<BinaryStreamReader>(*target, bytes));
    const RenderTextureDesc& d = target->GetDesc();
    EXPECT_EQ(320, d.width);
    EXPECT_EQ(200, d.height);
    EXPECT_EQ(4, d.antiAliasing);
    EXPECT_EQ(1, d.depthFormat);
    EXPECT_EQ(11, d.colorFormat);
    EXPECT_EQ(kTexDim3D, d.dimension);
    EXPECT_EQ(6, d.volumeDepth);
    EXPECT_EQ(kTexFilterTrilinear, target->GetSettings().m_FilterMode);
    // MipMap and SRGB read, AutoGenerateMips cleared, EyeTexture and the rest kept.
    EXPECT_EQ(uint32_t(kRTFlagMipMap | kRTFlagSRGB | kRTFlagEyeTexture | kRTFlagAllowVerticalFlip), d.flags);
    EXPECT_EQ(1, d.stereoUsage);
    EXPECT_EQ(uint32_t(kRTMemorylessDepth), d.memorylessMode);
}

TEST_F(RenderTextureObjectTest, ReleaseAllReleasesEveryListedTextureAndLeavesThePoolAlone)
{
    RenderTexture* a = MakeRT(64, 64, "a");
    RenderTexture* b = MakeRT(32, 32, "b");
    ASSERT_TRUE(a->Create());
    ASSERT_TRUE(RenderTexture::SetActive(b));
    // A pooled temporary arrives already created, so it too has surfaces that ReleaseAll must take
    // away.
    RenderTexture* temp = GetRenderTextureManager().GetTempBuffer(16, 16, 0, 0, 0, 1, 1);
    ASSERT_TRUE(temp->IsCreated());
    LogEntries log;
    RenderTexture::ReleaseAll();
    // The texture b is active at this point, yet nothing is logged; releasing an active texture by
    // itself does log an error.
    EXPECT_TRUE(log.entries.empty());
    EXPECT_FALSE(a->IsCreated());
    EXPECT_FALSE(b->IsCreated());
    EXPECT_FALSE(temp->IsCreated());
    EXPECT_EQ(rtDevice.GetBackBufferColorSurface(), rtDevice.GetBoundTargets().color[0]);
    // The pool still knows its temporary, which is created again on use.
    EXPECT_EQ(1u, GetRenderTextureManager().GetInUseCount());
    // Giving the temporary back works although its surfaces are gone: the pool tracks the texture
    // object and not its surfaces.
    GetRenderTextureManager().ReleaseTempBuffer(temp);
    EXPECT_EQ(1, GetRenderTextureManager().GetFreeCount());
    // ReleaseAll drops surfaces but keeps the objects and their descriptions, so making one active
    // creates it again.
    EXPECT_TRUE(RenderTexture::SetActive(a));
    EXPECT_TRUE(a->IsCreated());
}

TEST_F(RenderTextureObjectTest, DestroyTellsTheCamerasAndLeavesTheLists)
{
    RenderTexture* rt = MakeRT(64, 64, "Goes");
    ASSERT_TRUE(rt->Create());
    // Makes the camera manager refer to this texture, so that destroying it has a reference to
    // clear.
    camera.managerTarget = rt;
    const size_t listed = RenderTexture::GetRenderTextureCount();
    // Read before the destruction, since rt must not be touched afterwards; the identifier alone
    // is enough to check that the lookup forgot it.
    const TextureID second = rt->GetSecondTextureID();
    Forget(rt);
    DestroySingleObject(rt);
    // The order matters: the surfaces go first, then the destruction is announced with the
    // texture's name, and last the manager's reference is cleared.
    EXPECT_EQ(std::vector<std::string>({"surface color", "surface depth", "destroyed Goes", "manager cleared"}),
              camera.events);
    // Compared with the count taken earlier and not with a fixed number, so other listed textures
    // do not disturb the check.
    EXPECT_EQ(listed - 1, RenderTexture::GetRenderTextureCount());
    EXPECT_EQ(nullptr, Texture::FindTextureByID(second));
}
} // namespace
