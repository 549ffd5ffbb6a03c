/*
 * Checks the scripting Camera class against the native cameras behind it: lookup, properties,
 * projections, point conversions, callbacks, ray picking and scriptable pipelines. CameraScene
 * owns the screen size, a recording graphics device, the render manager and the objects it makes.
 * The fixtures build on it, replace engine-wide singletons in their constructors and put them back
 * in their destructors. Tests change one side, native or managed, and read the result on the
 * other. Callbacks are plain functions without captures, so what they see travels through static
 * variables that are cleared before use.
 */
#include "Managed/CorvaEngine/Camera.h"
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/ScriptableRenderContext.h"
#include "Runtime/Mono/Bindings/CameraBindings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/PhysicsQuery2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "tests/Runtime/Camera/GUIElementTestSupport.h"
#include "tests/Runtime/Mono/Bindings/BindingTestImage.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"
#include "tests/Runtime/Mono/Bindings/PhysicsBindingTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace BindingTests
{
namespace
{
using ManagedCamera = CorvaEngine::Camera;

// Tags are set by number in these tests. Objects with this tag are the candidates for get_main;
// the camera given tag 1 in the first test is not.
constexpr uint16_t kMainCameraTag = 5;

const Nakri::ClassInfo* NullReference()
{
    return System::NullReferenceException::StaticClass();
}

// The screen the cameras draw to is 1000 x 500 pixels; the render manager
// keeps the enabled cameras.
class CameraScene
{
public:
    // Sets the screen before any camera exists, because a camera's automatic aspect comes from it:
    // 1000 / 500 gives the 2 that the projection tests expect. The render manager has to be there
    // before cameras are made, since enabled ones register with it.
    CameraScene()
    {
        // A function-local static runs this once per process, however many scenes are built. The
        // callbacks are resolved after the camera's hook, so that what the hook adds is included.
        static const bool started = []
        {
            ClassImplementation::Find(&TypeRecords::Camera)->initializeHook();
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)started;
        ResetScreenState();
        ReportScreenGeometry(1000, 500, kLandscapeLeft);
        RenderManager::Create();
    }
    // Game objects go first, while the render manager their cameras are registered with still
    // exists. The textures follow once no camera targets them. The recording device is a member,
    // so it outlives this whole body and is still installed when the textures are destroyed.
    ~CameraScene()
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectChecked(gameObject);
        for (RenderTexture* texture : m_Textures)
            DestroySingleObject(texture);
        RenderManager::Destroy();
        ResetScreenState();
    }
    // A copy would hold the same object pointers and destroy them a second time.
    CameraScene(const CameraScene&) = delete;
    CameraScene& operator=(const CameraScene&) = delete;

    ::Camera& MakeCamera(const char* name = "Camera", const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        // The component names end with a nullptr. The object is recorded at once, so the
        // destructor cleans it up even if the test stops early.
        GameObject* gameObject = CreateGameObject(name, "Transform", "Camera", nullptr);
        m_Objects.push_back(gameObject);
        gameObject->GetTransformPtr()->SetPosition(position);
        return *gameObject->QueryComponent<::Camera>();
    }
    ManagedCamera* MakeManaged(const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        // Returns the wrapper of a new native camera; the scene still owns the native side, and
        // the wrapper loses its native pointer when that is destroyed.
        return Wrap<ManagedCamera>(&MakeCamera("Camera", position));
    }
    // Moves the camera to the render manager's list of texture cameras.
    RenderTexture& DrawIntoTexture(::Camera& camera)
    {
        RenderTexture* texture = NewTestObject<RenderTexture>();
        m_Textures.push_back(texture);
        texture->SetWidth(64);
        texture->SetHeight(32);
        camera.SetTargetTexture(texture);
        // Switching the camera off and on makes it register again, this time with its target
        // texture set, which is what puts it in the other list.
        camera.SetEnabled(false);
        camera.SetEnabled(true);
        return *texture;
    }
    // Destroyed by the test itself.
    void Release(GameObject* gameObject) { m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), gameObject)); }

private:
    // Target textures are created on the device when a camera takes them.
    RecordingGfxDevice m_Device;
    // Declared after m_Device on purpose: members are destroyed in reverse order, so the device is
    // uninstalled before it goes away.
    ScopedGfxDevice m_InstalledDevice{&m_Device};
    std::vector<GameObject*> m_Objects;
    std::vector<RenderTexture*> m_Textures;
};

class CameraApiTest : public BindingSceneTest
{
protected:
    ::Camera& MakeCamera(const char* name = "Camera", const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        return scene.MakeCamera(name, position);
    }
    ManagedCamera* MakeManaged(const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        return scene.MakeManaged(position);
    }
    RenderTexture& DrawIntoTexture(::Camera& camera) { return scene.DrawIntoTexture(camera); }

    // Elements start out null, which the test of a refused short array relies on to show that
    // nothing was written.
    static Nakri::Array<ManagedCamera*>* NewCameraArray(int32_t length)
    {
        return static_cast<Nakri::Array<ManagedCamera*>*>(
            NewScriptingArray(ManagedCamera::StaticClass(), sizeof(ManagedCamera*), length));
    }
    // Copies the managed array into a vector, so that a whole array can be compared in one
    // expectation and printed when it differs.
    static std::vector<ManagedCamera*> Elements(Nakri::Array<ManagedCamera*>* array)
    {
        return std::vector<ManagedCamera*>(array->GetData(), array->GetData() + array->GetLength());
    }

    // As a member of the derived fixture, the scene is torn down before the base destructor runs,
    // so the cameras go while the tag manager is still registered.
    CameraScene scene;
};

// Compares each component on its own with an absolute tolerance. A NaN on either side makes the
// comparison false and so counts as a failure, which a test written as "difference greater than
// tolerance" would miss.
testing::AssertionResult Near(const CorvaEngine::Vector3& actual, const Vector3f& expected, float tolerance = 1e-3f)
{
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// Rows as written on paper.
float Element(const CorvaEngine::Matrix4x4& m, int row, int column)
{
    // The matrix is stored column by column, so row 2, column 3 is the float at index 3 * 4 + 2 =
    // 14.
    return reinterpret_cast<const float*>(&m)[column * 4 + row];
}

// Adds one candidate at a time, each failing a single condition: no tag, not enabled, no camera
// component, another tag. Only the camera named "Enabled" meets them all, so each expectation
// before it is null.
TEST_F(CameraApiTest, MainIsTheFirstEnabledCameraOfTheObjectsTaggedMainCamera)
{
    EXPECT_EQ(nullptr, ManagedCamera::get_main()) << "no camera at all";

    ::Camera& untagged = MakeCamera("Untagged");
    ::Camera& disabled = MakeCamera("Disabled");
    disabled.GetGameObject().SetTag(kMainCameraTag);
    disabled.SetEnabled(false);
    // The lookup has to step over a tagged object without a camera instead of failing on it or
    // returning early.
    GameObject* cameraless = NewGameObject("Cameraless");
    cameraless->SetTag(kMainCameraTag);
    EXPECT_EQ(nullptr, ManagedCamera::get_main()) << "only an untagged and a disabled camera";

    ::Camera& enabled = MakeCamera("Enabled");
    enabled.GetGameObject().SetTag(kMainCameraTag);
    ::Camera& other = MakeCamera("Other tag");
    other.GetGameObject().SetTag(1);
    EXPECT_EQ(Wrap<ManagedCamera>(&enabled), ManagedCamera::get_main());

    // Deactivating the object, not the camera, takes it off the tagged list. The camera that was
    // disabled so far then becomes the answer as soon as it is enabled, which shows that get_main
    // looks afresh on each call.
    enabled.GetGameObject().SetActive(false);
    EXPECT_EQ(nullptr, ManagedCamera::get_main()) << "an inactive object is not in the tagged list";
    disabled.SetEnabled(true);
    EXPECT_EQ(Wrap<ManagedCamera>(&disabled), ManagedCamera::get_main());
    (void)untagged;
}

TEST_F(CameraApiTest, CurrentIsTheCameraTheRenderManagerRendersWith)
{
    EXPECT_EQ(nullptr, ManagedCamera::get_current());
    ::Camera& camera = MakeCamera();
    GetRenderManager()->SetCurrentCamera(&camera);
    EXPECT_EQ(Wrap<ManagedCamera>(&camera), ManagedCamera::get_current());
    // Cleared within the test, which both checks the null answer and keeps the manager from
    // pointing at the camera once the scene destroys it.
    GetRenderManager()->SetCurrentCamera(nullptr);
    EXPECT_EQ(nullptr, ManagedCamera::get_current());
}

// Four cameras are made and three counted: early and late on screen and textured off screen. The
// disabled one is left out. They are created in an order unlike the expected one, so creation
// order cannot pass for the right result.
TEST_F(CameraApiTest, AllCamerasAreTheOnScreenOnesThenTheTextureOnes)
{
    EXPECT_EQ(0, ManagedCamera::get_allCamerasCount());
    EXPECT_EQ(0, ManagedCamera::GetAllCameras(NewCameraArray(0)));

    ::Camera& textured = MakeCamera("Textured");
    DrawIntoTexture(textured);
    ::Camera& late = MakeCamera("Late");
    // The depth is set on a camera that is already registered; switching it off and on enters it
    // again with depth 1, behind early at its default depth.
    late.SetDepth(1.0f);
    late.SetEnabled(false);
    late.SetEnabled(true);
    ::Camera& early = MakeCamera("Early");
    ::Camera& off = MakeCamera("Disabled");
    off.SetEnabled(false);
    ASSERT_EQ(1u, GetRenderManager()->GetOffscreenCameras().size());

    EXPECT_EQ(3, ManagedCamera::get_allCamerasCount());
    // The disabled camera's wrapper serves as the filler, as it is a valid element that the call
    // itself must not produce. Finding it in slots 3 and 4 shows that the surplus is neither
    // cleared nor overwritten.
    ManagedCamera* sentinel = Wrap<ManagedCamera>(&off);
    Nakri::Array<ManagedCamera*>* cameras = NewCameraArray(5);
    for (int32_t i = 0; i < 5; ++i)
        (*cameras)[i] = sentinel;
    EXPECT_EQ(3, ManagedCamera::GetAllCameras(cameras));
    const std::vector<ManagedCamera*> expected{Wrap<ManagedCamera>(&early), Wrap<ManagedCamera>(&late),
                                               Wrap<ManagedCamera>(&textured), sentinel, sentinel};
    EXPECT_EQ(expected, Elements(cameras)) << "by depth on screen, then the texture cameras; the rest untouched";

    // An array of exactly the needed size is accepted; one element fewer, below, is refused as a
    // whole.
    Nakri::Array<ManagedCamera*>* exact = NewCameraArray(3);
    EXPECT_EQ(3, ManagedCamera::GetAllCameras(exact));
    EXPECT_EQ(Wrap<ManagedCamera>(&textured), Elements(exact)[2]);

    Nakri::Array<ManagedCamera*>* shorter = NewCameraArray(2);
    const Raised small = RaisedBy([&] { ManagedCamera::GetAllCameras(shorter); });
    EXPECT_EQ(System::ArgumentException::StaticClass(), small.klass);
    EXPECT_EQ("Passed in array to fill with cameras is to small to hold the number of cameras. Use "
              "Camera.allCamerasCount to get the needed size.",
              small.message);
    EXPECT_EQ(nullptr, Elements(shorter)[0]) << "nothing written before the refusal";

    // The refusal of a null array carries the message "(null)", unlike the empty message that a
    // null camera receives further down.
    const Raised none = RaisedBy([] { ManagedCamera::GetAllCameras(nullptr); });
    EXPECT_EQ(NullReference(), none.klass);
    EXPECT_EQ("(null)", none.message);
}

TEST_F(CameraApiTest, AScriptsGUILayerHitTestGivesTheElementsManagedObject)
{
    // The fake element type and the layer's class are set up before components of those types are
    // added. The class is cleaned up last, when the layer and the label are both gone.
    RegisterFakeGUIElementType();
    GUILayer::InitializeClass();
    ::Camera& camera = MakeCamera();
    auto& layer = *static_cast<::GUILayer*>(AddComponent(camera.GetGameObject(), &TypeRecords::GUILayer));
    GameObject* label = NewGameObject("label");
    auto& element = *static_cast<FakeGUIElement*>(AddComponent(*label, &g_FakeGUIElementType));
    element.rect = Rectf(100.0f, 100.0f, 200.0f, 50.0f);
    ShaderPassContext context;
    // The layer is rendered once over the full screen rect before it is asked for hits.
    RenderGUILayer(layer, ~0u, context, RectInt(0, 0, 1000, 500));

    CorvaEngine::GUILayer* managed = Wrap<CorvaEngine::GUILayer>(&layer);
    // The element covers x 100 to 300 and y 100 to 150, so (150, 120) lies inside and (10, 10)
    // outside. The hit must be the element's one wrapper, not a second managed object for the same
    // native one.
    CorvaEngine::GUIElement* hit = managed->HitTest(CorvaEngine::Vector3(150.0f, 120.0f, 0.0f));
    ASSERT_NE(nullptr, hit);
    EXPECT_EQ(&element, GetCachedNativePointer(hit));
    EXPECT_EQ(Wrap<CorvaEngine::GUIElement>(&element), hit);
    EXPECT_EQ(nullptr, managed->HitTest(CorvaEngine::Vector3(10.0f, 10.0f, 0.0f)));
    // A NaN coordinate compares false with both edges, so it must count as a miss rather than slip
    // through the range check.
    EXPECT_EQ(nullptr, managed->HitTest(CorvaEngine::Vector3(std::numeric_limits<float>::quiet_NaN(), 120.0f, 0.0f)));

    // Only the native layer is destroyed. The managed wrapper lives on without a native pointer,
    // and calling it must raise instead of reading freed memory.
    DestroyObjectChecked(&layer);
    const Raised destroyed = RaisedBy([&] { managed->HitTest(CorvaEngine::Vector3(150.0f, 120.0f, 0.0f)); });
    EXPECT_EQ(NullReference(), destroyed.klass);
    DestroyObjectChecked(label);
    GUILayer::CleanupClass();
}

// Each property gets a value that differs from the others, so a getter wired to the wrong field
// shows up at once.
TEST_F(CameraApiTest, PropertiesReadTheCameraTheyBelongTo)
{
    ::Camera& camera = MakeCamera();
    camera.SetNear(0.5f);
    camera.SetFar(250.0f);
    camera.SetOrthographicSize(7.5f);
    camera.SetDepth(-2.0f);
    camera.SetAspect(1.25f);
    camera.SetCullingMask(0x00F0F00Fu);
    camera.SetClearFlags(::Camera::kClearDepthOnly);
    ManagedCamera* managed = Wrap<ManagedCamera>(&camera);

    // The field of view is not set above; 60 is the camera's default, which the projection tests
    // also build on.
    EXPECT_EQ(60.0f, managed->get_fieldOfView());
    EXPECT_EQ(0.5f, managed->get_nearClipPlane());
    EXPECT_EQ(250.0f, managed->get_farClipPlane());
    EXPECT_EQ(7.5f, managed->get_orthographicSize());
    EXPECT_FALSE(managed->get_orthographic());
    EXPECT_EQ(-2.0f, managed->get_depth());
    EXPECT_EQ(1.25f, managed->get_aspect());
    // The masks are unsigned on the native side and signed in scripts. This one has its top bit
    // clear and reads the same in both, while the event mask's 32 set bits read as -1.
    EXPECT_EQ(0x00F0F00F, managed->get_cullingMask());
    EXPECT_EQ(-1, managed->get_eventMask());
    EXPECT_EQ(CorvaEngine::CameraClearFlags::Depth, managed->get_clearFlags());
    EXPECT_EQ(nullptr, managed->get_targetTexture());

    RenderTexture& texture = DrawIntoTexture(camera);
    EXPECT_EQ(GetOrCreateScriptingWrapper(&texture), managed->get_targetTexture());
}

// Reads the projection before and after each change. Since a matrix has already been computed by
// then, a setter that forgot to mark it as outdated would return the old numbers.
TEST_F(CameraApiTest, FieldOfViewAndOrthographicMarkTheProjection)
{
    ManagedCamera* camera = MakeManaged();
    // Automatic aspect 2: the screen's 1000 x 500.
    CorvaEngine::Matrix4x4 m = camera->get_projectionMatrix();
    // At 60 degrees the vertical scale is 1 / tan 30 = 1.732, and the horizontal one is that
    // divided by the aspect 2, 0.866. With near 0.3 and far 1000 the depth terms are -(1000 + 0.3)
    // / 999.7 and -2 * 1000 * 0.3 / 999.7. The -1 in the bottom row makes w the distance ahead of
    // the camera.
    EXPECT_NEAR(0.8660254f, Element(m, 0, 0), 1e-5f);
    EXPECT_NEAR(1.7320508f, Element(m, 1, 1), 1e-5f);
    EXPECT_NEAR(-1000.3f / 999.7f, Element(m, 2, 2), 1e-5f);
    EXPECT_NEAR(-600.0f / 999.7f, Element(m, 2, 3), 1e-5f);
    EXPECT_EQ(-1.0f, Element(m, 3, 2));

    camera->set_fieldOfView(90.0f);
    EXPECT_EQ(90.0f, camera->get_fieldOfView());
    // 1 / tan 45 degrees is exactly 1, whereas a matrix kept from the reading above would still
    // hold 1.732.
    EXPECT_NEAR(1.0f, Element(camera->get_projectionMatrix(), 1, 1), 1e-5f);

    camera->set_orthographic(true);
    EXPECT_TRUE(camera->get_orthographic());
    m = camera->get_projectionMatrix();
    // The orthographic scales are 1 / (5 * 2) across and 1 / 5 upwards. The bottom row becomes 0,
    // 0, 0, 1, so there is no division by depth.
    EXPECT_NEAR(0.1f, Element(m, 0, 0), 1e-6f) << "size 5, aspect 2";
    EXPECT_NEAR(0.2f, Element(m, 1, 1), 1e-6f);
    EXPECT_EQ(0.0f, Element(m, 3, 2));
    EXPECT_EQ(1.0f, Element(m, 3, 3));
}

// Setting a matrix takes the projection away from the lens properties: later changes to them are
// stored but have no effect on the matrix until the reset.
TEST_F(CameraApiTest, AnExplicitProjectionStaysUntilReset)
{
    ManagedCamera* camera = MakeManaged();
    CorvaEngine::Matrix4x4 custom{};
    // The values 1 to 16 are all different, so one element lost or moved on the way in or out is
    // noticed.
    for (int i = 0; i < 16; ++i)
        reinterpret_cast<float*>(&custom)[i] = float(i + 1);
    camera->set_projectionMatrix(custom);
    camera->set_fieldOfView(30.0f);
    camera->set_orthographic(true);
    const CorvaEngine::Matrix4x4 kept = camera->get_projectionMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(float(i + 1), reinterpret_cast<const float*>(&kept)[i]) << i;

    // Perspective has to be back before the reset, or the rebuilt matrix would be an orthographic
    // one. The 30 degrees set while the explicit matrix was in force now count: 1 / tan 15 =
    // 3.732.
    camera->set_orthographic(false);
    camera->ResetProjectionMatrix();
    EXPECT_NEAR(3.7320508f, Element(camera->get_projectionMatrix(), 1, 1), 1e-4f) << "1 / tan 15 degrees";
}

// Follows a viewport rect given in fractions of the screen to the aspect, the projection and the
// pixel rect, all of which must agree.
TEST_F(CameraApiTest, TheViewportRectSetsAnAutomaticAspect)
{
    struct Case
    {
        const char* name;
        CorvaEngine::Rect rect;
        float aspect;
        CorvaEngine::Rect pixels;
    };
    // The aspect is pixel width over pixel height: a quarter width gives 250 / 500 = 0.5. Without
    // height there is nothing to divide by, and the aspect falls back to 1. The last rect would
    // end at 1.25 of the width; its pixels are cut off at the screen's edge, leaving 1000 - 750 =
    // 250 by 250 and an aspect of 1.
    const Case cases[] = {
        {"whole screen", {0.0f, 0.0f, 1.0f, 1.0f}, 2.0f, {0.0f, 0.0f, 1000.0f, 500.0f}},
        {"a quarter width", {0.0f, 0.0f, 0.25f, 1.0f}, 0.5f, {0.0f, 0.0f, 250.0f, 500.0f}},
        {"the right half's lower half", {0.5f, 0.0f, 0.5f, 0.5f}, 2.0f, {500.0f, 0.0f, 500.0f, 250.0f}},
        {"no height", {0.0f, 0.0f, 1.0f, 0.0f}, 1.0f, {0.0f, 0.0f, 1000.0f, 0.0f}},
        {"hanging off the right", {0.75f, 0.5f, 0.5f, 0.5f}, 1.0f, {750.0f, 250.0f, 250.0f, 250.0f}},
    };
    // One camera through all of them: each rect recomputes the aspect, and
    // the projection read before must be rebuilt for it.
    ManagedCamera* camera = MakeManaged();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        (void)camera->get_projectionMatrix();
        camera->set_rect(c.rect);
        const CorvaEngine::Rect rect = camera->get_rect();
        EXPECT_EQ(c.rect.x, rect.x);
        EXPECT_EQ(c.rect.height, rect.height);
        EXPECT_EQ(c.aspect, camera->get_aspect());
        // The inverse of the horizontal scale is tan 30 times the aspect, 0.57735 * aspect, so
        // this fails if the matrix read just before the new rect is still in use.
        EXPECT_NEAR(0.57735026f * c.aspect, 1.0f / Element(camera->get_projectionMatrix(), 0, 0), 1e-5f);
        const CorvaEngine::Rect pixels = camera->get_pixelRect();
        EXPECT_EQ(c.pixels.x, pixels.x);
        EXPECT_EQ(c.pixels.y, pixels.y);
        EXPECT_EQ(c.pixels.width, pixels.width);
        EXPECT_EQ(c.pixels.height, pixels.height);
        EXPECT_EQ(int32_t(c.pixels.width), camera->get_pixelWidth());
        EXPECT_EQ(int32_t(c.pixels.height), camera->get_pixelHeight());
    }

    // A set aspect is the camera's own: a new rect leaves it.
    ::Camera& fixed = MakeCamera();
    // An automatic aspect would have become 0.5 with this rect.
    fixed.SetAspect(3.0f);
    Wrap<ManagedCamera>(&fixed)->set_rect(CorvaEngine::Rect(0.0f, 0.0f, 0.25f, 1.0f));
    EXPECT_EQ(3.0f, fixed.GetAspect());
}

// A camera starts out with implicit sort settings. Setting the mode from a script has to clear
// that flag as well as store the value; Orthographic is 2 on the native side.
TEST_F(CameraApiTest, TransparencySortModeBecomesTheCamerasOwn)
{
    ::Camera& camera = MakeCamera();
    ASSERT_TRUE(camera.GetImplicitTransparencySortSettings());
    Wrap<ManagedCamera>(&camera)->set_transparencySortMode(CorvaEngine::TransparencySortMode::Orthographic);
    EXPECT_FALSE(camera.GetImplicitTransparencySortSettings());
    EXPECT_EQ(2, camera.GetTransparencySortMode());
}

// Each case is checked in both directions, from world to screen and back, and once more from
// viewport coordinates, so an error common to a single direction cannot hide. The z of a screen
// point is the distance ahead of the camera in world units, not a depth buffer value.
TEST_F(CameraApiTest, PointsConvertBetweenWorldScreenAndViewport)
{
    // At (1, 2, 3) looking along +z: 60 degrees of a 1000 x 500 screen.
    ManagedCamera* perspective = MakeManaged(Vector3f(1.0f, 2.0f, 3.0f));
    ManagedCamera* orthographic = MakeManaged(Vector3f(1.0f, 2.0f, 3.0f));
    orthographic->set_orthographic(true);
    // x: 2 / (10 tan 30 * 2) = 0.1732 of the half width; y: 1 / (10 tan 30).
    const Vector3f offCentre(586.60254f, 293.30127f, 10.0f);
    struct Case
    {
        const char* name;
        ManagedCamera* camera;
        Vector3f world;
        Vector3f screen;
    };
    // Size 5 with aspect 2 spans 10 units to each side and 5 up and down. The offset (5, 2.5) is
    // therefore half way to the edge, at 500 + 250 and 250 + 125 pixels, and the offset (-10, -5)
    // is the corner at (0, 0), whatever the distance.
    const Case cases[] = {
        {"perspective, ahead", perspective, Vector3f(1.0f, 2.0f, 13.0f), Vector3f(500.0f, 250.0f, 10.0f)},
        {"perspective, off centre", perspective, Vector3f(3.0f, 3.0f, 13.0f), offCentre},
        {"perspective, near", perspective, Vector3f(1.0f, 2.0f, 4.0f), Vector3f(500.0f, 250.0f, 1.0f)},
        {"orthographic, size 5", orthographic, Vector3f(6.0f, 4.5f, 13.0f), Vector3f(750.0f, 375.0f, 10.0f)},
        {"orthographic, corner", orthographic, Vector3f(-9.0f, -3.0f, 23.0f), Vector3f(0.0f, 0.0f, 20.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CorvaEngine::Vector3 world(c.world.x, c.world.y, c.world.z);
        const CorvaEngine::Vector3 screen(c.screen.x, c.screen.y, c.screen.z);
        EXPECT_TRUE(Near(c.camera->WorldToScreenPoint(world), c.screen));
        EXPECT_TRUE(Near(c.camera->ScreenToWorldPoint(screen), c.world));
        // Viewport points are the same positions as fractions of the screen; z keeps its meaning
        // and is not scaled.
        const CorvaEngine::Vector3 viewport(c.screen.x / 1000.0f, c.screen.y / 500.0f, c.screen.z);
        EXPECT_TRUE(Near(c.camera->ViewportToWorldPoint(viewport), c.world));
    }

    // The z of 77 must be ignored. The ray starts on the near plane, at z = 3 + 0.3, and not at
    // the camera's position.
    const CorvaEngine::Ray ahead = perspective->ScreenPointToRay(CorvaEngine::Vector3(500.0f, 250.0f, 77.0f));
    EXPECT_TRUE(Near(ahead.m_Origin, Vector3f(1.0f, 2.0f, 3.3f))) << "from the near plane";
    EXPECT_TRUE(Near(ahead.m_Direction, Vector3f(0.0f, 0.0f, 1.0f), 1e-5f));
    // The direction runs from the camera through the point at offset (2, 1, 10) and comes back
    // normalised, divided by the square root of 105.
    const CorvaEngine::Ray slanted = perspective->ScreenPointToRay(CorvaEngine::Vector3(offCentre.x, offCentre.y, 0));
    const float length = std::sqrt(2.0f * 2.0f + 1.0f + 10.0f * 10.0f);
    EXPECT_TRUE(Near(slanted.m_Direction, Vector3f(2.0f / length, 1.0f / length, 10.0f / length), 1e-4f));
    // In an orthographic view the rays are parallel: the pixel moves the origin to (6, 4.5) and
    // leaves the direction at +z.
    const CorvaEngine::Ray straight = orthographic->ScreenPointToRay(CorvaEngine::Vector3(750.0f, 375.0f, 0.0f));
    EXPECT_TRUE(Near(straight.m_Origin, Vector3f(6.0f, 4.5f, 3.3f)));
    EXPECT_TRUE(Near(straight.m_Direction, Vector3f(0.0f, 0.0f, 1.0f), 1e-5f));
}

// Passes the same vector as input and output. A conversion that stored x before it had read y and
// z would go on computing with a pixel value, so the results here only come out right if the input
// is read in full first.
TEST_F(CameraApiTest, ConversionsReadTheirInputBeforeWritingTheResult)
{
    ::Camera& camera = MakeCamera();
    Vector3f point(0.0f, 0.0f, 10.0f);
    Camera_INTERNAL_CALL_WorldToScreenPoint(Wrap<ManagedCamera>(&camera), &point, &point);
    EXPECT_NEAR(500.0f, point.x, 1e-3f);
    EXPECT_NEAR(250.0f, point.y, 1e-3f);
    EXPECT_NEAR(10.0f, point.z, 1e-4f);
    // Takes the screen point that the first call left in place back to the world, so the round
    // trip must end at (0, 0, 10) again.
    Camera_INTERNAL_CALL_ScreenToWorldPoint(Wrap<ManagedCamera>(&camera), &point, &point);
    EXPECT_NEAR(0.0f, point.x, 1e-3f);
    EXPECT_NEAR(10.0f, point.z, 1e-3f);
}

// What a callback saw.
std::vector<std::string> s_Events;
// Appends which callback ran and whether it was given a camera, for example "pre-cull:camera". A
// single list for all callbacks keeps the order between them visible.
void Note(const char* what, ManagedCamera* camera)
{
    s_Events.push_back(std::string(what) + ":" + (camera != nullptr ? "camera" : "null"));
}

class CameraCallbackTest : public CameraApiTest
{
protected:
    CameraCallbackTest() { s_Events.clear(); }
    // The callbacks are static members of the managed class and would otherwise still be called in
    // the tests that follow.
    ~CameraCallbackTest() override
    {
        ManagedCamera::s_PreCullCallback = nullptr;
        ManagedCamera::s_PreRenderCallback = nullptr;
        ManagedCamera::s_PostRenderCallback = nullptr;
        s_Events.clear();
    }

    // Builds a delegate without a target object, which is why each function used here has a
    // System::Object* first parameter that it ignores.
    static ManagedCamera::CameraEventCallback* Callback(ManagedCamera::CameraEventCallback::Function function)
    {
        return ManagedCamera::CameraEventCallback::New(nullptr, function);
    }
};

// First fires all three notices with nothing registered, then with one callback set, so a notice
// wired to a neighbour's callback would leave an event where none is expected.
TEST_F(CameraCallbackTest, EachNoticeCallsOnlyItsOwnCallback)
{
    ManagedCamera* camera = MakeManaged();
    // Nothing registered: nothing called, nothing raised.
    ManagedCamera::FireOnPreCull(camera);
    ManagedCamera::FireOnPreRender(camera);
    ManagedCamera::FireOnPostRender(camera);
    EXPECT_TRUE(s_Events.empty());

    ManagedCamera::s_PreRenderCallback = Callback([](System::Object*, ManagedCamera* c) { Note("pre-render", c); });
    ManagedCamera::FireOnPreCull(camera);
    ManagedCamera::FireOnPostRender(camera);
    EXPECT_TRUE(s_Events.empty());
    ManagedCamera::FireOnPreRender(camera);
    EXPECT_EQ(std::vector<std::string>{"pre-render:camera"}, s_Events);
}

TEST_F(CameraCallbackTest, CombinedCallbacksRunInTheOrderTheyWereCombined)
{
    ManagedCamera* camera = MakeManaged();
    auto* first = Callback([](System::Object*, ManagedCamera* c) { Note("first", c); });
    auto* second = Callback([](System::Object*, ManagedCamera* c) { Note("second", c); });
    // The delegate "second" is combined in twice, on both sides of "first". Duplicates must be
    // kept and each must run at its own place, so the list is neither sorted nor made unique.
    ManagedCamera::s_PostRenderCallback = static_cast<ManagedCamera::CameraEventCallback*>(
        System::MulticastDelegate::Combine(System::MulticastDelegate::Combine(second, first), second));
    ManagedCamera::FireOnPostRender(camera);
    EXPECT_EQ((std::vector<std::string>{"second:camera", "first:camera", "second:camera"}), s_Events);
}

// Enters through the native hooks, as the engine does, instead of the managed Fire methods. This
// covers the registration of the hooks and the step from the native camera to its wrapper.
TEST_F(CameraCallbackTest, TheEngineNoticesReachTheCallbacksWithTheCamerasWrapper)
{
    // Has to run before the hooks are read: the three managed entries are expected to be filled in
    // after it.
    RunRuntimeInitializations();
    const CameraRenderHooks& hooks = GetCameraRenderHooks();
    ASSERT_NE(nullptr, hooks.managedPreCull);
    ASSERT_NE(nullptr, hooks.managedPreRender);
    ASSERT_NE(nullptr, hooks.managedPostRender);
    // Static because the delegate's function cannot capture anything; it carries the received
    // wrapper out for the comparison of identity at the end.
    static ManagedCamera* s_Seen = nullptr;
    ManagedCamera::s_PreCullCallback = Callback(
        [](System::Object*, ManagedCamera* c)
        {
            s_Seen = c;
            Note("pre-cull", c);
        });
    ManagedCamera::s_PreRenderCallback = Callback([](System::Object*, ManagedCamera* c) { Note("pre-render", c); });
    ManagedCamera::s_PostRenderCallback = Callback([](System::Object*, ManagedCamera* c) { Note("post-render", c); });

    ::Camera& camera = MakeCamera();
    hooks.managedPreCull(camera);
    hooks.managedPreRender(camera);
    hooks.managedPostRender(camera);
    EXPECT_EQ((std::vector<std::string>{"pre-cull:camera", "pre-render:camera", "post-render:camera"}), s_Events);
    EXPECT_EQ(Wrap<ManagedCamera>(&camera), s_Seen);
    // An empty log shows that none of the three calls raised an exception that was caught and
    // reported on the way.
    EXPECT_TRUE(log.entries.empty());
}

// An exception in a script's callback must stop at the border to native code. It turns into a
// single log entry, and the next notice for the same camera is still delivered.
TEST_F(CameraCallbackTest, WhatACallbackRaisesIsReportedWithTheCamera)
{
    ManagedCamera::s_PreCullCallback = Callback(
        [](System::Object*, ManagedCamera* c)
        {
            Note("raising", c);
            Nakri::RaiseArgumentException("culling went wrong");
        });
    ManagedCamera::s_PostRenderCallback = Callback([](System::Object*, ManagedCamera* c) { Note("post-render", c); });
    ::Camera& camera = MakeCamera();
    FireManagedCameraPreCull(camera);
    FireManagedCameraPostRender(camera);

    EXPECT_EQ((std::vector<std::string>{"raising:camera", "post-render:camera"}), s_Events)
        << "the engine goes on after the report";
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_NE(std::string::npos, log.entries[0].message.find("culling went wrong")) << log.entries[0].message;
    EXPECT_EQ(0x20100, log.entries[0].mode);
    // The entry names the camera by instance ID, so the message can be traced to the object whose
    // callback raised it.
    EXPECT_EQ(camera.GetInstanceID(), log.entries[0].instanceID);
}

// A script's call on a destroyed camera goes through the managed member; a
// null receiver reaches the internal call as it is.
TEST_F(CameraApiTest, EveryInstanceMemberRefusesANullOrDestroyedCamera)
{
    using Call = std::function<void(ManagedCamera*)>;
    // Pairs the public managed member with the internal call behind it, so that both layers are
    // tried with the same receiver.
    struct Member
    {
        const char* name;
        Call managed;
        Call native;
    };
    // These arguments are shared by the lambdas below, several of which hold them by reference, so
    // they have to outlive the loop at the end. Their values hardly matter, as each call must
    // refuse its receiver before using them.
    CorvaEngine::Vector3 point(1.0f, 2.0f, 3.0f);
    Vector3f nativePoint(1.0f, 2.0f, 3.0f), out;
    Vector2f screen(1.0f, 2.0f);
    Rectf rect(0.0f, 0.0f, 1.0f, 1.0f);
    Matrix4x4f matrix;
    Ray ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
    const Member members[] = {
        {"fieldOfView", [](ManagedCamera* c) { c->get_fieldOfView(); },
         [](ManagedCamera* c) { Camera_get_fieldOfView(c); }},
        {"set_fieldOfView", [](ManagedCamera* c) { c->set_fieldOfView(1.0f); },
         [](ManagedCamera* c) { Camera_set_fieldOfView(c, 1.0f); }},
        {"nearClipPlane", [](ManagedCamera* c) { c->get_nearClipPlane(); },
         [](ManagedCamera* c) { Camera_get_nearClipPlane(c); }},
        {"farClipPlane", [](ManagedCamera* c) { c->get_farClipPlane(); },
         [](ManagedCamera* c) { Camera_get_farClipPlane(c); }},
        {"orthographicSize", [](ManagedCamera* c) { c->get_orthographicSize(); },
         [](ManagedCamera* c) { Camera_get_orthographicSize(c); }},
        {"orthographic", [](ManagedCamera* c) { c->get_orthographic(); },
         [](ManagedCamera* c) { Camera_get_orthographic(c); }},
        {"set_orthographic", [](ManagedCamera* c) { c->set_orthographic(true); },
         [](ManagedCamera* c) { Camera_set_orthographic(c, ScriptingBool(true)); }},
        {"set_transparencySortMode",
         [](ManagedCamera* c) { c->set_transparencySortMode(CorvaEngine::TransparencySortMode::Perspective); },
         [](ManagedCamera* c) { Camera_set_transparencySortMode(c, 1); }},
        {"depth", [](ManagedCamera* c) { c->get_depth(); }, [](ManagedCamera* c) { Camera_get_depth(c); }},
        {"aspect", [](ManagedCamera* c) { c->get_aspect(); }, [](ManagedCamera* c) { Camera_get_aspect(c); }},
        {"cullingMask", [](ManagedCamera* c) { c->get_cullingMask(); },
         [](ManagedCamera* c) { Camera_get_cullingMask(c); }},
        {"eventMask", [](ManagedCamera* c) { c->get_eventMask(); }, [](ManagedCamera* c) { Camera_get_eventMask(c); }},
        {"rect", [](ManagedCamera* c) { c->get_rect(); },
         [&](ManagedCamera* c) { Camera_INTERNAL_get_rect(c, &rect); }},
        {"set_rect", [](ManagedCamera* c) { c->set_rect(CorvaEngine::Rect(0.0f, 0.0f, 1.0f, 1.0f)); },
         [&](ManagedCamera* c) { Camera_INTERNAL_set_rect(c, &rect); }},
        {"pixelRect", [](ManagedCamera* c) { c->get_pixelRect(); },
         [&](ManagedCamera* c) { Camera_INTERNAL_get_pixelRect(c, &rect); }},
        {"targetTexture", [](ManagedCamera* c) { c->get_targetTexture(); },
         [](ManagedCamera* c) { Camera_get_targetTexture(c); }},
        {"pixelWidth", [](ManagedCamera* c) { c->get_pixelWidth(); },
         [](ManagedCamera* c) { Camera_get_pixelWidth(c); }},
        {"pixelHeight", [](ManagedCamera* c) { c->get_pixelHeight(); },
         [](ManagedCamera* c) { Camera_get_pixelHeight(c); }},
        {"projectionMatrix", [](ManagedCamera* c) { c->get_projectionMatrix(); },
         [&](ManagedCamera* c) { Camera_INTERNAL_get_projectionMatrix(c, &matrix); }},
        {"set_projectionMatrix", [](ManagedCamera* c) { c->set_projectionMatrix(CorvaEngine::Matrix4x4()); },
         [&](ManagedCamera* c) { Camera_INTERNAL_set_projectionMatrix(c, &matrix); }},
        {"ResetProjectionMatrix", [](ManagedCamera* c) { c->ResetProjectionMatrix(); },
         [](ManagedCamera* c) { Camera_INTERNAL_CALL_ResetProjectionMatrix(c); }},
        {"clearFlags", [](ManagedCamera* c) { c->get_clearFlags(); },
         [](ManagedCamera* c) { Camera_get_clearFlags(c); }},
        {"WorldToScreenPoint", [&](ManagedCamera* c) { c->WorldToScreenPoint(point); },
         [&](ManagedCamera* c) { Camera_INTERNAL_CALL_WorldToScreenPoint(c, &nativePoint, &out); }},
        {"ViewportToWorldPoint", [&](ManagedCamera* c) { c->ViewportToWorldPoint(point); },
         [&](ManagedCamera* c) { Camera_INTERNAL_CALL_ViewportToWorldPoint(c, &nativePoint, &out); }},
        {"ScreenToWorldPoint", [&](ManagedCamera* c) { c->ScreenToWorldPoint(point); },
         [&](ManagedCamera* c) { Camera_INTERNAL_CALL_ScreenToWorldPoint(c, &nativePoint, &out); }},
        {"ScreenPointToRay", [&](ManagedCamera* c) { c->ScreenPointToRay(point); },
         [&](ManagedCamera* c) { Camera_INTERNAL_CALL_ScreenPointToRay(c, &screen, &ray); }},
        // Before the distance is looked at.
        {"RaycastTry", [](ManagedCamera* c) { ManagedCamera::RaycastTry(c, CorvaEngine::Ray(), 0.0f, 0); },
         [&](ManagedCamera* c) { Camera_INTERNAL_CALL_RaycastTry(c, &ray, 0.0f, 0); }},
        {"RaycastTry2D", [](ManagedCamera* c) { ManagedCamera::RaycastTry2D(c, CorvaEngine::Ray(), 0.0f, 0); },
         [&](ManagedCamera* c) { Camera_INTERNAL_CALL_RaycastTry2D(c, &ray, 0.0f, 0); }},
    };
    ::Camera& doomed = MakeCamera();
    ManagedCamera* destroyed = Wrap<ManagedCamera>(&doomed);
    // Takes the object off the scene's list first; otherwise the scene's destructor would destroy
    // it a second time.
    scene.Release(doomed.GetGameObjectPtr());
    DestroyObjectChecked(doomed.GetGameObjectPtr());
    // The wrapper itself survives, and its empty native pointer is what the calls below have to
    // notice.
    ASSERT_EQ(nullptr, GetCachedNativePointer(destroyed));
    // Three combinations for each member: managed on destroyed, native on destroyed and native on
    // null. The managed form is not tried on null, since calling a C++ member function through a
    // null pointer is undefined.
    for (const Member& member : members)
        for (const auto& [receiver, call] : {std::pair(destroyed, member.managed), std::pair(destroyed, member.native),
                                             std::pair(static_cast<ManagedCamera*>(nullptr), member.native)})
        {
            SCOPED_TRACE(std::string(member.name) + (receiver == nullptr ? " on null" : " on a destroyed camera"));
            const Raised raised = RaisedBy([&call = call, &receiver = receiver] { call(receiver); });
            EXPECT_EQ(NullReference(), raised.klass);
            EXPECT_EQ("", raised.message);
        }
}

// Shared by the 3D and 2D recorders, so the same expectations can be run on either. The layers are
// kept unsigned to compare cleanly with mask constants.
struct RayCall
{
    Ray ray;
    float distance;
    uint32_t layers;
};

// Hits its target when the target's layer is searched; every call recorded.
class RecordingRaycast : public IRaycast
{
public:
    // Records the call before deciding on a hit, so misses can be examined too. The hit itself
    // stays at its defaults, because the object is handed out by GetHitGameObject and not taken
    // from the hit.
    bool Raycast(const Ray& ray, int32_t layers, int32_t triggerInteraction, RaycastHit& hit, float distance) override
    {
        EXPECT_EQ(0, triggerInteraction) << "the camera's ray takes the settings' trigger choice";
        calls.push_back(RayCall{ray, distance, uint32_t(layers)});
        // Tests a single bit: with targetLayer 2 the mask must contain 4, so a search of
        // 0xFFFFFFFB misses.
        if ((uint32_t(layers) & (1u << targetLayer)) == 0)
            return false;
        hit = RaycastHit{};
        return true;
    }
    void RaycastAll(const Ray&, int32_t, int32_t, RaycastHitArray&, float) override {}
    void CollideParticlesWithWorld(const dynamic_array<ParticleCollisionPacket>&, int32_t,
                                   const ParticleCollisionSettings&, dynamic_array<ParticleCollisionEvent>&,
                                   dynamic_array<ParticleForceRecord>&) override
    {
    }
    void ApplyParticleForces(const dynamic_array<ParticleForceRecord>&) override {}
    void TestParticlesAgainstColliders(dynamic_array<ParticleCollisionPacket>&,
                                       const dynamic_array<Corva::Component*>&) override
    {
    }
    GameObject* GetHitGameObject(const RaycastHit&) override { return target; }

    std::vector<RayCall> calls;
    GameObject* target = nullptr;
    uint32_t targetLayer = 0;
};

class RecordingPhysics2D : public IPhysics2D
{
public:
    // The same rule as in the 3D recorder, but this interface passes no trigger choice. Keep the
    // two alike, since the ray tests run one set of expectations on both.
    bool GetFirstRayIntersection(const Ray& ray, float distance, int32_t layers, RaycastHit2D& hit) override
    {
        calls.push_back(RayCall{ray, distance, uint32_t(layers)});
        if ((uint32_t(layers) & (1u << targetLayer)) == 0)
            return false;
        hit = RaycastHit2D{};
        return true;
    }
    GameObject* GetRayHitGameObject(const RaycastHit2D&) override { return target; }

    void FixedUpdate() override {}
    void Interpolate() override {}
    System::Object* CreateCollision2D(const void*) override { return nullptr; }
    Vector2f GetRigidbodyVelocity(Corva::Component&) override { return Vector2f(); }
    bool IsRigidbodyKinematic(Corva::Component&) override { return false; }
    void CollideParticles(float, const dynamic_array<ParticleCollisionBlock2D>&, int32_t,
                          const ParticleCollisionParameters2D&, dynamic_array<ParticleCollision2D>&,
                          dynamic_array<ParticleForce2D>&) override
    {
    }
    void ApplyParticleForces(const dynamic_array<ParticleForce2D>&) override {}
    void TestSegments(dynamic_array<ParticleSegmentBlock2D>&, Corva::Component* const*, int32_t) override {}

    std::vector<RayCall> calls;
    GameObject* target = nullptr;
    uint32_t targetLayer = 0;
};

// Both ray modules recorded, the running ones put back afterwards.
class CameraRaycastTest : public PhysicsBindingTest
{
protected:
    // The running modules are already saved at this point: m_Running3D and m_Running2D have
    // initialisers that read them before this body runs and replaces them.
    CameraRaycastTest()
    {
        SetIRaycast(&raycast3D);
        SetIPhysics2D(&raycast2D);
    }
    // Puts the saved modules back before the recorders, which are members, are destroyed, so the
    // engine is not left with pointers to them.
    ~CameraRaycastTest() override
    {
        SetIRaycast(m_Running3D);
        SetIPhysics2D(m_Running2D);
    }

    using Cast = CorvaEngine::GameObject* (*)(ManagedCamera*, CorvaEngine::Ray, float, int32_t);
    // Describes one ray module to the tests. The last three members are references into the
    // recorder, so assigning module.target changes the fixture's recorder even through a const
    // Module.
    struct Module
    {
        const char* name;
        Cast cast;
        std::vector<RayCall>& calls;
        GameObject*& target;
        uint32_t& targetLayer;
    };
    // Builds the list anew on each call, but the entries refer to the same two recorders, so
    // recorded calls and settings carry over from one loop to the next.
    std::vector<Module> Modules()
    {
        return {{"3D", &ManagedCamera::RaycastTry, raycast3D.calls, raycast3D.target, raycast3D.targetLayer},
                {"2D", &ManagedCamera::RaycastTry2D, raycast2D.calls, raycast2D.target, raycast2D.targetLayer}};
    }
    static CorvaEngine::Ray ManagedRay(const Vector3f& origin, const Vector3f& direction)
    {
        return CorvaEngine::Ray(CorvaEngine::Vector3(origin.x, origin.y, origin.z),
                                CorvaEngine::Vector3(direction.x, direction.y, direction.z));
    }

    CameraScene scene;
    RecordingRaycast raycast3D;
    RecordingPhysics2D raycast2D;

private:
    IRaycast* m_Running3D = GetIRaycast();
    IPhysics2D* m_Running2D = GetIPhysics2D();
};

// Each case must be turned away before a module is asked, so the result is null and the call list
// stays empty. The NaN cases matter because a plain "less than the minimum" check is false for NaN
// and would let it through.
TEST_F(CameraRaycastTest, ShortRaysAndDegenerateDirectionsAskNoModule)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        Vector3f direction;
        float distance;
    };
    const Case cases[] = {
        {"distance 0", Vector3f(0.0f, 0.0f, 1.0f), 0.0f},
        {"below 2^-23", Vector3f(0.0f, 0.0f, 1.0f), 1.1920928e-7f},
        {"negative", Vector3f(0.0f, 0.0f, 1.0f), -5.0f},
        {"NaN distance", Vector3f(0.0f, 0.0f, 1.0f), nan},
        {"direction of length 1e-5", Vector3f(0.0f, 0.0f, 1e-5f), 10.0f},
        {"no direction", Vector3f(0.0f, 0.0f, 0.0f), 10.0f},
        {"NaN direction", Vector3f(nan, 0.0f, 1.0f), 10.0f},
    };
    ManagedCamera* camera = scene.MakeManaged();
    GameObject& target = MakeObject(Vector3f(0.0f, 0.0f, 5.0f));
    for (const Module& module : Modules())
    {
        // The target sits on layer 0 and would be hit if the module were asked, so a null answer
        // here can only come from the early refusal.
        module.target = &target;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(module.name) + ", " + c.name);
            EXPECT_EQ(nullptr,
                      module.cast(camera, ManagedRay(Vector3f(0.0f, 0.0f, 0.0f), c.direction), c.distance, -1));
            EXPECT_TRUE(module.calls.empty());
        }
    }
}

// The event mask has all bits in this engine (nothing sets it): the culling
// mask decides which layers are searched.
TEST_F(CameraRaycastTest, TheModuleGetsAUnitRayTheDistanceAndOnlyTheCamerasLayers)
{
    struct Case
    {
        const char* name;
        uint32_t culling;
        uint32_t searched;
    };
    // Layer 2, with bit value 4, is taken out of the camera's culling mask: 0x8000000E has bits
    // 31, 3, 2 and 1 and becomes 0x8000000A. A camera that sees nothing but that layer searches an
    // empty mask, and the module is still called.
    const Case cases[] = {
        {"every layer but Ignore Raycast", 0xFFFFFFFFu, 0xFFFFFFFBu},
        {"a few layers", 0x8000000Eu, 0x8000000Au},
        {"only Ignore Raycast", 0x00000004u, 0u},
    };
    ::Camera& camera = scene.MakeCamera();
    ASSERT_EQ(0xFFFFFFFFu, camera.GetEventMask());
    ManagedCamera* managed = Wrap<ManagedCamera>(&camera);
    const Vector3f origin(1.0f, -2.0f, 3.0f);
    for (const Module& module : Modules())
        for (const Case& c : cases)
            for (int32_t layerMask : {0, -1, 4})
            {
                SCOPED_TRACE(std::string(module.name) + ", " + c.name + ", mask " + std::to_string(layerMask));
                camera.SetCullingMask(c.culling);
                module.calls.clear();
                // The direction (0, 3, 4) has length 5 and must arrive as (0, 0.6, 0.8), while the
                // distance of 50 is passed on unscaled. The layer mask argument takes the values
                // 0, -1 and 4 in turn, and none of them changes the layers searched.
                module.cast(managed, ManagedRay(origin, Vector3f(0.0f, 3.0f, 4.0f)), 50.0f, layerMask);
                ASSERT_EQ(1u, module.calls.size());
                const RayCall& call = module.calls[0];
                EXPECT_EQ(origin, call.ray.m_Origin);
                EXPECT_NEAR(0.0f, call.ray.m_Direction.x, 1e-6f);
                EXPECT_NEAR(0.6f, call.ray.m_Direction.y, 1e-6f);
                EXPECT_NEAR(0.8f, call.ray.m_Direction.z, 1e-6f);
                EXPECT_EQ(50.0f, call.distance);
                EXPECT_EQ(c.searched, call.layers);
            }

    // The shortest distance and direction that still count.
    camera.SetCullingMask(0xFFFFFFFFu);
    for (const Module& module : Modules())
    {
        SCOPED_TRACE(module.name);
        module.calls.clear();
        // The counterpart to the refused cases: this distance is 2^-23 itself, one float step
        // above the value refused earlier, and a direction of length 2e-5 is just long enough to
        // be normalised.
        module.cast(managed, ManagedRay(origin, Vector3f(0.0f, 0.0f, 2e-5f)), 1.1920929e-7f, 0);
        ASSERT_EQ(1u, module.calls.size());
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), module.calls[0].ray.m_Direction);
        EXPECT_EQ(1.1920929e-7f, module.calls[0].distance);
    }
}

// Goes through the ways a ray can end without an object, with the successful cast first to show
// that the setup can hit at all.
TEST_F(CameraRaycastTest, AHitAnswersTheGameObjectTheModulePicks)
{
    ::Camera& camera = scene.MakeCamera();
    ManagedCamera* managed = Wrap<ManagedCamera>(&camera);
    GameObject& target = MakeObject(Vector3f(0.0f, 0.0f, 5.0f));
    const CorvaEngine::Ray ahead = ManagedRay(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
    for (const Module& module : Modules())
    {
        SCOPED_TRACE(module.name);
        module.target = &target;
        module.targetLayer = 0;
        EXPECT_EQ(Managed(&target), module.cast(managed, ahead, 10.0f, 0));
        // The script asks for all layers with -1, and layer 2 is still left out of the search.
        module.targetLayer = 2;
        EXPECT_EQ(nullptr, module.cast(managed, ahead, 10.0f, -1)) << "on Ignore Raycast";
        module.targetLayer = 0;
        camera.SetCullingMask(1u << 2);
        EXPECT_EQ(nullptr, module.cast(managed, ahead, 10.0f, -1)) << "a camera that sees only Ignore Raycast";
        camera.SetCullingMask(0xFFFFFFFFu);
        // The module reports a hit but has no object for it; this must become a null answer and
        // not a wrapper around nothing.
        module.target = nullptr;
        EXPECT_EQ(nullptr, module.cast(managed, ahead, 10.0f, 0)) << "a hit without game object";
    }
    // With no module installed the cast answers null instead of calling through a null pointer.
    // The fixture's destructor puts the running modules back.
    SetIRaycast(nullptr);
    SetIPhysics2D(nullptr);
    raycast3D.target = raycast2D.target = &target;
    EXPECT_EQ(nullptr, ManagedCamera::RaycastTry(managed, ahead, 10.0f, 0)) << "no 3D module";
    EXPECT_EQ(nullptr, ManagedCamera::RaycastTry2D(managed, ahead, 10.0f, 0)) << "no 2D module";
}

// Through the scene's own query: the ray from the screen's centre passes a
// box on Ignore Raycast and hits a body's child collider behind it.
TEST_F(CameraRaycastTest, TheSceneRayPicksTheBodyBehindIgnoredLayers)
{
    // Drops the query override, so that the ray below is answered by the colliders created in this
    // test.
    SetPhysicsQueryOverride(nullptr);
    PhysicsRaycast sceneRaycast;
    SetIRaycast(&sceneRaycast);

    ManagedCamera* camera = scene.MakeManaged();
    BoxCollider& ignored = MakeWith<BoxCollider>(Vector3f(0.0f, 0.0f, 5.0f));
    ignored.GetGameObject().SetLayer(2);
    // The body and its collider are separate objects. The ray meets the child's box, yet the
    // answer has to be the parent that carries the Rigidbody.
    GameObject& body = MakeObject(Vector3f(0.0f, 0.0f, 10.0f));
    Add<Rigidbody>(body);
    GameObject& part = MakeObject(Vector3f(0.0f, 0.0f, 10.0f));
    part.GetTransformPtr()->SetParent(body.GetTransformPtr());
    Add<BoxCollider>(part);

    const CorvaEngine::Ray ray = camera->ScreenPointToRay(CorvaEngine::Vector3(500.0f, 250.0f, 0.0f));
    // The mask argument names just the ignored layer, and the body on layer 0 is found all the
    // same: the camera's culling mask decides.
    EXPECT_EQ(Managed(&body), ManagedCamera::RaycastTry(camera, ray, 100.0f, 1 << 2));
    // From the near plane at 0.3 a ray of length 5 ends at 5.3. It passes the ignored box at z = 5
    // but does not reach the body at 10.
    EXPECT_EQ(nullptr, ManagedCamera::RaycastTry(camera, ray, 5.0f, -1)) << "the body lies beyond the distance";
    // ~1u clears layer 0, where both the body and its child lie, and leaves the other layers on.
    static_cast<::Camera*>(GetCachedNativePointer(camera))->SetCullingMask(~1u);
    EXPECT_EQ(nullptr, ManagedCamera::RaycastTry(camera, ray, 100.0f, -1)) << "its layer 0 not seen";
}

// The 2D world of the game: an orthographic camera in front of a box whose
// body sits on its parent, and a box on Ignore Raycast nearer still.
class CameraRaycast2DTest : public BindingSceneTest
{
protected:
    CameraRaycast2DTest()
    {
        // Runs the types' set-up hooks once per process. A type without an implementation or
        // without a hook is passed over.
        static const bool started = []
        {
            for (const TypeRecord* type : {&TypeRecords::Rigidbody2D, &TypeRecords::Physics2DSettings,
                                           &TypeRecords::Collider2D, &TypeRecords::BoxCollider2D})
                if (const ClassImplementation* implementation = ClassImplementation::Find(type))
                    if (implementation->initializeHook != nullptr)
                        implementation->initializeHook();
            return true;
        }();
        (void)started;
        // The running module is remembered before the test's own manager takes its place.
        m_Running = GetIPhysics2D();
        SetIPhysics2D(&m_Manager);
        settings = NewTestObject<Physics2DSettings>();
        settings->Reset();
        SetGameManager(kManagerPhysics2DSettings, settings);
        // The settings are registered before the world is created, and AfterLoad follows when both
        // are in place. Gravity is zero, so it does not pull the body away from its position.
        m_Manager.CreateWorld(Vector2f(0.0f, 0.0f));
        settings->AfterLoad(0);
    }
    // Undoes the constructor from the inside out: the objects while their world still exists, then
    // the world, then the module, and finally the settings, which are unregistered before they are
    // destroyed.
    ~CameraRaycast2DTest() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectChecked(gameObject);
        m_Manager.DestroyWorld();
        SetIPhysics2D(m_Running);
        SetGameManager(kManagerPhysics2DSettings, nullptr);
        DestroySingleObject(settings);
    }

    GameObject& MakeAt(const Vector3f& position, GameObject* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject("Physics", "Transform", nullptr);
        // A child is not recorded, because destroying its parent takes it along; listing both
        // would destroy it twice.
        if (parent != nullptr)
            gameObject->GetTransformPtr()->SetParent(parent->GetTransformPtr());
        else
            m_Objects.push_back(gameObject);
        // Set after the parent and in world space, so a child placed at (2, 1, 0) under a body at
        // (2, 1, 0) ends up there and not at (4, 2, 0).
        gameObject->GetTransformPtr()->SetPosition(position);
        return *gameObject;
    }
    template <class T> T& Add(GameObject& gameObject)
    {
        return *static_cast<T*>(AddComponent(gameObject, T::GetTypeStatic()));
    }

    CameraScene scene;
    Physics2DSettings* settings = nullptr;

private:
    PhysicsManager2D m_Manager;
    IPhysics2D* m_Running = nullptr;
    std::vector<GameObject*> m_Objects;
};

TEST_F(CameraRaycast2DTest, TheRayFromTheScreenPicksTheBodyBehindIgnoredLayers)
{
    // The camera looks along +z from z = -10, so it meets the ignored box at z = -1 before the
    // body at 0.
    ManagedCamera* camera = scene.MakeManaged(Vector3f(0.0f, 0.0f, -10.0f));
    camera->set_orthographic(true);
    GameObject& ignored = MakeAt(Vector3f(2.0f, 1.0f, -1.0f));
    ignored.SetLayer(2);
    Add<BoxCollider2D>(ignored).SetSize(Vector2f(1.0f, 1.0f));
    GameObject& body = MakeAt(Vector3f(2.0f, 1.0f, 0.0f));
    Add<Rigidbody2D>(body);
    GameObject& part = MakeAt(Vector3f(2.0f, 1.0f, 0.0f), &body);
    Add<BoxCollider2D>(part).SetSize(Vector2f(1.0f, 1.0f));

    // 50 pixels a unit (size 5 over half the 500): (2, 1) is 100 and 50 pixels off the centre.
    const CorvaEngine::Ray ray = camera->ScreenPointToRay(CorvaEngine::Vector3(600.0f, 300.0f, 0.0f));
    EXPECT_EQ(Managed(&body), ManagedCamera::RaycastTry2D(camera, ray, 100.0f, 1 << 2));
    // The screen's centre is the world point (0, 0), while the boxes reach from 1.5 to 2.5 in x,
    // so this ray passes them with every layer allowed.
    const CorvaEngine::Ray beside = camera->ScreenPointToRay(CorvaEngine::Vector3(500.0f, 250.0f, 0.0f));
    EXPECT_EQ(nullptr, ManagedCamera::RaycastTry2D(camera, beside, 100.0f, -1));
    static_cast<::Camera*>(GetCachedNativePointer(camera))->SetCullingMask(~1u);
    EXPECT_EQ(nullptr, ManagedCamera::RaycastTry2D(camera, ray, 100.0f, -1)) << "its layer 0 not seen";
}
} // namespace
} // namespace BindingTests

namespace BindingTests
{
namespace
{
// What the pipeline's Render saw.
struct PipelineSeen
{
    int calls = 0;
    void* context = nullptr;
    std::vector<int32_t> cameras;
    std::vector<bool> rendering;
};
// File-wide because onRender is a plain function pointer and its target cannot hold any state of
// the fixture.
PipelineSeen s_Seen;

// A managed pipeline named by the graphics settings, rendering the cameras.
class ScriptablePipelineTest : public CameraApiTest
{
protected:
    // Installs graphics settings without a pipeline reference; a test opts in through UsePipeline,
    // so the inactive state can be checked first. The static records are cleared here because they
    // outlive the fixture.
    ScriptablePipelineTest()
    {
        settings = NewTestObject<GraphicsSettings>();
        SetGameManager(kManagerGraphicsSettings, settings);
        asset = NewLooseBehaviour(TestRenderPipelineAsset::StaticClass());
        CreateRenderTextureManager();
        s_Seen.calls = 0;
        s_Seen.context = nullptr;
        s_Seen.cameras.clear();
        s_Seen.rendering.clear();
        ScriptBehaviourTests::Events().clear();
    }
    // Clears the static onRender and cleans up the current pipeline before the settings and the
    // texture manager are taken away, so no later test renders with this one's pipeline.
    ~ScriptablePipelineTest() override
    {
        TestRenderPipeline::onRender = nullptr;
        CorvaEngine::Experimental::Rendering::RenderPipelineManager::CleanupRenderPipeline();
        DestroyRenderTextureManager();
        SetGameManager(kManagerGraphicsSettings, nullptr);
        DestroySingleObject(settings);
    }

    // Stores the asset's instance ID, not a pointer. The engine resolves it when asked, which is
    // why a test can also name an ID that leads nowhere.
    void UsePipeline() { settings->m_CustomRenderPipeline.instanceID = asset->GetInstanceID(); }

    // Resolves the array's wrappers to native cameras while the call is still running, since
    // IsRendering has to be read at that moment. An element without a native camera is noted as ID
    // 0 and not rendering, so the two lists stay the same length.
    static void RecordRender(void* context, System::Object* cameras)
    {
        ++s_Seen.calls;
        s_Seen.context = context;
        auto* array = static_cast<Nakri::Array<ManagedCamera*>*>(cameras);
        for (int32_t i = 0; i < array->GetLength(); ++i)
        {
            ::Camera* camera = static_cast<::Camera*>(GetCachedNativePointer((*array)[i]));
            s_Seen.cameras.push_back(camera != nullptr ? camera->GetInstanceID() : 0);
            s_Seen.rendering.push_back(camera != nullptr && camera->IsRendering());
        }
    }

    GraphicsSettings* settings = nullptr;
    MonoBehaviour* asset = nullptr;
};

TEST_F(ScriptablePipelineTest, APipelineIsActiveOnlyWithAScriptingManagerAndAResolvingReference)
{
    EXPECT_FALSE(IsScriptableRenderPipelineActive()) << "no reference";
    settings->m_CustomRenderPipeline.instanceID = -987654;
    EXPECT_FALSE(IsScriptableRenderPipelineActive()) << "a reference that does not resolve";
    UsePipeline();
    EXPECT_TRUE(IsScriptableRenderPipelineActive());
    // The manager is taken out of its slot only for this check and put back at the end of the
    // test, so teardown finds it again.
    MonoManager* scripts = GetMonoManagerPtr();
    SetGameManager(kManagerMonoManager, nullptr);
    EXPECT_FALSE(IsScriptableRenderPipelineActive()) << "no scripting manager";
    // Nor does the render entry call anything then.
    TestRenderPipeline::onRender = &RecordRender;
    ::Camera& camera = MakeCamera();
    ::Camera* const cameras[] = {&camera};
    RenderScriptableRenderPipeline(cameras, 1, nullptr, nullptr);
    EXPECT_EQ(s_Seen.calls, 0);
    SetGameManager(kManagerMonoManager, scripts);
}

// The pipeline must be called once with both cameras of display 0, not once per camera. The one on
// display 1 is left out, and the depths -1 and default put back before front.
TEST_F(ScriptablePipelineTest, TheDisplaysCamerasGoToThePipelineOnceInsteadOfTheBuiltInLoops)
{
    UsePipeline();
    TestRenderPipeline::onRender = &RecordRender;
    ::Camera& back = MakeCamera("back");
    back.SetDepth(-1.0f);
    // Registers the camera again with its new depth; the same step below is for the new target
    // display.
    back.SetEnabled(false);
    back.SetEnabled(true);
    ::Camera& front = MakeCamera("front");
    ::Camera& elsewhere = MakeCamera("elsewhere");
    elsewhere.SetTargetDisplay(1);
    elsewhere.SetEnabled(false);
    elsewhere.SetEnabled(true);
    GetRenderManager()->RenderCameras(0);
    EXPECT_EQ(s_Seen.calls, 1);
    EXPECT_EQ(s_Seen.cameras, (std::vector<int32_t>{back.GetInstanceID(), front.GetInstanceID()}));
    EXPECT_NE(s_Seen.context, nullptr);
    EXPECT_EQ(s_Seen.rendering, (std::vector<bool>{false, false})) << "no camera render of the built-in road";
    EXPECT_EQ(ScriptBehaviourTests::Events(), std::vector<std::string>{"TestRenderPipeline.Render"});
}

// Runs the same render twice, once returning normally and once raising. Both times the temporary
// texture has to be given back, and the exception may show up in the log but must not leave the
// render call.
TEST_F(ScriptablePipelineTest, WhatTheContextHoldsIsReleasedAlsoAfterAManagedException)
{
    UsePipeline();
    struct Case
    {
        const char* name;
        bool raise;
    };
    for (const Case& c : {Case{"returns", false}, Case{"raises", true}})
    {
        SCOPED_TRACE(c.name);
        // Static so that the lambda can read it without a capture, which a plain function pointer
        // requires. It is assigned separately because an initialiser would run only on the first
        // pass.
        static bool s_Raise;
        s_Raise = c.raise;
        TestRenderPipeline::onRender = [](void* context, System::Object*)
        {
            auto* native = static_cast<ScriptableRenderContext*>(context);
            // Both resources are handed to the context and not released here. The in-use count is
            // taken before the render and compared afterwards, so a texture kept by the context
            // would show as one too many.
            native->AddTemporaryRenderTexture(GetRenderTextureManager().GetTempBuffer(4, 4, 0, 0, 0, 1, 1));
            native->AddCullingResult(CORVA_NEW(CameraCullingResult, kMemRenderer)());
            if (s_Raise)
                Nakri::RaiseIndexOutOfRangeException();
        };
        ::Camera& camera = MakeCamera();
        ::Camera* const cameras[] = {&camera};
        const size_t inUse = GetRenderTextureManager().GetInUseCount();
        log.entries.clear();
        RenderScriptableRenderPipeline(cameras, 1, nullptr, nullptr);
        EXPECT_EQ(GetRenderTextureManager().GetInUseCount(), inUse);
        bool reported = false;
        for (const auto& entry : log.entries)
            reported = reported || entry.message.find("IndexOutOfRangeException") != std::string::npos;
        // Checked in both directions: the raising case has to be reported, and the normal one must
        // not leave such an entry.
        EXPECT_EQ(reported, c.raise);
    }
}

TEST_F(ScriptablePipelineTest, RenderingToACubemapHandsEachMaskedFaceToThePipeline)
{
    UsePipeline();
    TestRenderPipeline::onRender = &RecordRender;
    ::Camera& camera = MakeCamera();
    RenderTexture* cube = NewTestObject<RenderTexture>();
    cube->SetDimension(kTexDimCUBE);
    cube->SetWidth(16);
    cube->SetHeight(16);
    struct Case
    {
        int faceMask;
        int renders;
    };
    // Each set bit of the mask is one face: 63 has six bits, 5 is binary 101 and has two, and 0
    // renders nothing but still counts as success.
    const Case cases[] = {{63, 6}, {5, 2}, {0, 0}};
    for (const Case& c : cases)
    {
        s_Seen.calls = 0;
        s_Seen.cameras.clear();
        s_Seen.rendering.clear();
        EXPECT_TRUE(camera.RenderToCubemap(cube, c.faceMask, nullptr, 1)) << c.faceMask;
        EXPECT_EQ(s_Seen.calls, c.renders) << c.faceMask;
        EXPECT_EQ(s_Seen.cameras, std::vector<int32_t>(size_t(c.renders), camera.GetInstanceID())) << c.faceMask;
        // Here the camera counts as rendering during each call, unlike in the display loop above,
        // where the pipeline receives cameras that are not.
        EXPECT_EQ(s_Seen.rendering, std::vector<bool>(size_t(c.renders), true)) << c.faceMask;
    }
    DestroySingleObject(cube);
}

// Follows the render function and its user value to the pipeline's context on two routes, and
// tries to render the camera from within its own render.
TEST_F(ScriptablePipelineTest, AStandaloneRenderHandsTheOneCameraToThePipeline)
{
    UsePipeline();
    static ::Camera* s_Camera;
    static std::vector<std::string> s_Order;
    s_Order.clear();
    ::Camera& camera = MakeCamera();
    s_Camera = &camera;
    TestRenderPipeline::onRender = [](void* context, System::Object* cameras)
    {
        RecordRender(context, cameras);
        s_Order.push_back("pipeline");
        // The context carries the render's function and value.
        auto* native = static_cast<ScriptableRenderContext*>(context);
        // Both parts have to match, the function and the address of s_Order as its value. A render
        // that passes the function alone is therefore noted as "another function".
        s_Order.push_back(native->GetRenderCallback() == &::Camera::DefaultPerformRenderFunction::Instance() &&
                                  native->GetRenderUserData() == &s_Order
                              ? "the render's function"
                              : "another function");
        // Rendering the camera again from inside is refused.
        s_Camera->RenderScriptable(GetGlobalShaderPassContext(), ::Camera::DefaultPerformRenderFunction::Instance(),
                                   nullptr);
    };
    CameraRenderHooks hooks = GetCameraRenderHooks();
    // The hooks are engine-wide: a copy is changed and installed for the one render, then the
    // saved set is put back so later tests keep the real GUI layer hook.
    const CameraRenderHooks saved = hooks;
    hooks.renderGUILayer = [](::Camera&, uint32_t, const RectInt&, ShaderPassContext&)
    { s_Order.push_back("GUI layer"); };
    SetCameraRenderHooks(hooks);
    camera.StandaloneRender(0, nullptr, core::string(), ::Camera::DefaultPerformRenderFunction::Instance());
    SetCameraRenderHooks(saved);
    EXPECT_EQ(s_Order, (std::vector<std::string>{"pipeline", "another function", "GUI layer"}))
        << "a standalone render passes its function without a value";
    s_Order.clear();
    s_Seen.cameras.clear();
    s_Seen.rendering.clear();
    // The direct call passes &s_Order as the value, so the context check now succeeds. The
    // recording GUI layer hook is no longer installed at this point, so no such entry is expected.
    camera.RenderScriptable(GetGlobalShaderPassContext(), ::Camera::DefaultPerformRenderFunction::Instance(), &s_Order);
    EXPECT_EQ(s_Order, (std::vector<std::string>{"pipeline", "the render's function"}));
    EXPECT_EQ(s_Seen.cameras, std::vector<int32_t>{camera.GetInstanceID()});
    EXPECT_EQ(s_Seen.rendering, std::vector<bool>{true});
    // The rendering mark must be gone after the render, in spite of the refused inner call, or the
    // camera could not be rendered again.
    EXPECT_FALSE(camera.IsRendering());
    bool warned = false;
    for (const auto& entry : log.entries)
        warned = warned || entry.message.find("Attempting to render from a camera that is currently rendering.") !=
                               std::string::npos;
    EXPECT_TRUE(warned);
}
} // namespace
} // namespace BindingTests
