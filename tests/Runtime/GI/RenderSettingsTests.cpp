#include "Runtime/Core/Math/ColorSpaceConversion.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/LightmapSetup.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "fuzz/RenderSettingsExercise.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/GI/LightingTestSupport.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Looks a built-in vector up by its shader name in the state cached by the device. A name that
// leaves the index at -1 gives -99 in each component, which no expectation here uses, so a
// misspelt name fails the comparison instead of indexing the array with -1.
Vector4f Builtin(const GfxDevice& device, const char* name)
{
    int index = -1;
    FindVectorParam(name, index);
    return index >= 0 ? device.GetCachedState().builtinVectors[index] : Vector4f(-99, -99, -99, -99);
}

// Compares each component by absolute difference. A NaN on either side makes its comparison false
// and so counts as a failure. Near 10000 neighbouring floats lie about 0.001 apart, so with the
// default tolerance the large fog distances have to match exactly.
testing::AssertionResult VectorNear(const Vector4f& v, const Vector4f& e, float tolerance = 1e-5f)
{
    if (std::fabs(v.x - e.x) <= tolerance && std::fabs(v.y - e.y) <= tolerance && std::fabs(v.z - e.z) <= tolerance &&
        std::fabs(v.w - e.w) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ") is not (" << e.x
                                       << ", " << e.y << ", " << e.z << ", " << e.w << ")";
}

// An older stream of the settings, as earlier versions wrote it: the current
// fields under a chosen version, the old names where asked, and the fields
// that versions 1 and 7 still had.
struct StoredRenderSettings
{
    // Borrowed, not owned: Transfer goes straight to the fields of this object, so it has to stay
    // alive until the stream has been written.
    RenderSettings* values;
    int32_t version;
    bool oldNames = false;
    // Differs from the sky, equator and ground colours that Reset gives, so a test can tell which
    // source a converted colour came from. The shadow colour below likewise differs from the
    // default of m_SubtractiveShadowColor.
    ColorRGBAf ambientLight = ColorRGBAf(0.3f, 0.2f, 0.1f, 1.0f);
    ColorRGBAf mixedShadowColor = ColorRGBAf(0.9f, 0.8f, 0.7f, 1.0f);

    static const char* GetTypeString() { return "RenderSettings"; }
    static constexpr bool kMightContainPPtr = true;
    // The tree and the bytes are both made from this one function, which keeps the described
    // layout and the data in step. Fields left out here, such as m_HaloStrength, are then absent
    // from the stream and show what the reader does without them.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        RenderSettings& s = *values;
        transfer.SetVersion(version);
        transfer.Transfer(s.m_Fog, "m_Fog");
        // The alignments after m_Fog and m_AmbientMode are the two that
        // StreamOrderWithItsTwoAlignments expects of the current stream.
        transfer.Align();
        transfer.Transfer(s.m_FogColor, "m_FogColor");
        transfer.Transfer(s.m_FogMode, "m_FogMode");
        transfer.Transfer(s.m_FogDensity, "m_FogDensity");
        transfer.Transfer(s.m_LinearFogStart, "m_LinearFogStart");
        transfer.Transfer(s.m_LinearFogEnd, "m_LinearFogEnd");
        transfer.Transfer(s.m_AmbientSkyColor, "m_AmbientSkyColor");
        transfer.Transfer(s.m_AmbientEquatorColor, "m_AmbientEquatorColor");
        transfer.Transfer(s.m_AmbientGroundColor, "m_AmbientGroundColor");
        transfer.Transfer(s.m_AmbientIntensity, oldNames ? "m_AmbientSkyboxAmount" : "m_AmbientIntensity");
        transfer.Transfer(s.m_AmbientMode, "m_AmbientMode");
        transfer.Align();
        transfer.Transfer(s.m_ReflectionIntensity, "m_ReflectionIntensity");
        // The two retired fields depend on the version: a version 1 stream ends with both colours,
        // a version 5 stream with the shadow colour alone, and a version 8 stream with neither.
        if (version <= 1)
            transfer.Transfer(ambientLight, oldNames ? "m_Ambient" : "m_AmbientLight");
        if (version <= 7)
            transfer.Transfer(mixedShadowColor, "m_MixedShadowColor");
    }
};

class RenderSettingsTest : public testing::Test
{
protected:
    // Runs once for the whole suite, so the managers it creates are shared by the tests. One that
    // destroys them has to create them again before it ends.
    static void SetUpTestSuite()
    {
        EnsureConvertingReaderReady();
        InitializeRenderSettingsClass();
    }
    static void TearDownTestSuite() { CleanupRenderSettingsClass(); }

    void SetUp() override
    {
        m_Settings = NewTestObject<RenderSettings>();
        LogCapture quiet;
        m_Settings->Reset();
        // From here on GetRenderSettings returns this object. AfterLoad and the scene callback act
        // on the settings in the slot, so tests of those depend on this step.
        SetGameManager(kManagerRenderSettings, m_Settings);
    }
    void TearDown() override
    {
        // The slot is emptied before the object is destroyed, so GetRenderSettings cannot hand out
        // a dangling pointer in between.
        SetGameManager(kManagerRenderSettings, nullptr);
        DestroySingleObject(m_Settings);
        SetColorSpace(-1);
        // The keyword set is global and outlives the fixture. Without this, a fog keyword enabled
        // by one test would still be on in the next.
        GetGlobalShaderPassContext().keywords.Reset();
    }

    void SetColorSpace(int32_t colorSpace) { m_ColorSpace.Set(colorSpace); }

    // Writes the stored form to bytes, describes it with its own type tree and lets the converting
    // reader match the two against the current fields. The caller owns the returned object and
    // must pass it to DestroySingleObject.
    RenderSettings* ReadStored(StoredRenderSettings& stored)
    {
        TypeTree tree;
        BuildStoredTree(stored, tree);
        dynamic_array<uint8_t> bytes = WriteToBytes(stored);
        RenderSettings* read = NewTestObject<RenderSettings>();
        LogCapture quiet;
        // Reset comes before the read so that fields missing from the stream have known values.
        // The version 8 case relies on this: its stream has no shadow colour and the default one
        // is expected.
        read->Reset();
        ConvertingRead convert(tree, std::move(bytes));
        read->VirtualTransfer(convert.reader);
        return read;
    }

    RenderSettings* m_Settings = nullptr;
    TestColorSpace m_ColorSpace;
    RecordingGfxDevice m_Device;
    // Declared after m_Device, so it is constructed later and destroyed earlier. The device
    // therefore exists for as long as it is installed.
    ScopedGfxDevice m_Installed{&m_Device};
};
} // namespace

TEST_F(RenderSettingsTest, IsTheRegisteredLevelManagerOfSlot25)
{
    const TypeRecord* type = RenderSettings::GetTypeStatic();
    EXPECT_STREQ(type->className, "RenderSettings");
    EXPECT_EQ(type->persistentTypeID, 104);
    EXPECT_EQ(type->base, &TypeRecords::LevelGameManager);
    EXPECT_EQ(GetRenderSettings(), m_Settings);
    // Emptying the slot shows that GetRenderSettings looks there on each call and returns null
    // when nothing is set.
    SetGameManager(kManagerRenderSettings, nullptr);
    EXPECT_EQ(GetRenderSettings(), nullptr);
}

TEST_F(RenderSettingsTest, StreamOrderWithItsTwoAlignments)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    m_Settings->VirtualTransfer(builder);
    std::vector<std::string> names;
    std::vector<std::string> aligned;
    for (size_t i = 0; i < tree.GetNodes().size(); ++i)
    {
        TypeTreeCursor c(&tree, int32_t(i));
        // The root sits at level 0 and the parts of colours and of the probe lie deeper than 1, so
        // this keeps just the direct fields of the object.
        if (c.Node().m_Level != 1)
            continue;
        names.push_back(c.Name());
        if (c.Node().m_MetaFlag & kAlignBytesFlag)
            aligned.push_back(c.Name());
    }
    const std::vector<std::string> expected = {"m_Fog",
                                               "m_FogColor",
                                               "m_FogMode",
                                               "m_FogDensity",
                                               "m_LinearFogStart",
                                               "m_LinearFogEnd",
                                               "m_AmbientSkyColor",
                                               "m_AmbientEquatorColor",
                                               "m_AmbientGroundColor",
                                               "m_AmbientIntensity",
                                               "m_AmbientMode",
                                               "m_SubtractiveShadowColor",
                                               "m_SkyboxMaterial",
                                               "m_HaloStrength",
                                               "m_FlareStrength",
                                               "m_FlareFadeSpeed",
                                               "m_HaloTexture",
                                               "m_SpotCookie",
                                               "m_DefaultReflectionMode",
                                               "m_DefaultReflectionResolution",
                                               "m_ReflectionBounces",
                                               "m_ReflectionIntensity",
                                               "m_CustomReflection",
                                               "m_AmbientProbe",
                                               "m_GeneratedSkyboxReflection",
                                               "m_Sun",
                                               "m_IndirectSpecularColor"};
    // Guards the iterator arithmetic that follows: with fewer names than expected, names.end()
    // minus the expected count would point before the start of the vector.
    ASSERT_GE(names.size(), expected.size());
    // Compares the tail, because fields transferred by the base classes may come before those of
    // RenderSettings itself.
    EXPECT_EQ(std::vector<std::string>(names.end() - expected.size(), names.end()), expected);
    EXPECT_EQ(aligned, (std::vector<std::string>{"m_Fog", "m_AmbientMode"}));
    EXPECT_EQ(TypeTreeCursor(&tree, 0).Node().m_Version, 8);

    // A write and read give the same values back.
    m_Settings->m_FogDensity = 0.25f;
    // Index 26 is the last of the 27 coefficients, so a probe that was cut short or shifted in the
    // stream would lose this value.
    m_Settings->m_AmbientProbe.sh[26] = 3.0f;
    dynamic_array<uint8_t> bytes = WriteObjectFields(*m_Settings);
    // The copy is not reset before the read, so the values checked below have to come from the
    // stream.
    RenderSettings* copy = NewTestObject<RenderSettings>();
    ReadObjectFields<BinaryStreamReader>(*copy, bytes, kNoTransferOptions);
    EXPECT_EQ(copy->m_FogDensity, 0.25f);
    EXPECT_EQ(copy->m_AmbientProbe.sh[26], 3.0f);
    DestroySingleObject(copy);
}

TEST_F(RenderSettingsTest, ResetDefaults)
{
    const RenderSettings& s = *m_Settings;
    EXPECT_FALSE(s.m_Fog);
    EXPECT_EQ(s.m_FogColor, ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    // Mode 3 is stored although fog is off, so switching fog on without choosing a mode selects
    // keyword 18, as the fog test shows.
    EXPECT_EQ(s.m_FogMode, 3);
    EXPECT_EQ(s.m_FogDensity, 0.01f);
    EXPECT_EQ(s.m_LinearFogStart, 0.0f);
    EXPECT_EQ(s.m_LinearFogEnd, 300.0f);
    EXPECT_EQ(s.m_AmbientSkyColor, ColorRGBAf(0.212f, 0.227f, 0.259f, 1));
    EXPECT_EQ(s.m_AmbientEquatorColor, ColorRGBAf(0.114f, 0.125f, 0.133f, 1));
    EXPECT_EQ(s.m_AmbientGroundColor, ColorRGBAf(0.047f, 0.043f, 0.035f, 1));
    EXPECT_EQ(s.m_AmbientIntensity, 1.0f);
    EXPECT_EQ(s.m_AmbientMode, 0);
    EXPECT_EQ(s.m_SubtractiveShadowColor, ColorRGBAf(0.42f, 0.478f, 0.627f, 1));
    EXPECT_EQ(s.m_HaloStrength, 0.5f);
    EXPECT_EQ(s.m_FlareStrength, 1.0f);
    EXPECT_EQ(s.m_FlareFadeSpeed, 3.0f);
    EXPECT_EQ(s.m_HaloTexture.instanceID, 0);
    EXPECT_EQ(s.m_SpotCookie.instanceID, 0) << "no built-in resources here";
    EXPECT_EQ(s.m_DefaultReflectionMode, 0);
    EXPECT_EQ(s.m_DefaultReflectionResolution, 128);
    EXPECT_EQ(s.m_ReflectionBounces, 1);
    EXPECT_EQ(s.m_ReflectionIntensity, 1.0f);
    EXPECT_EQ(s.m_IndirectSpecularColor, ColorRGBAf(0, 0, 0, 1));
    EXPECT_EQ(s.m_AmbientProbe, SphericalHarmonicsL2());
}

TEST_F(RenderSettingsTest, CheckConsistencyClampsInOrderAndReplacesNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float density, halo;
        int32_t resolution, bounces;
        float start, end;
        float expectDensity, expectHalo;
        int32_t expectResolution, expectBounces;
        float expectEnd;
    };
    // The rows give the ranges: density and halo strength 0 to 1, resolution at least 2, bounces 1
    // to 5, and a fog end at least 0.01 beyond the start. A start of 10 with an end of 5 thus
    // becomes 10.01. A NaN density or halo strength falls back to its Reset default, 0.01 or 0.5,
    // but a NaN end becomes start plus 0.01 and not the default 300.
    const Case cases[] = {
        {2.0f, -1.0f, 1, 0, 10.0f, 5.0f, 1.0f, 0.0f, 2, 1, 10.01f},
        {-1.0f, 3.0f, 128, 9, 0.0f, 300.0f, 0.0f, 1.0f, 128, 5, 300.0f},
        {nan, nan, -5, 3, 0.0f, nan, 0.01f, 0.5f, 2, 3, 0.01f},
    };
    for (const Case& c : cases)
    {
        m_Settings->m_FogDensity = c.density;
        m_Settings->m_HaloStrength = c.halo;
        m_Settings->m_DefaultReflectionResolution = c.resolution;
        m_Settings->m_ReflectionBounces = c.bounces;
        m_Settings->m_LinearFogStart = c.start;
        m_Settings->m_LinearFogEnd = c.end;
        m_Settings->CheckConsistency();
        EXPECT_EQ(m_Settings->m_FogDensity, c.expectDensity);
        EXPECT_EQ(m_Settings->m_HaloStrength, c.expectHalo);
        EXPECT_EQ(m_Settings->m_DefaultReflectionResolution, c.expectResolution);
        EXPECT_EQ(m_Settings->m_ReflectionBounces, c.expectBounces);
        // The end is computed from the start, and 10 plus 0.01 need not round to the same float as
        // the literal 10.01, hence the tolerant comparison.
        EXPECT_FLOAT_EQ(m_Settings->m_LinearFogEnd, c.expectEnd);
    }
}

// Each row shows which conversions still apply to a version. Up to 5 the reflection intensity goes
// from linear to gamma, 0.5 becoming about 0.735, even in colour space 0. The ambient intensity
// follows in the rows with colour space 1 and stored mode 0, but is kept for mode 1. Up to 6 the
// sky colour is multiplied by the resulting intensity, so version 6 gives 0.4 * 0.5 = 0.2. Up to 7
// the old mixed shadow colour is taken over.
TEST_F(RenderSettingsTest, OlderVersionsAreConvertedAfterReading)
{
    const float lin2gamma = LinearToGammaSpace(0.5f);
    struct Case
    {
        int32_t version;
        int32_t colorSpace;
        int32_t mode;
        ColorRGBAf sky;
        int32_t expectMode;
        float expectIntensity;
        float expectReflection;
        ColorRGBAf expectSky;
        ColorRGBAf expectShadow;
    };
    // Sky and equator differ so that the version 4 row can show flat ambient taking the equator
    // colour: 0.2 * 0.5 = 0.1, where the sky would have given 0.2.
    const ColorRGBAf sky(0.4f, 0.4f, 0.4f, 1), equator(0.2f, 0.2f, 0.2f, 1), shadow(0.42f, 0.478f, 0.627f, 1),
        mixed(0.9f, 0.8f, 0.7f, 1), ambient(0.3f, 0.2f, 0.1f, 1);
    const Case cases[] = {
        // Version 1: the old ambient colour is flat ambient everywhere, then
        // scaled by the converted intensity.
        {1, 1, 0, sky, 3, lin2gamma, lin2gamma, ambient * lin2gamma, mixed},
        {4, 0, 3, sky, 3, 0.5f, lin2gamma, equator * 0.5f, mixed},
        {5, 1, 1, sky, 1, 0.5f, lin2gamma, sky * 0.5f, mixed},
        {5, 1, 0, sky, 0, lin2gamma, lin2gamma, sky * lin2gamma, mixed},
        {6, 1, 0, sky, 0, 0.5f, 0.5f, sky * 0.5f, mixed},
        {7, 1, 0, sky, 0, 0.5f, 0.5f, sky, mixed},
        {8, 1, 0, sky, 0, 0.5f, 0.5f, sky, shadow},
    };
    for (const Case& c : cases)
    {
        // Has to be set before ReadStored, since the conversion happens during the read and its
        // result for the ambient intensity depends on the colour space.
        SetColorSpace(c.colorSpace);
        RenderSettings* source = NewTestObject<RenderSettings>();
        {
            LogCapture quiet;
            source->Reset();
        }
        source->m_AmbientMode = c.mode;
        source->m_AmbientSkyColor = c.sky;
        source->m_AmbientEquatorColor = equator;
        source->m_AmbientIntensity = 0.5f;
        source->m_ReflectionIntensity = 0.5f;
        StoredRenderSettings stored{source, c.version};
        RenderSettings* read = ReadStored(stored);
        EXPECT_EQ(read->m_AmbientMode, c.expectMode) << "version " << c.version;
        EXPECT_FLOAT_EQ(read->m_AmbientIntensity, c.expectIntensity) << "version " << c.version;
        EXPECT_FLOAT_EQ(read->m_ReflectionIntensity, c.expectReflection) << "version " << c.version;
        // Red alone is enough to tell the sources apart: 0.4 for the sky, 0.2 for the equator and
        // 0.3 for the old ambient colour, each before scaling.
        EXPECT_NEAR(read->m_AmbientSkyColor.r, c.expectSky.r, 1e-5f) << "version " << c.version;
        EXPECT_EQ(read->m_SubtractiveShadowColor, c.expectShadow) << "version " << c.version;
        DestroySingleObject(read);
        DestroySingleObject(source);
    }
}

TEST_F(RenderSettingsTest, RenamedFieldsAreReadUnderTheirOldNames)
{
    RenderSettings* source = NewTestObject<RenderSettings>();
    {
        LogCapture quiet;
        source->Reset();
    }
    // Unlike the default of 1, so a reader that missed the old name would leave 1 behind and fail
    // the check.
    source->m_AmbientIntensity = 0.75f;
    StoredRenderSettings stored{source, 1, true};
    stored.ambientLight = ColorRGBAf(0.6f, 0.6f, 0.6f, 1);
    RenderSettings* read = ReadStored(stored);
    // Gamma space: the intensity is kept; version 1 then scales the colours.
    EXPECT_FLOAT_EQ(read->m_AmbientIntensity, 0.75f);
    // Green comes out as 0.6 * 0.75 = 0.45. The ground colour in the stream has a green of 0.043,
    // so this also shows that the old ambient colour replaces the ground colour, not just the sky.
    EXPECT_FLOAT_EQ(read->m_AmbientGroundColor.g, 0.6f * 0.75f);
    DestroySingleObject(read);
    DestroySingleObject(source);
}

TEST_F(RenderSettingsTest, FogBuiltinsAndKeywordsPerMode)
{
    struct Case
    {
        bool fog;
        int32_t mode;
        float density, start, end;
        Vector4f params;
        Vector4f startValue;
        int keyword;
    };
    // For density 0.5 the first two parameters are 0.5 / sqrt(ln 2) = 0.6005612 and 0.5 / ln 2 =
    // 0.7213475. Mode 1 adds -1 / (end - start) and end / (end - start): for 10 to 20 that is -0.1
    // and 2. When start equals end both are 0, which avoids a division by zero. Fog off and mode 0
    // behave alike, with zero parameters and the start pushed out to 10000.
    const Case cases[] = {
        {false, 3, 0.5f, 0, 300, Vector4f(0, 0, 0, 0), Vector4f(10000, 10000, 10000, 10000), -1},
        {true, 0, 0.5f, 0, 300, Vector4f(0, 0, 0, 0), Vector4f(10000, 10000, 10000, 10000), -1},
        {true, 1, 0.5f, 10, 20, Vector4f(0.6005612f, 0.7213475f, -0.1f, 2.0f), Vector4f(10, 10, 10, 10), 16},
        {true, 1, 0.5f, 10, 10, Vector4f(0.6005612f, 0.7213475f, 0, 0), Vector4f(10, 10, 10, 10), 16},
        {true, 2, 0.5f, 10, 20, Vector4f(0.6005612f, 0.7213475f, 0, 0), Vector4f(10, 10, 10, 10), 17},
        {true, 3, 0.5f, 10, 20, Vector4f(0.6005612f, 0.7213475f, 0, 0), Vector4f(10, 10, 10, 10), 18},
        // Out of range: the exponential values, no keyword.
        {true, 9, 0.5f, 10, 20, Vector4f(0.6005612f, 0.7213475f, 0, 0), Vector4f(10, 10, 10, 10), -1},
    };
    SetColorSpace(1);
    // The alpha of 0.25 has to reach the device unchanged, while the three colour channels are
    // converted to linear.
    m_Settings->m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.25f);
    for (const Case& c : cases)
    {
        // Keywords left on beforehand show that ApplyFog also switches off the ones that do not
        // belong to the mode. Keyword 17 gets the same check from the row order, since the mode 2
        // row leaves it on for the mode 3 row.
        GetGlobalShaderPassContext().keywords.Enable(16);
        GetGlobalShaderPassContext().keywords.Enable(18);
        m_Settings->m_Fog = c.fog;
        m_Settings->m_FogMode = c.mode;
        m_Settings->m_FogDensity = c.density;
        m_Settings->m_LinearFogStart = c.start;
        m_Settings->m_LinearFogEnd = c.end;
        m_Settings->ApplyFog();
        EXPECT_TRUE(VectorNear(Builtin(m_Device, "corva_FogParams"), c.params)) << c.fog << " mode " << c.mode;
        EXPECT_TRUE(VectorNear(Builtin(m_Device, "corva_FogStart"), c.startValue)) << c.fog << " mode " << c.mode;
        EXPECT_EQ(Builtin(m_Device, "corva_FogEnd").x, c.fog && c.mode != 0 ? c.end : 20000.0f);
        EXPECT_EQ(Builtin(m_Device, "corva_FogDensity").w, c.fog && c.mode != 0 ? c.density : 0.0f);
        EXPECT_TRUE(
            VectorNear(Builtin(m_Device, "corva_FogColor"),
                       Vector4f(GammaToLinearSpace(0.5f), GammaToLinearSpace(0.5f), GammaToLinearSpace(0.5f), 0.25f)))
            << "written with fog off too";
        for (int keyword : {16, 17, 18})
            EXPECT_EQ(GetGlobalShaderPassContext().keywords.IsEnabled(keyword), keyword == c.keyword)
                << c.fog << " mode " << c.mode << " keyword " << keyword;
    }
    // SetUseFog re-runs the fog only.
    m_Settings->m_FogMode = 2;
    // The last row left fog already on and keyword 17 off, so the keyword can appear only if the
    // call applies the fog even when the flag does not change.
    m_Settings->SetUseFog(true);
    EXPECT_TRUE(GetGlobalShaderPassContext().keywords.IsEnabled(17));
    // 2 * 0.5 is 1 and its square is 1 too, so the amount is 1 - exp(-1), about 0.632.
    EXPECT_FLOAT_EQ(ComputeExpSquaredFogAmount(2.0f, 0.5f), 1.0f - std::exp(-1.0f));
}

TEST_F(RenderSettingsTest, AmbientProbePerMode)
{
    const ColorRGBAf sky(0.5f, 0.25f, 0.75f, 1);
    m_Settings->m_AmbientSkyColor = sky;
    m_Settings->m_AmbientEquatorColor = ColorRGBAf(0.1f, 0.1f, 0.1f, 1);
    // Sky, equator, ground and the stored probe filled below all differ, so a mode that used the
    // wrong source would show in the coefficients.
    m_Settings->m_AmbientGroundColor = ColorRGBAf(0.9f, 0.9f, 0.9f, 1);
    for (float& f : m_Settings->m_AmbientProbe.sh)
        f = 0.5f;

    // Flat, and skybox without a material: a constant probe of the linear sky colour.
    for (int32_t mode : {3, 0})
    {
        m_Settings->m_AmbientMode = mode;
        m_Settings->UpdateAmbientProbe();
        const SphericalHarmonicsL2& probe = m_Settings->GetAmbientProbeForRendering();
        // Just the constant term of each channel is set; the other 24 coefficients keep their
        // default, so any directional part in the result fails.
        SphericalHarmonicsL2 expected;
        expected.Get(0, 0) = GammaToLinearSpace(sky.r);
        expected.Get(1, 0) = GammaToLinearSpace(sky.g);
        expected.Get(2, 0) = GammaToLinearSpace(sky.b);
        for (int i = 0; i < 27; ++i)
            EXPECT_NEAR(probe.sh[i], expected.sh[i], 1e-6f) << "mode " << mode << " coefficient " << i;
        // Without a skybox material the indirect specular colour stays black, whatever the ambient
        // colours are.
        m_Settings->UpdateIndirectSpecularColor();
        EXPECT_EQ(m_Settings->m_IndirectSpecularColor, ColorRGBAf(0, 0, 0, 1));
    }

    // Gradient: the equator as constant, sky above and ground below.
    m_Settings->m_AmbientMode = 1;
    m_Settings->UpdateAmbientProbe();
    SphericalHarmonicsL2 gradient;
    const ColorRGBAf eq(GammaToLinearSpace(0.1f), GammaToLinearSpace(0.1f), GammaToLinearSpace(0.1f), 1);
    const ColorRGBAf skyLinear(GammaToLinearSpace(sky.r), GammaToLinearSpace(sky.g), GammaToLinearSpace(sky.b), 1);
    const ColorRGBAf ground(GammaToLinearSpace(0.9f), GammaToLinearSpace(0.9f), GammaToLinearSpace(0.9f), 1);
    gradient.AddConstant(eq);
    // The constant already holds the equator colour, so each directional part adds just the
    // difference to it. A sky equal to the equator would add nothing.
    gradient.AddDirectional(Vector3f(0, 1, 0), skyLinear - eq);
    gradient.AddDirectional(Vector3f(0, -1, 0), ground - eq);
    for (int i = 0; i < 27; ++i)
        EXPECT_NEAR(m_Settings->GetAmbientProbeForRendering().sh[i], gradient.sh[i], 1e-6f) << i;

    // Custom: the stored probe as it is.
    m_Settings->m_AmbientMode = 4;
    m_Settings->UpdateAmbientProbe();
    EXPECT_EQ(m_Settings->GetAmbientProbeForRendering(), m_Settings->m_AmbientProbe);
    // An unknown mode is a gradient.
    m_Settings->m_AmbientMode = 42;
    // The previous step left the stored probe as the rendering probe, so this passes only if the
    // update replaces it.
    m_Settings->UpdateAmbientProbe();
    for (int i = 0; i < 27; ++i)
        EXPECT_NEAR(m_Settings->GetAmbientProbeForRendering().sh[i], gradient.sh[i], 1e-6f) << i;
}

TEST_F(RenderSettingsTest, SetupAmbientWritesColoursForTheColourSpace)
{
    m_Settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_Settings->m_IndirectSpecularColor = ColorRGBAf(0.3f, 0.3f, 0.3f, 1);
    SetColorSpace(0);
    m_Settings->SetupAmbient();
    // This built-in gets half the sky colour, alpha included: 0.5 * 0.5 = 0.25. In colour space 0
    // no conversion comes before the halving.
    EXPECT_TRUE(VectorNear(Builtin(m_Device, "glstate_lightmodel_ambient"), Vector4f(0.25f, 0.25f, 0.25f, 0.25f)));
    EXPECT_TRUE(VectorNear(Builtin(m_Device, "corva_AmbientSky"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f)));
    SetColorSpace(1);
    // The colours are converted when they are written, so a change of colour space needs a second
    // call to reach the device.
    m_Settings->SetupAmbient();
    const float l = GammaToLinearSpace(0.5f);
    EXPECT_TRUE(VectorNear(Builtin(m_Device, "glstate_lightmodel_ambient"), Vector4f(l, l, l, 0.5f) * 0.5f));
    EXPECT_TRUE(VectorNear(Builtin(m_Device, "corva_AmbientSky"), Vector4f(l, l, l, 0.5f)));
    // Written as it is even in linear space, unlike the sky and shadow colours: 0.3 stays 0.3.
    EXPECT_TRUE(VectorNear(Builtin(m_Device, "corva_IndirectSpecColor"), Vector4f(0.3f, 0.3f, 0.3f, 1)));
    const ColorRGBAf shadow = m_Settings->m_SubtractiveShadowColor;
    EXPECT_TRUE(VectorNear(
        Builtin(m_Device, "corva_ShadowColor"),
        Vector4f(GammaToLinearSpace(shadow.r), GammaToLinearSpace(shadow.g), GammaToLinearSpace(shadow.b), shadow.a)));
}

namespace
{
// Watches Apply from inside the halo refresh: what ran before it.
class ApplyTracer : public HaloManagerInterface
{
public:
    int32_t AddHalo() override { return 1; }
    // Samples global state at the moment Apply refreshes the halo. Keyword 17 tells whether the
    // fog for mode 2 was already applied, and a positive extent in the first default blend entry
    // tells whether the probes were rebuilt.
    void UpdateHalo(int32_t, Transform*, const ColorRGBAf&, uint32_t, float) override
    {
        ReflectionProbes* probes = GetReflectionProbes();
        trace.push_back(std::string("fog ") + (GetGlobalShaderPassContext().keywords.IsEnabled(17) ? "set" : "unset"));
        trace.push_back(
            std::string("probes ") +
            (probes != nullptr && probes->GetDefaultBlendData().entries[0].extents.x > 0 ? "rebuilt" : "untouched"));
    }
    void DeleteHalo(int32_t) override {}
    std::vector<std::string> trace;
};
} // namespace

TEST_F(RenderSettingsTest, ApplyRunsItsStepsInOrder)
{
    ApplyTracer tracer;
    // The global pointer refers to an object on the stack, so it has to be cleared before this
    // scope ends.
    SetHaloManager(&tracer);
    Light light(kMemDefault, -1000, nullptr);
    // The light needs its halo flag and has to be enabled before Apply, or there would be no halo
    // to refresh and the trace would stay empty.
    light.GetWritableLightData().drawHalo = 1;
    light.SetEnabled(true);
    ReflectionProbes* probes = GetReflectionProbes();
    ASSERT_NE(probes, nullptr);
    // Fresh manager state: not rebuilt yet.
    ReflectionProbes::Destroy();
    ReflectionProbes::Create();
    // Fetched again because Destroy ended the life of the object that the earlier pointer referred
    // to.
    probes = GetReflectionProbes();

    m_Settings->m_Fog = true;
    m_Settings->m_FogMode = 2;
    m_Settings->m_ReflectionIntensity = 0.5f;
    ShaderPropertySheet& sheet = *GetGlobalShaderProperties();
    // A non-zero colour put in first, so that the zero found afterwards must have been written by
    // Apply.
    sheet.SetVector(LightingPropertyNames::lightColor, Vector4f(1, 1, 1, 1));
    m_Settings->Apply();

    // The exact match also shows that the halo was updated just once. Together with the infinite
    // extent below it fixes the order: fog, then halos, then probes.
    EXPECT_EQ(tracer.trace, (std::vector<std::string>{"fog set", "probes untouched"}));
    EXPECT_TRUE(std::isinf(probes->GetDefaultBlendData().entries[0].extents.x)) << "the probes rebuilt afterwards";
    const int color = sheet.GetVectorPropertyOffset(LightingPropertyNames::lightColor);
    ASSERT_GE(color, 0);
    EXPECT_TRUE(VectorNear(sheet.GetVector(sheet.FindProperty(LightingPropertyNames::lightColor, kShaderParamVector)),
                           Vector4f(0, 0, 0, 0)));
    EXPECT_TRUE(VectorNear(sheet.GetVector(sheet.FindProperty(LightingPropertyNames::lightPos, kShaderParamVector)),
                           Vector4f(0, 0, 0, 1)));
    EXPECT_TRUE(VectorNear(sheet.GetVector(sheet.FindProperty(LightingPropertyNames::lightDir, kShaderParamVector)),
                           Vector4f(0, 0, 1, 0)));
    EXPECT_TRUE(sheet.HasProperty(LightingPropertyNames::haloFalloff));
    EXPECT_EQ(m_Settings->m_IndirectSpecularColor, ColorRGBAf(0, 0, 0, 1)) << "no skybox material";
    // The light is disabled while the tracer is still installed, so a halo call made on the way
    // out still finds a live object.
    light.SetEnabled(false);
    SetHaloManager(nullptr);
}

TEST_F(RenderSettingsTest, AfterLoadAppliesOnlyForTheManagerInSlot25)
{
    RenderSettings* other = NewTestObject<RenderSettings>();
    {
        LogCapture quiet;
        other->Reset();
    }
    other->m_Fog = true;
    other->m_FogMode = 1;
    GetGlobalShaderPassContext().keywords.Reset();
    // This object is not in the slot, so its load must leave the global fog state to the settings
    // that are.
    other->AfterLoad(0);
    EXPECT_FALSE(GetGlobalShaderPassContext().keywords.IsEnabled(16)) << "not the current manager";
    EXPECT_EQ(Builtin(m_Device, "corva_FogStart").x, 0.0f) << "no fog state written";

    m_Settings->m_Fog = true;
    m_Settings->m_FogMode = 1;
    // Tried before mode 0, because a successful load would leave keyword 16 on and hide a wrong
    // apply here.
    m_Settings->AfterLoad(1);
    EXPECT_FALSE(GetGlobalShaderPassContext().keywords.IsEnabled(16)) << "another awake mode";
    m_Settings->AfterLoad(0);
    EXPECT_TRUE(GetGlobalShaderPassContext().keywords.IsEnabled(16));
    DestroySingleObject(other);
}

TEST_F(RenderSettingsTest, ActiveSceneChangeAppliesTheCurrentManager)
{
    m_Settings->m_Fog = true;
    m_Settings->m_FogMode = 3;
    // Nothing in the test applies the settings directly, so keyword 18 has to come from a handler
    // that this event runs.
    EngineCallbacks::Get().activeSceneChanged.Invoke(0, 1);
    EXPECT_TRUE(GetGlobalShaderPassContext().keywords.IsEnabled(18));
}

TEST_F(RenderSettingsTest, ClassStartCreatesTheManagersAndCleanupDestroysThem)
{
    EXPECT_NE(GetLightManager(), nullptr);
    EXPECT_NE(GetReflectionProbes(), nullptr);
    CleanupRenderSettingsClass();
    EXPECT_EQ(GetLightManager(), nullptr);
    EXPECT_EQ(GetReflectionProbes(), nullptr);
    // Needed for more than the check below: later tests and the suite's own cleanup count on the
    // managers being there.
    InitializeRenderSettingsClass();
    EXPECT_NE(GetLightManager(), nullptr);
}

// The fuzz exercise over stored settings, every truncation of them and a
// stream of non-finite and out-of-range values.
TEST_F(RenderSettingsTest, DamagedStoredSettingsReadAsDefinedObjects)
{
    LogCapture quiet;
    // Taken before the fields are spoiled, so the first stream holds ordinary defaults and the
    // second the damaged values.
    dynamic_array<uint8_t> sound = WriteObjectFields(*m_Settings);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    m_Settings->m_FogDensity = nan;
    m_Settings->m_HaloStrength = std::numeric_limits<float>::infinity();
    m_Settings->m_LinearFogStart = nan;
    m_Settings->m_FogMode = 77;
    m_Settings->m_AmbientMode = -3;
    m_Settings->m_ReflectionBounces = 1 << 30;
    m_Settings->m_DefaultReflectionResolution = -1;
    m_Settings->m_AmbientIntensity = nan;
    dynamic_array<uint8_t> bad = WriteObjectFields(*m_Settings);
    // Each stream is handed over as prefixes of 0, 3, 6 and so on bytes. A step of 3 puts the cuts
    // inside four-byte values as well as between them. The list holds pointers so that the arrays
    // are not copied.
    for (const dynamic_array<uint8_t>* whole : {&sound, &bad})
        for (size_t size = 0; size <= whole->size(); size += 3)
            rendersettingsfuzz::ExerciseRenderSettings(whole->data(), size);
}
