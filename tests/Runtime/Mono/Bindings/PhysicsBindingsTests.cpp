/*
 * Calls the native physics binding functions directly and checks their effect on real colliders,
 * bodies and materials. Scene raycasts end in the fixture's ScriptedQuery, while a collider's own
 * raycast runs against its shape and leaves that query alone. Further tests cover the cached
 * scripting classes, the managed collision built from a native one, and the collision mesh data,
 * whose cooking goes to a module that only counts. Tests that swap the manager slot or the physics
 * module put the old one back at their end.
 */
#include "Runtime/Mono/Bindings/CollisionMeshData.h"
#include "Runtime/Mono/Bindings/PhysicsBindings.h"
#include "Runtime/Mono/Bindings/PhysicsScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Collision.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "tests/Runtime/Mono/Bindings/PhysicsBindingTestSupport.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/PhysicsKit/PxRigidDynamic.h"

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
// Cooking counted: every cook hands out a new handle, every release is noted.
class CountingCooking : public PhysicsModule
{
public:
    // Also checks what CollisionMeshData asks for: the expected mesh, no inflation, an identity
    // transform of type 0 and no skin.
    void* CookCollisionMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& transform, int32_t transformType,
                            float skinWidth) override
    {
        EXPECT_EQ(&mesh, expectedMesh);
        EXPECT_FALSE(inflate);
        EXPECT_EQ(transformType, 0);
        EXPECT_EQ(skinWidth, 0.0f);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ(transform.Get(row, column), row == column ? 1.0f : 0.0f);
        (convex ? convexCooks : triangleCooks) += 1;
        // The address of an array element serves as the handle and is only compared. The index
        // wraps after eight cooks, so handles are sure to differ only within eight cooks in a row.
        return &handles[next++ % 8];
    }
    using PhysicsModule::ReleaseKitObject;
    // The using declaration above keeps the base class's other overloads visible, which the two
    // overrides here would otherwise hide.
    void ReleaseKitObject(physicskit::PxTriangleMesh* mesh) override { triangleReleases.push_back(mesh); }
    void ReleaseKitObject(physicskit::PxConvexMesh* mesh) override { convexReleases.push_back(mesh); }

    // Has to be set before the first cook, which compares it with the mesh it is given.
    Mesh* expectedMesh = nullptr;
    int triangleCooks = 0;
    int convexCooks = 0;
    std::vector<void*> triangleReleases;
    std::vector<void*> convexReleases;
    int handles[8] = {};
    int next = 0;
};

// Runs three bindings on each ray: all hits, closest hit and any hit. They share one rule for
// usable rays, so either each of them makes one query call or none does.
TEST_F(PhysicsBindingTest, RaysQueryOnlyWithAFiniteDirectionLongerThanTheMinimumAndAreNormalised)
{
    struct Case
    {
        const char* name;
        Vector3f origin;
        Vector3f direction;
        float distance;
        bool queries;
    };
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    // The minimum length lies between two of the rows: 0.00001 is refused and 0.00002 is cast. An
    // infinite distance is allowed, but minus infinity and NaN are not.
    const Case cases[] = {
        {"zero direction", zero, zero, 10.0f, false},
        {"length 0.00001", zero, Vector3f(0.00001f, 0.0f, 0.0f), 10.0f, false},
        {"length 0.00002", zero, Vector3f(0.00002f, 0.0f, 0.0f), 10.0f, true},
        {"long direction", zero, Vector3f(0.0f, 0.0f, -5.0f), 10.0f, true},
        {"infinite distance", zero, Vector3f(3.0f, 0.0f, 0.0f), kInf, true},
        {"NaN direction", zero, Vector3f(kNaN, 0.0f, 0.0f), 10.0f, false},
        {"infinite direction", zero, Vector3f(kInf, 0.0f, 0.0f), 10.0f, false},
        {"NaN origin", Vector3f(0.0f, kNaN, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 10.0f, false},
        {"infinite origin", Vector3f(0.0f, 0.0f, -kInf), Vector3f(1.0f, 0.0f, 0.0f), 10.0f, false},
        {"NaN distance", zero, Vector3f(1.0f, 0.0f, 0.0f), kNaN, false},
        {"distance -infinity", zero, Vector3f(1.0f, 0.0f, 0.0f), -kInf, false},
    };
    BoxCollider& box = MakeWith<BoxCollider>();
    RaycastHit scripted;
    scripted.collider = &box;
    query.hits = {scripted};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        query.calls.clear();
        // The mask 5 and the interaction 2 differ from each other and from the defaults -5 and 0,
        // so swapped or dropped arguments would show at the query.
        System::Array* all = Physics_INTERNAL_CALL_RaycastAll(&c.origin, &c.direction, c.distance, 5, 2);
        RaycastHit hit;
        const bool closest =
            Physics_INTERNAL_CALL_Internal_Raycast(&c.origin, &c.direction, &hit, c.distance, 5, 2).IsTrue();
        const bool any = Physics_INTERNAL_CALL_Internal_RaycastTest(&c.origin, &c.direction, c.distance, 5, 2).IsTrue();
        // An array is expected even for a ray that is never cast; only its length tells the two
        // outcomes apart.
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(ScriptingArrayLength(all), c.queries ? 1 : 0);
        EXPECT_EQ(closest, c.queries);
        EXPECT_EQ(any, c.queries);
        if (!c.queries)
        {
            // The scripted hit is still in place here, so an empty call list together with a null
            // collider shows that the ray was stopped before the query.
            EXPECT_TRUE(query.calls.empty());
            EXPECT_EQ(ColliderField(hit), nullptr);
            continue;
        }
        ASSERT_EQ(query.calls.size(), 3u);
        // Worked out only for rays that are cast, since a zero direction would divide by zero. The
        // direction (0, 0, -5) has length 5 and must arrive as (0, 0, -1), while the distance of
        // 10 must arrive unscaled.
        const Vector3f unit = c.direction / Magnitude(c.direction);
        // In the order in which the three bindings were called above, because the recorded calls
        // are matched by index.
        const char* kinds[] = {"RaycastAllHits", "RaycastClosest", "RaycastAny"};
        for (size_t i = 0; i < 3; ++i)
        {
            const ScriptedQuery::Call& call = query.calls[i];
            EXPECT_EQ(call.kind, kinds[i]);
            EXPECT_EQ(call.ray.m_Origin, c.origin);
            // Compared with a tolerance, as the binding may round the division differently from
            // the line above. The origin and the distance are passed through and must match
            // exactly.
            EXPECT_NEAR(call.ray.m_Direction.x, unit.x, 1e-6f);
            EXPECT_NEAR(call.ray.m_Direction.y, unit.y, 1e-6f);
            EXPECT_NEAR(call.ray.m_Direction.z, unit.z, 1e-6f);
            EXPECT_EQ(call.distance, c.distance);
            EXPECT_EQ(call.layerMask, 5);
            EXPECT_EQ(call.interaction, 2);
        }
    }
}

TEST_F(PhysicsBindingTest, RaycastAllGivesAnArrayOfExactlyTheHitsWithWrappers)
{
    BoxCollider& first = MakeWith<BoxCollider>();
    SphereCollider& second = MakeWith<SphereCollider>();
    const Vector3f origin(0.0f, 0.0f, 0.0f);
    const Vector3f direction(0.0f, 0.0f, 1.0f);

    // No hit is scripted yet, so this covers a usable ray that meets nothing: an empty array and
    // not null.
    System::Array* none = Physics_INTERNAL_CALL_RaycastAll(&origin, &direction, 10.0f, -1, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(ScriptingArrayLength(none), 0);

    query.hits.resize(3);
    query.hits[0].collider = &first;
    query.hits[0].point = Vector3f(1.0f, 2.0f, 3.0f);
    query.hits[0].faceID = 7;
    query.hits[1].collider = &second;
    query.hits[1].distance = 4.5f;
    query.hits[1].barycentric = Vector2f(0.25f, 0.5f);
    // The first collider is hit twice, which shows that repeated colliders keep their own elements
    // and share one wrapper.
    query.hits[2].collider = &first;
    System::Array* all = Physics_INTERNAL_CALL_RaycastAll(&origin, &direction, 10.0f, -1, 0);
    ASSERT_EQ(ScriptingArrayLength(all), 3);
    // The element class has to be the cached managed hit record, since the elements are read
    // through that type below.
    EXPECT_EQ(all->GetClass()->GetElementClass(), GetPhysicsScriptingClasses().raycastHit);
    EXPECT_EQ(ColliderField(Hits(all)[0]), GetOrCreateScriptingWrapper(&first));
    EXPECT_EQ(ColliderField(Hits(all)[1]), GetOrCreateScriptingWrapper(&second));
    EXPECT_EQ(ColliderField(Hits(all)[2]), GetOrCreateScriptingWrapper(&first));
    // The wrapper has the collider's own class and not just the base class, so a script can cast
    // it to the sphere type.
    EXPECT_TRUE(ColliderField(Hits(all)[1])->GetClass()->IsSubclassOf(CorvaEngine::SphereCollider::StaticClass()));
    // Reads the elements in place through the managed type. This holds only while the native and
    // the managed record have the same layout; the ManagedRaycastHit test fixes the managed side.
    const auto& managed = *reinterpret_cast<CorvaEngine::RaycastHit*>(Hits(all));
    EXPECT_EQ(managed.get_point().y, 2.0f);
    EXPECT_EQ(managed.get_triangleIndex(), 7);
    // Steps on by the size of the managed record, so a size other than that of the native elements
    // would read the wrong bytes here.
    EXPECT_EQ((&managed)[1].get_distance(), 4.5f);
    EXPECT_EQ((&managed)[1].get_barycentricCoordinate().y, 0.5f);
    // The query's own list keeps its native pointers.
    EXPECT_EQ(query.hits[0].collider, &first);
}

TEST_F(PhysicsBindingTest, ASingleRaycastClearsTheColliderAndWritesOnlyOnAHit)
{
    BoxCollider& box = MakeWith<BoxCollider>();
    const Vector3f origin(0.0f, 0.0f, 0.0f);
    const Vector3f direction(1.0f, 0.0f, 0.0f);
    RaycastHit hit;
    // The record starts with a native collider and a distance of -7, to show that a miss clears
    // the first and leaves the second as it was.
    hit.collider = &box;
    hit.distance = -7.0f;
    EXPECT_FALSE(Physics_INTERNAL_CALL_Internal_Raycast(&origin, &direction, &hit, 10.0f, -1, 0).IsTrue());
    EXPECT_EQ(ColliderField(hit), nullptr);
    EXPECT_EQ(hit.distance, -7.0f);

    RaycastHit scripted;
    scripted.collider = &box;
    scripted.distance = 2.5f;
    // The same record is used again, so the hit has to overwrite both the cleared collider and the
    // old distance.
    query.hits = {scripted};
    EXPECT_TRUE(Physics_INTERNAL_CALL_Internal_Raycast(&origin, &direction, &hit, 10.0f, -1, 0).IsTrue());
    EXPECT_EQ(ColliderField(hit), GetOrCreateScriptingWrapper(&box));
    EXPECT_EQ(hit.distance, 2.5f);

    // Without a physics manager there is nothing to ask.
    SetPhysicsQueryOverride(nullptr);
    // The override had to go as well, because the scripted query still holds a hit and could
    // answer without a manager.
    SetGameManager(kManagerPhysicsManager, nullptr);
    EXPECT_FALSE(Physics_INTERNAL_CALL_Internal_Raycast(&origin, &direction, &hit, 10.0f, -1, 0).IsTrue());
    EXPECT_EQ(ScriptingArrayLength(Physics_INTERNAL_CALL_RaycastAll(&origin, &direction, 10.0f, -1, 0)), 0);
    // Put back so that the fixture destroys its objects with the manager in its slot, as it does
    // after the other tests.
    SetGameManager(kManagerPhysicsManager, manager);
}

TEST_F(PhysicsBindingTest, ColliderRaycastAgainstItsShapeOnly)
{
    // The second box, at x = 2, stands between the rays' origin and the tested box at x = 5. A
    // cast against the whole scene would meet it first.
    BoxCollider& box = MakeWith<BoxCollider>(Vector3f(5.0f, 0.0f, 0.0f));
    MakeWith<BoxCollider>(Vector3f(2.0f, 0.0f, 0.0f));
    auto* managed = Wrap<CorvaEngine::Collider>(&box);
    struct Case
    {
        const char* name;
        Ray ray;
        float distance;
        bool hits;
    };
    const Vector3f right(1.0f, 0.0f, 0.0f);
    // The distance of 3 reaches past the nearer box but not to the tested one, so that row also
    // fails if the wrong box is asked.
    const Case cases[] = {
        {"through both boxes", Ray(Vector3f(0.0f, 0.0f, 0.0f), right), 100.0f, true},
        {"too short", Ray(Vector3f(0.0f, 0.0f, 0.0f), right), 3.0f, false},
        {"infinite distance", Ray(Vector3f(0.0f, 0.0f, 0.0f), right), kInf, true},
        {"away from it", Ray(Vector3f(0.0f, 0.0f, 0.0f), -right), 100.0f, false},
        {"NaN origin", Ray(Vector3f(kNaN, 0.0f, 0.0f), right), 100.0f, false},
        {"NaN direction", Ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(kNaN, 0.0f, 0.0f)), 100.0f, false},
        {"NaN distance", Ray(Vector3f(0.0f, 0.0f, 0.0f), right), kNaN, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RaycastHit hit;
        // Filled beforehand, so that the null expected for a miss proves that the binding cleared
        // the field.
        hit.collider = &box;
        EXPECT_EQ(Collider_INTERNAL_CALL_Internal_Raycast(managed, &c.ray, &hit, c.distance).IsTrue(), c.hits);
        EXPECT_EQ(ColliderField(hit), c.hits ? static_cast<System::Object*>(managed) : nullptr);
        if (c.hits)
        {
            // The near face lies half a unit before the centre, at 5 - 0.5 = 4.5. The box in front
            // would have given 1.5.
            EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
        }
    }
    EXPECT_TRUE(query.calls.empty()) << "a collider's own raycast asks no scene query";
}

TEST_F(PhysicsBindingTest, MaterialReadOnceMakesTheInstanceThatTheSharedMaterialThenAnswers)
{
    BoxCollider& plain = MakeWith<BoxCollider>();
    auto* managedPlain = Wrap<CorvaEngine::Collider>(&plain);
    // Reading the shared material of a collider without one gives null and makes no instance; the
    // next line shows that reading the material does.
    EXPECT_EQ(Collider_get_sharedMaterial(managedPlain), nullptr);
    CorvaEngine::PhysicMaterial* first = Collider_get_material(managedPlain);
    ASSERT_NE(first, nullptr);
    // The binding made this instance, not MakeMaterial, so the fixture has to be told about it to
    // destroy it at the end.
    Adopt(GetCachedNativePointer(first));
    EXPECT_EQ(Collider_get_material(managedPlain), first);
    EXPECT_EQ(Collider_get_sharedMaterial(managedPlain), first);
    EXPECT_STREQ(GetNativeObjectOrThrow<PhysicMaterial>(first)->GetName(), "Default (Instance)");

    PhysicMaterial* ice = MakeMaterial("Ice");
    ice->dynamicFriction = 0.05f;
    SphereCollider& sphere = MakeWith<SphereCollider>();
    auto* managedSphere = Wrap<CorvaEngine::Collider>(&sphere);
    Collider_set_sharedMaterial(managedSphere, Wrap<CorvaEngine::PhysicMaterial>(ice));
    EXPECT_EQ(sphere.GetMaterialID(), ice->GetInstanceID());
    // This read replaces the collider's material with a copy of ice. From here on both getters
    // answer with the copy, and a second read makes no further one.
    CorvaEngine::PhysicMaterial* copy = Collider_get_material(managedSphere);
    PhysicMaterial* native = GetNativeObjectOrThrow<PhysicMaterial>(copy);
    Adopt(native);
    EXPECT_NE(native, ice);
    EXPECT_STREQ(native->GetName(), "Ice (Instance)");
    // The copy takes over the values of its source and not just its name, which is why the
    // friction was changed from the default beforehand.
    EXPECT_EQ(native->dynamicFriction, 0.05f);
    EXPECT_EQ(Collider_get_material(managedSphere), copy);
    EXPECT_EQ(Collider_get_sharedMaterial(managedSphere), copy);
    EXPECT_EQ(ice->GetInstanceOwner(), 0) << "the shared asset stays as it was";

    // Setting the material does not copy: the collider refers to ice itself again, and the earlier
    // instance is left to the fixture.
    Collider_set_material(managedSphere, Wrap<CorvaEngine::PhysicMaterial>(ice));
    EXPECT_EQ(sphere.GetMaterialID(), ice->GetInstanceID());
    // Null clears the reference to ID 0. The shared getter then answers null and does not fall
    // back on a default instance.
    Collider_set_sharedMaterial(managedSphere, nullptr);
    EXPECT_EQ(sphere.GetMaterialID(), 0);
    EXPECT_EQ(Collider_get_sharedMaterial(managedSphere), nullptr);
}

TEST_F(PhysicsBindingTest, ColliderAndBodyCallsReachTheirOperations)
{
    // Body and box share one object, so the box finds an attached body below, while the sphere on
    // an object of its own finds none.
    GameObject& holder = MakeObject(Vector3f(1.0f, 2.0f, 3.0f));
    Rigidbody& body = Add<Rigidbody>(holder);
    BoxCollider& box = Add<BoxCollider>(holder);
    auto* managedBox = Wrap<CorvaEngine::BoxCollider>(&box);
    SphereCollider& sphere = MakeWith<SphereCollider>();
    auto* managedSphere = Wrap<CorvaEngine::SphereCollider>(&sphere);
    CapsuleCollider& capsule = MakeWith<CapsuleCollider>();
    auto* managedCapsule = Wrap<CorvaEngine::CapsuleCollider>(&capsule);
    MeshCollider& mesh = MakeWith<MeshCollider>();
    auto* managedMesh = Wrap<CorvaEngine::MeshCollider>(&mesh);
    LogCapture quiet;

    // One binding call and its outcome: call runs first, then holds looks at the result.
    struct Case
    {
        const char* name;
        std::function<void()> call;
        std::function<bool()> holds;
        // The one log message that the call must cause, or null when it must log nothing.
        const char* message;
    };
    Vector3f v;
    // Three different components, so that mixed-up axes would show. They are exact in binary,
    // which makes the comparison with == sound.
    const Vector3f a(0.5f, 1.5f, 2.5f);
    // The rows run in order on the same objects and some rest on earlier ones. The refused contact
    // offset of 0 expects the 0.25 set just before, and the trigger on the mesh collider is
    // accepted only after the convex row. Getters with an out parameter write v first, and the
    // comma operator then compares it.
    const std::vector<Case> cases = {
        {"disable", [&] { Collider_set_enabled(managedBox, false); },
         [&] { return !box.GetEnabled() && !Collider_get_enabled(managedBox).IsTrue() && box.GetShape() == nullptr; },
         nullptr},
        {"enable", [&] { Collider_set_enabled(managedBox, true); },
         [&] { return box.GetEnabled() && box.GetShape() != nullptr; }, nullptr},
        {"trigger", [&] { Collider_set_isTrigger(managedSphere, true); },
         [&] { return sphere.GetIsTrigger() && Collider_get_isTrigger(managedSphere).IsTrue(); }, nullptr},
        {"contact offset", [&] { Collider_set_contactOffset(managedSphere, 0.25f); },
         [&] { return Collider_get_contactOffset(managedSphere) == 0.25f; }, nullptr},
        {"contact offset 0 refused", [&] { Collider_set_contactOffset(managedSphere, 0.0f); },
         [&] { return sphere.GetContactOffset() == 0.25f; }, "Contact offset must be greater than zero"},
        {"box centre", [&] { BoxCollider_INTERNAL_set_center(managedBox, &a); },
         [&] { return BoxCollider_INTERNAL_get_center(managedBox, &v), v == a && box.GetCenter() == a; }, nullptr},
        {"box size", [&] { BoxCollider_INTERNAL_set_size(managedBox, &a); },
         [&] { return BoxCollider_INTERNAL_get_size(managedBox, &v), v == a && box.GetSize() == a; }, nullptr},
        {"sphere centre", [&] { SphereCollider_INTERNAL_set_center(managedSphere, &a); },
         [&] { return SphereCollider_INTERNAL_get_center(managedSphere, &v), v == a; }, nullptr},
        {"sphere radius", [&] { SphereCollider_set_radius(managedSphere, 2.0f); },
         [&] { return SphereCollider_get_radius(managedSphere) == 2.0f && sphere.GetRadius() == 2.0f; }, nullptr},
        {"capsule centre", [&] { CapsuleCollider_INTERNAL_set_center(managedCapsule, &a); },
         [&] { return CapsuleCollider_INTERNAL_get_center(managedCapsule, &v), v == a; }, nullptr},
        {"capsule radius", [&] { CapsuleCollider_set_radius(managedCapsule, 0.25f); },
         [&] { return CapsuleCollider_get_radius(managedCapsule) == 0.25f; }, nullptr},
        {"capsule height", [&] { CapsuleCollider_set_height(managedCapsule, 3.0f); },
         [&] { return CapsuleCollider_get_height(managedCapsule) == 3.0f && capsule.GetHeight() == 3.0f; }, nullptr},
        {"capsule direction", [&] { CapsuleCollider_set_direction(managedCapsule, 2); },
         [&] { return CapsuleCollider_get_direction(managedCapsule) == 2 && capsule.GetDirection() == 2; }, nullptr},
        {"concave trigger refused", [&] { Collider_set_isTrigger(managedMesh, true); },
         [&] { return !mesh.GetIsTrigger(); }, "Triggers on concave MeshColliders are not supported"},
        {"convex", [&] { MeshCollider_set_convex(managedMesh, true); },
         [&] { return MeshCollider_get_convex(managedMesh).IsTrue() && mesh.GetConvex(); }, nullptr},
        {"convex trigger", [&] { Collider_set_isTrigger(managedMesh, true); }, [&] { return mesh.GetIsTrigger(); },
         nullptr},
        {"concave trigger stays convex", [&] { MeshCollider_set_convex(managedMesh, false); },
         [&] { return mesh.GetConvex(); }, "Triggers on concave MeshColliders are not supported"},
        {"inflate", [&] { MeshCollider_set_inflateMesh(managedMesh, true); },
         [&] { return MeshCollider_get_inflateMesh(managedMesh).IsTrue(); }, nullptr},
        {"skin width", [&] { MeshCollider_set_skinWidth(managedMesh, 0.5f); },
         [&] { return MeshCollider_get_skinWidth(managedMesh) == 0.5f; }, nullptr},
        {"skin width 0 clamped", [&] { MeshCollider_set_skinWidth(managedMesh, 0.0f); },
         [&] { return mesh.GetSkinWidth() == MeshCollider::kMinimumSkinWidth; }, nullptr},
        {"shared mesh by instance ID",
         [&] { MeshCollider_set_sharedMesh(managedMesh, Wrap<CorvaEngine::Object>(&box)); },
         [&] { return mesh.GetSharedMeshID() == box.GetInstanceID(); }, nullptr},
        {"shared mesh cleared", [&] { MeshCollider_set_sharedMesh(managedMesh, nullptr); },
         [&] { return mesh.GetSharedMeshID() == 0 && MeshCollider_get_sharedMesh(managedMesh) == nullptr; }, nullptr},
        {"centre of mass", [&] { Rigidbody_INTERNAL_set_centerOfMass(Wrap<CorvaEngine::Rigidbody>(&body), &a); },
         [&]
         {
             // Read from the kit's actor itself, which shows that the value went past the
             // component into the simulation.
             const physicskit::PxVec3 center = body.GetActor()->getCMassLocalPose().p;
             return center.x == a.x && center.y == a.y && center.z == a.z;
         },
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Emptied for each row, so that a message of one row is not charged to the next.
        log.entries.clear();
        c.call();
        EXPECT_TRUE(c.holds());
        const std::vector<std::string> expected =
            c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>{};
        // The whole list is compared, so a message too many fails just as a missing one does.
        EXPECT_EQ(log.Messages(), expected);
    }

    EXPECT_EQ(Collider_get_attachedRigidbody(managedBox), Wrap<CorvaEngine::Rigidbody>(&body));
    EXPECT_EQ(Collider_get_attachedRigidbody(managedSphere), nullptr);

    AABB bounds;
    Collider_INTERNAL_get_bounds(managedSphere, &bounds);
    EXPECT_EQ(bounds, sphere.GetWorldBounds());
    // Lies far out on the positive x side, so the closest point on the bounds has the x of their
    // right face: centre plus extent.
    const Vector3f far(100.0f, 0.0f, 0.0f);
    Vector3f point;
    Collider_INTERNAL_CALL_ClosestPointOnBounds(managedSphere, &far, &point);
    EXPECT_NEAR(point.x, bounds.GetCenter().x + bounds.GetExtent().x, 1e-4f);

    // The query gets the collider with its transform's world pose.
    Collider_INTERNAL_CALL_ClosestPoint(managedBox, &far, &point);
    // The list was not emptied before, so a count of one also shows that neither the rows above
    // nor the call for the bounds asked the query.
    ASSERT_EQ(query.calls.size(), 1u);
    // ScriptedQuery files the collider's ID under layerMask and its position as the ray's origin.
    EXPECT_EQ(query.calls[0].layerMask, box.GetInstanceID());
    EXPECT_EQ(query.calls[0].ray.m_Origin, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(point, far + Vector3f(1.0f, 0.0f, 0.0f));
}

TEST_F(PhysicsBindingTest, DestroyedReceiversRaiseAnEmptyNullReference)
{
    // All the components sit on one object, so destroying it once leaves each wrapper without its
    // native object.
    GameObject& holder = MakeObject(Vector3f(0.0f, 0.0f, 0.0f));
    auto* body = Wrap<CorvaEngine::Rigidbody>(&Add<Rigidbody>(holder));
    auto* box = Wrap<CorvaEngine::BoxCollider>(&Add<BoxCollider>(holder));
    auto* sphere = Wrap<CorvaEngine::SphereCollider>(&Add<SphereCollider>(holder));
    auto* capsule = Wrap<CorvaEngine::CapsuleCollider>(&Add<CapsuleCollider>(holder));
    auto* mesh = Wrap<CorvaEngine::MeshCollider>(&Add<MeshCollider>(holder));
    // The wrappers were taken before this and stay usable as managed objects; only what they stand
    // for is gone.
    DestroyObjectChecked(&holder);
    Vector3f v(1.0f, 1.0f, 1.0f);
    AABB bounds;
    RaycastHit hit;
    const Ray ray(v, v);
    // Getters are listed next to setters because each binding has to check its receiver itself.
    // One row passes a null receiver, which must raise the same exception as a destroyed one.
    const std::vector<std::function<void()>> calls = {
        [&] { Rigidbody_INTERNAL_set_centerOfMass(body, &v); },
        [&] { Collider_get_enabled(box); },
        [&] { Collider_set_enabled(box, true); },
        [&] { Collider_get_attachedRigidbody(box); },
        [&] { Collider_get_isTrigger(box); },
        [&] { Collider_set_isTrigger(box, true); },
        [&] { Collider_get_contactOffset(box); },
        [&] { Collider_set_contactOffset(box, 1.0f); },
        [&] { Collider_get_material(box); },
        [&] { Collider_set_material(box, nullptr); },
        [&] { Collider_get_sharedMaterial(box); },
        [&] { Collider_set_sharedMaterial(box, nullptr); },
        [&] { Collider_INTERNAL_CALL_ClosestPointOnBounds(box, &v, &v); },
        [&] { Collider_INTERNAL_CALL_ClosestPoint(box, &v, &v); },
        [&] { Collider_INTERNAL_get_bounds(box, &bounds); },
        [&] { Collider_INTERNAL_CALL_Internal_Raycast(box, &ray, &hit, 1.0f); },
        [&] { Collider_INTERNAL_CALL_Internal_Raycast(nullptr, &ray, &hit, 1.0f); },
        [&] { BoxCollider_INTERNAL_get_center(box, &v); },
        [&] { BoxCollider_INTERNAL_set_center(box, &v); },
        [&] { BoxCollider_INTERNAL_get_size(box, &v); },
        [&] { BoxCollider_INTERNAL_set_size(box, &v); },
        [&] { SphereCollider_INTERNAL_get_center(sphere, &v); },
        [&] { SphereCollider_INTERNAL_set_center(sphere, &v); },
        [&] { SphereCollider_get_radius(sphere); },
        [&] { SphereCollider_set_radius(sphere, 1.0f); },
        [&] { MeshCollider_get_sharedMesh(mesh); },
        [&] { MeshCollider_set_sharedMesh(mesh, nullptr); },
        [&] { MeshCollider_get_convex(mesh); },
        [&] { MeshCollider_set_convex(mesh, true); },
        [&] { MeshCollider_get_inflateMesh(mesh); },
        [&] { MeshCollider_set_inflateMesh(mesh, true); },
        [&] { MeshCollider_get_skinWidth(mesh); },
        [&] { MeshCollider_set_skinWidth(mesh, 1.0f); },
        [&] { CapsuleCollider_INTERNAL_get_center(capsule, &v); },
        [&] { CapsuleCollider_INTERNAL_set_center(capsule, &v); },
        [&] { CapsuleCollider_get_radius(capsule); },
        [&] { CapsuleCollider_set_radius(capsule, 1.0f); },
        [&] { CapsuleCollider_get_height(capsule); },
        [&] { CapsuleCollider_set_height(capsule, 1.0f); },
        [&] { CapsuleCollider_get_direction(capsule); },
        [&] { CapsuleCollider_set_direction(capsule, 1); },
    };
    for (size_t i = 0; i < calls.size(); ++i)
    {
        // The lambdas have no names, so a failure is traced by its index in the list.
        SCOPED_TRACE(i);
        const Raised raised = RaisedBy(calls[i]);
        EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass());
        EXPECT_EQ(raised.message, "");
    }
}

TEST_F(PhysicsBindingTest, ClassCacheHoldsItsEntriesInOrderAndIsRebuilt)
{
    LogCapture log;
    // Empties the record first, so that the lookup happens while the log is being captured and a
    // missing class would show up there.
    CleanupScriptingClassCaches();
    const PhysicsScriptingClasses& classes = GetPhysicsScriptingClasses();
    const Nakri::ClassInfo* expected[] = {
        CorvaEngine::BoxCollider::StaticClass(),
        CorvaEngine::CapsuleCollider::StaticClass(),
        CorvaEngine::Collider::StaticClass(),
        CorvaEngine::Collision::StaticClass(),
        &Nakri::ValueTypeClass<CorvaEngine::ContactPoint>::s_Class,
        CorvaEngine::ControllerColliderHit::StaticClass(),
        CorvaEngine::MeshCollider::StaticClass(),
    };
    // Walks the record as an array of class pointers from boxCollider on. The order of its first
    // seven fields is thus part of the check, and a field moved or inserted among them fails it.
    const Nakri::ClassInfo* const* entries = &classes.boxCollider;
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(entries[i], expected[i]) << i;
    // These two entries are methods and not classes, so they are checked by name and stay out of
    // the walk above.
    ASSERT_NE(classes.raycast, nullptr);
    ASSERT_NE(classes.raycastAll, nullptr);
    EXPECT_STREQ(classes.raycast->GetName(), "Raycast");
    EXPECT_STREQ(classes.raycastAll->GetName(), "RaycastAll");
    EXPECT_EQ(classes.raycastHit, &Nakri::ValueTypeClass<CorvaEngine::RaycastHit>::s_Class);
    EXPECT_EQ(classes.sphereCollider, CorvaEngine::SphereCollider::StaticClass());
    EXPECT_EQ(log.Text(), "") << "nothing is missing";

    // After a second cleanup the next access has to fill the record again instead of giving out
    // empty entries.
    CleanupScriptingClassCaches();
    EXPECT_EQ(GetPhysicsScriptingClasses().collision, CorvaEngine::Collision::StaticClass());
}

// Uses no fixture, as the fixture's scene would bring up the scripting manager that has to be
// absent here.
TEST(PhysicsScriptingClasses, WithoutAScriptingManagerNothingIsLookedUpOrReported)
{
    // Precondition of the whole test: with a manager left over from elsewhere, the null entries
    // expected below would prove nothing.
    ASSERT_EQ(GetMonoManagerPtr(), nullptr);
    LogCapture log;
    CleanupScriptingClassCaches();
    const PhysicsScriptingClasses& classes = GetPhysicsScriptingClasses();
    EXPECT_EQ(classes.collision, nullptr);
    EXPECT_EQ(classes.raycastAll, nullptr);
    EXPECT_EQ(classes.sphereCollider, nullptr);
    // Classes that cannot be looked up for want of a manager are no error, so the log has to stay
    // empty.
    EXPECT_EQ(log.Text(), "");
    // The next scene builds the record again.
    CleanupScriptingClassCaches();
}

TEST_F(PhysicsBindingTest, TheCollisionValueComesFromTheClassCache)
{
    GameObject& first = MakeObject(Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody& body = Add<Rigidbody>(first);
    BoxCollider& box = Add<BoxCollider>(first);
    SphereCollider& other = MakeWith<SphereCollider>(Vector3f(0.0f, 1.0f, 0.0f));
    Collision collision;
    // Perspective 1 tells the collision from the side of collider B. The box and its body become
    // what was hit, the sphere becomes the contact's own collider, and the contact normal turns
    // round from (0, 1, 0) to (0, -1, 0).
    collision.perspective = 1;
    collision.bodyA = &body;
    collision.colliderA = &box;
    collision.colliderB = &other;
    collision.impulse = Vector3f(0.0f, 3.0f, 0.0f);
    collision.relativeVelocity = Vector3f(0.0f, -2.0f, 0.0f);
    collision.contacts.push_back(
        ContactPoint{&box, &other, Vector3f(0.0f, 0.5f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), -0.01f});
    PhysicsModule module;
    auto* managed = reinterpret_cast<CorvaEngine::Collision*>(module.CreateScriptCollision(collision));
    ASSERT_NE(managed, nullptr);
    // The native call gives an untyped result that is cast above, so the class is checked before
    // the fields are relied on.
    EXPECT_EQ(managed->GetClass(), GetPhysicsScriptingClasses().collision);
    EXPECT_EQ(managed->get_rigidbody(), Wrap<CorvaEngine::Rigidbody>(&body));
    EXPECT_EQ(managed->get_collider(), Wrap<CorvaEngine::Collider>(&box));
    // The impulse keeps its sign under perspective 1, unlike the contact normal.
    EXPECT_EQ(managed->get_impulse().y, 3.0f);
    ASSERT_EQ(System::Array::LengthOf(managed->get_contacts()), 1);
    const CorvaEngine::ContactPoint contact = (*managed->get_contacts())[0];
    EXPECT_EQ(contact.m_ThisColliderInstanceID, other.GetInstanceID());
    EXPECT_EQ(contact.get_normal().y, -1.0f);
    // The separation does not depend on the side it is told from, so it comes through unchanged.
    EXPECT_EQ(contact.get_separation(), -0.01f);
}

TEST(CollisionMeshData, CooksOnDemandOnceNoticesChangesPrecooksByFlagAndReleases)
{
    CountingCooking cooking;
    // Kept to be put back at the end, because the counting module is a local and must not stay
    // installed after the test.
    IPhysics* running = GetIPhysics();
    SetIPhysics(&cooking);
    // Only the address matters: the counting module compares it and reads nothing through it. Code
    // that used this reference as a real Mesh would read past the int.
    int stand = 0;
    Mesh& mesh = *reinterpret_cast<Mesh*>(&stand);
    cooking.expectedMesh = &mesh;
    {
        CollisionMeshData data;
        // Peek gives what is held and never cooks, so a new record answers null and the cook
        // counts stay at 0.
        EXPECT_EQ(data.PeekTriangleMesh(), nullptr);
        EXPECT_EQ(data.PeekConvexMesh(), nullptr);
        EXPECT_FALSE(data.HasChanged());
        data.NotifyMeshChanged();
        EXPECT_FALSE(data.HasChanged()) << "nothing cooked, nothing to rebuild";

        void* triangles = data.GetTriangleMesh(mesh);
        ASSERT_NE(triangles, nullptr);
        // The second request has to give the kept handle; the count of 1 below shows that it was
        // not cooked again.
        EXPECT_EQ(data.GetTriangleMesh(mesh), triangles);
        EXPECT_EQ(cooking.triangleCooks, 1);
        EXPECT_EQ(cooking.convexCooks, 0);
        // The convex mesh has a handle and a count of its own, so asking for it leaves the
        // triangle mesh as it is.
        void* convex = data.GetConvexMesh(mesh);
        EXPECT_NE(convex, triangles);
        EXPECT_EQ(data.GetConvexMesh(mesh), convex);
        EXPECT_EQ(cooking.convexCooks, 1);
        // The same notice as before now counts, because there are cooked meshes that it makes out
        // of date.
        data.NotifyMeshChanged();
        EXPECT_TRUE(data.HasChanged());

        // Hands each kept handle back to the module once and forgets it, so the next release finds
        // nothing to give back.
        data.Release();
        EXPECT_EQ(cooking.triangleReleases, std::vector<void*>{triangles});
        EXPECT_EQ(cooking.convexReleases, std::vector<void*>{convex});
        EXPECT_EQ(data.PeekTriangleMesh(), nullptr);
        EXPECT_EQ(data.PeekConvexMesh(), nullptr);
        data.Release();
        EXPECT_EQ(cooking.triangleReleases.size(), 1u) << "released once";

        struct Case
        {
            uint32_t flags;
            int triangles;
            int convex;
        };
        // Flag 2 asks for the convex mesh and flag 4 for the triangle mesh. Flag 1 asks for
        // neither, and 0xFFFFFFF9 has every bit but those two, so it must cook nothing.
        const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {4, 1, 0}, {6, 1, 1}, {0xFFFFFFF9u, 0, 0}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.flags);
            // Drops what the row before cooked, so that each row starts with nothing held.
            data.Release();
            cooking.triangleCooks = cooking.convexCooks = 0;
            data.Precook(mesh, c.flags);
            // The second call must find what the first one kept. With flags 6 the counts stay at 1
            // and 1 instead of going to 2.
            data.Precook(mesh, c.flags);
            EXPECT_EQ(cooking.triangleCooks, c.triangles);
            EXPECT_EQ(cooking.convexCooks, c.convex);
            EXPECT_EQ(data.PeekTriangleMesh() != nullptr, c.triangles == 1);
            EXPECT_EQ(data.PeekConvexMesh() != nullptr, c.convex == 1);
        }
        // The last row cooked nothing, so the record is empty when the block ends. With the lists
        // cleared, its destructor must add no release to them.
        cooking.triangleReleases.clear();
        cooking.convexReleases.clear();
    }
    // The record gives back what it still holds when it goes.
    EXPECT_EQ(cooking.triangleReleases.size(), 0u);
    EXPECT_EQ(cooking.convexReleases.size(), 0u);
    {
        CollisionMeshData data;
        // Cooks one mesh of each kind and never calls Release, so the two releases counted after
        // the block come from the destructor.
        data.Precook(mesh, CollisionMeshData::kPrecookConvex | CollisionMeshData::kPrecookTriangles);
    }
    EXPECT_EQ(cooking.triangleReleases.size(), 1u);
    EXPECT_EQ(cooking.convexReleases.size(), 1u);

    // Without the physics module nothing is cooked.
    SetIPhysics(nullptr);
    CollisionMeshData data;
    EXPECT_EQ(data.GetConvexMesh(mesh), nullptr);
    // The record outlives this line, but it holds nothing, so its destructor has nothing to give
    // to the module put back here.
    SetIPhysics(running);
}
} // namespace
} // namespace BindingTests
