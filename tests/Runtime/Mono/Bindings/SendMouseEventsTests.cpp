/*
 * Checks which mouse messages a pass of DoSendMouseEvents sends, to which objects and in what
 * order. A test maps camera positions to target objects in two fake ray modules, and Frame sets
 * the button and runs one pass. Scripts on the targets append what they hear to a shared list,
 * which TakeEvents returns and empties. The pass keeps its hits in statics between frames, and the
 * ray modules are global, so the fixture resets the former and swaps the latter around each test.
 */
#include "Managed/CorvaEngine/Camera.h"
#include "Managed/CorvaEngine/SendMouseEvents.h"
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Physics2D/PhysicsQuery2D.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "tests/Runtime/Camera/GUIElementTestSupport.h"
#include "tests/Runtime/Mono/Bindings/GUIScriptClasses.h"
#include "tests/Runtime/Mono/Bindings/PhysicsBindingTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/Marshal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace BindingTests
{
constinit Nakri::ClassInfo MouseProbe::s_Class{Nakri::DescribeClass<MouseProbe>("Bindings", "MouseProbe")};

namespace
{
// Adds one entry such as box.Enter to the list the tests compare, which shows both the receiver
// and the order.
void Heard(MouseProbe* probe, const char* message)
{
    ScriptBehaviourTests::Events().push_back(System::String::ToUtf8(probe->get_name()) + "." + message);
}
} // namespace

void MouseProbe::OnMouseEnter()
{
    Heard(this, "Enter");
}
void MouseProbe::OnMouseOver()
{
    Heard(this, "Over");
}
void MouseProbe::OnMouseExit()
{
    Heard(this, "Exit");
}
void MouseProbe::OnMouseDown()
{
    Heard(this, "Down");
}
void MouseProbe::OnMouseDrag()
{
    Heard(this, "Drag");
}
void MouseProbe::OnMouseUp()
{
    Heard(this, "Up");
}
void MouseProbe::OnMouseUpAsButton()
{
    Heard(this, "UpAsButton");
}

void RegisterMouseProbe(Nakri::ImageBuilder& image)
{
    image.Class<MouseProbe>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&MouseProbe::OnMouseEnter>("OnMouseEnter")
        .Method<&MouseProbe::OnMouseOver>("OnMouseOver")
        .Method<&MouseProbe::OnMouseExit>("OnMouseExit")
        .Method<&MouseProbe::OnMouseDown>("OnMouseDown")
        .Method<&MouseProbe::OnMouseDrag>("OnMouseDrag")
        .Method<&MouseProbe::OnMouseUp>("OnMouseUp")
        .Method<&MouseProbe::OnMouseUpAsButton>("OnMouseUpAsButton");
}

namespace
{
using CorvaEngine::SendMouseEvents;

// Hits whatever target the camera whose ray it is given has; all calls recorded.
struct CameraTargets
{
    std::vector<std::pair<Vector3f, GameObject*>> byOrigin;
    std::vector<float> distances;

    GameObject* For(const Ray& ray)
    {
        // Adds the entry before looking for a target, so a miss counts as a call too. The 3D fake
        // overwrites the 0 with its distance; for 2D queries it stays.
        distances.push_back(0.0f);
        // The radius of 1 lets a ray start a little off the camera's position. The cameras here
        // stand at least 10 apart, a squared distance of 100, so no ray fits two of them.
        for (const auto& [origin, target] : byOrigin)
            if (SqrMagnitude(ray.m_Origin - origin) < 1.0f)
                return target;
        return nullptr;
    }
};

// Answers ray queries from the table and remembers the target, because the hit record is left
// unfilled. GetHitGameObject is therefore right only directly after the Raycast it belongs to.
class Raycast3D : public IRaycast
{
public:
    bool Raycast(const Ray& ray, int32_t, int32_t, RaycastHit&, float distance) override
    {
        last = targets.For(ray);
        targets.distances.back() = distance;
        return last != nullptr;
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
    GameObject* GetHitGameObject(const RaycastHit&) override { return last; }

    CameraTargets targets;
    GameObject* last = nullptr;
};

// Same scheme as the 3D fake with its own table, so one camera can have different 3D and 2D
// targets. The remaining overrides do nothing or return neutral values.
class Raycast2D : public IPhysics2D
{
public:
    bool GetFirstRayIntersection(const Ray& ray, float, int32_t, RaycastHit2D&) override
    {
        last = targets.For(ray);
        return last != nullptr;
    }
    GameObject* GetRayHitGameObject(const RaycastHit2D&) override { return last; }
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

    CameraTargets targets;
    GameObject* last = nullptr;
};

// Cameras on a 1000 x 500 screen, the pointer at the screen's corner, the
// two ray modules answering per camera.
class SendMouseEventsTest : public PhysicsBindingTest
{
protected:
    // Sets up the screen, render manager and input before the fakes go in, then clears the statics
    // and events an earlier test may have left.
    SendMouseEventsTest()
    {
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
        InputManager::InitializeClass();
        input = NewTestObject<InputManager>();
        SetGameManager(kManagerInputManager, input);
        SetIRaycast(&raycast3D);
        SetIPhysics2D(&raycast2D);
        ResetStatics();
        TakeEvents();
    }
    // The fakes are members and about to die, so the running modules are put back first. The
    // cameras are destroyed while the render manager still exists.
    ~SendMouseEventsTest() override
    {
        ResetStatics();
        SetIRaycast(m_Running3D);
        SetIPhysics2D(m_Running2D);
        for (GameObject* object : m_Objects)
            DestroyObjectChecked(object);
        SetGameManager(kManagerInputManager, nullptr);
        DestroySingleObject(input);
        InputManager::CleanupClass();
        RenderManager::Destroy();
        ResetScreenState();
    }

    // Clears what the pass carries from frame to frame: the last, pressed and current hit of each
    // slot, the used flag and the camera array.
    static void ResetStatics()
    {
        SendMouseEvents::s_MouseUsed = false;
        for (int32_t i = 0; i < SendMouseEvents::kSlotCount; ++i)
            SendMouseEvents::s_LastHit[i] = SendMouseEvents::s_MouseDownHit[i] = SendMouseEvents::s_CurrentHit[i] =
                SendMouseEvents::HitInfo();
        SendMouseEvents::s_Cameras = nullptr;
    }

    ::Camera& MakeCamera(const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        m_Objects.push_back(gameObject);
        gameObject->GetTransformPtr()->SetPosition(position);
        return *gameObject->QueryComponent<::Camera>();
    }

    GameObject* Probe(const char* name)
    {
        GameObject* object = NewGameObject(name);
        AddScript(*object, MouseProbe::StaticClass());
        return object;
    }

    // One frame: the button as given, then the pass.
    void Frame(bool held)
    {
        input->SetKeyState(323, held);
        SendMouseEvents::DoSendMouseEvents(1);
        // Ends the input frame after the pass. A button still down in the next frame then counts
        // as held and not as a new press, so that frame sends Drag and no second Down.
        input->NextFrame();
    }

    // Target textures are created on the device when a camera takes them.
    RecordingGfxDevice device;
    ScopedGfxDevice installedDevice{&device};
    InputManager* input = nullptr;
    Raycast3D raycast3D;
    Raycast2D raycast2D;

private:
    // Member initialisers run before the constructor body, so these catch the running modules
    // before the fakes replace them.
    IRaycast* m_Running3D = GetIRaycast();
    IPhysics2D* m_Running2D = GetIPhysics2D();
    std::vector<GameObject*> m_Objects;
};

using Seen = std::vector<std::string>;

// The press goes out before the hover messages. On release the pressed and the hit object are the
// same, which adds UpAsButton ahead of Up; Over follows without a second Enter.
TEST_F(SendMouseEventsTest, PressOnArrivalThenReleaseOverTheSameObject)
{
    MakeCamera(Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* box = Probe("box");
    raycast3D.targets.byOrigin = {{Vector3f(0.0f, 0.0f, 0.0f), box}};
    Frame(true);
    EXPECT_EQ(TakeEvents(), (Seen{"box.Down", "box.Enter", "box.Over"}));
    Frame(false);
    EXPECT_EQ(TakeEvents(), (Seen{"box.UpAsButton", "box.Up", "box.Over"}));
}

// After the first frame the box is pressed but no longer hit. It gets Drag while the button is
// held, Exit comes once, and Up arrives without UpAsButton because the pointer is elsewhere.
TEST_F(SendMouseEventsTest, DraggingOffSendsExitAndDragAndOnlyUp)
{
    MakeCamera(Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* box = Probe("box");
    raycast3D.targets.byOrigin = {{Vector3f(0.0f, 0.0f, 0.0f), box}};
    Frame(true);
    TakeEvents();
    raycast3D.targets.byOrigin.clear();
    Frame(true);
    EXPECT_EQ(TakeEvents(), (Seen{"box.Drag", "box.Exit"}));
    Frame(true);
    EXPECT_EQ(TakeEvents(), (Seen{"box.Drag"}));
    Frame(false);
    EXPECT_EQ(TakeEvents(), (Seen{"box.Up"}));
}

TEST_F(SendMouseEventsTest, LaterCameraWinsAndOnlyClearingCamerasErase)
{
    MakeCamera(Vector3f(0.0f, 0.0f, 0.0f));
    ::Camera& second = MakeCamera(Vector3f(10.0f, 0.0f, 0.0f));
    GameObject* near = Probe("near");
    GameObject* far = Probe("far");
    raycast2D.targets.byOrigin = {{Vector3f(0.0f, 0.0f, 0.0f), near}, {Vector3f(10.0f, 0.0f, 0.0f), far}};
    Frame(false);
    EXPECT_EQ(TakeEvents(), (Seen{"far.Enter", "far.Over"}));
    // The later camera misses: with depth-only clearing it keeps the earlier hit.
    raycast2D.targets.byOrigin = {{Vector3f(0.0f, 0.0f, 0.0f), near}};
    second.SetClearFlags(3);
    Frame(false);
    EXPECT_EQ(TakeEvents(), (Seen{"far.Exit", "near.Enter", "near.Over"}));
    // With 2 the second camera's miss erases the earlier hit, so near gets Exit although the first
    // camera still hits it.
    second.SetClearFlags(2);
    Frame(false);
    EXPECT_EQ(TakeEvents(), (Seen{"near.Exit"}));
}

TEST_F(SendMouseEventsTest, RayDistanceCoversTheClipRangeAlongTheRay)
{
    ::Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, 0.0f));
    Frame(false);
    ASSERT_EQ(raycast3D.targets.distances.size(), 1u);
    const float forward = raycast3D.targets.distances[0];
    EXPECT_TRUE(std::isfinite(forward));
    // The pointer is at the corner, so the ray runs at a slant and needs more length than the
    // depth it covers. For a depth of 80 and a ray whose forward part is 0.8, that is 100.
    EXPECT_GE(forward, camera.GetFar() - camera.GetNear());
}

TEST_F(SendMouseEventsTest, SetMouseMovedSendsExitToEverythingUnderThePointer)
{
    MakeCamera(Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* box = Probe("box");
    GameObject* flat = Probe("flat");
    raycast3D.targets.byOrigin = {{Vector3f(0.0f, 0.0f, 0.0f), box}};
    raycast2D.targets.byOrigin = {{Vector3f(0.0f, 0.0f, 0.0f), flat}};
    Frame(false);
    TakeEvents();
    // The next pass sends Exit to what was under the pointer, reports no new hits and clears the
    // flag; the pass after it starts over with Enter. The 3D and 2D targets are kept apart, so
    // both hear it.
    SendMouseEvents::SetMouseMoved();
    Frame(false);
    EXPECT_EQ(TakeEvents(), (Seen{"box.Exit", "flat.Exit"}));
    EXPECT_FALSE(SendMouseEvents::s_MouseUsed);
    Frame(false);
    EXPECT_EQ(TakeEvents(), (Seen{"box.Enter", "box.Over", "flat.Enter", "flat.Over"}));
}

TEST_F(SendMouseEventsTest, DestroyedPressedTargetGetsNothing)
{
    MakeCamera(Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* box = Probe("box");
    raycast3D.targets.byOrigin = {{Vector3f(0.0f, 0.0f, 0.0f), box}};
    Frame(true);
    TakeEvents();
    // The fake holds a raw pointer, so its table is emptied before the box is destroyed. The box
    // was both pressed and hit, yet the passes below must send it neither Drag, Exit nor Up.
    raycast3D.targets.byOrigin.clear();
    DestroyObjectChecked(box);
    Frame(true);
    Frame(false);
    EXPECT_EQ(TakeEvents(), Seen{});
}

TEST_F(SendMouseEventsTest, TextureCamerasAreSkipped)
{
    ::Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, 0.0f));
    RenderTexture* texture = NewTestObject<RenderTexture>();
    texture->SetWidth(64);
    texture->SetHeight(32);
    camera.SetTargetTexture(texture);
    GameObject* box = Probe("box");
    raycast3D.targets.byOrigin = {{Vector3f(0.0f, 0.0f, 0.0f), box}};
    Frame(false);
    EXPECT_EQ(TakeEvents(), Seen{});
    camera.SetTargetTexture(nullptr);
    DestroySingleObject(texture);
}

TEST_F(SendMouseEventsTest, AGUIElementUnderThePointerHearsThroughItsCamerasLayer)
{
    RegisterFakeGUIElementType();
    GUILayer::InitializeClass();
    ::Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, 0.0f));
    auto& layer = *static_cast<::GUILayer*>(AddComponent(camera.GetGameObject(), &TypeRecords::GUILayer));
    GameObject* label = Probe("label");
    auto& element = *static_cast<FakeGUIElement*>(AddComponent(*label, &g_FakeGUIElementType));
    // The rectangle starts at the corner where the pointer is. The ray tables are empty in this
    // test, so the messages can come only from the GUI layer.
    element.rect = Rectf(0.0f, 0.0f, 40.0f, 20.0f);
    ShaderPassContext context;
    RenderGUILayer(layer, ~0u, context, RectInt(0, 0, 1000, 500));
    Frame(true);
    EXPECT_EQ(TakeEvents(), (Seen{"label.Down", "label.Enter", "label.Over"}));
    Frame(false);
    EXPECT_EQ(TakeEvents(), (Seen{"label.UpAsButton", "label.Up", "label.Over"}));
    DestroyObjectChecked(label);
    GUILayer::CleanupClass();
}

TEST_F(SendMouseEventsTest, SteadyFramesAllocateNothing)
{
    for (int32_t i = 0; i < 4; ++i)
        MakeCamera(Vector3f(float(i) * 10.0f, 0.0f, 0.0f));
    GameObject* box = Probe("box");
    raycast3D.targets.byOrigin = {{Vector3f(0.0f, 0.0f, 0.0f), box}};
    // Two passes go ahead of the measurement, because the camera array is null after ResetStatics
    // and the first pass also sends Enter.
    Frame(false);
    Frame(false);
    TakeEvents();
    // A running total of allocated bytes that collection does not lower, so garbage already
    // collected would still show.
    const size_t before = GC_get_total_bytes();
    for (int32_t i = 0; i < 1000; ++i)
        SendMouseEvents::DoSendMouseEvents(1);
    EXPECT_EQ(GC_get_total_bytes(), before);
}

// HitInfo holds a reference to its target, so copying it to native memory must be refused with the
// field named.
TEST_F(SendMouseEventsTest, HitRecordsStayOutOfNativeMemory)
{
    SendMouseEvents::HitInfo hit{};
    std::byte copy[sizeof(hit)] = {};
    const Raised raised = RaisedBy(
        [&] { Nakri::CopyValueToNative(&Nakri::ValueTypeClass<SendMouseEvents::HitInfo>::s_Class, &hit, copy); });
    EXPECT_EQ(raised.message,
              "Cannot marshal field 'target' of type 'HitInfo': Reference type field marshaling is not supported.");
}
} // namespace
} // namespace BindingTests
