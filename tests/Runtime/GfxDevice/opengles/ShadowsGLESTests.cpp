// Shadows drawn headless on the OpenGL ES device on Mesa through the camera
// and the forward loop: a caster quad in front of a receiver quad under a
// directional light, the receiver sampling the shadow map with a compare
// sampler.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/ForwardLoopShadows.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GI/Light.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/MesaCameraScene.h"
#include "tests/Runtime/GfxDevice/opengles/MesaSceneObjects.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace glestest
{
namespace shadows
{
// Adds to the camera scene the managers, quality level, shadow service and receiver shader that a
// shadowed frame needs, and takes them down in reverse order. A test then makes a camera, one
// light and two quads, renders a single frame and probes its pixels.
class MesaShadowsTest : public MesaCameraSceneTest
{
protected:
    void SetUp() override
    {
        MesaCameraSceneTest::SetUp();
        // A skipped or failed base set-up leaves nothing to build on; the member pointers then
        // stay null.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The class hook and the surface owner map come before the render texture manager. The map
        // is released separately, in AfterShaderRuntimeStopped.
        ClassImplementation::Find(&TypeRecords::RenderTexture)->initializeHook();
        RenderTexture::InitializeSurfaceOwnerMap();
        CreateRenderTextureManager();
        m_Graphics = &MakeObject<GraphicsSettings>();
        SetGameManager(kManagerGraphicsSettings, m_Graphics);
        // Forward rendering; cascades off: the map is sampled directly.
        for (int32_t tier = 0; tier < 3; ++tier)
        {
            // The three tiers get equal settings, so the result does not depend on which of them
            // the device is given.
            m_Graphics->GetTierSettings(tier).renderingPath = 1;
            m_Graphics->GetTierSettings(tier).useCascadedShadowMaps = false;
        }
        m_Quality = &MakeObject<QualitySettings>();
        // Leaves exactly one quality level, so index 0 is the current one and the values below are
        // those the frame uses.
        m_Quality->GetLevels().assign(1, QualitySetting());
        m_Quality->GetLevels()[0].shadows = 1;
        // Beyond the camera's far plane of 30, so the shadow distance cuts off nothing that the
        // camera can see.
        m_Quality->GetLevels()[0].shadowDistance = 40.0f;
        m_Quality->GetLevels()[0].shadowResolution = 3;
        m_Quality->GetLevels()[0].pixelLightCount = 4;
        m_Quality->SetCurrentIndex(0);
        SetGameManager(kManagerQualitySettings, m_Quality);
        m_Build = &MakeObject<BuildSettings>();
        m_Build->hasShadows = true;
        m_Build->hasLocalLightShadows = true;
        SetGameManager(kManagerBuildSettings, m_Build);
        CreateLightManager();
        SetForwardShadowService(&GetEngineForwardShadowService());
        // Null if the description could not be built; the failure is already recorded then, and a
        // test that uses the shader asserts on it first.
        m_Receiver = LoadTestShader("ShadowReceiver.shader");
    }

    // Undoes SetUp from the last step back: the shadow service is unhooked first, and the light
    // goes while its manager still exists.
    void DestroySceneObjects() override
    {
        SetForwardShadowService(nullptr);
        m_Light.reset();
        DestroyLightManager();
        // Leaves no render texture as the active target when the render texture manager is
        // destroyed.
        RenderTexture::SetActive(nullptr, 0, -1, 0, kRTSetNoAutoResolve);
        SetGameManager(kManagerBuildSettings, nullptr);
        SetGameManager(kManagerQualitySettings, nullptr);
        SetGameManager(kManagerGraphicsSettings, nullptr);
        DestroyRenderTextureManager();
    }
    void AfterShaderRuntimeStopped() override { RenderTexture::CleanupSurfaceOwnerMap(); }

    // Builds the description in memory, then reads the written result into a new Shader object. On
    // error it records a failure and returns null, so callers must test the result.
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

    // Makes a new material on each call, so caster and receiver do not share one. A null shader
    // quietly selects m_Receiver, which is why tests with their own shader assert that it loaded
    // before they come here.
    Material& ReceiverMaterial(Shader* shader = nullptr)
    {
        Material& material = MakeObject<Material>();
        material.SetShader(shader != nullptr ? shader : m_Receiver);
        return material;
    }

    // Sets up the light by writing its matrices directly, without a transform. A second call
    // destroys the earlier light, and the returned reference is valid only until then or until the
    // scene is torn down.
    Light& MakeLight(int32_t type, const Vector3f& position, const Vector3f& forward)
    {
        m_Light = std::make_unique<Light>(kMemDefault, -176, nullptr);
        SharedLightData& data = m_Light->GetWritableLightData();
        data.type = type;
        data.shadows.type = kShadowHard;
        data.shadows.strength = 1.0f;
        // Reaches the whole receiver from the local lights' position (-6, 0, -5): the farthest
        // corner (12, 8, 5) is about 22 away.
        data.range = 30.0f;
        data.spotAngle = 90.0f;
        data.renderMode = kLightRenderImportant;
        const Vector3f z = Normalize(forward);
        // Builds the axes from world up, so forward must not be vertical, where the cross product
        // is zero. For forward (1, 0, 1), z is (0.71, 0, 0.71), x is (0.71, 0, -0.71) and y comes
        // out as (0, 1, 0).
        const Vector3f x = Normalize(Cross(Vector3f(0, 1, 0), z));
        data.localToWorld.SetPositionAndAxes(position, x, Cross(z, x), z);
        // Both matrices are stored, so the inverse has to be renewed whenever localToWorld is
        // written.
        Matrix4x4f::InvertAffine(data.localToWorld, data.worldToLocal);
        // Runs after the fields above are filled in and before the light is enabled, so derived
        // values match them.
        m_Light->Precalc();
        m_Light->SetEnabled(true);
        return *m_Light;
    }

    // A perspective camera at z = -10 looking along +z.
    Camera& MakePerspectiveCamera()
    {
        Camera& camera = MakeOrthographicCamera("camera", ColorRGBAf(0, 0, 0, 1));
        // The shared helper makes an orthographic camera; it is switched to perspective here, and
        // the field of view and planes are set to suit.
        camera.SetOrthographic(false);
        camera.SetFov(60.0f);
        camera.SetNear(1.0f);
        camera.SetFar(30.0f);
        return camera;
    }

    Image Render(Camera& camera)
    {
        m_Device->BeginFrame();
        camera.StandaloneRender(kRenderFlagSetViewport, nullptr, core::string(),
                                Camera::DefaultPerformRenderFunction::Instance());
        return ReadFrame();
    }

    // Call this last in a test: it looks at failures recorded so far. The environment variable
    // keeps the frames of passing tests too.
    static void KeepFrameOnFailure(const char* name, const Image& image)
    {
        if (::testing::Test::HasFailure() || std::getenv("CORVA_KEEP_FRAMES") != nullptr)
            WritePNG(::testing::TempDir() + name, image);
    }

    GraphicsSettings* m_Graphics = nullptr;
    QualitySettings* m_Quality = nullptr;
    BuildSettings* m_Build = nullptr;
    Shader* m_Receiver = nullptr;
    // Made without MakeObject, so it is owned here, unlike the raw pointers above. There is at
    // most one light at a time.
    std::unique_ptr<Light> m_Light;
};

TEST_F(MesaShadowsTest, ADirectionalLightsCasterDarkensTheReceiverBehindIt)
{
    ASSERT_NE(nullptr, m_Receiver);
    Camera& camera = MakePerspectiveCamera();
    // The light runs along +x and +z: the caster's shadow on the receiver 5
    // behind it lies 5 to the right, x 3 to 5.
    MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(1, 0, 1));
    MakeQuadRenderer("caster", -2.0f, -1.0f, 0.0f, 1.0f, 0.0f, ColorRGBAf(1, 1, 1, 1), ReceiverMaterial());
    MeshRenderer& receiver =
        MakeQuadRenderer("receiver", -12.0f, -8.0f, 12.0f, 8.0f, 5.0f, ColorRGBAf(1, 1, 1, 1), ReceiverMaterial());
    // Keeps the receiver out of the shadow map, so only the quad in front can darken it.
    receiver.SetCastShadows(0);
    receiver.AfterLoad(0);
    // Column 47 is (47 - 32) * 0.27 = 4.1 right of the centre, inside the shadow's 3 to 5. Row 50
    // is 4.9 from the centre, well past the caster's half height of 1. A shadowed pixel of 64 is a
    // quarter of the lit 255.
    const Image image = Render(camera);
    // At 15 from the camera a pixel is 0.27 wide; the shadow spans columns
    // 43 to 50, the caster (10 away) columns 21 to 31.
    ExpectProbes(image,
                 {
                     {"the receiver, lit", 10, 32, {255, 255, 255, 255}},
                     {"the receiver in the caster's shadow", 47, 32, {64, 64, 64, 255}},
                     {"the receiver right of the shadow", 58, 32, {255, 255, 255, 255}},
                     {"the receiver above the shadow", 47, 50, {255, 255, 255, 255}},
                     {"the caster, lit", 26, 32, {255, 255, 255, 255}},
                 },
                 4);
    KeepFrameOnFailure("Shadows-directional.png", image);
}

TEST_F(MesaShadowsTest, ASpotLightsCasterDarkensTheReceiverInItsCone)
{
    Shader* added = LoadTestShader("ShadowReceiverAdd.shader");
    ASSERT_NE(nullptr, added);
    Camera& camera = MakePerspectiveCamera();
    // From (-6, 0, -5) through the caster (x -2 to 0 at z 0) the shadow
    // falls on x 2 to 6, y -2 to 2 of the receiver.
    MakeLight(kLightSpot, Vector3f(-6, 0, -5), Vector3f(1, 0, 1));
    // The receiver is 10 in front of the light in z and the caster 5, so offsets from the light
    // double: the edges at x -2 and 0 are 4 and 6 from x -6, grow to 8 and 12, and land at 2 and
    // 6.
    MakeQuadRenderer("caster", -2.0f, -1.0f, 0.0f, 1.0f, 0.0f, ColorRGBAf(1, 1, 1, 1), ReceiverMaterial(added));
    MeshRenderer& receiver = MakeQuadRenderer("receiver", -12.0f, -8.0f, 12.0f, 8.0f, 5.0f, ColorRGBAf(1, 1, 1, 1),
                                              ReceiverMaterial(added));
    receiver.SetCastShadows(0);
    receiver.AfterLoad(0);
    // The shadow's x 2 to 6 covers about columns 39 to 54, and the caster itself ends at column
    // 32. Column 36 is the lit strip between them, and column 58, at x 7, is just past the shadow
    // and still inside the cone.
    const Image image = Render(camera);
    ExpectProbes(image,
                 {
                     {"the receiver in the cone, lit", 36, 32, {255, 255, 255, 255}},
                     {"the receiver in the caster's shadow", 47, 32, {64, 64, 64, 255}},
                     {"the receiver right of the shadow", 58, 32, {255, 255, 255, 255}},
                 },
                 4);
    KeepFrameOnFailure("Shadows-spot.png", image);
}
TEST_F(MesaShadowsTest, APointLightsCasterDarkensTheReceiverThroughItsCubeMap)
{
    Shader* cube = LoadTestShader("ShadowReceiverCube.shader");
    ASSERT_NE(nullptr, cube);
    Camera& camera = MakePerspectiveCamera();
    // As the spot: the shadow falls on x 2 to 6, y -2 to 2 of the receiver.
    MakeLight(kLightPoint, Vector3f(-6, 0, -5), Vector3f(1, 0, 1));
    MakeQuadRenderer("caster", -2.0f, -1.0f, 0.0f, 1.0f, 0.0f, ColorRGBAf(1, 1, 1, 1), ReceiverMaterial(cube));
    MeshRenderer& receiver = MakeQuadRenderer("receiver", -12.0f, -8.0f, 12.0f, 8.0f, 5.0f, ColorRGBAf(1, 1, 1, 1),
                                              ReceiverMaterial(cube));
    receiver.SetCastShadows(0);
    receiver.AfterLoad(0);
    // From the light the shadow lies 8 to 12 along +x and 10 along +z, so the larger axis changes
    // at x 4, inside the shadow. The probes at column 8 and row 12 look about 6.5 left and 5.4
    // below the centre, away from the shadow.
    const Image image = Render(camera);
    ExpectProbes(image,
                 {
                     {"the receiver, lit", 36, 32, {255, 255, 255, 255}},
                     {"the receiver in the caster's shadow", 47, 32, {64, 64, 64, 255}},
                     {"the receiver right of the shadow", 58, 32, {255, 255, 255, 255}},
                     {"the receiver left of the caster", 8, 32, {255, 255, 255, 255}},
                     {"the receiver below the shadow", 47, 12, {255, 255, 255, 255}},
                 },
                 4);
    KeepFrameOnFailure("Shadows-point.png", image);
}
TEST_F(MesaShadowsTest, ADirectionalLightsCascadeIsCollectedOnScreenAndReadByTheReceivers)
{
    Shader* screen = LoadTestShader("ShadowReceiverScreen.shader");
    Shader* collector = LoadBuiltinShader(m_Objects, "Hidden/Internal-ScreenSpaceShadows");
    ASSERT_NE(nullptr, screen);
    ASSERT_NE(nullptr, collector);
    // The settings name the collector by instance id, not by pointer, so the shader object has to
    // stay alive until the frame is rendered.
    m_Graphics->m_ScreenSpaceShadows.m_Shader.instanceID = collector->GetInstanceID();
    m_Graphics->m_ScreenSpaceShadows.m_Mode = 1;
    // Reverses the choice made in SetUp, again for the three tiers alike, and has to happen before
    // the render.
    for (int32_t tier = 0; tier < 3; ++tier)
        m_Graphics->GetTierSettings(tier).useCascadedShadowMaps = true;
    m_Quality->GetLevels()[0].shadowCascades = 1;
    Camera& camera = MakePerspectiveCamera();
    // The collector reads the camera's depth.
    camera.SetDepthTextureMode(1);
    MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(1, 0, 1));
    MakeQuadRenderer("caster", -2.0f, -1.0f, 0.0f, 1.0f, 0.0f, ColorRGBAf(1, 1, 1, 1), ReceiverMaterial(screen));
    MeshRenderer& receiver = MakeQuadRenderer("receiver", -12.0f, -8.0f, 12.0f, 8.0f, 5.0f, ColorRGBAf(1, 1, 1, 1),
                                              ReceiverMaterial(screen));
    receiver.SetCastShadows(0);
    receiver.AfterLoad(0);
    // Light, quads and probes equal those of the directly sampled directional test, so both routes
    // must give the same picture.
    const Image image = Render(camera);
    ExpectProbes(image,
                 {
                     {"the receiver, lit", 10, 32, {255, 255, 255, 255}},
                     {"the receiver in the caster's shadow", 47, 32, {64, 64, 64, 255}},
                     {"the receiver right of the shadow", 58, 32, {255, 255, 255, 255}},
                     {"the receiver above the shadow", 47, 50, {255, 255, 255, 255}},
                     {"the caster, lit", 26, 32, {255, 255, 255, 255}},
                 },
                 4);
    KeepFrameOnFailure("Shadows-screenspace.png", image);
}
} // namespace shadows
} // namespace glestest
