/*
 * Tests the GraphicsCaps record: its default values, the deferred rendering flags worked out from
 * it, the search for a compatible format, the shader level of a capability mask and the check of
 * minimum requirements. GetGraphicsCaps returns one shared record, which the tests fill in
 * directly before they call the function under test. The table-driven tests also choose a renderer
 * on the fixture's device, since the results depend on both. The format fallback, the callback and
 * the player settings are global as well, so each test removes what it installed.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/Core/GameManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Takes the length from the array's type, so it works at compile time, and passing a pointer by
// mistake does not compile.
template <class T, size_t N> constexpr size_t CountOf(const T (&)[N])
{
    return N;
}

TEST_F(GfxDeviceTest, TheRecordStartsWithItsDefaults)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(&caps, &GetGraphicsCaps());
    for (const core::string* text : {&caps.rendererString, &caps.vendorString, &caps.driverVersionString,
                                     &caps.fixedVersionString, &caps.driverVersionDetail})
        EXPECT_TRUE(text->empty());
    EXPECT_EQ(0, caps.vendorID);
    EXPECT_EQ(1u, caps.shaderCaps);
    // The default mask of 1 alone means level 20, the lowest level in the table of masks further
    // down.
    EXPECT_EQ(20, GetShaderLevel(caps.shaderCaps));
    EXPECT_EQ(2, caps.activeTier);
    EXPECT_EQ(4u, caps.defaultVertexChannels);
    EXPECT_EQ(16.0f, caps.videoMemoryMB);
    EXPECT_FALSE(caps.usesOpenGLTextureCoords);
    EXPECT_FALSE(caps.usesReverseZ);
    // Gathered in one int array so that a single comparison covers them all. Flags among them, if
    // any, are compared as 0 or 1.
    const int limits[] = {caps.maxAnisoLevel,  caps.maxTexUnits,          caps.maxTextureSize,
                          caps.maxCubeMapSize, caps.maxRenderTextureSize, caps.maxTextureArraySlices,
                          caps.maxMRTs,        caps.maxRandomWrites,      caps.npot,
                          caps.npotRT,         caps.hasSparseTextures,    caps.gles.level};
    EXPECT_EQ((std::vector<int>{1, 8, 256, 64, 128, 1, 1, 0, 0, 0, 0, 0}),
              std::vector<int>(std::begin(limits), std::end(limits)));
    // The flags that start out true; every other flag starts false.
    const bool onByDefault[] = {caps.hasMipLevelBias,        caps.hasBlendMinMax,
                                caps.reportedFeatureFlag,    caps.hasRenderTargetMips,
                                caps.hasHalfFloatFilter,     caps.hasFloatFilter,
                                caps.hasFormat1Filter,       caps.hasMirrorOnce,
                                caps.skipMipLevelSizeCheck,  caps.hasPointLightShadows,
                                caps.hasNativeShadowCompare, caps.hasNativeShadowCompareCopy,
                                caps.hasNativeShadowMap,     caps.isDesktopGL};
    for (bool flag : onByDefault)
        EXPECT_TRUE(flag);
    const bool offByDefault[] = {caps.hasAnisoFilter,       caps.hasMultiSampleRT,
                                 caps.hasSRGBReadWrite,     caps.isOpenGLES,
                                 caps.hasNativeQuads,       caps.hasDeferredLighting,
                                 caps.hasDeferredShading,   caps.clearNewRenderTextures,
                                 caps.metal.hasGPUFamily2, caps.metal.hasNoLoadStoreSurfaces};
    for (bool flag : offByDefault)
        EXPECT_FALSE(flag);
    EXPECT_EQ(1.0f, caps.shadowEpsilonScale);
    EXPECT_EQ(64, caps.gles.minBufferSize);

    // The lengths are fixed because formats are used directly as indices. The format search
    // further down depends on the first one: 142 is the first format number it must refuse.
    EXPECT_EQ(142u, CountOf(caps.formatUsage));
    EXPECT_EQ(64u, CountOf(caps.supportsTextureFormat));
    EXPECT_EQ(26u, CountOf(caps.supportsRenderTextureFormat));
    EXPECT_EQ(26u, CountOf(caps.supportsRandomWriteRenderTextureFormat));
    EXPECT_EQ(55u, CountOf(caps.supportedMSAASampleCounts));
    EXPECT_EQ(13u, CountOf(caps.vertexFormatDimensions));
    for (uint32_t usage : caps.formatUsage)
        EXPECT_EQ(0u, usage);
    for (bool supported : caps.supportsTextureFormat)
        EXPECT_FALSE(supported);
    // Formats 7 and 9 are the only render texture formats that count as supported before a device
    // has filled in the record.
    for (size_t i = 0; i < CountOf(caps.supportsRenderTextureFormat); ++i)
        EXPECT_EQ(i == 7 || i == 9, caps.supportsRenderTextureFormat[i]) << i;
    for (bool supported : caps.supportsRandomWriteRenderTextureFormat)
        EXPECT_TRUE(supported);
    // Every bit is set, so until a device says otherwise no sample count is ruled out.
    for (uint64_t counts : caps.supportedMSAASampleCounts)
        EXPECT_EQ(~uint64_t(0), counts);
    for (int dimensions : caps.vertexFormatDimensions)
        EXPECT_EQ(0, dimensions);
}

// --- The derived deferred flags ------------------------------------------------------

bool g_ShadingWhenAnnounced;

struct DerivedCase
{
    const char* name;
    uint32_t shaderCaps;
    bool renderTextureFormat1;
    // 0 means that the amount is unknown, and unknown memory does not switch anything off.
    int memoryMB;
    int maxMRTs;
    int renderer;
    // Written to metal.hasGPUFamily2, and it matters only in the rows that use the Metal renderer.
    bool featureSet1;
    bool lighting;
    bool shading;
};

class GraphicsCapsDerivedTest : public GfxDeviceTest, public testing::WithParamInterface<DerivedCase>
{
};

TEST_P(GraphicsCapsDerivedTest, TheDeferredPathsFollowTheRecordAndTheMemory)
{
    const DerivedCase& c = GetParam();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.shaderCaps = c.shaderCaps;
    caps.supportsRenderTextureFormat[1] = c.renderTextureFormat1;
    caps.maxMRTs = c.maxMRTs;
    caps.metal.hasGPUFamily2 = c.featureSet1;
    // Flags from an earlier device do not linger.
    caps.hasDeferredLighting = !c.lighting;
    caps.hasDeferredShading = !c.shading;
    device.SetRendererForTest(c.renderer);
    // Starts as the opposite of the expected value, so the last check also fails if the listener
    // is never called.
    g_ShadingWhenAnnounced = !c.shading;
    // The lambda captures nothing and writes to a global instead, which leaves it stateless, so
    // the same listener can be handed to both Register and Unregister.
    auto announce = [] { g_ShadingWhenAnnounced = GetGraphicsCaps().hasDeferredShading; };
    EngineCallbacks::Get().graphicsCapabilitiesKnown.Register(announce);
    // This call runs the listeners itself, so the registration has to come first. It also has to
    // set both flags before it announces them, as a listener reads them straight from the record.
    caps.InitializeDerivedCaps(c.memoryMB);
    // The callback list is global, so a listener left behind would also run in later tests.
    EngineCallbacks::Get().graphicsCapabilitiesKnown.Unregister(announce);
    EXPECT_EQ(c.lighting, caps.hasDeferredLighting);
    EXPECT_EQ(c.shading, caps.hasDeferredShading);
    EXPECT_EQ(c.shading, g_ShadingWhenAnnounced) << "the listeners see the final record";
}

constexpr int kOpenGLES = kRendererOpenGLES3x;

// Both paths need bit 0x80, render texture format 1 and at least 450 MB, or an unknown amount.
// Thus 449 switches both off and 450 leaves both on. Shading also needs four render targets, and
// on Metal the extra feature flag, so with three targets only lighting remains. The last argument
// makes test names from the name field, which must therefore be unique and contain no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphicsCapsDerivedTest,
    testing::Values(DerivedCase{"Enough", 0x80, true, 2048, 4, kOpenGLES, false, true, true},
                    DerivedCase{"Memory448", 0x80, true, 448, 4, kOpenGLES, false, false, false},
                    DerivedCase{"Memory449", 0x80, true, 449, 4, kOpenGLES, false, false, false},
                    DerivedCase{"Memory450", 0x80, true, 450, 4, kOpenGLES, false, true, true},
                    DerivedCase{"MemoryUnknown", 0x80, true, 0, 4, kOpenGLES, false, true, true},
                    DerivedCase{"ThreeTargets", 0x80, true, 2048, 3, kOpenGLES, false, true, false},
                    DerivedCase{"NoDeferredBit", 0xcff7 & ~0x80u, true, 2048, 4, kOpenGLES, false, false, false},
                    DerivedCase{"NoFormat1", 0x80, false, 2048, 4, kOpenGLES, false, false, false},
                    DerivedCase{"MetalWithoutFeatureSet1", 0x80, true, 2048, 4, kRendererMetal, false, true, false},
                    DerivedCase{"MetalWithFeatureSet1", 0x80, true, 2048, 4, kRendererMetal, true, true, true}),
    [](const testing::TestParamInfo<DerivedCase>& info) { return info.param.name; });

// --- Format queries ---------------------------------------------------------------------

int TestFallback(int format)
{
    // Builds one chain for each outcome: 5 to 3 to 2 finds a usable format, 7 to 6 to 0 ends
    // without one, and 8 and 9 point at each other. 0 means that there is no further fallback.
    switch (format)
    {
    case 5:
        return 3;
    case 3:
        return 2;
    case 7:
        return 6;
    case 8:
        return 9;
    case 9:
        return 8;
    default:
        return 0;
    }
}

TEST_F(GfxDeviceTest, CompatibleFormatsFollowTheFallbackChain)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The tests below ask by bit number and not by mask: sampling is bit 1, random writing bit 2
    // and rendering bit 3. Formats 5 and 7 get no usage at all, so only a fallback can help them.
    caps.formatUsage[2] = kFormatUsageSample;
    caps.formatUsage[3] = kFormatUsageRender;
    caps.formatUsage[4] = kFormatUsageRandomWrite | (1u << 6);
    SetGraphicsFormatFallback(&TestFallback);
    struct Case
    {
        int format;
        int bit;
        int compatible;
    };
    // For format 5 and bit 1 the search passes 5 and 3, which lack the bit, and stops at 2. For
    // bit 3 it already stops at 3. The loop between 8 and 9 has to end with 0 instead of running
    // forever, and the formats -1 and 142 must be refused before they are used as an index.
    const Case cases[] = {
        {5, 1, 2},                        // two steps down the chain
        {3, 1, 2}, {2, 1, 2},  {5, 3, 3}, // the render bit is met earlier
        {7, 1, 0},                        // a chain that ends without the bit
        {8, 1, 0},                        // a chain that loops
        {0, 1, 0}, {-1, 1, 0}, {142, 1, 0}, {4, 2, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.compatible, caps.GetCompatibleFormat(c.format, c.bit)) << c.format << " bit " << c.bit;

    // The second argument says whether a fallback will do. Format 5 has no usage of its own, so it
    // fails with 0 and passes with 1, by way of format 2.
    EXPECT_FALSE(caps.IsFormatSampleable(5, 0));
    EXPECT_TRUE(caps.IsFormatSampleable(5, 1));
    EXPECT_EQ(2, caps.GetCompatibleSampleFormat(5));
    EXPECT_FALSE(caps.IsFormatSampleable(7, 1));
    EXPECT_TRUE(caps.IsFormatRandomWritable(4, 0));
    EXPECT_FALSE(caps.IsFormatRandomWritable(5, 1));
    // Usages 0 to 3 are bits 3 to 6.
    EXPECT_TRUE(caps.IsFormatSupported(3, 0, 0));
    // The usage number is raised by 3 to get the bit. Usage 0 asks for bit 3, which format 5 gets
    // only through format 3. Usage 3 asks for bit 6, which format 4 has, and usage 4 is out of
    // range and gives false.
    EXPECT_FALSE(caps.IsFormatSupported(5, 0, 0));
    EXPECT_TRUE(caps.IsFormatSupported(5, 0, 1));
    EXPECT_TRUE(caps.IsFormatSupported(4, 3, 0));
    EXPECT_FALSE(caps.IsFormatSupported(4, 2, 0));
    EXPECT_FALSE(caps.IsFormatSupported(4, 4, 0));

    // Puts back the state without a table, both for the next check and because the function
    // pointer is global. Format 5 then has nowhere to go and gives 0.
    SetGraphicsFormatFallback(nullptr);
    EXPECT_EQ(0, caps.GetCompatibleFormat(5, 1)) << "no format table, no fallbacks";
}

// --- Shader level -----------------------------------------------------------------------------

TEST(GraphicsCapsShaderLevelTest, TheLevelOfACapabilityMask)
{
    struct Case
    {
        uint32_t mask;
        int level;
    };
    // The highest level reached wins, whatever lower bits are set or clear: 0x40000 alone gives
    // 50. Bits 0x4000 and 0x20000 give 45 and 46 on their own but 50 together. At the low end, 0x1
    // gives 20 and 0x21 gives 25, while an empty mask gives 30.
    const Case cases[] = {
        {0x0, 30},    {0x1, 20},     {0x21, 25},    {0xE3, 30},           {0xFF7, 35},
        {0x1FF7, 40}, {0xCFF7, 45},  {0x33FF7, 46}, {0x3FFF7, 50},        {0x24000, 50},
        {0x10, 30},   {0x11, 30},    {0x400, 35},   {0x800, 35},          {0x1000, 40},
        {0x4000, 45}, {0x20000, 46}, {0x40000, 50}, {0xFF7 | 0x4000, 45}, {0x3FFF7 | 0x40000, 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.level, GetShaderLevel(c.mask)) << std::hex << c.mask;
}

// --- The start-up check ----------------------------------------------------------------------

struct RequirementCase
{
    const char* name;
    // Plain renderer numbers. As the case names below show, 4 is the null device, 8 and 11 are
    // OpenGL ES 2 and 3, 16 is Metal and 17 is OpenGL Core.
    int renderer;
    // Goes into gles.level and selects the version that is required: 1 asks for 2.0, 2 for 3.0, 3
    // and 4 for 3.1, and 5 for desktop 3.2.
    int level;
    int major;
    int minor;
    bool srgb;
    // -1 without player settings, else their active colour space.
    int colorSpace;
    // The complete text expected from the check, where an empty string means that the device is
    // good enough.
    const char* message;
};

class GraphicsRequirementsTest : public GfxDeviceTest, public testing::WithParamInterface<RequirementCase>
{
protected:
    void TearDown() override
    {
        if (m_Settings != nullptr)
        {
            // The manager entry is cleared before the object is destroyed, so the global table
            // does not point at freed memory even for a moment.
            SetGameManager(kManagerPlayerSettings, nullptr);
            DestroySingleObject(m_Settings);
        }
        GfxDeviceTest::TearDown();
    }
    // Owned by the fixture, and stays null in the rows that run without player settings.
    PlayerSettings* m_Settings = nullptr;
};

TEST_P(GraphicsRequirementsTest, NamesWhatTheDeviceLacks)
{
    const RequirementCase& c = GetParam();
    // With -1 no settings are registered at all, and the check has to cope with that by not asking
    // for linear rendering.
    if (c.colorSpace >= 0)
    {
        m_Settings = NewTestObject<PlayerSettings>();
        m_Settings->SetActiveColorSpace(c.colorSpace);
        SetGameManager(kManagerPlayerSettings, m_Settings);
    }
    GraphicsCaps& caps = GetGraphicsCaps();
    // This name is inserted into the messages, so the expected texts below contain it.
    caps.rendererString = "Test GPU";
    caps.gles.level = c.level;
    caps.gles.majorVersion = c.major;
    caps.gles.minorVersion = c.minor;
    caps.hasSRGBReadWrite = c.srgb;
    device.SetRendererForTest(c.renderer);
    EXPECT_EQ(std::string(c.message), CheckMinimumGraphicsRequirements(caps).c_str());
}

constexpr const char* kOk = "";
constexpr const char* kLinear = "Your GPU (Test GPU) or driver doesn't support linear rendering";

// Linear rendering without sRGB support is reported first, on OpenGL ES and Metal alike, but not
// on the null device. Versions are compared by major and minor number, so 3.1 fails where 3.2 is
// required. Version 0.0 gets a message of its own without version numbers. A desktop level on an
// OpenGL ES renderer asks for no version, which is why 1.0 passes there.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphicsRequirementsTest,
    testing::Values(
        RequirementCase{"ES2Enough", 8, 1, 2, 0, false, 0, kOk},
        RequirementCase{"ES2TooOld", 8, 1, 1, 1, false, 0,
                        "OpenGL ES 2.0 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 1.1"},
        RequirementCase{"ES3Enough", 11, 2, 3, 0, false, 0, kOk},
        RequirementCase{"ES3VersionZero", 11, 2, 0, 0, false, 0,
                        "Your GPU (Test GPU) or driver doesn't support OpenGL ES 3"},
        RequirementCase{"ES3TooOld", 11, 2, 2, 0, false, 0,
                        "OpenGL ES 3.0 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 2.0"},
        RequirementCase{"ES31Enough", 11, 3, 3, 1, false, 0, kOk},
        RequirementCase{"ES31TooOld", 11, 4, 3, 0, false, 0,
                        "OpenGL ES 3.1 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        RequirementCase{"DesktopLevelOnES", 8, 7, 1, 0, false, 0, kOk},
        RequirementCase{"CoreEnough", 17, 5, 3, 2, false, 0, kOk},
        RequirementCase{"CoreTooOld", 17, 5, 3, 1, false, 0,
                        "OpenGL 3.2 is required. Your GPU (Test GPU) or OpenGL drivers only supports OpenGL 3.1"},
        RequirementCase{"MetalIgnoresVersions", 16, 0, 0, 0, false, 0, kOk},
        RequirementCase{"LinearWithoutSRGB", 11, 2, 3, 0, false, 1, kLinear},
        RequirementCase{"LinearWithoutSRGBOnMetal", 16, 0, 0, 0, false, 1, kLinear},
        RequirementCase{"LinearWithSRGB", 16, 0, 0, 0, true, 1, kOk},
        // The linear check comes before the version checks.
        RequirementCase{"LinearAndTooOld", 8, 1, 1, 0, false, 1, kLinear},
        RequirementCase{"NullDeviceLinear", 4, 0, 0, 0, false, 1, kOk},
        RequirementCase{"NoPlayerSettings", 11, 2, 3, 0, false, -1, kOk}),
    [](const testing::TestParamInfo<RequirementCase>& info) { return info.param.name; });
} // namespace
