// A camera's depth texture and depth-and-normals texture drawn headless on
// the OpenGL ES device on Mesa through the camera's depth passes, each copied
// out by a test shader drawn over the frame; and a GUI text drawn over a
// scene by the camera's GUI layer, against a reference image.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/MesaCameraScene.h"
#include "tests/Runtime/GfxDevice/opengles/MesaSceneObjects.h"
#include "tests/Runtime/GfxDevice/opengles/MesaTextFont.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace glestest
{
namespace depthtextures
{
constexpr float kNear = 1.0f;
constexpr float kFar = 21.0f;
// The camera at z = -10: the quads at these depths are 10 and 15 away.
constexpr float kNearQuadZ = 0.0f;
constexpr float kFarQuadZ = 5.0f;

// Adds to the camera scene what the depth passes and the GUI layer rely on: class hooks, the
// render texture manager and a graphics settings object. What SetUp starts is undone in two steps,
// most of it in DestroySceneObjects and the surface owner map in AfterShaderRuntimeStopped.
class MesaDepthTexturesTest : public MesaCameraSceneTest
{
protected:
    void SetUp() override
    {
        MesaCameraSceneTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from there, so it is tested again
        // before anything is built on that fixture.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The initializer of a function's static runs once per process, so these two hooks aren't
        // repeated for later tests. The RenderTexture hook below runs for every test, along with
        // the owner map that is cleaned up after each.
        static const bool started = []
        {
            ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
            ClassImplementation::Find(&TypeRecords::TextRendering_Font)->initializeHook();
            return true;
        }();
        (void)started;
        ClassImplementation::Find(&TypeRecords::RenderTexture)->initializeHook();
        RenderTexture::InitializeSurfaceOwnerMap();
        CreateRenderTextureManager();
        GUILayer::InitializeClass();
        m_Graphics = &MakeObject<GraphicsSettings>();
        // Registering the object as the manager lets the tests change settings through m_Graphics;
        // DestroySceneObjects takes the registration back.
        SetGameManager(kManagerGraphicsSettings, m_Graphics);
        // The result is null if the shader can't be written, so a test asserts m_Caster before
        // MakeScene or MaterialOf dereferences it.
        m_Caster = LoadTestShader("DepthCaster.shader");
    }

    void DestroySceneObjects() override
    {
        // The active target goes back to the default one before the render texture manager is
        // destroyed, so no render texture is still active at that point.
        RenderTexture::SetActive(nullptr, 0, -1, 0, kRTSetNoAutoResolve);
        TextRendering::TextMeshGenerator::ClearCache();
        SetGameManager(kManagerGraphicsSettings, nullptr);
        DestroyRenderTextureManager();
        GUILayer::CleanupClass();
    }
    void AfterShaderRuntimeStopped() override { RenderTexture::CleanupSurfaceOwnerMap(); }

    // A shader of Content/Shaders/Test as the data builder writes it.
    Shader* LoadTestShader(const char* description)
    {
        // The path climbs two directories from the test data folder to reach the content shaders.
        // On an error the test is marked as failed but goes on with a null result, which callers
        // must check before use.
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

    Material& MaterialOf(Shader& shader)
    {
        // Each call makes a new material, so a colour set on one quad's material doesn't change
        // another quad that uses the same shader.
        Material& material = MakeObject<Material>();
        material.SetShader(&shader);
        return material;
    }

    // A perspective camera at z = -10 looking along +z.
    Camera& MakePerspectiveCamera(uint32_t depthTextureMode)
    {
        // Starts from the orthographic helper for the placement and clear colour, then replaces
        // the projection. The tests pass 1 as the mode for the depth texture and 2 for depth and
        // normals.
        Camera& camera = MakeOrthographicCamera("camera", ColorRGBAf(0, 0, 0, 1));
        camera.SetOrthographic(false);
        camera.SetFov(60.0f);
        camera.SetNear(kNear);
        camera.SetFar(kFar);
        camera.SetDepthTextureMode(depthTextureMode);
        return camera;
    }

    // Two caster quads facing the camera, the left half near and the right
    // half far, both above y = -2; the copy shader's quad over the view.
    void MakeScene(Shader& copy)
    {
        // The normal is in world space. Seen from a camera looking along +z it becomes (0, 0, 1)
        // in view space, which is the value the normals test decodes.
        const Vector3f towardsCamera(0.0f, 0.0f, -1.0f);
        MakeQuadRenderer("near", -8.0f, -2.0f, 0.0f, 8.0f, kNearQuadZ, ColorRGBAf(1, 1, 1, 1), MaterialOf(*m_Caster),
                         &towardsCamera);
        MakeQuadRenderer("far", 0.0f, -2.0f, 12.0f, 12.0f, kFarQuadZ, ColorRGBAf(1, 1, 1, 1), MaterialOf(*m_Caster),
                         &towardsCamera);
        // This quad is 5 units from the camera, where a 60 degree view reaches 5 * tan(30) = 2.89
        // to each side. Its half size of 4 therefore fills the frame, and the pixels read back
        // come from the copy shader.
        MakeQuadRenderer("copy", -4.0f, -4.0f, 4.0f, 4.0f, -5.0f, ColorRGBAf(1, 1, 1, 1), MaterialOf(copy));
    }

    Image Render(Camera& camera)
    {
        m_Device->BeginFrame();
        camera.StandaloneRender(kRenderFlagSetViewport, nullptr, core::string(),
                                Camera::DefaultPerformRenderFunction::Instance());
        return ReadFrame();
    }

    // The window depth, 0 to 1, of a point at that distance in front of the camera.
    static float ProjectedDepth(const Camera& camera, float distance)
    {
        // View space looks along -z, so the distance enters negated. Only the z and w rows are
        // needed, since in a symmetric projection x and y don't affect depth. The division by w
        // gives -1 to 1, and the last step maps that to 0 to 1.
        const Matrix4x4f& projection = camera.GetProjectionMatrix();
        const float z = projection.Get(2, 2) * -distance + projection.Get(2, 3);
        const float w = projection.Get(3, 2) * -distance + projection.Get(3, 3);
        return z / w * 0.5f + 0.5f;
    }

    // HasFailure looks at the running test so far, so call this after the expectations; a failure
    // reported later would not keep the frame.
    static void KeepFrameOnFailure(const char* name, const Image& image)
    {
        if (::testing::Test::HasFailure() || std::getenv("CORVA_KEEP_FRAMES") != nullptr)
            WritePNG(::testing::TempDir() + name, image);
    }

    GraphicsSettings* m_Graphics = nullptr;
    Shader* m_Caster = nullptr;
};

TEST_F(MesaDepthTexturesTest, TheDepthTextureHoldsEachQuadsProjectedDepth)
{
    Shader* copy = LoadTestShader("ShowDepth.shader");
    ASSERT_NE(nullptr, copy);
    ASSERT_NE(nullptr, m_Caster);
    Camera& camera = MakePerspectiveCamera(1);
    MakeScene(*copy);
    const Image image = Render(camera);

    // Pixel rows count from the bottom: row 4 lies below both quads.
    const struct
    {
        const char* where;
        int x, y;
        float depth;
    } probes[] = {
        {"the near quad", 16, 40, ProjectedDepth(camera, 10.0f)},
        {"the far quad", 48, 40, ProjectedDepth(camera, 15.0f)},
        {"nothing: the cleared depth", 16, 4, 1.0f},
    };
    for (const auto& probe : probes)
    {
        const Pixel p = At(image, probe.x, probe.y);
        // One step of an eight-bit channel is 1 / 255; the small extra term absorbs float rounding
        // at that limit.
        EXPECT_NEAR(probe.depth, p[0] / 255.0f, 1.0f / 255.0f + 1e-4f)
            << probe.where << ": " << PixelText(p) << ", depth " << probe.depth;
        // Channels are bytes, so the sum is zero only when green and blue both are.
        EXPECT_EQ(0, p[1] + p[2]) << probe.where;
    }
    // With the depths above this compares roughly 241 with 250, so it also catches a reversed
    // depth range.
    EXPECT_LT(At(image, 16, 40)[0], At(image, 48, 40)[0]) << "the nearer quad is the smaller depth";
    KeepFrameOnFailure("DepthTexture-frame.png", image);
}

TEST_F(MesaDepthTexturesTest, TheDepthNormalsTextureEncodesTheFacingNormalAndTheLinearDepth)
{
    Shader* copy = LoadTestShader("ShowDepthNormals.shader");
    Shader* depthNormals = LoadBuiltinShader(m_Objects, "Hidden/Internal-DepthNormalsTexture");
    ASSERT_NE(nullptr, copy);
    ASSERT_NE(nullptr, depthNormals);
    // The settings hold the shader by instance ID, not by pointer, and must be filled in before
    // Render, which runs the depth-and-normals pass.
    m_Graphics->m_DepthNormals.m_Shader.instanceID = depthNormals->GetInstanceID();
    m_Graphics->m_DepthNormals.m_Mode = 1;
    Camera& camera = MakePerspectiveCamera(2);
    MakeScene(*copy);
    const Image image = Render(camera);

    const struct
    {
        const char* where;
        int x, y;
        float depth;
    } probes[] = {
        {"the near quad", 16, 40, 10.0f / kFar},
        {"the far quad", 48, 40, 15.0f / kFar},
    };
    for (const auto& probe : probes)
    {
        const Pixel p = At(image, probe.x, probe.y);
        // The normal (0, 0, 1) is (0.5, 0.5); the depth is blue + alpha / 255.
        EXPECT_NEAR(127.5f, float(p[0]), 1.0f) << probe.where << ": " << PixelText(p);
        // An encoded 0.5 falls between two byte values, so both 127 and 128 pass.
        EXPECT_NEAR(127.5f, float(p[1]), 1.0f) << probe.where << ": " << PixelText(p);
        // Blue holds the coarse part and alpha the remainder. For the near quad, 10 / 21 is 121.4
        // steps of 1 / 255: blue 121 and alpha about 109 give 0.4745 + 0.0017 = 0.476.
        const float depth = p[2] / 255.0f + p[3] / (255.0f * 255.0f);
        EXPECT_NEAR(probe.depth, depth, 2.0f / 255.0f) << probe.where << ": " << PixelText(p);
    }
    const Pixel background = At(image, 16, 4);
    // No quad covers this pixel, so it keeps the clear value, which needs no tolerance because no
    // shading went into it. Blue at 255 decodes to the farthest depth.
    EXPECT_EQ((Pixel{128, 128, 255, 255}), background) << "the clear colour " << PixelText(background);
    KeepFrameOnFailure("DepthNormals-frame.png", image);
}

TEST_F(MesaDepthTexturesTest, AGUITextIsDrawnOverTheSceneByTheCamerasGUILayer)
{
    ASSERT_NE(nullptr, m_Caster);
    Camera& camera = MakeOrthographicCamera("camera", ColorRGBAf(0, 0, 0.25f, 1));
    AddComponent(camera.GetGameObject(), &TypeRecords::GUILayer);
    Material& red = MaterialOf(*m_Caster);
    FastPropertyName color;
    color.Init("_Color");
    // Red 0.75 * 255 is 191.25 and the background's blue 0.25 * 255 is 63.75, hence the 191 and 64
    // probed below.
    red.SetColor(color, ColorRGBAf(0.75f, 0.0f, 0.0f, 1.0f));
    MakeQuadRenderer("left half", -1.0f, -1.0f, 0.0f, 1.0f, 5.0f, ColorRGBAf(1, 1, 1, 1), red);

    TextRendering::Font& font = MakeLiberationFont(m_Objects, 20);
    GameObject* gameObject = CreateGameObject("label", "Transform", nullptr);
    m_GameObjects.push_back(gameObject);
    // GUI text is placed in viewport fractions, so this is the middle of the frame, where the
    // bright pixels are counted below.
    gameObject->GetTransformPtr()->SetPosition(Vector3f(0.5f, 0.5f, 0.0f));
    auto& text = *static_cast<TextRenderingPrivate::GUIText*>(
        AddComponent(*gameObject, &TypeRecords::TextRenderingPrivate_GUIText));
    text.SetText("GUI");
    text.SetFont(PPtr<TextRendering::Font>(&font));
    text.SetAnchor(4);
    text.SetAlignment(1);

    const Image image = Render(camera);
    ExpectProbes(image,
                 {
                     {"the red quad, clear of the text", 4, 4, {191, 0, 0, 255}},
                     {"the background, clear of the text", 60, 4, {0, 0, 64, 255}},
                 },
                 1);
    // The quad and the background both have zero green, so a green value above 200 can only come
    // from the white text.
    int bright = 0;
    for (int y = 20; y < 44; ++y)
        for (int x = 8; x < 56; ++x)
            bright += At(image, x, y)[1] > 200 ? 1 : 0;
    EXPECT_GT(bright, 20) << "white glyphs over the middle of the frame";

    const std::string reference = std::string(TestDataFolder()) + "/renderloops/guilayer-text-64x64.png";
    // In write mode the image is saved and then read straight back, so the comparison below also
    // checks the PNG round trip.
    if (std::getenv("CORVA_WRITE_GUILAYER_REFERENCE") != nullptr)
    {
        ASSERT_TRUE(WritePNG(reference, image));
    }
    Image expected;
    ASSERT_TRUE(ReadPNG(reference, expected)) << reference;
    EXPECT_TRUE(MatchesImage("GUILayerText", image, expected, 8));
    KeepFrameOnFailure("GUILayerText-frame.png", image);
}
} // namespace depthtextures
} // namespace glestest
