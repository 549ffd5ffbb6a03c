/*
 * Checks what the lightmap set-up leaves on a recording device: built-in texture slots, shader
 * keywords and the shadow mask selector. Most tests share a fixture with a small lightmap set
 * whose texture IDs are all different, so an expected number tells which texture was bound. Before
 * a case runs, its slots or keywords are cleared or filled with stale values, so that a result has
 * to come from the call under test. Separate tests cover texture dimension checks, the choice of a
 * replacement subshader through a fake query object, and a quality flag.
 */
#include "Runtime/GI/LightmapSetup.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GI/TexEnvData.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Fixture with a recording device, a keyword set and a lightmap set. The white texture is global,
// so it is installed before each test and removed afterwards.
class LightmapSetupTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureObjectModelStarted(); }
    // The ID 99 differs from every texture in the lightmap set, so a fallback to white cannot be
    // mistaken for a real lightmap.
    void SetUp() override { SetBuiltinWhiteTexture(TextureID(99)); }
    void TearDown() override { SetBuiltinWhiteTexture(TextureID()); }

    // In a recorded slot, field 0 is the texture ID and field 1 its dimension.
    uint32_t Slot(int index) { return uint32_t(device.GetBuiltinTextureSlot(index).fields[0]); }
    int32_t SlotDimension(int index) { return device.GetBuiltinTextureSlot(index).fields[1]; }
    // Bits 11-15 of the keyword set.
    std::string Keywords() const
    {
        // The lowest bit comes first, so "11000" means bits 11 and 12 are on.
        std::string bits;
        for (int bit = kKeywordLightmapOn; bit <= kKeywordShadowsShadowMask; ++bit)
            bits += keywords.IsEnabled(bit) ? '1' : '0';
        return bits;
    }
    Vector4f Selector()
    {
        int index = -1;
        // Looked up by name, so the test does not depend on where the vector sits in the device's
        // table.
        FindVectorParam("corva_OcclusionMaskSelector", index);
        return device.GetCachedState().builtinVectors[index];
    }

    RecordingGfxDevice device;
    ShaderKeywordSet keywords;
    // Each entry holds the lightmap, its directional texture and its shadow mask. The second entry
    // has no shadow mask, which the fallback test uses.
    const LightmapEntry lightmaps[2] = {{TextureID(1), TextureID(2), TextureID(3)},
                                        {TextureID(4), TextureID(5), TextureID(0)}};
    const RealtimeLightmapEntry realtime[1] = {{TextureID(7), TextureID(8), TextureID(0)}};
    // Declared after the arrays it refers to. The numbers after the arrays are their lengths,
    // followed by the two lightmap modes and the flag for realtime directionality.
    LightmapSet set{lightmaps, 2, realtime, 1, {0, 1}, true};
};
} // namespace

// A mismatch is reported but does not stop the assignment. The check compares dimensions rather
// than texture IDs: texture 0 passes with no dimension, yet still causes an error when it comes
// with a 3D dimension.
TEST(TexEnvDataTest, DimensionChecksAgainstTheDeclaredDimension)
{
    // This test runs without the fixture, so it has to start the object model itself.
    EnsureObjectModelStarted();
    FastPropertyName name;
    name.Init("_Cube");
    struct Case
    {
        int32_t declared;
        uint32_t texture;
        int32_t dimension;
        const char* error;
    };
    const Case cases[] = {
        {kTexDimCUBE, 5, kTexDim2D,
         "Error assigning 2D texture to cubemap texture property '_Cube': Dimensions must match"},
        {kTexDim2D, 5, kTexDim3D, "Error assigning 3D texture to 2D texture property '_Cube': Dimensions must match"},
        {kTexDimAny, 5, kTexDimCUBE, nullptr},
        {kTexDimCUBE, 5, kTexDimCUBE, nullptr},
        {kTexDimCUBE, 0, kTexDimNone, nullptr},
        {kTexDim2D, 0, kTexDimNone, nullptr},
        {kTexDim2D, 0, kTexDim3D, "Error assigning 3D texture to 2D texture property '_Cube': Dimensions must match"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.declared << " " << c.texture << " " << c.dimension);
        // The slot starts with texture 7 as a cube and a stereo usage of 0, all different from
        // what most cases assign, so an assignment that did nothing would show.
        TexEnvData slot{7, kTexDimCUBE, c.declared, 0, 0};
        LogCapture log;
        slot.SetTexture(TextureID(c.texture), c.dimension, 3, name);
        if (c.error != nullptr)
        {
            ASSERT_EQ(log.lines.size(), 1u);
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test and the log line may carry more text after the message.
            EXPECT_EQ(log.lines[0].text.rfind(c.error, 0), 0u) << log.lines[0].text;
        }
        else
            EXPECT_TRUE(log.lines.empty());
        // The slot keeps the new texture even after an error.
        EXPECT_EQ(slot.textureID, c.texture);
        EXPECT_EQ(slot.dimension, c.dimension);
        EXPECT_EQ(slot.stereoUsage, 3);
        // Assigning a texture never changes what the property was declared as, not even after a
        // mismatch.
        EXPECT_EQ(slot.declaredDimension, c.declared);
    }
}

// Ties each slot constant to the shader name it is bound under; the other tests read slots by
// these constants.
TEST_F(LightmapSetupTest, BuiltinSlotsAreTheLightmapTextures)
{
    EXPECT_STREQ(GetTextureParamName(kBuiltinTextureLightmap), "corva_Lightmap");
    EXPECT_STREQ(GetTextureParamName(kBuiltinTextureLightmapInd), "corva_LightmapInd");
    EXPECT_STREQ(GetTextureParamName(kBuiltinTextureShadowMask), "corva_ShadowMask");
    EXPECT_STREQ(GetTextureParamName(kBuiltinTextureDynamicLightmap), "corva_DynamicLightmap");
    EXPECT_STREQ(GetTextureParamName(kBuiltinTextureDynamicDirectionality), "corva_DynamicDirectionality");
}

// Runs baked and realtime indices through the set-up together. Each case lists the keywords and
// the four slots that must result.
TEST_F(LightmapSetupTest, RendererLightmapsSetKeywordsAndTextures)
{
    struct Case
    {
        uint16_t lightmap;
        uint16_t realtime;
        int32_t mode0;
        int32_t mode1;
        bool directionality;
        // Bits 11-15.
        const char* keywords;
        uint32_t lightmapTexture, lightmapInd, dynamicLightmap, dynamicDirectionality;
    };
    // Both 0xFFFF and 0xFFFE mean no lightmap. Bit 12 also depends on the modes: 0 and 1 turn it
    // on, while 2 and 1 or 0 and 0 leave it off, though the directional texture is bound either
    // way. Without realtime directionality only that texture is dropped, and the keywords stay the
    // same.
    const Case cases[] = {
        {0xFFFF, 0xFFFF, 0, 1, true, "00000", 0, 0, 0, 0},
        {0xFFFE, 0xFFFE, 0, 1, true, "00000", 0, 0, 0, 0},
        {1, 0xFFFF, 0, 1, true, "11000", 4, 5, 0, 0},
        {0, 0xFFFE, 2, 1, true, "10000", 1, 2, 0, 0},
        {0, 0xFFFF, 0, 0, true, "10000", 1, 2, 0, 0},
        {0xFFFF, 0, 1, 1, true, "01100", 0, 0, 7, 8},
        {0xFFFF, 0, 1, 1, false, "01100", 0, 0, 7, 0},
        // Past the end: the all-zero entry.
        {9, 3, 0, 1, true, "11100", 0, 0, 0, 0},
        {0, 0, 0, 1, true, "11100", 1, 2, 7, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lightmap << " " << c.realtime << " mode " << c.mode0 << "," << c.mode1);
        // Clears what the previous case bound, so an expected 0 means that this call bound nothing
        // or texture 0.
        for (int slot : {kBuiltinTextureLightmap, kBuiltinTextureLightmapInd, kBuiltinTextureDynamicLightmap,
                         kBuiltinTextureDynamicDirectionality})
            device.GetBuiltinTextureSlot(slot).fields[0] = 0;
        device.MutableCachedState().builtinParamsChanged = 0;
        // Stale bits from an earlier renderer.
        for (int bit = kKeywordLightmapOn; bit <= kKeywordDynamicLightmapOn; ++bit)
            keywords.Enable(bit);
        set.lightmapsMode[0] = c.mode0;
        set.lightmapsMode[1] = c.mode1;
        set.hasRealtimeDirectionality = c.directionality;
        LogCapture log;
        SetupRendererLightmaps(device, set, c.lightmap, c.realtime, keywords);
        EXPECT_TRUE(log.lines.empty());
        std::string bits = Keywords();
        // Only bits 11 to 13 belong to this function; the two shadow mask bits are set elsewhere
        // and are left out of the comparison.
        EXPECT_EQ(bits.substr(0, 3), std::string(c.keywords).substr(0, 3));
        EXPECT_EQ(Slot(kBuiltinTextureLightmap), c.lightmapTexture);
        EXPECT_EQ(Slot(kBuiltinTextureLightmapInd), c.lightmapInd);
        EXPECT_EQ(Slot(kBuiltinTextureDynamicLightmap), c.dynamicLightmap);
        EXPECT_EQ(Slot(kBuiltinTextureDynamicDirectionality), c.dynamicDirectionality);
        // The dimension is checked only where a real texture is expected, since a slot expecting 0
        // may not have been bound in this case.
        if (c.lightmapTexture != 0)
        {
            EXPECT_EQ(SlotDimension(kBuiltinTextureLightmap), kTexDim2D);
        }
        // The device must be told about changed parameters when either index selects a lightmap,
        // and left alone when neither does.
        bool assigned = SelectsLightmap(c.lightmap) || SelectsLightmap(c.realtime);
        EXPECT_EQ(device.GetCachedState().builtinParamsChanged, assigned ? 1 : 0);
    }
}

// With a baked mask, the channel picks the selector component (channel 2 gives z) and the mixing
// argument decides bit 14. Without one, the selector is the default (1, 0, 0, 0), bit 15 is off
// and bit 14 follows the last field of the light info.
TEST_F(LightmapSetupTest, ShadowMaskSelectorFollowsTheLightsBakeOutput)
{
    struct Case
    {
        bool mixing;
        LightShadowMaskInfo light;
        Vector4f selector;
        const char* keywords; // bits 11-15
    };
    const Case cases[] = {
        {true, {2, true, 0}, Vector4f(0, 0, 1, 0), "00011"},
        {false, {3, true, 1}, Vector4f(0, 0, 0, 1), "00001"},
        {false, {-1, false, 1}, Vector4f(1, 0, 0, 0), "00010"},
        {true, {-1, false, 0}, Vector4f(1, 0, 0, 0), "00000"},
        // A channel without a baked mask is overwritten by the default.
        {true, {1, false, 0}, Vector4f(1, 0, 0, 0), "00000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mixing << " channel " << c.light.shadowMaskChannel << " baked "
                                        << c.light.bakedShadowMask);
        keywords.Reset();
        // Both shadow bits start switched on, so the cases expecting zeros prove that the function
        // clears them and does not merely leave them unset.
        keywords.Enable(kKeywordShadowsShadowMask);
        keywords.Enable(kKeywordLightmapShadowMixing);
        SetupShadowMaskSelector(device, c.mixing, c.light, keywords);
        EXPECT_EQ(Keywords(), c.keywords);
        EXPECT_EQ(Selector(), c.selector);
    }
}

TEST_F(LightmapSetupTest, ShadowMaskTextureFallsBackToWhite)
{
    struct Case
    {
        bool use;
        uint16_t lightmap;
        uint32_t texture;
        bool keyword;
    };
    // Only lightmap 0 has a mask, texture 3. Entry 1 holds texture 0 there, 0xFFFF and 0xFFFE
    // select nothing, and 7 lies past the end, so all of these bind white. The keyword follows the
    // first argument, not whether a mask was found.
    const Case cases[] = {
        {true, 0, 3, true},       {true, 1, 99, true},   {true, 0xFFFF, 99, true},
        {true, 0xFFFE, 99, true}, {false, 0, 99, false}, {true, 7, 99, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.use << " " << c.lightmap);
        keywords.Reset();
        SetupShadowMaskTexture(device, c.use, set, c.lightmap, keywords);
        EXPECT_EQ(Slot(kBuiltinTextureShadowMask), c.texture);
        // The white fallback must be bound as 2D just like a real mask.
        EXPECT_EQ(SlotDimension(kBuiltinTextureShadowMask), kTexDim2D);
        EXPECT_EQ(keywords.IsEnabled(kKeywordShadowsShadowMask), c.keyword);
    }

    // The whole light set-up: a light without a baked mask binds white.
    keywords.Reset();
    SetupLightShadowMask(device, true, LightShadowMaskInfo{0, false, 0}, set, 0, keywords);
    EXPECT_EQ(Slot(kBuiltinTextureShadowMask), 99u);
    EXPECT_EQ(Keywords(), "00000");
    // The same lightmap now yields its own mask, because the light has one baked. Mixing is
    // requested as well, so both shadow bits come on.
    SetupLightShadowMask(device, true, LightShadowMaskInfo{0, true, 0}, set, 0, keywords);
    EXPECT_EQ(Slot(kBuiltinTextureShadowMask), 3u);
    EXPECT_EQ(Keywords(), "00011");
}

// These vectors hold plain numbers. A first component of 0.5 would change under a gamma
// conversion, so an exact match shows that none took place.
TEST_F(LightmapSetupTest, DecodeValuesAreSetAsPlainVectors)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    SetLightmapDecodeValues(sheet, Vector4f(0.5f, 1, 2, 3), Vector4f(4, 5, 6, 7));
    int staticIndex = sheet.FindProperty(LightingPropertyNames::lightmapHDR, kShaderParamVector);
    int realtimeIndex = sheet.FindProperty(LightingPropertyNames::dynamicLightmapHDR, kShaderParamVector);
    // A negative index means the property was not found, so the test stops before using it to read
    // a vector.
    ASSERT_GE(staticIndex, 0);
    ASSERT_GE(realtimeIndex, 0);
    // Not converted as colours.
    EXPECT_EQ(sheet.GetVector(staticIndex), Vector4f(0.5f, 1, 2, 3));
    EXPECT_EQ(sheet.GetVector(realtimeIndex), Vector4f(4, 5, 6, 7));
    EXPECT_STREQ(LightingPropertyNames::lightmapHDR.GetName(), "corva_Lightmap_HDR");
    EXPECT_STREQ(LightingPropertyNames::lightTexture0.GetName(), "_LightTexture0");
    EXPECT_STREQ(LightingPropertyNames::lightAsQuad.GetName(), "_LightAsQuad");
}

namespace
{
// Shaders as integers: the active subshader and tags per shader.
class FakeShaders : public ReplacementShaderQueries
{
public:
    // Shaders are told apart by address alone: the renderer's reports subshader 3 and any other
    // reports 0.
    int32_t GetActiveSubShaderIndex(const void* shader) const override { return shader == &renderer ? 3 : 0; }
    int32_t GetTagValue(const void* shader, int32_t tagName) const override
    {
        // The renderer's shader has just one tag, name 5 with value 50; 0 stands for a tag it does
        // not have.
        return shader == &renderer && tagName == 5 ? 50 : 0;
    }
    int32_t FindSubShaderWithTag(const void* shader, int32_t tagName, int32_t tagValue) const override
    {
        // The replacement shader knows tag 5 with two values: 50 leads to subshader 1 and 60 to
        // subshader 2. Everything else gives -1.
        if (shader != &replacement || tagName != 5)
            return -1;
        return tagValue == 50 ? 1 : tagValue == 60 ? 2 : -1;
    }
    // These integers exist for their addresses; their values are never read.
    int renderer = 0;
    int replacement = 0;
};
} // namespace

TEST(ReplacementSubShaderTest, Cases)
{
    FakeShaders shaders;
    struct Case
    {
        bool replaced;
        int32_t tagName;
        int32_t tagValue;
        int32_t expected;
    };
    // A tag value of 0 means the value is taken from the renderer's shader: tag 5 gives 50 there,
    // which selects subshader 1. A tag name of 0 or -1 skips the search and gives subshader 0.
    const Case cases[] = {
        {false, 5, 60, 3},                   // no replacement: the renderer's own active subshader
        {true, 0, 60, 0},                    // no tag name: the first subshader
        {true, -1, 0, 0},  {true, 5, 60, 2}, // value given
        {true, 5, 0, 1},                     // value from the renderer's shader
        {true, 7, 0, -1},                    // the renderer's shader lacks the tag
        {true, 5, 70, -1},                   // no subshader with that value
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.replaced << " " << c.tagName << " " << c.tagValue);
        // A null replacement is how the caller says that the renderer keeps its own shader.
        EXPECT_EQ(FindReplacementSubShader(shaders, &shaders.renderer, c.replaced ? &shaders.replacement : nullptr,
                                           c.tagName, c.tagValue),
                  c.expected);
    }
}

TEST(ReplacementSubShaderTest, SelectionLooksTheTagValueUpInTheCache)
{
    FakeShaders shaders;
    // Pairs of tag name and value. The count passed with the array limits how much of it is
    // visible: with 3, tag 5 finds 60 and selects subshader 2. With 1, only tag 2 is visible, so
    // tag 5 falls back to the renderer's 50 and selects subshader 1.
    const ShaderTagValuePair cache[] = {{2, 70}, {5, 60}, {9, 50}};
    struct Case
    {
        bool replaced;
        int32_t tagName;
        size_t cacheCount;
        int32_t expected;
    };
    const Case cases[] = {
        {false, 5, 3, 3},                   // no replacement
        {true, 5, 3, 2},                    // cached value 60
        {true, 5, 1, 1},                    // not cached: the renderer's shader's value 50
        {true, 5, 0, 1},  {true, 2, 3, -1}, // cached 70: no subshader has it
        {true, 0, 3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.replaced << " " << c.tagName << " " << c.cacheCount);
        EXPECT_EQ(SelectReplacementSubShader(shaders, &shaders.renderer, c.replaced ? &shaders.replacement : nullptr,
                                             c.tagName, cache, c.cacheCount),
                  c.expected);
    }
}

// The matrix and the transform type have to reach the device in one call, with both arguments
// unchanged.
TEST_F(LightmapSetupTest, WorldMatrixAndTypeGoToTheDevice)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(1, 2, 3));
    // Drops calls recorded before this point, so index 0 is the first call made by the function
    // under test.
    device.calls.clear();
    SetDeviceWorldMatrixAndType(device, matrix, kTransformOddNegativeScale);
    // Stops here if nothing was recorded, because the next check reads the first element.
    ASSERT_FALSE(device.calls.empty());
    EXPECT_EQ(device.calls[0], gfxrecord::Call("SetWorldMatrixAndType", matrix, int(kTransformOddNegativeScale)));
}

// The flag follows the current level; without quality settings it is the
// high level's.
TEST(QualitySoftVegetationTest, FollowsTheCurrentQualityLevel)
{
    // The default can be observed only while the slot is empty, so settings left behind by another
    // test would make this one stop at once.
    ASSERT_EQ(nullptr, GetQualitySettingsPtr());
    EXPECT_TRUE(GetQualitySoftVegetation()) << "the high level's default";
    QualitySettings* settings = NewTestObject<QualitySettings>();
    settings->Reset();
    SetGameManager(kManagerQualitySettings, settings);
    // Levels 0 to 2 give false, 3 and 5 give true. The last case steps down from 5 to 1 to show
    // that the flag follows the level in both directions and does not stay on.
    const struct
    {
        int32_t level;
        bool expected;
    } cases[] = {{0, false}, {2, false}, {3, true}, {5, true}, {1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        settings->SetCurrentIndex(c.level);
        EXPECT_EQ(c.expected, GetQualitySoftVegetation());
    }
    // The slot is cleared before the object is destroyed, which also leaves it empty for tests
    // that run later.
    SetGameManager(kManagerQualitySettings, nullptr);
    DestroySingleObject(settings);
}
