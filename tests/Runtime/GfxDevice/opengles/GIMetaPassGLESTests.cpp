// The GI meta pass drawn headless on the OpenGL ES device on Mesa: a quad
// covering the left half of the unit square in realtime lightmap UVs, drawn
// with a test shader's Meta pass, read back, dilated and reduced.

#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "tests/Runtime/GI/LightingTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/MesaCameraScene.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace glestest
{
namespace gimetapass
{
// Draws a quad through the GI meta pass into small CPU buffers and checks the texels, log messages
// and shader globals left behind. SetUp brings up the render texture services and the shader; a
// test then builds a material with MetaMaterial, hangs it on a quad from MakeLeftHalf, and names
// that renderer by instance ID in a GIMetaRendererEntry. RenderGIAlbedo or RenderGIEmission fills
// the buffer, which starts as 0xdeadbeef so that a texel never written differs from one cleared to
// zero. Teardown runs in two stages, with the render texture manager going before the surface
// owner map.
class MesaGIMetaPassTest : public MesaCameraSceneTest
{
protected:
    void SetUp() override
    {
        MesaCameraSceneTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be asked about here before the device is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        static const bool started = []
        {
            // The static initialiser runs this hook once per process, however many tests use the
            // fixture, whereas the RenderTexture hook below runs in each SetUp.
            ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
            return true;
        }();
        (void)started;
        ClassImplementation::Find(&TypeRecords::RenderTexture)->initializeHook();
        RenderTexture::InitializeSurfaceOwnerMap();
        CreateRenderTextureManager();
        m_Meta = LoadTestShader("GIMeta.shader");
    }

    void DestroySceneObjects() override
    {
        // Unbinds whatever target is active first, so that no render texture is still current when
        // its manager goes.
        RenderTexture::SetActive(nullptr, 0, -1, 0, kRTSetNoAutoResolve);
        DestroyRenderTextureManager();
    }
    // Undoes InitializeSurfaceOwnerMap from SetUp, as a separate later step from the manager's
    // destruction in DestroySceneObjects.
    void AfterShaderRuntimeStopped() override { RenderTexture::CleanupSurfaceOwnerMap(); }

    // Writes the shader from its text description into a WrittenShader, then reads that into a new
    // Shader object. On failure it records the error and returns null without ending the test, so
    // m_Meta may be null in a test body.
    Shader* LoadTestShader(const char* description)
    {
        WrittenShader written;
        std::string error;
        if (!WriteShaderDescription(std::string(TestDataFolder()) + "/../../Content/Shaders/Test", description, 0,
                                    written, error))
        {
            ADD_FAILURE() << error;
            return nullptr;
        }
        Shader& shader = MakeObject<Shader>();
        ReadWrittenShader(written, shader);
        return &shader;
    }

    // A quad whose realtime lightmap UVs cover the left half of the unit square.
    MeshRenderer& MakeLeftHalf(Material& material)
    {
        MeshRenderer& renderer = MakeQuadRenderer("left half", -1, -1, 1, 1, 0, ColorRGBAf(1, 1, 1, 1), material);
        Mesh& mesh = *renderer.GetCachedMesh();
        const float uv0[] = {0, 0, 1, 0, 1, 1, 0, 1};
        // Channel 2 is channel 0 with u halved, so the corner (1, 1) becomes (0.5, 1). Channel 1
        // stays unset; the static UV test adds its own.
        const float uv2[] = {0, 0, 0.5f, 0, 0.5f, 1, 0, 1};
        mesh.SetUv(0, uv0, 2, 4);
        mesh.SetUv(2, uv2, 2, 4);
        return renderer;
    }

    // giFlags feeds the emission pass's filter: 1 is realtime emissive, 2 baked emissive, and 4
    // added to either marks the emission as black. Albedo draws go ahead with 0 as well, as the
    // later tests rely on.
    Material& MetaMaterial(const ColorRGBAf& albedo, const ColorRGBAf& emission, uint32_t giFlags)
    {
        Material& material = MakeObject<Material>();
        material.SetShader(m_Meta);
        FastPropertyName color, emissionColor;
        color.Init("_Color");
        emissionColor.Init("_EmissionColor");
        material.SetColor(color, albedo);
        material.SetColor(emissionColor, emission);
        material.SetLightmapFlags(giFlags);
        FastPropertyName mainTex;
        mainTex.Init("_MainTex");
        // With a white _MainTex the albedo is decided by _Color alone.
        material.SetTexture(mainTex, &White());
        return material;
    }

    // A 1 × 1 white texture for _MainTex.
    Texture2D& White()
    {
        // Made on first use and then shared by the materials of one test. GoogleTest builds a new
        // fixture object per test, so the pointer starts out null each time.
        if (m_White == nullptr)
        {
            m_White = &MakeObject<Texture2D>();
            m_White->InitTexture(1, 1, kTexFormatRGBA32, 0, 1, -1, 0);
            m_White->UnshareTextureData();
            // One RGBA32 texel is exactly 4 bytes. The pointer is fetched after
            // UnshareTextureData, and the update below has to follow the write for the device to
            // see white.
            std::memset(m_White->GetTextureData()->GetDataPtr(), 255, 4);
            m_White->UpdateImageDataDontTouchMipmap();
        }
        return *m_White;
    }

    Shader* m_Meta = nullptr;
    Texture2D* m_White = nullptr;
    TestColorSpace m_ColorSpace;
};

// Channel 0 is the lowest byte and channel 3, the alpha, the highest. The fill value 0xdeadbeef
// therefore gives 0xef for channel 0 and 0xde (222) for channel 3, which is neither of the alphas
// tested for, 0 and 255.
int GIByteOf(uint32_t texel, int channel)
{
    return int((texel >> (8 * channel)) & 0xff);
}

// Albedo goes through sRGB writes: the material's colour (authored in
// gamma space) comes back as it was; emission is written linear.
TEST_F(MesaGIMetaPassTest, LeftHalfInTheAlbedoColourThenTheDilatedColumn)
{
    m_ColorSpace.Set(1);
    const ColorRGBAf albedo(0.5f, 0.25f, 0.75f, 1);
    const ColorRGBAf emission(0.5f, 0.5f, 0.5f, 1);
    MeshRenderer& renderer = MakeLeftHalf(MetaMaterial(albedo, emission, 1));
    GIMetaRendererEntry entry;
    entry.instanceID = renderer.GetInstanceID();
    entry.scaleOffset = Vector4f(1, 1, 0, 0);

    const int32_t size = 8;
    std::vector<uint32_t> out(size * size, 0xdeadbeef);
    // The 0 and 1 after the buffer ask for no reduction and one texel of dilation. Without the
    // dilation, column 4 would stay empty.
    ASSERT_TRUE(RenderGIAlbedo(size, size, &entry, 1, out.data(), 0, 1, kGIMetaAlbedo, true, nullptr));
    // The material's values times 255: 0.5 gives 127.5, rounded to 128; 0.25 gives 63.75, so 64;
    // 0.75 gives 191.25, so 191. The comparison allows one step for rounding.
    const int expected[3] = {128, 64, 191}; // gamma bytes: linear out, sRGB in
    for (int32_t y = 0; y < size; ++y)
    {
        for (int32_t x = 0; x < size; ++x)
        {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const uint32_t texel = out[size_t(y * size + x)];
            // At 8 texels wide, u from 0 to 0.5 covers columns 0 to 3. Dilation copies the edge
            // into column 4, and columns 5 to 7 keep the cleared zero.
            if (x <= 4) // the half, then the column dilation filled
            {
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(GIByteOf(texel, c), expected[c], 1) << c;
                EXPECT_EQ(GIByteOf(texel, 3), 255);
            }
            else
            {
                EXPECT_EQ(texel, 0u);
            }
        }
    }

    // Emission: written without sRGB conversion, so the linear value (0.5
    // in gamma is 0.214 linear) arrives as it is.
    std::vector<uint32_t> emitted(size * size, 0xdeadbeef);
    ASSERT_TRUE(RenderGIEmission(size, size, &entry, 1, emitted.data(), 0, 0, kGIMetaRealtimeEmission, true, nullptr));
    // The power 2.2 only approximates the sRGB curve: it gives 0.2176 where the curve gives
    // 0.2140. Both come to about 55 as a byte, and the tolerance of 2 covers the difference.
    const int linear = int(std::pow(0.5f, 2.2f) * 255.0f + 0.5f);
    EXPECT_NEAR(GIByteOf(emitted[0], 0), linear, 2);
    // The last texel of the first row, column 7, lies outside the quad.
    EXPECT_EQ(emitted[size - 1], 0u);
}

// The emission pass draws only materials whose GI flags say realtime
// emissive and not black.
TEST_F(MesaGIMetaPassTest, EmissionFilterByGIFlags)
{
    const struct
    {
        // The values are sums of bits: 5 is 1 + 4 and 6 is 2 + 4, so both are emissive but black.
        // The last case is baked emissive only and must be passed over by the realtime pass.
        uint32_t giFlags;
        uint32_t passFlags;
        bool drawn;
    } cases[] = {{1, kGIMetaRealtimeEmission, true},
                 {5, kGIMetaRealtimeEmission, false},
                 {2, kGIMetaBakedEmission, true},
                 {6, kGIMetaBakedEmission, false},
                 {2, kGIMetaRealtimeEmission, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.giFlags << " / " << c.passFlags);
        MeshRenderer& renderer = MakeLeftHalf(MetaMaterial(ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 1), c.giFlags));
        GIMetaRendererEntry entry;
        entry.instanceID = renderer.GetInstanceID();
        entry.scaleOffset = Vector4f(1, 1, 0, 0);
        std::vector<uint32_t> out(16, 0xdeadbeef);
        ASSERT_TRUE(RenderGIEmission(4, 4, &entry, 1, out.data(), 0, 0, c.passFlags, false, nullptr));
        // Texel 0 lies inside the left half, so its alpha tells the outcome: 255 if the quad was
        // drawn, 0 if the target was only cleared.
        EXPECT_EQ(GIByteOf(out[0], 3), c.drawn ? 255 : 0);
        // Each case makes a quad of its own, so the one just tested is switched off before the
        // next is built.
        renderer.GetGameObjectPtr()->Deactivate();
    }
}

// Flag 8 places the quad by its static lightmap UVs (the right half here)
// with the entry's scale and offset; the device's matrices are put back
// afterwards.
TEST_F(MesaGIMetaPassTest, StaticUVsByFlagAndStateRestored)
{
    // The GI flags are 0 and the quad must still appear, since the emissive filter does not apply
    // to the albedo pass.
    MeshRenderer& renderer = MakeLeftHalf(MetaMaterial(ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 0, 1), 0));
    const float uv1[] = {0, 0, 1, 0, 1, 1, 0, 1};
    renderer.GetCachedMesh()->SetUv(1, uv1, 2, 4);
    GIMetaRendererEntry entry;
    entry.instanceID = renderer.GetInstanceID();
    // Scale in the first two components, offset in the last two: u = 0 lands on 0 * 0.5 + 0.5 =
    // 0.5 and u = 1 on 1, while v is unchanged.
    entry.scaleOffset = Vector4f(0.5f, 1, 0.5f, 0); // the unit square onto the right half

    Matrix4x4f view, projection;
    view.SetIdentity();
    // A translation here and a scale in the projection make both matrices differ from identity, so
    // a pass that merely reset them to identity would fail the comparison at the end.
    view.Get(0, 3) = 3;
    projection.SetIdentity();
    projection.Get(1, 1) = 2;
    m_Device->SetViewMatrix(view);
    m_Device->SetProjectionMatrix(projection);
    std::vector<uint32_t> out(8 * 8, 0xdeadbeef);
    ASSERT_TRUE(
        RenderGIAlbedo(8, 8, &entry, 1, out.data(), 0, 0, kGIMetaAlbedo | kGIMetaStaticLightmapUVs, true, nullptr));
    // Row 3 is read, entries 24 to 31. No dilation was asked for, so column 3 must be empty right
    // beside the filled column 4.
    for (int32_t x = 0; x < 8; ++x)
        EXPECT_EQ(GIByteOf(out[size_t(3 * 8 + x)], 3), x >= 4 ? 255 : 0) << x;
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(m_Device->GetViewMatrix().m_Data[i], view.m_Data[i]) << i;
        EXPECT_EQ(m_Device->GetProjectionMatrix().m_Data[i], projection.m_Data[i]) << i;
    }
}

// A material without a Meta pass borrows the default material's (made from
// "Standard"); without one it is reported and left out.
TEST_F(MesaGIMetaPassTest, MaterialsWithoutMetaPassUseTheDefault)
{
    Shader* plain = LoadTestShader("DepthCaster.shader");
    Material& material = MakeObject<Material>();
    material.SetShader(plain);
    material.SetName("plain");
    MeshRenderer& renderer = MakeLeftHalf(material);
    GIMetaRendererEntry entry;
    entry.instanceID = renderer.GetInstanceID();
    entry.scaleOffset = Vector4f(1, 1, 0, 0);

    {
        LogCapture log;
        std::vector<uint32_t> out(16, 0xdeadbeef);
        // No script mapper is registered yet, so "Standard" cannot be looked up. Leaving out a
        // renderer is no failure of the call: it still returns true, with a cleared buffer.
        ASSERT_TRUE(RenderGIAlbedo(4, 4, &entry, 1, out.data(), 0, 0, kGIMetaAlbedo, true, nullptr));
        EXPECT_EQ(log.Count("GI: material 'plain' does not have Meta pass, and could not find default material. "
                            "Object 'left half' will not be affecting GI."),
                  2u) // once per draw
            << log.Text();
        EXPECT_EQ(out[0], 0u);
    }

    ScriptMapper& mapper = MakeObject<ScriptMapper>();
    SetGameManager(kManagerScriptMapper, &mapper);
    // The default is now found under this name, with a shader that does have a Meta pass. The
    // failed lookup above must not have been remembered, or this second draw would stay empty too.
    mapper.AddShader(*m_Meta, core::string("Standard"));
    {
        LogCapture log;
        std::vector<uint32_t> out(16, 0xdeadbeef);
        ASSERT_TRUE(RenderGIAlbedo(4, 4, &entry, 1, out.data(), 0, 0, kGIMetaAlbedo, true, nullptr));
        EXPECT_EQ(log.Count("does not have Meta pass"), 0u) << log.Text();
        EXPECT_EQ(GIByteOf(out[0], 3), 255);
        // Column 3 of 4 is outside the left half, which shows that the borrowed material is still
        // placed by the quad's own UVs.
        EXPECT_EQ(GIByteOf(out[3], 3), 0);
    }
    SetGameManager(kManagerScriptMapper, nullptr);
}

// A Meta pass that cannot be set up (here a grab pass tagged Meta, last in
// the subshader so it is the one found) is reported per draw and drawn not.
TEST_F(MesaGIMetaPassTest, AMetaPassThatFailsToSetUpIsReported)
{
    // Loading may have left this null, and the next line dereferences it.
    ASSERT_NE(m_Meta, nullptr);
    Tintwork::SubShader* subShader = m_Meta->GetRuntimeShader()->GetSubShader(0);
    Tintwork::Pass* grab = CORVA_NEW(Tintwork::Pass, kMemShader)(Tintwork::kPassKindGrab);
    // The tag has to be in the map before ReadTags runs, and the pass is complete before it joins
    // the subshader. The change stays within this test, because SetUp loads a new shader for each
    // one.
    grab->m_Tags.emplace(shadertag::kLightMode, RegisterShaderTag("Meta"));
    grab->ReadTags();
    subShader->AddPass(grab);
    Material& material = MetaMaterial(ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 0, 1), 0);
    material.SetName("grabbing");
    MeshRenderer& renderer = MakeLeftHalf(material);
    GIMetaRendererEntry entry;
    entry.instanceID = renderer.GetInstanceID();
    entry.scaleOffset = Vector4f(1, 1, 0, 0);
    LogCapture log;
    std::vector<uint32_t> out(16, 0xdeadbeef);
    ASSERT_TRUE(RenderGIAlbedo(4, 4, &entry, 1, out.data(), 0, 0, kGIMetaAlbedo, true, nullptr));
    EXPECT_EQ(log.Count("GI: Setting up material 'grabbing' failed. Does your shader have compilation errors? "
                        "Object 'left half' will not be affecting GI."),
              2u) // once per draw
        << log.Text();
    for (uint32_t texel : out)
        EXPECT_EQ(texel, 0u);
}

// The pass's constants: one over the GI settings' albedo boost (1 without
// settings), the 0.97 ceiling and the colour space; the two controls are
// cleared after the draws.
TEST_F(MesaGIMetaPassTest, PassConstantsFollowTheSettings)
{
    MeshRenderer& renderer = MakeLeftHalf(MetaMaterial(ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 0, 1), 0));
    GIMetaRendererEntry entry;
    entry.instanceID = renderer.GetInstanceID();
    entry.scaleOffset = Vector4f(1, 1, 0, 0);
    FastPropertyName boost, ceiling, linear, vertexControl, fragmentControl;
    boost.Init("corva_OneOverOutputBoost");
    ceiling.Init("corva_MaxOutputValue");
    linear.Init("corva_UseLinearSpace");
    vertexControl.Init("corva_MetaVertexControl");
    fragmentControl.Init("corva_MetaFragmentControl");
    LightmapSettings& lightmaps = MakeObject<LightmapSettings>();
    // The boost is set once and stays on the object; whether it counts depends on the object being
    // registered as the manager in each case.
    lightmaps.GetGISettings().m_AlbedoBoost = 2.5f;
    const struct
    {
        bool settings;
        int32_t colorSpace;
        // With settings, 1 / 2.5 = 0.4; without them the factor is 1 although the object still
        // holds 2.5.
        float oneOverBoost, linearSpace;
    } cases[] = {{false, 0, 1.0f, 0.0f}, {true, 0, 0.4f, 0.0f}, {true, 1, 0.4f, 1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.settings << " / " << c.colorSpace);
        SetGameManager(kManagerLightmapSettings, c.settings ? &lightmaps : nullptr);
        m_ColorSpace.Set(c.colorSpace);
        std::vector<uint32_t> out(16, 0xdeadbeef);
        ASSERT_TRUE(RenderGIAlbedo(4, 4, &entry, 1, out.data(), 0, 0, kGIMetaAlbedo, true, nullptr));
        const ShaderPropertySheet& globals = *GetGlobalShaderProperties();
        const auto value = [&](FastPropertyName name)
        {
            const int at = globals.FindProperty(name, kShaderParamFloat);
            // A property that is not found yields -1, which matches none of the expected values; a
            // fallback of 0 could pass for the gamma case of the colour space flag.
            return at >= 0 ? globals.GetFloat(at) : -1.0f;
        };
        EXPECT_FLOAT_EQ(value(boost), c.oneOverBoost);
        EXPECT_FLOAT_EQ(value(ceiling), 0.97f);
        EXPECT_FLOAT_EQ(value(linear), c.linearSpace);
        for (FastPropertyName control : {vertexControl, fragmentControl})
        {
            const int at = globals.FindProperty(control, kShaderParamVector);
            // The controls must exist and be zero, so a missing one fails here, before the index
            // is used.
            ASSERT_GE(at, 0);
            EXPECT_EQ(globals.GetVector(at), Vector4f(0, 0, 0, 0));
        }
    }
    SetGameManager(kManagerLightmapSettings, nullptr);
}

// Refusals: a size not positive; an entry naming nothing is skipped.
TEST_F(MesaGIMetaPassTest, BadSizesAndDestroyedEntries)
{
    GIMetaRendererEntry entry;
    entry.instanceID = 123456789;
    // A single texel stands in for the buffer, so a refused call has to return before it writes
    // any output.
    uint32_t sentinel = 0xdeadbeef;
    EXPECT_FALSE(RenderGIAlbedo(0, 4, &entry, 1, &sentinel, 0, 1, kGIMetaAlbedo, true, nullptr));
    EXPECT_FALSE(RenderGIEmission(4, -2, &entry, 1, &sentinel, 0, 1, kGIMetaRealtimeEmission, true, nullptr));
    EXPECT_EQ(sentinel, 0xdeadbeef);
    std::vector<uint32_t> out(16, 0xdeadbeef);
    // With a valid size the call succeeds although its one entry finds no renderer. The target is
    // cleared, and dilation has no covered texel to spread, so all 16 texels are zero.
    ASSERT_TRUE(RenderGIAlbedo(4, 4, &entry, 1, out.data(), 0, 1, kGIMetaAlbedo, true, nullptr));
    for (uint32_t texel : out)
        EXPECT_EQ(texel, 0u);
}
} // namespace gimetapass
} // namespace glestest
