// The realtime GI runtime on the OpenGL ES device on Mesa: a plane system
// written by the data builder's GI writer, lit by a flat sky and one point
// light through a meta-pass albedo, solved by the kit, uploaded, then drawn
// into a float target and read back; and the environment captured from a
// six-pass skybox on the device.

#include "Platform/GIKit/EnlightenSolver.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Math/ColorSpaceConversion.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDataStreams.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/GISignatures.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GI/SkyboxDrawing.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/VirtualFileSystem/FileEntry.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"
#include "tests/Runtime/GI/LightingTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/MesaCameraScene.h"
#include "tests/TestSupport/WrittenBuiltinShaders.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"
#include "tools/DataBuilder/GIDataWriter.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace glestest
{
namespace giruntimegles
{
// Runs the realtime GI runtime end to end on the device and compares the result with values worked
// out by hand. WritePlaneSystem puts a small system's files under this in-memory folder,
// MapAlbedoRenderer describes the same system in the lightmap settings, and the two are tied
// together by a pair of hashes. UpdateGIData then loads it, Frames steps the solver, and
// DrawIntoFloatTarget reads the uploaded atlas back as floats. The fixture supplies the managers
// the runtime works with, and they must be in place before it is initialised. A second test needs
// no system and captures only the sky.
const char* const kGIFolder = "mem:/Scenes/GI/Lit";
constexpr int32_t kPlaneSize = 4;
// Larger than the system, so that texels outside it can be checked for zero. Placed at (2, 4), the
// 4 x 4 system ends at (6, 8) and just fits.
constexpr int32_t kAtlasSize = 8;

// The file name is made from the hash and an extension derived from the tag. A failed open ends
// only this function, as ASSERT_TRUE returns from the function it stands in; the caller goes on
// with the next file.
void PutPlaneFile(const Hash128& hash, const char* tag, const std::vector<uint8_t>& bytes)
{
    const std::string path =
        std::string(kGIFolder) + "/" + MakeGIFileName(hash, MakeGIDataExtension(tag, -1).c_str()).c_str();
    FileAccessor file;
    ASSERT_TRUE(file.Open(path.c_str(), kFilePermissionWrite, 0)) << path;
    uint64_t written = 0;
    file.Write(bytes.size(), bytes.data(), &written);
    file.Close();
}

// A 4 x 4 plane system at height 0, normals up, one cluster whose albedo is
// the meta pass's texel 0, one sample per output texel.
void WritePlaneSystem(const Hash128& dataHash, const Hash128& kitHash)
{
    gidata::InputWorkspaceDesc iws;
    // The kit hash is the identity stored inside the data, while dataHash only names the files.
    // MapAlbedoRenderer must be given the same pair.
    iws.system = {kitHash.u64[0], kitHash.u64[1]};
    for (int32_t i = 0; i < kPlaneSize * kPlaneSize; ++i)
    {
        // Position, then normal. The integer division gives the row, so i = 6 becomes x = 2, z =
        // 1. Samples run from 0 to 3 on both axes, and the expected direct light is later computed
        // from these same positions.
        iws.samples.push_back({float(i % kPlaneSize), 0.0f, float(i / kPlaneSize), 0.0f, 1.0f, 0.0f});
        iws.sampleClusters.push_back(0);
    }
    iws.clusterBounds.push_back({0, 0, 0, float(kPlaneSize), 0, float(kPlaneSize)});
    iws.clusterSampleCounts.push_back(uint32_t(kPlaneSize * kPlaneSize));
    PutPlaneFile(dataHash, "iws", gidata::WriteInputWorkspace(iws));
    PutPlaneFile(dataHash, "vis", gidata::WriteVisibilityData({1, 2, 3, 4}));
    gidata::SystemCoreDesc core;
    core.system = iws.system;
    core.outputWidth = kPlaneSize;
    core.outputHeight = kPlaneSize;
    core.numSamples = kPlaneSize * kPlaneSize;
    for (int32_t i = 0; i < kPlaneSize * kPlaneSize; ++i)
        core.texelSamples.push_back(i);
    PutPlaneFile(dataHash, "rsc", gidata::WriteSystemCore(core));
    const size_t texels = size_t(kPlaneSize * kPlaneSize);
    PutPlaneFile(dataHash, "rgb", gidata::WriteRGBXTexture(kPlaneSize, kPlaneSize, std::vector<uint32_t>(texels, 0)));
    PutPlaneFile(dataHash, "ecm", gidata::WriteFloatBuffer(kPlaneSize, kPlaneSize, std::vector<float>(texels, 0.0f)));
    gidata::MaterialDataDesc material;
    material.albedoWidth = uint32_t(kPlaneSize);
    material.albedoHeight = uint32_t(kPlaneSize);
    // The one cluster takes its albedo from texel 0 with full weight. The irradiance test relies
    // on this when it reads only the first texel of its own meta pass.
    material.clusterTexels = {0};
    material.clusterWeights = {1.0f};
    PutPlaneFile(dataHash, "caw", gidata::WriteMaterialData(material));
}

class MesaGIRuntimeTest : public MesaCameraSceneTest
{
protected:
    // The order matters: colour space and shaders first, then file system, light manager and
    // settings, and the runtime last, since it is initialised against all of them.
    void SetUp() override
    {
        MesaCameraSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        static const bool started = []
        {
            ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
            return true;
        }();
        (void)started;
        ClassImplementation::Find(&TypeRecords::RenderTexture)->initializeHook();
        RenderTexture::InitializeSurfaceOwnerMap();
        CreateRenderTextureManager();
        m_ColorSpace.Set(1);
        LoadBuiltinBlitCopy();
        m_Meta = &LoadShader(std::string(TestDataFolder()) + "/../../Content/Shaders/Test", "GIMeta.shader");

        m_Lightmaps = NewTestObject<LightmapSettings>();
        m_Render = NewTestObject<RenderSettings>();
        m_Graphics = NewTestObject<GraphicsSettings>();
        // Takes down any runtime still standing before the managers under it are replaced.
        CleanupEnlightenRuntime();
        CreateFileSystem();
        // Mounted so that paths under kGIFolder resolve to memory; the files are written and
        // loaded without touching a disk.
        GetFileSystem()->Mount(GetFileSystem()->GetMemoryHandler());
        CreateLightManager();
        SetGameManager(kManagerLightmapSettings, m_Lightmaps);
        // Flat ambient gives the solver one sky colour for all directions, which keeps the
        // expected value a short formula. The skybox test changes the mode afterwards.
        m_Render->m_AmbientMode = kAmbientFlat;
        m_Render->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
        SetGameManager(kManagerRenderSettings, m_Render);
        SetGameManager(kManagerGraphicsSettings, m_Graphics);
        m_Lightmaps->GetGISettings().m_EnableRealtimeLightmaps = true;
        m_Lightmaps->GetGISettings().m_EnableBakedLightmaps = false;
        m_Lightmaps->SetLightmapsMode(0);
        m_SlotBefore = GetPlayerLoopTable().slots[kPlayerLoopSlotGIUpdate];
        // The player loop's slot is emptied for the test and gets its former function back in
        // DestroySceneObjects. Tests step the runtime themselves through Frames.
        GetPlayerLoopTable().slots[kPlayerLoopSlotGIUpdate] = nullptr;
        InitializeEnlightenRuntime();
        // Fired by hand, and after the runtime's initialisation, because a handler registered
        // there would miss an earlier call.
        EngineCallbacks::Get().graphicsCapabilitiesKnown.Invoke();
        m_Runtime = GetEnlightenRuntimeManager();
        ASSERT_NE(m_Runtime, nullptr);
        m_Runtime->SetProcessorCount(4);
    }

    // Before the scene's objects go: the runtime owns atlas textures.
    void DestroySceneObjects() override
    {
        // The light goes first, while the runtime and the light manager both still exist.
        m_Light.reset();
        CleanupEnlightenRuntime();
        // Put back after the cleanup, so that nothing the cleanup does to the slot can undo it.
        GetPlayerLoopTable().slots[kPlayerLoopSlotGIUpdate] = m_SlotBefore;
        // These three come from NewTestObject and are held by plain pointers, so they are
        // destroyed here by hand, unlike the objects made with MakeObject.
        for (Object* object : std::vector<Object*>{m_Lightmaps, m_Render, m_Graphics})
            DestroySingleObject(object);
        SetGameManager(kManagerLightmapSettings, nullptr);
        SetGameManager(kManagerRenderSettings, nullptr);
        SetGameManager(kManagerGraphicsSettings, nullptr);
        DestroyLightManager();
        GetFileSystem()->Unmount(GetFileSystem()->GetMemoryHandler());
        ReleaseSkyBuffers();
        RenderTexture::SetActive(nullptr, 0, -1, 0, kRTSetNoAutoResolve);
        if (Material* copy = GetBlitCopyMaterial(false))
            DestroySingleObject(copy);
        SetGameManager(kManagerScriptMapper, nullptr);
        DestroyRenderTextureManager();
    }
    void AfterShaderRuntimeStopped() override { RenderTexture::CleanupSurfaceOwnerMap(); }

    // Returns a reference, so there is no null to signal failure. A description that cannot be
    // written fails the test but still yields a Shader object, and the caller carries on.
    Shader& LoadShader(const std::string& folder, const char* description)
    {
        WrittenShader written;
        std::string error;
        EXPECT_TRUE(WriteShaderDescription(folder, description, 0, written, error)) << error;
        Shader& shader = MakeObject<Shader>();
        ReadWrittenShader(written, shader);
        return shader;
    }

    // Registers a script mapper holding just Hidden/BlitCopy, the copy shader DrawIntoFloatTarget
    // depends on, out of all the built-in shaders written.
    void LoadBuiltinBlitCopy()
    {
        std::vector<WrittenShader> shaders;
        std::string error;
        ASSERT_TRUE(CopyWrittenBuiltinShaders(shaders, error)) << error;
        ScriptMapper& mapper = MakeObject<ScriptMapper>();
        SetGameManager(kManagerScriptMapper, &mapper);
        for (const WrittenShader& written : shaders)
            if (written.name == "Hidden/BlitCopy")
            {
                Shader& shader = MakeObject<Shader>();
                ReadWrittenShader(written, shader);
                mapper.AddShader(shader, core::string(written.name.c_str()));
            }
    }

    // A quad whose realtime lightmap UVs cover the whole system, in the
    // albedo colour, mapped as the system's one renderer.
    void MapAlbedoRenderer(const ColorRGBAf& albedo, const Hash128& dataHash, const Hash128& kitHash)
    {
        Material& material = MakeObject<Material>();
        material.SetShader(m_Meta);
        FastPropertyName color, emissionColor, mainTex;
        color.Init("_Color");
        emissionColor.Init("_EmissionColor");
        mainTex.Init("_MainTex");
        material.SetColor(color, albedo);
        // Black emission leaves the sky and the point light as the only sources in the solved
        // result.
        material.SetColor(emissionColor, ColorRGBAf(0, 0, 0, 1));
        material.SetLightmapFlags(1);
        Texture2D& white = MakeObject<Texture2D>();
        white.InitTexture(1, 1, kTexFormatRGBA32, 0, 1, -1, 0);
        white.UnshareTextureData();
        std::memset(white.GetTextureData()->GetDataPtr(), 255, 4);
        white.UpdateImageDataDontTouchMipmap();
        material.SetTexture(mainTex, &white);
        MeshRenderer& renderer = MakeQuadRenderer("lit plane", -1, -1, 1, 1, 0, ColorRGBAf(1, 1, 1, 1), material);
        Mesh& mesh = *renderer.GetCachedMesh();
        // One array serves both channels. It spans the full unit square, so the quad fills all of
        // the system's albedo texels, texel 0 included.
        const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
        mesh.SetUv(0, uv, 2, 4);
        mesh.SetUv(2, uv, 2, 4);

        EnlightenSceneMapping& mapping = m_Lightmaps->GetEnlightenSceneMapping();
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = kAtlasSize;
        atlas.atlasHash = Hash128(0xA71A5, 1);
        atlas.firstSystemId = 0;
        mapping.GetSystemAtlases().push_back(atlas);
        EnlightenSystemInformation system;
        system.atlasIndex = 0;
        // The system's corner in the atlas. With a size of 4 it takes columns 2 to 5 and rows 4 to
        // 7, the rectangle the readback is checked against.
        system.atlasOffsetX = 2;
        system.atlasOffsetY = 4;
        // These must match what WritePlaneSystem wrote: kitHash is stored in the system's data and
        // dataHash is in the file names.
        system.inputSystemHash = kitHash;
        system.radiositySystemHash = dataHash;
        // A range into the renderer list: one record, starting at index 0, which is the record
        // pushed below.
        system.rendererIndex = 0;
        system.rendererSize = 1;
        mapping.GetSystems().push_back(system);
        EnlightenRendererInformation record;
        record.renderer.SetInstanceID(renderer.GetInstanceID());
        record.dynamicLightmapSTInSystem = Vector4f(1, 1, 0, 0);
        record.systemId = 0;
        mapping.GetRenderers().push_back(record);
        // Built last, because the map is derived from the records and one added later would not be
        // in it.
        mapping.BuildRendererIndexMap();
    }

    // Frames until the worker has caught up with each.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            m_Runtime->Update();
            if (m_Runtime->GetUpdateManager() != nullptr)
                m_Runtime->GetUpdateManager()->Flush();
        }
    }

    // The texture drawn into a float target of its size with the engine's
    // copy, read back: four floats per texel, bottom row first.
    std::vector<float> DrawIntoFloatTarget(Texture& texture, int32_t width, int32_t height)
    {
        RenderTexture& target = MakeObject<RenderTexture>();
        target.SetName("GI readback");
        target.SetWidth(width);
        target.SetHeight(height);
        target.SetColorFormat(kRTFormatARGBFloat);
        target.SetDepthFormat(kDepthFormatNone);
        EXPECT_TRUE(target.Create());
        m_Device->BeginFrame();
        ShaderPassContext context;
        ImageFilters::Blit(context, &texture, &target);
        // The readback takes the active target, so the target is bound again after the blit and
        // let go before the frame ends.
        RenderTexture::SetActive(&target);
        ::Image image(width, height, kTexFormatRGBAFloat);
        EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, width, height, 0, 0));
        RenderTexture::SetActive(nullptr);
        m_Device->EndFrame();
        std::vector<float> texels(size_t(width) * size_t(height) * 4);
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(&texels[size_t(y) * size_t(width) * 4], image.GetRowPtr(y), size_t(width) * 16);
        return texels;
    }

    Shader* m_Meta = nullptr;
    TestColorSpace m_ColorSpace;
    LightmapSettings* m_Lightmaps = nullptr;
    RenderSettings* m_Render = nullptr;
    GraphicsSettings* m_Graphics = nullptr;
    // Borrowed from the global runtime and no longer valid once CleanupEnlightenRuntime has run.
    EnlightenRuntimeManager* m_Runtime = nullptr;
    std::unique_ptr<Light> m_Light;
    PlayerLoopFunction m_SlotBefore = nullptr;
};

// The bounce converges to (a b (direct + sky)) / (1 - a b) for the one
// cluster; each texel shows the sky plus that, through RGB9e5.
TEST_F(MesaGIRuntimeTest, TheUploadedIrradianceDrawnIntoAFloatTargetIsTheSolvedBounce)
{
    ASSERT_TRUE(GetGraphicsCaps().supportsTextureFormat[kTexFormatRGB9e5Float]) << "Mesa samples RGB9e5";
    ASSERT_TRUE(GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBFloat]);
    const Hash128 dataHash(0x51, 0x52), kitHash(0x61, 0x62);
    WritePlaneSystem(dataHash, kitHash);
    // White survives the meta pass's sRGB write exactly; half the bounce
    // converges within the frames.
    MapAlbedoRenderer(ColorRGBAf(1, 1, 1, 1), dataHash, kitHash);
    m_Lightmaps->GetGISettings().m_BounceScale = 0.5f;
    // Above the centre of the samples, which run from 0 to 3 on x and z, so the 16 samples share
    // only three different distances.
    const Vector3f lightPosition(1.5f, 2.0f, 1.5f);
    m_Light = std::make_unique<Light>(kMemDefault, 91, nullptr);
    SharedLightData& data = m_Light->GetWritableLightData();
    data.type = kLightPoint;
    data.localToWorld.SetTranslate(lightPosition);
    // The light's data is complete before Precalc, which works from it, and the light is enabled
    // only after that.
    m_Light->Precalc();
    m_Light->SetEnabled(true);

    // The files and the mapping must both exist by now. The count below confirms that the system
    // was really added, so a loading problem shows here and not as a wrong colour.
    m_Runtime->UpdateGIData(kGIFolder);
    ASSERT_EQ(m_Runtime->GetAddedSystemCount(), 1u);
    // If a frame adds one more bounce, the missing part shrinks by albedo times bounce scale, at
    // most 0.5, each time. After 40 frames it is around 1e-12 of the start.
    Frames(40);
    ASSERT_TRUE(m_Runtime->AreAllOutputsReady());

    // What the solver must have reached, from the scene's values.
    const float* falloff = m_Runtime->GetLightFalloffTable()->GetData();
    const float range = m_Light->GetLightData().range;
    double direct = 0.0;
    for (int32_t i = 0; i < kPlaneSize * kPlaneSize; ++i)
    {
        const Vector3f toLight = lightPosition - Vector3f(float(i % kPlaneSize), 0.0f, float(i / kPlaneSize));
        const float distance = Magnitude(toLight);
        const float ratio = distance / range;
        // Falloff times the cosine to the normal. The normal is straight up, so the cosine is
        // height over distance: the nearest samples are about 2.12 away, giving 2 / 2.12 = 0.94.
        // The table is indexed by the squared ratio of distance to range.
        direct += double(Enlighten::SampleLightFalloff(falloff, ratio * ratio) * (toLight.y / distance));
    }
    // A plain mean, as the cluster holds a single value and its 16 samples count equally.
    direct /= double(kPlaneSize * kPlaneSize);
    const float sky = GammaToLinearSpace(0.5f);
    // The albedo the meta pass hands the kit (its output is clamped below 1).
    GIMetaRendererEntry entry;
    entry.instanceID = m_Lightmaps->GetEnlightenSceneMapping().GetRenderers()[0].renderer.GetInstanceID();
    entry.scaleOffset = Vector4f(1, 1, 0, 0);
    std::vector<uint32_t> meta(size_t(kPlaneSize * kPlaneSize));
    // Drawn at 8 x 8 and reduced once to the 4 x 4 that meta has room for, with one texel of
    // dilation.
    ASSERT_TRUE(RenderGIAlbedo(kPlaneSize * 2, kPlaneSize * 2, &entry, 1, meta.data(), 1, 1, kGIMetaAlbedo, true,
                               nullptr));
    const float albedo = float(meta[0] & 0xFFu) / 255.0f;
    // Guards the test itself: with an albedo of 0 the bounce term would vanish, and the sky alone
    // would satisfy the formula.
    ASSERT_GT(albedo, 0.9f);
    const float bounce = m_Runtime->GetWorkerProperties().bounceScale;
    ASSERT_FLOAT_EQ(bounce, 0.5f);
    const float scale = m_Runtime->GetWorkerProperties().indirectOutputScale;
    const float ab = albedo * bounce;
    // The bounce B solves B = ab * (direct + sky + B), which needs ab below 1. With ab = 0.5,
    // direct = 0.2 and sky = 0.214, B is 0.5 * 0.414 / 0.5 = 0.414, and a texel shows 0.628 before
    // the output scale.
    const float expected = (sky + ab * (float(direct) + sky) / (1.0f - ab)) * scale;
    ASSERT_GT(direct, 0.05) << "the light reaches the plane";

    Texture2D* irradiance = m_Runtime->GetSystemTexture(dataHash, 0);
    ASSERT_NE(irradiance, nullptr);
    // The texture is the whole atlas and not just the system's 4 x 4 part.
    ASSERT_EQ(irradiance->GetDataWidth(), kAtlasSize);
    const std::vector<float> read = DrawIntoFloatTarget(*irradiance, kAtlasSize, kAtlasSize);
    // RGB9e5 keeps 9 bits of mantissa under the largest channel's exponent.
    const float tolerance = expected / 256.0f + 1e-4f;
    for (int32_t y = 0; y < kAtlasSize; ++y)
        for (int32_t x = 0; x < kAtlasSize; ++x)
        {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const float* texel = &read[(size_t(y) * kAtlasSize + size_t(x)) * 4];
            // Texels outside the rectangle must read zero, which also catches a system uploaded at
            // the wrong offset.
            const bool inside = x >= 2 && x < 2 + kPlaneSize && y >= 4 && y < 4 + kPlaneSize;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(texel[c], inside ? expected : 0.0f, tolerance) << c;
        }
}

// Faces +X, -X, +Y, -Y, +Z, -Z of the cube from the skybox's six passes
// (+Z red, -Z green, +X blue, -X yellow, +Y magenta, -Y cyan).
TEST_F(MesaGIRuntimeTest, ASixPassSkyboxCapturedOnTheDeviceGivesEachFaceItsColour)
{
    Shader& shader = LoadShader(std::string(TestDataFolder()) + "/skybox", "SkyboxSixColors.shader");
    Material& sky = MakeObject<Material>();
    sky.SetShader(&shader);
    // Checks that the shader really counts as six-sided, so that the capture below exercises that
    // path.
    ASSERT_TRUE(UsesSixSidedSkybox(sky));
    m_Render->m_AmbientMode = kAmbientSkybox;
    m_Render->m_AmbientIntensity = 1.0f;
    m_Render->m_SkyboxMaterial.instanceID = sky.GetInstanceID();

    constexpr int32_t kResolution = 4;
    // Filled with -1, a value no expected channel has, so a face that is never written cannot
    // pass.
    std::vector<float> cube(size_t(6 * kResolution * kResolution * 4), -1.0f);
    ASSERT_TRUE(RenderGIEnvironment(kResolution, cube.data()));
    // Indexed by cube face, not by skybox pass: +X blue, -X yellow, +Y magenta, -Y cyan, +Z red,
    // -Z green. Six distinct colours make swapped faces show up.
    const float colours[6][3] = {{0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 0, 0}, {0, 1, 0}};
    for (int face = 0; face < 6; ++face)
        for (int32_t texel = 0; texel < kResolution * kResolution; ++texel)
        {
            // Faces follow one another with 16 texels of 4 floats each, so face 2, texel 5 starts
            // at (2 * 16 + 5) * 4 = 148.
            const float* value = &cube[(size_t(face) * kResolution * kResolution + size_t(texel)) * 4];
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(value[c], colours[face][c], 1e-3f) << "face " << face << " texel " << texel << " channel " << c;
            EXPECT_EQ(value[3], 1.0f);
        }
    // The settings refer to the material by instance ID, which is cleared before teardown destroys
    // the scene's objects.
    m_Render->m_SkyboxMaterial.instanceID = 0;
}
} // namespace giruntimegles
} // namespace glestest
